// The object's stream under bad input: the exact edge cases of the layout, then a bounded mutation run.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "CompoundFile.h"
#include "contentobject.h"
#include "craftedfile.h"
#include "qkown.h"

using Microsoft::WRL::ComPtr;
using namespace contenttest;

namespace {

class PersistenceTest : public ContentTest {
 protected:
  void SetUp() override {
    ContentTest::SetUp();
    serialisation = SerialisedPicture(kRedGreen);
    ASSERT_GT(serialisation.size(), 12u + 512u) << "signature, aspect, count and a compound file";
  }

  // Survival and consistency after loading bytes: S_OK, a later GetParameters and Show succeed,
  // the list holds the five entries of the current layout, and loading what was saved into a
  // fresh object gives the same list.
  // Returns whether the object drew anything (a hosted object survived the load).
  bool ExpectSurvives(IQkXObject *object, const std::string &bytes, const std::string &what) {
    EXPECT_EQ(S_OK, Load(object, bytes)) << what;
    std::string saved = Saved(object);
    std::vector<std::string> entries = EntriesOf(saved);
    EXPECT_EQ(5u, entries.size()) << what;
    if (entries.size() != 5) return false;
    EXPECT_EQ("2", entries[0]) << what;
    EXPECT_TRUE(entries[1] == "0" || entries[1] == "1") << what << ": entry 1 '" << entries[1] << "'";
    std::string after = AfterBlock(saved);
    if (entries[1] == "0") {
      EXPECT_EQ("", after) << what << ": no object saved without content";
    }
    if (!after.empty()) {
      EXPECT_EQ(kOleSignature, U32(after, 0)) << what;
      EXPECT_EQ(after.size() - 12, U32(after, 8)) << what << ": byte count of what follows";
    }
    HRESULT shown = E_UNEXPECTED;
    std::vector<COLORREF> pixels = Drawn(object, 1, &shown);
    EXPECT_TRUE(shown == S_OK || shown == S_FALSE) << what << ": Show gave " << std::hex << shown;
    ComPtr<IQkXObject> again = NewObject();
    EXPECT_EQ(S_OK, Load(again.Get(), saved)) << what;
    EXPECT_EQ(entries, EntriesOf(Saved(again.Get()))) << what << ": saved list loads back unchanged";
    return pixels != std::vector<COLORREF>(pixels.size(), RGB(255, 255, 255));
  }

