// The stream inspector on streams the module saved, cut short and damaged: its verdict agrees with what the module
// loads, it says where reading stops, and the program answers with the right exit codes and output.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "contentobject.h"
#include "qkchild.h"
#include "qkpaths.h"
#include "streamdump.h"

using Microsoft::WRL::ComPtr;
using namespace contenttest;

namespace {

// The block Block({"2", "1", "1", "0", ""}) takes 10 bytes; the serialisation's header follows, then the compound
// file.
constexpr long long kSerialisationAt = 10;
constexpr long long kCompoundAt = kSerialisationAt + 12;

// The number of the directory entry at offset e of the stream (the directory in one sector).
uint32_t EntryIndex(size_t e) { return static_cast<uint32_t>((e - static_cast<size_t>(kCompoundAt)) % 512 / 128); }

class QkDumpTest : public ContentTest {
 protected:
  void SetUp() override {
    ContentTest::SetUp();
    serialisation = SerialisedPicture(kRedGreen);
    ASSERT_GT(serialisation.size(), 12u + 512u) << "signature, aspect, count and a compound file";
    saved = EmbeddedStream(serialisation);
  }

  // Whether the module, given these bytes, ends up with the picture as its hosted object.
  bool ModuleLoads(const std::string &bytes) {
    ComPtr<IQkXObject> object = NewObject();
    EXPECT_EQ(S_OK, Load(object.Get(), bytes));
    return Halves(Drawn(object.Get())) == HalvesOf(kRedGreen);
  }

  // Offset, within the whole stream, of the directory entry of the sample server's picture stream (the saved
  // compound file has 512-byte sectors; where in the directory the entry lands differs between saves).
  size_t PictureEntry(const std::string &bytes) {
    const uint32_t first = U32(bytes, static_cast<size_t>(kCompoundAt) + 0x30);
    const size_t sector = static_cast<size_t>(kCompoundAt) + (static_cast<size_t>(first) + 1) * 512;
    const char name[] = {'Q', 0, 'k', 0, 'P', 0, 'i', 0, 'c', 0, 't', 0, 'u', 0, 'r', 0, 'e', 0};
    // The one the tree reaches (the root's child): the platform may leave an unreached copy beside it.
    const uint32_t child = U32(bytes, sector + 0x4C);
    const size_t e = sector + static_cast<size_t>(child) * 128;
    if (child < 4 && e + 128 <= bytes.size() && std::memcmp(bytes.data() + e, name, sizeof name) == 0) return e;
    ADD_FAILURE() << "the root's child in the first directory sector is not QkPicture";
    return sector;
  }

