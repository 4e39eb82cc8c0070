// Lays out the compiled ribbon markup: sizes, word table, out-of-line blocks, node offsets and the index.
#include "bml.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "utf.h"

namespace qkrib {

namespace {

struct BoolInfo {
  uint8_t prop;
  uint8_t bytes[4];
};
// BoolDescriptor searches this table by property id. Several ids share the same four bytes, so a
// descriptor cannot be mapped back to one property.
constexpr BoolInfo kBools[] = {
    {0x09, {0x00, 0x80, 0x40, 0x05}}, {0x0A, {0x00, 0xC0, 0x40, 0x05}}, {0x24, {0x00, 0x40, 0x41, 0x05}},
    {0x25, {0x00, 0x80, 0x41, 0x05}}, {0x26, {0x00, 0xC0, 0x41, 0x05}}, {0x2E, {0x00, 0x00, 0x43, 0x05}},
    {0x2F, {0x00, 0x40, 0x43, 0x05}}, {0x3F, {0x00, 0x00, 0x44, 0x05}}, {0x40, {0x00, 0x40, 0x44, 0x05}},
    {0x42, {0x00, 0x40, 0x44, 0x05}}, {0x43, {0x00, 0x80, 0x44, 0x05}}, {0x44, {0x00, 0x80, 0x44, 0x05}},
    {0x5D, {0x00, 0x40, 0x45, 0x05}}, {0x60, {0x00, 0x00, 0x46, 0x05}}, {0x74, {0x00, 0xC0, 0x48, 0x05}},
    {0x75, {0x00, 0x00, 0x49, 0x05}}, {0xA0, {0x00, 0x80, 0x49, 0x05}},
};

// The narrowest signed width that holds the value: 127 takes 1 byte, 128 takes 2 and 40000 takes
// 4. EntrySize and TreeWriter::Write both call this, which keeps computed sizes equal to what is
// written.
int IntWidth(int32_t v) {
  if (v >= -128 && v <= 127) return 1;
  if (v >= -32768 && v <= 32767) return 2;
  return 4;
}

class Bytes {
 public:
  std::vector<uint8_t> data;
  void U8(uint32_t v) { data.push_back(static_cast<uint8_t>(v)); }
  void U16(uint32_t v) {
    U8(v & 0xFF);
    U8((v >> 8) & 0xFF);
  }
  void U32(uint32_t v) {
    U16(v & 0xFFFF);
    U16(v >> 16);
  }
  void Raw(const void *p, size_t n) {
    const auto *b = static_cast<const uint8_t *>(p);
    data.insert(data.end(), b, b + n);
  }
  size_t Size() const { return data.size(); }
  // Overwrites four bytes already written, low byte first like U32. Length and offset fields are
  // first written as 0 and filled in through this once the value is known.
  void PatchU32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) data[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
};

// Size of an entry as it stands where it is referenced (an out-of-line array is a 5-byte pointer there).
size_t EntrySize(const Entry &e);

size_t ArrayBodySize(const Entry &e) {
  size_t n = 5;
  for (const auto &c : e.children) n += EntrySize(c);
  return n;
}

// Must count exactly what TreeWriter::Write emits for the same entry. Node size fields and the
// offsets of out-of-line blocks are computed from it before anything is written, so a change to
// one side needs the same change to the other. An int of 300, for example, counts 4 + 2 = 6 bytes.
size_t EntrySize(const Entry &e) {
  switch (e.kind) {
    case Entry::kNode: {
      size_t n = 8;
      for (const auto &c : e.children) n += EntrySize(c);
      return n;
    }
    case Entry::kArray: return e.outOfLine ? 5 : ArrayBodySize(e);
    case Entry::kInt: return 4 + IntWidth(e.value);
    case Entry::kWord: return 5;
    case Entry::kBool: return 8;
    case Entry::kTokenCommand: return 4;
    case Entry::kTokenId: return 6;
    case Entry::kTokenWord: return 3;
  }
  return 0;
}

// Out-of-line arrays in the order their pointers are met when the file is read front to back.
void CollectBlocks(const Entry &e, std::vector<const Entry *> &out) {
  // Stops at the pointer. Arrays nested inside this block are gathered later by WriteBml, which
  // puts them after the blocks found so far.
  if (e.kind == Entry::kArray && e.outOfLine) {
    out.push_back(&e);
    return;
  }
  for (const auto &c : e.children) CollectBlocks(c, out);
}

// Words in order of first use, walking out-of-line arrays where they are referenced.
void CollectWords(const Entry &e, std::vector<std::string> &words) {
  if ((e.kind == Entry::kWord || e.kind == Entry::kTokenWord) &&
      std::find(words.begin(), words.end(), e.word) == words.end())
    words.push_back(e.word);
  for (const auto &c : e.children) CollectWords(c, words);
}

struct IndexEntry {
  uint32_t id;
  uint32_t instance;
  uint32_t offset;
};

// Appends entries to the shared buffer and notes in index where each node with a command begins.
// One writer handles the root and then the out-of-line blocks, so the index covers both. The word
// list and block offsets must be complete before the first Write.
class TreeWriter {
 public:
  TreeWriter(Bytes &out, const std::vector<std::string> &words, const std::map<const Entry *, uint32_t> &blockAt)
      : out_(out), words_(words), blockAt_(blockAt) {}

