// Reading a stored OLE container object's stream for people: parameter entries, the serialisation's header and the
// compound file's tree, and where and why a damaged stream stops being readable.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace streamdump {

// One parameter entry as the object reads it (params/ TParamList, the process's ANSI code page).
struct Entry {
  int index = 0;
  std::wstring meaning;   // "layout version", "content provided", ...
  std::wstring value;     // the text as the object sees it
  std::wstring note;      // what the object makes of it ("yes", "ctFile", ...)
  long long offset = -1;  // where the entry's bytes begin (-1: not stored, the object reads "<@EOF@>")
  long long length = 0;   // its stored bytes, without the 0x17 after it
};

// One storage or stream of the compound file, as the system's storage reports it.
struct Node {
  int depth = 0;  // 0 for the root storage
  bool storage = false;
  std::wstring name;
  CLSID clsid = {};             // storages only
  unsigned long long size = 0;  // streams only
  FILETIME created = {}, modified = {};
  DWORD stateBits = 0;
};

struct Report {
  size_t size = 0;  // bytes of the whole stream

  // The parameter block: from offset 0 to the first NUL.
  bool blockTerminated = false;  // a NUL ends the block
  long long blockEnd = 0;        // offset just past the block as the object counts it
  int version = 0;
  bool contentProvided = false;
  std::vector<Entry> entries;

  // The serialisation of the hosted object, at blockEnd when content is provided.
  bool serialisation = false;  // there are bytes after the block
  long long serialisationAt = 0;
  bool headerRead = false;  // all twelve bytes of its header are there
  DWORD signature = 0, aspect = 0, count = 0;
  long long compoundAt = 0;  // offset of the compound file
  long long trailing = 0;    // bytes after the compound file, which nothing reads

  // The compound file.
  bool compoundChecked = false;  // it passed the module's structural check
  std::vector<Node> tree;

  // The end result: readable, or the offset where reading stops and why.
  bool readable = false;
  long long stopAt = -1;
  std::wstring stopReason;
  std::vector<std::wstring> notes;
};

// Everything that can be said about stored bytes; never reads outside them.
Report Inspect(const std::string &bytes);

// The report for a person (one item per line) and for machines (one JSON object).
std::wstring Text(const Report &report, const std::wstring &source);
std::string Json(const Report &report, const std::wstring &source);

}  // namespace streamdump
