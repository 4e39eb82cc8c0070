// Show, print states and page answers of the report object: pixels drawn through the sample server, call order through
// a recording hosted object.
#include <gtest/gtest.h>
#include <windows.h>

#include <climits>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "contentobject.h"
#include "hostdouble.h"

using Microsoft::WRL::ComPtr;
using namespace contenttest;
using rendertest::DoubleClass;
using rendertest::DoubleConfig;

namespace {

// Each test loads a report object, lets it draw into an in-memory surface and judges the result in
// one of two ways. With the sample server as hosted object the painted pixels are compared
// exactly; with the recording double the test compares the logged calls and the rectangles passed
// to Draw. Destinations 1 and 2 are output, 0 is the designer's work area, and the other values
// tried draw nothing. The double's configuration and log are shared static state, so a test sets
// the configuration back and empties the log before the Show it measures.
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBackground = RGB(10, 20, 30);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr int kMargin = 8;  // frames lie this far inside their surface, so "outside" has pixels

// The pictures are plain red, so they stay one colour however they are stretched and can be
// compared pixel by pixel without a tolerance. Their size in pixels matters just for the aspect
// ratio it gives.
const PictureSpec kSquare = {1, 1, {kRed}};
const PictureSpec kWide = {2, 1, {kRed, kRed}};  // extent 2:1
const PictureSpec kTall = {1, 2, {kRed, kRed}};  // extent 1:2

std::string Text(const RECT &r) {
  // Four LONG values of at most 11 characters, three spaces, two brackets and the terminating null
  // make 50 characters, so 64 are enough.
  char buf[64];
  std::snprintf(buf, sizeof buf, "[%ld %ld %ld %ld]", r.left, r.top, r.right, r.bottom);
  return buf;
}

// Pixels that are not `other`, as a bounding box (empty when there are none).
RECT BoxOfPixelsNot(const Surface &s, COLORREF other) {
  // Starts inside out, so that the first differing pixel sets all four sides. A left side still at
  // INT_MAX at the end means that no pixel differed.
  RECT box = {INT_MAX, INT_MAX, INT_MIN, INT_MIN};
  for (int y = 0; y < s.Height(); ++y)
    for (int x = 0; x < s.Width(); ++x)
      if (s.Pixel(x, y) != other) {
        if (x < box.left) box.left = x;
        if (y < box.top) box.top = y;
        // Right and bottom are exclusive, as in any RECT: a single pixel at (3, 5) gives [3 5 4
        // 6].
        if (x + 1 > box.right) box.right = x + 1;
        if (y + 1 > box.bottom) box.bottom = y + 1;
      }
  return box.left == INT_MAX ? RECT{0, 0, 0, 0} : box;
}

// Empty when the surface shows `colour` exactly inside `inside` and the background elsewhere;
// else how many pixels differ, the first of them and the box of everything painted.
std::string Mismatches(const Surface &s, const RECT &inside, COLORREF colour) {
  int n = 0;
  std::string first;
  for (int y = 0; y < s.Height(); ++y)
    for (int x = 0; x < s.Width(); ++x) {
      // Half-open on both axes, so an empty rectangle such as {0, 0, 0, 0} contains no pixel.
      // Callers pass it to demand an untouched surface, and the colour then plays no part.
      bool in = x >= inside.left && x < inside.right && y >= inside.top && y < inside.bottom;
      // The area outside is compared with kBackground itself, so the surface must have been filled
      // with that colour before drawing.
      COLORREF want = in ? colour : kBackground, got = s.Pixel(x, y);
      if (got == want) continue;
      // Counts every mismatch but describes the first in row order, which keeps the failure text
      // short.
      if (n++ == 0) {
        char buf[96];
        // A COLORREF holds blue, green, red from the high byte down, so kRed is printed as 0000ff.
        std::snprintf(buf, sizeof buf, "first at (%d, %d): %06lx instead of %06lx", x, y, got, want);
        first = buf;
      }
    }
  if (n == 0) return "";
  return std::to_string(n) + " pixels differ, " + first + "; painted " + Text(BoxOfPixelsNot(s, kBackground));
}

RECT Moved(RECT r, int dx, int dy) { return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }

// Fixture with two sources of objects: PictureObject for pixel tests and DoubleObject for call
// order tests. Both start from NewObject and load a stored state, so the content is in place
// before the first Show.
class RenderTest : public ContentTest {
 protected:
  void SetUp() override {
    ContentTest::SetUp();
    // A fatal failure here makes gtest skip the test body, so no test runs against a class that
    // could not be registered.
    ASSERT_TRUE(doubles.Registered());
  }

