// The compiled ribbon markup (BML): its codes, an in-memory tree of entries, and the writer that lays the file out.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace qkrib {

// Node types of the element tree.
enum NodeType : uint16_t {
  kNodeContextMap = 4,
  kNodeMiniToolbar = 5,
  kNodeToggleButton = 6,  // also the check box, with boolean kBoolIsCheckBox
  kNodeGroup = 7,
  kNodeSpinner = 13,
  kNodeButton = 15,
  kNodeRecentItem = 16,
  kNodeSplitButton = 18,
  kNodeApplicationMenu = 19,
  kNodeDropDownButton = 20,
  kNodeGallery = 21,  // combo box, drop-down, in-ribbon and split button galleries, colour picker
  kNodeMenuGroup = 24,
  kNodeSeparator = 25,
  kNodeTab = 26,
  kNodeTabGroup = 27,
  kNodeRoot = 36,
  kNodeQuickAccessToolbar = 37,
  kNodeGroupLayout = 38,
};

// Slot types of arrays.
enum Slot : uint8_t {
  kSlotApplicationMenu = 0x00,
  kSlotTabs = 0x02,
  kSlotContextualTabs = 0x03,
  kSlotHelpButton = 0x05,
  kSlotContextPopups = 0x0A,
  kSlotChildren = 0x3E,
  kSlotQatContent = 0x42,
  kSlotLayoutLarge = 0x43,
  kSlotLayoutMedium = 0x44,
  kSlotLayoutSmall = 0x45,
  kSlotButtonItem = 0x48,  // also the application menu's recent items
  kSlotAppMenuThird = 0x49,
  kSlotGalleryMenu = 0x56,
};

// Scalar properties in use.
enum Prop : uint8_t {
  kPropCommand = 0x00,
  kPropLabelSizes = 0x06,
  kPropImageSizes = 0x08,
  kPropInstance = 0x0B,
  kPropUnknown33 = 0x33,
  kPropApplicationModes = 0x3D,
  kPropLayoutKind = 0x41,  // also a menu group's class (a word) and a context map's mini toolbar
  kPropScaling = 0x44,     // a group's scaling positions; a gallery's item type
  kPropGalleryKind = 0x46,
  kPropMenuLayout = 0x47,
  kPropGripper = 0x49,
  kPropMaxRows = 0x4A,
  kPropMaxColumns = 0x4B,
  kPropRows = 0x4C,
  kPropColumns = 0x4D,
  kPropTextPosition = 0x4E,
  kPropItemHeight = 0x57,
  kPropItemWidth = 0x58,
  kPropColorTemplate = 0x6E,
  kPropChipSize = 0x6F,
  kPropColorColumns = 0x70,
  kPropThemeRows = 0x71,
  kPropStandardRows = 0x72,
  kPropRecentRows = 0x73,
  kPropMinColumnsLarge = 0x77,
  kPropMaxColumnsMedium = 0x78,
  kPropMinColumnsMedium = 0x79,
};

// Boolean properties in use; each has a fixed 4-byte descriptor.
enum BoolProp : uint8_t {
  kBoolLabelVisible = 0x09,
  kBoolImageVisible = 0x24,
  kBoolImageLarge = 0x25,
  kBoolHasLargeItems = 0x26,
  kBoolIsCheckBox = 0x3F,
  kBoolEnablePinning = 0x40,
  kBoolNoSizeDefinition = 0x42,
  kBoolRecentItem = 0x43,
  kBoolMenuFlag = 0x44,
  kBoolAutoComplete = 0x5D,
  kBoolGallery = 0x60,
  kBoolAutomaticColor = 0x74,
  kBoolNoColor = 0x75,
  kBoolMenuLayout = 0xA0,
};

// The descriptor bytes of a boolean property; throws for one the format does not know.
const uint8_t *BoolDescriptor(uint8_t prop);

// Resource kinds of the command table.
enum ResourceKind : uint8_t {
  kResLabelTitle = 1,
  kResLabelDescription = 2,
  kResSmallHighContrastImage = 3,
  kResLargeHighContrastImage = 4,
  kResSmallImage = 5,
  kResLargeImage = 6,
  kResKeytip = 7,
  kResTooltipTitle = 8,
  kResTooltipDescription = 9,
};
inline bool IsImageKind(uint8_t kind) { return kind >= 3 && kind <= 6; }

struct Resource {
  uint8_t kind = 0;
  uint32_t id = 0;
  uint16_t minDpi = 96;  // images only
};

struct CommandResources {
  uint32_t id = 0;
  std::vector<Resource> resources;  // in file order
};

struct CommandName {
  uint32_t id = 0;
  uint16_t controlType = 0;  // node type of the command's first use; 0 with a descriptor of 01 00 00 00
  std::string text;          // ASCII or UTF-8; written as UTF-16LE
};

// One entry of the element tree: a node, an array, a property or a layout token.
struct Entry {
  enum Kind { kNode, kArray, kInt, kWord, kBool, kTokenCommand, kTokenId, kTokenWord } kind = kNode;
  uint16_t type = 0;       // node type, or array slot, or property id
  bool outOfLine = false;  // arrays: stored in the out-of-line region behind a pointer
  int32_t value = 0;       // int and bool properties, command tokens
  uint8_t wordTag = 0;     // word properties: 0x09 or 0x2B
  std::string word;        // word properties and word tokens
  std::vector<Entry> children;
  uint32_t offset = 0;  // where a node or array stands in a file that was read; 0 otherwise

  static Entry Node(uint16_t type) {
    Entry e;
    e.kind = kNode;
    e.type = type;
    return e;
  }
  static Entry Array(uint8_t slot, bool outOfLine = false) {
    Entry e;
    e.kind = kArray;
    e.type = slot;
    e.outOfLine = outOfLine;
    return e;
  }
  static Entry Int(uint8_t prop, int32_t v) {
    Entry e;
    e.kind = kInt;
    e.type = prop;
    e.value = v;
    return e;
  }
  static Entry Word(uint8_t prop, uint8_t tag, std::string w) {
    Entry e;
    e.kind = kWord;
    e.type = prop;
    e.wordTag = tag;
    e.word = std::move(w);
    return e;
  }
  static Entry Bool(uint8_t prop, bool v) {
    Entry e;
    e.kind = kBool;
    e.type = prop;
    e.value = v ? 1 : 0;
    return e;
  }
  static Entry TokenCommand(uint16_t id) {
    Entry e;
    e.kind = kTokenCommand;
    e.value = id;
    return e;
  }
  static Entry TokenWord(std::string w) {
    Entry e;
    e.kind = kTokenWord;
    e.word = std::move(w);
    return e;
  }

  Entry &Add(Entry child) {
    children.push_back(std::move(child));
    return children.back();
  }
};

struct Document {
  std::vector<CommandResources> commands;  // command table, in file order
  std::vector<CommandName> names;          // command names, in file order
  bool writeNames = true;
  Entry root = Entry::Node(kNodeRoot);
};

class FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Lays the document out: header, words (first use order, "Small" first), commands, names, tree, out-of-line
// blocks and index. Throws FormatError when a node or block outgrows its 16-bit size field.
std::vector<uint8_t> WriteBml(const Document &doc);

}  // namespace qkrib
