// PE file reading for the tests, bounds-checked so that a damaged file fails the test instead of crashing it.
#include "pereader.h"

#include <windows.h>

#include <memory>

#include "qkown.h"

namespace qktest {
namespace {

class Reader {
 public:
  // Takes the whole file image by value and keeps it. Apart from CString, the accessors index
  // without checking, so each numeric read below relies on an earlier Has or length test.
  explicit Reader(std::vector<unsigned char> bytes) : b_(std::move(bytes)) {}
  // Tests `at` first so that the subtraction cannot wrap; `at + n <= size` could overflow when the
  // values come from a damaged header.
  bool Has(std::size_t at, std::size_t n) const { return at <= b_.size() && n <= b_.size() - at; }
  std::uint8_t U8(std::size_t at) const { return b_[at]; }
  // Assembles little-endian values byte by byte, so `at` needs no alignment: bytes 4D 5A give
  // 0x5A4D.
  std::uint16_t U16(std::size_t at) const { return std::uint16_t(b_[at] | b_[at + 1] << 8); }
  std::uint32_t U32(std::size_t at) const { return std::uint32_t(U16(at)) | std::uint32_t(U16(at + 2)) << 16; }
  std::uint64_t U64(std::size_t at) const { return std::uint64_t(U32(at)) | std::uint64_t(U32(at + 4)) << 32; }
  // Fails when the data ends before a zero byte, and also when `at` is already past the end, since
  // the loop then never runs.
  bool CString(std::size_t at, std::string &out) const {
    out.clear();
    for (std::size_t i = at; i < b_.size(); ++i) {
      if (b_[i] == 0) return true;
      out.push_back(char(b_[i]));
    }
    return false;
  }

 private:
  std::vector<unsigned char> b_;
};

// Maps a load address to a file position: with virtualAddress 0x1000 and rawOffset 0x400, rva
// 0x1010 gives 0x410. It compares against rawSize, not virtualSize, because bytes beyond the raw
// data have no place in the file. Only the first byte is vouched for; callers must still check the
// length they read.
bool RvaToOffset(const PeFile &pe, std::uint32_t rva, std::size_t &offset) {
  for (const PeSection &s : pe.sections) {
    if (rva >= s.virtualAddress && rva - s.virtualAddress < s.rawSize) {
      offset = s.rawOffset + (rva - s.virtualAddress);
      return true;
    }
  }
  return false;
}

bool Fail(std::string &error, std::string why) {
  error = std::move(why);
  return false;
}

}  // namespace

// Fills `pe` as it goes and appends to its vectors, so pass a fresh object and ignore its contents
// after a failure.
bool ReadPeFile(const std::wstring &path, PeFile &pe, std::string &error) {
  qk::UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file) {
    return Fail(error, "cannot open, error " + std::to_string(GetLastError()));
  }
  LARGE_INTEGER size{};
  // The 64 MiB limit bounds the allocation and keeps the size within the DWORD that ReadFile
  // takes.
  if (!GetFileSizeEx(file.get(), &size) || size.QuadPart > (64 << 20)) {
    return Fail(error, "cannot size the file");
  }
  std::vector<unsigned char> bytes(std::size_t(size.QuadPart));
  DWORD got = 0;
  // An empty file skips the read and is turned down by the 64-byte header test below.
  if (!bytes.empty() &&
      (!ReadFile(file.get(), bytes.data(), DWORD(bytes.size()), &got, nullptr) || got != bytes.size())) {
    return Fail(error, "cannot read the file");
  }
  const Reader r(std::move(bytes));

