// Tests of the markup compiler beyond the golden vectors: refused markup with its messages, and the parts no
// vector shows (help button, toolbar defaults, unnamed commands, resource numbering, application modes, limits).
#include <gtest/gtest.h>

#include "reader.h"
#include "testutil.h"

using namespace qkrib;
using namespace qkrib::test;

namespace {

// The tests below check these numbers as bare literals: 11 stands for Grp, 12 for A and 13 for B,
// so a change here has to be carried into them. The line break at the end counts towards the line
// that NamesTheLineOfTheFault expects.
const char kCommands[] =
    "<Command Name='Tab' Id='10'/><Command Name='Grp' Id='11'/><Command Name='A' Id='12'/>"
    "<Command Name='B' Id='13'/>\n";

// Wraps the given controls in one tab with one group; extra goes between the opening Ribbon tag
// and the tabs. The frame itself holds no line breaks, so the lines of the result depend on what
// the caller passes in.
std::string OneGroup(const std::string &controls, const std::string &extra = "") {
  return "<Ribbon>" + extra + "<Ribbon.Tabs><Tab CommandName='Tab'><Group CommandName='Grp'>" + controls +
         "</Group></Tab></Ribbon.Tabs></Ribbon>";
}

// One refused markup. The field what labels the case in the failure output; message is a piece
// that must occur somewhere in the error, not its whole text.
struct RefusedCase {
  const char *what;
  std::string markup;
  const char *message;
};

TEST(CompilerRefuses, MarkupItCannotCompileFaithfully) {
  // The cases with a faulty command declare neither Tab nor Grp, although OneGroup refers to both.
  // They therefore also hold the compiler to reporting the command's fault ahead of an unknown
  // command in the views. Ranges are tried one step outside: 1 and 60000 for command numbers, 0
  // for resource numbers and for MaxCount.
  const RefusedCase cases[] = {
      {"not well-formed", "<Application xmlns='http://schemas.microsoft.com/windows/2009/Ribbon'>\n<Oops>",
       "test.xml:2: not well-formed XML"},
      {"foreign root", "<Application xmlns='urn:other'/>", "the root must be <Application"},
      {"unknown command", Markup(kCommands, OneGroup("<Button CommandName='Nope'/>")), "unknown command Nope"},
      {"name twice", Markup("<Command Name='A' Id='12'/><Command Name='A' Id='13'/>", OneGroup("")),
       "command A is declared twice"},
      {"number twice", Markup("<Command Name='A' Id='12'/><Command Name='B' Id='12'/>", OneGroup("")),
       "command number 12 is declared twice"},
      {"number 1", Markup("<Command Name='A' Id='1'/>", OneGroup("")), "is not a number from 2 to 59999"},
      {"number 60000", Markup("<Command Name='A' Id='60000'/>", OneGroup("")), "is not a number from 2 to 59999"},
      {"number with junk", Markup("<Command Name='A' Id='12x'/>", OneGroup("")), "\"12x\" is not a number"},
      {"no number", Markup("<Command Name='A'/>", OneGroup("")), "needs the attribute Id"},
      {"unknown attribute", Markup(kCommands, OneGroup("<Button CommandName='A' Size='Large'/>")),
       "<Button> has no attribute Size"},
      {"unknown control", Markup(kCommands, OneGroup("<Knob CommandName='A'/>")), "unknown control <Knob>"},
      {"font control", Markup(kCommands, OneGroup("<FontControl CommandName='A'/>")), "<FontControl> is not supported"},
      {"label twice",
       Markup("<Command Name='A' Id='12'><Command.LabelTitle><String Id='1'/></Command.LabelTitle>"
              "<Command.LabelTitle><String Id='2'/></Command.LabelTitle></Command>",
              ""),
       "<Command.LabelTitle> is given twice"},
      {"resource number 0",
       Markup("<Command Name='A' Id='12'><Command.Keytip><String Id='0'/></Command.Keytip></Command>", ""),
       "is not a number from 1 to 65535"},
      {"predefined size template",
       Markup(kCommands,
              "<Ribbon><Ribbon.Tabs><Tab CommandName='Tab'><Group CommandName='Grp' SizeDefinition='OneButton'>"
              "<Button CommandName='A'/></Group></Tab></Ribbon.Tabs></Ribbon>"),
       "the predefined templates are not supported"},
      {"menu groups mixed with items",
       Markup(kCommands, OneGroup("<SplitButton CommandName='A'><MenuGroup><Button CommandName='B'/></MenuGroup>"
                                  "<Button CommandName='B'/></SplitButton>")),
       "<SplitButton> mixes menu groups and bare items"},
      {"boolean", Markup(kCommands, OneGroup("<ComboBox CommandName='A' IsEditable='yes'/>")),
       "IsEditable \"yes\" is neither true nor false"},
      {"choice", Markup(kCommands, OneGroup("<DropDownGallery CommandName='A' TextPosition='Middle'/>")),
       "TextPosition \"Middle\" is not one of Bottom, Right, Top, Left, Overlap, Hide"},
      {"recent items count",
       Markup(kCommands + std::string("<Command Name='M' Id='14'/><Command Name='R' Id='15'/>"),
              "<Ribbon><Ribbon.ApplicationMenu><ApplicationMenu CommandName='M'><ApplicationMenu.RecentItems>"
              "<RecentItems CommandName='R' MaxCount='0'/></ApplicationMenu.RecentItems></ApplicationMenu>"
              "</Ribbon.ApplicationMenu></Ribbon>"),
       "MaxCount \"0\" is not a number from 1 to 20"},
      {"no views", "<Application xmlns='http://schemas.microsoft.com/windows/2009/Ribbon'/>",
       "<Application.Views> is missing"},
  };
  for (const auto &c : cases) {
    // An absent piece makes find return npos. EXPECT_NE lets the loop go on after a failure, so
    // one run shows all failing cases; the streamed text is evaluated on failure alone, which is
    // when the markup is compiled a second time.
    EXPECT_NE(std::string::npos, CompileError(c.markup).find(c.message)) << c.what << ": " << CompileError(c.markup);
  }
}

TEST(CompilerRefuses, SizeDefinitionWhoseControlCountDiffersFromTheGroup) {
  // S1 describes a single control, while the group that uses it holds two buttons. Both counts
  // must appear in the message: 1 from here, 2 from the group.
  const std::string sizes =
      "<Ribbon.SizeDefinitions><SizeDefinition Name='S1'><GroupSizeDefinition Size='Large'>"
      "<ControlSizeDefinition ImageSize='Large'/></GroupSizeDefinition></SizeDefinition></Ribbon.SizeDefinitions>";
  const std::string views = "<Ribbon>" + sizes +
                            "<Ribbon.Tabs><Tab CommandName='Tab'><Group CommandName='Grp' SizeDefinition='S1'>"
                            "<Button CommandName='A'/><Button CommandName='B'/></Group></Tab></Ribbon.Tabs></Ribbon>";
  EXPECT_NE(std::string::npos,
            CompileError(Markup(kCommands, views)).find("size definition S1 has 1 controls, the group 2"))
      << CompileError(Markup(kCommands, views));
}

TEST(CompilerRefuses, NamesTheLineOfTheFault) {
  const std::string xml = Markup(kCommands, OneGroup("\n\n<Button CommandName='Nope'/>"));
  // The commands stand on line 3, the views start on line 6; the button two lines further down.
  EXPECT_EQ(0u, CompileError(xml).find("test.xml:8: unknown command Nope")) << CompileError(xml);
}

// Children of a node that are nodes, in order.
std::vector<const Entry *> Nodes(const Entry &e) {
  // The pointers lead into e.children, so they hold as long as the entry lives and its children
  // are not changed. Arrays and properties are left out.
  std::vector<const Entry *> out;
  for (const auto &c : e.children)
    if (c.kind == Entry::kNode) out.push_back(&c);
  return out;
}

// Finds the name entry by command number and gives nullptr when there is none, which some tests
// expect as the right result. The pointer leads into doc.names, so the document must outlive it.
const CommandName *NameOf(const Document &doc, uint32_t id) {
  for (const auto &n : doc.names)
    if (n.id == id) return &n;
  return nullptr;
}

TEST(Compiler, HelpButtonIsARootSlotWithOneButton) {
  const std::string views =
      "<Ribbon><Ribbon.HelpButton><HelpButton CommandName='A'/></Ribbon.HelpButton>"
      "<Ribbon.Tabs><Tab CommandName='Tab'/></Ribbon.Tabs></Ribbon>";
  // The result is kept in a variable because help points into its tree; the ASSERT lines then stop
  // the test before a null pointer or an empty array is touched.
  const ReadResult r = ReadBml(CompileText(Markup(kCommands, views)));
  const Entry *help = FindArray(r.doc.root, kSlotHelpButton);
  ASSERT_NE(nullptr, help);
  ASSERT_EQ(1u, help->children.size());
  EXPECT_EQ(kNodeButton, help->children[0].type);
  EXPECT_EQ(12, CommandOfNode(help->children[0]));
  // Markup order: the help button before the tabs, then the internal application menu, then the toolbar.
  std::vector<int> slots;
  // Collects the root's arrays in file order. The toolbar does not show up in this list because it
  // is a node in the root, not an array. The application menu does, although the markup declares
  // none.
  for (const auto &c : r.doc.root.children)
    if (c.kind == Entry::kArray) slots.push_back(c.type);
  EXPECT_EQ((std::vector<int>{kSlotHelpButton, kSlotTabs, kSlotApplicationMenu}), slots);
}

TEST(Compiler, ToolbarDefaultsFollowTheCustomizeMenuUnderTheUsersCommand) {
  const std::string views =
      "<Ribbon><Ribbon.QuickAccessToolbar><QuickAccessToolbar CommandName='Grp'>"
      "<QuickAccessToolbar.ApplicationDefaults><Button CommandName='A'/><ToggleButton CommandName='B'/>"
      "</QuickAccessToolbar.ApplicationDefaults></QuickAccessToolbar></Ribbon.QuickAccessToolbar>"
      "<Ribbon.Tabs><Tab CommandName='Tab'/></Ribbon.Tabs></Ribbon>";
  const ReadResult r = ReadBml(CompileText(Markup(kCommands, views)));
  const Entry *qat = nullptr;
  // The toolbar is looked for among the root's nodes; FindArray would not find it, as it is no
  // array.
  for (const Entry *n : Nodes(r.doc.root))
    if (n->type == kNodeQuickAccessToolbar) qat = n;
  ASSERT_NE(nullptr, qat);
  EXPECT_EQ(11, CommandOfNode(*qat));
  // The toolbar has two arrays: kSlotQatContent with the customize menu under the framework's
  // number 65164, and kSlotChildren with the defaults from the markup, whose node types follow the
  // element names and whose order is that of the markup.
  const Entry *customize = FindArray(*qat, kSlotQatContent);
  ASSERT_NE(nullptr, customize);
  ASSERT_EQ(1u, customize->children.size());
  EXPECT_EQ(65164, CommandOfNode(customize->children[0]));
  const Entry *defaults = FindArray(*qat, kSlotChildren);
  ASSERT_NE(nullptr, defaults);
  ASSERT_EQ(2u, defaults->children.size());
  EXPECT_EQ(kNodeButton, defaults->children[0].type);
  EXPECT_EQ(12, CommandOfNode(defaults->children[0]));
  EXPECT_EQ(kNodeToggleButton, defaults->children[1].type);
  EXPECT_EQ(13, CommandOfNode(defaults->children[1]));
  // The user's toolbar needs no internal command; only the application menu is internal here.
  EXPECT_EQ(nullptr, NameOf(r.doc, 61001));
  // The markup has no application menu, so the compiler makes one under 61000. Its toolbar
  // counterpart 61001 is absent because the markup gives the toolbar the command Grp.
  ASSERT_NE(nullptr, NameOf(r.doc, 61000));
  EXPECT_EQ(kNodeApplicationMenu, NameOf(r.doc, 61000)->controlType);
}

TEST(Compiler, UnnamedCommandIsReferredToByNumberAndNamedByIt) {
  const std::string commands =
      "<Command Name='Tab' Id='10'/><Command Name='Grp' Id='11'/>"
      "<Command Id='34'><Command.LabelTitle><String Id='60754' Content='x'/></Command.LabelTitle></Command>"
      "<Command Id='35'><Command.LabelTitle><String Id='60755' Content='y'/></Command.LabelTitle></Command>";
  const ReadResult r = ReadBml(CompileText(Markup(commands, OneGroup("<Button CommandName='34'/>"))));
  ASSERT_NE(nullptr, NameOf(r.doc, 34));
  EXPECT_EQ("34", NameOf(r.doc, 34)->text);
  EXPECT_EQ(kNodeButton, NameOf(r.doc, 34)->controlType);
  EXPECT_EQ(nullptr, NameOf(r.doc, 35)) << "an unused command has no name entry";
  // Having a resource decides about an entry here, not being used: 35 stands in no view but has a
  // label, while Tab and Grp are used and have no resource, so they are missing.
  ASSERT_EQ(3u, r.doc.commands.size()) << "34, 35 and the internal application menu";
  EXPECT_EQ(34u, r.doc.commands[0].id);
  EXPECT_EQ(35u, r.doc.commands[1].id);
  // A named command cannot be reached by its number.
  const std::string named = "<Command Name='Tab' Id='10'/><Command Name='Grp' Id='11'/><Command Name='A' Id='12'/>";
  // Command A has the number 12, yet a reference to "12" fails: a number serves as a reference for
  // commands without a Name.
  EXPECT_NE(std::string::npos,
            CompileError(Markup(named, OneGroup("<Button CommandName='12'/>"))).find("unknown command 12"));
}

TEST(Compiler, OnlyNumberedResourcesEnterTheTable) {
  // Texts without a number (attribute form or String without Id) have no resource of their own: no entry, and
  // the internal application menu gets no generated label either.
  const std::string unnumbered =
      "<Command Name='Tab' Id='10' LabelTitle='T'/><Command Name='Grp' Id='11'>"
      "<Command.LabelTitle><String Content='G'/></Command.LabelTitle></Command>";
  EXPECT_TRUE(ReadBml(CompileText(Markup(unnumbered, OneGroup("")))).doc.commands.empty());

  // With numbered resources the internal label takes the first generated number the markup does not use.
  const std::string numbered =
      "<Command Name='Tab' Id='10'><Command.LabelTitle><String Id='60001' Content='T'/></Command.LabelTitle>"
      "<Command.LargeImages><Image Id='300' MinDPI='120'/><Image Id='301'/></Command.LargeImages>"
      "<Command.Keytip><String Id='302' Content='K'/></Command.Keytip></Command><Command Name='Grp' Id='11'/>";
  const ReadResult r = ReadBml(CompileText(Markup(numbered, OneGroup(""))));
  // The two entries are Tab and the internal application menu; Grp has no resource and gets none.
  ASSERT_EQ(2u, r.doc.commands.size());
  const auto &tab = r.doc.commands[0].resources;
  ASSERT_EQ(4u, tab.size());
  EXPECT_EQ(kResLabelTitle, tab[0].kind);
  EXPECT_EQ(kResKeytip, tab[1].kind) << "keytip before images whatever the markup order";
  EXPECT_EQ(kResLargeImage, tab[2].kind);
  EXPECT_EQ(120, tab[2].minDpi);
  EXPECT_EQ(96, tab[3].minDpi) << "MinDPI defaults to 96";
  EXPECT_EQ(61000u, r.doc.commands[1].id);
  ASSERT_EQ(1u, r.doc.commands[1].resources.size());
  // This is a resource number, unlike the command number 61000 above. Tab's label already holds
  // 60001, so the generated label moves on to 60002.
  EXPECT_EQ(60002u, r.doc.commands[1].resources[0].id);
}

TEST(Compiler, ApplicationModesBecomeABitMaskBeforeTheCommand) {
  const ReadResult r =
      ReadBml(CompileText(Markup(kCommands, OneGroup("<Button CommandName='A' ApplicationModes='0,2'/>"))));
  // Tab -> out-of-line groups -> group -> layout -> controls.
  const Entry &tab = FindArray(r.doc.root, kSlotTabs)->children[0];
  // Each step takes the first child, as the markup has one tab, one group and one button. The
  // references lead into r, which must stay alive until the last check.
  const Entry &group = FindArray(tab, kSlotChildren)->children[0];
  const Entry &layout = FindArray(group, kSlotChildren)->children[0];
  const Entry &button = FindArray(layout, kSlotChildren)->children[0];
  ASSERT_EQ(2u, button.children.size());
  EXPECT_EQ(Entry::kInt, button.children[0].kind);
  EXPECT_EQ(kPropApplicationModes, button.children[0].type);
  // Mode n sets bit n: modes 0 and 2 give 1 + 4 = 5. The modes run from 0 to 31, one for each bit
  // of a 32-bit value, so 32 is refused below.
  EXPECT_EQ(5, button.children[0].value);
  EXPECT_EQ(12, CommandOfNode(button));
  EXPECT_NE(
      std::string::npos,
      CompileError(Markup(kCommands, OneGroup("<Button CommandName='A' ApplicationModes='32'/>"))).find("0 to 31"));
}

TEST(Compiler, NodeOutgrowingItsSizeFieldIsRefused) {
  // 13 bytes per button: 6000 buttons overflow the group layout node's 16-bit size.
  std::string buttons;
  // 6000 times 13 bytes make 78000, well past 65535; the limit is crossed at 5042 buttons. All of
  // them use the declared command A, so the expected message can come from the size and not from
  // an unknown command.
  for (int i = 0; i < 6000; ++i) buttons += "<Button CommandName='A'/>";
  EXPECT_NE(std::string::npos, CompileError(Markup(kCommands, OneGroup(buttons))).find("larger than 65535 bytes"));
}

}  // namespace
