// The designer's ribbon (langres/ribbon/designer.xml): compiled, walked by the strict reader, and checked against
// the lists it must carry: commands and numbers, their kinds, the resource numbers per command and kind, the views
// with every group and control in order, and the texts, which the string fragments of langres/strings must hold.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "reader.h"
#include "testutil.h"
#include "utf.h"

using namespace qkrib;
using namespace qkrib::test;

namespace {

// The named commands and their numbers.
const std::pair<const char *, uint32_t> kNamed[] = {
    {"cmdGrpNavigation", 2},
    {"cmdGrpOutput", 3},
    {"cmdGrpViewMode", 4},
    {"cmdGrpSearch", 5},
    {"cmdGrpPreviewCreation", 6},
    {"cmdSplitBtnPageRestriction", 7},
    {"cmdGrpClose", 8},
    {"cmdTabPreview", 9},
    {"cmdTabHome", 10},
    {"cmdTabInsert", 11},
    {"cmdTabProject", 12},
    {"cmdGrpClipboard", 13},
    {"cmdGrpObject", 14},
    {"cmdGrpZoom", 15},
    {"cmdGrpObjects", 16},
    {"cmdGlryObjects", 17},
    {"cmdGrpAlignment", 18},
    {"cmdGrpReportItems", 19},
    {"cmdGrpDesigns", 20},
    {"cmdGrpPageLayout", 21},
    {"cmdGrpProject", 22},
    {"cmdGrpView", 23},
    {"cmdGrpActions", 24},
    {"cmdGrpLanguage", 25},
    {"cmdAppMenu", 26},
    {"cmdQat", 27},
    {"cmdPrintTest", 28},
    {"cmdSplitBtnExport", 29},
    {"cmdTabCtxTable", 30},
    {"cmdTabTable", 31},
    {"cmdGrpTableProperties", 32},
    {"cmdGrpFont", 33},
    {"cmdGrpCellProperties", 35},
    {"cmdTabCtxText", 36},
    {"cmdTabText", 37},
    {"cmdGrpParagraphProperties", 38},
    {"cmdGrpTextProperties", 39},
    {"cmdTabCtxShape", 40},
    {"cmdTabShape", 41},
    {"cmdGrpShapeProperties", 42},
    {"cmdTabCtxCrosstab", 43},
    {"cmdTabCrosstab", 44},
    {"cmdVarFieldListWindow", 103},
    {"cmdPreviewWindow", 104},
    {"cmdLayerWindow", 107},
    {"cmdObjListWindow", 111},
    {"cmdContents", 501},
    {"cmdCopy", 502},
    {"cmdCut", 503},
    {"cmdDelete", 507},
    {"cmdExport", 509},
    {"cmdExit", 511},
    {"cmdPageLayout", 512},
    {"cmdPrintPageFrames", 513},
    {"cmdSave", 514},
    {"cmdSaveAs", 515},
    {"cmdPaste", 516},
    {"cmdOpen", 519},
    {"cmdBackground", 520},
    {"cmdOneLayerBack", 521},
    {"cmdForeground", 522},
    {"cmdOneLayerFwd", 523},
    {"cmdNew", 524},
    {"cmdSelectionMode", 532},
    {"cmdSelectAll", 535},
    {"cmdSelectInvert", 536},
    {"cmdSelectNext", 537},
    {"cmdSelectPrevious", 538},
    {"cmdUndo", 540},
    {"cmdPrintPageNoFrames", 546},
    {"cmdAlignDialog", 547},
    {"cmdPrintPageFollowing", 548},
    {"cmdPrintPageOne", 549},
    {"cmdAlignObjLeft", 553},
    {"cmdAlignObjRight", 554},
    {"cmdAlignObjTop", 555},
    {"cmdAlignObjBottom", 556},
    {"cmdAlignFitHorizontal", 557},
    {"cmdAlignFitVertical", 558},
    {"cmdObjectList", 560},
    {"cmdFilter", 573},
    {"cmdInsertTemplate", 574},
    {"cmdHelp", 590},
    {"cmdLayerDefinition", 596},
    {"cmdGroupCombine", 703},
    {"cmdGroupRelease", 704},
    {"cmdSearch", 705},
    {"cmdOptions", 708},
    {"cmdAlignDistributeHorizontal", 712},
    {"cmdAlignDistributeVertical", 713},
    {"cmdCopyToLayer", 719},
    {"cmdSumVars", 721},
    {"cmdAssignLayer", 722},
    {"cmdMultiCopy", 723},
    {"cmdUserVars", 725},
    {"cmdImport", 726},
    {"cmdPrintToPreview", 735},
    {"cmdReplace", 809},
    {"cmdRedo", 825},
    {"cmdTableStructWindow", 840},
    {"cmdZoomIn", 842},
    {"cmdZoomOut", 843},
    {"cmdZoomPage", 844},
    {"cmdZoomSelect", 911},
    {"cmdInsertToc", 914},
    {"cmdReportParameters", 915},
    {"cmdAccumulationVariables", 916},
    {"cmdMruItems", 990},
    {"cmdPositionDialog", 2000},
    {"cmdFontFaceCombo", 2001},
    {"cmdFontSizeCombo", 2002},
    {"cmdBold", 2003},
    {"cmdItalic", 2004},
    {"cmdUnderline", 2005},
    {"cmdStrikethrough", 2006},
    {"cmdFontColor", 2007},
    {"cmdFontDialog", 2008},
    {"cmdAlignLeft", 2009},
    {"cmdAlignCenter", 2010},
    {"cmdAlignRight", 2011},
    {"cmdAlignJustify", 2012},
    {"cmdFormat", 2013},
    {"cmdBorder", 2014},
    {"cmdIncreaseFontSize", 2015},
    {"cmdDecreaseFontSize", 2016},
    {"cmdMoveToLeft", 2017},
    {"cmdMoveToRight", 2018},
    {"cmdDeleteCell", 2019},
    {"cmdInsertCell", 2020},
    {"cmdInsertTableLine", 2022},
    {"cmdInsertHeaderline", 2023},
    {"cmdInsertDataline", 2024},
    {"cmdInsertFooterline", 2025},
    {"cmdInsertGroupHeaderline", 2026},
    {"cmdInsertGroupFooterline", 2027},
    {"cmdTableSortOrder", 2028},
    {"cmdTableFilter", 2029},
    {"cmdMoveParagraphUp", 2030},
    {"cmdMoveParagraphDown", 2031},
    {"cmdDeleteParagraph", 2032},
    {"cmdInsertParagraph", 2033},
    {"cmdAppendParagraph", 2034},
    {"cmdAppendCell", 2035},
    {"cmdAppendTableLine", 2036},
    {"cmdPrint", 2037},
    {"cmdDesignerActions", 2038},
    {"cmdDesignScheme", 2039},
    {"cmdDesignerLanguages", 2040},
    {"cmdPagePortrait", 2041},
    {"cmdPageLandscape", 2042},
    {"cmdTextBorder", 2043},
    {"cmdTextBorderOutline", 2044},
    {"cmdTextBorderNone", 2045},
    {"cmdTextBorderBottom", 2046},
    {"cmdTextBorderTop", 2047},
    {"cmdTextBorderLeft", 2048},
    {"cmdTextBorderRight", 2049},
    {"cmdBorderOutline", 2050},
    {"cmdBorderNone", 2051},
    {"cmdBorderBottom", 2052},
    {"cmdBorderTop", 2053},
    {"cmdBorderLeft", 2054},
    {"cmdBorderRight", 2055},
    {"cmdFontColorDialog", 2057},
    {"cmdLineColor", 2058},
    {"cmdLineWeight", 2059},
    {"cmdFillColor", 2060},
    {"cmdExportOthers", 2061},
    {"cmdExportPdf", 2062},
    {"cmdExportXls", 2063},
    {"cmdExportRtf", 2064},
    {"cmdExportHtml", 2065},
    {"cmdPrintQuick", 2066},
    {"cmdFillType", 2067},
    {"cmdLineColorDialog", 2068},
    {"cmdFillColorDialog", 2069},
    {"cmdFillTypePicture", 2070},
    {"cmdFillTypeSolid", 2071},
    {"cmdFillTypeNone", 2072},
    {"cmdAlignmentGrid", 2073},
    {"cmdZoomWidth", 2075},
    {"cmdCellResizeMode", 2076},
    {"cmdAlignFitBoth", 2077},
    {"cmdCopyFormat", 2078},
    {"cmdAppendHeaderline", 2079},
    {"cmdAppendDataline", 2080},
    {"cmdAppendFooterline", 2081},
    {"cmdAppendGroupHeaderline", 2082},
    {"cmdAppendGroupFooterline", 2083},
    {"cmdCopyAs", 2084},
    {"cmdCopyAsPieChart", 2085},
    {"cmdCopyAsBarChart", 2086},
    {"cmdCopyAsLineChart", 2087},
    {"cmdCopyAsAreaChart", 2088},
    {"cmdGotoPreviousPage", 2700},
    {"cmdGotoNextPage", 2701},
    {"cmdPageNavCombo", 2702},
    {"cmdDrillDownPrevious", 2703},
    {"cmdDrillDownNext", 2704},
    {"cmdSlideShow", 2705},
    {"cmdPrintPreview", 2706},
    {"cmdPrintPreviewCurrent", 2707},
    {"cmdPrintPreviewWithOptions", 2708},
    {"cmdPrintPreviewCurrentWithOptions", 2709},
    {"cmdExportPreview", 2710},
    {"cmdFaxPreview", 2711},
    {"cmdMailPreview", 2712},
    {"cmdSearchTextCombo", 2713},
    {"cmdSearchNext", 2714},
    {"cmdSearchCaseSensitive", 2715},
    {"cmdCancelPreview", 2716},
    {"cmdPageRestriction", 2717},
    {"cmdPageRestrictionOptions", 2718},
    {"cmdClosePreview", 2719},
    {"cmdZoomInPreview", 2720},
    {"cmdZoomOutPreview", 2721},
    {"cmdZoomPagePreview", 2722},
    {"cmdSlideShowOptions", 2723},
    {"cmdZoomWidthPreview", 2725},
    {"cmdPreviewModeMove", 2726},
    {"cmdPreviewModeZoom", 2727},
    {"cmdSplitBtnExportPreview", 2728},
    {"cmdExportOthersViewer", 2729},
    {"cmdExportPdfViewer", 2730},
    {"cmdExportXlsViewer", 2731},
    {"cmdExportRtfViewer", 2732},
    {"cmdExportHtmlViewer", 2733},
    {"cmdSplitBtnLayer", 2801},
    {"cmdSplitBtnLayerFwd", 2802},
    {"cmdSplitBtnLayerBack", 2803},
    {"cmdDropDownBtnAlign", 2804},
    {"cmdDropDownBtnGroup", 2805},
    {"cmdDropDownBtnAlignCtx", 2806},
    {"cmdSplitBtnSelection", 2807},
    {"cmdSplitBtnSlideShow", 2808},
    {"cmdSplitBtnPrintPreview", 2809},
    {"cmdSplitBtnPrint", 2810},
    {"cmdSplitBtnBorder", 2811},
    {"cmdSplitBtnTextBorder", 2812},
    {"cmdSplitBtnSearch", 2813},
};
// Commands declared without a Name. They are kept apart from kNamed because the checks differ: 34
// stands in a view and has a name entry with its number as text, 2734 stands in none and has no
// such entry. With the 240 rows of kNamed they make up the 242 commands that
// DeclaresEveryCommandWithItsNumber counts.
const uint32_t kUnnamed[] = {34, 2734};
// Commands the framework makes itself: the recent items' entries and the toolbar's customize menu.
const uint32_t kFrameworkCommands[] = {65146, 65152, 65153, 65164, 65172, 65173, 65176};

// The views, as RenderViews writes them: root parts in file order; a split button with its button item; the
// items of every menu (split button, drop-down button, gallery) flattened; the application menu by group.
const char kExpectedViews[] = R"(appmenu cmdAppMenu
  group
    cmdNew
    cmdOpen
    cmdImport
    cmdSave
    cmdSaveAs
  group
    cmdSplitBtnPrint [button cmdPrint]
      cmdPrint
      cmdPrintQuick
      cmdPrintToPreview
      cmdPrintPageOne
      cmdPrintPageFollowing
    cmdSplitBtnPrint [button cmdPrint]
      cmdPrint
      cmdPrintQuick
      cmdPrintToPreview
      cmdPrintPageFrames
      cmdPrintPageNoFrames
    cmdSplitBtnExport [button cmdExport]
      cmdExportPdf
      cmdExportHtml
      cmdExportRtf
      cmdExportXls
      cmdExportOthers
    cmdPrintTest
      cmdPrintPageOne
      cmdPrintPageFollowing
    cmdPrintTest
      cmdPrintPageFrames
      cmdPrintPageNoFrames
  group
    cmdOptions
    cmdExit
  recent cmdMruItems 10
help cmdHelp
tabset cmdTabCtxTable
  tab cmdTabTable
    group cmdGrpTableProperties
      cmdContents
      cmdSplitBtnLayer [button cmdAssignLayer]
        cmdAssignLayer
        cmdCopyToLayer
      cmdTableSortOrder
      cmdTableFilter
    group cmdGrpFont
      cmdFontFaceCombo
      cmdFontSizeCombo
      cmdBold
      cmdItalic
      cmdUnderline
      cmdStrikethrough
      cmdFontColor
        cmdFontColorDialog
      cmdFontDialog
      cmdIncreaseFontSize
      cmdDecreaseFontSize
      cmdAlignLeft
      cmdAlignCenter
      cmdAlignRight
      cmdAlignJustify
    group cmdGrpCellProperties
      cmdDeleteCell
      cmdAppendTableLine
        cmdAppendHeaderline
        cmdAppendDataline
        cmdAppendFooterline
        cmdAppendGroupHeaderline
        cmdAppendGroupFooterline
      cmdInsertTableLine
        cmdInsertHeaderline
        cmdInsertDataline
        cmdInsertFooterline
        cmdInsertGroupHeaderline
        cmdInsertGroupFooterline
      cmdInsertCell
      cmdAppendCell
      cmdCellResizeMode
      cmdSplitBtnBorder [button cmdBorder]
        cmdBorder
        cmdBorderOutline
        cmdBorderNone
        cmdBorderBottom
        cmdBorderTop
        cmdBorderLeft
        cmdBorderRight
      cmdFormat
      cmdMoveToLeft
      cmdMoveToRight
    group cmdGrpAlignment
      cmdSplitBtnLayerFwd [button cmdOneLayerFwd]
        cmdOneLayerFwd
        cmdForeground
      cmdSplitBtnLayerBack [button cmdOneLayerBack]
        cmdOneLayerBack
        cmdBackground
      cmdDropDownBtnAlignCtx
        cmdAlignObjLeft
        cmdAlignObjRight
        cmdAlignObjTop
        cmdAlignObjBottom
        cmdAlignFitHorizontal
        cmdAlignFitVertical
        cmdAlignFitBoth
        cmdAlignDistributeHorizontal
        cmdAlignDistributeVertical
        cmdAlignDialog
      cmdDropDownBtnGroup
        cmdGroupCombine
        cmdGroupRelease
      cmdPositionDialog
tabset cmdTabCtxText
  tab cmdTabText
    group cmdGrpTextProperties
      cmdContents
      cmdSplitBtnLayer [button cmdAssignLayer]
        cmdAssignLayer
        cmdCopyToLayer
      cmdSplitBtnTextBorder [button cmdTextBorder]
        cmdTextBorder
        cmdTextBorderOutline
        cmdTextBorderNone
        cmdTextBorderBottom
        cmdTextBorderTop
        cmdTextBorderLeft
        cmdTextBorderRight
      cmdDelete
    group cmdGrpFont
      cmdFontFaceCombo
      cmdFontSizeCombo
      cmdBold
      cmdItalic
      cmdUnderline
      cmdStrikethrough
      cmdFontColor
        cmdFontColorDialog
      cmdFontDialog
      cmdIncreaseFontSize
      cmdDecreaseFontSize
      cmdAlignLeft
      cmdAlignCenter
      cmdAlignRight
      cmdAlignJustify
    group cmdGrpParagraphProperties
      cmdAppendParagraph
      cmdInsertParagraph
      cmdFormat
      cmdMoveParagraphUp
      cmdMoveParagraphDown
      cmdDeleteParagraph
    group cmdGrpAlignment
      cmdSplitBtnLayerFwd [button cmdOneLayerFwd]
        cmdOneLayerFwd
        cmdForeground
      cmdSplitBtnLayerBack [button cmdOneLayerBack]
        cmdOneLayerBack
        cmdBackground
      cmdDropDownBtnAlignCtx
        cmdAlignObjLeft
        cmdAlignObjRight
        cmdAlignObjTop
        cmdAlignObjBottom
        cmdAlignFitHorizontal
        cmdAlignFitVertical
        cmdAlignFitBoth
        cmdAlignDistributeHorizontal
        cmdAlignDistributeVertical
        cmdAlignDialog
      cmdDropDownBtnGroup
        cmdGroupCombine
        cmdGroupRelease
      cmdPositionDialog
tabset cmdTabCtxShape
  tab cmdTabShape
    group cmdGrpShapeProperties
      cmdLineColor
        cmdLineColorDialog
      cmdLineWeight
      cmdFillColor
        cmdFillColorDialog
      cmdFillType
        cmdFillTypeSolid
        cmdFillTypePicture
        cmdFillTypeNone
      34
    group cmdGrpAlignment
      cmdSplitBtnLayerFwd [button cmdOneLayerFwd]
        cmdOneLayerFwd
        cmdForeground
      cmdSplitBtnLayerBack [button cmdOneLayerBack]
        cmdOneLayerBack
        cmdBackground
      cmdDropDownBtnAlignCtx
        cmdAlignObjLeft
        cmdAlignObjRight
        cmdAlignObjTop
        cmdAlignObjBottom
        cmdAlignFitHorizontal
        cmdAlignFitVertical
        cmdAlignFitBoth
        cmdAlignDistributeHorizontal
        cmdAlignDistributeVertical
        cmdAlignDialog
      cmdDropDownBtnGroup
        cmdGroupCombine
        cmdGroupRelease
      cmdPositionDialog
tabset cmdTabCtxCrosstab
  tab cmdTabCrosstab
    group cmdGrpTableProperties
      cmdContents
      cmdSplitBtnLayer [button cmdAssignLayer]
        cmdAssignLayer
        cmdCopyToLayer
      cmdTableSortOrder
      cmdTableFilter
    group cmdGrpFont
      cmdFontFaceCombo
      cmdFontSizeCombo
      cmdBold
      cmdItalic
      cmdUnderline
      cmdStrikethrough
      cmdFontColor
        cmdFontColorDialog
      cmdFontDialog
      cmdIncreaseFontSize
      cmdDecreaseFontSize
      cmdAlignLeft
      cmdAlignCenter
      cmdAlignRight
      cmdAlignJustify
    group cmdGrpCellProperties
      cmdCopyAs
        cmdCopyAsPieChart
        cmdCopyAsBarChart
        cmdCopyAsLineChart
        cmdCopyAsAreaChart
      cmdFillColor
        cmdFillColorDialog
      cmdSplitBtnBorder [button cmdBorder]
        cmdBorder
        cmdBorderOutline
        cmdBorderNone
        cmdBorderBottom
        cmdBorderTop
        cmdBorderLeft
        cmdBorderRight
      cmdFormat
    group cmdGrpAlignment
      cmdSplitBtnLayerFwd [button cmdOneLayerFwd]
        cmdOneLayerFwd
        cmdForeground
      cmdSplitBtnLayerBack [button cmdOneLayerBack]
        cmdOneLayerBack
        cmdBackground
      cmdDropDownBtnAlignCtx
        cmdAlignObjLeft
        cmdAlignObjRight
        cmdAlignObjTop
        cmdAlignObjBottom
        cmdAlignFitHorizontal
        cmdAlignFitVertical
        cmdAlignFitBoth
        cmdAlignDistributeHorizontal
        cmdAlignDistributeVertical
        cmdAlignDialog
      cmdDropDownBtnGroup
        cmdGroupCombine
        cmdGroupRelease
      cmdPositionDialog
tab cmdTabHome
  group cmdGrpClipboard
    cmdPaste
    cmdCut
    cmdCopy
    cmdCopyFormat
  group cmdGrpObject
    cmdSplitBtnSelection [button cmdSelectionMode]
      cmdSelectionMode
      cmdSelectAll
      cmdSelectInvert
      cmdSelectNext
      cmdSelectPrevious
    cmdContents
    cmdSplitBtnSearch [button cmdSearch]
      cmdSearch
      cmdReplace
    cmdSplitBtnLayer [button cmdAssignLayer]
      cmdAssignLayer
      cmdCopyToLayer
    cmdMultiCopy
    cmdDelete
  group cmdGrpZoom
    cmdZoomSelect
    cmdZoomPage
    cmdZoomWidth
    cmdZoomIn
    cmdZoomOut
  group cmdGrpAlignment
    cmdSplitBtnLayerFwd [button cmdOneLayerFwd]
      cmdOneLayerFwd
      cmdForeground
    cmdSplitBtnLayerBack [button cmdOneLayerBack]
      cmdOneLayerBack
      cmdBackground
    cmdAlignObjLeft
    cmdAlignObjRight
    cmdAlignObjTop
    cmdAlignObjBottom
    cmdDropDownBtnAlign
      cmdAlignFitHorizontal
      cmdAlignFitVertical
      cmdAlignFitBoth
      cmdAlignDistributeHorizontal
      cmdAlignDistributeVertical
      cmdAlignDialog
    cmdDropDownBtnGroup
      cmdGroupCombine
      cmdGroupRelease
    cmdPositionDialog
tab cmdTabInsert
  group cmdGrpObjects
    cmdGlryObjects
tab cmdTabProject
  group cmdGrpDesigns
    cmdDesignScheme
  group cmdGrpPageLayout
    cmdPageLayout
    cmdPagePortrait
    cmdPageLandscape
  group cmdGrpReportItems
    cmdInsertTemplate
    cmdInsertToc
  group cmdGrpProject
    cmdLayerDefinition
    cmdObjectList
    cmdFilter
    cmdReportParameters
    cmdSumVars
    cmdUserVars
    cmdAccumulationVariables
  group cmdGrpView
    cmdPreviewWindow
    cmdVarFieldListWindow
    cmdLayerWindow
    cmdObjListWindow
    cmdAlignmentGrid
    cmdTableStructWindow
  group cmdGrpActions
    cmdDesignerActions
  group cmdGrpLanguage
    cmdDesignerLanguages
tab cmdTabPreview
  group cmdGrpNavigation
    cmdPreviewModeMove
    cmdGotoPreviousPage
    cmdPageNavCombo
    cmdGotoNextPage
    cmdDrillDownPrevious
    cmdDrillDownNext
  group cmdGrpViewMode
    cmdPreviewModeZoom
    cmdZoomPagePreview
    cmdZoomWidthPreview
    cmdZoomInPreview
    cmdZoomOutPreview
    cmdSplitBtnSlideShow [button cmdSlideShow]
      cmdSlideShow
      cmdSlideShowOptions
  group cmdGrpOutput
    cmdSplitBtnPrintPreview [button cmdPrintPreview]
      cmdPrintPreview
      cmdPrintPreviewCurrent
      cmdPrintPreviewWithOptions
      cmdPrintPreviewCurrentWithOptions
    cmdSplitBtnExportPreview [button cmdExportPreview]
      cmdExportPdfViewer
      cmdExportHtmlViewer
      cmdExportRtfViewer
      cmdExportXlsViewer
      cmdExportOthersViewer
    cmdFaxPreview
    cmdMailPreview
  group cmdGrpOutput
    cmdSplitBtnPrintPreview [button cmdPrintPreview]
      cmdPrintPreview
      cmdPrintPreviewCurrent
      cmdPrintPreviewWithOptions
      cmdPrintPreviewCurrentWithOptions
    cmdExportPreview
    cmdFaxPreview
    cmdMailPreview
  group cmdGrpSearch
    cmdSearchTextCombo
    cmdSearchNext
    cmdSearchCaseSensitive
  group cmdGrpPreviewCreation
    cmdCancelPreview
    cmdSplitBtnPageRestriction [button cmdPageRestriction]
      cmdPageRestriction
      cmdPageRestrictionOptions
  group cmdGrpClose
    cmdClosePreview
qat cmdQat
  cmdNew
  cmdOpen
  cmdSave
  cmdSaveAs
  cmdExport
  cmdPrintQuick
  cmdPrintToPreview
  cmdUndo
  cmdRedo
)";