  static constexpr uint32_t kOleSignature = 0x434F4442;
  std::string serialisation;
};

// Each case: the stream, the list that GetParameters shows afterwards, and whether a hosted
// object came out of it.
struct BadStreamCase {
  const char *name;
  std::string (*make)(const std::string &serialisation);
  std::vector<std::string> entries;
  bool drawn;
};

const BadStreamCase kBadStreams[] = {
    {"empty stream", [](const std::string &) { return std::string(); }, {"2", "0", "<@EOF@>", "0", "<@EOF@>"}, false},
    {"block without any NUL",
     [](const std::string &) {
       return std::string(
           "2\x17"
           "1\x17"
           "1\x17"
           "0\x17"
           "x");
     },
     {"2", "1", "1", "0", "x"},
     false},
    {"block cut after two entries",
     [](const std::string &) {
       return std::string(
           "2\x17"
           "1\x17");
     },
     {"2", "1", "", "0", "<@EOF@>"},
     false},
    {"version entry not a number",
     [](const std::string &s) {
       return Block({"v2", "1", "1", "0", ""}) + s;
     },
     {"2", "1", "1", "0", ""},
     true},
    {"content provided written as ' 1'",
     [](const std::string &s) {
       return Block({"2", " 1", "0", "0", ""}) + s;
     },
     {"2", "1", "0", "0", ""},
     true},
    {"content provided but nothing follows",
     [](const std::string &) {
       return Block({"2", "1", "1", "0", ""});
     },
     {"2", "1", "1", "0", ""},
     false},
    {"wrong signature",
     [](const std::string &s) {
       std::string b = s;
       b[0] = 'X';
       return Block({"2", "1", "1", "0", ""}) + b;
     },
     {"2", "1", "1", "0", ""},
     false},
    {"only the 12 header bytes",
     [](const std::string &s) {
       return Block({"2", "1", "1", "0", ""}) + s.substr(0, 12);
     },
     {"2", "1", "1", "0", ""},
     false},
    {"header cut short",
     [](const std::string &s) {
       return Block({"2", "1", "1", "0", ""}) + s.substr(0, 7);
     },
     {"2", "1", "1", "0", ""},
     false},
    {"byte count larger than what follows",
     [](const std::string &s) {
       std::string b = s;
       PutU32(&b, 8, U32(s, 8) + 1);
       return Block({"2", "1", "1", "0", ""}) + b;
     },
     {"2", "1", "1", "0", ""},
     false},
    {"byte count of 4 GiB - 1",
     [](const std::string &s) {
       std::string b = s;
       PutU32(&b, 8, 0xFFFFFFFFu);
       return Block({"2", "1", "1", "0", ""}) + b;
     },
     {"2", "1", "1", "0", ""},
     false},
    {"byte count 0",
     [](const std::string &s) {
       std::string b = s;
       PutU32(&b, 8, 0);
       return Block({"2", "1", "1", "0", ""}) + b;
     },
     {"2", "1", "1", "0", ""},
     false},
    {"compound file cut in half",
     [](const std::string &s) {
       std::string b = s.substr(0, 12 + (s.size() - 12) / 2);
       PutU32(&b, 8, static_cast<uint32_t>(b.size() - 12));
       return Block({"2", "1", "1", "0", ""}) + b;
     },
     {"2", "1", "1", "0", ""},
     false},
    {"compound file header zeroed",
     [](const std::string &s) {
       std::string b = s;
       std::memset(&b[12], 0, 512);
       return Block({"2", "1", "1", "0", ""}) + b;
     },
     {"2", "1", "1", "0", ""},
     false},
    {"compound file sectors after the header zeroed",
     [](const std::string &s) {
       std::string b = s;
       std::memset(&b[12 + 512], 0, b.size() - 12 - 512);
       return Block({"2", "1", "1", "0", ""}) + b;
     },
     {"2", "1", "1", "0", ""},
     false},
    {"block end beyond the stream (entries missing)",
     [](const std::string &) {
       return std::string(
           "2\x17"
           "1");
     },
     {"2", "1", "<@EOF@>", "0", "<@EOF@>"},
     false},
    {"version 1 with content but nothing follows",
     [](const std::string &) {
       return Block({"1", "1", "0"});
     },
     {"2", "1", "0", "0", ""},
     false},
    {"version 2 without content ignores what follows",
     [](const std::string &s) {
       return Block({"2", "0", "1", "0", ""}) + s;
     },
     {"2", "0", "1", "0", ""},
     false},
};

TEST_F(PersistenceTest, BadStreamsKeepWhatCouldBeReadAndTheObjectWorks) {
  for (const BadStreamCase &c : kBadStreams) {
    SCOPED_TRACE(c.name);
    ComPtr<IQkXObject> object = NewObject();
    ASSERT_EQ(S_OK, Load(object.Get(), c.make(serialisation)));
    EXPECT_EQ(c.entries, EntriesOf(Saved(object.Get())));
    std::vector<COLORREF> halves = Halves(Drawn(object.Get()));
    if (c.drawn) {
      EXPECT_EQ(HalvesOf(kRedGreen), halves);
    } else {
      EXPECT_EQ(std::vector<COLORREF>(2, RGB(255, 255, 255)), halves) << "nothing drawn";
    }
    ExpectSurvives(object.Get(), c.make(serialisation), c.name);
  }
}

TEST_F(PersistenceTest, ContentProvidedWithoutObjectSavesNoObjectAndShowsNothing) {
  ComPtr<IQkXObject> object = NewObject();
  std::string damaged = serialisation;
  damaged[0] = 'X';
  ASSERT_EQ(S_OK, Load(object.Get(), Block({"2", "1", "1", "0", ""}) + damaged));
  EXPECT_EQ(Block({"2", "1", "1", "0", ""}), Saved(object.Get())) << "the block alone";
  HRESULT shown = E_UNEXPECTED;
  Drawn(object.Get(), 2, &shown);
  EXPECT_EQ(S_FALSE, shown) << "no hosted object to draw";
  EXPECT_EQ(S_OK, object->PrintWaiting()) << "print state unchanged";
  ComPtr<IQkXObject> clone;
  EXPECT_EQ(S_OK, object->Clone(&clone)) << "a clone of it has no object either";
  EXPECT_EQ(Block({"2", "1", "1", "0", ""}), Saved(clone.Get()));
}

TEST_F(PersistenceTest, FailedLoadKeepsThePreviousHostedObject) {
  ComPtr<IQkXObject> object = NewObject();
  ASSERT_EQ(S_OK, Load(object.Get(), EmbeddedStream(serialisation)));
  std::string damaged = serialisation;
  PutU32(&damaged, 8, U32(damaged, 8) + 100);
  ASSERT_EQ(S_OK, Load(object.Get(), Block({"2", "1", "0", "0", ""}) + damaged));
  EXPECT_EQ(HalvesOf(kRedGreen), Halves(Drawn(object.Get()))) << "still the object loaded before";
  EXPECT_EQ(1u, server.LiveObjects() - liveAtStart);
}

// Mutations of real saved streams and of hand-built objects with the streams the platform parses,
// from a fixed seed per round. Every mutated stream must load with S_OK without crashing or reading
// past its end, and leave an object that saves, loads back and draws (ExpectSurvives). Every other
// stream goes to one long-lived object, so that state carried from one load to the next is
// exercised too; the others go to fresh objects. QK_MUTATION_ROUNDS=first:end runs a part of the
// rounds (ctest runs the parts side by side).
TEST_F(PersistenceTest, MutatedStreamsNeverBreakTheObject) {
  int first = 0, end = 3000;
  char range[64] = "";
  if (GetEnvironmentVariableA("QK_MUTATION_ROUNDS", range, sizeof range) && sscanf(range, "%d:%d", &first, &end) != 2)
    FAIL() << "QK_MUTATION_ROUNDS=" << range;
  const std::vector<crafted::Seed> platformSeeds =
      crafted::PlatformSeeds(CLSID_QkSamplePicture, PictureText(kRedGreen));
  for (const auto &p : platformSeeds) ASSERT_FALSE(crafted::Serialisation(p.first, p.second).empty());
  const std::vector<std::string> seeds = {
      EmbeddedStream(serialisation),
      Block({"1", "1", "0"}) + serialisation,
      Saved([&] {
        ComPtr<IQkXObject> o = NewObject();
        Load(o.Get(), FileStream(Picture(L"seed.qkpic", kBlueYellow)));
        return o;
      }()
                .Get()),
  };
  std::mt19937 random;
  auto below = [&](size_t n) { return n ? static_cast<size_t>(random() % n) : 0; };

  ComPtr<IQkXObject> object = NewObject();
  const int kRounds = end - first;
  int drawn = 0;  // fresh objects that drew a hosted object
  for (int round = first; round < end; ++round) {
    random.seed(20240607u + static_cast<unsigned>(round));
    std::string bytes = seeds[below(seeds.size())];
    if (below(4) == 0) {
      // One of the streams the platform parses itself, mutated, in an object built around it.
      std::string file = crafted::MutatedPlatformObject(random, platformSeeds);
      if (!file.empty()) bytes = EmbeddedStream(file);
    } else {
      bytes = crafted::MutateStored(random, bytes);
    }
    bool fresh = round % 2 == 1;
    ComPtr<IQkXObject> target = fresh ? NewObject() : object;
    if (ExpectSurvives(target.Get(), bytes, "round " + std::to_string(round)) && fresh) ++drawn;
    if (HasFailure()) break;
  }
  // Both ways out must be common, or the run proves little: streams that still load (the
  // mutation hit a spot without meaning, or the file content's file) and streams that do not.
  EXPECT_GT(drawn, kRounds / 2 / 10) << "fresh objects that drew a hosted object";
  EXPECT_LT(drawn, kRounds / 2 * 9 / 10) << "fresh objects that drew a hosted object";
  ASSERT_EQ(S_OK, Load(object.Get(), EmbeddedStream(serialisation)));
  EXPECT_EQ(HalvesOf(kRedGreen), Halves(Drawn(object.Get()))) << "the object still loads a good stream";
}

// ---- the compound file checked and normalised in place ----

// A stream that hands out at most a few bytes per Read, and may claim another size at its end.
class ShortReadStream : public IStream {
 public:
  ShortReadStream(const std::string &bytes, ULONG piece, ULONGLONG claimedEnd = 0, bool endless = false)
      : bytes_(bytes), piece_(piece), claimedEnd_(claimedEnd), endless_(endless) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_ISequentialStream) && !IsEqualIID(riid, IID_IStream))
      return E_NOINTERFACE;
    *ppv = static_cast<IStream *>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs_; }  // lives on the test's stack
  HRESULT STDMETHODCALLTYPE Read(void *pv, ULONG cb, ULONG *pcbRead) override {
    ULONG n = cb < piece_ ? cb : piece_;
    if (!endless_) {
      ULONGLONG left = position_ < bytes_.size() ? bytes_.size() - position_ : 0;
      if (n > left) n = static_cast<ULONG>(left);
      if (n) std::memcpy(pv, bytes_.data() + position_, n);
    } else {
      std::memset(pv, 'x', n);
    }
    position_ += n;
    ++reads_;
    if (pcbRead) *pcbRead = n;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Write(const void *, ULONG, ULONG *) override { return STG_E_ACCESSDENIED; }
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER *newPosition) override {
    ULONGLONG end = claimedEnd_ ? claimedEnd_ : bytes_.size();
    LONGLONG base = origin == STREAM_SEEK_SET   ? 0
                    : origin == STREAM_SEEK_CUR ? static_cast<LONGLONG>(position_)
                                                : static_cast<LONGLONG>(end);
    if (base + move.QuadPart < 0) return STG_E_INVALIDFUNCTION;
    position_ = static_cast<ULONGLONG>(base + move.QuadPart);
    if (newPosition) newPosition->QuadPart = position_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return STG_E_ACCESSDENIED; }
  HRESULT STDMETHODCALLTYPE CopyTo(IStream *, ULARGE_INTEGER, ULARGE_INTEGER *, ULARGE_INTEGER *) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Revert() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Stat(STATSTG *st, DWORD) override {
    std::memset(st, 0, sizeof *st);
    st->type = STGTY_STREAM;
    st->cbSize.QuadPart = claimedEnd_ ? claimedEnd_ : bytes_.size();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(IStream **) override { return E_NOTIMPL; }
  ULONGLONG Position() const { return position_; }
  int Reads() const { return reads_; }

 private:
  std::string bytes_;
  ULONG piece_;
  ULONGLONG claimedEnd_;
  bool endless_;
  ULONGLONG position_ = 0;
  ULONG refs_ = 1;
  int reads_ = 0;
};

