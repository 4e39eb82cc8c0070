// TParamList: the ordered list of text parameters and its block format on an IStream.
#pragma once

#include <windows.h>
#include <objidl.h>

#include <string>
#include <vector>

class TParamList {
 public:
  TParamList() = default;

  int Count() const { return static_cast<int>(m_Items.size()); }
  // Item i; an index outside 0..Count()-1 throws std::out_of_range.
  const std::wstring &Get(int index) const;
  void Add(const std::wstring &sValue) { m_Items.push_back(sValue); }
  void Clear() { m_Items.clear(); }
  void Swap(TParamList &other) noexcept { m_Items.swap(other.m_Items); }

  // Makes item index equal to sValue, appending empty items first until the list is long enough.
  void SetAt(int index, const std::wstring &sValue);

  // Writes the block at the stream's current position: every item in the ANSI code page
  // followed by 0x17, then one 0x00, in one Write.
  void SaveToStream(IStream *pIStream) const;

  // Replaces the items with the first nParams fields of the block read from offset 0.
  // nOffset receives the offset just past the block as read, nlength the stream's size; the stream is
  // left at its end, where a read of the whole stream would leave it. False, with the list, nOffset and
  // nlength untouched, when the block cannot be read (no terminator within kMaxBlock bytes, or no memory).
  bool LoadFromStream(IStream *pIStream, int nParams, LONGLONG &nOffset, LONGLONG &nlength);

  // The two steps of LoadFromStream. ReadBlock reads the block from offset 0 up to its terminator (or the
  // stream's end) in growing pieces, looping on short reads, and leaves the stream as LoadFromStream says;
  // *block gets the bytes before the terminator, *nlength the stream's size. E_OUTOFMEMORY, or
  // STG_E_DOCFILETOOLARGE for a block without terminator in kMaxBlock bytes, leave both untouched.
  static HRESULT ReadBlock(IStream *pIStream, std::string *block, LONGLONG *nlength);
  // Where a field's bytes lie in the block: offset -1 for a field the block does not hold ("<@EOF@>").
  struct FieldSpan {
    LONGLONG offset = -1;
    LONGLONG length = 0;  // without the 0x17 after it
  };
  // Replaces the items with the first nParams fields of a block read by ReadBlock; nOffset as above. spans,
  // when given, receives where each field's bytes lie.
  void LoadFromBlock(const std::string &block, int nParams, LONGLONG &nOffset, std::vector<FieldSpan> *spans = nullptr);

  // The parameter block holds a handful of short texts (a file name or a formula the longest of them): a
  // block without its terminator in the first 16 MiB is no block of this object.
  static constexpr size_t kMaxBlock = 16u << 20;

  // The block as SaveToStream writes it.
  std::string Block() const;

 private:
  std::vector<std::wstring> m_Items;
};
