// The object's stream under bad input: the exact edge cases of the layout, then a bounded mutation run.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "contentobject.h"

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

// Mutations of real saved streams, from a fixed seed. Every mutated stream must load with S_OK
// without crashing or reading past its end, and leave an object that saves, loads back and
// draws (ExpectSurvives). Every other stream goes to one long-lived object, so that state
// carried from one load to the next is exercised too; the others go to fresh objects.
TEST_F(PersistenceTest, MutatedStreamsNeverBreakTheObject) {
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
  std::mt19937 random(20240607u);
  auto below = [&](size_t n) { return n ? static_cast<size_t>(random() % n) : 0; };
  // Offsets of the compound file's header fields and of the serialisation header.
  const size_t blockEnd = seeds[0].find('\0') + 1;
  const size_t fields[] = {0, 4, 8, 12 + 0x1E, 12 + 0x2C, 12 + 0x30, 12 + 0x3C, 12 + 0x44, 12 + 0x4C, 12 + 0x50};

  ComPtr<IQkXObject> object = NewObject();
  const int kRounds = 3000;
  int drawn = 0;  // fresh objects that drew a hosted object
  for (int round = 0; round < kRounds; ++round) {
    std::string bytes = seeds[below(seeds.size())];
    int edits = 1 + static_cast<int>(below(4));
    for (int e = 0; e < edits && !bytes.empty(); ++e) {
      switch (below(7)) {
        case 0:  // flip one bit
          bytes[below(bytes.size())] ^= static_cast<char>(1 << below(8));
          break;
        case 1:  // one random byte
          bytes[below(bytes.size())] = static_cast<char>(random());
          break;
        case 2:  // cut the stream
          bytes.resize(below(bytes.size()));
          break;
        case 3:  // remove a run
        {
          size_t at = below(bytes.size());
          bytes.erase(at, below(64) + 1);
          break;
        }
        case 4:  // insert a run
          bytes.insert(below(bytes.size() + 1), std::string(below(64) + 1, static_cast<char>(random())));
          break;
        case 5:  // a 32-bit field of a header: extreme or random values
        {
          size_t at = blockEnd + fields[below(sizeof fields / sizeof fields[0])];
          const uint32_t values[] = {
              0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFE, 0xFFFFFFFF, static_cast<uint32_t>(random())};
          PutU32(&bytes, at, values[below(7)]);
          break;
        }
        case 6:  // damage one 512-byte sector of the compound file
        {
          if (bytes.size() > blockEnd + 12 + 512) {
            size_t sectors = (bytes.size() - blockEnd - 12) / 512;
            size_t at = blockEnd + 12 + 512 * below(sectors);
            for (size_t i = 0; i < 512 && at + i < bytes.size(); i += 1 + below(32))
              bytes[at + i] = static_cast<char>(random());
          }
          break;
        }
      }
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

}  // namespace