  std::vector<IndexEntry> index;

  void Write(const Entry &e) {
    switch (e.kind) {
      case Entry::kNode: WriteNode(e); break;
      case Entry::kArray:
        if (e.outOfLine) {
          out_.U8(0x3E);
          // Blocks are found by the address of their entry, so the document must not be copied or
          // changed between collecting the blocks and writing them. The offset counts from the
          // start of the file.
          out_.U32(blockAt_.at(&e));
        } else {
          WriteArrayBody(e);
        }
        break;
      case Entry::kInt: {
        out_.U8(0x01);
        out_.U8(0x01);
        out_.U8(e.type);
        const int w = IntWidth(e.value);
        out_.U8(w == 1 ? 0x04 : w == 2 ? 0x03 : 0x02);
        const auto v = static_cast<uint32_t>(e.value);
        if (w == 1)
          out_.U8(v);
        else if (w == 2)
          out_.U16(v);
        else
          out_.U32(v);
        break;
      }
      case Entry::kWord:
        out_.U8(0x01);
        out_.U8(0x01);
        out_.U8(e.type);
        out_.U8(e.wordTag);
        out_.U8(WordIndex(e.word));
        break;
      case Entry::kBool:
        out_.U8(0x01);
        out_.U8(0x04);
        out_.U8(e.type);
        out_.Raw(BoolDescriptor(static_cast<uint8_t>(e.type)), 4);
        out_.U8(e.value ? 1 : 0);
        break;
      case Entry::kTokenCommand:
        out_.U8(0x3B);
        out_.U8(0x03);
        out_.U16(static_cast<uint32_t>(e.value));
        break;
      case Entry::kTokenId:
        out_.U8(0x3B);
        out_.U8(0x02);
        out_.U32(static_cast<uint32_t>(e.value));
        break;
      case Entry::kTokenWord:
        out_.U8(0x3B);
        out_.U8(0x09);
        out_.U8(WordIndex(e.word));
        break;
    }
  }

  // Writes the array itself even when it is marked out of line. WriteBml calls it directly for the
  // blocks, where Write would only put down another pointer.
  void WriteArrayBody(const Entry &e) {
    if (e.children.size() > 0xFFFF) throw FormatError("an array holds more than 65535 entries");
    out_.U8(0x18);
    out_.U8(0x01);
    out_.U8(e.type);
    out_.U16(static_cast<uint32_t>(e.children.size()));
    for (const auto &c : e.children) Write(c);
  }

