// A strict reader of the compiled ribbon markup.
#include "reader.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <tuple>

#include "utf.h"

namespace qkrib {

namespace {

// Decodes the compiled bytes front to back with one shared position and stops with FormatError at
// the first mismatch. ReadBml drives it through header, words, commands, optional names, tree,
// out-of-line blocks and index, in that order. TreeReader uses the same Cursor to fill the entries
// recursively, and collects the out-of-line pointers and the nodes with commands on the way.
// ReadBml needs both lists afterwards: the first to read the blocks, the second to check the
// index.
class Cursor {
 public:
  explicit Cursor(const std::vector<uint8_t> &d) : d_(d) {}

  [[noreturn]] void Fail(const std::string &msg, size_t at) const {
    throw FormatError("offset " + std::to_string(at) + ": " + msg);
  }
  [[noreturn]] void Fail(const std::string &msg) const { Fail(msg, pos); }

  void Need(size_t n) const {
    if (pos + n > d_.size()) Fail("the data ends inside an entry");
  }
  uint32_t U8() {
    Need(1);
    return d_[pos++];
  }
  uint32_t U16() {
    Need(2);
    // The low byte comes first: 34 12 reads as 0x1234.
    uint32_t v = d_[pos] | (d_[pos + 1] << 8);
    pos += 2;
    return v;
  }
  uint32_t U32() {
    Need(4);
    // The top byte is widened to unsigned before the shift, so that it is not shifted into the
    // sign bit of an int.
    uint32_t v = d_[pos] | (d_[pos + 1] << 8) | (d_[pos + 2] << 16) | (static_cast<uint32_t>(d_[pos + 3]) << 24);
    pos += 4;
    return v;
  }
  void Expect(uint32_t byte, const char *what) {
    // U8 moves the position on, so the start is kept for the message.
    const size_t at = pos;
    if (U8() != byte) Fail(std::string("expected ") + what, at);
  }
  const uint8_t *Ptr() const { return d_.data() + pos; }

  size_t pos = 0;

 private:
  const std::vector<uint8_t> &d_;
};

// Reads one entry at a time, recursing into nodes and inline arrays. Out-of-line arrays are only
// noted here; their contents follow later, through ReadArrayRest.
class TreeReader {
 public:
  TreeReader(Cursor &c, const std::vector<std::string> &words) : c_(c), words_(words) {}

  // The Entry addresses stay valid because each children vector gets its full size before its
  // first child is read and is not resized afterwards.
  std::vector<std::pair<uint32_t, Entry *>> pointers;           // out-of-line targets in the order met
  std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> nodes;  // (command, instance, offset) of nodes with one

  void Read(Entry &e) {
    const size_t at = c_.pos;
    const uint32_t kind = c_.U8();
    switch (kind) {
      case 0x16: ReadNode(e, at); break;
      case 0x18:
        e.kind = Entry::kArray;
        e.offset = static_cast<uint32_t>(at);
        ReadArrayRest(e);
        break;
      case 0x3E:
        e.kind = Entry::kArray;
        e.outOfLine = true;
        e.offset = c_.U32();  // the block's offset until the block is read
        pointers.emplace_back(e.offset, &e);
        break;
      case 0x01: ReadProperty(e, at); break;
      case 0x3B: {
        const uint32_t m = c_.U8();
        if (m == 0x03) {
          e.kind = Entry::kTokenCommand;
          e.value = static_cast<int32_t>(c_.U16());
        } else if (m == 0x02) {
          e.kind = Entry::kTokenId;
          e.value = static_cast<int32_t>(c_.U32());
        } else if (m == 0x09) {
          e.kind = Entry::kTokenWord;
          e.word = Word(c_.U8(), at);
        } else
          c_.Fail("unknown layout token form " + std::to_string(m), at);
        break;
      }
      default: c_.Fail("unknown entry kind " + std::to_string(kind), at);
    }
  }

  // Shared by inline arrays and out-of-line blocks; in both cases the caller has already consumed
  // the 0x18 byte.
  void ReadArrayRest(Entry &e) {
    c_.Expect(0x01, "01 after an array's kind");
    e.type = static_cast<uint16_t>(c_.U8());
    const uint32_t n = c_.U16();
    e.children.resize(n);
    for (auto &ch : e.children) Read(ch);
  }

