// The report object's content through IQkXObject: saving and loading its hosted object, file and formula contents,
// notifications, cloning and teardown.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "contentobject.h"
#include "qkown.h"
#include "qkstream.h"

using Microsoft::WRL::ComPtr;
using namespace contenttest;

namespace {

// Feeds the report object in-memory streams made of a parameter block and, where a test needs one,
// the hosted object's serialisation behind it. The outcome is judged from outside: the stream is
// saved again and split into entries, two pixels of an 80 x 40 drawing are read, and the engine's
// and the sample server's logs are searched. Those logs accumulate, so a test empties them just
// before the step it measures. Counts of live server objects are compared with liveAtStart, which
// the fixture takes before the test body runs.
const std::vector<COLORREF> kWhite = {RGB(255, 255, 255), RGB(255, 255, 255)};

// Compares the whole line, arguments included, and adds each comparison as 0 or 1.
size_t Count(const std::vector<std::wstring> &calls, const std::wstring &line) {
  size_t n = 0;
  for (const auto &c : calls) n += c == line;
  return n;
}

size_t CountPrefix(const std::vector<std::wstring> &calls, const std::wstring &prefix) {
  size_t n = 0;
  // A line shorter than the prefix is compared at its own length and cannot match: "Load" does not
  // count for "Load file ".
  for (const auto &c : calls) n += c.compare(0, prefix.size(), prefix) == 0;
  return n;
}

TEST_F(ContentTest, FileContentIsEmbeddedAndSavedAfterTheBlock) {
  std::wstring path = Picture(L"red.qkpic", kRedGreen);
  ComPtr<IQkXObject> object = NewObject();
  // The stream is a block alone, so the hosted object can only have come from the file.
  ASSERT_EQ(S_OK, Load(object.Get(), FileStream(path)));
  EXPECT_EQ(L"storage", OriginOf(server.Newest().Get())) << "an embedded copy, not a link to the file";
  EXPECT_TRUE(Contains(server.TakeLog(), L"SetHostNames 'qkoc' 'Vellox'")) << "the container's caption";

  std::string saved = Saved(object.Get());
  // The entries in order: layout version, whether there is content, fit to frame, the kind of
  // content (0 embedded, 1 file, 2 formula), and the path or formula text.
  EXPECT_EQ((std::vector<std::string>{"2", "1", "1", "1", Ansi(path)}), EntriesOf(saved));
  std::string after = AfterBlock(saved);
  // Asserted first because substr throws when its start lies past the end. 12 bytes are the
  // signature, aspect and byte count; 512 are the compound file's header.
  ASSERT_GT(after.size(), 12u + 512u);
  EXPECT_EQ("BDOC", after.substr(0, 4));
  EXPECT_EQ(1u, U32(after, 4)) << "draw aspect content";
  // The byte count leaves out its own 12-byte header: a tail of 2060 bytes must state 2048.
  EXPECT_EQ(after.size() - 12, U32(after, 8));
  // The compound file follows the header directly, recognised by the standard eight-byte
  // signature.
  EXPECT_EQ(std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8), after.substr(12, 8));
  EXPECT_EQ(HalvesOf(kRedGreen), Halves(Drawn(object.Get())));
}

TEST_F(ContentTest, SavedEmbeddedObjectLoadsIntoAFreshObjectThatDrawsTheSame) {
  ComPtr<IQkXObject> first = NewObject();
  ASSERT_EQ(S_OK, Load(first.Get(), EmbeddedStream(SerialisedPicture(kRedGreen))));
  std::string saved = Saved(first.Get());
  // The last entry is empty but still present, because its separator is written and EntriesOf
  // keeps empty entries.
  EXPECT_EQ((std::vector<std::string>{"2", "1", "1", "0", ""}), EntriesOf(saved));

  // The first object stays alive, so two hosted objects exist after the load, and Newest gives the
  // second one's because the server lists them in creation order.
  ComPtr<IQkXObject> second = NewObject();
  ASSERT_EQ(S_OK, Load(second.Get(), saved));
  EXPECT_EQ(L"storage", OriginOf(server.Newest().Get()));
  std::vector<COLORREF> drawnFirst = Drawn(first.Get());
  std::vector<COLORREF> drawnSecond = Drawn(second.Get());
  // Needed beside the pixel comparison below, which two blank drawings would also pass.
  EXPECT_EQ(HalvesOf(kRedGreen), Halves(drawnSecond)) << "a real picture, not the default handler's blank";
  EXPECT_TRUE(drawnFirst == drawnSecond) << "the loaded object draws pixel for pixel what the saved one drew";
  EXPECT_EQ(EntriesOf(saved), EntriesOf(Saved(second.Get())));
}