 private:
  void WriteNode(const Entry &e) {
    // The size covers the 8-byte header and the children, with an out-of-line array counted as its
    // 5-byte pointer. Moving children out of line thus keeps a large node within the 16-bit field.
    const size_t size = EntrySize(e);
    if (size > 0xFFFF) throw FormatError("a node of type " + std::to_string(e.type) + " is larger than 65535 bytes");
    if (e.children.size() > 0xFF) throw FormatError("a node holds more than 255 entries");
    const auto at = static_cast<uint32_t>(out_.Size());
    uint32_t id = 0, instance = 0;
    bool hasId = false;
    for (const auto &c : e.children) {
      // The kind must be tested first, since ids overlap between kinds: the application menu's
      // array slot is 0x00, the same as kPropCommand.
      if (c.kind != Entry::kInt) continue;
      if (c.type == kPropCommand) {
        id = static_cast<uint32_t>(c.value);
        hasId = true;
      }
      if (c.type == kPropInstance) instance = static_cast<uint32_t>(c.value);
    }
    if (hasId) index.push_back({id, instance, at});
    out_.U8(0x16);
    out_.U8(0x00);
    out_.U16(e.type);
    out_.U8(0x10);
    out_.U16(static_cast<uint32_t>(size));
    out_.U8(static_cast<uint32_t>(e.children.size()));
    for (const auto &c : e.children) Write(c);
  }

  uint8_t WordIndex(const std::string &w) const {
    // CollectWords has walked the same tree, so the word is found, and the limit of 255 words lets
    // its position fit in one byte.
    const auto it = std::find(words_.begin(), words_.end(), w);
    return static_cast<uint8_t>(it - words_.begin());
  }