// Node types by command kind; every other command is a plain button.
uint16_t ExpectedType(const std::string &name) {
  // Commands whose names do not tell that they become gallery nodes. The combo boxes belong here
  // too, since they are expected as the same node type. A new gallery command has to be entered,
  // or ExpectedType takes it for a plain button and the kind test fails.
  static const std::set<std::string> galleries = {
      "cmdGlryObjects",       "cmdFontFaceCombo", "cmdFontSizeCombo", "cmdPageNavCombo",
      "cmdSearchTextCombo",   "cmdFontColor",     "cmdFillColor",     "cmdLineColor",
      "cmdLineWeight",        "cmdFillType",      "cmdDesignScheme",  "cmdDesignerActions",
      "cmdDesignerLanguages", "cmdCopyAs",        "cmdInsertCell",    "cmdAppendCell"};
  // Toggle buttons cannot be told from plain buttons by name either. Some of them stand inside
  // menus, such as the three fill types, or as the button item of a split button, such as
  // cmdSelectionMode and cmdPageRestriction.
  static const std::set<std::string> toggles = {"cmdBold",
                                                "cmdItalic",
                                                "cmdUnderline",
                                                "cmdStrikethrough",
                                                "cmdAlignLeft",
                                                "cmdAlignCenter",
                                                "cmdAlignRight",
                                                "cmdAlignJustify",
                                                "cmdPreviewWindow",
                                                "cmdVarFieldListWindow",
                                                "cmdLayerWindow",
                                                "cmdObjListWindow",
                                                "cmdTableStructWindow",
                                                "cmdAlignmentGrid",
                                                "cmdSelectionMode",
                                                "cmdZoomSelect",
                                                "cmdCopyFormat",
                                                "cmdCellResizeMode",
                                                "cmdPageRestriction",
                                                "cmdSearchCaseSensitive",
                                                "cmdPreviewModeMove",
                                                "cmdPreviewModeZoom",
                                                "cmdFillTypeSolid",
                                                "cmdFillTypePicture",
                                                "cmdFillTypeNone"};
  // Drop-down buttons that lack the prefix cmdDropDownBtn, which the test further down goes by.
  static const std::set<std::string> dropDowns = {"cmdAppendTableLine", "cmdInsertTableLine", "cmdPrintTest"};
  // With start position 0, rfind can match at the very beginning only, so this is a prefix test
  // that does not search the rest of the name.
  auto starts = [&](const char *p) { return name.rfind(p, 0) == 0; };
  // Must come before the test for plain tabs: cmdTabCtxTable also begins with cmdTab and has a
  // capital at index 6, so it would pass for a tab there.
  if (starts("cmdTabCtx")) return kNodeTabGroup;
  // The capital after cmdTab separates tabs from commands about tables: cmdTabTable has 'T' at
  // index 6 and is a tab, cmdTableFilter has 'l' there and goes on to the later tests. The size
  // check keeps the index inside the name, and the cast keeps a negative char away from isupper,
  // for which it would be undefined.
  if (starts("cmdTab") && name.size() > 6 && std::isupper(static_cast<unsigned char>(name[6]))) return kNodeTab;
  if (starts("cmdGrp")) return kNodeGroup;
  if (starts("cmdSplitBtn")) return kNodeSplitButton;
  if (starts("cmdDropDownBtn") || dropDowns.count(name)) return kNodeDropDownButton;
  if (galleries.count(name)) return kNodeGallery;
  if (toggles.count(name)) return kNodeToggleButton;
  if (name == "cmdAppMenu") return kNodeApplicationMenu;
  if (name == "cmdQat") return kNodeQuickAccessToolbar;
  // The recent items' command is attached to a menu group; the ten entries below that group carry
  // a framework number instead, as RecentItemsAndToolbar checks.
  if (name == "cmdMruItems") return kNodeMenuGroup;
  return kNodeButton;
}

