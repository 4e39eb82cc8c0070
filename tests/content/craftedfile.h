// Hand-built stored objects for the persistence tests and the mutation run: compound files with the streams the
// platform parses itself (\1Ole, \1CompObj, \2OlePres000, CONTENTS), made through the platform's storage.
#pragma once

#include <windows.h>
#include <objidl.h>
#include <ole2.h>
#include <wrl/client.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "qkstream.h"

namespace crafted {

// The platform's static picture classes.
const CLSID kStaticMetafile = {0x00000315, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const CLSID kStaticDib = {0x00000316, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

inline void Add32(std::string *s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s->push_back(static_cast<char>(v >> (8 * i)));
}
inline void Add16(std::string *s, uint16_t v) {
  s->push_back(static_cast<char>(v));
  s->push_back(static_cast<char>(v >> 8));
}

// A packed DIB of width x height at 24 bits, with `bitsBytes` bytes of bits (the right amount when -1).
inline std::string PackedDib(int32_t width, int32_t height, long long bitsBytes = -1) {
  std::string d;
  Add32(&d, 40);
  Add32(&d, static_cast<uint32_t>(width));
  Add32(&d, static_cast<uint32_t>(height));
  Add16(&d, 1);
  Add16(&d, 24);
  for (int i = 0; i < 6; ++i) Add32(&d, 0);
  long long stride = (static_cast<long long>(width) * 24 + 31) / 32 * 4;
  long long rows = height < 0 ? -static_cast<long long>(height) : height;
  d.append(static_cast<size_t>(bitsBytes >= 0 ? bitsBytes : stride * rows), '\x80');
  return d;
}

// A presentation stream: standard clipboard format, no target device, content aspect, the data.
inline std::string Presentation(uint32_t format, const std::string &data, uint32_t dataSize = 0xFFFFFFFF) {
  std::string p;
  Add32(&p, 0xFFFFFFFF);
  Add32(&p, format);
  Add32(&p, 4);  // no target device
  Add32(&p, DVASPECT_CONTENT);
  Add32(&p, 0xFFFFFFFF);  // lindex
  Add32(&p, 0);           // advise flags
  Add32(&p, 0);           // reserved
  Add32(&p, 1000);        // extent
  Add32(&p, 500);
  Add32(&p, dataSize == 0xFFFFFFFF ? static_cast<uint32_t>(data.size()) : dataSize);
  return p + data;
}

// "CONTENTS" of the static DIB class: a bitmap file header, then the packed DIB.
inline std::string DibContents(const std::string &dib) {
  std::string c = "BM";
  Add32(&c, static_cast<uint32_t>(14 + dib.size()));
  Add32(&c, 0);
  Add32(&c, 14 + 40);
  return c + dib;
}

// A small Windows metafile: a rectangle, then the end record.
inline std::string Metafile() {
  std::string records;
  Add32(&records, 7);
  Add16(&records, 0x041B);  // RECTANGLE
  for (int16_t v : {40, 80, 0, 0}) Add16(&records, static_cast<uint16_t>(v));
  Add32(&records, 3);
  Add16(&records, 0);  // EOF
  std::string m;
  Add16(&m, 1);
  Add16(&m, 9);
  Add16(&m, 0x300);
  Add32(&m, static_cast<uint32_t>((18 + records.size()) / 2));
  Add16(&m, 0);  // objects
  Add32(&m, 7);  // largest record
  Add16(&m, 0);
  return m + records;
}

// "CONTENTS" of the static metafile class: a placeable header, then the metafile.
inline std::string MetafileContents(uint16_t inch = 1440) {
  std::string c;
  Add32(&c, 0x9AC6CDD7);
  Add16(&c, 0);
  for (int16_t v : {0, 0, 1000, 500}) Add16(&c, static_cast<uint16_t>(v));
  Add16(&c, inch);
  Add32(&c, 0);
  Add16(&c, 0);
  return c + Metafile();
}

// "\1Ole" of an embedded object.
inline std::string OleStream() {
  std::string s;
  for (uint32_t v : {0x02000001u, 0u, 0u, 0u, 0u}) Add32(&s, v);
  return s;
}

// "\1CompObj": header, user type, clipboard format (none), ProgID.
inline std::string CompObjStream() {
  std::string s;
  for (uint32_t v : {0xFFFE0001u, 0x00000A03u, 0xFFFFFFFFu}) Add32(&s, v);
  s.append(16, '\0');  // class
  auto text = [&](const char *t) {
    Add32(&s, static_cast<uint32_t>(std::strlen(t) + 1));
    s.append(t, std::strlen(t) + 1);
  };
  text("Sample picture");
  Add32(&s, 0);
  text("QkSample.Picture.1");
  return s;
}

// A stored object: the class of its root storage and its streams, as the container's serialisation
// (signature, aspect, byte count, compound file). Empty when the platform's storage refuses a step.
inline std::string Serialisation(const CLSID &clsid, const std::vector<std::pair<std::wstring, std::string>> &streams) {
  Microsoft::WRL::ComPtr<ILockBytes> lockBytes;
  Microsoft::WRL::ComPtr<IStorage> storage;
  if (FAILED(CreateILockBytesOnHGlobal(nullptr, TRUE, &lockBytes)) ||
      FAILED(StgCreateDocfileOnILockBytes(lockBytes.Get(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                          &storage)) ||
      FAILED(WriteClassStg(storage.Get(), clsid)))
    return {};
  for (const auto &s : streams) {
    Microsoft::WRL::ComPtr<IStream> stream;
    ULONG written = 0;
    if (FAILED(
            storage->CreateStream(s.first.c_str(), STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &stream)) ||
        (!s.second.empty() && FAILED(stream->Write(s.second.data(), static_cast<ULONG>(s.second.size()), &written))))
      return {};
  }
  if (FAILED(storage->Commit(STGC_DEFAULT))) return {};
  storage.Reset();
  return SerialisationOf(lockBytes.Get());
}

// One mutation of a stream the platform parses: a field set to an extreme or random value, a cut, a run of
// random bytes, or a DIB header that claims other dimensions.
inline std::string MutateStream(std::mt19937 &random, std::string s) {
  auto below = [&](size_t n) { return n ? static_cast<size_t>(random() % n) : 0; };
  switch (below(5)) {
    case 0: {  // a 32-bit field at a 4-byte boundary
      if (s.size() < 4) break;
      size_t at = below(s.size() / 4) * 4;
      const uint32_t values[] = {
          0, 1, 4, 40, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFE, 0xFFFFFFFF, static_cast<uint32_t>(random())};
      uint32_t v = values[below(9)];
      for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
      break;
    }
    case 1: s.resize(below(s.size() + 1)); break;
    case 2:
      for (int k = 0, n = 1 + static_cast<int>(below(8)); k < n && !s.empty(); ++k)
        s[below(s.size())] = static_cast<char>(random());
      break;
    case 3: {  // a 16-bit field
      if (s.size() < 2) break;
      size_t at = below(s.size() / 2) * 2;
      uint16_t v = static_cast<uint16_t>(below(2) ? random() : (below(2) ? 0xFFFF : 0));
      s[at] = static_cast<char>(v);
      s[at + 1] = static_cast<char>(v >> 8);
      break;
    }
    default: {  // a DIB header anywhere claims a large picture
      size_t at = s.find(std::string("\x28\0\0\0", 4));
      if (at == std::string::npos || at + 12 > s.size()) break;
      uint32_t w = below(2) ? 4000 : static_cast<uint32_t>(random() % 70000), h = w;
      for (int i = 0; i < 4; ++i) {
        s[at + 4 + i] = static_cast<char>(w >> (8 * i));
        s[at + 8 + i] = static_cast<char>(h >> (8 * i));
      }
      break;
    }
  }
  return s;
}

// One to four mutations of a stored object's stream (parameter block, serialisation header, compound file):
// bit flips, random bytes, cuts, removed and inserted runs, extreme values in header fields, a damaged sector.
inline std::string MutateStored(std::mt19937 &random, std::string bytes) {
  auto below = [&](size_t n) { return n ? static_cast<size_t>(random() % n) : 0; };
  const size_t blockEnd = bytes.find('\0') + 1;
  const size_t fields[] = {0, 4, 8, 12 + 0x1E, 12 + 0x2C, 12 + 0x30, 12 + 0x3C, 12 + 0x44, 12 + 0x4C, 12 + 0x50};
  int edits = 1 + static_cast<int>(below(4));
  for (int e = 0; e < edits && !bytes.empty(); ++e) {
    switch (below(7)) {
      case 0: bytes[below(bytes.size())] ^= static_cast<char>(1 << below(8)); break;
      case 1: bytes[below(bytes.size())] = static_cast<char>(random()); break;
      case 2: bytes.resize(below(bytes.size())); break;
      case 3: {
        size_t at = below(bytes.size());
        bytes.erase(at, below(64) + 1);
        break;
      }
      case 4: bytes.insert(below(bytes.size() + 1), std::string(below(64) + 1, static_cast<char>(random()))); break;
      case 5: {
        size_t at = blockEnd + fields[below(sizeof fields / sizeof fields[0])];
        const uint32_t values[] = {
            0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFE, 0xFFFFFFFF, static_cast<uint32_t>(random())};
        uint32_t v = values[below(7)];
        for (int i = 0; i < 4 && at + i < bytes.size(); ++i) bytes[at + i] = static_cast<char>(v >> (8 * i));
        break;
      }
      default:
        if (bytes.size() > blockEnd + 12 + 512) {
          size_t sectors = (bytes.size() - blockEnd - 12) / 512;
          size_t at = blockEnd + 12 + 512 * below(sectors);
          for (size_t i = 0; i < 512 && at + i < bytes.size(); i += 1 + below(32))
            bytes[at + i] = static_cast<char>(random());
        }
        break;
    }
  }
  return bytes;
}

// Seeds of the streams the platform parses: (root class, streams) of hand-built objects around them.
using Seed = std::pair<CLSID, std::vector<std::pair<std::wstring, std::string>>>;
inline std::vector<Seed> PlatformSeeds(const CLSID &hosted, const std::string &picture) {
  const CLSID unregistered = {0x5D1E7A10, 0x4C3B, 0x4F0E, {0x9A, 0x61, 0x22, 0x0B, 0x7C, 0x55, 0x13, 0x9F}};
  return {
      {hosted,
       {{L"\x01Ole", OleStream()},
        {L"\x01"
         L"CompObj",
         CompObjStream()},
        {L"QkPicture", picture}}},
      {unregistered, {{L"\x02OlePres000", Presentation(CF_DIB, PackedDib(8, 4))}}},
      {unregistered, {{L"\x02OlePres000", Presentation(CF_METAFILEPICT, Metafile())}}},
      {kStaticDib, {{L"CONTENTS", DibContents(PackedDib(8, 4))}}},
      {kStaticMetafile, {{L"CONTENTS", MetafileContents()}}},
  };
}

// A hand-built object with one of its platform-parsed streams mutated once or twice (empty when the
// platform's storage refuses to build it).
inline std::string MutatedPlatformObject(std::mt19937 &random, std::vector<Seed> seeds) {
  Seed &p = seeds[random() % seeds.size()];
  std::string &target = p.second[random() % p.second.size()].second;
  target = MutateStream(random, target);
  if (random() % 3 == 0) target = MutateStream(random, target);
  return Serialisation(p.first, p.second);
}

}  // namespace crafted