  // An object whose hosted object the sample server made from a file of the picture.
  ComPtr<IQkXObject> PictureObject(const PictureSpec &picture, bool fit = true) {
    ComPtr<IQkXObject> object = NewObject();
    std::wstring path = Picture(L"picture.qkpic", picture);
    // The third entry is the fit switch and the last one the path of the picture file just
    // written.
    EXPECT_EQ(S_OK, Load(object.Get(), Block({"2", "0", fit ? "1" : "0", "1", Ansi(path)})));
    EXPECT_EQ("1", EntriesOf(Saved(object.Get()))[1]) << "the picture became the content";
    return object;
  }

  // An object hosting the recording double (embedded content of a stored stream).
  ComPtr<IQkXObject> DoubleObject() {
    // The count is compared before and after instead of with 1, because doubles of other objects
    // may still be alive.
    LONG before = DoubleClass::LiveObjects();
    ComPtr<IQkXObject> object = NewObject();
    EXPECT_EQ(S_OK, Load(object.Get(), EmbeddedStream(DoubleClass::Serialisation())));
    EXPECT_EQ(before + 1, DoubleClass::LiveObjects()) << "the container loaded the double, not a default handler";
    // Drops the calls made while loading. Tests compare the whole log with an expected list, so it
    // has to begin with the Show under test.
    DoubleClass::Log().clear();
    return object;
  }

  // Takes the frame by value so that callers can pass a temporary, and hands the object the
  // address of this copy, which ends with the call. The remaining arguments are fixed at zero or
  // null.
  static HRESULT Show(IQkXObject *object, HDC dc, RECT frame, LONG destination) {
    return object->Show(dc, &frame, 0, nullptr, 0, destination, 0);
  }