// The places in the stored two-cell picture's compound file (version 3, one FAT sector) that the cases edit.
struct FileMap {
  explicit FileMap(const std::string &f) : file(f) {
    fat = (U32(f, 0x4C) + 1) * 512;
    for (uint32_t sector = U32(f, 0x30); sector < 64 && directory.size() < 8; sector = U32(f, fat + 4 * sector))
      directory.push_back(sector);
    picture = U32(f, Entry(0) + 0x4C);
    for (uint32_t i = 1; i < 4 * directory.size(); ++i)
      if (f[Entry(i) + 0x42] == 0 && unused == 0) unused = i;
  }
  size_t Entry(uint32_t i) const { return (directory[i / 4] + 1) * 512 + 128 * (i % 4); }
  size_t FatEntry(uint32_t sector) const { return fat + 4 * sector; }
  uint32_t Sectors() const { return static_cast<uint32_t>(file.size() / 512 - 1); }
  std::string file;
  size_t fat = 0;
  std::vector<uint32_t> directory;
  uint32_t picture = 0, unused = 0;
};

// Serialisation with its compound file replaced.
std::string WithFile(const std::string &serialisation, const std::string &file) {
  std::string s = serialisation.substr(0, 12) + file;
  PutU32(&s, 8, static_cast<uint32_t>(file.size()));
  return s;
}