TEST_F(ContentTest, VersionOneStreamIsReadAndWrittenBackInTheCurrentLayout) {
  std::string serialisation = SerialisedPicture(kRedGreen);
  ComPtr<IQkXObject> object = NewObject();
  // Version one has three entries and no kind or text. Saving fills these in as "0" and "", the
  // values of embedded content.
  ASSERT_EQ(S_OK, Load(object.Get(), Block({"1", "1", "0"}) + serialisation));
  std::string saved = Saved(object.Get());
  EXPECT_EQ((std::vector<std::string>{"2", "1", "0", "0", ""}), EntriesOf(saved));
  EXPECT_EQ("BDOC", AfterBlock(saved).substr(0, 4)) << "the hosted object is saved after the block";
  // Fit to frame off: the 2 x 1 picture is stretched over a square frame instead of being
  // fitted into a band across its middle.
  std::vector<COLORREF> pixels = Drawn(object.Get(), 1, nullptr, 40, 40);
  // Pixels are stored row by row, so (2, 2) is index 82 and (37, 37) is index 1517. Fitted, the
  // picture would cover only a band 20 rows high, from row 10 to row 29, and both points would
  // stay white.
  EXPECT_EQ(RGB(255, 0, 0), pixels[2 * 40 + 2]) << "top left corner covered";
  EXPECT_EQ(RGB(0, 255, 0), pixels[37 * 40 + 37]) << "bottom right corner covered";
}

TEST_F(ContentTest, VersionTwoStreamWithoutContentLoadsNoObject) {
  ComPtr<IQkXObject> object = NewObject();
  // The second entry says there is no content although a valid serialisation follows. The flag
  // decides: the bytes are not loaded, and saving gives the block alone.
  ASSERT_EQ(S_OK, Load(object.Get(), Block({"2", "0", "1", "0", ""}) + SerialisedPicture(kRedGreen)));
  EXPECT_EQ(Block({"2", "0", "1", "0", ""}), Saved(object.Get()));
  EXPECT_EQ(liveAtStart, server.LiveObjects());
  // Starts as a value the test does not expect, so the S_OK checked below must have been put there
  // by Show.
  HRESULT shown = E_UNEXPECTED;
  EXPECT_EQ(kWhite, Halves(Drawn(object.Get(), 1, &shown)));
  EXPECT_EQ(S_OK, shown) << "no content: nothing drawn, result 0";
}

// A file content stored with its picture, loaded when its file holds another picture or is gone.
TEST_F(ContentTest, FileContentAtLoadTakesTheFileAndFallsBackOnTheStoredCopy) {
  // The order matters: the first case overwrites the file and the second deletes it. The saved
  // bytes predate both, so their stored copy is still red and green.
  struct Case {
    const char *name;
    bool fileThere;
    const PictureSpec *expected;
  } cases[] = {
      {"file changed since saving: the file wins", true, &kBlueYellow},
      {"file gone: the stored copy", false, &kRedGreen},
  };
  std::wstring path = Picture(L"doc.qkpic", kRedGreen);
  ComPtr<IQkXObject> saver = NewObject();
  ASSERT_EQ(S_OK, Load(saver.Get(), FileStream(path)));
  const std::string saved = Saved(saver.Get());
  // The saver goes before the file is touched, which leaves the bytes in `saved` as its only
  // remainder.
  saver.Reset();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    if (c.fileThere) {
      Picture(L"doc.qkpic", kBlueYellow);
    } else {
      ASSERT_TRUE(DeleteFileW(path.c_str()));
    }
    // Drops the lines of earlier loads, so the count below covers this case's load alone.
    server.TakeLog();
    ComPtr<IQkXObject> object = NewObject();
    ASSERT_EQ(S_OK, Load(object.Get(), saved));
    EXPECT_EQ(HalvesOf(*c.expected), Halves(Drawn(object.Get())));
    // The pixels show which picture won; the log shows by which way it came. With the file gone,
    // no file load may appear.
    EXPECT_EQ(c.fileThere ? 1u : 0u, CountPrefix(server.TakeLog(), L"Load file "));
    EXPECT_EQ("1", EntriesOf(Saved(object.Get()))[1]);
  }
}