// Strings of a fragment of langres/strings: number and text of every "  N, "text"" row, with rc escapes undone.
std::map<uint32_t, std::string> ReadStringFragment(const std::string &path, std::string &error) {
  std::map<uint32_t, std::string> out;
  // An unreadable file yields an empty map and a message in error. On success error is left as it
  // was, so a caller can pass the same string to several calls and check it once at the end.
  std::ifstream in(path);
  if (!in) {
    error = path + " cannot be read";
    return out;
  }
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    // Skipped lines are counted as well, so the number in the message for a duplicate is the line
    // in the file.
    ++n;
    const size_t comma = line.find(", \"");
    // A row starts with two spaces, has a comma, a space and a quote after the number, and ends in
    // a quote; other lines are passed over. The order of the tests matters for empty lines: the
    // missing indent ends the condition before line.back() is reached, which must not be called on
    // an empty string.
    if (line.rfind("  ", 0) != 0 || comma == std::string::npos || line.back() != '"') continue;
    // For the row   60005, "M" the comma is at index 7, so the number is the 5 characters from
    // index 2. A row of the right shape whose number part is not numeric makes stoul throw and
    // ends the test.
    const uint32_t id = static_cast<uint32_t>(std::stoul(line.substr(2, comma - 2)));
    std::string text;
    // Takes what lies between the outer quotes. In the row   60005, "M" with 12 characters the
    // text starts at 7 + 3 = 10 and is 12 - 7 - 4 = 1 character long.
    const std::string body = line.substr(comma + 3, line.size() - comma - 4);
    for (size_t i = 0; i < body.size(); ++i) {
      // A doubled quote inside the text stands for one quote; the second is skipped here so that
      // it is not added again in the next round.
      if (body[i] == '"' && i + 1 < body.size() && body[i + 1] == '"') {
        text += '"';
        ++i;
      } else if (body[i] == '\\' && i + 1 < body.size()) {
        // Takes the character after the backslash and steps over it. The letters t, n and r become
        // control characters; another character stands for itself, so a doubled backslash gives
        // one. A backslash at the very end of the text has no partner and is kept by the last
        // branch.
        const char e = body[++i];
        text += e == 't' ? '\t' : e == 'n' ? '\n' : e == 'r' ? '\r' : e;
      } else
        text += body[i];
    }
    // emplace does not replace an existing entry, so the first text of a number stays and the
    // repetition is reported. Reading goes on, and a later repetition overwrites the message.
    if (!out.emplace(id, text).second) error = path + ":" + std::to_string(n) + ": " + std::to_string(id) + " twice";
  }
  return out;
}

