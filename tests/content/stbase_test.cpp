// The report object's content operations that only the properties dialog reaches: the unit linked into the test.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "OleCtnrs.h"
#include "contenttest.h"
#include "fitrect.h"
#include "qkengine.h"
#include "qkrefs.h"
#include "stbase.h"

using Microsoft::WRL::ComPtr;
using namespace contenttest;

namespace {

// Copies the parameter list in index order, so a test can compare all entries at once and notice a
// change in one it did not mean to touch.
std::vector<std::wstring> EntriesOf(const QkXOleContainerObject &o) {
  std::vector<std::wstring> entries;
  for (int i = 0; i < o.ParamList().Count(); ++i) entries.push_back(o.ParamList().Get(i));
  return entries;
}

// Each test gets its own server, engine, directory and object. The members are destroyed after
// TearDown has run, so the object's release still finds the engine and the server alive.
class StbaseTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StbaseModuleAttach(); }
  static void TearDownTestSuite() { StbaseModuleDetach(true); }

  void SetUp() override {
    ASSERT_TRUE(server.Loaded());
    // Read before CreateNew, so that the comparison in TearDown fails if the test's own object is
    // still counted.
    objectsAtStart = g_nObjects;
    object = QkXOleContainerObject::CreateNew();
    ASSERT_NE(nullptr, object);
    object->AddRef();  // the engine's reference
    // The job number 7 comes back in the fnQkExprParseW call that the formula test looks for.
    object->SetQKJob(7, engine.Base());
    object->SetNtfySink(engine.ObjectSink());
    picture = dir.File(L"red.qkpic");
    ASSERT_TRUE(WritePicture(picture, kRedGreen));
  }
  void TearDown() override {
    // The pointer is null when a test has done the last release itself, or when a fatal assertion
    // stopped SetUp early: gtest then skips the test body but still runs TearDown.
    if (object) object->Release();
    EXPECT_EQ(objectsAtStart, g_nObjects);
  }

  SampleServer server;
  qkengine::Engine engine;
  TempDir dir;
  QkXOleContainerObject *object = nullptr;
  std::wstring picture;
  LONG objectsAtStart = 0;
};

TEST_F(StbaseTest, FormulaTextIsStoredInTheEnginesGlobalForm) {
  // Only an offered conversion that succeeds drops the "local:" prefix; in the other two cases the
  // text is stored exactly as it was given.
  struct Case {
    const char *name;
    bool offered;
    bool fails;
    std::wstring stored;
  } cases[] = {
      {"converted", true, false, L"'x.qkpic'"},
      {"no IQkNtfySink2", false, false, L"local:'x.qkpic'"},
      {"ConvertToGlobal fails", true, true, L"local:'x.qkpic'"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // One engine serves all the cases, so both switches are set anew on each pass and nothing
    // carries over from the case before.
    engine.Offer(IID_IQkNtfySink2, c.offered);
    engine.SetConvertToGlobalFails(c.fails);
    object->SetContentType(ctFormula);
    engine.ClearCalls();
    object->SetStringContent(L"local:'x.qkpic'");
    EXPECT_EQ(c.stored, object->GetStringContent());
    bool asked = false, parsed = false;
    // Searches the whole record instead of comparing it, so other calls and their order do not
    // matter.
    for (const auto &call : engine.Calls()) {
      asked |= call == L"IQkNtfySink2.ConvertToGlobal 'local:'x.qkpic''";
      parsed |= call == L"fnQkExprParseW 7 '" + c.stored + L"' 1";
    }
    // The failing case must have asked too: offered is true there, and only the stored text shows
    // that the conversion failed.
    EXPECT_EQ(c.offered, asked);
    EXPECT_TRUE(parsed) << "the stored text is what gets resolved";
  }
}

TEST_F(StbaseTest, StringContentOfAnEmbeddedObjectIsOnlyStored) {
  engine.ClearCalls();
  object->SetStringContent(L"local:" + picture);
  EXPECT_EQ((std::vector<std::wstring>{L"2", L"0", L"1", L"0", L"local:" + picture}), EntriesOf(*object));
  for (const auto &call : engine.Calls()) EXPECT_EQ(std::wstring::npos, call.find(L"ConvertToGlobal")) << call;
  // The picture file does exist, so the null interface shows that storing the text loads nothing
  // while the content type is not ctFile.
  EXPECT_EQ(nullptr, object->GetOleContainer()->OleObjectInterface().Get());
}

TEST_F(StbaseTest, FileNameCreatesTheObjectAndAttachesTheSink) {
  object->SetContentType(ctFile);
  object->SetStringContent(dir.File(L"missing.qkpic"));
  EXPECT_EQ((std::vector<std::wstring>{L"2", L"0", L"1", L"1", dir.File(L"missing.qkpic")}), EntriesOf(*object))
      << "a missing file changes entry 4 only";
  EXPECT_FALSE(object->ContentProvided());
  // Empties the log, so the SetAdvise line found below must come from loading the existing
  // picture.
  server.TakeLog();
  object->SetStringContent(picture);
  EXPECT_TRUE(object->ContentProvided());
  EXPECT_EQ(L"1", EntriesOf(*object)[1]);
  EXPECT_TRUE(Contains(server.TakeLog(), L"SetAdvise 1 0 set"));
  engine.ClearCalls();
  // Changes the picture on the server's side; the single UpdateView shows that the notice travels
  // through the sink to the engine.
  server.Newest()->SetCell(0, 0, RGB(0, 0, 0));
  EXPECT_EQ((std::vector<std::wstring>{L"UpdateView 2 1"}), engine.Calls());
}

TEST_F(StbaseTest, ContentProvidedOffKeepsTheAdviseConnection) {
  object->SetContentType(ctFile);
  object->SetStringContent(picture);
  object->SetContentProvided(false);
  EXPECT_EQ(L"0", EntriesOf(*object)[1]);
  engine.ClearCalls();
  server.Newest()->SetCell(0, 0, RGB(0, 0, 0));
  EXPECT_EQ((std::vector<std::wstring>{L"UpdateView 2 1"}), engine.Calls()) << "still advised";
  object->Release();
  // Keeps TearDown from releasing a second time.
  object = nullptr;
  EXPECT_EQ(objectsAtStart, g_nObjects) << "the connection set: the last release tears the container down";
  EXPECT_EQ(0u, server.LiveObjects());
}

TEST_F(StbaseTest, DetachedSinkEndsNotificationsAndTheLastReleaseDestroysDirectly) {
  object->SetContentType(ctFile);
  object->SetStringContent(picture);
  server.TakeLog();
  object->SetViewAdviseSink(false);
  EXPECT_TRUE(Contains(server.TakeLog(), L"SetAdvise 1 0 null"));
  engine.ClearCalls();
  server.Newest()->SetCell(0, 0, RGB(0, 0, 0));
  EXPECT_TRUE(engine.Calls().empty());
  object->SetViewAdviseSink(true);
  server.Newest()->SetCell(1, 0, RGB(0, 0, 0));
  EXPECT_EQ((std::vector<std::wstring>{L"UpdateView 2 1"}), engine.Calls()) << "attached again";
  // Detached once more before the release, because the reattached sink would otherwise bring back
  // the connected teardown that the previous test covers.
  object->SetViewAdviseSink(false);
  object->Release();
  object = nullptr;
  EXPECT_EQ(objectsAtStart, g_nObjects);
  EXPECT_EQ(0u, server.LiveObjects()) << "without the connection the destructor frees the container";
}

TEST_F(StbaseTest, ViewAndDataChangesAskTheEngineToRedraw) {
  engine.ClearCalls();
  object->OnViewChange(DVASPECT_CONTENT, -1);
  object->OnDataChange(nullptr, nullptr);
  object->OnRename(nullptr);
  object->OnSave();
  object->OnClose();
  // Five notifications but two redraws: one each for the view and the data change, none for
  // rename, save or close.
  EXPECT_EQ((std::vector<std::wstring>{L"UpdateView 2 1", L"UpdateView 2 1"}), engine.Calls());
  object->SetNtfySink(nullptr);
  object->GetOleContainer();
  object->OnViewChange(DVASPECT_CONTENT, -1);  // only the container repaints
  // The record was not cleared, so a count still at two means the call without a sink added
  // nothing.
  EXPECT_EQ(2u, engine.Calls().size());
}

}  // namespace

