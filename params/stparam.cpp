// TParamList: list operations and the parameter block on an IStream.
#include "stparam.h"

#include <stdexcept>

#include "sttools.h"

const std::wstring &TParamList::Get(int index) const {
  if (index < 0 || index >= Count()) throw std::out_of_range("TParamList index out of bounds");
  return m_Items[static_cast<size_t>(index)];
}

void TParamList::SetAt(int index, const std::wstring &sValue) {
  if (index < 0) throw std::out_of_range("TParamList index out of bounds");
  while (Count() <= index) m_Items.emplace_back();
  m_Items[static_cast<size_t>(index)] = sValue;
}

std::string TParamList::Block() const {
  std::string block;
  for (const std::wstring &item : m_Items) {
    block += ToAnsi(item);
    block += '\x17';
  }
  block += '\0';
  return block;
}

void TParamList::SaveToStream(IStream *pIStream) const {
  std::string block = Block();
  ULONG written = 0;
  pIStream->Write(block.data(), static_cast<ULONG>(block.size()), &written);
}

void TParamList::LoadFromStream(IStream *pIStream, int nParams, LONGLONG &nOffset, LONGLONG &nlength) {
  Clear();
  nOffset = 0;
  nlength = 0;
  LARGE_INTEGER zero = {};
  ULARGE_INTEGER end = {};
  if (SUCCEEDED(pIStream->Seek(zero, STREAM_SEEK_END, &end))) nlength = static_cast<LONGLONG>(end.QuadPart);
  pIStream->Seek(zero, STREAM_SEEK_SET, nullptr);

  std::string buffer;
  ULONG got = 0;
  if (nlength > 0 && nlength <= 0x7FFFFFFF) {
    buffer.resize(static_cast<size_t>(nlength));
    pIStream->Read(&buffer[0], static_cast<ULONG>(nlength), &got);
    buffer.resize(got);  // never look past what the stream delivered
  }

  // The stored text ends at the first NUL or at the end of what was read. Fields are cut at
  // the 0x17 bytes, so each field's stored byte length is known even in a multi-byte code page.
  size_t textLength = buffer.find('\0');
  if (textLength == std::string::npos) textLength = buffer.size();
  size_t start = 0;
  bool exhausted = textLength == 0;
  for (int i = 1; i <= nParams; ++i) {
    if (exhausted) {
      Add(kParamEOF);
      nOffset += 8;
      continue;
    }
    size_t sep = buffer.find('\x17', start);
    size_t fieldEnd = (sep == std::string::npos || sep >= textLength) ? textLength : sep;
    Add(FromAnsi(buffer.data() + start, fieldEnd - start));
    nOffset += static_cast<LONGLONG>(fieldEnd - start) + 1;
    if (fieldEnd == textLength)
      exhausted = true;
    else
      start = fieldEnd + 1;
  }
  nOffset += 1;
}