TEST_F(ContentTest, FormulaContentLoadsTheFileItNamesForTheCurrentData) {
  Picture(L"a.qkpic", kRedGreen);
  Picture(L"b.qkpic", kBlueYellow);
  // The folder value ends in a backslash because the formula only joins the two strings: folder +
  // name must give a complete path.
  engine.SetValue(L"folder", dir.Path() + L"\\");
  engine.SetValue(L"name", L"a.qkpic");
  ComPtr<IQkXObject> object = NewObject();
  // The content entry is "0" and no serialisation follows, yet the object gets content at load
  // from the file the formula names. That is why the saved entry reads "1".
  ASSERT_EQ(S_OK, Load(object.Get(), Block({"2", "0", "1", "2", "folder + name"})));
  EXPECT_EQ((std::vector<std::string>{"2", "1", "1", "2", "folder + name"}), EntriesOf(Saved(object.Get())))
      << "the formula is stored as it came; its file gave content";
  EXPECT_EQ(HalvesOf(kRedGreen), Halves(Drawn(object.Get(), 1)));

  engine.SetValue(L"name", L"b.qkpic");
  EXPECT_EQ(HalvesOf(kBlueYellow), Halves(Drawn(object.Get(), 2))) << "resolved again for the output";

  // A formula that leads to no file does not clear the content, so blue and yellow from the
  // previous drawing must still appear.
  engine.SetValue(L"name", L"missing.qkpic");
  EXPECT_EQ(HalvesOf(kBlueYellow), Halves(Drawn(object.Get(), 1))) << "no file: the last object stays";

  engine.ClearValue(L"name");
  // Cleared after the value is removed, so the two counts below belong to one drawing: one
  // evaluation and one free. The 7 in these lines is the job number NewObject binds.
  engine.ClearCalls();
  EXPECT_EQ(HalvesOf(kBlueYellow), Halves(Drawn(object.Get(), 1))) << "-995 counts as an empty name";
  EXPECT_EQ(1u, Count(engine.Calls(), L"fnQkExprEvaluateVar 7 expr 0"));
  EXPECT_EQ(1u, Count(engine.Calls(), L"fnQkExprFree 7 expr")) << "the previous parse freed first";
  object.Reset();
  EXPECT_EQ(0u, engine.LiveExpressions()) << "the last parse freed with the object";
}

TEST_F(ContentTest, FormulaWithoutFileNeverGetsContent) {
  engine.SetValue(L"name", L"nowhere.qkpic");
  ComPtr<IQkXObject> object = NewObject();
  ASSERT_EQ(S_OK, Load(object.Get(), Block({"2", "0", "1", "2", "name"})));
  EXPECT_EQ("0", EntriesOf(Saved(object.Get()))[1]);
  // Only now do the file and a correct full path exist. Had Show resolved the formula again, it
  // would find the picture, so white drawings prove that it did not.
  Picture(L"nowhere.qkpic", kRedGreen);
  engine.SetValue(L"name", dir.File(L"nowhere.qkpic"));
  engine.ClearCalls();
  for (LONG destination : {0, 1, 2}) {
    HRESULT shown = E_UNEXPECTED;
    EXPECT_EQ(kWhite, Halves(Drawn(object.Get(), destination, &shown))) << destination;
    EXPECT_EQ(S_OK, shown);
  }
  EXPECT_EQ(0u, CountPrefix(engine.Calls(), L"fnQkExprParseW")) << "Show resolves only objects with content";
}