 private:
  void ReadNode(Entry &e, size_t at) {
    e.kind = Entry::kNode;
    e.offset = static_cast<uint32_t>(at);
    c_.Expect(0x00, "00 after a node's kind");
    e.type = static_cast<uint16_t>(c_.U16());
    c_.Expect(0x10, "10 in a node header");
    // The size counts from the node's 0x16 byte, so a node without children declares 8: kind, 00,
    // two bytes of type, 10, two of size and one of count. An out-of-line array adds just the 5
    // bytes of its pointer entry.
    const uint32_t size = c_.U16();
    const uint32_t n = c_.U8();
    e.children.resize(n);
    for (auto &ch : e.children) Read(ch);
    if (c_.pos - at != size)
      c_.Fail("node of type " + std::to_string(e.type) + " declares " + std::to_string(size) + " bytes but holds " +
                  std::to_string(c_.pos - at),
              at);
    // The node is recorded after its children, so an inner node comes before the outer one in the
    // list although its offset is higher.
    const Entry *id = FindProp(e, kPropCommand);
    if (id) {
      if (id->kind != Entry::kInt || id->value < 0) c_.Fail("a node's command is not a number", at);
      const Entry *inst = FindProp(e, kPropInstance);
      // A node without an integer instance property counts as instance 0.
      const uint32_t instance = inst && inst->kind == Entry::kInt ? static_cast<uint32_t>(inst->value) : 0;
      nodes.emplace_back(static_cast<uint32_t>(id->value), instance, static_cast<uint32_t>(at));
    }
  }

  void ReadProperty(Entry &e, size_t at) {
    const uint32_t mode = c_.U8();
    e.type = static_cast<uint16_t>(c_.U8());
    if (mode == 0x01) {
      const uint32_t tag = c_.U8();
      int32_t v = 0;
      int width = 0;
      switch (tag) {
        case 0x04:
          // The signed cast extends the sign: byte FF becomes -1, not 255.
          v = static_cast<int8_t>(c_.U8());
          width = 1;
          break;
        case 0x03:
          v = static_cast<int16_t>(c_.U16());
          width = 2;
          break;
        case 0x02:
          v = static_cast<int32_t>(c_.U32());
          width = 4;
          break;
        case 0x09:
        case 0x2B:
          e.kind = Entry::kWord;
          e.wordTag = static_cast<uint8_t>(tag);
          e.word = Word(c_.U8(), at);
          return;
        default: c_.Fail("unknown width tag " + std::to_string(tag), at);
      }
      // 100 must be stored in one byte, 200 in two because it exceeds 127, and 40000 in four. Each
      // number thus has a single accepted encoding.
      const int shortest = (v >= -128 && v <= 127) ? 1 : (v >= -32768 && v <= 32767) ? 2 : 4;
      if (width != shortest) c_.Fail("property " + std::to_string(e.type) + " is not in its shortest width", at);
      e.kind = Entry::kInt;
      e.value = v;
    } else if (mode == 0x04) {
      const uint8_t *expected = nullptr;
      try {
        // The exception is caught to raise the error again with the offset of the property.
        expected = BoolDescriptor(static_cast<uint8_t>(e.type));
      } catch (const FormatError &) {
        c_.Fail("unknown boolean property " + std::to_string(e.type), at);
      }
      // Four descriptor bytes plus the value byte.
      c_.Need(5);
      if (std::memcmp(c_.Ptr(), expected, 4) != 0)
        c_.Fail("boolean property " + std::to_string(e.type) + " has a wrong descriptor", at);
      c_.pos += 4;
      const uint32_t v = c_.U8();
      if (v > 1) c_.Fail("a boolean is neither 0 nor 1", at);
      e.kind = Entry::kBool;
      e.value = static_cast<int32_t>(v);
    } else {
      c_.Fail("unknown property form " + std::to_string(mode), at);
    }
  }

  std::string Word(uint32_t i, size_t at) const {
    if (i >= words_.size()) c_.Fail("word " + std::to_string(i) + " is not in the word table", at);
    return words_[i];
  }

