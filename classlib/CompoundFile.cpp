// The compound-file check: structure, normalisation in place, the streams the platform parses, opening in place.
#include "CompoundFile.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include <wrl/client.h>

#include "qkown.h"
#include "qkresult.h"

using Microsoft::WRL::ComPtr;

namespace {

constexpr DWORD kDifatSector = 0xFFFFFFFC;
constexpr DWORD kFatSector = 0xFFFFFFFD;
constexpr DWORD kEndOfChain = 0xFFFFFFFE;
constexpr DWORD kFree = 0xFFFFFFFF;
constexpr DWORD kNoEntry = 0xFFFFFFFF;
constexpr size_t kHeaderSize = 512;
constexpr size_t kEntrySize = 128;
constexpr size_t kMiniSectorSize = 64;
constexpr DWORD kMiniStreamCutoff = 4096;
constexpr size_t kHeaderDifatSlots = 109;
const BYTE kDocfileSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

enum : BYTE { kTypeStorage = 1, kTypeStream = 2, kTypeRoot = 5 };
// What a sector is used for.
enum : BYTE { kUnused = 0, kUsedFat, kUsedDifat, kUsedChain };

// The platform's static picture classes, whose data cache reads the root's "CONTENTS" stream.
const GUID kClsidStaticMetafile = {0x00000315, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const GUID kClsidStaticDib = {0x00000316, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const GUID kClsidStaticEnhMetafile = {0x00000319, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

WORD Le16(const BYTE *p) { return static_cast<WORD>(p[0] | p[1] << 8); }
DWORD Le32(const BYTE *p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<DWORD>(p[3]) << 24; }
void Put32(BYTE *p, DWORD v) {
  p[0] = static_cast<BYTE>(v);
  p[1] = static_cast<BYTE>(v >> 8);
  p[2] = static_cast<BYTE>(v >> 16);
  p[3] = static_cast<BYTE>(v >> 24);
}

// Case-insensitive comparison of a stored name with an ASCII one, as the platform's storage compares names.
bool SameName(const std::vector<wchar_t> &name, const char *ascii) {
  size_t n = std::strlen(ascii);
  if (name.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    wchar_t a = name[i], b = static_cast<unsigned char>(ascii[i]);
    if (a >= L'a' && a <= L'z') a = static_cast<wchar_t>(a - 32);
    if (b >= L'a' && b <= L'z') b = static_cast<wchar_t>(b - 32);
    if (a != b) return false;
  }
  return true;
}

bool NameStartsWith(const std::vector<wchar_t> &name, const char *ascii) {
  size_t n = std::strlen(ascii);
  if (name.size() < n) return false;
  return SameName(std::vector<wchar_t>(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(n)), ascii);
}

class Checker;

// The bytes of one stream of the file, read through its chain without copying it whole.
class StreamView {
 public:
  StreamView(const Checker *file, DWORD entry, ULONGLONG size, bool mini, std::vector<DWORD> units)
      : file_(file), entry_(entry), size_(size), mini_(mini), units_(std::move(units)) {}
  ULONGLONG Size() const { return size_; }
  DWORD Entry() const { return entry_; }
  // n bytes at `at`, all inside the stream; false otherwise.
  bool Read(ULONGLONG at, void *out, size_t n) const;
  bool U16(ULONGLONG at, WORD *v) const {
    BYTE b[2];
    if (!Read(at, b, 2)) return false;
    *v = Le16(b);
    return true;
  }
  bool U32(ULONGLONG at, DWORD *v) const {
    BYTE b[4];
    if (!Read(at, b, 4)) return false;
    *v = Le32(b);
    return true;
  }
  // File offset of byte `at` of the stream, for reports.
  size_t FileOffset(ULONGLONG at) const;

 private:
  const BYTE *Byte(ULONGLONG at) const;
  const Checker *file_;
  DWORD entry_;
  ULONGLONG size_;
  bool mini_;
  std::vector<DWORD> units_;
};

// One check of one file: a first pass that reads and checks everything, a second that normalises.
class Checker {
 public:
  Checker(const BYTE *data, size_t size, CompoundFileFault *fault) : data_(data), size_(size), fault_(fault) {}

  bool Check() { return Header() && Fat() && Directory() && MiniStream() && Tree() && PlatformStreams(); }
  void Normalise(BYTE *data, CompoundFileNormalised *n);

  const BYTE *SectorPtr(DWORD id) const { return data_ + (static_cast<size_t>(id) + 1) * sectorSize_; }
  size_t SectorSize() const { return sectorSize_; }
  const std::vector<DWORD> &MiniStreamSectors() const { return miniStreamSectors_; }

  bool Fail(size_t offset, const char *structure, const char *reason, DWORD entry = kNoEntry) {
    if (fault_) {
      fault_->offset = offset;
      fault_->structure = structure;
      fault_->reason = reason;
      fault_->entry = entry;
    }
    return false;
  }

 private:
  WORD Word(size_t at) const { return Le16(data_ + at); }
  DWORD Dword(size_t at) const { return Le32(data_ + at); }
  DWORD SectorDword(DWORD id, size_t index) const { return Le32(SectorPtr(id) + index * 4); }
  size_t SectorOffset(DWORD id) const { return (static_cast<size_t>(id) + 1) * sectorSize_; }

  size_t FatEntries() const { return fatSectors_.size() * perSector_; }
  DWORD FatEntry(DWORD i) const { return SectorDword(fatSectors_[i / perSector_], i % perSector_); }
  size_t FatEntryOffset(DWORD i) const { return SectorOffset(fatSectors_[i / perSector_]) + (i % perSector_) * 4; }
  size_t MiniFatEntries() const { return miniFatSectors_.size() * perSector_; }
  DWORD MiniFatEntry(DWORD i) const { return SectorDword(miniFatSectors_[i / perSector_], i % perSector_); }
  size_t MiniFatEntryOffset(DWORD i) const {
    return SectorOffset(miniFatSectors_[i / perSector_]) + (i % perSector_) * 4;
  }

  size_t EntryOffset(DWORD i) const {
    return SectorOffset(directorySectors_[i / entriesPerSector_]) + (i % entriesPerSector_) * kEntrySize;
  }
  const BYTE *EntryPtr(DWORD i) const { return data_ + EntryOffset(i); }
  DWORD EntryDword(DWORD i, size_t at) const { return Le32(EntryPtr(i) + at); }
  ULONGLONG EntrySize(DWORD i) const {
    return EntryDword(i, 0x78) | (v3_ ? 0 : static_cast<ULONGLONG>(EntryDword(i, 0x7C)) << 32);
  }

  // Takes a sector for one use; out of range or taken before means damage.
  bool Take(DWORD id, BYTE use) {
    if (id >= sectorCount_ || used_[id] != kUnused) return false;
    used_[id] = use;
    return true;
  }

  // Follows a FAT chain from start to its end; every sector is taken once.
  bool FatChain(DWORD start, const char *structure, DWORD entry, std::vector<DWORD> *units, size_t *count) {
    size_t n = 0;
    for (DWORD id = start; id != kEndOfChain;) {
      if (id >= FatEntries() || !Take(id, kUsedChain))
        return Fail(id < sectorCount_ ? SectorOffset(id) : 0, structure,
                    id >= sectorCount_ ? "chain leaves the file" : "sector used twice or chain cycles", entry);
      if (units) units->push_back(id);
      ++n;
      id = FatEntry(id);
    }
    if (count) *count = n;
    return true;
  }

  bool MiniChain(DWORD start, DWORD entry, std::vector<DWORD> *units, size_t *count) {
    size_t n = 0;
    for (DWORD id = start; id != kEndOfChain;) {
      if (id >= MiniFatEntries() || id >= miniUsed_.size() || miniUsed_[id])
        return Fail(EntryOffset(entry) + 0x74, "mini stream",
                    id >= miniUsed_.size() ? "mini chain leaves the mini stream" : "mini sector used twice or cycles",
                    entry);
      miniUsed_[id] = true;
      if (units) units->push_back(id);
      ++n;
      id = MiniFatEntry(id);
    }
    *count = n;
    return true;
  }

  bool Header() {
    if (!data_ || size_ < kHeaderSize) return Fail(0, "header", "shorter than a header");
    if (std::memcmp(data_, kDocfileSignature, 8) != 0) return Fail(0, "header", "no compound file signature");
    WORD major = Word(0x1A), order = Word(0x1C), shift = Word(0x1E), miniShift = Word(0x20);
    if (order != 0xFFFE) return Fail(0x1C, "header", "byte order mark");
    if (miniShift != 6) return Fail(0x20, "header", "mini sector size");
    if (Dword(0x38) != kMiniStreamCutoff) return Fail(0x38, "header", "mini stream cutoff");
    if (!((major == 3 && shift == 9) || (major == 4 && shift == 12)))
      return Fail(0x1A, "header", "version and sector size");
    v3_ = major == 3;
    sectorSize_ = size_t(1) << shift;
    perSector_ = sectorSize_ / 4;
    entriesPerSector_ = sectorSize_ / kEntrySize;
    sectorCount_ = size_ > sectorSize_ ? (size_ - sectorSize_) / sectorSize_ : 0;
    if (sectorCount_ > 0xFFFFFFFAu) sectorCount_ = 0xFFFFFFFAu;
    used_.assign(sectorCount_, kUnused);
    return true;
  }

  // DIFAT (header slots, then DIFAT sectors) and the FAT sectors it names.
  bool Fat() {
    const DWORD count = Dword(0x2C);
    if (count == 0 || count > sectorCount_) return Fail(0x2C, "header", "number of FAT sectors");
    fatSectors_.reserve(count);
    for (size_t i = 0; i < kHeaderDifatSlots && fatSectors_.size() < count; ++i)
      fatSectors_.push_back(Dword(0x4C + 4 * i));
    const size_t perDifat = perSector_ - 1;
    DWORD difat = Dword(0x44);
    for (DWORD n = Dword(0x48); fatSectors_.size() < count; --n) {
      if (n == 0) return Fail(0x48, "header", "DIFAT shorter than the FAT");
      if (!Take(difat, kUsedDifat))
        return Fail(difat < sectorCount_ ? SectorOffset(difat) : 0x44, "DIFAT", "DIFAT sector out of range or reused");
      difatSectors_.push_back(difat);
      for (size_t i = 0; i < perDifat && fatSectors_.size() < count; ++i) fatSectors_.push_back(SectorDword(difat, i));
      difat = SectorDword(difat, perDifat);
    }
    for (DWORD id : fatSectors_)
      if (!Take(id, kUsedFat))
        return Fail(id < sectorCount_ ? SectorOffset(id) : 0x4C, "FAT", "FAT sector out of range or reused");
    return true;
  }

  bool Directory() {
    if (!FatChain(Dword(0x30), "directory", kNoEntry, &directorySectors_, nullptr)) return false;
    if (directorySectors_.empty()) return Fail(0x30, "directory", "no directory");
    entryCount_ = directorySectors_.size() * entriesPerSector_;
    if (EntryPtr(0)[0x42] != kTypeRoot) return Fail(EntryOffset(0) + 0x42, "directory", "first entry is no root", 0);
    reached_.assign(entryCount_, false);
    return true;
  }

  bool MiniStream() {
    DWORD first = Dword(0x3C);
    if (first != kEndOfChain && !FatChain(first, "mini FAT", kNoEntry, &miniFatSectors_, nullptr)) return false;
    ULONGLONG size = EntrySize(0);
    if (size == 0) return true;
    if (size > size_) return Fail(EntryOffset(0) + 0x78, "mini stream", "larger than the file", 0);
    if (!FatChain(EntryDword(0, 0x74), "mini stream", 0, &miniStreamSectors_, nullptr)) return false;
    if (miniStreamSectors_.size() * sectorSize_ < size)
      return Fail(EntryOffset(0) + 0x78, "mini stream", "chain shorter than its size", 0);
    miniUsed_.assign(static_cast<size_t>(size) / kMiniSectorSize, false);
    return true;
  }

  bool EntryName(DWORD i, std::vector<wchar_t> *name) {
    const BYTE *e = EntryPtr(i);
    WORD bytes = Le16(e + 0x40);
    if (bytes < 4 || bytes > 64 || bytes % 2) return Fail(EntryOffset(i) + 0x40, "directory", "name length", i);
    name->clear();
    for (size_t c = 0; c + 1 < bytes / 2u; ++c) {
      wchar_t ch = static_cast<wchar_t>(Le16(e + 2 * c));
      if (ch == 0) return Fail(EntryOffset(i) + 2 * c, "directory", "NUL inside a name", i);
      name->push_back(ch);
    }
    return true;
  }

  // The directory tree from the root: every sibling tree walked with one stack, each entry reached once.
  bool Tree() {
    reached_[0] = true;
    ++reachedCount_;
    struct Pending {
      DWORD entry;
      int depth;  // storages above it, the root not counted
      bool inRoot;
    };
    std::vector<Pending> pending;
    DWORD child = EntryDword(0, 0x4C);
    if (child != kNoEntry) pending.push_back({child, 0, true});
    std::vector<wchar_t> name;
    while (!pending.empty()) {
      Pending p = pending.back();
      pending.pop_back();
      const DWORD i = p.entry;
      if (i >= entryCount_) return Fail(0, "directory", "entry index out of range");
      if (reached_[i]) return Fail(EntryOffset(i), "directory", "entry reached twice", i);
      reached_[i] = true;
      if (++reachedCount_ > kMaxCompoundFileEntries) return Fail(EntryOffset(i), "directory", "too many entries", i);
      for (size_t link : {size_t(0x44), size_t(0x48)}) {
        DWORD sibling = EntryDword(i, link);
        if (sibling != kNoEntry) pending.push_back({sibling, p.depth, p.inRoot});
      }
      if (!EntryName(i, &name)) return false;
      switch (EntryPtr(i)[0x42]) {
        case kTypeStream:
          if (!StreamChain(i, p.inRoot ? &name : nullptr)) return false;
          break;
        case kTypeStorage: {
          if (p.depth + 1 > kMaxCompoundFileDepth)
            return Fail(EntryOffset(i), "directory", "storages nested too deep", i);
          DWORD first = EntryDword(i, 0x4C);
          if (first != kNoEntry) pending.push_back({first, p.depth + 1, false});
          break;
        }
        default: return Fail(EntryOffset(i) + 0x42, "directory", "entry type", i);
      }
    }
    return true;
  }

  // A stream's chain; the streams of the root that the platform parses are kept for their checks.
  bool StreamChain(DWORD i, const std::vector<wchar_t> *rootName) {
    ULONGLONG size = EntrySize(i);
    bool keep = rootName && (SameName(*rootName, "\x01Ole") ||
                             SameName(*rootName,
                                      "\x01"
                                      "CompObj") ||
                             NameStartsWith(*rootName, "\x02OlePres") || SameName(*rootName, "CONTENTS"));
    std::vector<DWORD> units;
    const bool mini = size < kMiniStreamCutoff;
    if (size > 0) {
      if (size > size_) return Fail(EntryOffset(i) + 0x78, "stream", "larger than the file", i);
      size_t count = 0;
      if (mini) {
        if (!MiniChain(EntryDword(i, 0x74), i, keep ? &units : nullptr, &count)) return false;
        if (count * kMiniSectorSize < size) return Fail(EntryOffset(i) + 0x78, "stream", "chain shorter than size", i);
      } else {
        if (!FatChain(EntryDword(i, 0x74), "stream", i, keep ? &units : nullptr, &count)) return false;
        if (count * sectorSize_ < size) return Fail(EntryOffset(i) + 0x78, "stream", "chain shorter than size", i);
      }
    }
    if (keep) parsed_.push_back({*rootName, StreamView(this, i, size, mini, std::move(units))});
    return true;
  }

  bool PlatformStreams();

  const BYTE *data_;
  size_t size_;
  CompoundFileFault *fault_;
  bool v3_ = true;
  size_t sectorSize_ = 512;
  size_t perSector_ = 128;
  size_t entriesPerSector_ = 4;
  size_t sectorCount_ = 0;
  std::vector<BYTE> used_;  // per sector: kUnused, kUsedFat, kUsedDifat, kUsedChain
  std::vector<DWORD> fatSectors_, difatSectors_, directorySectors_, miniFatSectors_, miniStreamSectors_;
  size_t entryCount_ = 0;
  size_t reachedCount_ = 0;
  std::vector<bool> miniUsed_;  // mini sectors taken by a chain
  std::vector<bool> reached_;   // directory entries reached by the walk
  struct Parsed {
    std::vector<wchar_t> name;
    StreamView view;
  };
  std::vector<Parsed> parsed_;
};

const BYTE *StreamView::Byte(ULONGLONG at) const {
  if (!mini_) {
    size_t s = file_->SectorSize();
    return file_->SectorPtr(units_[static_cast<size_t>(at / s)]) + at % s;
  }
  ULONGLONG inMini = static_cast<ULONGLONG>(units_[static_cast<size_t>(at / kMiniSectorSize)]) * kMiniSectorSize +
                     at % kMiniSectorSize;
  size_t s = file_->SectorSize();
  return file_->SectorPtr(file_->MiniStreamSectors()[static_cast<size_t>(inMini / s)]) + inMini % s;
}

bool StreamView::Read(ULONGLONG at, void *out, size_t n) const {
  if (at > size_ || n > size_ - at) return false;
  BYTE *o = static_cast<BYTE *>(out);
  const size_t unit = mini_ ? kMiniSectorSize : file_->SectorSize();
  while (n) {
    size_t run = static_cast<size_t>(unit - at % unit);
    if (run > n) run = n;
    std::memcpy(o, Byte(at), run);
    o += run;
    at += run;
    n -= run;
  }
  return true;
}

size_t StreamView::FileOffset(ULONGLONG at) const {
  if (size_ == 0) return 0;
  if (at >= size_) at = size_ - 1;
  return static_cast<size_t>(Byte(at) - file_->SectorPtr(0)) + file_->SectorSize();
}

// ---- the streams the platform parses ----
//
// Rules of the stream check. They hold for the root storage's streams, which the platform's default handler and
// data cache read by themselves when the object loads, draws or saves; a stream that breaks one is damage.
//  1. "\1Ole": at least its 20-byte header; version 0x02000001; an embedded object (the link flag clear); the
//     reserved moniker size 0, or at least 4 with the moniker inside the stream.
//  2. "\1CompObj": its 28-byte header, then user type, clipboard format and ProgID as length-prefixed ANSI
//     strings (a clipboard format may also be a 0 marker, or -1/-2 with a 32-bit format), every length at most
//     4096 and inside the stream, each string ending in its NUL; when the Unicode marker 0x71B239F4 follows, the
//     three wide forms likewise (lengths in characters).
//  3. "\2OlePres000" to "\2OlePres999" (any root stream whose name begins so): the clipboard format (0 none,
//     -1 with a standard format; a named format of 1 to 255 bytes ending in NUL; -2 refused), a target-device
//     size of 4 (no target device: this platform's cache reads the header as if there were none), aspect one of
//     1, 2, 4, 8, lindex -1, advise flags, reserved, extent, a data size inside the stream; then the data, parsed
//     whole inside the data size: CF_DIB and CF_BITMAP as a packed DIB, CF_METAFILEPICT and CF_ENHMETAFILE
//     (which the cache reads as a metafile here) as a Windows metafile. No format (0) carries no data. Other
//     formats are not parsed by the cache and need only their size inside the stream.
//  4. "CONTENTS" of a root whose class is a static picture class (DIB {00000316-…}, metafile {00000315-…},
//     enhanced metafile {00000319-…}) must be present and parse: DIB: a file header "BM" whose bit offset is 0
//     or lies after the header and colour table and inside the stream, then a packed DIB whose bits fit;
//     metafile: a 22-byte placeable header with key 0x9AC6CDD7 and a non-zero unit per inch, then a Windows
//     metafile; enhanced metafile: a 32-bit header size of 108, the 108-byte header, then an enhanced metafile.
//  5. Packed DIB: header size 40, 108 or 124; width above 0; height not 0; 1 plane; 1, 4, 8, 16, 24 or 32 bits
//     per pixel; BI_RGB, or BI_BITFIELDS at 16 and 32 bits (with three masks after a 40-byte header); colours
//     used at most 2^bits (at most 256 above 8 bits); header, masks, colour table and the rows (each rounded to 32
//     bits, times the height) inside the bytes present.
//  6. Windows metafile: a memory metafile (type 1) with a 9-word header, version 0x100 or 0x300, its size in
//     words inside the bytes present, at most 65535 objects; records of at least 3 words inside that size, each
//     of a known function and at least as long as what playing it reads (counts of points, characters, palette
//     entries and escape bytes inside the record; a DIB inside a record checked as a packed DIB inside it), object
//     indices below the header's object count, and an end record.
//  7. Enhanced metafile: a header record (type 1, at least 88 bytes, signature " EMF"), the file size inside the
//     bytes present, at least one handle; records of at least 8 bytes, a multiple of 4, inside the file size, each
//     of a known type and at least as long as its record structure; object indices of creation and selection
//     records below the handle count (stock objects excepted on selection); counts of points inside poly records;
//     bitmaps inside bitmap records checked as packed DIBs inside the record; an end record last.

constexpr ULONGLONG kMaxStringLength = 4096;

bool CheckAnsiString(const StreamView &s, ULONGLONG *at, const char **why) {
  DWORD n = 0;
  if (!s.U32(*at, &n)) return *why = "string length past the end", false;
  *at += 4;
  if (n > kMaxStringLength || n > s.Size() - *at) return *why = "string length", false;
  if (n) {
    BYTE last = 0;
    s.Read(*at + n - 1, &last, 1);
    if (last != 0) return *why = "string without its NUL", false;
  }
  *at += n;
  return true;
}

bool CheckWideString(const StreamView &s, ULONGLONG *at, const char **why) {
  DWORD n = 0;
  if (!s.U32(*at, &n)) return *why = "wide string length past the end", false;
  *at += 4;
  if (n > kMaxStringLength || 2ull * n > s.Size() - *at) return *why = "wide string length", false;
  if (n) {
    WORD last = 1;
    s.U16(*at + 2ull * n - 2, &last);
    if (last != 0) return *why = "wide string without its NUL", false;
  }
  *at += 2ull * n;
  return true;
}

// A clipboard format of \1CompObj: 0, -1 or -2 with a format number, or a string.
bool CheckCompObjFormat(const StreamView &s, ULONGLONG *at, bool wide, const char **why) {
  DWORD marker = 0;
  if (!s.U32(*at, &marker)) return *why = "clipboard format past the end", false;
  if (marker == 0) return *at += 4, true;
  if (marker == 0xFFFFFFFF || marker == 0xFFFFFFFE) {
    if (s.Size() - *at < 8) return *why = "clipboard format past the end", false;
    return *at += 8, true;
  }
  return wide ? CheckWideString(s, at, why) : CheckAnsiString(s, at, why);
}

bool CheckOle(const StreamView &s, const char **why) {
  DWORD version = 0, flags = 0, moniker = 0;
  if (s.Size() < 20) return *why = "shorter than its header", false;
  s.U32(0, &version);
  s.U32(4, &flags);
  s.U32(16, &moniker);
  if (version != 0x02000001) return *why = "version", false;
  if (flags & 1) return *why = "a linked object", false;
  if (moniker != 0 && (moniker < 4 || moniker - 4 > s.Size() - 20)) return *why = "moniker size", false;
  return true;
}

bool CheckCompObj(const StreamView &s, const char **why) {
  if (s.Size() < 28) return *why = "shorter than its header", false;
  ULONGLONG at = 28;
  if (!CheckAnsiString(s, &at, why) || !CheckCompObjFormat(s, &at, false, why) || !CheckAnsiString(s, &at, why))
    return false;
  DWORD marker = 0;
  if (s.Size() - at < 4 || !s.U32(at, &marker) || marker != 0x71B239F4) return true;
  at += 4;
  return CheckWideString(s, &at, why) && CheckCompObjFormat(s, &at, true, why) && CheckWideString(s, &at, why);
}

// Random access to the bytes [start, start + size) of a stream, in 64-bit arithmetic.
struct Span {
  const StreamView &s;
  ULONGLONG start, size;
  bool U16(ULONGLONG at, WORD *v) const { return at + 2 <= size && s.U16(start + at, v); }
  bool U32(ULONGLONG at, DWORD *v) const { return at + 4 <= size && s.U32(start + at, v); }
  bool I32(ULONGLONG at, LONG *v) const {
    DWORD d;
    if (!U32(at, &d)) return false;
    *v = static_cast<LONG>(d);
    return true;
  }
  Span Sub(ULONGLONG at, ULONGLONG n) const { return Span{s, start + at, n}; }
};

// A packed DIB at the start of span; *infoSize gets the header, masks and colour table, *bitsSize the rows.
bool CheckDibHeader(const Span &d, ULONGLONG *infoSize, ULONGLONG *bitsSize, const char **why) {
  DWORD headerSize = 0, compression = 0, used = 0;
  LONG width = 0, height = 0;
  WORD planes = 0, bits = 0;
  if (!d.U32(0, &headerSize)) return *why = "bitmap header past the end", false;
  if (headerSize != 40 && headerSize != 108 && headerSize != 124) return *why = "bitmap header size", false;
  if (headerSize > d.size) return *why = "bitmap header past the end", false;
  d.I32(4, &width);
  d.I32(8, &height);
  d.U16(12, &planes);
  d.U16(14, &bits);
  d.U32(16, &compression);
  d.U32(32, &used);
  if (width <= 0) return *why = "bitmap width", false;
  if (height == 0 || height == LONG(0x80000000)) return *why = "bitmap height", false;
  if (planes != 1) return *why = "bitmap planes", false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    return *why = "bitmap depth", false;
  if (compression != BI_RGB && !(compression == BI_BITFIELDS && (bits == 16 || bits == 32)))
    return *why = "bitmap compression", false;
  ULONGLONG colours = used;
  if (bits <= 8) {
    if (colours == 0) colours = 1ull << bits;
    if (colours > (1ull << bits)) return *why = "bitmap colours", false;
  } else if (colours > 256) {
    return *why = "bitmap colours", false;
  }
  ULONGLONG masks = compression == BI_BITFIELDS && headerSize == 40 ? 12 : 0;
  *infoSize = headerSize + masks + colours * 4;
  ULONGLONG stride = (static_cast<ULONGLONG>(width) * bits + 31) / 32 * 4;
  ULONGLONG rows = height < 0 ? static_cast<ULONGLONG>(-static_cast<LONGLONG>(height)) : height;
  if (stride > d.size) return *why = "bitmap bits past the end", false;
  *bitsSize = stride * rows;  // at most 2^31 * 2^31
  return true;
}

bool CheckPackedDib(const Span &d, const char **why) {
  ULONGLONG info = 0, bits = 0;
  if (!CheckDibHeader(d, &info, &bits, why)) return false;
  if (info > d.size || bits > d.size - info) return *why = "bitmap bits past the end", false;
  return true;
}

// A packed DIB at `at` inside a metafile record of `size` bytes.
bool CheckRecordDib(const Span &record, ULONGLONG at, const char **why) {
  if (at >= record.size) return *why = "bitmap record without its bitmap", false;
  return CheckPackedDib(record.Sub(at, record.size - at), why);
}

// Minimum record size in words of each metafile function played here; 0 for the ones with their own checks.
int WmfMinimum(WORD function, bool *known) {
  *known = true;
  switch (function) {
    case 0x0000:            // EOF
    case 0x001E:            // SAVEDC
    case 0x0035: return 3;  // REALIZEPALETTE
    case 0x0102:
    case 0x0103:
    case 0x0104:
    case 0x0105:
    case 0x0106:  // SETBKMODE ... SETPOLYFILLMODE
    case 0x0107:
    case 0x0108:
    case 0x0127:
    case 0x012E:
    case 0x0139: return 4;
    case 0x0201:
    case 0x0209:
    case 0x020A:
    case 0x020B:
    case 0x020C:
    case 0x020D:
    case 0x020E:
    case 0x020F:
    case 0x0211:
    case 0x0213:
    case 0x0214:
    case 0x0220:
    case 0x0231: return 5;
    case 0x0410:
    case 0x0412:
    case 0x0415:
    case 0x0416:
    case 0x0418:
    case 0x0419:
    case 0x041B:
    case 0x041F:
    case 0x02FC: return 7;  // ... CREATEBRUSHINDIRECT
    case 0x0548: return 8;  // EXTFLOODFILL
    case 0x02FA: return 8;  // CREATEPENINDIRECT
    case 0x061C:
    case 0x061D: return 9;  // ROUNDRECT, PATBLT
    case 0x0817:
    case 0x081A:
    case 0x0830: return 11;  // ARC, PIE, CHORD
    case 0x02FB: return 28;  // CREATEFONTINDIRECT (with face name)
    case 0x012D:
    case 0x01F0:
    case 0x0234:
    case 0x012A:
    case 0x012B:
    case 0x012C: return 4;  // by object index
    case 0x0228: return 5;  // FILLREGION
    case 0x0429: return 7;  // FRAMEREGION
    case 0x0521:
    case 0x0A32:
    case 0x0324:
    case 0x0325:
    case 0x0538:
    case 0x0626:
    case 0x00F7:
    case 0x0037:
    case 0x0436:
    case 0x0940:
    case 0x0B41:
    case 0x0F43:
    case 0x0D33:
    case 0x0142: return 0;
    default: *known = false; return 0;
  }
}

bool CheckWmf(const Span &m, const char **why) {
  WORD type = 0, headerWords = 0, version = 0, objects = 0;
  DWORD words = 0;
  if (m.size < 18) return *why = "metafile shorter than its header", false;
  m.U16(0, &type);
  m.U16(2, &headerWords);
  m.U16(4, &version);
  m.U32(6, &words);
  m.U16(10, &objects);
  if (type != 1 || headerWords != 9) return *why = "metafile header", false;
  if (version != 0x100 && version != 0x300) return *why = "metafile version", false;
  const ULONGLONG total = 2ull * words;
  if (total < 18 || total > m.size) return *why = "metafile size", false;
  for (ULONGLONG at = 18;;) {
    DWORD recordWords = 0;
    WORD function = 0;
    if (at + 6 > total) return *why = "metafile without its end record", false;
    m.U32(at, &recordWords);
    m.U16(at + 4, &function);
    if (recordWords < 3 || 2ull * recordWords > total - at) return *why = "metafile record size", false;
    const Span r = m.Sub(at, 2ull * recordWords);
    auto param = [&](unsigned i) {
      WORD v = 0;
      r.U16(6 + 2ull * i, &v);
      return v;
    };
    const ULONGLONG params = recordWords - 3;  // in words
    bool known = false;
    int minimum = WmfMinimum(function, &known);
    if (!known) return *why = "metafile record of an unknown function", false;
    if (recordWords < static_cast<DWORD>(minimum)) return *why = "metafile record shorter than its function", false;
    ULONGLONG need = 0;
    switch (function) {
      case 0x0000: return true;  // the end record
      case 0x012D:
      case 0x01F0:
      case 0x0234:
      case 0x012A:
      case 0x012B:
      case 0x012C:
        if (param(0) >= objects) return *why = "metafile object index", false;
        break;
      case 0x0228:
      case 0x0429:
        if (param(0) >= objects || param(1) >= objects) return *why = "metafile object index", false;
        break;
      case 0x0521: need = 1 + (param(0) + 1ull) / 2 + 2; break;  // TEXTOUT
      case 0x0A32: need = 4 + ((param(3) & (ETO_OPAQUE | ETO_CLIPPED)) ? 4 : 0) + (param(2) + 1ull) / 2; break;
      case 0x0324:
      case 0x0325: need = 1 + 2ull * param(0); break;  // POLYGON, POLYLINE
      case 0x0538: {                                   // POLYPOLYGON
        ULONGLONG n = param(0), points = 0;
        if (1 + n > params) return *why = "metafile polygon counts", false;
        for (ULONGLONG k = 0; k < n; ++k) points += param(static_cast<unsigned>(1 + k));
        need = 1 + n + 2 * points;
        break;
      }
      case 0x0626: need = 2 + (param(1) + 1ull) / 2; break;  // ESCAPE
      case 0x00F7:
      case 0x0037:
      case 0x0436: need = 2 + 2ull * param(1); break;  // palettes
      case 0x0940:
        if (recordWords > 12 && !CheckRecordDib(r, 6 + 16, why)) return false;
        break;
      case 0x0B41:
        if (recordWords > 12 && !CheckRecordDib(r, 6 + 20, why)) return false;
        break;
      case 0x0F43:
        if (!CheckRecordDib(r, 6 + 22, why)) return false;
        break;
      case 0x0D33:
        if (!CheckRecordDib(r, 6 + 18, why)) return false;
        break;
      case 0x0142:
        if (!CheckRecordDib(r, 6 + 4, why)) return false;
        break;
      default: break;
    }
    if (need > params) return *why = "metafile record shorter than its counts", false;
    at += 2ull * recordWords;
  }
}

// Enhanced metafile record types played here, with the size of their record structure.
size_t EmfMinimum(DWORD type) {
  switch (type) {
    case EMR_HEADER: return 88;
    case EMR_POLYBEZIER:
    case EMR_POLYGON:
    case EMR_POLYLINE:
    case EMR_POLYBEZIERTO:
    case EMR_POLYLINETO: return sizeof(EMRPOLYLINE) - sizeof(POINTL);
    case EMR_POLYPOLYLINE:
    case EMR_POLYPOLYGON: return sizeof(EMRPOLYPOLYLINE) - sizeof(DWORD) - sizeof(POINTL);
    case EMR_SETWINDOWEXTEX:
    case EMR_SETWINDOWORGEX:
    case EMR_SETVIEWPORTEXTEX:
    case EMR_SETVIEWPORTORGEX:
    case EMR_SETBRUSHORGEX: return sizeof(EMRSETWINDOWEXTEX);
    case EMR_EOF: return sizeof(EMREOF);
    case EMR_SETPIXELV: return sizeof(EMRSETPIXELV);
    case EMR_SETMAPPERFLAGS:
    case EMR_SETMAPMODE:
    case EMR_SETBKMODE:
    case EMR_SETPOLYFILLMODE:
    case EMR_SETROP2:
    case EMR_SETSTRETCHBLTMODE:
    case EMR_SETTEXTALIGN:
    case EMR_SETTEXTCOLOR:
    case EMR_SETBKCOLOR:
    case EMR_RESTOREDC:
    case EMR_SETARCDIRECTION:
    case EMR_SETICMMODE:
    case EMR_SETLAYOUT: return sizeof(EMRSETMAPMODE);
    case EMR_OFFSETCLIPRGN: return sizeof(EMROFFSETCLIPRGN);
    case EMR_MOVETOEX:
    case EMR_LINETO: return sizeof(EMRLINETO);
    case EMR_EXCLUDECLIPRECT:
    case EMR_INTERSECTCLIPRECT: return sizeof(EMREXCLUDECLIPRECT);
    case EMR_SCALEVIEWPORTEXTEX:
    case EMR_SCALEWINDOWEXTEX: return sizeof(EMRSCALEVIEWPORTEXTEX);
    case EMR_SAVEDC:
    case EMR_REALIZEPALETTE:
    case EMR_BEGINPATH:
    case EMR_ENDPATH:
    case EMR_CLOSEFIGURE:
    case EMR_FLATTENPATH:
    case EMR_WIDENPATH:
    case EMR_ABORTPATH: return sizeof(EMRSAVEDC);
    case EMR_SETWORLDTRANSFORM: return sizeof(EMRSETWORLDTRANSFORM);
    case EMR_MODIFYWORLDTRANSFORM: return sizeof(EMRMODIFYWORLDTRANSFORM);
    case EMR_SELECTOBJECT:
    case EMR_DELETEOBJECT:
    case EMR_SELECTPALETTE: return sizeof(EMRSELECTOBJECT);
    case EMR_CREATEPEN: return sizeof(EMRCREATEPEN);
    case EMR_CREATEBRUSHINDIRECT: return sizeof(EMRCREATEBRUSHINDIRECT);
    case EMR_ANGLEARC: return sizeof(EMRANGLEARC);
    case EMR_ELLIPSE:
    case EMR_RECTANGLE: return sizeof(EMRELLIPSE);
    case EMR_ROUNDRECT: return sizeof(EMRROUNDRECT);
    case EMR_ARC:
    case EMR_CHORD:
    case EMR_PIE:
    case EMR_ARCTO: return sizeof(EMRARC);
    case EMR_SETMITERLIMIT: return sizeof(EMRSETMITERLIMIT);
    case EMR_STROKEANDFILLPATH:
    case EMR_STROKEPATH:
    case EMR_FILLPATH: return sizeof(EMRFILLPATH);
    case EMR_SELECTCLIPPATH: return sizeof(EMRSELECTCLIPPATH);
    case EMR_GDICOMMENT: return sizeof(EMRGDICOMMENT) - sizeof(BYTE);
    case EMR_BITBLT: return sizeof(EMRBITBLT);
    case EMR_STRETCHBLT: return sizeof(EMRSTRETCHBLT);
    case EMR_SETDIBITSTODEVICE: return sizeof(EMRSETDIBITSTODEVICE);
    case EMR_STRETCHDIBITS: return sizeof(EMRSTRETCHDIBITS);
    case EMR_EXTCREATEFONTINDIRECTW: return 8 + 4 + sizeof(LOGFONTW);
    case EMR_EXTTEXTOUTA:
    case EMR_EXTTEXTOUTW: return sizeof(EMREXTTEXTOUTW);
    case EMR_POLYBEZIER16:
    case EMR_POLYGON16:
    case EMR_POLYLINE16:
    case EMR_POLYBEZIERTO16:
    case EMR_POLYLINETO16: return sizeof(EMRPOLYLINE16) - sizeof(POINTS);
    case EMR_POLYPOLYLINE16:
    case EMR_POLYPOLYGON16: return sizeof(EMRPOLYPOLYLINE16) - sizeof(DWORD) - sizeof(POINTS);
    case EMR_CREATEDIBPATTERNBRUSHPT: return sizeof(EMRCREATEDIBPATTERNBRUSHPT);
    default: return 0;
  }
}

bool CheckEmf(const Span &m, const char **why) {
  DWORD type = 0, headerSize = 0, signature = 0, bytes = 0;
  WORD handles = 0;
  if (!m.U32(0, &type) || type != EMR_HEADER) return *why = "enhanced metafile header", false;
  m.U32(4, &headerSize);
  m.U32(40, &signature);
  m.U32(48, &bytes);
  m.U16(56, &handles);
  if (headerSize < 88 || headerSize % 4 || headerSize > m.size) return *why = "enhanced metafile header size", false;
  if (signature != ENHMETA_SIGNATURE) return *why = "enhanced metafile signature", false;
  if (bytes < headerSize || bytes > m.size) return *why = "enhanced metafile size", false;
  if (handles == 0) return *why = "enhanced metafile handle count", false;
  for (ULONGLONG at = headerSize;;) {
    DWORD t = 0, size = 0;
    if (at + 8 > bytes) return *why = "enhanced metafile without its end record", false;
    m.U32(at, &t);
    m.U32(at + 4, &size);
    if (size < 8 || size % 4 || size > bytes - at) return *why = "enhanced metafile record size", false;
    size_t minimum = EmfMinimum(t);
    if (minimum == 0 || t == EMR_HEADER) return *why = "enhanced metafile record of an unknown type", false;
    if (size < minimum) return *why = "enhanced metafile record shorter than its structure", false;
    const Span r = m.Sub(at, size);
    DWORD a = 0, b = 0, c = 0, d = 0;
    switch (t) {
      case EMR_EOF: return true;
      case EMR_SELECTOBJECT:
        r.U32(8, &a);
        if (!(a & 0x80000000) && a >= handles) return *why = "enhanced metafile object index", false;
        break;
      case EMR_DELETEOBJECT:
      case EMR_SELECTPALETTE:
      case EMR_CREATEPEN:
      case EMR_CREATEBRUSHINDIRECT:
      case EMR_EXTCREATEFONTINDIRECTW:
      case EMR_CREATEDIBPATTERNBRUSHPT:
        r.U32(8, &a);
        if (a == 0 || a >= handles) return *why = "enhanced metafile object index", false;
        break;
      default: break;
    }
    switch (t) {
      case EMR_POLYBEZIER:
      case EMR_POLYGON:
      case EMR_POLYLINE:
      case EMR_POLYBEZIERTO:
      case EMR_POLYLINETO:
        r.U32(24, &a);
        if (a > (size - 28) / 8) return *why = "enhanced metafile point count", false;
        break;
      case EMR_POLYBEZIER16:
      case EMR_POLYGON16:
      case EMR_POLYLINE16:
      case EMR_POLYBEZIERTO16:
      case EMR_POLYLINETO16:
        r.U32(24, &a);
        if (a > (size - 28) / 4) return *why = "enhanced metafile point count", false;
        break;
      case EMR_POLYPOLYLINE:
      case EMR_POLYPOLYGON:
      case EMR_POLYPOLYLINE16:
      case EMR_POLYPOLYGON16: {
        r.U32(24, &a);  // polygons
        r.U32(28, &b);  // points
        ULONGLONG point = (t == EMR_POLYPOLYLINE || t == EMR_POLYPOLYGON) ? 8 : 4;
        if (32 + 4ull * a + point * b > size) return *why = "enhanced metafile polygon counts", false;
        ULONGLONG sum = 0;
        for (DWORD k = 0; k < a; ++k) {
          DWORD n = 0;
          r.U32(32 + 4ull * k, &n);
          sum += n;
        }
        if (sum > b) return *why = "enhanced metafile polygon counts", false;
        break;
      }
      case EMR_EXTTEXTOUTA:
      case EMR_EXTTEXTOUTW: {
        r.U32(36 + 8, &a);   // nChars
        r.U32(36 + 12, &b);  // offString
        r.U32(36 + 32, &c);  // offDx
        ULONGLONG chars = static_cast<ULONGLONG>(a) * (t == EMR_EXTTEXTOUTW ? 2 : 1);
        if (a && (b > size || chars > size - b)) return *why = "enhanced metafile text", false;
        if (a && c && (c > size || 4ull * a > size - c)) return *why = "enhanced metafile text spacing", false;
        break;
      }
      case EMR_BITBLT:
      case EMR_STRETCHBLT:
      case EMR_SETDIBITSTODEVICE:
      case EMR_STRETCHDIBITS:
      case EMR_CREATEDIBPATTERNBRUSHPT: {
        size_t o = t == EMR_BITBLT              ? 84
                   : t == EMR_STRETCHBLT        ? 84
                   : t == EMR_SETDIBITSTODEVICE ? 48
                   : t == EMR_STRETCHDIBITS     ? 48
                                                : 16;
        r.U32(o, &a);                                                   // offBmi
        r.U32(o + 4, &b);                                               // cbBmi
        r.U32(o + 8, &c);                                               // offBits
        r.U32(o + 12, &d);                                              // cbBits
        if (b == 0 && (t == EMR_BITBLT || t == EMR_STRETCHBLT)) break;  // a blit without a source bitmap
        if (a > size || b > size - a || c > size || d > size - c || b < 40)
          return *why = "enhanced metafile bitmap", false;
        ULONGLONG info = 0, bits = 0;
        const char *w = nullptr;
        if (!CheckDibHeader(r.Sub(a, b), &info, &bits, &w)) return *why = w, false;
        if (info > b || bits > d) return *why = "enhanced metafile bitmap bits", false;
        break;
      }
      default: break;
    }
    at += size;
  }
}

// A presentation stream: header, then its data checked by format.
bool CheckPresentation(const StreamView &s, const char **why) {
  DWORD marker = 0, format = 0;
  ULONGLONG at = 0;
  if (!s.U32(0, &marker)) return *why = "shorter than its clipboard format", false;
  at = 4;
  if (marker == 0xFFFFFFFF) {
    if (!s.U32(4, &format)) return *why = "clipboard format past the end", false;
    at = 8;
  } else if (marker == 0xFFFFFFFE) {
    return *why = "Macintosh clipboard format", false;
  } else if (marker != 0) {
    if (marker > 255 || marker > s.Size() - 4) return *why = "clipboard format name length", false;
    BYTE last = 1;
    s.Read(4 + marker - 1, &last, 1);
    if (last != 0) return *why = "clipboard format name without its NUL", false;
    at = 4 + marker;
    format = 0xC000;  // some registered format: not parsed by the cache
  }
  DWORD device = 0, aspect = 0, lindex = 0, dataSize = 0;
  if (!s.U32(at, &device)) return *why = "shorter than its header", false;
  if (device != 4) return *why = "target device", false;
  at += 4;
  if (s.Size() - at < 28) return *why = "shorter than its header", false;
  s.U32(at, &aspect);
  s.U32(at + 4, &lindex);
  s.U32(at + 24, &dataSize);
  at += 28;
  if (aspect != DVASPECT_CONTENT && aspect != DVASPECT_THUMBNAIL && aspect != DVASPECT_ICON &&
      aspect != DVASPECT_DOCPRINT)
    return *why = "aspect", false;
  if (lindex != 0xFFFFFFFF) return *why = "lindex", false;
  if (dataSize > s.Size() - at) return *why = "data size past the end", false;
  const Span data{s, at, dataSize};
  if (marker == 0) {
    if (dataSize != 0) return *why = "data without a format", false;
    return true;
  }
  switch (format) {
    case CF_DIB:
    case CF_BITMAP: return CheckPackedDib(data, why);
    case CF_METAFILEPICT:
    case CF_ENHMETAFILE: return CheckWmf(data, why);
    default: return true;
  }
}

bool CheckContents(const StreamView &s, const GUID &clsid, const char **why) {
  const Span all{s, 0, s.Size()};
  if (IsEqualGUID(clsid, kClsidStaticDib)) {
    WORD type = 0;
    DWORD offBits = 0;
    if (!all.U16(0, &type) || type != 0x4D42) return *why = "bitmap file header", false;
    if (!all.U32(10, &offBits)) return *why = "bitmap file header", false;
    const Span dib = all.Sub(14, s.Size() - 14);
    ULONGLONG info = 0, bits = 0;
    if (!CheckDibHeader(dib, &info, &bits, why)) return false;
    ULONGLONG start = offBits ? offBits : 14 + info;
    if (start < 14 + info || start > s.Size()) return *why = "bitmap bit offset", false;
    if (info > dib.size || bits > s.Size() - start) return *why = "bitmap bits past the end", false;
    return true;
  }
  if (IsEqualGUID(clsid, kClsidStaticMetafile)) {
    DWORD key = 0;
    WORD inch = 0;
    if (!all.U32(0, &key) || key != 0x9AC6CDD7) return *why = "placeable metafile header", false;
    if (!all.U16(14, &inch) || inch == 0) return *why = "placeable metafile units per inch", false;
    return CheckWmf(all.Sub(22, s.Size() - 22), why);
  }
  DWORD headerSize = 0;
  if (!all.U32(0, &headerSize) || headerSize != sizeof(ENHMETAHEADER) || s.Size() <= 4 + sizeof(ENHMETAHEADER))
    return *why = "enhanced metafile contents header", false;
  return CheckEmf(all.Sub(4 + sizeof(ENHMETAHEADER), s.Size() - 4 - sizeof(ENHMETAHEADER)), why);
}

bool Checker::PlatformStreams() {
  GUID clsid;
  std::memcpy(&clsid, EntryPtr(0) + 0x50, sizeof clsid);
  const bool isStatic = IsEqualGUID(clsid, kClsidStaticDib) || IsEqualGUID(clsid, kClsidStaticMetafile) ||
                        IsEqualGUID(clsid, kClsidStaticEnhMetafile);
  bool contents = false;
  for (const Parsed &p : parsed_) {
    const char *why = nullptr;
    const char *structure = nullptr;
    bool ok = true;
    if (SameName(p.name, "\x01Ole")) {
      structure = "\\1Ole";
      ok = CheckOle(p.view, &why);
    } else if (SameName(p.name,
                        "\x01"
                        "CompObj")) {
      structure = "\\1CompObj";
      ok = CheckCompObj(p.view, &why);
    } else if (NameStartsWith(p.name, "\x02OlePres")) {
      structure = "\\2OlePres";
      ok = CheckPresentation(p.view, &why);
    } else if (isStatic) {
      structure = "CONTENTS";
      contents = true;
      ok = CheckContents(p.view, clsid, &why);
    }
    if (!ok) return Fail(p.view.FileOffset(0), structure, why, p.view.Entry());
  }
  if (isStatic && !contents)
    return Fail(EntryOffset(0) + 0x50, "CONTENTS", "a static picture class without its CONTENTS stream", 0);
  return true;
}

void Checker::Normalise(BYTE *data, CompoundFileNormalised *n) {
  auto set = [&](size_t at, DWORD value, size_t *count) {
    if (Le32(data + at) == value) return;
    if (data) Put32(data + at, value);
    ++*count;
  };
  CompoundFileNormalised ignored;
  if (!n) n = &ignored;
  // Header: counts that the chains hold, free slots after the FAT sectors.
  set(0x28, v3_ ? 0 : static_cast<DWORD>(directorySectors_.size()), &n->headerCounts);
  set(0x40, static_cast<DWORD>(miniFatSectors_.size()), &n->headerCounts);
  set(0x48, static_cast<DWORD>(difatSectors_.size()), &n->headerCounts);
  if (difatSectors_.empty()) set(0x44, kEndOfChain, &n->headerCounts);
  for (size_t i = fatSectors_.size(); i < kHeaderDifatSlots; ++i) set(0x4C + 4 * i, kFree, &n->difatSlots);
  // DIFAT sectors: slots after the last FAT sector free, the last one's link the chain's end.
  const size_t perDifat = perSector_ - 1;
  for (size_t k = 0; k < difatSectors_.size(); ++k) {
    size_t base = SectorOffset(difatSectors_[k]);
    for (size_t i = 0; i < perDifat; ++i)
      if (kHeaderDifatSlots + k * perDifat + i >= fatSectors_.size()) set(base + 4 * i, kFree, &n->difatSlots);
    if (k + 1 == difatSectors_.size()) set(base + 4 * perDifat, kEndOfChain, &n->difatSlots);
  }
  // FAT: markers of the tables' own sectors, free entries for every sector no chain uses.
  for (size_t i = 0; i < FatEntries(); ++i) {
    BYTE use = i < sectorCount_ ? used_[i] : static_cast<BYTE>(kUnused);
    size_t at = FatEntryOffset(static_cast<DWORD>(i));
    if (use == kUsedFat)
      set(at, kFatSector, &n->fatMarkers);
    else if (use == kUsedDifat)
      set(at, kDifatSector, &n->difatMarkers);
    else if (use == kUnused)
      set(at, kFree, &n->freedFatEntries);
  }
  for (size_t i = 0; i < MiniFatEntries(); ++i)
    if (i >= miniUsed_.size() || !miniUsed_[i])
      set(MiniFatEntryOffset(static_cast<DWORD>(i)), kFree, &n->freedMiniFatEntries);
  // Directory.
  for (DWORD i = 0; i < entryCount_; ++i) {
    const size_t e = EntryOffset(i);
    if (!reached_[i]) {
      bool clear = false;
      for (size_t b = 0; b < kEntrySize && !clear; ++b) {
        BYTE want = (b >= 0x44 && b < 0x50) ? 0xFF : 0;
        clear = data_[e + b] != want;
      }
      if (!clear) continue;
      if (data) {
        std::memset(data + e, 0, kEntrySize);
        std::memset(data + e + 0x44, 0xFF, 12);
      }
      ++n->clearedEntries;
      continue;
    }
    const BYTE type = data_[e + 0x42];
    WORD bytes = Le16(data_ + e + 0x40);
    bool tail = false;
    for (size_t b = bytes - 2u; b < 64; ++b) tail = tail || data_[e + b] != 0;
    if (tail) {
      if (data) std::memset(data + e + bytes - 2, 0, 64 - (bytes - 2u));
      ++n->nameTails;
    }
    if (type == kTypeStorage) {
      set(e + 0x74, 0, &n->storageFields);
      set(e + 0x78, 0, &n->storageFields);
      set(e + 0x7C, 0, &n->storageFields);
      continue;
    }
    if (v3_) set(e + 0x7C, 0, &n->sizeHighHalves);
    if (EntrySize(i) == 0) set(e + 0x74, kEndOfChain, &n->emptyStreamStarts);
  }
}

}  // namespace

namespace {

// The check, and with normalised the normalisation in place (data is then writable); out of memory says so in fault.
HRESULT RunCheck(const BYTE *data, size_t size, CompoundFileFault *fault, BYTE *normaliseInto,
                 CompoundFileNormalised *normalised) {
  try {
    Checker checker(data, size, fault);
    if (!checker.Check()) return STG_E_DOCFILECORRUPT;
    if (normaliseInto) checker.Normalise(normaliseInto, normalised);
    return S_OK;
  } catch (const std::bad_alloc &) {
    if (fault) *fault = CompoundFileFault{0, "file", "out of memory", 0xFFFFFFFF};
    return E_OUTOFMEMORY;
  }
}

}  // namespace

HRESULT CheckCompoundFile(BYTE *data, size_t size, CompoundFileFault *fault, CompoundFileNormalised *normalised) {
  if (normalised) *normalised = CompoundFileNormalised();
  return RunCheck(data, size, fault, data, normalised);
}

HRESULT VerifyCompoundFile(const BYTE *data, size_t size, CompoundFileFault *fault) {
  return RunCheck(data, size, fault, nullptr, nullptr);
}

HRESULT OpenCompoundFile(HGLOBAL block, ILockBytes **ppLockBytes, IStorage **ppStorage) {
  qk::UniqueHGlobal owned(block);  // until the lock bytes take it
  if (!ppLockBytes || !ppStorage) return E_POINTER;
  *ppLockBytes = nullptr;
  *ppStorage = nullptr;
  if (!block) return E_INVALIDARG;
  ComPtr<ILockBytes> lockBytes;
  RETURN_IF_FAILED(CreateILockBytesOnHGlobal(block, TRUE, &lockBytes));
  owned.release();  // the lock bytes free the block as they go
  ComPtr<IStorage> storage;
  RETURN_IF_FAILED(StgOpenStorageOnILockBytes(lockBytes.Get(), nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr,
                                              0, &storage));
  *ppLockBytes = lockBytes.Detach();
  *ppStorage = storage.Detach();
  return S_OK;
}
