// Reading a stored object's stream for people: the block through params/, the serialisation's header, the compound
// file through the module's own structural check and then the system's storage.
#include "streamdump.h"

#include <objbase.h>
#include <wrl/client.h>

#include <cstdio>
#include <cstring>
#include <cwchar>

#include "CompoundFile.h"
#include "OleCtnrs.h"
#include "hostutil.h"
#include "qkown.h"
#include "stparam.h"
#include "sttools.h"

using Microsoft::WRL::ComPtr;

namespace streamdump {

// A result's name and number, as this report prints it.
std::wstring HrName(HRESULT hr);

namespace {

// Three 4-byte fields make up the header. Inspect copies them from offsets 0, 4 and 8 and takes
// the compound file to start right after them, so this size and those offsets must change
// together.
constexpr size_t kHeaderBytes = 12;  // signature, aspect, byte count
// Walk lists elements at depths 1 to 64. Descending from a storage at depth 64 calls Walk with 65,
// which fails even if that storage is empty; the limit bounds the recursion, and so the stack a
// nested file can use.
constexpr int kMaxDepth = 64;

// The module's bounded structural check of a compound file held in memory (the one the object runs before the
// system's storage code sees stored bytes), here without normalising anything. On failure *offset gets where inside
// the compound file the fault is and *reason why.
bool CheckCompound(const BYTE *data, size_t size, long long *offset, std::wstring *reason) {
  // The offset handed back counts from the start of the compound file, not of the stream, so
  // Inspect adds compoundAt to it. Both outputs are left untouched on success.
  CompoundFileFault fault;
  HRESULT hr = VerifyCompoundFile(data, size, &fault);
  if (SUCCEEDED(hr)) return true;
  *offset = static_cast<long long>(fault.offset);
  // Widened one char at a time, which holds for plain ASCII text; the module gives these as narrow
  // strings while the report is wide.
  std::wstring structure(fault.structure, fault.structure + std::strlen(fault.structure));
  std::wstring why(fault.reason, fault.reason + std::strlen(fault.reason));
  *reason = L"the compound file fails the module's check (" + HrName(hr) + L"): " +
            (structure.empty() ? std::wstring() : structure + L": ") + why;
  // 0xFFFFFFFF stands for a fault that belongs to no particular directory entry, so no entry
  // number is printed for it.
  if (fault.entry != 0xFFFFFFFF) *reason += L" (directory entry " + std::to_wstring(fault.entry) + L")";
  return false;
}

// `digits` is a minimum width filled with zeros: 0x1F prints as 0x0000001F. The longest result for
// 8 digits is 10 characters plus the terminator, well within the 16.
std::wstring Hex(unsigned long v, int digits = 8) {
  wchar_t buf[16];
  std::swprintf(buf, 16, L"0x%0*lX", digits, v);
  return buf;
}

// The braced form takes 38 characters and a terminator, so 40 is enough. The zeroed buffer makes a
// failed conversion come out as an empty string.
std::wstring Guid(const CLSID &id) {
  wchar_t buf[40] = {};
  StringFromGUID2(id, buf, 40);
  return buf;
}

std::wstring Time(const FILETIME &t) {
  // A zero time means that none was recorded. Without this test it would convert successfully and
  // print as a date in 1601, where FILETIME starts counting.
  if (t.dwLowDateTime == 0 && t.dwHighDateTime == 0) return L"none";
  SYSTEMTIME s = {};
  if (!FileTimeToSystemTime(&t, &s)) return L"(not a time)";
  wchar_t buf[40];
  std::swprintf(buf, 40, L"%04u-%02u-%02u %02u:%02u:%02u UTC", s.wYear, s.wMonth, s.wDay, s.wHour, s.wMinute,
                s.wSecond);
  return buf;
}

// Compares whole values, not bits: DVASPECT_CONTENT and DVASPECT_THUMBNAIL combined (1 | 2 = 3)
// come out as "not an aspect".
std::wstring AspectName(DWORD aspect) {
  switch (aspect) {
    case DVASPECT_CONTENT: return L"DVASPECT_CONTENT";
    case DVASPECT_THUMBNAIL: return L"DVASPECT_THUMBNAIL";
    case DVASPECT_ICON: return L"DVASPECT_ICON";
    case DVASPECT_DOCPRINT: return L"DVASPECT_DOCPRINT";
    default: return L"not an aspect";
  }
}

// A stream name for print: control characters (the "\1Ole", "\2OlePres000" prefixes) as \N.
std::wstring Printable(const std::wstring &name) {
  std::wstring out;
  for (wchar_t c : name) {
    if (c < 0x20) {
      out += L'\\';
      out += std::to_wstring(static_cast<int>(c));
    } else {
      out += c;
    }
  }
  return out;
}

// Records where and why reading ended but does not end it: the caller has to return straight
// afterwards. `at` is an offset in the whole stream, since Text and Json print it as such.
void Stop(Report *r, long long at, const std::wstring &why) {
  r->readable = false;
  r->stopAt = at;
  r->stopReason = why;
}

// The tree below storage, depth first in the order the storage enumerates it.
HRESULT Walk(IStorage *storage, int depth, std::vector<Node> *tree) {
  if (depth > kMaxDepth) return STG_E_DOCFILECORRUPT;
  ComPtr<IEnumSTATSTG> elements;
  HRESULT hr = storage->EnumElements(0, nullptr, 0, elements.GetAddressOf());
  if (FAILED(hr)) return hr;
  STATSTG stat;
  ULONG got = 0;
  while (elements->Next(1, &stat, &got) == S_OK && got == 1) {
    // The enumerator allocates the name and the caller must free it. The guard runs at the end of
    // the iteration, before Next overwrites the pointer, and also on the early return below;
    // OpenStorage still needs the name until then.
    qk::ScopeExit freeName([&] { CoTaskMemFree(stat.pwcsName); });
    Node n;
    n.depth = depth;
    n.storage = stat.type == STGTY_STORAGE;
    n.name = stat.pwcsName ? stat.pwcsName : L"";
    n.clsid = stat.clsid;
    n.size = stat.cbSize.QuadPart;
    n.created = stat.ctime;
    n.modified = stat.mtime;
    n.stateBits = stat.grfStateBits;
    tree->push_back(n);
    if (n.storage) {
      ComPtr<IStorage> child;
      // Storage elements inside a compound file have to be opened with exclusive sharing; other
      // share modes are refused for them, even for reading.
      hr = storage->OpenStorage(stat.pwcsName, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                                child.GetAddressOf());
      if (SUCCEEDED(hr)) hr = Walk(child.Get(), depth + 1, tree);
      if (FAILED(hr)) return hr;
    }
  }
  return S_OK;
}

// The compound file's tree, read by the system's storage from the stored bytes themselves (so that their times
// show). Only called for bytes that passed the structural check.
HRESULT ReadTree(const BYTE *data, size_t size, std::vector<Node> *tree) {
  qk::UniqueHGlobal block(GlobalAlloc(GMEM_MOVEABLE, size));
  if (!block) return E_OUTOFMEMORY;
  {
    qk::GlobalLockGuard lock(block.get());
    if (!lock.get()) return E_OUTOFMEMORY;
    std::memcpy(lock.get(), data, size);
  }
  ComPtr<ILockBytes> lockBytes;
  // FALSE leaves the block's ownership with `block`, so releasing the lock bytes does not free it
  // a second time. The block must therefore outlive both interfaces; on the early returns the
  // reverse order of destruction sees to that.
  HRESULT hr = CreateILockBytesOnHGlobal(block.get(), FALSE, lockBytes.GetAddressOf());
  if (FAILED(hr)) return hr;
  ComPtr<IStorage> root;
  hr = StgOpenStorageOnILockBytes(lockBytes.Get(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0,
                                  root.GetAddressOf());
  if (FAILED(hr)) return hr;
  STATSTG stat = {};
  // STATFLAG_NONAME keeps Stat from allocating a name, so there is nothing to free here; the root
  // gets a fixed label instead. Its children start at depth 1.
  hr = root->Stat(&stat, STATFLAG_NONAME);
  if (FAILED(hr)) return hr;
  Node n;
  n.storage = true;
  n.name = L"(root)";
  n.clsid = stat.clsid;
  n.created = stat.ctime;
  n.modified = stat.mtime;
  n.stateBits = stat.grfStateBits;
  tree->push_back(n);
  hr = Walk(root.Get(), 1, tree);
  // The storage goes before the lock bytes it reads from, and both go before the block under them.
  root.Reset();
  lockBytes.Reset();
  return hr;
}

}  // namespace

// Goes through the stream front to back: parameter block, 12-byte header, structural check, tree.
// The first stage that fails calls Stop and returns, so later fields keep their initial values.
// Text and Json rely on headerRead and compoundChecked to tell which parts were filled in.
Report Inspect(const std::string &bytes) {
  Report r;
  r.size = bytes.size();
  ComPtr<IStream> stream = StreamOf(bytes);
  if (!stream) {
    Stop(&r, 0, L"no memory for a copy of the stream");
    return r;
  }

  // The block as the object reads it, once: one entry for the layout version, then all of its layout's entries.
  std::string block;
  LONGLONG length = 0;
  if (FAILED(TParamList::ReadBlock(stream.Get(), &block, &length))) {
    Stop(&r, 0,
         L"the parameter block cannot be read: no terminating 0 byte within the bound the object reads (or no "
         L"memory); the object refuses the stream and keeps what it held");
    return r;
  }
  TParamList list;
  LONGLONG offset = 0;
  // The version has to be known before the rest can be read, because it decides how many entries
  // there are. The second load covers entry 0 again, so list.Get(i) and spans[i] speak of the same
  // entry.
  list.LoadFromBlock(block, 1, offset);
  r.version = ParamInt(list.Get(0));
  // Layout 1 has entries 0 to 2, ending with fit to frame. Every other version, unknown ones
  // included, is read with five.
  const int count = r.version == 1 ? 3 : 5;
  std::vector<TParamList::FieldSpan> spans;
  list.LoadFromBlock(block, count, offset, &spans);
  r.blockEnd = offset;
  // Looks at the original bytes, not at the block returned by ReadBlock. Without a NUL, blockEnd
  // may lie beyond the stream, as missing entries are counted too; Text then prints the stream's
  // size instead.
  r.blockTerminated = bytes.find('\0') != std::string::npos;

  static const wchar_t *const kMeaning[] = {L"layout version", L"content provided", L"fit to frame", L"content type",
                                            L"string content"};
  for (int i = 0; i < count; ++i) {
    Entry e;
    e.index = i;
    e.meaning = kMeaning[i];
    e.value = list.Get(i);
    e.offset = spans[static_cast<size_t>(i)].offset;
    e.length = spans[static_cast<size_t>(i)].length;
    r.entries.push_back(e);
  }
  if (r.entries[0].offset < 0) r.notes.push_back(L"the stream holds no parameter entries at all");
  if (r.version != 1 && r.version != 2)
    r.notes.push_back(L"layout version " + std::to_wstring(r.version) +
                      L" is neither 1 nor 2: the object reads it as layout 2 and stores 2");
  // A negative offset marks an entry that is not in the stream. Its value is a placeholder, so it
  // is not interpreted as a number.
  for (Entry &e : r.entries) {
    if (e.offset < 0) {
      e.note = L"not stored: the object reads \"<@EOF@>\"";
      continue;
    }
    const long v = ParamInt(e.value);
    switch (e.index) {
      case 1:
      // Exactly 1 counts as yes; any other number is no.
      case 2: e.note = v == 1 ? L"yes" : L"no"; break;
      case 3:
        // Only the low byte selects the type: a stored 258 (0x102) gives 2, ctFormula.
        e.note = (v & 0xFF) == 0   ? L"ctObject (embedded object)"
                 : (v & 0xFF) == 1 ? L"ctFile (object from the named file)"
                 : (v & 0xFF) == 2 ? L"ctFormula (object from the file a formula names)"
                                   : L"not a content type";
        break;
      default: break;
    }
  }
  if (r.version == 1)
    r.notes.push_back(L"layout 1: the object takes content type ctObject and no string content, and stores layout 2");
  // Entry 1 must really be stored as well as be 1; otherwise nothing after the block is looked at.
  r.contentProvided = ParamInt(r.entries[1].value) == 1 && r.entries[1].offset >= 0;
  if (!r.blockTerminated && !bytes.empty()) r.notes.push_back(L"no NUL ends the parameter block");
  for (const Entry &e : r.entries) {
    // One note covers all missing entries, hence the break at the first.
    if (e.offset < 0) {
      r.notes.push_back(
          L"the block has fewer entries than its layout: the object counts 8 bytes for each missing "
          L"one when it looks for the serialisation");
      break;
    }
  }

  // What follows the block.
  const long long size = static_cast<long long>(bytes.size());
  r.serialisationAt = r.blockEnd;
  r.serialisation = r.blockEnd < size;
  // A stream without content is complete at the end of its block, so it counts as readable whether
  // or not bytes follow.
  if (!r.contentProvided) {
    r.readable = true;
    if (r.serialisation)
      r.notes.push_back(std::to_wstring(size - r.blockEnd) +
                        L" bytes follow the block; the object does not read them (content provided is not 1)");
    return r;
  }
  if (!r.serialisation) {
    if (r.blockTerminated)
      Stop(&r, r.blockEnd,
           L"content provided is 1, but the stream ends with the parameter block: there is no serialised object");
    else
      Stop(&r, size,
           L"content provided is 1, but the stream ends inside the parameter block (no NUL ends it): there is no "
           L"serialised object");
    return r;
  }
  const BYTE *at = reinterpret_cast<const BYTE *>(bytes.data()) + r.blockEnd;
  const long long left = size - r.blockEnd;
  if (left < static_cast<long long>(kHeaderBytes)) {
    Stop(&r, size,
         L"the serialisation's header is cut short: " + std::to_wstring(left) + L" of its 12 bytes are there");
    return r;
  }
  r.headerRead = true;
  // Copied rather than read through a cast pointer, because the block's length is arbitrary and
  // the header may start at an unaligned address. The aspect is reported but does not affect
  // whether the stream is readable.
  std::memcpy(&r.signature, at, 4);
  std::memcpy(&r.aspect, at + 4, 4);
  std::memcpy(&r.count, at + 8, 4);
  r.compoundAt = r.blockEnd + static_cast<long long>(kHeaderBytes);
  if (r.signature != kOleContainerSignature) {
    Stop(&r, r.serialisationAt,
         L"the serialisation's signature is " + Hex(r.signature) + L", not " + Hex(kOleContainerSignature) +
             L" (\"BDOC\")");
    return r;
  }
  // Stopping here also guarantees that CheckCompound and ReadTree get at least one byte. The
  // offset reported is that of the count field, 8 bytes into the header.
  if (r.count == 0) {
    Stop(&r, r.serialisationAt + 8, L"the serialisation's byte count is 0");
    return r;
  }
  // With a 100-byte stream and a block ending at 60, the compound file starts at 72 and room is
  // 28. A count of 30 stops with "2 bytes past the end"; a count of 20 passes and leaves 8
  // trailing. The comparison is made in 64 bits, so a large count cannot wrap.
  const long long room = size - r.compoundAt;
  if (static_cast<long long>(r.count) > room) {
    Stop(&r, size,
         L"the serialisation's byte count " + std::to_wstring(r.count) + L" runs " +
             std::to_wstring(static_cast<long long>(r.count) - room) + L" bytes past the end of the stream (only " +
             std::to_wstring(room) + L" are there): the stream is cut short");
    return r;
  }
  r.trailing = room - r.count;
  if (r.trailing > 0)
    r.notes.push_back(std::to_wstring(r.trailing) + L" bytes follow the compound file; the object does not read them");

  long long faultAt = -1;
  std::wstring why;
  if (!CheckCompound(at + kHeaderBytes, r.count, &faultAt, &why)) {
    // Turns the fault's place in the compound file into a stream offset: 512 within a file that
    // starts at 72 is reported as 584.
    Stop(&r, r.compoundAt + (faultAt >= 0 ? faultAt : 0), why);
    return r;
  }
  // Set before the tree is read, so if the system's storage then fails, the report still shows
  // that the check passed, along with the nodes collected up to the failure.
  r.compoundChecked = true;
  HRESULT hr = ReadTree(at + kHeaderBytes, r.count, &r.tree);
  if (FAILED(hr)) {
    Stop(&r, r.compoundAt, L"the system's storage cannot read the compound file: " + HrName(hr));
    return r;
  }
  r.readable = true;
  r.notes.push_back(
      L"the structure is sound; whether the object loads depends on the server of its class being "
      L"registered, and the server reads its own streams");
  return r;
}

std::wstring HrName(HRESULT hr) {
  std::wstring name = HrText(hr);
  // HrText answers "(other)" for a code it has no name for; the number alone is then more useful
  // than the name.
  return name == L"(other)" ? Hex(static_cast<unsigned long>(hr)) : name + L" (" + Hex(hr) + L")";
}

namespace {

// Keeps an entry on one line by writing control characters in hex, a line feed as \x0A. Quotes and
// backslashes are not escaped, so the result is for reading, not for parsing back.
std::wstring Quoted(const std::wstring &s) {
  std::wstring out = L"\"";
  for (wchar_t c : s) {
    if (c < 0x20) {
      wchar_t buf[8];
      std::swprintf(buf, 8, L"\\x%02X", static_cast<unsigned>(c));
      out += buf;
    } else {
      out += c;
    }
  }
  return out + L"\"";
}

}  // namespace

std::wstring Text(const Report &r, const std::wstring &source) {
  std::wstring t;
  auto line = [&t](const std::wstring &label, const std::wstring &value) {
    std::wstring l = label;
    // Pads short labels to a common column; a longer one is kept whole and just pushes its value
    // to the right.
    if (l.size() < 16) l.resize(16, L' ');
    t += l + value + L"\n";
  };
  line(L"stream", source + L", " + std::to_wstring(r.size) + L" bytes");
  line(L"parameter block", L"offset 0, " + std::to_wstring(r.blockTerminated ? r.blockEnd : r.size) +
                               L" bytes, layout " + std::to_wstring(r.version) +
                               L" (entries as the object reads them)");
  for (const Entry &e : r.entries) {
    wchar_t where[48];
    if (e.offset >= 0)
      std::swprintf(where, 48, L"@%-6lld %4lld bytes", e.offset, e.length);
    else
      std::swprintf(where, 48, L"%-19ls", L"(absent)");
    std::wstring l = L"  [" + std::to_wstring(e.index) + L"] " + where + L"  " + e.meaning;
    if (l.size() < 48) l.resize(48, L' ');
    t += l + Quoted(e.value) + (e.note.empty() ? L"" : L"  " + e.note) + L"\n";
  }
  if (r.contentProvided && r.serialisation) {
    line(L"serialisation", L"offset " + std::to_wstring(r.serialisationAt));
    if (r.headerRead) {
      line(L"  signature", Hex(r.signature) + (r.signature == kOleContainerSignature ? L" \"BDOC\"" : L" (wrong)"));
      line(L"  aspect", std::to_wstring(r.aspect) + L" (" + AspectName(r.aspect) + L")");
      line(L"  byte count",
           std::to_wstring(r.count) + L" (compound file at offset " + std::to_wstring(r.compoundAt) + L")");
    }
  }
  if (r.compoundChecked) {
    line(L"compound file",
         L"passes the module's structural check; " + std::to_wstring(r.tree.size()) + L" storages and streams:");
    for (const Node &n : r.tree) {
      // Two more spaces of indent per level, so depth 1 starts at column 4. The padding to 30
      // lines up the kinds while indent and name stay shorter than that.
      std::wstring l = std::wstring(2 + 2 * n.depth, L' ') + Printable(n.name);
      if (l.size() < 30) l.resize(30, L' ');
      if (n.storage) {
        l += L" storage  class " + Guid(n.clsid) + L"  modified " + Time(n.modified) + L"  created " + Time(n.created);
        if (n.stateBits) l += L"  state " + Hex(n.stateBits);
      } else {
        l += L" stream   " + std::to_wstring(n.size) + L" bytes";
      }
      t += l + L"\n";
    }
  }
  for (const std::wstring &n : r.notes) line(L"note", n);
  if (r.readable)
    line(L"readable", L"yes");
  else
    line(L"readable", L"no: stops at offset " + std::to_wstring(r.stopAt) + L": " + r.stopReason +
                          L". The object keeps the parameter entries and is left without a hosted object.");
  return t;
}

namespace {

std::string Utf8(const std::wstring &w) {
  // An empty string is answered here because WideCharToMultiByte treats a length of 0 as an error.
  // As the length is passed explicitly, the count from the first call includes no terminator and
  // fits the string exactly.
  if (w.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), &s[0], n, nullptr, nullptr);
  return s;
}

std::string JsonString(const std::wstring &w) {
  std::string out = "\"";
  for (char c : Utf8(w)) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", u);
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string Num(long long v) { return std::to_string(v); }
const char *Bool(bool b) { return b ? "true" : "false"; }

}  // namespace

// Carries the same report as Text for programs to read, so numbers that Text prints in hex, such
// as the signature and state bits, are decimal here. What is absent shows as null (an entry's
// offset, the whole serialisation), while stopAt and stopReason are left out when the stream is
// readable.
std::string Json(const Report &r, const std::wstring &source) {
  std::string j = "{\"source\":" + JsonString(source) + ",\"size\":" + Num(static_cast<long long>(r.size));
  j += ",\"block\":{\"terminated\":" + std::string(Bool(r.blockTerminated)) + ",\"end\":" + Num(r.blockEnd) +
       ",\"version\":" + Num(r.version) + ",\"contentProvided\":" + Bool(r.contentProvided) + ",\"entries\":[";
  for (size_t i = 0; i < r.entries.size(); ++i) {
    const Entry &e = r.entries[i];
    // The comma goes before each element but the first, so none trails. The std::string wrapper is
    // needed because two plain literals cannot be joined with +.
    j += std::string(i ? "," : "") + "{\"index\":" + Num(e.index) + ",\"meaning\":" + JsonString(e.meaning) +
         ",\"value\":" + JsonString(e.value) + ",\"offset\":" + (e.offset >= 0 ? Num(e.offset) : "null") +
         ",\"length\":" + Num(e.length) + ",\"note\":" + JsonString(e.note) + "}";
  }
  j += "]}";
  if (r.contentProvided && r.serialisation) {
    j += ",\"serialisation\":{\"offset\":" + Num(r.serialisationAt) + ",\"headerRead\":" + Bool(r.headerRead);
    if (r.headerRead)
      j += ",\"signature\":" + Num(r.signature) + ",\"signatureRight\":" + Bool(r.signature == kOleContainerSignature) +
           ",\"aspect\":" + Num(r.aspect) + ",\"count\":" + Num(r.count) + ",\"compoundOffset\":" + Num(r.compoundAt) +
           ",\"trailing\":" + Num(r.trailing);
    j += "}";
  } else {
    j += ",\"serialisation\":null";
  }
  j += ",\"compoundChecked\":" + std::string(Bool(r.compoundChecked)) + ",\"tree\":[";
  for (size_t i = 0; i < r.tree.size(); ++i) {
    const Node &n = r.tree[i];
    j += std::string(i ? "," : "") + "{\"depth\":" + Num(n.depth) +
         ",\"type\":" + (n.storage ? "\"storage\"" : "\"stream\"") + ",\"name\":" + JsonString(n.name);
    if (n.storage)
      j += ",\"clsid\":" + JsonString(Guid(n.clsid)) + ",\"created\":" + JsonString(Time(n.created)) +
           ",\"modified\":" + JsonString(Time(n.modified)) + ",\"stateBits\":" + Num(n.stateBits);
    else
      j += ",\"size\":" + Num(static_cast<long long>(n.size));
    j += "}";
  }
  j += "],\"notes\":[";
  for (size_t i = 0; i < r.notes.size(); ++i) j += std::string(i ? "," : "") + JsonString(r.notes[i]);
  j += "],\"readable\":" + std::string(Bool(r.readable));
  if (!r.readable) j += ",\"stopAt\":" + Num(r.stopAt) + ",\"stopReason\":" + JsonString(r.stopReason);
  return j + "}\n";
}

}  // namespace streamdump
