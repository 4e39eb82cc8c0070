// TParamList: list operations and the parameter block on an IStream.
#include "stparam.h"

#include <new>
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

HRESULT TParamList::ReadBlock(IStream *pIStream, std::string *block, LONGLONG *nlength) {
  if (!pIStream || !block || !nlength) return E_POINTER;
  try {
    LONGLONG length = 0;
    LARGE_INTEGER zero = {};
    ULARGE_INTEGER end = {};
    if (SUCCEEDED(pIStream->Seek(zero, STREAM_SEEK_END, &end))) length = static_cast<LONGLONG>(end.QuadPart);
    pIStream->Seek(zero, STREAM_SEEK_SET, nullptr);

    // Up to the terminator, in pieces that double, never past what the stream says it holds.
    std::string bytes;
    size_t terminator = std::string::npos;
    size_t piece = 256;
    while (terminator == std::string::npos) {
      if (length <= 0 || static_cast<ULONGLONG>(length) <= bytes.size()) break;
      if (bytes.size() >= kMaxBlock) return STG_E_DOCFILETOOLARGE;
      size_t want = piece;
      if (static_cast<ULONGLONG>(length) - bytes.size() < want) want = static_cast<size_t>(length - bytes.size());
      if (kMaxBlock - bytes.size() < want) want = kMaxBlock - bytes.size();
      size_t at = bytes.size();
      bytes.resize(at + want);
      ULONG got = 0;
      HRESULT hr = pIStream->Read(&bytes[at], static_cast<ULONG>(want), &got);
      if (got > want) got = static_cast<ULONG>(want);
      bytes.resize(at + got);
      size_t nul = bytes.find('\0', at);
      if (nul != std::string::npos) terminator = nul;
      if (FAILED(hr) || got == 0) break;  // the stream ended (or failed): the text ends here
      if (got == want && piece < (size_t(1) << 20)) piece *= 2;
    }
    if (terminator != std::string::npos) bytes.resize(terminator);
    // Where a read of the whole stream would have left it.
    if (length > 0 && length <= 0x7FFFFFFF)
      pIStream->Seek(zero, STREAM_SEEK_END, nullptr);
    else
      pIStream->Seek(zero, STREAM_SEEK_SET, nullptr);
    block->swap(bytes);
    *nlength = length;
    return S_OK;
  } catch (const std::bad_alloc &) {
    return E_OUTOFMEMORY;
  }
}

void TParamList::LoadFromBlock(const std::string &block, int nParams, LONGLONG &nOffset,
                               std::vector<FieldSpan> *spans) {
  // The stored text ends at the first NUL or at the end of what was read. Fields are cut at
  // the 0x17 bytes, so each field's stored byte length is known even in a multi-byte code page.
  std::vector<std::wstring> items;
  std::vector<FieldSpan> where(static_cast<size_t>(nParams > 0 ? nParams : 0));
  LONGLONG offset = 0;
  const size_t textLength = block.size();
  size_t start = 0;
  bool exhausted = textLength == 0;
  for (int i = 1; i <= nParams; ++i) {
    if (exhausted) {
      items.emplace_back(kParamEOF);
      offset += 8;
      continue;
    }
    size_t sep = block.find('\x17', start);
    size_t fieldEnd = sep == std::string::npos ? textLength : sep;
    items.push_back(FromAnsi(block.data() + start, fieldEnd - start));
    where[static_cast<size_t>(i - 1)] = {static_cast<LONGLONG>(start), static_cast<LONGLONG>(fieldEnd - start)};
    offset += static_cast<LONGLONG>(fieldEnd - start) + 1;
    if (fieldEnd == textLength)
      exhausted = true;
    else
      start = fieldEnd + 1;
  }
  m_Items.swap(items);
  if (spans) spans->swap(where);
  nOffset = offset + 1;
}

bool TParamList::LoadFromStream(IStream *pIStream, int nParams, LONGLONG &nOffset, LONGLONG &nlength) {
  std::string block;
  LONGLONG length = 0;
  if (FAILED(ReadBlock(pIStream, &block, &length))) return false;
  try {
    LoadFromBlock(block, nParams, nOffset);
  } catch (const std::bad_alloc &) {
    return false;
  }
  nlength = length;
  return true;
}