// Fixture over the compiled designer ribbon. The markup is compiled and read once for the whole
// suite, and the tests share that result through static pointers, so none of them may change it.
// Each test gets its own lookup maps, built in SetUp. The Render methods turn the tree into
// indented text with command names instead of numbers, which can be compared with kExpectedViews
// in one step.
class DesignerRibbon : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The order counts: the reader works on the bytes just compiled. They are kept as well, since
    // CompilesTheSameEveryTime compares them with a second compilation and with the rewritten
    // tree.
    bytes_ = new std::vector<uint8_t>(CompileFile(QKRIB_DESIGNER_XML));
    read_ = new ReadResult(ReadBml(*bytes_));
  }
  // The suite owns both objects; they are freed after its last test, when no reference into the
  // tree is in use any more.
  static void TearDownTestSuite() {
    delete read_;
    delete bytes_;
  }
  // Runs before each test on a new fixture object, so the maps start out empty. They are copies: a
  // test may look up an unknown number in resources_ with [], which adds an empty entry, without
  // affecting the other tests.
  void SetUp() override {
    for (const auto &n : read_->doc.names) names_[n.id] = n.text;
    for (const auto &c : read_->doc.commands) resources_[c.id] = c.resources;
  }

  // Gives the name of a command, or its number in decimal if it has no name entry. A result such
  // as "34" therefore does not prove that an entry exists; where that matters, the tests look into
  // names_ itself.
  std::string Name(int64_t id) const {
    const auto it = names_.find(static_cast<uint32_t>(id));
    return it == names_.end() ? std::to_string(id) : it->second;
  }
  // Reverse lookup by going through the whole map. 0 means not found; it cannot be mistaken for a
  // command, as declared numbers begin at 2.
  uint32_t Id(const std::string &name) const {
    for (const auto &[id, text] : names_)
      if (text == name) return id;
    return 0;
  }

  // Writes the items of a menu. The array holds menu groups, and the items hang one level lower in
  // each group's own array. The borders between groups are not written, which makes the list flat,
  // and a group without an item array adds nothing.
  void RenderItems(const Entry &menuArray, int indent, std::ostringstream &out) const {
    for (const auto &group : menuArray.children)
      if (const Entry *items = FindArray(group, kSlotChildren))
        for (const auto &item : items->children) RenderControl(item, indent, out);
  }
  // Writes one control on a line and its menu, if it has one, two columns further in. It calls
  // RenderItems, which calls it back for each item, so a menu inside a menu would be indented
  // further in the same way.
  void RenderControl(const Entry &node, int indent, std::ostringstream &out) const {
    out << std::string(indent, ' ') << Name(CommandOfNode(node));
    // A split button has its main button in an array of its own, apart from the menu. The line
    // becomes, for example, cmdSplitBtnLayer [button cmdAssignLayer], and the menu items follow
    // below, where the same command may appear again.
    if (node.type == kNodeSplitButton)
      if (const Entry *button = FindArray(node, kSlotButtonItem))
        out << " [button " << Name(CommandOfNode(button->children.at(0))) << "]";
    out << "\n";
    // Both kinds keep their menu in kSlotChildren. The array is taken as given: FindArray's result
    // is dereferenced without a test, so the tree must have it even for an empty menu.
    if (node.type == kNodeSplitButton || node.type == kNodeDropDownButton)
      RenderItems(*FindArray(node, kSlotChildren), indent + 2, out);
    // A gallery has its menu in a different slot, which must likewise be there for each gallery.
    // Those whose menu has no items, such as cmdGlryObjects, take up a single line.
    if (node.type == kNodeGallery) RenderItems(*FindArray(node, kSlotGalleryMenu), indent + 2, out);
  }
  // Writes a tab with its groups and their controls. The indent is 0 for a tab of the root and 2
  // for one inside a tab set, so both share the same inner form.
  void RenderTab(const Entry &tab, int indent, std::ostringstream &out) const {
    out << std::string(indent, ' ') << "tab " << Name(CommandOfNode(tab)) << "\n";
    for (const auto &group : FindArray(tab, kSlotChildren)->children) {
      out << std::string(indent + 2, ' ') << "group " << Name(CommandOfNode(group)) << "\n";
      // A group does not hold its controls directly: its first child is a layout node, and the
      // controls are in that node's array. Separators are passed over below, so moving one does
      // not change the rendered text.
      const Entry &layout = FindArray(group, kSlotChildren)->children.at(0);
      for (const auto &control : FindArray(layout, kSlotChildren)->children)
        if (control.type != kNodeSeparator) RenderControl(control, indent + 4, out);
    }
  }
  // Renders the root's parts in file order, so the text also fixes the sequence of menu, help
  // button, tab sets, tabs and toolbar. The slot type of an array decides how its nodes are
  // written; an array of a type not handled here leaves no trace in the text.
  std::string RenderViews() const {
    std::ostringstream out;
    for (const auto &part : read_->doc.root.children) {
      // The toolbar is the one part written from a node of the root. Its defaults are listed flat,
      // with names alone and no menus, and its customize menu is left out, since that comes from
      // the framework and not from the markup.
      if (part.kind == Entry::kNode && part.type == kNodeQuickAccessToolbar) {
        out << "qat " << Name(CommandOfNode(part)) << "\n";
        if (const Entry *defaults = FindArray(part, kSlotChildren))
          for (const auto &item : defaults->children) out << "  " << Name(CommandOfNode(item)) << "\n";
      }
      // From here on the parts are arrays. This also passes over the toolbar node just written and
      // any property of the root.
      if (part.kind != Entry::kArray) continue;
      for (const auto &node : part.children) {
        if (part.type == kSlotApplicationMenu) {
          out << "appmenu " << Name(CommandOfNode(node)) << "\n";
          // The application menu keeps its group borders, unlike the menus of controls: each group
          // gets a line of its own, and its items go through RenderControl at indent 4, split
          // buttons and their menus included.
          for (const auto &group : FindArray(node, kSlotChildren)->children) {
            out << "  group\n";
            for (const auto &item : FindArray(group, kSlotChildren)->children) RenderControl(item, 4, out);
          }
          // In the application menu kSlotButtonItem holds the recent items, while in a split
          // button the same slot holds the main button. The figure written after the name is the
          // number of entry nodes, hence "recent cmdMruItems 10".
          for (const auto &recent : FindArray(node, kSlotButtonItem)->children)
            out << "  recent " << Name(CommandOfNode(recent)) << " "
                << FindArray(recent, kSlotChildren)->children.size() << "\n";
        } else if (part.type == kSlotHelpButton) {
          out << "help " << Name(CommandOfNode(node)) << "\n";
        } else if (part.type == kSlotContextualTabs) {
          out << "tabset " << Name(CommandOfNode(node)) << "\n";
          // The node of a tab set carries the command of the set; its tabs are in its own array
          // and are written one step further in.
          for (const auto &tab : FindArray(node, kSlotChildren)->children) RenderTab(tab, 2, out);
        } else if (part.type == kSlotTabs) {
          RenderTab(node, 0, out);
        }
      }
    }
    return out.str();
  }

  // Every node of the tree, depth first.
  static void Walk(const Entry &e, const std::function<void(const Entry &)> &f) {
    // The callback sees nodes alone, but the descent goes through arrays too, because nodes lie
    // inside arrays. A node comes before its children.
    if (e.kind == Entry::kNode) f(e);
    for (const auto &c : e.children) Walk(c, f);
  }

  static std::vector<uint8_t> *bytes_;
  static ReadResult *read_;
  std::map<uint32_t, std::string> names_;
  std::map<uint32_t, std::vector<Resource>> resources_;
};
// Static members declared in the class need a definition outside it. They stay null until
// SetUpTestSuite fills them.
std::vector<uint8_t> *DesignerRibbon::bytes_ = nullptr;
ReadResult *DesignerRibbon::read_ = nullptr;