TEST_F(ContentTest, FormulaIsNotResolvedWithoutTheEngineApi) {
  std::wstring path = Picture(L"a.qkpic", kRedGreen);
  // Withdrawn before NewObject binds the object to the engine, so the interface is missing from
  // the object's first contact on.
  engine.Offer(IID_IQK24, false);
  ComPtr<IQkXObject> object = NewObject();
  // The formula is a quoted constant path to an existing file. It needs no variable, which leaves
  // the missing interface as the only reason for having no content.
  ASSERT_EQ(S_OK, Load(object.Get(), Block({"2", "0", "1", "2", "'" + Ansi(path) + "'"})));
  EXPECT_EQ("0", EntriesOf(Saved(object.Get()))[1]);
  EXPECT_EQ(liveAtStart, server.LiveObjects());
}

TEST_F(ContentTest, ServerChangeReachesTheEngineAsUpdateView) {
  ComPtr<IQkXObject> object = NewObject();
  ASSERT_EQ(S_OK, Load(object.Get(), FileStream(Picture(L"red.qkpic", kRedGreen))));
  ComPtr<IQkSamplePicture> hosted = server.Newest();
  ASSERT_TRUE(hosted);
  engine.ClearCalls();
  ASSERT_EQ(S_OK, hosted->SetCell(0, 0, RGB(0, 0, 0)));
  // Compares the whole list, so a second notification or any other engine call would fail here as
  // well.
  EXPECT_EQ((std::vector<std::wstring>{L"UpdateView 2 1"}), engine.Calls());
  EXPECT_EQ(RGB(0, 0, 0), Halves(Drawn(object.Get()))[0]) << "the change is what gets drawn";

  // The sink is taken away while the hosted object is live and connected; the next change must
  // then pass without an engine call.
  ASSERT_EQ(S_OK, object->SetNtfySink(nullptr));
  engine.ClearCalls();
  ASSERT_EQ(S_OK, hosted->SetCell(1, 0, RGB(0, 0, 0)));
  EXPECT_TRUE(engine.Calls().empty()) << "without a sink only the container repaints";
}

TEST_F(ContentTest, ObjectWithoutViewInterfacesHasContentButNoNotificationsOrDrawing) {
  std::wstring path = dir.File(L"plain.qkpnv");
  ASSERT_TRUE(WritePicture(path, kRedGreen));
  ComPtr<IQkXObject> object = NewObject();
  ASSERT_EQ(S_OK, Load(object.Get(), FileStream(path)));
  EXPECT_EQ("1", EntriesOf(Saved(object.Get()))[1]);
  HRESULT shown = E_UNEXPECTED;
  EXPECT_EQ(kWhite, Halves(Drawn(object.Get(), 2, &shown)));
  // S_FALSE tells content that cannot be drawn from no content at all, for which Show returns S_OK
  // over the same white surface.
  EXPECT_EQ(S_FALSE, shown);
  EXPECT_EQ(S_OK, object->PrintWaiting()) << "print state unchanged";
  engine.ClearCalls();
  server.Newest()->SetCell(0, 0, RGB(0, 0, 0));
  EXPECT_TRUE(engine.Calls().empty());
  object.Reset();
  EXPECT_EQ(liveAtStart, server.LiveObjects()) << "its container, and the hosted object, go with the object";
}