  DoubleClass doubles;
};

// ---- fitting into the frame, through the sample server ----

struct FitCase {
  const char *name;
  LONG width, height;  // of the frame
  PictureSpec picture;
  bool fit;
  RECT expected;  // relative to the frame's top left corner
};

// With fit on, the picture gets the largest size of its own ratio and half of the leftover goes
// before it, with halves rounded to even. The odd differences pin this down: 5 gives 2.5 and so 2,
// 7 gives 3.5 and so 4. Cutting off would turn 7 into 3, and rounding halves up would turn 5 into
// 3.
const FitCase kFitCases[] = {
    {"square in 200 x 100: 100 x 100 moved right 50", 200, 100, kSquare, true, {50, 0, 150, 100}},
    {"2:1 in 100 x 200: 100 x 50 moved down 75", 100, 200, kWide, true, {0, 75, 100, 125}},
    {"1:2 in 100 x 100: height fills", 100, 100, kTall, true, {25, 0, 75, 100}},
    {"equal ratios fill the frame", 200, 100, kWide, true, {0, 0, 200, 100}},
    {"horizontal difference 5 gives 2", 105, 100, kSquare, true, {2, 0, 102, 100}},
    {"horizontal difference 7 gives 4", 107, 100, kSquare, true, {4, 0, 104, 100}},
    {"vertical difference 5 gives 2", 100, 105, kSquare, true, {0, 2, 100, 102}},
    {"difference 1 gives 0", 101, 50, kWide, true, {0, 0, 100, 50}},
    {"difference 67 gives 34 (33.5 to even)", 100, 33, kSquare, true, {34, 0, 67, 33}},
    {"fit off stretches a square", 200, 100, kSquare, false, {0, 0, 200, 100}},
    {"fit off stretches 2:1 into 100 x 200", 100, 200, kWide, false, {0, 0, 100, 200}},
};

TEST_F(RenderTest, OutputFitsThePictureIntoTheFrameAndTouchesNothingElse) {
  for (const FitCase &c : kFitCases) {
    SCOPED_TRACE(c.name);
    ComPtr<IQkXObject> object = PictureObject(c.picture, c.fit);
    for (LONG destination : {1, 2}) {
      // A new surface for each destination, since red left by destination 1 would hide a
      // destination 2 that draws nothing.
      Surface surface(c.width + 2 * kMargin, c.height + 2 * kMargin, kBackground);
      RECT frame = {kMargin, kMargin, kMargin + c.width, kMargin + c.height};
      EXPECT_EQ(S_OK, Show(object.Get(), surface.Dc(), frame, destination)) << destination;
      // The expected rectangle is relative to the frame, so it is shifted by the margin: {50, 0,
      // 150, 100} becomes {58, 8, 158, 108} on the surface.
      EXPECT_EQ("", Mismatches(surface, Moved(c.expected, kMargin, kMargin), kRed)) << destination;
    }
  }
}

TEST_F(RenderTest, NoExtentFromTheServerDrawsIntoTheWholeFrameEvenWhenFitting) {
  ComPtr<IQkXObject> object = PictureObject(kSquare);
  ComPtr<IQkSamplePicture> hosted = server.Newest();
  ASSERT_TRUE(hosted);
  // Switched after loading, so it affects the extent query of the Show below. A square fitted into
  // 200 x 100 would cover 100 x 100, so red over the whole frame proves that fitting was skipped.
  ASSERT_EQ(S_OK, hosted->SetBehaviour(kQkSampleNoExtent));
  Surface surface(200 + 2 * kMargin, 100 + 2 * kMargin, kBackground);
  RECT frame = {kMargin, kMargin, kMargin + 200, kMargin + 100};
  EXPECT_EQ(S_OK, Show(object.Get(), surface.Dc(), frame, 1));
  EXPECT_EQ("", Mismatches(surface, frame, kRed));
}

TEST_F(RenderTest, FailedContentDrawIsFollowedByTheIconFittedToItsExtent) {
  // A 2:1 picture would fill the 200 x 100 frame, while the icon is square. The painted area
  // therefore tells whether the icon was fitted by its own extent or by the picture's.
  ComPtr<IQkXObject> object = PictureObject(kWide);
  ComPtr<IQkSamplePicture> hosted = server.Newest();
  ASSERT_TRUE(hosted);
  ASSERT_EQ(S_OK, hosted->SetBehaviour(kQkSampleFailContentDraw));
  // Empties the server's log, so that the draws collected below come from this Show.
  server.TakeLog();
  Surface surface(200, 100, kBackground);
  EXPECT_EQ(S_OK, Show(object.Get(), surface.Dc(), RECT{0, 0, 200, 100}, 1));
  std::vector<std::wstring> draws;
  for (const auto &line : server.TakeLog())
    if (line.compare(0, 5, L"Draw ") == 0) draws.push_back(line);
  // The numbers are the drawing aspects: 1 is DVASPECT_CONTENT and 4 is DVASPECT_ICON. The order
  // shows that the icon is tried after the content has failed.
  EXPECT_EQ((std::vector<std::wstring>{L"Draw 1", L"Draw 4"}), draws);
  // The icon's extent is square: a 100 x 100 icon in the middle, grey inside a red frame.
  EXPECT_EQ(RGB(128, 128, 128), surface.Pixel(100, 50));
  // The icon covers x from 50 up to but not including 150. So 51 lies on its red border, while 49
  // and 150 are the nearest background columns on either side.
  EXPECT_EQ(kRed, surface.Pixel(51, 1));
  EXPECT_EQ(kBackground, surface.Pixel(49, 50));
  EXPECT_EQ(kBackground, surface.Pixel(150, 50));
}

TEST_F(RenderTest, ZeroSizeFrameDrawsNothingAndDoesNotFail) {
  struct Case {
    LONG width, height;
    bool fit;
  } cases[] = {{0, 100, true}, {200, 0, true}, {0, 0, true}, {0, 100, false}, {200, 0, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + (c.fit ? " fit" : " stretch"));
    ComPtr<IQkXObject> object = PictureObject(kSquare, c.fit);
    Surface surface(216, 116, kBackground);
    RECT frame = {kMargin, kMargin, kMargin + c.width, kMargin + c.height};
    // Destination 2 leaves the print state finished, which lets the test tell an output Show with
    // nothing to paint from one that was skipped.
    EXPECT_EQ(S_OK, Show(object.Get(), surface.Dc(), frame, 2));
    EXPECT_EQ("", Mismatches(surface, RECT{0, 0, 0, 0}, kRed));
    EXPECT_EQ(S_OK, object->PrintFinished()) << "an output Show all the same";
  }
}

// ---- the aspect sequence, through the recording double ----

struct AspectCase {
  const char *name;
  // Runs after the object is loaded, so the failures it sets up meet Show and not the loading.
  std::function<void(DoubleConfig &)> setup;
  LONG destination;
  // The complete log in order, so an additional or repeated call fails the case too. Draw lines
  // end with the fitted rectangle inside a 200 x 100 frame.
  std::vector<std::wstring> calls;
  HRESULT result;
  bool finished;  // PrintFinished answers S_OK afterwards
};

// Index 0 of the configured arrays serves the content aspect and index 1 the icon. With the
// default configuration the extent is square, which gives [50 0 150 100]; a 2:1 extent fills the
// frame as [0 0 200 100]. The rectangle in a Draw line thus reveals which extent was used.
const AspectCase kAspectCases[] = {
    {"content drawn at the first attempt",
     [](DoubleConfig &) {},
     1,
     {L"QI IViewObject2", L"IViewObject2.GetExtent 1 -1", L"Draw 1 -1 [50 0 150 100]"},
     S_OK,
     false},
    {"a zero extent asks IOleObject",
     [](DoubleConfig &c) {
       c.viewExtent[0].size = {0, 0};
       c.oleExtent[0].size = {2000, 1000};
     },
     1,
     {L"QI IViewObject2", L"IViewObject2.GetExtent 1 -1", L"IOleObject.GetExtent 1", L"Draw 1 -1 [0 0 200 100]"},
     S_OK,
     false},
    {"one zero side asks IOleObject",
     [](DoubleConfig &c) {
       // One side of zero gives no usable ratio, so the answer counts as no extent although the
       // call succeeded. The square rectangle below comes from the extent of IOleObject.
       c.viewExtent[0].size = {1000, 0};
     },
     2,
     {L"QI IViewObject2", L"IViewObject2.GetExtent 1 -1", L"IOleObject.GetExtent 1", L"Draw 1 -1 [50 0 150 100]"},
     S_OK,
     true},
    {"no extent at all draws into the whole frame",
     [](DoubleConfig &c) {
       c.viewExtent[0].hr = E_FAIL;
       c.oleExtent[0].hr = E_FAIL;
     },
     1,
     {L"QI IViewObject2", L"IViewObject2.GetExtent 1 -1", L"IOleObject.GetExtent 1", L"Draw 1 -1 [0 0 200 100]"},
     S_OK,
     false},
    {"failed content draw: icon with the extent carried over",
     [](DoubleConfig &c) {
       // Once the content draw has failed and the icon's view extent fails too, the square content
       // extent is kept. IOleObject is not asked a second time, as its missing line in the
       // expected calls shows.
       c.draw[0] = E_FAIL;
       c.viewExtent[1].hr = E_FAIL;
       c.oleExtent[1].hr = E_FAIL;
     },
     1,
     {L"QI IViewObject2", L"IViewObject2.GetExtent 1 -1", L"Draw 1 -1 [50 0 150 100]", L"IViewObject2.GetExtent 4 -1",
      L"Draw 4 -1 [50 0 150 100]"},
     S_OK,
     false},
    {"failed content draw: icon with its own extent",
     [](DoubleConfig &c) {
       c.draw[0] = E_FAIL;
       // The icon's 2:1 extent replaces the square one, so the second Draw gets the whole frame
       // where the first got the middle.
       c.viewExtent[1].size = {2000, 1000};
     },
     1,
     {L"QI IViewObject2", L"IViewObject2.GetExtent 1 -1", L"Draw 1 -1 [50 0 150 100]", L"IViewObject2.GetExtent 4 -1",
      L"Draw 4 -1 [0 0 200 100]"},
     S_OK,
     false},
    {"both draws failing still count as output",
     [](DoubleConfig &c) { c.draw[0] = c.draw[1] = E_FAIL; },
     2,
     {L"QI IViewObject2", L"IViewObject2.GetExtent 1 -1", L"Draw 1 -1 [50 0 150 100]", L"IViewObject2.GetExtent 4 -1",
      L"Draw 4 -1 [50 0 150 100]"},
     S_OK,
     true},
    {"only IViewObject: extent from IOleObject",
     [](DoubleConfig &c) { c.offerViewObject2 = false; },
     1,
     {L"QI IViewObject2", L"QI IViewObject", L"IOleObject.GetExtent 1", L"Draw 1 -1 [50 0 150 100]"},
     S_OK,
     false},
    {"no view interface: nothing drawn, state kept",
     [](DoubleConfig &c) {
       // Without a view interface Show answers S_FALSE and the print state stays as it was, even
       // for destination 2. Compare the case where both draws fail: that one still counts as
       // output.
       c.offerViewObject2 = false;
       c.offerViewObject = false;
     },
     2,
     {L"QI IViewObject2", L"QI IViewObject"},
     S_FALSE,
     false},
    {"a link is brought up to date for destination 2",
     [](DoubleConfig &c) { c.offerLink = true; },
     2,
     {L"Update", L"QI IViewObject2", L"IViewObject2.GetExtent 1 -1", L"Draw 1 -1 [50 0 150 100]"},
     S_OK,
     true},
    {"a link is not updated for destination 1",
     [](DoubleConfig &c) { c.offerLink = true; },
     1,
     {L"QI IViewObject2", L"IViewObject2.GetExtent 1 -1", L"Draw 1 -1 [50 0 150 100]"},
     S_OK,
     false},
};

TEST_F(RenderTest, AspectSequenceAsksTheHostedObjectInOrder) {
  for (const AspectCase &c : kAspectCases) {
    SCOPED_TRACE(c.name);
    // The configuration outlives each object, so it is set back before the next double is created
    // and loaded. The case's own settings follow after loading.
    DoubleClass::Config() = DoubleConfig();
    ComPtr<IQkXObject> object = DoubleObject();
    c.setup(DoubleClass::Config());
    Surface surface(200, 100, kBackground);
    EXPECT_EQ(c.result, Show(object.Get(), surface.Dc(), RECT{0, 0, 200, 100}, c.destination));
    EXPECT_EQ(c.calls, DoubleClass::Log());
    EXPECT_EQ(c.finished ? S_OK : S_FALSE, object->PrintFinished());
  }
  // Leaves the defaults for later tests; otherwise the link offered by the last case would still
  // be on.
  DoubleClass::Config() = DoubleConfig();
}

// ---- device context state ----

TEST_F(RenderTest, GraphicsModeIsCompatibleWhileDrawingAndRestoredAfterwards) {
  ComPtr<IQkXObject> object = DoubleObject();
  ComPtr<IQkXObject> empty = NewObject();
  struct Case {
    const char *name;
    IQkXObject *object;
    LONG destination;
    UINT alignAfter;  // output leaves the alignment at left/top; the work area restores it
  } cases[] = {
      {"output 1", object.Get(), 1, TA_LEFT | TA_TOP},      {"output 2", object.Get(), 2, TA_LEFT | TA_TOP},
      {"work area", object.Get(), 0, TA_RIGHT | TA_BOTTOM}, {"destination 3", object.Get(), 3, TA_RIGHT | TA_BOTTOM},
      {"no content", empty.Get(), 1, TA_RIGHT | TA_BOTTOM},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Surface surface(200, 100, kBackground);
    // SetGraphicsMode returns the previous mode and zero on failure, so any nonzero result means
    // that the advanced mode is set.
    ASSERT_TRUE(SetGraphicsMode(surface.Dc(), GM_ADVANCED));
    // Left/top is the default alignment and has the value 0. Starting from right/bottom makes it
    // visible whether Show changed or restored it.
    SetTextAlign(surface.Dc(), TA_RIGHT | TA_BOTTOM);
    Show(c.object, surface.Dc(), RECT{0, 0, 200, 100}, c.destination);
    EXPECT_EQ(GM_ADVANCED, GetGraphicsMode(surface.Dc()));
    EXPECT_EQ(c.alignAfter, GetTextAlign(surface.Dc()));
  }
  // The loop sees the mode just after Show has returned. The mode during the hosted object's Draw
  // has to be taken from the double, after an output Show on a context that starts in advanced
  // mode.
  Surface surface(200, 100, kBackground);
  SetGraphicsMode(surface.Dc(), GM_ADVANCED);
  Show(object.Get(), surface.Dc(), RECT{0, 0, 200, 100}, 1);
  EXPECT_EQ(GM_COMPATIBLE, DoubleClass::LastDrawGraphicsMode()) << "the hosted object draws in the compatible mode";
}

// ---- the designer's work area ----

TEST_F(RenderTest, WorkAreaDrawsThePlaceholderWithTheEngineFontClippedToTheFrame) {
  ComPtr<IQkXObject> object = DoubleObject();
  Surface surface(120, 40, kWhite);
  HGDIOBJ fontBefore = GetCurrentObject(surface.Dc(), OBJ_FONT);
  const RECT frame = {10, 8, 50, 30};  // narrower than the text
  engine.ClearCalls();
  EXPECT_EQ(S_FALSE, Show(object.Get(), surface.Dc(), frame, 0));
  // The font is selected before the offset is converted and deselected last, so the text is drawn
  // while the engine's font is in the DC.
  EXPECT_EQ((std::vector<std::wstring>{L"IQkBase.QueryInterface IQkFont", L"IQkFont.SetDefault", L"IQkFont.Select",
                                       L"IQkBase.QueryInterface IQkCoordinatePackage",
                                       L"IQkCoordinatePackage.ScalarSCMToUnit 0", L"IQkFont.Deselect"}),
            engine.Calls());
  EXPECT_EQ(fontBefore, GetCurrentObject(surface.Dc(), OBJ_FONT)) << "the DC's font is back";
  EXPECT_TRUE(DoubleClass::Log().empty()) << "the hosted object is not asked";
  RECT ink = BoxOfPixelsNot(surface, kWhite);
  EXPECT_FALSE(IsRectEmpty(&ink)) << "the text was drawn";
  EXPECT_TRUE(ink.left >= frame.left && ink.top >= frame.top && ink.right <= frame.right && ink.bottom <= frame.bottom)
      << "ink " << Text(ink) << " outside the frame " << Text(frame);
  // The ink need not reach the very last column, because the cut may fall between two letters;
  // four pixels allow for that.
  EXPECT_GE(ink.right, frame.right - 4) << "the text runs on to the frame's edge and is cut there";
  EXPECT_EQ(S_OK, object->PrintWaiting()) << "the work area leaves the print state";
}

TEST_F(RenderTest, PlaceholderStartsAtTheConvertedOffset) {
  ComPtr<IQkXObject> object = DoubleObject();
  const RECT frame = {10, 8, 110, 40};
  // Draws on a new surface each time and returns the ink box. Comparing two boxes avoids any
  // assumption about where the font puts its first pixel, and right and bottom are left out
  // because clipping may cut them.
  auto inkWithOffset = [&](ULONG offset) {
    engine.SetScalarOffset(offset);
    Surface surface(130, 50, kWhite);
    Show(object.Get(), surface.Dc(), frame, 0);
    return BoxOfPixelsNot(surface, kWhite);
  };
  RECT plain = inkWithOffset(0), moved = inkWithOffset(6);
  ASSERT_FALSE(IsRectEmpty(&plain));
  EXPECT_EQ(plain.left + 6, moved.left) << Text(plain) << " " << Text(moved);
  EXPECT_EQ(plain.top + 6, moved.top) << Text(plain) << " " << Text(moved);
}

TEST_F(RenderTest, WorkAreaWithoutPlaceholder) {
  struct Case {
    const char *name;
    LONG placement;
    bool font, coordinates;
    bool ink;
  } cases[] = {
      {"placement 5", 5, true, true, false},
      {"no engine font", 0, false, true, false},
      {"no coordinate package: offset 0", 0, true, false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // What the engine offers is set before the object is created, so the object never meets the
    // interface that the case takes away.
    engine.Offer(IID_IQkFont, c.font);
    engine.Offer(IID_IQkCoordinatePackage, c.coordinates);
    ComPtr<IQkXObject> object = DoubleObject();
    // Option 6 holds the placement. With 0 the placeholder is drawn, with 5 it is not, even though
    // font and coordinates are available.
    ASSERT_EQ(S_OK, object->SetOption(6, c.placement));
    Surface surface(120, 40, kWhite);
    EXPECT_EQ(S_FALSE, Show(object.Get(), surface.Dc(), RECT{10, 8, 110, 30}, 0));
    RECT ink = BoxOfPixelsNot(surface, kWhite);
    EXPECT_EQ(c.ink, !IsRectEmpty(&ink)) << Text(ink);
  }
  // Offers both interfaces again after the last case, which withdrew the coordinate package.
  engine.Offer(IID_IQkFont, true);
  engine.Offer(IID_IQkCoordinatePackage, true);
}

// ---- destinations, the remembered frame and print states ----

TEST_F(RenderTest, OtherDestinationsDrawNothingButRememberTheFrame) {
  ComPtr<IQkXObject> object = DoubleObject();
  // The two frames do not overlap, so a point in one is outside the other: (120, 20) hits just the
  // second and (20, 20) just the first.
  const RECT first = {0, 0, 50, 50}, second = {100, 0, 150, 50};
  for (LONG destination : {3, 4, -1, 0x7FFFFFFF}) {
    SCOPED_TRACE(destination);
    Surface surface(200, 100, kBackground);
    // Brings the object to a known state, with the first frame remembered and printing finished.
    // The Show after it must replace the frame and leave the state alone.
    ASSERT_EQ(S_OK, Show(object.Get(), surface.Dc(), first, 2));
    DoubleClass::Log().clear();
    surface.Fill(kBackground);
    EXPECT_EQ(S_OK, Show(object.Get(), surface.Dc(), second, destination));
    EXPECT_TRUE(DoubleClass::Log().empty());
    EXPECT_EQ("", Mismatches(surface, RECT{0, 0, 0, 0}, kRed));
    EXPECT_EQ(S_OK, object->PrintFinished()) << "the print state stays";
    EXPECT_EQ(S_OK, object->InObject(surface.Dc(), POINT{120, 20})) << "the frame of this Show is remembered";
    EXPECT_EQ(S_FALSE, object->InObject(surface.Dc(), POINT{20, 20}));
  }
}

TEST_F(RenderTest, ObjectWithoutContentDrawsNothingButRemembersTheFrame) {
  ComPtr<IQkXObject> object = NewObject();
  for (LONG destination : {0, 1, 2}) {
    SCOPED_TRACE(destination);
    Surface surface(200, 100, kBackground);
    // Each destination gets its own place, x from 0, 20 and 40, each 10 wide. The point tested, at
    // 5, 25 or 45, misses the frames of the earlier rounds, so a stale frame would be noticed.
    const RECT frame = {20 * destination, 0, 20 * destination + 10, 10};
    EXPECT_EQ(S_OK, Show(object.Get(), surface.Dc(), frame, destination));
    EXPECT_EQ("", Mismatches(surface, RECT{0, 0, 0, 0}, kRed));
    EXPECT_EQ(S_OK, object->PrintWaiting());
    EXPECT_EQ(S_OK, object->InObject(surface.Dc(), POINT{frame.left + 5, 5}));
  }
}

TEST_F(RenderTest, PrintStateFollowsOutputShowsAndResets) {
  ComPtr<IQkXObject> object = DoubleObject();
  // Values that no step uses as a destination, so one field can carry both kinds of action.
  enum : LONG { kReset = -100, kForceReset = -101 };
  struct Step {
    LONG action;  // a destination, or one of the resets
    // 0 means waiting and 2 finished. Destination 2 finishes, destination 1 sets it back to
    // waiting, 0 and 3 keep it, and both resets return to waiting. Each reset follows a step that
    // ended in 2, since from 0 its effect could not be seen.
    LONG state;   // the print state afterwards
  } steps[] = {{2, 2}, {0, 2}, {3, 2}, {1, 0}, {1, 0}, {2, 2}, {kReset, 0}, {2, 2}, {kForceReset, 0}, {0, 0}};
  Surface surface(200, 100, kBackground);
  int n = 0;
  for (const Step &s : steps) {
    SCOPED_TRACE("step " + std::to_string(n++) + ": " + std::to_string(s.action));
    if (s.action == kReset)
      EXPECT_EQ(S_OK, object->ResetPrintState());
    else if (s.action == kForceReset)
      EXPECT_EQ(S_OK, object->ForceResetPrintState());
    else
      Show(object.Get(), surface.Dc(), RECT{0, 0, 200, 100}, s.action);
    EXPECT_EQ(s.state == 0 ? S_OK : S_FALSE, object->PrintWaiting());
    // These answers do not depend on the step: no sequence here leads to the unfinished or
    // past-finished state, and a page break is never allowed.
    EXPECT_EQ(S_FALSE, object->PrintUnfinished());
    EXPECT_EQ(s.state == 2 ? S_OK : S_FALSE, object->PrintFinished());
    EXPECT_EQ(S_FALSE, object->PrintPastFinished());
    EXPECT_EQ(S_FALSE, object->AllowPageBreak());
  }
  RECT r = {1, 2, 3, 4};
  EXPECT_EQ(S_OK, object->GetTrueRec(&r));
  // GetTrueRec succeeds and leaves the rectangle as the caller filled it.
  EXPECT_EQ("[1 2 3 4]", Text(r));
}

TEST_F(RenderTest, CloneCarriesThePrintState) {
  ComPtr<IQkXObject> object = DoubleObject();
  Surface surface(200, 100, kBackground);
  Show(object.Get(), surface.Dc(), RECT{0, 0, 200, 100}, 2);
  ComPtr<IQkXObject> clone;
  ASSERT_EQ(S_OK, object->Clone(clone.GetAddressOf()));
  EXPECT_EQ(S_OK, clone->PrintFinished());
  // Resets the original after cloning; if the two shared their state, the clone would now be
  // waiting as well.
  ASSERT_EQ(S_OK, object->ResetPrintState());
  EXPECT_EQ(S_OK, clone->PrintFinished()) << "the clone's state is its own";
}

}  // namespace