// Where Show puts the hosted object in its frame; the pixel tests draw the same end to end.
TEST(FittedRect, FitsCentresAndRoundsHalvesToEven) {
  // Worked through for the first case: the frame is 400 by 300 and the extent 2:1, so the height
  // becomes 400 * 1000 / 2000 = 200. The spare 100 is split into 50 above and below, giving top 60
  // and bottom 260. Of the two half-pixel cases, only 2.5 to 2 tells rounding to even from
  // rounding up, since 1.5 gives 2 either way.
  struct Case {
    const char *what;
    RECT frame;
    SIZEL extent;
    bool fit;
    RECT expected;
  } cases[] = {
      {"wider than the frame: the full width, centred down",
       {10, 10, 410, 310},
       {2000, 1000},
       true,
       {10, 60, 410, 260}},
      {"taller than the frame: the full height, centred across",
       {10, 10, 410, 310},
       {1000, 2000},
       true,
       {135, 10, 285, 310}},
      {"the frame's own proportions: the frame", {0, 0, 400, 300}, {4000, 3000}, true, {0, 0, 400, 300}},
      {"fitting off: the frame", {10, 10, 410, 310}, {2000, 1000}, false, {10, 10, 410, 310}},
      {"no width in the extent: the frame", {10, 10, 410, 310}, {0, 1000}, true, {10, 10, 410, 310}},
      {"no height in the extent: the frame", {10, 10, 410, 310}, {1000, 0}, true, {10, 10, 410, 310}},
      {"a half pixel rounds to even (1.5 to 2)", {0, 0, 5, 2}, {1, 1}, true, {2, 0, 4, 2}},
      {"a half pixel rounds to even (2.5 to 2)", {0, 0, 7, 2}, {1, 1}, true, {2, 0, 4, 2}},
      {"a frame without height: a point in its middle", {0, 0, 100, 0}, {1, 1}, true, {50, 0, 50, 0}},
      {"an empty frame stays where it is", {5, 5, 5, 5}, {1, 1}, true, {5, 5, 5, 5}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    RECT r = FittedRect(c.frame, c.extent, c.fit);
    // RECT has no operator==, and comparing edge by edge also names the one that is off.
    EXPECT_EQ(c.expected.left, r.left);
    EXPECT_EQ(c.expected.top, r.top);
    EXPECT_EQ(c.expected.right, r.right);
    EXPECT_EQ(c.expected.bottom, r.bottom);
  }
}