TEST_F(DesignerRibbon, CompilesTheSameEveryTime) {
  // A second compilation of the same file must give the same bytes, so the output may not depend
  // on anything that varies between two runs in one process.
  EXPECT_EQ("identical", FirstDifference(CompileFile(QKRIB_DESIGNER_XML), *bytes_));
  // Writing the tree back must give the very bytes that were read. This backs the other tests:
  // what they look at in read_ then accounts for the whole compiled file.
  EXPECT_EQ("identical", FirstDifference(WriteBml(read_->doc), *bytes_)) << "the strict reader's round trip";
}

TEST_F(DesignerRibbon, DeclaresEveryCommandWithItsNumber) {
  // 242 is the 240 rows of kNamed plus the two of kUnnamed. A new command changes one of these
  // lists and this number together.
  EXPECT_EQ(242u, read_->doc.commands.size()) << "every declared command names at least one resource";
  for (const auto &[name, id] : kNamed) {
    // If the entry is missing, Name falls back to the number, so the failure shows the number in
    // place of the name.
    EXPECT_EQ(name, Name(id)) << id;
    EXPECT_TRUE(resources_.count(id)) << name;
  }
  for (uint32_t id : kUnnamed) EXPECT_TRUE(resources_.count(id)) << id;
  EXPECT_EQ("34", Name(34)) << "the unnamed command in the shape group is named by its number";
  EXPECT_FALSE(names_.count(2734)) << "2734 stands in no view";
  for (uint32_t id : kFrameworkCommands) {
    // Framework commands are named by their number. Name would give the same text without an
    // entry; the total below is what demands that the entries are there.
    EXPECT_EQ(std::to_string(id), Name(id));
    EXPECT_FALSE(resources_.count(id)) << id << " has no resources";
  }
  // 240 named commands, one for 34, which is used without a name, and 7 framework commands: 248
  // entries. 2734 does not count, as it stands in no view.
  EXPECT_EQ(std::size(kNamed) + 1 + std::size(kFrameworkCommands), names_.size());
  for (const auto &[id, name] : names_) {
    // The framework's numbers lie above 61000 and are exempt. Anything else from 61000 on would be
    // a command that the compiler generated for a missing application menu or toolbar, as the
    // compiler tests show; the designer's markup brings its own for both.
    if (std::find(std::begin(kFrameworkCommands), std::end(kFrameworkCommands), id) == std::end(kFrameworkCommands)) {
      EXPECT_LT(id, 61000u) << name << ": no internal command is generated";
    }
  }
}