  Cursor &c_;
  const std::vector<std::string> &words_;
};

}  // namespace

// Looks at direct children only and returns the first match. The kind is tested too, because nodes
// and arrays keep their own numbers in the same type field.
const Entry *FindProp(const Entry &node, uint16_t prop) {
  for (const auto &c : node.children)
    if ((c.kind == Entry::kInt || c.kind == Entry::kWord || c.kind == Entry::kBool) && c.type == prop) return &c;
  return nullptr;
}

const Entry *FindArray(const Entry &node, uint8_t slot) {
  for (const auto &c : node.children)
    if (c.kind == Entry::kArray && c.type == slot) return &c;
  return nullptr;
}

int64_t CommandOfNode(const Entry &node) {
  const Entry *p = FindProp(node, kPropCommand);
  return p && p->kind == Entry::kInt ? p->value : -1;
}

ReadResult ReadBml(const std::vector<uint8_t> &data) {
  ReadResult r;
  Cursor c(data);
  static const uint8_t kMagic[] = {0x00, 0x12, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 'S', 'C', 'B', 'i', 'n'};
  c.Need(sizeof kMagic);
  if (std::memcmp(data.data(), kMagic, sizeof kMagic) != 0) c.Fail("not a compiled ribbon markup (no SCBin header)");
  c.pos = sizeof kMagic;
  // The size field follows the 14 magic bytes, hence the offset in the message.
  if (c.U32() != data.size()) c.Fail("the total size is not the file's size", 14);

  // Words.
  const size_t wordsAt = c.pos;
  c.Expect(0x02, "the word table");
  // The length counts from the 02 byte: 7 bytes of header, then 3 plus the text length per word. A
  // table holding only "Small" is 15 bytes long.
  const uint32_t wordsLen = c.U32();
  c.Expect(0x01, "01 in the word table");
  const uint32_t nWords = c.U8();
  for (uint32_t i = 0; i < nWords; ++i) {
    c.Expect(0x01, "01 before a word");
    const uint32_t len = c.U16();
    c.Need(len);
    r.words.emplace_back(reinterpret_cast<const char *>(c.Ptr()), len);
    c.pos += len;
  }
  if (c.pos - wordsAt != wordsLen) c.Fail("the word table's length is wrong", wordsAt);
  if (r.words.empty() || r.words[0] != "Small") c.Fail("word 0 is not \"Small\"", wordsAt);

  // Commands.
  c.Expect(0x0F, "the command table");
  const uint32_t nCommands = c.U32();
  std::set<uint32_t> seen;
  for (uint32_t i = 0; i < nCommands; ++i) {
    CommandResources cmd;
    const size_t at = c.pos;
    cmd.id = c.U32();
    if (!seen.insert(cmd.id).second) c.Fail("command " + std::to_string(cmd.id) + " is listed twice", at);
    const uint32_t n = c.U8();
    for (uint32_t k = 0; k < n; ++k) {
      Resource res;
      const size_t rat = c.pos;
      res.kind = static_cast<uint8_t>(c.U8());
      if (res.kind < 1 || res.kind > 9) c.Fail("unknown resource kind " + std::to_string(res.kind), rat);
      res.id = c.U32();
      // Only image kinds carry the two extra DPI bytes, so an entry takes 7 bytes for them and 5
      // for the others.
      if (IsImageKind(res.kind)) res.minDpi = static_cast<uint16_t>(c.U16());
      cmd.resources.push_back(res);
    }
    r.doc.commands.push_back(std::move(cmd));
  }

  // Names.
  r.doc.writeNames = false;
  // Ptr does not check bounds, so Need must come before the peek. The byte is not consumed:
  // without a names section it belongs to the tree prologue.
  c.Need(1);
  if (*c.Ptr() == 0x10) {
    r.doc.writeNames = true;
    const size_t namesAt = c.pos;
    c.pos += 1;
    const uint32_t len = c.U32();
    const uint32_t n = c.U32();
    for (uint32_t i = 0; i < n; ++i) {
      CommandName name;
      const size_t at = c.pos;
      name.id = c.U32();
      const uint32_t b0 = c.U8();
      const uint32_t type = c.U16();
      const uint32_t b3 = c.U8();
      // Two descriptor forms are accepted: 01 00 00 00 for a name without a control type, and 00,
      // a nonzero type, 10. A controlType of 0 therefore stands for the first form.
      if (b0 == 0x01 && type == 0 && b3 == 0)
        name.controlType = 0;
      else if (b0 == 0x00 && b3 == 0x10 && type != 0)
        name.controlType = static_cast<uint16_t>(type);
      else
        c.Fail("a command name's descriptor is malformed", at);
      // The length is in bytes, not characters: 6 bytes hold three UTF-16 units.
      const uint32_t bytes = c.U16();
      if (bytes % 2) c.Fail("a command name has an odd byte length", at);
      c.Need(bytes);
      std::u16string text;
      for (uint32_t k = 0; k < bytes / 2; ++k) text.push_back(static_cast<char16_t>(c.U16()));
      try {
        name.text = Utf16ToUtf8(text);
      } catch (const std::exception &) {
        c.Fail("a command name is not valid UTF-16", at);
      }
      r.doc.names.push_back(std::move(name));
    }
    if (c.pos - namesAt != len) c.Fail("the names section's length is wrong", namesAt);
  }

  // Tree.
  c.Expect(0x0D, "the tree prologue");
  c.Expect(0x03, "the tree prologue");
  c.Expect(0x00, "the tree prologue");
  // Kept until the cursor has passed the tree and the blocks, then compared with the position
  // reached.
  const uint32_t indexAt = c.U32();
  TreeReader tree(c, r.words);
  const size_t rootAt = c.pos;
  c.Need(1);
  if (*c.Ptr() != 0x16) c.Fail("the tree does not start with a node");
  tree.Read(r.doc.root);
  if (r.doc.root.type != kNodeRoot) c.Fail("the root node is not of type 36", rootAt);

  // Out-of-line region: the blocks in the order their pointers are met, back to back.
  const size_t regionAt = c.pos;
  // The length includes its own four bytes, so a tree without out-of-line arrays has a region of
  // 4.
  const uint32_t regionLen = c.U32();
  // Blocks may hold further pointers, which ReadArrayRest appends to this list while the loop
  // runs. That is why the loop goes by index, rereads the size and copies the pair instead of
  // keeping a reference into the vector.
  for (size_t i = 0; i < tree.pointers.size(); ++i) {
    const auto [target, entry] = tree.pointers[i];
    if (target != c.pos) c.Fail("an out-of-line pointer names " + std::to_string(target) + ", the next block is here");
    const size_t at = c.pos;
    // The pointer names this length field, which counts itself: an empty array makes a block of 7
    // bytes.
    const uint32_t len = c.U16();
    c.Need(1);
    if (*c.Ptr() != 0x18) c.Fail("an out-of-line block does not hold an array");
    c.pos += 1;
    // Moves the offset from the length field to the 18 byte, matching what inline arrays store.
    entry->offset = static_cast<uint32_t>(c.pos - 1);
    tree.ReadArrayRest(*entry);
    if (c.pos - at != len) c.Fail("an out-of-line block's length is wrong", at);
  }
  if (c.pos - regionAt != regionLen) c.Fail("the out-of-line region's length is wrong", regionAt);

  // Index.
  if (c.pos != indexAt) c.Fail("the index does not stand where the prologue says (" + std::to_string(indexAt) + ")");
  const uint32_t indexLen = c.U32();
  // The length includes its own four bytes and each item takes 2 + 4 + 4, so 24 means two items.
  if (indexLen < 4 || (indexLen - 4) % 10) c.Fail("the index length is not 4 + 10n", indexAt);
  for (uint32_t k = 0; k < (indexLen - 4) / 10; ++k) {
    IndexItem item;
    item.id = c.U16();
    item.instance = c.U32();
    item.offset = c.U32();
    r.index.push_back(item);
  }
  if (c.pos != data.size()) c.Fail("bytes follow the index");

  // The map sorts by command, then instance, which is the order the index must have.
  std::map<std::pair<uint32_t, uint32_t>, uint32_t> first;
  for (const auto &[id, inst, at] : tree.nodes) {
    auto [it, fresh] = first.emplace(std::make_pair(id, inst), at);
    // Outer nodes are recorded after their inner ones, so the first one met need not have the
    // lowest offset.
    if (!fresh) it->second = std::min(it->second, at);
  }
  // Equal sizes are needed before the loop below, which advances the map iterator once per index
  // item without testing for the end.
  if (first.size() != r.index.size())
    c.Fail("the index has " + std::to_string(r.index.size()) + " entries, the tree " + std::to_string(first.size()) +
               " distinct commands and instances",
           indexAt);
  auto it = first.begin();
  for (const auto &item : r.index) {
    if (it->first != std::make_pair(item.id, item.instance) || it->second != item.offset)
      c.Fail("index entry for command " + std::to_string(item.id) + " instance " + std::to_string(item.instance) +
                 " is out of order or does not name its first node",
             indexAt);
    ++it;
  }
  return r;
}

}  // namespace qkrib