  Bytes &out_;
  const std::vector<std::string> &words_;
  const std::map<const Entry *, uint32_t> &blockAt_;
};

}  // namespace

const uint8_t *BoolDescriptor(uint8_t prop) {
  for (const auto &b : kBools)
    if (b.prop == prop) return b.bytes;
  throw FormatError("no descriptor is known for boolean property " + std::to_string(prop));
}

std::vector<uint8_t> WriteBml(const Document &doc) {
  Bytes out;
  static const uint8_t kMagic[] = {0x00, 0x12, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 'S', 'C', 'B', 'i', 'n'};
  out.Raw(kMagic, sizeof kMagic);
  const size_t totalAt = out.Size();
  out.U32(0);

  // A. Markup words.
  std::vector<std::string> words{"Small"};
  // "Small" is already in the list and therefore keeps index 0, wherever the tree uses it.
  CollectWords(doc.root, words);
  if (words.size() > 0xFF) throw FormatError("more than 255 markup words");
  const size_t wordsAt = out.Size();
  out.U8(0x02);
  out.U32(0);
  out.U8(0x01);
  out.U8(static_cast<uint32_t>(words.size()));
  for (const auto &w : words) {
    if (w.size() > 0xFFFF) throw FormatError("a markup word is too long");
    out.U8(0x01);
    out.U16(static_cast<uint32_t>(w.size()));
    out.Raw(w.data(), w.size());
  }
  // The length counts from the section's tag byte. With "Small" as the only word it is 7 + 8 = 15.
  out.PatchU32(wordsAt + 1, static_cast<uint32_t>(out.Size() - wordsAt));

  // B. Command resources.
  out.U8(0x0F);
  out.U32(static_cast<uint32_t>(doc.commands.size()));
  for (const auto &c : doc.commands) {
    if (c.resources.size() > 0xFF) throw FormatError("command " + std::to_string(c.id) + " names too many resources");
    out.U32(c.id);
    out.U8(static_cast<uint32_t>(c.resources.size()));
    for (const auto &r : c.resources) {
      out.U8(r.kind);
      out.U32(r.id);
      if (IsImageKind(r.kind)) out.U16(r.minDpi);
    }
  }

  // C. Command names.
  if (doc.writeNames) {
    const size_t namesAt = out.Size();
    out.U8(0x10);
    out.U32(0);
    out.U32(static_cast<uint32_t>(doc.names.size()));
    for (const auto &n : doc.names) {
      out.U32(n.id);
      if (n.controlType == 0) {
        out.U8(0x01);
        out.U8(0x00);
        out.U8(0x00);
        out.U8(0x00);
      } else {
        out.U8(0x00);
        out.U16(n.controlType);
        out.U8(0x10);
      }
      const std::u16string text = Utf8ToUtf16(n.text);
      // The field holds bytes, not characters, so a name can have at most 32767 UTF-16 units.
      if (text.size() * 2 > 0xFFFF) throw FormatError("a command name is too long");
      out.U16(static_cast<uint32_t>(text.size() * 2));
      for (char16_t ch : text) out.U16(ch);
    }
    out.PatchU32(namesAt + 1, static_cast<uint32_t>(out.Size() - namesAt));
  }

  // D. Tree prologue with the offset of the index, patched at the end.
  out.U8(0x0D);
  out.U8(0x03);
  out.U8(0x00);
  const size_t indexPtrAt = out.Size();
  out.U32(0);

  // E and F: the root, then the out-of-line blocks in the order their pointers are met.
  const size_t rootAt = out.Size();
  std::vector<const Entry *> blocks;
  CollectBlocks(doc.root, blocks);
  // The list grows while it is walked, hence the index instead of iterators. Blocks nested in a
  // block are appended behind those already known, level by level.
  for (size_t i = 0; i < blocks.size(); ++i)
    for (const auto &c : blocks[i]->children) CollectBlocks(c, blocks);
  std::map<const Entry *, uint32_t> blockAt;
  // The 4 is the length field of the block region, which stands between the root and the first
  // block. Each recorded offset points at a block's own 2-byte length, so that is included in len
  // as well.
  size_t at = rootAt + EntrySize(doc.root) + 4;
  for (const Entry *b : blocks) {
    const size_t len = 2 + ArrayBodySize(*b);
    if (len > 0xFFFF) throw FormatError("an out-of-line block is larger than 65535 bytes");
    blockAt[b] = static_cast<uint32_t>(at);
    at += len;
  }

  TreeWriter tree(out, words, blockAt);
  tree.Write(doc.root);
  const size_t regionAt = out.Size();
  out.U32(0);
  for (const Entry *b : blocks) {
    const size_t start = out.Size();
    out.U16(0);
    tree.WriteArrayBody(*b);
    const size_t len = out.Size() - start;
    out.data[start] = static_cast<uint8_t>(len & 0xFF);
    out.data[start + 1] = static_cast<uint8_t>(len >> 8);
  }
  out.PatchU32(regionAt, static_cast<uint32_t>(out.Size() - regionAt));

  // G. Index: one entry per (command, instance), the first node by offset.
  auto index = tree.index;
  // Ordering by offset within equal command and instance lets std::unique keep the earliest node:
  // of offsets 200 and 120 for the same pair, 120 stays.
  std::stable_sort(index.begin(), index.end(), [](const IndexEntry &a, const IndexEntry &b) {
    return std::tie(a.id, a.instance, a.offset) < std::tie(b.id, b.instance, b.offset);
  });
  index.erase(
      std::unique(index.begin(), index.end(),
                  [](const IndexEntry &a, const IndexEntry &b) { return a.id == b.id && a.instance == b.instance; }),
      index.end());
  out.PatchU32(indexPtrAt, static_cast<uint32_t>(out.Size()));
  // An index entry takes 2 + 4 + 4 = 10 bytes and the length includes its own 4, so three entries
  // give 34.
  out.U32(static_cast<uint32_t>(4 + 10 * index.size()));
  for (const auto &e : index) {
    if (e.id > 0xFFFF) throw FormatError("command " + std::to_string(e.id) + " does not fit the index");
    out.U16(e.id);
    out.U32(e.instance);
    out.U32(e.offset);
  }
  out.PatchU32(totalAt, static_cast<uint32_t>(out.Size()));
  // A member of a local object is not moved implicitly; without std::move the whole file would be
  // copied.
  return std::move(out.data);
}

}  // namespace qkrib