TEST_F(DesignerRibbon, EachCommandHasTheKindOfItsName) {
  for (const auto &n : read_->doc.names) {
    // Names that are bare numbers, such as 34 and the framework's, say nothing about the kind and
    // are skipped.
    if (n.text.rfind("cmd", 0) == 0) {
      EXPECT_EQ(ExpectedType(n.text), n.controlType) << n.text;
    }
  }
  // The loop above checks the one kind stored with each name. This walk checks the nodes
  // themselves, as a command may stand in several places, for example cmdSplitBtnLayer in three
  // tab sets and on the home tab.
  Walk(read_->doc.root, [&](const Entry &node) {
    const int64_t id = CommandOfNode(node);
    // A negative result means that the node has no command. The lambda returns for such nodes and
    // for those whose command is named by a number, which leaves the nodes ExpectedType can judge.
    if (id < 0 || Name(id).rfind("cmd", 0) != 0 || node.type == kNodeRecentItem) return;
    // A split button's button item and the application menu's recent items keep their command's kind.
    EXPECT_EQ(ExpectedType(Name(id)), node.type) << Name(id) << " at offset " << node.offset;
  });
}

// Compares the whole rendering as one text, so a missing, added, moved or differently nested
// control fails. Repetitions count as well: cmdGrpOutput stands twice in the preview tab, once
// with the split button for exports and once with the plain button cmdExportPreview.
TEST_F(DesignerRibbon, ViewsHoldEveryGroupAndControlInOrder) { EXPECT_EQ(kExpectedViews, RenderViews()); }