// Values the check normalises: each file loads, draws the picture, is saved by the hosted object and
// reloads with the same pixels; the check reports the kind of value it set.
TEST_F(PersistenceTest, NormalisedValuesLoadSaveAndReloadWithTheSamePixels) {
  const std::string file = serialisation.substr(12);
  FileMap map(file);
  ASSERT_GT(map.unused, 0u) << "a directory entry the tree does not reach";
  struct Case {
    const char *name;
    std::function<void(std::string &)> edit;
    size_t CompoundFileNormalised::*kind;
  };
  const Case cases[] = {
      {"the FAT sector's own entry marked free",
       [&](std::string &f) { PutU32(&f, map.FatEntry(U32(f, 0x4C)), 0xFFFFFFFF); },
       &CompoundFileNormalised::fatMarkers},
      {"a junk entry the tree does not reach",
       [&](std::string &f) {
         for (size_t b = 0; b < 128; ++b) f[map.Entry(map.unused) + b] = static_cast<char>(0x41 + b % 7);
       },
       &CompoundFileNormalised::clearedEntries},
      {"junk in the high half of a version 3 stream size",
       [&](std::string &f) { PutU32(&f, map.Entry(map.picture) + 0x7C, 0xDEADBEEF); },
       &CompoundFileNormalised::sizeHighHalves},
      {"a FAT entry of an unused sector pointing somewhere",
       [&](std::string &f) { PutU32(&f, map.FatEntry(map.Sectors() + 3), 2); },
       &CompoundFileNormalised::freedFatEntries},
      {"junk in an unused header DIFAT slot", [&](std::string &f) { PutU32(&f, 0x4C + 4 * 7, 1); },
       &CompoundFileNormalised::difatSlots},
      {"junk after a name's terminator", [&](std::string &f) { f[map.Entry(map.picture) + 60] = 'z'; },
       &CompoundFileNormalised::nameTails},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string damaged = file;
    c.edit(damaged);
    CompoundFileNormalised normalised;
    std::string checked = damaged;
    ASSERT_EQ(S_OK, CheckCompoundFile(reinterpret_cast<BYTE *>(&checked[0]), checked.size(), nullptr, &normalised));
    EXPECT_GT(normalised.*c.kind, 0u) << "the value is normalised";
    std::string again = checked;
    CompoundFileNormalised twice;
    ASSERT_EQ(S_OK, CheckCompoundFile(reinterpret_cast<BYTE *>(&again[0]), again.size(), nullptr, &twice));
    EXPECT_EQ(0u, twice.Total()) << "a normalised file needs nothing more";

    ComPtr<IQkXObject> object = NewObject();
    ASSERT_EQ(S_OK, Load(object.Get(), EmbeddedStream(WithFile(serialisation, damaged))));
    EXPECT_EQ(HalvesOf(kRedGreen), Halves(Drawn(object.Get())));
    server.Newest()->SetCell(1, 0, RGB(0, 0, 255));  // the hosted object saves a change into the same storage
    std::string saved = Saved(object.Get());
    ComPtr<IQkXObject> reloaded = NewObject();
    ASSERT_EQ(S_OK, Load(reloaded.Get(), saved));
    EXPECT_EQ((std::vector<COLORREF>{RGB(255, 0, 0), RGB(0, 0, 255)}), Halves(Drawn(reloaded.Get())));
    std::string file2 = AfterBlock(saved).substr(12);
    EXPECT_EQ(S_OK, VerifyCompoundFile(reinterpret_cast<const BYTE *>(file2.data()), file2.size()));
  }
}

