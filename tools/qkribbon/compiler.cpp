// Compiles ribbon markup into the element tree, command table and command names of the compiled form.
//
// Property order inside a node follows what the framework's own compiler writes, as observed on its output:
// a node's fixed leading properties, then the attributes the markup gives (in markup order), then the defaults
// of the attributes it leaves out, then the command and the child arrays.
#include "compiler.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>

namespace qkrib {

namespace {

// Markup commands are limited to 2 to 59999 in ReadCommands, so numbers given out from here on
// cannot meet a declared one. The range up to kFirstMiniToolbar is far more than needed, as at
// most the application menu, one tab and the quick access toolbar get such a number.
constexpr uint32_t kFirstInternalCommand = 61000;
constexpr uint32_t kFirstMiniToolbar = 64000;
// Unlike command numbers, resource numbers in the markup may go up to 65535, so this start can
// already be taken. Internal skips the ones in use.
constexpr uint32_t kFirstGeneratedString = 60001;
// Commands the framework's customize menu and recent items are made of.
constexpr uint32_t kRecentItemCommand = 65146;
constexpr uint32_t kQatMoreCommands = 65152;
constexpr uint32_t kQatMinimize = 65153;
constexpr uint32_t kQatCustomize = 65164;
constexpr uint32_t kQatCustomizeGroup = 65172;
constexpr uint32_t kQatCustomizeItem = 65173;
constexpr uint32_t kQatBelowRibbon = 65176;

// The class of a menu group whose markup names none, and of the groups the compiler adds itself.
const char kStandardItems[] = "StandardItems";

// The appearance of a control in one size. The defaults stand for attributes left out: a large
// image with both image and label shown.
struct Size3 {
  bool present = false;
  bool imageLarge = true;
  bool labelVisible = true;
  bool imageVisible = true;
};

// One item of a group size definition's layout.
struct LayoutItem {
  // Which fields count depends on the kind: control and size belong to kControl, items to kRow and
  // kControlGroup, separator to kColumnBreak. For the other kinds control stays at -1, which
  // FindSizes relies on.
  enum Kind { kControl, kRow, kControlGroup, kColumnBreak } kind = kControl;
  int control = -1;  // kControl: index into the size definition's controls
  bool separator = false;
  std::vector<LayoutItem> items;
  Size3 size;
};

// One named layout that groups refer to. ReadSizeDefinitions checks it without knowing any group;
// whether the number of controls fits is checked in GroupLayout for the group that uses it.
struct SizeDefinition {
  std::string name;
  int line = 0;
  std::vector<std::string> controlNames;  // empty when the definition has no control name map
  int controlCount = 0;
  // An absent size differs from an empty one. Large is required, a control with no Medium entry
  // uses its Large values, and one with no Small entry uses those of Medium.
  std::optional<std::vector<LayoutItem>> sizes[3];  // Large, Medium, Small
};

struct Command {
  std::string name;  // empty for an unnamed command
  uint32_t id = 0;
  std::vector<Resource> resources;
};

// Turns one markup document into one Document. The tables and counters fill up during Run and are
// not reset, so an object serves a single run, as Compile does. Commands have to be read before
// any view, because views resolve names against them and Internal needs to know which resource
// numbers are taken. The order in which views are built matters too, since it decides the order of
// the command names.
class Compiler {
 public:
  explicit Compiler(std::string source) : source_(std::move(source)) {}

  Document Run(const Element &app);

 private:
  // Being noreturn, this can end functions that return a value, such as Boolean and Choice,
  // without a dummy return.
  [[noreturn]] void Fail(const Element &e, const std::string &msg) const {
    throw MarkupError(source_ + ":" + std::to_string(e.line) + ": " + msg);
  }

  // Attributes and children.
  void AllowAttributes(const Element &e, std::initializer_list<const char *> allowed) const;
  const std::string &Required(const Element &e, const char *attr) const;
  int32_t Integer(const Element &e, const std::string &attr, const std::string &v, int64_t lo, int64_t hi) const;
  bool Boolean(const Element &e, const std::string &attr, const std::string &v) const;
  int32_t Choice(const Element &e, const std::string &attr, const std::string &v,
                 std::initializer_list<std::pair<const char *, int32_t>> choices) const;
  // The attribute, when given, as an integer or boolean property of node.
  void IntAttr(const Element &e, const char *attr, uint8_t prop, int64_t lo, int64_t hi, Entry &node) const {
    if (const std::string *v = e.Find(attr)) node.Add(Entry::Int(prop, Integer(e, attr, *v, lo, hi)));
  }
  void BoolAttr(const Element &e, const char *attr, uint8_t prop, Entry &node) const {
    if (const std::string *v = e.Find(attr)) node.Add(Entry::Bool(prop, Boolean(e, attr, *v)));
  }

  // Commands.
  void ReadCommands(const Element &commands);
  void ReadResources(const Element &holder, Command &cmd, uint8_t kind);
  uint32_t Resolve(const Element &e, const std::string &commandName) const;
  uint32_t CommandOf(const Element &e, uint16_t nodeType);
  void Use(uint32_t id, uint16_t nodeType, const std::string &name);
  uint32_t Internal(uint16_t nodeType, bool label);

  // Views.
  void ReadSizeDefinitions(const Element &holder);
  std::vector<LayoutItem> ReadLayout(const Element &size, SizeDefinition &def, int &nextControl);
  Entry Tab(const Element &tab);
  Entry Group(const Element &group, const std::map<uint32_t, int32_t> &scaling);
  Entry GroupLayout(const Element &group, const std::vector<const Element *> &controls);
  Entry Control(const Element &e, const std::vector<Entry> *sizeProps);
  Entry MenuGroup(const Element &e);
  Entry AnonymousMenuGroup(const std::vector<const Element *> &items);
  Entry Menu(const Element &owner, const std::vector<const Element *> &content, bool emptyIsAnonymous);
  Entry Gallery(const Element &e, const std::string &kind, const std::vector<Entry> *sizeProps);
  void MenuLayout(const Element &gallery, const std::string &kind, Entry &node);
  Entry ApplicationMenu(const Element *menu);
  Entry QuickAccessToolbar(const Element *qat);
  Entry ContextPopups(const Element &popup);
  void AddApplicationModes(const Element &e, Entry &node);

  std::string source_;
  std::vector<Command> commands_;
  // Both maps hold positions in commands_, not pointers, as the vector moves its elements when it
  // grows. Unnamed commands appear in byId_ only.
  std::map<std::string, size_t> byName_;
  std::map<uint32_t, size_t> byId_;
  bool numbered_ = false;  // some resource of the markup carries a number

  // Commands in order of first use, which Run writes out in reverse. createdIds_ keeps a command
  // from being entered twice.
  std::vector<CommandName> created_;
  std::set<uint32_t> createdIds_;
  int internalCount_ = 0;
  uint32_t nextGeneratedString_ = kFirstGeneratedString;
  std::set<uint32_t> explicitResourceIds_;
  // Labels made by Internal. They are kept apart from commands_ and follow the declared commands
  // in the table.
  std::vector<CommandResources> internalResources_;

