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

  // Makes item index equal to sValue, appending empty items first until the list is long enough.
  void SetAt(int index, const std::wstring &sValue);

  // Writes the block at the stream's current position: every item in the ANSI code page
  // followed by 0x17, then one 0x00, in one Write.
  void SaveToStream(IStream *pIStream) const;

  // Replaces the items with the first nParams fields of the block read from offset 0.
  // nOffset receives the offset just past the block as read, nlength the stream's size.
  void LoadFromStream(IStream *pIStream, int nParams, LONGLONG &nOffset, LONGLONG &nlength);

  // The block as SaveToStream writes it.
  std::string Block() const;

 private:
  std::vector<std::wstring> m_Items;
};