  if (!r.Has(0, 64) || r.U16(0) != 0x5A4D) return Fail(error, "no MZ header");
  const std::size_t nt = r.U32(0x3C);
  if (!r.Has(nt, 24) || r.U32(nt) != 0x00004550) return Fail(error, "no PE signature");
  pe.machine = r.U16(nt + 4);
  const unsigned sectionCount = r.U16(nt + 6);
  pe.timeDateStamp = r.U32(nt + 8);
  const std::size_t optSize = r.U16(nt + 20);
  pe.characteristics = r.U16(nt + 22);
  const std::size_t opt = nt + 24;
  // Two bytes are the least needed to read the magic; the full minimum length depends on which
  // layout it selects.
  if (!r.Has(opt, optSize) || optSize < 2) return Fail(error, "optional header cut short");
  pe.magic = r.U16(opt);
  std::size_t dirs = 0;
  std::uint32_t dirCount = 0;
  if (pe.magic == 0x20B) {
    // The directories begin at 112 here and at 96 in PE32. Either minimum also covers the fixed
    // reads at 16, 68 and 70 further down.
    if (optSize < 112) return Fail(error, "PE32+ optional header too short");
    dirCount = r.U32(opt + 108);
    dirs = opt + 112;
  } else if (pe.magic == 0x10B) {
    if (optSize < 96) return Fail(error, "PE32 optional header too short");
    dirCount = r.U32(opt + 92);
    dirs = opt + 96;
  } else {
    return Fail(error, "unknown optional header magic");
  }
  pe.entryPoint = r.U32(opt + 16);
  pe.subsystem = r.U16(opt + 68);
  pe.dllCharacteristics = r.U16(opt + 70);
  // The directories must fit in the declared optional header, not merely in the file: 16 entries
  // in PE32+ need 112 + 128 = 240 bytes.
  if (dirCount > 16 || dirs + 8 * std::size_t(dirCount) > opt + optSize) return Fail(error, "bad data directory count");
  for (std::uint32_t i = 0; i < dirCount; ++i) pe.directories.push_back({r.U32(dirs + 8 * i), r.U32(dirs + 8 * i + 4)});

  // The section table starts after the declared header size, wherever the directories happened to
  // end.
  const std::size_t sec = opt + optSize;
  if (!r.Has(sec, 40 * std::size_t(sectionCount))) return Fail(error, "section table cut short");
  for (unsigned i = 0; i < sectionCount; ++i) {
    const std::size_t s = sec + 40 * i;
    PeSection ps;
    // A name that fills all 8 bytes has no terminating zero, so the count ends the loop as well.
    for (int c = 0; c < 8; ++c) {
      const char ch = char(r.U8(s + std::size_t(c)));
      if (ch == 0) break;
      ps.name.push_back(ch);
    }
    ps.virtualSize = r.U32(s + 8);
    ps.virtualAddress = r.U32(s + 12);
    ps.rawSize = r.U32(s + 16);
    ps.rawOffset = r.U32(s + 20);
    ps.characteristics = r.U32(s + 36);
    // This check is what lets RvaToOffset return offsets known to lie inside the file.
    if (!r.Has(ps.rawOffset, ps.rawSize)) return Fail(error, "section " + ps.name + " lies outside the file");
    pe.sections.push_back(ps);
  }

  // Import descriptors: 20 bytes each, ended by an all-zero one.
  if (pe.directories.size() > 1 && pe.directories[1].size != 0) {
    std::size_t at = 0;
    if (!RvaToOffset(pe, pe.directories[1].rva, at)) return Fail(error, "import directory outside the sections");
    for (;; at += 20) {
      if (!r.Has(at, 20)) return Fail(error, "import directory cut short");
      const std::uint32_t lookup = r.U32(at), nameRva = r.U32(at + 12), iat = r.U32(at + 16);
      if (lookup == 0 && nameRva == 0 && iat == 0) break;
      PeImport imp;
      std::size_t nameAt = 0;
      if (!RvaToOffset(pe, nameRva, nameAt) || !r.CString(nameAt, imp.dll)) return Fail(error, "bad import name");
      std::size_t thunk = 0;
      // Some linkers leave the lookup table address zero; the address table then holds the same
      // entries in the file on disk.
      if (!RvaToOffset(pe, lookup ? lookup : iat, thunk)) return Fail(error, "bad import lookup table");
      const bool wide = pe.magic == 0x20B;
      for (;; thunk += wide ? 8 : 4) {
        if (!r.Has(thunk, wide ? 8 : 4)) return Fail(error, "import lookup table cut short");
        const std::uint64_t v = wide ? r.U64(thunk) : r.U32(thunk);
        if (v == 0) break;
        // The top bit of an entry, 63 or 31 by layout, marks an import by ordinal: 0x80000011 in
        // PE32 becomes "#17".
        const bool byOrdinal = wide ? (v >> 63) != 0 : (v >> 31) != 0;
        if (byOrdinal) {
          imp.functions.push_back("#" + std::to_string(v & 0xFFFF));
          continue;
        }
        std::size_t hint = 0;
        std::string fn;
        // The entry points to a two-byte hint followed by the name, hence the `+ 2`.
        if (!RvaToOffset(pe, std::uint32_t(v & 0x7FFFFFFF), hint) || !r.CString(hint + 2, fn))
          return Fail(error, "bad imported function name");
        imp.functions.push_back(fn);
      }
      pe.imports.push_back(imp);
    }
  }
  return true;
}

}  // namespace qktest