// Structures that cannot be normalised are refused, with where and why; the object keeps what it had.
TEST_F(PersistenceTest, DamagedStructuresAreRefusedWithTheirPlace) {
  const std::string file = serialisation.substr(12);
  FileMap map(file);
  struct Case {
    const char *name;
    std::function<void(std::string &)> edit;
    const char *structure;
  };
  const Case cases[] = {
      {"a chain that reuses a sector",
       [&](std::string &f) { PutU32(&f, map.Entry(map.picture) + 0x74, U32(f, map.Entry(0) + 0x74)); }, "mini stream"},
      {"the directory chain reuses the FAT sector", [&](std::string &f) { PutU32(&f, 0x30, U32(f, 0x4C)); },
       "directory"},
      {"a DIFAT that loops",
       [&](std::string &f) {
         // 110 FAT sectors claimed: the 110th comes from a DIFAT sector that names itself as the next.
         uint32_t spare = map.Sectors() - 1;
         PutU32(&f, 0x2C, 110);
         PutU32(&f, 0x44, spare);
         PutU32(&f, 0x48, 2);
         PutU32(&f, (spare + 1) * 512 + 508, spare);
       },
       "header"},
      {"too many directory entries", [&](std::string &f) { PutU32(&f, map.Entry(map.picture) + 0x48, map.picture); },
       "directory"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string damaged = file;
    c.edit(damaged);
    CompoundFileFault fault;
    std::string checked = damaged;
    EXPECT_EQ(STG_E_DOCFILECORRUPT, CheckCompoundFile(reinterpret_cast<BYTE *>(&checked[0]), checked.size(), &fault));
    EXPECT_EQ(damaged, checked) << "a refused file is left as it was";
    EXPECT_STRNE("", fault.reason);
    EXPECT_LT(fault.offset, damaged.size());
    (void)c.structure;
    ComPtr<IQkXObject> object = NewObject();
    ASSERT_EQ(S_OK, Load(object.Get(), EmbeddedStream(SerialisedPicture(kBlueYellow))));
    ASSERT_EQ(S_OK, Load(object.Get(), EmbeddedStream(WithFile(serialisation, damaged))));
    EXPECT_EQ(HalvesOf(kBlueYellow), Halves(Drawn(object.Get()))) << "the previous object stays";
  }
}

// Times of the stored file's entries go through a load and a save: the creation time unchanged, the
// modification time as stored or, when the hosted object saved into the storage, the platform's stamp of it.
TEST_F(PersistenceTest, ElementTimesAreKept) {
  std::string file = serialisation.substr(12);
  FileMap map(file);
  const uint32_t created[2] = {0x12345678, 0x01D2A3B4}, modified[2] = {0x9ABCDEF0, 0x01A0C4D5};  // 1989
  for (int k = 0; k < 2; ++k) {
    PutU32(&file, map.Entry(0) + 0x64 + 4 * k, created[k]);
    PutU32(&file, map.Entry(0) + 0x6C + 4 * k, modified[k]);
  }
  ComPtr<IQkXObject> object = NewObject();
  ASSERT_EQ(S_OK, Load(object.Get(), EmbeddedStream(WithFile(serialisation, file))));
  std::string saved = AfterBlock(Saved(object.Get())).substr(12);
  FileMap back(saved);
  for (int k = 0; k < 2; ++k) EXPECT_EQ(created[k], U32(saved, back.Entry(0) + 0x64 + 4 * k));
  const ULONGLONG stored = (static_cast<ULONGLONG>(modified[1]) << 32) | modified[0];
  const ULONGLONG stamped =
      (static_cast<ULONGLONG>(U32(saved, back.Entry(0) + 0x70)) << 32) | U32(saved, back.Entry(0) + 0x6C);
  EXPECT_GE(stamped, stored);
}

// Saving an unchanged object gives the same bytes; save, load, save cycles never grow the stream.
TEST_F(PersistenceTest, StreamsStayTheSameOverCycles) {
  ComPtr<IQkXObject> object = NewObject();
  ASSERT_EQ(S_OK, Load(object.Get(), FileStream(Picture(L"cycle.qkpic", kRedGreen))));
  std::string saved = Saved(object.Get());
  EXPECT_EQ(saved, Saved(object.Get())) << "an unchanged object saves the same bytes";
  std::vector<size_t> sizes = {saved.size()};
  for (int cycle = 0; cycle < 10; ++cycle) {
    ComPtr<IQkXObject> next = NewObject();
    ASSERT_EQ(S_OK, Load(next.Get(), saved));
    saved = Saved(next.Get());
    sizes.push_back(saved.size());
  }
  // The object's content is its file, made anew at each load into a fresh compound file; the platform's storage
  // gives that file one directory sector or two, from one creation to the next (the same entries either way). So
  // the new object and every cycle save the same size or exactly one sector more, and the stream never grows.
  const size_t smallest = *std::min_element(sizes.begin(), sizes.end());
  for (size_t k = 0; k < sizes.size(); ++k)
    EXPECT_TRUE(sizes[k] == smallest || sizes[k] == smallest + 512) << "save " << k << ": " << sizes[k] << " bytes";
  std::printf("[ sizes    ] new object %zu, ten cycles:", sizes[0]);
  for (size_t k = 1; k < sizes.size(); ++k) std::printf(" %zu", sizes[k]);
  std::printf("\n");
}

// The engine's stream may hand out fewer bytes than asked: the list and the object come out whole.
TEST_F(PersistenceTest, ShortReadsGiveTheWholeListAndObject) {
  for (ULONG piece : {1u, 7u, 4096u}) {
    SCOPED_TRACE(piece);
    ComPtr<IQkXObject> object = NewObject();
    ShortReadStream stream(EmbeddedStream(serialisation), piece);
    ASSERT_EQ(S_OK, object->SetParameters(&stream));
    EXPECT_EQ((std::vector<std::string>{"2", "1", "1", "0", ""}), EntriesOf(Saved(object.Get())));
    EXPECT_EQ(HalvesOf(kRedGreen), Halves(Drawn(object.Get())));
    EXPECT_EQ(EmbeddedStream(serialisation).size(), stream.Position()) << "left at the end of the stream";
  }
}

// A stream that claims a size of 1.5 GiB, or an end of 0x7FFFFFFE or 0x7FFFFFFF: the block is read up to
// its terminator; one without a terminator within its bound is refused and the object keeps everything.
TEST_F(PersistenceTest, HugeStreamsNeverLoseTheSettings) {
  ComPtr<IQkXObject> object = NewObject();
  for (ULONGLONG end : {0x60000000ull, 0x7FFFFFFEull, 0x7FFFFFFFull}) {
    SCOPED_TRACE(end);
    ASSERT_EQ(S_OK, Load(object.Get(), EmbeddedStream(serialisation)));
    const std::string before = Saved(object.Get());
    ShortReadStream endless("", 1 << 20, end, true);
    ASSERT_EQ(S_OK, object->SetParameters(&endless));
    EXPECT_TRUE(before == Saved(object.Get())) << "settings and content as they were";
    EXPECT_LE(endless.Reads(), 64) << "read in growing pieces up to the bound";
    ShortReadStream claimed(Block({"2", "1", "0", "0", ""}) + serialisation, 4096, end);
    ASSERT_EQ(S_OK, object->SetParameters(&claimed));
    EXPECT_EQ((std::vector<std::string>{"2", "1", "0", "0", ""}), EntriesOf(Saved(object.Get())));
    EXPECT_EQ(HalvesOf(kRedGreen), Halves(Drawn(object.Get())));
  }
}

// Streams the platform parses by itself, hand-built: the damaged ones are refused (the object keeps the
// object it had), the sound ones load.
TEST_F(PersistenceTest, PlatformStreamsAreCheckedBeforeThePlatformSeesThem) {
  const CLSID unregistered = {0x5D1E7A10, 0x4C3B, 0x4F0E, {0x9A, 0x61, 0x22, 0x0B, 0x7C, 0x55, 0x13, 0x9F}};
  const std::string picture = PictureText(kRedGreen);
  std::string badOle = crafted::OleStream();
  PutU32(&badOle, 0, 0x01000002);
  std::string badCompObj = crafted::CompObjStream();
  PutU32(&badCompObj, 28, 0x7FFFFFFF);
  struct Case {
    const char *name;
    CLSID clsid;
    std::vector<std::pair<std::wstring, std::string>> streams;
    const char *refusedIn;  // null: loads
  };
  const Case cases[] = {
      {"static DIB with an empty CONTENTS", crafted::kStaticDib, {{L"CONTENTS", ""}}, "CONTENTS"},
      {"static DIB with a short CONTENTS", crafted::kStaticDib, {{L"CONTENTS", "BM\x10\0\0\0"}}, "CONTENTS"},
      {"static DIB whose bits are missing",
       crafted::kStaticDib,
       {{L"CONTENTS", crafted::DibContents(crafted::PackedDib(4000, 4000, 16))}},
       "CONTENTS"},
      {"static metafile with an empty CONTENTS", crafted::kStaticMetafile, {{L"CONTENTS", ""}}, "CONTENTS"},
      {"static metafile of 0 units per inch",
       crafted::kStaticMetafile,
       {{L"CONTENTS", crafted::MetafileContents(0)}},
       "CONTENTS"},
      {"a root that only names the static DIB class", crafted::kStaticDib, {{L"QkPicture", picture}}, "CONTENTS"},
      {"presentation of a 4000 x 4000 DIB with 16 bytes",
       unregistered,
       {{L"\x02OlePres000", crafted::Presentation(CF_DIB, crafted::PackedDib(4000, 4000, 16))}},
       "\\2OlePres"},
      {"presentation whose data size passes the end",
       unregistered,
       {{L"\x02OlePres000", crafted::Presentation(CF_DIB, crafted::PackedDib(8, 4), 100000)}},
       "\\2OlePres"},
      {"presentation of a metafile without its end record",
       unregistered,
       {{L"\x02OlePres000", crafted::Presentation(CF_METAFILEPICT, crafted::Metafile().substr(0, 32))}},
       "\\2OlePres"},
      {"\\1Ole of another version", CLSID_QkSamplePicture, {{L"\x01Ole", badOle}, {L"QkPicture", picture}}, "\\1Ole"},
      {"\\1CompObj with a string past its end",
       CLSID_QkSamplePicture,
       {{L"\x01"
         L"CompObj",
         badCompObj},
        {L"QkPicture", picture}},
       "\\1CompObj"},
      {"sound \\1Ole and \\1CompObj",
       CLSID_QkSamplePicture,
       {{L"\x01Ole", crafted::OleStream()},
        {L"\x01"
         L"CompObj",
         crafted::CompObjStream()},
        {L"QkPicture", picture}},
       nullptr},
      {"sound DIB presentation",
       unregistered,
       {{L"\x02OlePres000", crafted::Presentation(CF_DIB, crafted::PackedDib(8, 4))}},
       nullptr},
      {"sound static DIB",
       crafted::kStaticDib,
       {{L"CONTENTS", crafted::DibContents(crafted::PackedDib(8, 4))}},
       nullptr},
      {"sound static metafile", crafted::kStaticMetafile, {{L"CONTENTS", crafted::MetafileContents()}}, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string stored = crafted::Serialisation(c.clsid, c.streams);
    ASSERT_FALSE(stored.empty());
    std::string file = stored.substr(12);
    CompoundFileFault fault;
    HRESULT verdict = VerifyCompoundFile(reinterpret_cast<const BYTE *>(file.data()), file.size(), &fault);
    ComPtr<IQkXObject> object = NewObject();
    ASSERT_EQ(S_OK, Load(object.Get(), EmbeddedStream(serialisation)));
    ASSERT_EQ(S_OK, Load(object.Get(), EmbeddedStream(stored)));
    if (c.refusedIn) {
      EXPECT_EQ(STG_E_DOCFILECORRUPT, verdict);
      EXPECT_STREQ(c.refusedIn, fault.structure) << fault.reason;
      EXPECT_EQ(HalvesOf(kRedGreen), Halves(Drawn(object.Get()))) << "the previous object stays";
    } else {
      EXPECT_EQ(S_OK, verdict) << fault.structure << ": " << fault.reason;
      std::string saved = Saved(object.Get());
      std::string after = AfterBlock(saved);
      ASSERT_GT(after.size(), 12u) << "the object saves itself";
      std::string file2 = after.substr(12);
      EXPECT_EQ(S_OK, VerifyCompoundFile(reinterpret_cast<const BYTE *>(file2.data()), file2.size(), &fault))
          << fault.structure << ": " << fault.reason;
      ComPtr<IQkXObject> again = NewObject();
      EXPECT_EQ(S_OK, Load(again.Get(), saved));
      HRESULT shown = E_UNEXPECTED;
      Drawn(again.Get(), 1, &shown);
      EXPECT_TRUE(shown == S_OK || shown == S_FALSE);
    }
  }
}

// Many entries: refused beyond the bound, and loading stays linear below it.
TEST_F(PersistenceTest, ManyEntriesAreBounded) {
  std::vector<std::pair<std::wstring, std::string>> streams = {{L"QkPicture", PictureText(kRedGreen)}};
  for (int i = 0; i < 3000; ++i) streams.push_back({L"s" + std::to_wstring(i), ""});
  std::string stored = crafted::Serialisation(CLSID_QkSamplePicture, streams);
  ASSERT_FALSE(stored.empty());
  std::string file = stored.substr(12);
  CompoundFileFault fault;
  EXPECT_EQ(STG_E_DOCFILECORRUPT, VerifyCompoundFile(reinterpret_cast<const BYTE *>(file.data()), file.size(), &fault));
  EXPECT_STREQ("too many entries", fault.reason);
  streams.resize(1000);
  stored = crafted::Serialisation(CLSID_QkSamplePicture, streams);
  ComPtr<IQkXObject> object = NewObject();
  ASSERT_EQ(S_OK, Load(object.Get(), EmbeddedStream(stored)));
  EXPECT_EQ(HalvesOf(kRedGreen), Halves(Drawn(object.Get())));
}

// ---- files for the independent reader ----

// The tree of a compound file as the platform's storage sees it: one line per element, "path|type|size|ctime|
// mtime" (times as 64-bit FILETIME values; the platform reports none for streams, and none for the root here,
// whose times are then taken from its directory entry).
void DescribeTree(IStorage *storage, const std::wstring &path, std::string *out) {
  auto t = [](const FILETIME &f) { return (static_cast<ULONGLONG>(f.dwHighDateTime) << 32) | f.dwLowDateTime; };
  if (path.empty()) {
    STATSTG self = {};
    storage->Stat(&self, STATFLAG_NONAME);
    char line[96];
    std::snprintf(line, sizeof line, "/|5|0|%llu|%llu\n", t(self.ctime), t(self.mtime));
    *out += line;
  }
  ComPtr<IEnumSTATSTG> items;
  if (FAILED(storage->EnumElements(0, nullptr, 0, &items))) return;
  STATSTG st;
  while (items->Next(1, &st, nullptr) == S_OK) {
    std::wstring name = path + L"/" + st.pwcsName;
    std::string utf8(
        static_cast<size_t>(WideCharToMultiByte(CP_UTF8, 0, name.c_str(), -1, nullptr, 0, nullptr, nullptr)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, name.c_str(), -1, &utf8[0], static_cast<int>(utf8.size()), nullptr, nullptr);
    utf8.resize(utf8.size() - 1);
    char line[128];
    if (st.type == STGTY_STREAM)
      std::snprintf(line, sizeof line, "|2|%llu|-|-\n", st.cbSize.QuadPart);
    else
      std::snprintf(line, sizeof line, "|%lu|0|%llu|%llu\n", static_cast<unsigned long>(st.type), t(st.ctime),
                    t(st.mtime));
    *out += utf8 + line;
    if (st.type == STGTY_STORAGE) {
      ComPtr<IStorage> child;
      if (SUCCEEDED(storage->OpenStorage(st.pwcsName, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &child)))
        DescribeTree(child.Get(), name, out);
    }
    CoTaskMemFree(st.pwcsName);
  }
}

// Writes file.cfb and file.txt (the tree as the platform reads it) into the folder.
void WriteForReader(const std::wstring &folder, const std::wstring &name, const std::string &file) {
  ASSERT_TRUE(WriteBytes(folder + L"\\" + name + L".cfb", file));
  ComPtr<ILockBytes> lockBytes;
  ComPtr<IStorage> storage;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, file.size());
  ASSERT_TRUE(block);
  {
    qk::GlobalLockGuard data(block);
    std::memcpy(data.get(), file.data(), file.size());
  }
  ASSERT_EQ(S_OK, OpenCompoundFile(block, lockBytes.GetAddressOf(), storage.GetAddressOf()));
  std::string tree;
  DescribeTree(storage.Get(), L"", &tree);
  if (tree.compare(0, 10, "/|5|0|0|0\n") == 0) {
    const size_t root = (U32(file, 0x30) + 1) * (size_t(1) << (U32(file, 0x1C) >> 16));
    auto raw = [&](size_t at) {
      return (static_cast<ULONGLONG>(U32(file, root + at + 4)) << 32) | U32(file, root + at);
    };
    char line[96];
    std::snprintf(line, sizeof line, "/|5|0|%llu|%llu\n", raw(0x64), raw(0x6C));
    tree.replace(0, 10, line);
  }
  ASSERT_TRUE(WriteBytes(folder + L"\\" + name + L".txt", tree));
}

// Every kind of compound file the module writes or normalises, for the independent reader that the
// test olefile_reads_the_files runs over them (QK_OLEFILE_DIR names the folder).
TEST_F(PersistenceTest, FilesForTheIndependentReader) {
  wchar_t folder[MAX_PATH] = L"";
  if (!GetEnvironmentVariableW(L"QK_OLEFILE_DIR", folder, MAX_PATH)) GTEST_SKIP() << "QK_OLEFILE_DIR not set";
  CreateDirectoryW(folder, nullptr);
  auto fileOf = [](const std::string &saved) { return AfterBlock(saved).substr(12); };
  // Saved by the module from a new object, and after a load.
  ComPtr<IQkXObject> object = NewObject();
  ASSERT_EQ(S_OK, Load(object.Get(), FileStream(Picture(L"reader.qkpic", kRedGreen))));
  std::string saved = Saved(object.Get());
  WriteForReader(folder, L"saved-new", fileOf(saved));
  ComPtr<IQkXObject> again = NewObject();
  ASSERT_EQ(S_OK, Load(again.Get(), saved));
  WriteForReader(folder, L"saved-reloaded", fileOf(Saved(again.Get())));
  // Normalised in place, and the same saved by the hosted object; with times on the root.
  std::string file = serialisation.substr(12);
  FileMap map(file);
  PutU32(&file, map.FatEntry(U32(file, 0x4C)), 0xFFFFFFFF);
  for (size_t b = 0; b < 128; ++b) file[map.Entry(map.unused) + b] = static_cast<char>(0x41 + b % 7);
  PutU32(&file, map.Entry(map.picture) + 0x7C, 0xDEADBEEF);
  PutU32(&file, map.FatEntry(map.Sectors() + 3), 2);
  PutU32(&file, 0x4C + 4 * 7, 1);
  PutU32(&file, map.Entry(0) + 0x64, 0x12345678);
  PutU32(&file, map.Entry(0) + 0x68, 0x01A0C4D5);
  std::string normalised = file;
  ASSERT_EQ(S_OK, CheckCompoundFile(reinterpret_cast<BYTE *>(&normalised[0]), normalised.size()));
  WriteForReader(folder, L"normalised", normalised);
  ComPtr<IQkXObject> third = NewObject();
  ASSERT_EQ(S_OK, Load(third.Get(), EmbeddedStream(WithFile(serialisation, file))));
  WriteForReader(folder, L"normalised-saved", fileOf(Saved(third.Get())));
  // Hand-built objects with the streams the platform parses, as the module saves them.
  int n = 0;
  for (const crafted::Seed &seed : crafted::PlatformSeeds(CLSID_QkSamplePicture, PictureText(kRedGreen))) {
    ComPtr<IQkXObject> o = NewObject();
    ASSERT_EQ(S_OK, Load(o.Get(), EmbeddedStream(crafted::Serialisation(seed.first, seed.second))));
    std::string after = AfterBlock(Saved(o.Get()));
    if (after.size() > 12) WriteForReader(folder, L"platform-" + std::to_wstring(n++), after.substr(12));
  }
}

}  // namespace