TEST_F(DesignerRibbon, ResourceCountsPerKind) {
  // Counts commands per resource kind, not resources. As no command may name a kind twice, both
  // counts come out the same.
  std::map<uint8_t, int> commands;
  for (const auto &[id, list] : resources_) {
    std::set<uint8_t> kinds;
    for (const auto &r : list) {
      EXPECT_TRUE(kinds.insert(r.kind).second) << id << " names resource kind " << int(r.kind) << " twice";
      // Pictures come in the one resolution of 96 dpi. A second picture of the same kind for
      // another resolution would fail both here and in the check for repeated kinds.
      if (IsImageKind(r.kind)) {
        EXPECT_EQ(96, r.minDpi) << id;
      }
    }
    for (uint8_t k : kinds) ++commands[k];
  }
  // The figures tie in with the next test: the five text kinds add up to 800 and the two image
  // kinds to 377, together 1177, which is 1130 + 26 + 21 numbers in the three ranges. Adding a
  // resource changes a figure in both tests.
  EXPECT_EQ(216, commands[kResLabelTitle]);
  EXPECT_EQ(55, commands[kResLabelDescription]);
  EXPECT_EQ(152, commands[kResKeytip]);
  EXPECT_EQ(182, commands[kResTooltipTitle]);
  EXPECT_EQ(195, commands[kResTooltipDescription]);
  EXPECT_EQ(185, commands[kResSmallImage]);
  EXPECT_EQ(192, commands[kResLargeImage]);
  // Looking up a kind that no command has creates an entry with 0, so the check works without a
  // test for presence.
  EXPECT_EQ(0, commands[kResSmallHighContrastImage]);
  EXPECT_EQ(0, commands[kResLargeHighContrastImage]);
}

TEST_F(DesignerRibbon, ResourceNumbersAreConsecutivePerCommandAndCoverTheRanges) {
  // Three sets for three ranges: designer numbers from 60001 on, and below that the export
  // commands' texts and pictures, told apart by kind. The sets catch numbers used twice and are
  // sorted, so first and last element give the range.
  std::set<uint32_t> designer, exportStrings, exportPictures;
  for (const auto &c : read_->doc.commands) {
    // Starts over with each command, so no order is demanded between commands. The first resource
    // of a command has nothing to compare with, as 0 lies in none of the ranges.
    uint32_t previous = 0;
    for (const auto &r : c.resources) {
      const bool picture = IsImageKind(r.kind);
      // Within a command each range is numbered on from the previous resource of the same range.
      if (r.id >= 60001) {
        EXPECT_TRUE(designer.insert(r.id).second) << r.id << " is named twice";
        if (previous >= 60001) {
          EXPECT_EQ(previous + 1, r.id) << Name(c.id) << ": not consecutive";
        }
      } else if (picture) {
        EXPECT_TRUE(exportPictures.insert(r.id).second) << r.id << " is named twice";
        // A picture is compared with its predecessor only if that was a picture of the same range
        // too. At the step from a command's last text, such as 25xxx, to its first picture, 26xxx,
        // the check is left out, since the numbers jump there.
        if (previous >= 26002 && previous < 60001) {
          EXPECT_EQ(previous + 1, r.id) << Name(c.id);
        }
      } else {
        EXPECT_TRUE(exportStrings.insert(r.id).second) << r.id << " is named twice";
        if (previous >= 25004 && previous < 26002) {
          EXPECT_EQ(previous + 1, r.id) << Name(c.id);
        }
      }
      // Set for each resource, whatever its range; the range tests above decide whether the next
      // one may be compared with it.
      previous = r.id;
    }
  }
  // ASSERT is needed because begin and rbegin of an empty set must not be dereferenced.
  ASSERT_FALSE(designer.empty());
  EXPECT_EQ(60001u, *designer.begin());
  EXPECT_EQ(61130u, *designer.rbegin());
  // The numbers in a set are distinct, so smallest, largest and size together rule out a gap:
  // 61130 - 60001 + 1 = 1130. The same sum gives 26 for 25004 to 25029 and 21 for 26002 to 26022.
  EXPECT_EQ(1130u, designer.size()) << "60001 to 61130 without a gap";
  ASSERT_FALSE(exportStrings.empty());
  EXPECT_EQ(25004u, *exportStrings.begin());
  EXPECT_EQ(26u, exportStrings.size());
  EXPECT_EQ(25029u, *exportStrings.rbegin());
  ASSERT_FALSE(exportPictures.empty());
  EXPECT_EQ(26002u, *exportPictures.begin());
  EXPECT_EQ(21u, exportPictures.size());
  EXPECT_EQ(26022u, *exportPictures.rbegin());
  // 2734 is written as a number because it has no name entry by which Id could find it.
  std::set<uint32_t> preview = {Id("cmdExportPdfViewer"), Id("cmdExportHtmlViewer"),   Id("cmdExportRtfViewer"),
                                Id("cmdExportXlsViewer"), Id("cmdExportOthersViewer"), 2734};
  for (uint32_t id : preview)
    for (const auto &r : resources_[id])
      EXPECT_LT(r.id, 60001u) << id << ": the preview's export commands use 25004.. and 26002..";
}

TEST_F(DesignerRibbon, NamedResourceNumbers) {
  // The full expected list of one command: pairs of kind and number, in the order of the file.
  struct Want {
    const char *command;
    std::vector<std::pair<uint8_t, uint32_t>> resources;
  };
  const Want wants[] = {
      {"cmdPreviewModeMove",
       {{kResLabelTitle, 60004},
        {kResKeytip, 60005},
        {kResTooltipTitle, 60006},
        {kResTooltipDescription, 60007},
        {kResSmallImage, 60008},
        {kResLargeImage, 60009}}},
      {"cmdGrpNavigation", {{kResLabelTitle, 60001}, {kResSmallImage, 60002}, {kResLargeImage, 60003}}},
  };
  for (const auto &w : wants) {
    // Comparing whole vectors checks number, order and kinds at once, so a resource too many fails
    // as well. The two commands follow each other: cmdGrpNavigation takes 60001 to 60003,
    // cmdPreviewModeMove 60004 to 60009.
    std::vector<std::pair<uint8_t, uint32_t>> got;
    for (const auto &r : resources_[Id(w.command)]) got.emplace_back(r.kind, r.id);
    EXPECT_EQ(w.resources, got) << w.command;
  }
  // Gives the number of a command's first resource of a kind, or 0 if it has none; resource
  // numbers begin at 1, so 0 fails the comparison.
  auto first = [&](uint32_t id, uint8_t kind) -> uint32_t {
    for (const auto &r : resources_[id])
      if (r.kind == kind) return r.id;
    return 0;
  };
  // The number exists although the text behind it is empty, which is why the string fragments have
  // no row for 60171.
  EXPECT_EQ(60171u, first(Id("cmdGrpClose"), kResLabelTitle));
  EXPECT_EQ(60754u, first(34, kResLabelTitle));
  EXPECT_EQ(60392u, first(Id("cmdAlignDistributeVertical"), kResSmallImage));
}