  std::string serialisation, saved;
};

TEST_F(QkDumpTest, SavedStreamShowsEntriesHeaderAndTree) {
  ComPtr<IQkXObject> object = NewObject();
  ASSERT_EQ(S_OK, Load(object.Get(), saved));
  const std::string stored = Saved(object.Get());
  const streamdump::Report r = streamdump::Inspect(stored);

  EXPECT_TRUE(r.readable) << r.stopReason;
  EXPECT_EQ(stored.size(), r.size);
  EXPECT_EQ(2, r.version);
  ASSERT_EQ(5u, r.entries.size());
  const wchar_t *values[] = {L"2", L"1", L"1", L"0", L""};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(values[i], r.entries[static_cast<size_t>(i)].value) << i;
  EXPECT_EQ(0, r.entries[0].offset);
  EXPECT_EQ(8, r.entries[4].offset);
  EXPECT_EQ(0, r.entries[4].length);
  EXPECT_EQ(L"ctObject (embedded object)", r.entries[3].note);
  EXPECT_TRUE(r.contentProvided);
  EXPECT_EQ(kSerialisationAt, r.serialisationAt);
  EXPECT_EQ(0x434F4442u, r.signature);
  EXPECT_EQ(static_cast<DWORD>(DVASPECT_CONTENT), r.aspect);
  EXPECT_EQ(stored.size() - static_cast<size_t>(kCompoundAt), r.count);
  EXPECT_EQ(0, r.trailing);

  // The tree as the sample server stored it: a root of the server's class with its picture stream.
  ASSERT_TRUE(r.compoundChecked);
  ASSERT_GE(r.tree.size(), 2u);
  EXPECT_TRUE(r.tree[0].storage);
  EXPECT_EQ(0, r.tree[0].depth);
  EXPECT_NE(CLSID{}, r.tree[0].clsid);
  bool picture = false;
  for (const streamdump::Node &n : r.tree)
    if (!n.storage && n.name == L"QkPicture") picture = n.size > 0 && n.depth == 1;
  EXPECT_TRUE(picture) << "the sample server's picture stream, with its size";

  const std::wstring text = streamdump::Text(r, L"saved.qkx");
  EXPECT_NE(std::wstring::npos, text.find(L"QkPicture")) << text;
  EXPECT_NE(std::wstring::npos, text.find(L"readable        yes")) << text;
}

TEST_F(QkDumpTest, FileContentShowsTheNameAndType) {
  const std::wstring path = Picture(L"named.qkpic", kRedGreen);
  const streamdump::Report r = streamdump::Inspect(FileStream(path));
  EXPECT_TRUE(r.readable);
  EXPECT_FALSE(r.contentProvided);
  ASSERT_EQ(5u, r.entries.size());
  EXPECT_EQ(path, r.entries[4].value);
  EXPECT_EQ(L"ctFile (object from the named file)", r.entries[3].note);
  EXPECT_TRUE(r.tree.empty());
}

// Damage of each layer: the inspector's verdict must be the module's, and it must name the right place.
struct Damage {
  const char *name;
  std::function<std::string(const std::string &saved, size_t pictureEntry)> make;
  long long stopAt;  // -1: readable; -2: somewhere inside the compound file
  const wchar_t *reason;
};

TEST_F(QkDumpTest, DamagedStreamsStopWhereTheModuleStops) {
  const size_t entry1 = PictureEntry(saved);
  const long long end = static_cast<long long>(saved.size());
  const Damage cases[] = {
      {"as saved", [](const std::string &s, size_t) { return s; }, -1, L""},
      {"bytes after the compound file", [](const std::string &s, size_t) { return s + std::string(40, 'x'); }, -1, L""},
      {"content provided, nothing follows", [](const std::string &s, size_t) { return s.substr(0, kSerialisationAt); },
       kSerialisationAt, L"there is no serialised object"},
      {"header cut short", [](const std::string &s, size_t) { return s.substr(0, kSerialisationAt + 7); },
       kSerialisationAt + 7, L"7 of its 12 bytes"},
      {"wrong signature",
       [](const std::string &s, size_t) {
         std::string b = s;
         b[kSerialisationAt] = 'X';
         return b;
       },
       kSerialisationAt, L"signature"},
      {"byte count 0",
       [](const std::string &s, size_t) {
         std::string b = s;
         PutU32(&b, kSerialisationAt + 8, 0);
         return b;
       },
       kSerialisationAt + 8, L"byte count is 0"},
      {"byte count one more than there is",
       [](const std::string &s, size_t) {
         std::string b = s;
         PutU32(&b, kSerialisationAt + 8, U32(s, kSerialisationAt + 8) + 1);
         return b;
       },
       end, L"runs 1 bytes past the end"},
      {"compound file signature broken",
       [](const std::string &s, size_t) {
         std::string b = s;
         b[kCompoundAt] ^= 0x55;
         return b;
       },
       -2, L"the module's check"},
      {"directory entry its own sibling (a cycle)",
       [](const std::string &s, size_t e) {
         std::string b = s;
         PutU32(&b, e + 0x44, EntryIndex(e));
         return b;
       },
       -2, L"the module's check"},
      {"stream start sector out of range",
       [](const std::string &s, size_t e) {
         std::string b = s;
         PutU32(&b, e + 0x74, 0x7FFFFFF0u);
         return b;
       },
       -2, L"the module's check"},
  };
  for (const Damage &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = c.make(saved, entry1);
    const streamdump::Report r = streamdump::Inspect(bytes);
    EXPECT_EQ(c.stopAt == -1, r.readable) << std::string(r.stopReason.begin(), r.stopReason.end());
    EXPECT_EQ(r.readable, ModuleLoads(bytes)) << "the inspector and the module disagree";
    if (c.stopAt == -2) {
      EXPECT_GE(r.stopAt, kCompoundAt);
      EXPECT_LT(r.stopAt, static_cast<long long>(bytes.size()));
    } else if (c.stopAt >= 0) {
      EXPECT_EQ(c.stopAt, r.stopAt);
    }
    EXPECT_NE(std::wstring::npos, r.stopReason.find(c.reason)) << std::string(r.stopReason.begin(), r.stopReason.end());
    if (!r.readable) {
      const std::wstring text = streamdump::Text(r, L"damaged.qkx");
      EXPECT_NE(std::wstring::npos, text.find(L"readable        no: stops at offset " + std::to_wstring(r.stopAt)))
          << std::string(text.begin(), text.end());
    }
  }
}

TEST_F(QkDumpTest, EveryCutOfASavedStreamStopsInsideWhatIsThere) {
  // Every cut through the block, the header and the first sectors, then every 61st byte.
  for (size_t cut = 0; cut < saved.size(); cut += cut < kCompoundAt + 600 ? 1 : 61) {
    SCOPED_TRACE(cut);
    const streamdump::Report r = streamdump::Inspect(saved.substr(0, cut));
    ASSERT_EQ(cut, r.size);
    if (r.contentProvided) {
      EXPECT_FALSE(r.readable);
      EXPECT_GE(r.stopAt, 0);
      EXPECT_LE(r.stopAt, static_cast<long long>(cut));
      EXPECT_FALSE(r.stopReason.empty());
    } else {
      // Cut before entry 1 is complete: the object reads no content, nothing is claimed.
      EXPECT_LE(cut, 2u);
      EXPECT_TRUE(r.readable);
    }
    EXPECT_TRUE(r.tree.empty());
  }
}

TEST_F(QkDumpTest, LayoutOneAndMissingEntriesAreSaid) {
  streamdump::Report r = streamdump::Inspect(Block({"1", "0", "1"}));
  EXPECT_EQ(1, r.version);
  EXPECT_EQ(3u, r.entries.size());
  EXPECT_TRUE(r.readable);
  bool said = false;
  for (const std::wstring &n : r.notes) said = said || n.find(L"layout 1") != std::wstring::npos;
  EXPECT_TRUE(said);

  r = streamdump::Inspect(std::string("2\x17") + "1");
  ASSERT_EQ(5u, r.entries.size());
  EXPECT_EQ(-1, r.entries[2].offset);
  EXPECT_EQ(L"<@EOF@>", r.entries[2].value);
  EXPECT_FALSE(r.readable);
}

// The program: exit codes, standard output, JSON.
struct ProgramRun {
  DWORD exitCode = 0xFFFFFFFF;
  std::string out, err;
};

ProgramRun RunQkDump(const std::wstring &args) {
  qktest::ChildRun run = qktest::RunChild(L"qkdump.exe", args, true, nullptr);
  return {run.exitCode, run.out, run.err};
}

TEST_F(QkDumpTest, ABlockWithoutTerminatorWithinTheBoundIsRefusedNotThrown) {
  const std::string endless(17u << 20, '1');  // beyond the 16 MiB the object reads of a block
  streamdump::Report r;
  ASSERT_NO_THROW(r = streamdump::Inspect(endless));
  EXPECT_FALSE(r.readable);
  EXPECT_EQ(0, r.stopAt);
  EXPECT_NE(std::wstring::npos, r.stopReason.find(L"no terminating 0 byte"));
}

TEST_F(QkDumpTest, ProgramAnswersWithExitCodesAndJson) {
  const std::wstring good = dir.File(L"good.qkx"), bad = dir.File(L"bad.qkx");
  ASSERT_TRUE(WriteBytes(good, saved));
  std::string damaged = saved;
  PutU32(&damaged, PictureEntry(saved) + 0x44, EntryIndex(PictureEntry(saved)));
  ASSERT_TRUE(WriteBytes(bad, damaged));

  ProgramRun r = RunQkDump(L"\"" + good + L"\"");
  EXPECT_EQ(0u, r.exitCode) << r.out << r.err;
  EXPECT_NE(std::string::npos, r.out.find("signature     0x434F4442 \"BDOC\"")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("QkPicture")) << r.out;

  r = RunQkDump(L"--json \"" + good + L"\"");
  EXPECT_EQ(0u, r.exitCode) << r.out << r.err;
  EXPECT_EQ('{', r.out.front());
  EXPECT_NE(std::string::npos, r.out.find("\"readable\":true")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("\"name\":\"QkPicture\"")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("\"signature\":1129268290")) << r.out;

  r = RunQkDump(L"--json \"" + bad + L"\"");
  EXPECT_EQ(1u, r.exitCode) << r.out << r.err;
  EXPECT_NE(std::string::npos, r.out.find("\"readable\":false,\"stopAt\":")) << r.out;

  r = RunQkDump(L"\"" + bad + L"\"");
  EXPECT_EQ(1u, r.exitCode);
  EXPECT_NE(std::string::npos, r.out.find("the compound file fails the module's check")) << r.out;

  r = RunQkDump(L"--help");
  EXPECT_EQ(0u, r.exitCode);
  EXPECT_NE(std::string::npos, r.out.find("usage: qkdump")) << r.out;
  EXPECT_TRUE(r.err.empty()) << r.err;

  EXPECT_EQ(2u, RunQkDump(L"").exitCode);
  EXPECT_EQ(2u, RunQkDump(L"--bogus x").exitCode);
  EXPECT_EQ(1u, RunQkDump(L"\"" + dir.File(L"missing.qkx") + L"\"").exitCode);
}

}  // namespace
