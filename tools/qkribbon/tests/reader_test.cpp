// Tests of the strict reader: each fault of a compiled file it must refuse, on a compiled fixture broken in one
// place or on a minimal file assembled by hand.
#include <gtest/gtest.h>

#include <algorithm>

#include "reader.h"
#include "testutil.h"

using namespace qkrib;
using namespace qkrib::test;

namespace {

// Checks the strict reader in two ways: by damaging a compiled fixture at known offsets, and by
// wrapping hand-written entries in the smallest file the reader takes. LayoutOf finds the offsets
// by reading the intact fixture, so that read must succeed before a case can aim its edit. Each
// edited or assembled file then goes through ReadError, and the test looks for a fragment of the
// expected message. A last test inverts the fixture's bytes one at a time and counts the refusals.
uint32_t U32At(const std::vector<uint8_t> &d, size_t at) {
  return d[at] | (d[at + 1] << 8) | (d[at + 2] << 16) | (static_cast<uint32_t>(d[at + 3]) << 24);
}
// Overwrites four existing bytes, lowest first, and never grows the vector: 300 becomes 2C 01 00
// 00.
void PutU32(std::vector<uint8_t> &d, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) d[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
// Call this after changing a file's length. Otherwise the total at offset 14 no longer matches and
// the size check can hide the fault under test.
void FixTotal(std::vector<uint8_t> &d) { PutU32(d, 14, static_cast<uint32_t>(d.size())); }

// Only FormatError is turned into text; another exception type escapes and fails the calling test.
std::string ReadError(const std::vector<uint8_t> &d) {
  try {
    ReadBml(d);
  } catch (const FormatError &e) {
    return e.what();
  }
  return "(no error)";
}

// A tab with one group of two buttons: out-of-line block, index entries, a boolean, names; no resources.
std::vector<uint8_t> Fixture() {
  return CompileText(Markup("<Command Name='Tab' Id='10'/><Command Name='Grp' Id='11'/><Command Name='A' Id='12'/>",
                            "<Ribbon><Ribbon.Tabs><Tab CommandName='Tab'><Group CommandName='Grp'>"
                            "<Button CommandName='A'/><Button CommandName='A'/></Group></Tab></Ribbon.Tabs></Ribbon>"));
}

struct Layout {
  size_t wordsEnd, namesAt, prologueAt, rootAt, regionAt, indexAt, firstBlockAt;
};

// Needs a file that ReadBml accepts and whose command table is empty, since a filled table would
// move the names section.
Layout LayoutOf(const std::vector<uint8_t> &d) {
  const ReadResult r = ReadBml(d);
  Layout l{};
  // The section starts at 18 with a tag byte, and its length at 19 counts from that tag, so no
  // header size is added.
  l.wordsEnd = 18 + U32At(d, 19);
  l.namesAt = l.wordsEnd + 5;  // the command table is empty
  l.rootAt = r.doc.root.offset;
  // The prologue takes seven bytes: three fixed ones, then the four-byte index position that is
  // read at prologueAt + 3.
  l.prologueAt = l.rootAt - 7;
  // The node's 16-bit size includes its own header, so root offset plus size lands on the region's
  // length field.
  l.regionAt = l.rootAt + (d[l.rootAt + 5] | (d[l.rootAt + 6] << 8));
  l.indexAt = U32At(d, l.prologueAt + 3);
  l.firstBlockAt = l.regionAt + 4;
  return l;
}

TEST(Reader, AcceptsTheFixtureAndKnowsItsParts) {
  const auto d = Fixture();
  const ReadResult r = ReadBml(d);
  EXPECT_EQ((std::vector<std::string>{"Small", "StandardItems"}), r.words);
  EXPECT_TRUE(r.doc.commands.empty());
  // Tab 10, group 11, button 12 (twice, one entry), the internal menu and toolbar, and the toolbar's own.
  ASSERT_FALSE(r.index.empty());
  EXPECT_EQ(10u, r.index[0].id);
  EXPECT_EQ(12u, r.index[2].id);
  // Entries are ordered by command id and then by instance, so entries sharing an id stay
  // adjacent.
  EXPECT_TRUE(std::is_sorted(r.index.begin(), r.index.end(), [](const IndexItem &a, const IndexItem &b) {
    return std::make_pair(a.id, a.instance) < std::make_pair(b.id, b.instance);
  }));
}

TEST(Reader, RefusesEachBrokenPartOfACompiledFile) {
  const auto base = Fixture();
  const Layout l = LayoutOf(base);
  struct Case {
    const char *what;
    std::function<void(std::vector<uint8_t> &)> breakIt;
    const char *message;
  };
  const Case cases[] = {
      {"signature", [](auto &d) { d[9] = 'X'; }, "no SCBin header"},
      {"total size", [](auto &d) { PutU32(d, 14, U32At(d, 14) + 1); }, "the total size is not the file's size"},
      {"truncated index",
       [](auto &d) {
         // Cuts the last index entry from ten bytes to nine while the index length still promises
         // it whole.
         d.pop_back();
         FixTotal(d);
       },
       "the data ends inside an entry"},
      {"trailing byte",
       [](auto &d) {
         d.push_back(0);
         FixTotal(d);
       },
       "bytes follow the index"},
      {"word table length", [](auto &d) { PutU32(d, 19, U32At(d, 19) + 1); }, "the word table's length is wrong"},
      {"word 0", [](auto &d) { d[28] = 's'; }, "word 0 is not \"Small\""},
      {"names length", [&](auto &d) { PutU32(d, l.namesAt + 1, U32At(d, l.namesAt + 1) - 1); },
       "the names section's length is wrong"},
      {"prologue", [&](auto &d) { d[l.prologueAt] = 0x0C; }, "expected the tree prologue"},
      {"root size", [&](auto &d) { d[l.rootAt + 5] += 1; }, "declares"},
      {"pointer target",
       [&](auto &d) {
         // A pointer is the byte 3E and a four-byte offset, hence the five-byte bound. Matching
         // the offset as well avoids hitting a stray 3E. If nothing matched, the file would stay
         // intact and the case would fail with "(no error)".
         for (size_t i = l.rootAt; i + 5 <= l.regionAt; ++i)
           if (d[i] == 0x3E && U32At(d, i + 1) == l.firstBlockAt) {
             PutU32(d, i + 1, static_cast<uint32_t>(l.firstBlockAt + 2));
             return;
           }
       },
       "an out-of-line pointer names"},
      {"region length", [&](auto &d) { PutU32(d, l.regionAt, U32At(d, l.regionAt) + 1); },
       "the out-of-line region's length is wrong"},
      {"block length", [&](auto &d) { d[l.firstBlockAt] += 1; }, "an out-of-line block's length is wrong"},
      {"index position", [&](auto &d) { PutU32(d, l.prologueAt + 3, static_cast<uint32_t>(l.indexAt + 10)); },
       "the index does not stand where the prologue says"},
      {"index length", [&](auto &d) { PutU32(d, l.indexAt, U32At(d, l.indexAt) + 1); },
       "the index length is not 4 + 10n"},
      {"index entry offset", [&](auto &d) { PutU32(d, d.size() - 4, U32At(d, d.size() - 14)); },
       "does not name its first node"},
      {"index entry missing",
       [&](auto &d) {
         // Drops one whole ten-byte entry and corrects both lengths, so the index is well formed
         // and only its disagreement with the tree remains.
         d.resize(d.size() - 10);
         PutU32(d, l.indexAt, U32At(d, l.indexAt) - 10);
         FixTotal(d);
       },
       "distinct commands and instances"},
      {"boolean descriptor",
       [](auto &d) {
         // The third byte, 42, is the property number 66 that the message names; the edit changes
         // the descriptor byte two places after it.
         const uint8_t noSizeDef[] = {0x01, 0x04, 0x42, 0x00, 0x40, 0x44, 0x05};
         auto it = std::search(d.begin(), d.end(), std::begin(noSizeDef), std::end(noSizeDef));
         it[4] = 0x41;
       },
       "boolean property 66 has a wrong descriptor"},
  };
  for (const auto &c : cases) {
    // Each case edits a fresh copy, so faults don't add up and the offsets in l stay valid.
    auto d = base;
    c.breakIt(d);
    EXPECT_NE(std::string::npos, ReadError(d).find(c.message)) << c.what << ": " << ReadError(d);
  }
}

// A complete file around a root node whose entries are given as bytes.
std::vector<uint8_t> MinimalFile(const std::vector<uint8_t> &rootEntries, uint8_t entryCount) {
  std::vector<uint8_t> d = {0x00, 0x12, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 'S', 'C', 'B', 'i', 'n', 0, 0, 0, 0};
  // The length 15 covers the whole section: 1 tag, 4 length, 5 bytes up to the text, and the 5
  // letters.
  const std::vector<uint8_t> words = {0x02, 15, 0, 0, 0, 0x01, 1, 0x01, 5, 0, 'S', 'm', 'a', 'l', 'l'};
  d.insert(d.end(), words.begin(), words.end());
  const std::vector<uint8_t> prologue = {0x0F, 0, 0, 0, 0, 0x0D, 0x03, 0x00, 0, 0, 0, 0};
  d.insert(d.end(), prologue.begin(), prologue.end());
  const size_t indexPtr = d.size() - 4;
  // The eight header bytes count too, so five entry bytes give a size of 13.
  const size_t size = 8 + rootEntries.size();
  const std::vector<uint8_t> node = {
      0x16, 0x00, 36, 0x00, 0x10, static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8), entryCount};
  d.insert(d.end(), node.begin(), node.end());
  d.insert(d.end(), rootEntries.begin(), rootEntries.end());
  const std::vector<uint8_t> region = {4, 0, 0, 0};
  d.insert(d.end(), region.begin(), region.end());
  // The index position is known only now, with everything before it in place; for five entry bytes
  // it is 62.
  PutU32(d, indexPtr, static_cast<uint32_t>(d.size()));
  const std::vector<uint8_t> index = {4, 0, 0, 0};
  d.insert(d.end(), index.begin(), index.end());
  FixTotal(d);
  return d;
}

TEST(Reader, RefusesMalformedEntries) {
  struct Case {
    const char *what;
    std::vector<uint8_t> entries;
    uint8_t count;
    const char *message;  // null: accepted
  };
  // Integers must use the narrowest form: 5 fits tag 04, and 300 (2C 01) fits tag 03, so wider
  // forms are refused. With a count of 2 and one entry, the next byte is the 4 that opens the
  // region length, not an entry kind.
  const Case cases[] = {
      {"shortest int8", {0x01, 0x01, 0x0B, 0x04, 0x05}, 1, nullptr},
      {"int16 holding 5", {0x01, 0x01, 0x0B, 0x03, 0x05, 0x00}, 1, "not in its shortest width"},
      {"int32 holding 300", {0x01, 0x01, 0x0B, 0x02, 0x2C, 0x01, 0x00, 0x00}, 1, "not in its shortest width"},
      {"unknown width tag", {0x01, 0x01, 0x0B, 0x07, 0x00}, 1, "unknown width tag 7"},
      {"word beyond the table", {0x01, 0x01, 0x0B, 0x09, 0x01}, 1, "word 1 is not in the word table"},
      {"unknown boolean", {0x01, 0x04, 0x99, 0x00, 0x00, 0x00, 0x00, 0x01}, 1, "unknown boolean property 153"},
      {"boolean 2", {0x01, 0x04, 0x09, 0x00, 0x80, 0x40, 0x05, 0x02}, 1, "a boolean is neither 0 nor 1"},
      {"unknown entry kind", {0x77}, 1, "unknown entry kind 119"},
      {"unknown token form", {0x18, 0x01, 0x43, 0x01, 0x00, 0x3B, 0x05, 0x00}, 1, "unknown layout token form 5"},
      {"entry count beyond the node", {0x01, 0x01, 0x0B, 0x04, 0x05}, 2, "unknown entry kind"},
      {"command that is not a number", {0x01, 0x01, 0x00, 0x09, 0x00}, 1, "a node's command is not a number"},
  };
  for (const auto &c : cases) {
    const std::string err = ReadError(MinimalFile(c.entries, c.count));
    if (!c.message) {
      EXPECT_EQ("(no error)", err) << c.what;
    } else {
      EXPECT_NE(std::string::npos, err.find(c.message)) << c.what << ": " << err;
    }
  }
}

TEST(Reader, EveryFlippedByteIsReadOrRefusedCleanly) {
  // Each byte of the fixture in turn inverted: the reader either accepts the file or throws FormatError, and
  // never reads past the data (run under a sanitizer to see the latter).
  const auto base = Fixture();
  int refused = 0;
  for (size_t i = 0; i < base.size(); ++i) {
    auto d = base;
    d[i] = static_cast<uint8_t>(~d[i]);
    try {
      ReadBml(d);
    } catch (const FormatError &) {
      ++refused;
    }
  }
  // Some inversions may still give a readable file, so only more than half must be refused; this
  // catches a reader that accepts nearly everything.
  EXPECT_GT(refused, static_cast<int>(base.size()) / 2);
}

}  // namespace