TEST_F(ContentTest, CloneHoldsAnIndependentCopyOfTheHostedObject) {
  ComPtr<IQkXObject> source = NewObject();
  ASSERT_EQ(S_OK, Load(source.Get(), FileStream(Picture(L"red.qkpic", kRedGreen))));
  ComPtr<IQkXObject> clone;
  ASSERT_EQ(S_OK, source->Clone(&clone));
  ASSERT_TRUE(clone);
  // One hosted object for the source and one for the clone: a clone sharing the source's would
  // leave the count at one.
  ASSERT_EQ(liveAtStart + 2, server.LiveObjects());
  // The test binds the clone to the engine itself, with the same two calls NewObject makes for a
  // new object.
  clone->SetQKJob(7, engine.Base());
  clone->SetNtfySink(engine.ObjectSink());
  EXPECT_EQ(EntriesOf(Saved(source.Get())), EntriesOf(Saved(clone.Get())));

  ComPtr<IQkSamplePicture> copy = server.Newest();
  engine.ClearCalls();
  ASSERT_EQ(S_OK, copy->SetCell(0, 0, RGB(0, 0, 0)));
  EXPECT_EQ((std::vector<std::wstring>{L"UpdateView 2 1"}), engine.Calls()) << "the clone's advise sink is set";
  EXPECT_EQ(RGB(0, 0, 0), Halves(Drawn(clone.Get()))[0]);
  EXPECT_EQ(HalvesOf(kRedGreen), Halves(Drawn(source.Get()))) << "the source is unchanged";
  // The test's own reference must go first. It would keep the copy alive after the clone's
  // teardown and leave the count at two.
  copy.Reset();
  clone.Reset();
  EXPECT_EQ(liveAtStart + 1, server.LiveObjects()) << "the clone's teardown freed its hosted object";
}

TEST_F(ContentTest, HostedObjectThatCannotBeSavedFailsTheCloneAndIsLeftOutOfTheStream) {
  ComPtr<IQkXObject> source = NewObject();
  ASSERT_EQ(S_OK, Load(source.Get(), FileStream(Picture(L"red.qkpic", kRedGreen))));
  ASSERT_EQ(S_OK, server.Newest()->SetBehaviour(kQkSampleFailSave));
  // A plain pointer, since a ComPtr would call Release on this made-up address. The odd value
  // reveals a write to the slot, even one of null.
  IQkXObject *slot = reinterpret_cast<IQkXObject *>(0x1234);
  EXPECT_EQ(E_FAIL, source->Clone(&slot)) << "no clone without its hosted object";
  EXPECT_EQ(reinterpret_cast<IQkXObject *>(0x1234), slot) << "the slot is left as it was";
  // Only the source's hosted object is left: the failed attempt must not leave a half-made copy
  // behind.
  EXPECT_EQ(liveAtStart + 1, server.LiveObjects());
  std::string saved = Saved(source.Get());
  // The content entry still says "1" though no serialisation follows; the path remains as the way
  // to the content.
  EXPECT_EQ((std::vector<std::string>{"2", "1", "1", "1", Ansi(dir.File(L"red.qkpic"))}), EntriesOf(saved));
  EXPECT_EQ("", AfterBlock(saved)) << "the block alone; GetParameters still succeeds";
  EXPECT_EQ(HalvesOf(kRedGreen), Halves(Drawn(source.Get()))) << "the source works on";
  source.Reset();
  EXPECT_EQ(liveAtStart, server.LiveObjects());
}

TEST_F(ContentTest, LastReleaseWithTheAdviseConnectionSetFreesContainerAndObject) {
  ComPtr<IQkXObject> object = NewObject();
  ASSERT_EQ(S_OK, Load(object.Get(), FileStream(Picture(L"red.qkpic", kRedGreen))));
  ASSERT_EQ(liveAtStart + 1, server.LiveObjects());
  ASSERT_EQ(S_FALSE, module.CanUnloadNow());
  object->AddRef();  // a second engine reference: its release must not start the teardown
  // Three references stand after AddRef: the test's two and the advise connection's. Release
  // returns the two that remain.
  EXPECT_EQ(2u, object->Release()) << "the engine's reference and the advise connection's";
  EXPECT_EQ(HalvesOf(kRedGreen), Halves(Drawn(object.Get()))) << "still alive and drawing";
  // Drops the engine's reference, leaving the one held through the advise connection. The object
  // must break that circle itself, or neither it nor the hosted object would be freed.
  object.Reset();
  EXPECT_EQ(liveAtStart, server.LiveObjects()) << "the hosted object went with the container";
  EXPECT_EQ(S_OK, module.CanUnloadNow()) << "the module's count is back where it started";
}