TEST_F(DesignerRibbon, TextsAreInTheStringFragmentsAsInTheMarkup) {
  std::string error;
  auto strings = ReadStringFragment(std::string(QKRIB_STRINGS_DIR) + "/60001-61129-ribbon-designer.rc", error);
  const auto exports =
      ReadStringFragment(std::string(QKRIB_STRINGS_DIR) + "/25004-25029-ribbon-preview-export.rc", error);
  // One check serves both files, because a successful second call does not clear the first one's
  // message. ASSERT stops here, as the comparisons below would otherwise report each text as
  // missing.
  ASSERT_EQ("", error);
  // The markup has 800 numbered texts, 26 of them for the export commands. That leaves 774, and
  // the empty caption of cmdGrpClose has no row, hence 773.
  EXPECT_EQ(773u, strings.size());
  EXPECT_EQ(26u, exports.size());
  // insert keeps existing entries, but none are in the way: the numbers of the two files lie in
  // separate ranges.
  strings.insert(exports.begin(), exports.end());

  // Every numbered text of the markup says what the fragment says; an empty text has no row.
  const Element app = ReadMarkupFile(QKRIB_DESIGNER_XML);
  std::set<uint32_t> seen;
  for (const auto &commands : app.children) {
    if (commands.name != "Application.Commands") continue;
    // The levels are command, then holder element such as Command.LabelTitle, then the String
    // itself. Images lie on the same level and are passed over by name.
    for (const auto &cmd : commands.children)
      for (const auto &holder : cmd.children)
        for (const auto &s : holder.children) {
          if (s.name != "String") continue;
          // Each String in the designer's markup must have a numeric Id. The compiler would accept
          // one without it, but here the missing attribute is dereferenced.
          const uint32_t id = static_cast<uint32_t>(std::stoul(*s.Find("Id")));
          seen.insert(id);
          // A String without Content counts as one with an empty text; for both, a row in the
          // fragment is a fault.
          const std::string content = s.Find("Content") ? *s.Find("Content") : "";
          const auto it = strings.find(id);
          if (content.empty()) {
            EXPECT_EQ(strings.end(), it) << id << " is empty and must have no row";
          } else if (it == strings.end()) {
            ADD_FAILURE() << id << " \"" << content << "\" has no row";
          } else {
            EXPECT_EQ(content, it->second) << id;
          }
        }
  }
  // The reverse direction: a row left behind after its command or text was removed from the markup
  // shows up here, which the loop above cannot notice.
  for (const auto &[id, text] : strings) EXPECT_TRUE(seen.count(id)) << id << " \"" << text << "\" is in no command";

  // Blocks of 16: 25004-25029 fill 3, 60001-61129 fill every block from 60000 to 61120.
  std::set<uint32_t> blocks;
  // Windows stores string tables in blocks of 16 numbers, and dividing by 16 gives the block.
  // 25004 to 25029 fall into blocks 1562 to 1564, the designer's into 3750 to 3820: 3 + 71 = 74.
  for (const auto &[id, text] : strings) blocks.insert(id / 16);
  EXPECT_EQ(74u, blocks.size());
  for (uint32_t b = 60000 / 16; b <= 61120 / 16; ++b) EXPECT_TRUE(blocks.count(b)) << "block " << b * 16 << " is empty";

  // Quoted rows and captions.
  const std::pair<uint32_t, const char *> quoted[] = {{60001, "Навигация"},
                                                      {60004, "Переместить"},
                                                      {60005, "M"},
                                                      {60006, "Переместить"},
                                                      {60007, "Передвинуть мышью область показа отчета."},
                                                      {60754, "Выравнивание"}};
  // The [] lookup adds an empty text for an unknown number, which then differs from the expected
  // one. The next check uses count, which adds nothing, because there the absence itself is the
  // point.
  for (const auto &[id, text] : quoted) EXPECT_EQ(text, strings[id]) << id;
  EXPECT_EQ(0u, strings.count(60171)) << "cmdGrpClose has no caption";
  const std::pair<const char *, const char *> captions[] = {{"cmdTabTable", "Таблица"},
                                                            {"cmdTabText", "Текст"},
                                                            {"cmdTabShape", "Оформление"},
                                                            {"cmdTabCrosstab", "Матрица"},
                                                            {"cmdTabHome", "Начать"},
                                                            {"cmdTabInsert", "Вставить"},
                                                            {"cmdTabProject", "Проект"},
                                                            {"cmdTabPreview", "Просмотр"},
                                                            {"cmdGrpTableProperties", "Объект"},
                                                            {"cmdGrpFont", "Шрифт и выравнивание"},
                                                            {"cmdGrpCellProperties", "Строки и колонки"},
                                                            {"cmdGrpAlignment", "Упорядочить"},
                                                            {"cmdGrpTextProperties", "Объект"},
                                                            {"cmdGrpParagraphProperties", "Абзац"},
                                                            {"cmdGrpShapeProperties", "Свойства формы"},
                                                            {"cmdGrpClipboard", "Буфер обмена"},
                                                            {"cmdGrpObject", "Правка"},
                                                            {"cmdGrpZoom", "Масштаб"},
                                                            {"cmdGrpObjects", "Объекты"},
                                                            {"cmdGrpDesigns", "Оформление"},
                                                            {"cmdGrpPageLayout", "Настройка страницы"},
                                                            {"cmdGrpReportItems", "Разделы отчета"},
                                                            {"cmdGrpProject", "Проект"},
                                                            {"cmdGrpView", "Показать"},
                                                            {"cmdGrpActions", "Действия"},
                                                            {"cmdGrpLanguage", "Язык"},
                                                            {"cmdGrpNavigation", "Навигация"},
                                                            {"cmdGrpViewMode", "Масштаб"},
                                                            {"cmdGrpOutput", "Вывод"},
                                                            {"cmdGrpSearch", "Найти"},
                                                            {"cmdGrpPreviewCreation", "Создание"}};
  // Goes from command name to label number to text, so the table needs no resource numbers and
  // stays valid when they shift. A command without a label leaves 0, for which the fragments have
  // no row; the empty text then fails the comparison.
  for (const auto &[command, caption] : captions) {
    uint32_t label = 0;
    for (const auto &r : resources_[Id(command)])
      if (r.kind == kResLabelTitle) label = r.id;
    EXPECT_EQ(caption, strings[label]) << command;
  }
}

TEST_F(DesignerRibbon, RecentItemsAndToolbar) {
  // at(0) throws if the array is empty, where [] would read past its end; a missing menu array is
  // not caught.
  const Entry &menu = FindArray(read_->doc.root, kSlotApplicationMenu)->children.at(0);
  const Entry &recent = FindArray(menu, kSlotButtonItem)->children.at(0);
  EXPECT_EQ(Id("cmdMruItems"), CommandOfNode(recent));
  const auto &slots = FindArray(recent, kSlotChildren)->children;
  ASSERT_EQ(10u, slots.size());
  for (size_t k = 0; k < slots.size(); ++k) {
    EXPECT_EQ(kNodeRecentItem, slots[k].type);
    EXPECT_EQ(65146, CommandOfNode(slots[k]));
    // All ten entries share the command 65146 and are told apart by the instance property alone,
    // which counts from 1 to 10 while k runs from 0 to 9.
    EXPECT_EQ(static_cast<int32_t>(k + 1), FindProp(slots[k], kPropInstance)->value);
  }
}

}  // namespace