  std::map<std::string, SizeDefinition> sizeDefinitions_;
};

// ---------------------------------------------------------------------------------------------------------------
// Attributes

void Compiler::AllowAttributes(const Element &e, std::initializer_list<const char *> allowed) const {
  // An empty list therefore means that the element may have no attributes at all. Checking this
  // way makes a misspelt attribute an error at its line instead of being silently ignored.
  for (const auto &a : e.attributes) {
    bool ok = false;
    for (const char *name : allowed) ok = ok || a.first == name;
    if (!ok) Fail(e, "<" + e.name + "> has no attribute " + a.first);
  }
}

const std::string &Compiler::Required(const Element &e, const char *attr) const {
  // An empty value counts as missing. The returned reference points into the element, so it is
  // valid only as long as the markup tree is.
  const std::string *v = e.Find(attr);
  if (!v || v->empty()) Fail(e, "<" + e.name + "> needs the attribute " + attr);
  return *v;
}

int32_t Compiler::Integer(const Element &e, const std::string &attr, const std::string &v, int64_t lo,
                          int64_t hi) const {
  char *end = nullptr;
  errno = 0;
  // Only a 0x prefix selects base 16; the rest is read as decimal, so "010" is 10 and not octal 8.
  // A bare "0x" is too short for this test, stops at the x in base 10 and is refused.
  const bool hex = v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X');
  const long long n = std::strtoll(v.c_str(), &end, hex ? 16 : 10);
  // strtoll returns 0 for an empty string without setting errno, hence the separate test. errno
  // catches values beyond long long, and *end catches trailing text as in "12px". The callers'
  // limits all fit in 32 bits, which makes the cast below exact.
  if (v.empty() || errno != 0 || *end != '\0' || n < lo || n > hi)
    Fail(e, attr + " \"" + v + "\" is not a number from " + std::to_string(lo) + " to " + std::to_string(hi));
  return static_cast<int32_t>(n);
}

bool Compiler::Boolean(const Element &e, const std::string &attr, const std::string &v) const {
  // The match is exact, so "True" or "yes" is an error.
  if (v == "true" || v == "1") return true;
  if (v == "false" || v == "0") return false;
  Fail(e, attr + " \"" + v + "\" is neither true nor false");
}

int32_t Compiler::Choice(const Element &e, const std::string &attr, const std::string &v,
                         std::initializer_list<std::pair<const char *, int32_t>> choices) const {
  // Collects the accepted words on the way for the message. It is complete when needed, because
  // the loop only runs to its end when nothing matched.
  std::string all;
  for (const auto &c : choices) {
    if (v == c.first) return c.second;
    all += all.empty() ? c.first : std::string(", ") + c.first;
  }
  Fail(e, attr + " \"" + v + "\" is not one of " + all);
}

// ---------------------------------------------------------------------------------------------------------------
// Commands

void Compiler::ReadResources(const Element &holder, Command &cmd, uint8_t kind) {
  AllowAttributes(holder, {});
  const bool image = IsImageKind(kind);
  // A text holder has one string, while an image holder may list several pictures, for example for
  // different resolutions.
  if (!image && holder.children.size() != 1) Fail(holder, "<" + holder.name + "> holds exactly one <String>");
  for (const auto &r : holder.children) {
    if (r.name != (image ? "Image" : "String"))
      Fail(r, "<" + holder.name + "> holds <" + (image ? "Image" : "String") + "> elements");
    if (image)
      AllowAttributes(r, {"Id", "Source", "MinDPI", "Symbol"});
    else
      AllowAttributes(r, {"Id", "Content", "Symbol"});
    const std::string *id = r.Find("Id");
    // The attributes have been checked by now, so an element without a number can still fail for a
    // wrong attribute. When no resource of the markup has a number, numbered_ stays false and
    // Internal adds no labels either.
    if (!id) continue;  // a text or picture without a number has no resource of its own here
    Resource res;
    res.kind = kind;
    res.id = static_cast<uint32_t>(Integer(r, "Id", *id, 1, 65535));
    if (image) {
      if (const std::string *dpi = r.Find("MinDPI"))
        res.minDpi = static_cast<uint16_t>(Integer(r, "MinDPI", *dpi, 1, 65535));
    }
    numbered_ = true;
    // Remembered so that Internal does not hand out the same number for a generated label.
    explicitResourceIds_.insert(res.id);
    cmd.resources.push_back(res);
  }
}

void Compiler::ReadCommands(const Element &commands) {
  AllowAttributes(commands, {});
  static const std::pair<const char *, uint8_t> kHolders[] = {
      {"Command.LabelTitle", kResLabelTitle},
      {"Command.LabelDescription", kResLabelDescription},
      {"Command.Keytip", kResKeytip},
      {"Command.TooltipTitle", kResTooltipTitle},
      {"Command.TooltipDescription", kResTooltipDescription},
      {"Command.SmallImages", kResSmallImage},
      {"Command.LargeImages", kResLargeImage},
      {"Command.SmallHighContrastImages", kResSmallHighContrastImage},
      {"Command.LargeHighContrastImages", kResLargeHighContrastImage},
  };
  // Each command is checked, its resources are gathered and sorted, and it is entered in both
  // lookup maps. Any error ends the compilation, so a command is never left half registered for
  // later steps.
  for (const auto &c : commands.children) {
    if (c.name != "Command") Fail(c, "<Application.Commands> holds <Command> elements only");
    AllowAttributes(c, {"Name", "Id", "Symbol", "Comment", "LabelTitle", "LabelDescription", "Keytip", "TooltipTitle",
                        "TooltipDescription"});
    Command cmd;
    if (const std::string *name = c.Find("Name")) {
      if (name->empty()) Fail(c, "a command name is empty");
      cmd.name = *name;
    }
    // The upper limit keeps declared numbers below the ranges the compiler uses itself, which
    // begin at 61000 for internal commands and 64000 for mini toolbars.
    cmd.id = static_cast<uint32_t>(Integer(c, "Id", Required(c, "Id"), 2, 59999));
    if (!cmd.name.empty() && byName_.count(cmd.name)) Fail(c, "command " + cmd.name + " is declared twice");
    if (byId_.count(cmd.id)) Fail(c, "command number " + std::to_string(cmd.id) + " is declared twice");
    std::set<uint8_t> seenStrings;
    for (const auto &h : c.children) {
      // These children are accepted but add nothing to the command table.
      if (h.name == "Command.Comment" || h.name == "Command.Symbol" || h.name == "Command.Name" ||
          h.name == "Command.Id")
        continue;
      uint8_t kind = 0;
      for (const auto &k : kHolders)
        if (h.name == k.first) kind = k.second;
      if (!kind) Fail(h, "<Command> has no child <" + h.name + ">");
      // Text kinds may come once. Image holders may repeat, and their pictures add up in markup
      // order.
      if (!IsImageKind(kind) && !seenStrings.insert(kind).second) Fail(h, "<" + h.name + "> is given twice");
      ReadResources(h, cmd, kind);
    }
    // The table lists a command's resources in this kind order, each kind in markup order.
    static const uint8_t kOrder[] = {1, 2, 7, 8, 9, 5, 6, 3, 4};
    // The sort has to be stable, or two small images of one command could change places. The rank
    // is the position in kOrder: a keytip, kind 7, has rank 2 and comes before a small image, kind
    // 5, with rank 5.
    std::stable_sort(cmd.resources.begin(), cmd.resources.end(), [](const Resource &a, const Resource &b) {
      auto rank = [](uint8_t k) { return std::find(std::begin(kOrder), std::end(kOrder), k) - std::begin(kOrder); };
      return rank(a.kind) < rank(b.kind);
    });
    // The current size is the position the command is about to take. This must happen before the
    // push_back, which moves the name away.
    if (!cmd.name.empty()) byName_[cmd.name] = commands_.size();
    byId_[cmd.id] = commands_.size();
    commands_.push_back(std::move(cmd));
  }
}

uint32_t Compiler::Resolve(const Element &e, const std::string &commandName) const {
  const auto it = byName_.find(commandName);
  // Names come first, and a number is accepted only for a command that has no name. If command 300
  // is declared as Save, "Save" finds it but "300" ends in the error below.
  if (it != byName_.end()) return commands_[it->second].id;
  // A command declared without a name is referred to by its number.
  if (!commandName.empty() && commandName.find_first_not_of("0123456789") == std::string::npos) {
    const auto byId = byId_.find(static_cast<uint32_t>(std::strtoul(commandName.c_str(), nullptr, 10)));
    if (byId != byId_.end() && commands_[byId->second].name.empty()) return commands_[byId->second].id;
  }
  Fail(e, "unknown command " + commandName);
}

void Compiler::Use(uint32_t id, uint16_t nodeType, const std::string &name) {
  // The first use decides the control type and the text stored with the name; later uses of the
  // same number change nothing. The recent items and the customize items rely on this, as many
  // nodes share one command there.
  if (createdIds_.insert(id).second) created_.push_back({id, nodeType, name});
}

uint32_t Compiler::CommandOf(const Element &e, uint16_t nodeType) {
  // Besides looking up the number this records the use, so the order of calls shapes the command
  // name section. Callers take an element's own command before building its children, so the owner
  // is entered first. Where a reference must not count as a use, as in a scaling policy, Resolve
  // is called directly.
  const uint32_t id = Resolve(e, Required(e, "CommandName"));
  const Command &cmd = commands_[byId_.at(id)];
  Use(id, nodeType, cmd.name.empty() ? std::to_string(id) : cmd.name);
  return id;
}

// A command the markup leaves out (application menu, tab, quick access toolbar); the application menu and a tab
// get a generated label when the markup numbers its resources.
uint32_t Compiler::Internal(uint16_t nodeType, bool label) {
  // The number is taken before the counter goes up and the name after it: the first call gives
  // 61000 with InternalCmd2, the second 61001 with InternalCmd4.
  const uint32_t id = kFirstInternalCommand + static_cast<uint32_t>(internalCount_);
  ++internalCount_;
  Use(id, nodeType, "InternalCmd" + std::to_string(2 * internalCount_));
  if (label && numbered_) {
    while (explicitResourceIds_.count(nextGeneratedString_)) ++nextGeneratedString_;
    // If the markup already uses 60001, the first label gets 60002. The counter moves past the
    // number used, so two generated labels never share one. The 96 only fills the resolution
    // field, which WriteBml writes for images alone.
    internalResources_.push_back({id, {{kResLabelTitle, nextGeneratedString_++, 96}}});
  }
  return id;
}

// ---------------------------------------------------------------------------------------------------------------
// Size definitions

std::vector<LayoutItem> Compiler::ReadLayout(const Element &size, SizeDefinition &def, int &nextControl) {
  // Reads one level and calls itself for rows and control groups. nextControl is passed by
  // reference through all levels, so controls without names are numbered in reading order: a row
  // of two followed by a single control gives 0, 1 and 2. With a name map the number is the
  // position of the name in the map, and nextControl is left alone.
  std::vector<LayoutItem> items;
  for (const auto &c : size.children) {
    LayoutItem item;
    if (c.name == "ControlSizeDefinition") {
      AllowAttributes(c, {"ControlName", "ImageSize", "IsLabelVisible", "IsImageVisible", "IsPopup"});
      item.kind = LayoutItem::kControl;
      if (const std::string *n = c.Find("ControlName")) {
        const auto it = std::find(def.controlNames.begin(), def.controlNames.end(), *n);
        if (it == def.controlNames.end()) Fail(c, "control name " + *n + " is not in the control name map");
        item.control = static_cast<int>(it - def.controlNames.begin());
      } else {
        // Names and counting cannot be mixed, because a counted control could then land on the
        // number of a named one.
        if (!def.controlNames.empty()) Fail(c, "<ControlSizeDefinition> needs ControlName with a control name map");
        item.control = nextControl++;
      }
      item.size.present = true;
      if (const std::string *v = c.Find("ImageSize"))
        item.size.imageLarge = Choice(c, "ImageSize", *v, {{"Large", 1}, {"Small", 0}}) != 0;
      if (const std::string *v = c.Find("IsLabelVisible")) item.size.labelVisible = Boolean(c, "IsLabelVisible", *v);
      if (const std::string *v = c.Find("IsImageVisible")) item.size.imageVisible = Boolean(c, "IsImageVisible", *v);
      // IsPopup="false" is accepted as it changes nothing.
      if (const std::string *v = c.Find("IsPopup"); v && Boolean(c, "IsPopup", *v)) Fail(c, "IsPopup is not supported");
    } else if (c.name == "Row" || c.name == "ControlGroup") {
      AllowAttributes(c, {});
      item.kind = c.name == "Row" ? LayoutItem::kRow : LayoutItem::kControlGroup;
      item.items = ReadLayout(c, def, nextControl);
      // Looking at the direct items is enough, since deeper levels were checked by their own call.
      // CountSeparators and Tokens depend on breaks standing at the top level only.
      for (const auto &sub : item.items)
        if (sub.kind == LayoutItem::kColumnBreak) Fail(c, "a column break cannot stand inside <" + c.name + ">");
    } else if (c.name == "ColumnBreak") {
      AllowAttributes(c, {"ShowSeparator"});
      item.kind = LayoutItem::kColumnBreak;
      // A column break shows its separator unless the markup turns it off.
      item.separator = true;
      if (const std::string *v = c.Find("ShowSeparator")) item.separator = Boolean(c, "ShowSeparator", *v);
    } else {
      Fail(c, "<" + size.name + "> has no child <" + c.name + ">");
    }
    items.push_back(std::move(item));
  }
  return items;
}

void Compiler::ReadSizeDefinitions(const Element &holder) {
  AllowAttributes(holder, {});
  for (const auto &d : holder.children) {
    if (d.name != "SizeDefinition") Fail(d, "<Ribbon.SizeDefinitions> holds <SizeDefinition> elements");
    AllowAttributes(d, {"Name"});
    SizeDefinition def;
    def.name = Required(d, "Name");
    def.line = d.line;
    if (sizeDefinitions_.count(def.name)) Fail(d, "size definition " + def.name + " is defined twice");
    size_t at = 0;
    // The name map is recognised only as the first child, as the layouts that follow look their
    // controls up in it. In a later place it fails as an unknown child.
    if (!d.children.empty() && d.children[0].name == "ControlNameMap") {
      for (const auto &n : d.children[0].children) {
        if (n.name != "ControlNameDefinition") Fail(n, "<ControlNameMap> holds <ControlNameDefinition> elements");
        AllowAttributes(n, {"Name"});
        def.controlNames.push_back(Required(n, "Name"));
      }
      at = 1;
    }
    // The number of controls in the sizes read so far, or -1 before the first. It is kept only for
    // definitions without a name map, where controls are matched by position and the sizes must
    // therefore agree.
    int counted = -1;
    for (; at < d.children.size(); ++at) {
      const Element &s = d.children[at];
      if (s.name != "GroupSizeDefinition") Fail(s, "<SizeDefinition> has no child <" + s.name + ">");
      AllowAttributes(s, {"Size"});
      const int which = Choice(s, "Size", Required(s, "Size"), {{"Large", 0}, {"Medium", 1}, {"Small", 2}});
      if (def.sizes[which]) Fail(s, "size " + Required(s, "Size") + " is defined twice");
      int next = 0;
      // next begins at 0 for each size, so the same position means the same control in Large,
      // Medium and Small.
      def.sizes[which] = ReadLayout(s, def, next);
      if (def.controlNames.empty()) {
        if (counted >= 0 && counted != next) Fail(s, "every size must name the same number of controls");
        counted = next;
      }
    }
    // The other sizes fall back to Large, so nothing could be filled in without it.
    if (!def.sizes[0]) Fail(d, "size definition " + def.name + " has no Large size");
    def.controlCount = def.controlNames.empty() ? std::max(counted, 0) : static_cast<int>(def.controlNames.size());
    // The key is copied from def.name before the assignment moves the contents of def into the
    // map.
    sizeDefinitions_[def.name] = std::move(def);
  }
}

namespace {

void FindSizes(const std::vector<LayoutItem> &items, std::vector<const Size3 *> &out) {
  for (const auto &i : items) {
    // The caller sizes the vector to the number of controls beforehand; controls that the layout
    // does not mention keep their null pointer. The range test also drops items of other kinds,
    // whose control is -1. The pointers lead into the size definition and need it to stay in
    // place.
    if (i.kind == LayoutItem::kControl && i.control >= 0 && i.control < static_cast<int>(out.size()))
      out[i.control] = &i.size;
    FindSizes(i.items, out);
  }
}

int CountSeparators(const std::vector<LayoutItem> &items) {
  int n = 0;
  // Nested items need no look, because ReadLayout refuses column breaks inside rows and control
  // groups.
  for (const auto &i : items) n += (i.kind == LayoutItem::kColumnBreak && i.separator) ? 1 : 0;
  return n;
}

// Writes a layout as a flat list of tokens in which position replaces nesting. A semicolon ends a
// row, or a control that stands alone at the top level; braces enclose a control group. A row of A
// and B followed by C becomes A B ; C ; while a group of A and B becomes { A B } without a
// semicolon. ids must hold the command of each control at its control number.
void Tokens(const std::vector<LayoutItem> &items, const std::vector<uint32_t> &ids, bool top, Entry &out) {
  for (const auto &i : items) {
    switch (i.kind) {
      case LayoutItem::kControl:
        out.Add(Entry::TokenCommand(static_cast<uint16_t>(ids[i.control])));
        if (top) out.Add(Entry::TokenWord(";"));
        break;
      case LayoutItem::kRow:
        Tokens(i.items, ids, false, out);
        out.Add(Entry::TokenWord(";"));
        break;
      case LayoutItem::kControlGroup:
        out.Add(Entry::TokenWord("{"));
        Tokens(i.items, ids, false, out);
        out.Add(Entry::TokenWord("}"));
        break;
      // A break is "|" with a separator and ":" without one.
      case LayoutItem::kColumnBreak: out.Add(Entry::TokenWord(i.separator ? "|" : ":")); break;
    }
  }
}

// A layout that lists every control once, on its own, in control order adds nothing to the default flow.
bool IsPlainFlow(const std::vector<LayoutItem> &items, int count) {
  // Also keeps the loop below within the items. Rows count as one item each, so most layouts with
  // rows already fail here. With three controls the order 0, 1, 2 is plain, and 1, 0, 2 is not.
  if (static_cast<int>(items.size()) != count) return false;
  for (int k = 0; k < count; ++k)
    if (items[k].kind != LayoutItem::kControl || items[k].control != k) return false;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Views

void Compiler::AddApplicationModes(const Element &e, Entry &node) {
  const std::string *v = e.Find("ApplicationModes");
  if (!v) return;
  int32_t mask = 0;
  size_t pos = 0;
  // The list of mode numbers becomes a bit mask: "0,2" gives 1 + 4 = 5. The comparison includes
  // the end of the string, so an empty attribute or a trailing comma produces an empty part, which
  // Integer refuses instead of skipping.
  while (pos <= v->size()) {
    const size_t comma = v->find(',', pos);
    const std::string part = v->substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    mask |= 1 << Integer(e, "ApplicationModes", part, 0, 31);
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  node.Add(Entry::Int(kPropApplicationModes, mask));
}

Entry Compiler::MenuGroup(const Element &e) {
  AllowAttributes(e, {"CommandName", "Class"});
  Entry node = Entry::Node(kNodeMenuGroup);
  std::string cls = kStandardItems;
  if (const std::string *c = e.Find("Class")) {
    // Called for its check alone; the class is stored as a word, not as the number chosen here.
    Choice(e, "Class", *c, {{"StandardItems", 0}, {"MajorItems", 1}});
    cls = *c;
  }
  node.Add(Entry::Word(kPropLayoutKind, 0x2B, cls));
  if (e.Find("CommandName")) node.Add(Entry::Int(kPropCommand, static_cast<int32_t>(CommandOf(e, kNodeMenuGroup))));
  // Add returns a reference into the parent's vector. It holds only until another entry is added
  // to the same parent, so an array is filled before the next one is appended.
  Entry &items = node.Add(Entry::Array(kSlotChildren));
  for (const auto &c : e.children) items.Add(Control(c, nullptr));
  return node;
}

Entry Compiler::AnonymousMenuGroup(const std::vector<const Element *> &items) {
  // Has no command, so it gets neither an index entry nor a command name.
  Entry node = Entry::Node(kNodeMenuGroup);
  node.Add(Entry::Word(kPropLayoutKind, 0x2B, kStandardItems));
  Entry &arr = node.Add(Entry::Array(kSlotChildren));
  for (const Element *c : items) arr.Add(Control(*c, nullptr));
  return node;
}

// The menu of a split button, drop-down button or gallery: its menu groups, or its bare items in one anonymous
// group of standard items.
Entry Compiler::Menu(const Element &owner, const std::vector<const Element *> &content, bool emptyIsAnonymous) {
  // Starts with the slot of ordinary children; Gallery changes the slot afterwards. Groups may
  // stand directly in the owner or inside its MenuGroups element, and both forms may be used
  // together, but not along with bare items.
  Entry arr = Entry::Array(kSlotChildren);
  std::vector<const Element *> groups, bare;
  for (const Element *c : content) {
    if (c->name == owner.name + ".MenuGroups") {
      AllowAttributes(*c, {});
      for (const auto &g : c->children) groups.push_back(&g);
    } else if (c->name == "MenuGroup") {
      groups.push_back(c);
    } else {
      bare.push_back(c);
    }
  }
  if (!groups.empty() && !bare.empty()) Fail(owner, "<" + owner.name + "> mixes menu groups and bare items");
  for (const Element *g : groups) {
    if (g->name != "MenuGroup") Fail(*g, "<" + owner.name + ".MenuGroups> holds <MenuGroup> elements");
    arr.Add(MenuGroup(*g));
  }
  // With nothing in the markup, drop-down and split buttons still get one empty group, while
  // galleries pass false and get an array without entries.
  if (!bare.empty() || (groups.empty() && emptyIsAnonymous)) arr.Add(AnonymousMenuGroup(bare));
  return arr;
}

void Compiler::MenuLayout(const Element &gallery, const std::string &kind, Entry &node) {
  const Element *layout = nullptr;
  for (const auto &c : gallery.children)
    if (c.name == kind + ".MenuLayout") {
      if (c.children.size() != 1) Fail(c, "<" + c.name + "> holds one menu layout");
      layout = &c.children[0];
    }
  const bool inRibbon = kind == "InRibbonGallery";
  // Without a layout element the properties come in a different order than below, and the
  // kBoolMenuLayout entry is not written. Keep the two sequences separate when changing one of
  // them.
  if (!layout) {
    node.Add(Entry::Int(kPropMenuLayout, inRibbon ? 0 : 2));
    node.Add(Entry::Int(kPropColumns, 2));
    node.Add(Entry::Int(kPropRows, -1));
    node.Add(Entry::Int(kPropGripper, 2));
    return;
  }
  const bool flow = layout->name == "FlowMenuLayout";
  if (flow)
    AllowAttributes(*layout, {"Columns", "Rows", "Gripper"});
  else if (layout->name == "VerticalMenuLayout")
    AllowAttributes(*layout, {"Rows", "Gripper", "IsMultipleHighlightingEnabled"});
  else
    Fail(*layout, "unknown menu layout <" + layout->name + ">");
  // The defaults depend on the layout: a flow layout has gripper 2 and a vertical one 1. Columns
  // start at 2 only for a flow layout outside the ribbon.
  int32_t rows = -1, gripper = flow ? 2 : 1, columns = flow && !inRibbon ? 2 : 1;
  if (const std::string *v = layout->Find("Rows")) rows = Integer(*layout, "Rows", *v, -1, 65535);
  if (const std::string *v = layout->Find("Gripper"))
    gripper = Choice(*layout, "Gripper", *v, {{"None", 0}, {"Vertical", 1}, {"Corner", 2}});
  // For an in-ribbon gallery the value stays 1 here, whatever the attribute says.
  if (const std::string *v = layout->Find("Columns"); v && !inRibbon)
    columns = Integer(*layout, "Columns", *v, 1, 65535);
  // Only checked for being a boolean; no property is written from it.
  if (const std::string *v = layout->Find("IsMultipleHighlightingEnabled"))
    Boolean(*layout, "IsMultipleHighlightingEnabled", *v);
  node.Add(Entry::Int(kPropRows, rows));
  node.Add(Entry::Int(kPropGripper, gripper));
  node.Add(Entry::Int(kPropColumns, columns));
  // The stored kind is 1 for a vertical layout, 0 for a flow layout of an in-ribbon gallery and 2
  // for other flow layouts.
  node.Add(Entry::Int(kPropMenuLayout, flow ? (inRibbon ? 0 : 2) : 1));
  node.Add(Entry::Bool(kBoolMenuLayout, false));
}

// Builds the node of all five gallery-like controls. Sizes and application modes come first, then
// each kind adds its properties in its own order, and the command and the menu array close the
// node. As the order in the file follows the order of the Add calls, moving a line here changes
// the output.
Entry Compiler::Gallery(const Element &e, const std::string &kind, const std::vector<Entry> *sizeProps) {
  Entry node = Entry::Node(kNodeGallery);
  if (sizeProps)
    for (const auto &p : *sizeProps) node.Add(p);
  AddApplicationModes(e, node);
  std::vector<const Element *> content;
  for (const auto &c : e.children)
    if (c.name != kind + ".MenuLayout") content.push_back(&c);

  if (kind == "ComboBox") {
    AllowAttributes(e, {"CommandName", "IsEditable", "IsAutoCompleteEnabled", "ResizeType"});
    bool editable = true;
    // Holds the properties the markup has given, so that the defaults below fill in only the
    // others. Integer and boolean ids can share the set because the ones used here have different
    // values.
    std::set<uint8_t> set;
    for (const auto &a : e.attributes) {
      if (a.first == "ResizeType") {
        node.Add(Entry::Int(kPropGripper, Choice(e, a.first, a.second, {{"NoResize", 0}, {"VerticalResize", 1}})));
        set.insert(kPropGripper);
      } else if (a.first == "IsAutoCompleteEnabled") {
        node.Add(Entry::Bool(kBoolAutoComplete, Boolean(e, a.first, a.second)));
        set.insert(kBoolAutoComplete);
      } else if (a.first == "IsEditable") {
        // Adds nothing at this point. The flag decides the gallery kind below, 3 or 2, and whether
        // a menu layout is written.
        editable = Boolean(e, a.first, a.second);
      }
    }
    if (!set.count(kPropGripper)) node.Add(Entry::Int(kPropGripper, 0));
    if (!set.count(kBoolAutoComplete)) node.Add(Entry::Bool(kBoolAutoComplete, true));
    node.Add(Entry::Int(kPropGalleryKind, editable ? 3 : 2));
    if (editable) node.Add(Entry::Int(kPropMenuLayout, 1));
    node.Add(Entry::Int(kPropItemWidth, -1));
    node.Add(Entry::Int(kPropItemHeight, -1));
    if (!content.empty()) Fail(e, "<ComboBox> has no children");
    node.Add(Entry::Int(kPropCommand, static_cast<int32_t>(CommandOf(e, kNodeGallery))));
    // The array is written even though a combo box takes no children from the markup.
    node.Add(Entry::Array(kSlotGalleryMenu));
    return node;
  }

  if (kind == "DropDownColorPicker") {
    AllowAttributes(
        e, {"CommandName", "ChipSize", "Columns", "RecentColorGridRows", "StandardColorGridRows", "ThemeColorGridRows",
            "IsAutomaticColorButtonVisible", "IsNoColorButtonVisible", "ColorTemplate"});
    node.Add(Entry::Int(kPropGalleryKind, 4));
    node.Add(Entry::Int(kPropMenuLayout, 1));
    node.Add(Entry::Int(kPropScaling, 3));
    node.Add(Entry::Bool(kBoolGallery, true));
    // The optional properties of the colour picker are written in this fixed order and only when
    // given, not in markup order as for the galleries below. The colour template is the exception:
    // it is written in any case, with 0 as its default.
    if (const std::string *v = e.Find("ChipSize"))
      node.Add(Entry::Int(kPropChipSize, Choice(e, "ChipSize", *v, {{"Small", 1}, {"Medium", 2}, {"Large", 3}})));
    IntAttr(e, "Columns", kPropColorColumns, 1, 65535, node);
    IntAttr(e, "RecentColorGridRows", kPropRecentRows, 0, 65535, node);
    IntAttr(e, "StandardColorGridRows", kPropStandardRows, 0, 65535, node);
    IntAttr(e, "ThemeColorGridRows", kPropThemeRows, 0, 65535, node);
    BoolAttr(e, "IsAutomaticColorButtonVisible", kBoolAutomaticColor, node);
    BoolAttr(e, "IsNoColorButtonVisible", kBoolNoColor, node);
    int32_t tmpl = 0;
    if (const std::string *v = e.Find("ColorTemplate"))
      tmpl = Choice(e, "ColorTemplate", *v, {{"ThemeColors", 0}, {"StandardColors", 1}, {"HighlightColors", 2}});
    node.Add(Entry::Int(kPropColorTemplate, tmpl));
    if (!content.empty()) Fail(e, "<DropDownColorPicker> has no children");
    node.Add(Entry::Int(kPropCommand, static_cast<int32_t>(CommandOf(e, kNodeGallery))));
    node.Add(Entry::Array(kSlotGalleryMenu));
    return node;
  }

  // Drop-down, split button and in-ribbon galleries.
  const bool inRibbon = kind == "InRibbonGallery";
  if (inRibbon)
    AllowAttributes(e, {"CommandName", "Type", "HasLargeItems", "ItemHeight", "ItemWidth", "TextPosition", "MaxColumns",
                        "MinColumnsLarge", "MaxColumnsMedium", "MinColumnsMedium", "MaxRows", "ApplicationModes"});
  else
    AllowAttributes(
        e, {"CommandName", "Type", "HasLargeItems", "ItemHeight", "ItemWidth", "TextPosition", "ApplicationModes"});
  // The kind is 0 in the ribbon, 1 for a drop-down gallery and 4 for a split button gallery; the
  // colour picker above uses 4 too.
  node.Add(Entry::Int(kPropGalleryKind, inRibbon ? 0 : kind == "DropDownGallery" ? 1 : 4));
  node.Add(Entry::Bool(kBoolGallery, true));
  static const uint8_t kColumnProps[] = {kPropMaxColumns, kPropMinColumnsLarge, kPropMaxColumnsMedium,
                                         kPropMinColumnsMedium};
  std::set<uint8_t> set;
  std::optional<std::pair<int, int32_t>> firstColumn;  // index into kColumnProps, value
  // Walking the attributes, instead of looking each one up, keeps the properties in markup order.
  // Type, TextPosition and MaxRows have no default, so leaving them out leaves out the property.
  for (const auto &a : e.attributes) {
    const std::string &n = a.first;
    const std::string &v = a.second;
    if (n == "Type") {
      node.Add(Entry::Int(kPropScaling, Choice(e, n, v, {{"Items", 0}, {"Commands", 1}})));
    } else if (n == "HasLargeItems") {
      node.Add(Entry::Bool(kBoolHasLargeItems, Boolean(e, n, v)));
      set.insert(kBoolHasLargeItems);
    } else if (n == "ItemHeight" || n == "ItemWidth") {
      const uint8_t p = n == "ItemHeight" ? kPropItemHeight : kPropItemWidth;
      node.Add(Entry::Int(p, Integer(e, n, v, -1, 65535)));
      set.insert(p);
    } else if (n == "TextPosition") {
      node.Add(Entry::Int(
          kPropTextPosition,
          Choice(e, n, v, {{"Bottom", 0}, {"Right", 1}, {"Top", 2}, {"Left", 3}, {"Overlap", 4}, {"Hide", 5}})));
    } else if (n == "MaxRows") {
      node.Add(Entry::Int(kPropMaxRows, Integer(e, n, v, 1, 65535)));
    } else if (n == "MaxColumns" || n == "MinColumnsLarge" || n == "MaxColumnsMedium" || n == "MinColumnsMedium") {
      const int k = n == "MaxColumns" ? 0 : n == "MinColumnsLarge" ? 1 : n == "MaxColumnsMedium" ? 2 : 3;
      const int32_t value = Integer(e, n, v, 1, 65535);
      node.Add(Entry::Int(kColumnProps[k], value));
      set.insert(kColumnProps[k]);
      // Keeps the first column limit in markup order, not the first in kColumnProps, because the
      // defaults below start from it.
      if (!firstColumn) firstColumn = std::make_pair(k, value);
    }
  }
  if (!set.count(kBoolHasLargeItems)) node.Add(Entry::Bool(kBoolHasLargeItems, true));
  if (!set.count(kPropItemHeight)) node.Add(Entry::Int(kPropItemHeight, -1));
  if (!set.count(kPropItemWidth)) node.Add(Entry::Int(kPropItemWidth, -1));
  if (inRibbon) {
    // Column limits left out follow the first one given, in the cycle MaxColumns, MinColumnsLarge,
    // MaxColumnsMedium, MinColumnsMedium; with none given all are 1.
    const int start = firstColumn ? firstColumn->first + 1 : 0;
    const int32_t value = firstColumn ? firstColumn->second : 1;
    for (int i = 0; i < 4; ++i) {
      const uint8_t p = kColumnProps[(start + i) % 4];
      if (!set.count(p)) node.Add(Entry::Int(p, value));
    }
  }
  MenuLayout(e, kind, node);
  node.Add(Entry::Int(kPropCommand, static_cast<int32_t>(CommandOf(e, kNodeGallery))));
  Entry menu = Menu(e, content, false);
  // Menu builds its array for the children slot, but a gallery keeps its menu in a slot of its
  // own.
  menu.type = kSlotGalleryMenu;
  node.Add(std::move(menu));
  return node;
}

Entry Compiler::Control(const Element &e, const std::vector<Entry> *sizeProps) {
  // Puts the size properties of the group layout, if there are any, and the application modes in
  // front of all else in the node. Controls in menus, toolbars and button items pass null and get
  // no size properties.
  auto withSize = [&](Entry node) {
    if (sizeProps)
      for (const auto &p : *sizeProps) node.Add(p);
    AddApplicationModes(e, node);
    return node;
  };
  if (e.name == "Button" || e.name == "ToggleButton" || e.name == "CheckBox" || e.name == "Spinner") {
    AllowAttributes(e, {"CommandName", "ApplicationModes"});
    if (!e.children.empty()) Fail(e, "<" + e.name + "> has no children");
    // A check box is a toggle button node, told apart by the boolean added below.
    const uint16_t type = e.name == "Button" ? kNodeButton : e.name == "Spinner" ? kNodeSpinner : kNodeToggleButton;
    Entry node = withSize(Entry::Node(type));
    if (e.name == "CheckBox") node.Add(Entry::Bool(kBoolIsCheckBox, true));
    // The command is taken with the node type, so the first use of a command decides the control
    // type stored with its name.
    node.Add(Entry::Int(kPropCommand, static_cast<int32_t>(CommandOf(e, type))));
    return node;
  }
  if (e.name == "DropDownButton") {
    AllowAttributes(e, {"CommandName", "ApplicationModes"});
    Entry node = withSize(Entry::Node(kNodeDropDownButton));
    node.Add(Entry::Int(kPropCommand, static_cast<int32_t>(CommandOf(e, kNodeDropDownButton))));
    std::vector<const Element *> content;
    for (const auto &c : e.children) content.push_back(&c);
    node.Add(Menu(e, content, true));
    return node;
  }
  if (e.name == "SplitButton") {
    AllowAttributes(e, {"CommandName", "ApplicationModes"});
    Entry node = withSize(Entry::Node(kNodeSplitButton));
    node.Add(Entry::Int(kPropCommand, static_cast<int32_t>(CommandOf(e, kNodeSplitButton))));
    std::vector<const Element *> content;
    for (const auto &c : e.children) {
      if (c.name == "SplitButton.ButtonItem") {
        AllowAttributes(c, {});
        if (c.children.size() != 1) Fail(c, "<SplitButton.ButtonItem> holds one control");
        const Element &item = c.children[0];
        if (item.name != "Button" && item.name != "ToggleButton" && item.name != "CheckBox")
          Fail(item, "a split button's button item is a Button, ToggleButton or CheckBox");
        // The button item goes into the node at once, while the other children are only gathered.
        // Its array therefore comes before the menu, even if the markup has it last.
        node.Add(Entry::Array(kSlotButtonItem)).Add(Control(item, nullptr));
      } else {
        content.push_back(&c);
      }
    }
    node.Add(Menu(e, content, true));
    return node;
  }
  if (e.name == "ComboBox" || e.name == "DropDownGallery" || e.name == "InRibbonGallery" ||
      e.name == "SplitButtonGallery" || e.name == "DropDownColorPicker")
    return Gallery(e, e.name, sizeProps);
  // These two names get a message of their own; any other unknown element falls through to the
  // general one.
  if (e.name == "MenuGroup") Fail(e, "a menu group cannot stand here");
  if (e.name == "FontControl") Fail(e, "<FontControl> is not supported: use combo boxes and toggle buttons");
  Fail(e, "unknown control <" + e.name + ">");
}

Entry Compiler::GroupLayout(const Element &group, const std::vector<const Element *> &controls) {
  Entry layout = Entry::Node(kNodeGroupLayout);
  const std::string *defName = group.Find("SizeDefinition");
  // Without a size definition the controls follow in markup order with no size properties, and the
  // layout kind is 9, the same as for a definition that turns out to be plain.
  if (!defName) {
    layout.Add(Entry::Int(kPropLayoutKind, 9));
    layout.Add(Entry::Bool(kBoolNoSizeDefinition, false));
    Entry &arr = layout.Add(Entry::Array(kSlotChildren));
    for (const Element *c : controls) arr.Add(Control(*c, nullptr));
    return layout;
  }
  const auto it = sizeDefinitions_.find(*defName);
  if (it == sizeDefinitions_.end())
    Fail(group, "size definition " + *defName +
                    " is not defined in <Ribbon.SizeDefinitions> (the predefined "
                    "templates are not supported)");
  const SizeDefinition &def = it->second;
  // Controls are matched to the definition by position, so the counts must agree. The indexing of
  // sizes and ids further down depends on it.
  if (def.controlCount != static_cast<int>(controls.size()))
    Fail(group, "size definition " + def.name + " has " + std::to_string(def.controlCount) + " controls, the group " +
                    std::to_string(controls.size()));

  // Per-control sizes: the Large values, and which smaller sizes differ (2: Small only, 3: Medium and Small).
  std::vector<const Size3 *> sizes[3];
  // After this loop sizes[s][i] points to the appearance of control i in size s, or is null where
  // that size is absent or does not mention the control.
  for (int s = 0; s < 3; ++s) {
    sizes[s].assign(controls.size(), nullptr);
    if (def.sizes[s]) FindSizes(*def.sizes[s], sizes[s]);
  }
  bool plain = true;
  int separators = 0;
  for (int s = 0; s < 3; ++s) {
    if (!def.sizes[s]) continue;
    // One size with rows, groups, breaks or another order is enough to make the whole layout kind
    // 10 and have token arrays written.
    plain = plain && IsPlainFlow(*def.sizes[s], def.controlCount);
    separators = std::max(separators, CountSeparators(*def.sizes[s]));
  }
  layout.Add(Entry::Int(kPropLayoutKind, plain ? 9 : 10));
  Entry &arr = layout.Add(Entry::Array(kSlotChildren));
  for (size_t i = 0; i < controls.size(); ++i) {
    const Size3 *large = sizes[0][i];
    if (!large)
      Fail(group, "size definition " + def.name + " leaves control " + std::to_string(i + 1) + " out of Large");
    // Medium falls back to Large, and Small to Medium. With a small image given in Medium and no
    // Small size, Small has the small image as well.
    const Size3 *medium = sizes[1][i] ? sizes[1][i] : large;
    const Size3 *small = sizes[2][i] ? sizes[2][i] : medium;
    // Image visibility has a single boolean for all sizes, so a difference between them could not
    // be stored.
    if (medium->imageVisible != large->imageVisible || small->imageVisible != large->imageVisible)
      Fail(group, "an image shown in one size and hidden in another is not supported");
    std::vector<Entry> props;
    props.push_back(Entry::Bool(kBoolImageLarge, large->imageLarge));
    // A large image in Large and Medium with a small one in Small gives 2. If Medium already has
    // the small image, the value is 3.
    if (medium->imageLarge != large->imageLarge)
      props.push_back(Entry::Int(kPropImageSizes, 3));
    else if (small->imageLarge != large->imageLarge)
      props.push_back(Entry::Int(kPropImageSizes, 2));
    if (medium->labelVisible != large->labelVisible)
      props.push_back(Entry::Int(kPropLabelSizes, 3));
    else if (small->labelVisible != large->labelVisible)
      props.push_back(Entry::Int(kPropLabelSizes, 2));
    else
      props.push_back(Entry::Bool(kBoolLabelVisible, large->labelVisible));
    props.push_back(Entry::Bool(kBoolImageVisible, large->imageVisible));
    arr.Add(Control(*controls[i], &props));
  }
  // The sizes share one set of separator nodes, so there are as many as the size with the most
  // separators needs.
  for (int k = 0; k < separators; ++k) arr.Add(Entry::Node(kNodeSeparator));
  if (!plain) {
    // Commands are read back from the finished nodes, so ids[i] belongs to control i. Only direct
    // properties count, which leaves out the commands of menu items, and separator nodes have
    // none. This has to happen before token arrays are added to the layout, since that may move
    // the array arr refers to.
    std::vector<uint32_t> ids;
    for (const auto &c : arr.children)
      for (const auto &p : c.children)
        if (p.kind == Entry::kInt && p.type == kPropCommand) ids.push_back(static_cast<uint32_t>(p.value));
    static const uint8_t kSlots[] = {kSlotLayoutLarge, kSlotLayoutMedium, kSlotLayoutSmall};
    for (int s = 0; s < 3; ++s) {
      if (!def.sizes[s]) continue;
      Tokens(*def.sizes[s], ids, true, layout.Add(Entry::Array(kSlots[s])));
    }
  }
  return layout;
}

Entry Compiler::Group(const Element &group, const std::map<uint32_t, int32_t> &scaling) {
  if (group.name != "Group") Fail(group, "a tab holds <Group> elements");
  AllowAttributes(group, {"CommandName", "SizeDefinition", "ApplicationModes"});
  Entry node = Entry::Node(kNodeGroup);
  AddApplicationModes(group, node);
  const uint32_t id = CommandOf(group, kNodeGroup);
  node.Add(Entry::Int(kPropCommand, static_cast<int32_t>(id)));
  // A group that the scaling policy does not mention gets no scaling property.
  if (const auto it = scaling.find(id); it != scaling.end()) node.Add(Entry::Int(kPropScaling, it->second));
  std::vector<const Element *> controls;
  for (const auto &c : group.children) {
    if (c.name == "Group.SizeDefinition") Fail(c, "give a group's size definition by name");
    controls.push_back(&c);
  }
  node.Add(Entry::Array(kSlotChildren)).Add(GroupLayout(group, controls));
  return node;
}

Entry Compiler::Tab(const Element &tab) {
  if (tab.name != "Tab") Fail(tab, "<" + tab.name + "> cannot stand among tabs");
  AllowAttributes(tab, {"CommandName", "ApplicationModes"});
  Entry node = Entry::Node(kNodeTab);
  AddApplicationModes(tab, node);
  node.Add(Entry::Int(kPropCommand, static_cast<int32_t>(CommandOf(tab, kNodeTab))));
  // Scaling: a group's nibbles are the 1-based positions of the steps that take it to Medium, Small and Popup.
  std::map<uint32_t, int32_t> scaling;
  // Groups are only gathered in this loop and built after it, because the policy may stand behind
  // them in the markup and Group needs the finished scaling map.
  std::vector<const Element *> groups;
  for (const auto &c : tab.children) {
    if (c.name != "Tab.ScalingPolicy") {
      groups.push_back(&c);
      continue;
    }
    AllowAttributes(c, {});
    if (c.children.size() != 1 || c.children[0].name != "ScalingPolicy")
      Fail(c, "<Tab.ScalingPolicy> holds one <ScalingPolicy>");
    const Element &policy = c.children[0];
    AllowAttributes(policy, {});
    int position = 0;
    for (const auto &s : policy.children) {
      if (s.name != "Scale") Fail(s, "<ScalingPolicy> holds <Scale> elements (ideal sizes are not supported)");
      AllowAttributes(s, {"Group", "Size"});
      ++position;
      // A position has to fit in the four bits of its nibble.
      if (position > 15) Fail(s, "a scaling policy has at most 15 steps");
      // Resolve is used and not CommandOf, so that a mention in the policy is not taken as the
      // first use of the group's command.
      const uint32_t gid = Resolve(s, Required(s, "Group"));
      // The number is the shift of the nibble. Large and Popup both give 0 and are told apart by
      // the name below; a Large step counts as a position but sets no nibble.
      const int size =
          Choice(s, "Size", Required(s, "Size"), {{"Large", 0}, {"Medium", 8}, {"Small", 4}, {"Popup", 0}});
      // If the steps are A to Medium, B to Medium, A to Small and A to Popup, they have positions
      // 1 to 4, and the result is 0x134 for A and 0x200 for B. The nibble is cleared before it is
      // set, so a repeated step replaces the earlier position.
      int32_t &v = scaling[gid];
      if (Required(s, "Size") == "Popup")
        v = (v & ~0xF) | position;
      else if (size)
        v = (v & ~(0xF << size)) | (position << size);
    }
  }
  // Stored out of line, so all the groups count as a 5-byte pointer in the tab's 16-bit size.
  Entry &arr = node.Add(Entry::Array(kSlotChildren, true));
  for (const Element *g : groups) arr.Add(Group(*g, scaling));
  return node;
}

// Null stands for a menu left out of the markup and gives a node with a generated command. The
// three out-of-line arrays are written in either case and stay empty where there is nothing to
// hold.
Entry Compiler::ApplicationMenu(const Element *menu) {
  Entry node = Entry::Node(kNodeApplicationMenu);
  uint32_t id;
  const Element *recent = nullptr;
  std::vector<const Element *> groups;
  if (menu) {
    AllowAttributes(*menu, {"CommandName"});
    id = CommandOf(*menu, kNodeApplicationMenu);
    for (const auto &c : menu->children) {
      if (c.name == "ApplicationMenu.RecentItems") {
        AllowAttributes(c, {});
        if (c.children.size() != 1 || c.children[0].name != "RecentItems")
          Fail(c, "<ApplicationMenu.RecentItems> holds one <RecentItems>");
        recent = &c.children[0];
      } else if (c.name == "MenuGroup") {
        groups.push_back(&c);
      } else {
        Fail(c, "the application menu holds menu groups and recent items");
      }
    }
  } else {
    id = Internal(kNodeApplicationMenu, true);
  }
  node.Add(Entry::Int(kPropCommand, static_cast<int32_t>(id)));
  node.Add(Entry::Bool(kBoolMenuFlag, true));
  node.Add(Entry::Int(kPropInstance, 0));
  Entry &items = node.Add(Entry::Array(kSlotChildren, true));
  for (const Element *g : groups) items.Add(MenuGroup(*g));
  Entry &recentArr = node.Add(Entry::Array(kSlotButtonItem, true));
  if (recent) {
    AllowAttributes(*recent, {"CommandName", "MaxCount", "EnablePinning"});
    // Without attributes the list has ten slots that can be pinned.
    int32_t count = 10;
    bool pinning = true;
    if (const std::string *v = recent->Find("MaxCount")) count = Integer(*recent, "MaxCount", *v, 1, 20);
    if (const std::string *v = recent->Find("EnablePinning")) pinning = Boolean(*recent, "EnablePinning", *v);
    Entry group = Entry::Node(kNodeMenuGroup);
    group.Add(Entry::Int(kPropInstance, 0));
    group.Add(Entry::Word(kPropLayoutKind, 0x2B, kStandardItems));
    group.Add(Entry::Int(kPropCommand, static_cast<int32_t>(CommandOf(*recent, kNodeMenuGroup))));
    Entry &slots = group.Add(Entry::Array(kSlotChildren));
    // All slots share one command and differ by instance, counted from 1. The index is keyed by
    // command and instance, so each slot keeps its own entry, while Use records the shared command
    // name just once.
    for (int32_t k = 1; k <= count; ++k) {
      Entry slot = Entry::Node(kNodeRecentItem);
      slot.Add(Entry::Int(kPropInstance, k));
      slot.Add(Entry::Bool(kBoolEnablePinning, pinning));
      slot.Add(Entry::Bool(kBoolRecentItem, true));
      Use(kRecentItemCommand, kNodeRecentItem, std::to_string(kRecentItemCommand));
      slot.Add(Entry::Int(kPropCommand, kRecentItemCommand));
      slots.Add(std::move(slot));
    }
    recentArr.Add(std::move(group));
  }
  node.Add(Entry::Array(kSlotAppMenuThird, true));
  return node;
}

Entry Compiler::QuickAccessToolbar(const Element *qat) {
  Entry node = Entry::Node(kNodeQuickAccessToolbar);
  const Element *defaults = nullptr;
  uint32_t id;
  if (qat) {
    AllowAttributes(*qat, {"CommandName"});
    id = CommandOf(*qat, kNodeQuickAccessToolbar);
    for (const auto &c : qat->children) {
      if (c.name != "QuickAccessToolbar.ApplicationDefaults")
        Fail(c, "<QuickAccessToolbar> has no child <" + c.name + ">");
      AllowAttributes(c, {});
      defaults = &c;
    }
  } else {
    // No label is asked for here, unlike for a generated application menu or tab.
    id = Internal(kNodeQuickAccessToolbar, false);
  }
  node.Add(Entry::Int(kPropCommand, static_cast<int32_t>(id)));

  // The customize menu the framework fills itself.
  auto named = [&](uint16_t type, uint32_t cmd) {
    Use(cmd, type, std::to_string(cmd));
    Entry n = Entry::Node(type);
    n.Add(Entry::Int(kPropCommand, static_cast<int32_t>(cmd)));
    return n;
  };
  Entry customize = named(kNodeDropDownButton, kQatCustomize);
  customize.Add(Entry::Bool(kBoolLabelVisible, false));
  customize.Add(Entry::Bool(kBoolMenuFlag, true));
  Entry &groups = customize.Add(Entry::Array(kSlotChildren));
  Entry list = named(kNodeMenuGroup, kQatCustomizeGroup);
  list.Add(Entry::Word(kPropLayoutKind, 0x2B, kStandardItems));
  Entry &listItems = list.Add(Entry::Array(kSlotChildren));
  // Nineteen items, with instances 0 to 19 except 12. They share one command, so the instance is
  // what keeps them apart in the index.
  for (int k = 0; k <= 19; ++k) {
    if (k == 12) continue;
    Entry item = named(kNodeToggleButton, kQatCustomizeItem);
    item.Add(Entry::Int(kPropInstance, k));
    listItems.Add(std::move(item));
  }
  groups.Add(std::move(list));
  Entry more = Entry::Node(kNodeMenuGroup);
  more.Add(Entry::Word(kPropLayoutKind, 0x2B, kStandardItems));
  Entry &moreItems = more.Add(Entry::Array(kSlotChildren));
  Entry minimize = named(kNodeButton, kQatMinimize);
  minimize.Add(Entry::Int(kPropInstance, 0));
  moreItems.Add(std::move(minimize));
  Entry moreCommands = named(kNodeButton, kQatMoreCommands);
  moreCommands.Add(Entry::Int(kPropUnknown33, 0));
  moreItems.Add(std::move(moreCommands));
  groups.Add(std::move(more));
  Entry below = Entry::Node(kNodeMenuGroup);
  below.Add(Entry::Word(kPropLayoutKind, 0x2B, kStandardItems));
  Entry belowItem = named(kNodeToggleButton, kQatBelowRibbon);
  belowItem.Add(Entry::Bool(kBoolIsCheckBox, true));
  below.Add(Entry::Array(kSlotChildren)).Add(std::move(belowItem));
  groups.Add(std::move(below));
  // The finished menu is moved in last; the references into it, such as groups, must not be used
  // after this.
  node.Add(Entry::Array(kSlotQatContent)).Add(std::move(customize));

  // The toolbar's own default commands follow the customize menu.
  if (defaults) {
    Entry &items = node.Add(Entry::Array(kSlotChildren));
    for (const auto &c : defaults->children) {
      if (c.name != "Button" && c.name != "ToggleButton" && c.name != "CheckBox")
        Fail(c, "the quick access toolbar's defaults are buttons, toggle buttons or check boxes");
      items.Add(Control(c, nullptr));
    }
  }
  return node;
}

Entry Compiler::ContextPopups(const Element &popup) {
  AllowAttributes(popup, {});
  Entry arr = Entry::Array(kSlotContextPopups);
  // Mini toolbars become nodes of their own, and maps refer to them by number. Context menus are
  // only remembered here, and their groups are built inside each map that names them.
  std::map<std::string, uint32_t> toolbars;
  std::map<std::string, const Element *> menus;
  const Element *maps = nullptr;
  for (const auto &part : popup.children) {
    AllowAttributes(part, {});
    if (part.name == "ContextPopup.MiniToolbars") {
      for (const auto &t : part.children) {
        if (t.name != "MiniToolbar") Fail(t, "<ContextPopup.MiniToolbars> holds <MiniToolbar> elements");
        AllowAttributes(t, {"Name"});
        const std::string &name = Required(t, "Name");
        if (toolbars.count(name)) Fail(t, "mini toolbar " + name + " is defined twice");
        // The size before insertion makes the numbers run from 64000 upwards in markup order. Use
        // is called directly as these numbers are not declared commands.
        const uint32_t id = kFirstMiniToolbar + static_cast<uint32_t>(toolbars.size());
        toolbars[name] = id;
        Use(id, kNodeMiniToolbar, std::to_string(id));
        Entry node = Entry::Node(kNodeMiniToolbar);
        node.Add(Entry::Int(kPropCommand, static_cast<int32_t>(id)));
        Entry &groups = node.Add(Entry::Array(kSlotChildren));
        for (const auto &g : t.children) {
          if (g.name != "MenuGroup") Fail(g, "a mini toolbar holds <MenuGroup> elements");
          groups.Add(MenuGroup(g));
        }
        arr.Add(std::move(node));
      }
    } else if (part.name == "ContextPopup.ContextMenus") {
      for (const auto &m : part.children) {
        if (m.name != "ContextMenu") Fail(m, "<ContextPopup.ContextMenus> holds <ContextMenu> elements");
        AllowAttributes(m, {"Name"});
        const std::string &name = Required(m, "Name");
        if (menus.count(name)) Fail(m, "context menu " + name + " is defined twice");
        for (const auto &g : m.children)
          if (g.name != "MenuGroup") Fail(g, "a context menu holds <MenuGroup> elements");
        menus[name] = &m;
      }
    } else if (part.name == "ContextPopup.ContextMaps") {
      maps = &part;
    } else {
      Fail(part, "<ContextPopup> has no child <" + part.name + ">");
    }
  }
  // Handled after the loop, so the maps may stand before the toolbars and menus they name.
  if (maps) {
    for (const auto &m : maps->children) {
      if (m.name != "ContextMap") Fail(m, "<ContextPopup.ContextMaps> holds <ContextMap> elements");
      AllowAttributes(m, {"CommandName", "MiniToolbar", "ContextMenu"});
      Entry node = Entry::Node(kNodeContextMap);
      if (const std::string *t = m.Find("MiniToolbar")) {
        const auto it = toolbars.find(*t);
        if (it == toolbars.end()) Fail(m, "unknown mini toolbar " + *t);
        node.Add(Entry::Int(kPropLayoutKind, static_cast<int32_t>(it->second)));
      }
      node.Add(Entry::Int(kPropCommand, static_cast<int32_t>(CommandOf(m, kNodeContextMap))));
      if (const std::string *c = m.Find("ContextMenu")) {
        const auto it = menus.find(*c);
        if (it == menus.end()) Fail(m, "unknown context menu " + *c);
        Entry &groups = node.Add(Entry::Array(kSlotChildren));
        // A menu named by two maps is built twice, with the same commands. WriteBml then keeps the
        // node with the lowest offset in the index.
        for (const auto &g : it->second->children) groups.Add(MenuGroup(g));
      }
      arr.Add(std::move(node));
    }
  }
  return arr;
}

Document Compiler::Run(const Element &app) {
  AllowAttributes(app, {});
  const Element *commands = nullptr;
  const Element *views = nullptr;
  // Only finds the two parts, so they may come in either order; a second one of the same name
  // falls through to the error.
  for (const auto &c : app.children) {
    if (c.name == "Application.Commands" && !commands)
      commands = &c;
    else if (c.name == "Application.Views" && !views)
      views = &c;
    else
      Fail(c, "<Application> has no child <" + c.name + "> (or it is given twice)");
  }
  // Has to come before all views. Without a commands section every command name used in the views
  // is unknown.
  if (commands) ReadCommands(*commands);
  if (!views) Fail(app, "<Application.Views> is missing");
  AllowAttributes(*views, {});

  const Element *ribbon = nullptr;
  const Element *popup = nullptr;
  for (const auto &v : views->children) {
    if (v.name == "Ribbon" && !ribbon)
      ribbon = &v;
    else if (v.name == "ContextPopup" && !popup)
      popup = &v;
    else
      Fail(v, "<Application.Views> has no child <" + v.name + "> (or it is given twice)");
  }
  if (!ribbon) Fail(*views, "<Ribbon> is missing");
  AllowAttributes(*ribbon, {"Name"});

  Document doc;
  Entry &root = doc.root;
  root.Add(Entry::Word(kPropInstance, 0x09, "Small"));
  const Element *appMenu = nullptr;
  const Element *qat = nullptr;
  bool haveAppMenu = false, haveTabs = false;
  // A first pass for the size definitions alone, because tabs built in the second pass need them
  // even if they are defined further down.
  for (const auto &part : ribbon->children)
    if (part.name == "Ribbon.SizeDefinitions") ReadSizeDefinitions(part);
  for (const auto &part : ribbon->children) {
    if (part.name == "Ribbon.SizeDefinitions") continue;
    AllowAttributes(part, {});
    if (part.name == "Ribbon.Tabs") {
      if (haveTabs) Fail(part, "<Ribbon.Tabs> is given twice");
      haveTabs = !part.children.empty();
      // Tabs, contextual tabs, the application menu and the help button enter the root in the
      // order the markup has them.
      Entry &tabs = root.Add(Entry::Array(kSlotTabs));
      for (const auto &t : part.children) tabs.Add(Tab(t));
    } else if (part.name == "Ribbon.ContextualTabs") {
      Entry &sets = root.Add(Entry::Array(kSlotContextualTabs));
      for (const auto &g : part.children) {
        if (g.name != "TabGroup") Fail(g, "<Ribbon.ContextualTabs> holds <TabGroup> elements");
        AllowAttributes(g, {"CommandName"});
        Entry node = Entry::Node(kNodeTabGroup);
        node.Add(Entry::Int(kPropCommand, static_cast<int32_t>(CommandOf(g, kNodeTabGroup))));
        Entry &tabs = node.Add(Entry::Array(kSlotChildren));
        for (const auto &t : g.children) tabs.Add(Tab(t));
        sets.Add(std::move(node));
      }
    } else if (part.name == "Ribbon.ApplicationMenu") {
      if (haveAppMenu || part.children.size() != 1 || part.children[0].name != "ApplicationMenu")
        Fail(part, "<Ribbon.ApplicationMenu> holds one <ApplicationMenu>, once");
      haveAppMenu = true;
      appMenu = &part.children[0];
      root.Add(Entry::Array(kSlotApplicationMenu)).Add(ApplicationMenu(appMenu));
    } else if (part.name == "Ribbon.QuickAccessToolbar") {
      if (qat || part.children.size() != 1 || part.children[0].name != "QuickAccessToolbar")
        Fail(part, "<Ribbon.QuickAccessToolbar> holds one <QuickAccessToolbar>, once");
      // Only remembered here. The toolbar is built after the loop, behind the other parts and
      // wherever the markup has it.
      qat = &part.children[0];
    } else if (part.name == "Ribbon.HelpButton") {
      if (part.children.size() != 1 || part.children[0].name != "HelpButton")
        Fail(part, "<Ribbon.HelpButton> holds one <HelpButton>");
      const Element &help = part.children[0];
      AllowAttributes(help, {"CommandName"});
      Entry node = Entry::Node(kNodeButton);
      node.Add(Entry::Int(kPropCommand, static_cast<int32_t>(CommandOf(help, kNodeButton))));
      root.Add(Entry::Array(kSlotHelpButton)).Add(std::move(node));
    } else {
      Fail(part, "<Ribbon> has no child <" + part.name + ">");
    }
  }
  // The missing parts are filled in as menu, tab and toolbar, and the generated numbers follow
  // that order: with all three left out they are 61000, 61001 and 61002.
  if (!haveAppMenu) root.Add(Entry::Array(kSlotApplicationMenu)).Add(ApplicationMenu(nullptr));
  if (!haveTabs) {
    Entry tab = Entry::Node(kNodeTab);
    tab.Add(Entry::Int(kPropCommand, static_cast<int32_t>(Internal(kNodeTab, true))));
    tab.Add(Entry::Array(kSlotChildren, true));
    root.Add(Entry::Array(kSlotTabs)).Add(std::move(tab));
  }
  root.Add(QuickAccessToolbar(qat));
  if (popup) root.Add(ContextPopups(*popup));

  // Commands without numbered resources do not appear in the table. They can still have a command
  // name, since names come from use and not from declaration.
  for (const auto &c : commands_)
    if (!c.resources.empty()) doc.commands.push_back({c.id, c.resources});
  for (auto &r : internalResources_) doc.commands.push_back(std::move(r));
  // Names go out in reverse, so the command used last stands first.
  doc.names.assign(created_.rbegin(), created_.rend());
  return doc;
}

}  // namespace

// A new Compiler for each call keeps counters and tables of one document out of the next. The
// source name serves only for error messages.
Document Compile(const Element &application, const std::string &source) { return Compiler(source).Run(application); }

std::vector<uint8_t> CompileFile(const std::string &path) {
  const Element app = ReadMarkupFile(path);
  // The path doubles as the source name, so messages read as path, line and text. Errors of all
  // three steps reach the caller as exceptions.
  return WriteBml(Compile(app, path));
}

}  // namespace qkrib