TEST_F(ContentTest, ReplacingTheHostedObjectKeepsTheObjectAlive) {
  // The old hosted object lets the advise sink go while the new one comes in; with only the
  // engine's reference left that release must not reach the container teardown.
  std::wstring red = Picture(L"red.qkpic", kRedGreen);
  std::wstring blue = Picture(L"blue.qkpic", kBlueYellow);
  ComPtr<IQkXObject> object = NewObject();
  ASSERT_EQ(S_OK, Load(object.Get(), FileStream(red)));
  ASSERT_EQ(S_OK, Load(object.Get(), FileStream(blue))) << "file content replaced by another file";
  EXPECT_EQ(HalvesOf(kBlueYellow), Halves(Drawn(object.Get())));
  ASSERT_EQ(S_OK, Load(object.Get(), EmbeddedStream(SerialisedPicture(kRedGreen)))) << "replaced by a stored one";
  EXPECT_EQ(HalvesOf(kRedGreen), Halves(Drawn(object.Get())));
  // After three loads a single hosted object is alive, so each replacement released its
  // predecessor.
  EXPECT_EQ(liveAtStart + 1, server.LiveObjects());
  engine.ClearCalls();
  server.Newest()->SetCell(0, 0, RGB(0, 0, 0));
  EXPECT_EQ((std::vector<std::wstring>{L"UpdateView 2 1"}), engine.Calls()) << "the new object has the sink";
  object.Reset();
  EXPECT_EQ(liveAtStart, server.LiveObjects());
}

TEST_F(ContentTest, UnregisteredServerKeepsTheStoredObjectUntilItIsBack) {
  ComPtr<IQkXObject> object = NewObject();
  ASSERT_EQ(S_OK, Load(object.Get(), EmbeddedStream(SerialisedPicture(kRedGreen))));
  std::string saved = Saved(object.Get());
  object.Reset();
  // Withdraw rather than Unregister, which leaves the classes in place when the whole test run
  // holds the registration.
  ASSERT_EQ(S_OK, server.Withdraw());
  // OleLoad falls back to the default handler and succeeds: only the drawing tells.
  ComPtr<IQkXObject> orphan = NewObject();
  ASSERT_EQ(S_OK, Load(orphan.Get(), saved));
  EXPECT_EQ(kWhite, Halves(Drawn(orphan.Get()))) << "nothing to draw without the server";
  // Saved again while the server is absent, so these bytes have passed through an object that
  // could not draw them.
  std::string resaved = Saved(orphan.Get());
  orphan.Reset();
  // Must precede the last load, which needs the real server to draw. It also puts the classes back
  // for programs that share the run's registration.
  ASSERT_EQ(S_OK, server.Register());
  ComPtr<IQkXObject> restored = NewObject();
  ASSERT_EQ(S_OK, Load(restored.Get(), resaved));
  EXPECT_EQ(HalvesOf(kRedGreen), Halves(Drawn(restored.Get()))) << "the object's data came through unharmed";
}

TEST_F(ContentTest, ProjectPathGivesTheContainerItsCaption) {
  ComPtr<IQkXObject> object = NewObject();
  qk::UniqueBstr name(SysAllocString(L"ProjectPath"));
  // The last separator here is the colon, not a backslash, so the caption is "2024.qkp" rather
  // than "sales:2024.qkp".
  qk::UniqueBstr path(SysAllocString(L"C:\\reports\\sales:2024.qkp"));
  // Set before the load, because the host names are passed on while the object is being hosted.
  ASSERT_EQ(S_OK, object->SetOptionString(name.get(), path.get()));
  server.TakeLog();
  ASSERT_EQ(S_OK, Load(object.Get(), FileStream(Picture(L"red.qkpic", kRedGreen))));
  EXPECT_TRUE(Contains(server.TakeLog(), L"SetHostNames 'qkoc' '2024.qkp'"))
      << "the text after the last backslash or colon";
}

}  // namespace
