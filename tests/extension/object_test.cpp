// The OLE container report object's identity, lifecycle, options, stream and designer answers, through IQkXObject.
#include <gtest/gtest.h>
#include <windows.h>

#include <climits>
#include <string>

#include "ComObj.h"
#include "qkengine.h"
#include "qkmodule.h"
#include "qkown.h"
#include "qkstream.h"
#include "tsct24_test.h"

using Microsoft::WRL::ComPtr;

namespace {

// Each field ends with the byte 0x17, so this is 2, 0, 1, 0 and an empty fifth field. The pieces
// are separate literals because a hex escape takes every hex digit after it, so "\x170" would read
// as one escape. The final NUL is added on its own, as a std::string built from a literal stops at
// the first NUL. The whole is 10 bytes.
const std::string kFreshStream = std::string(
                                     "2\x17"
                                     "0\x17"
                                     "1\x17"
                                     "0\x17"
                                     "\x17") +
                                 '\0';

// Returns the bytes the object writes into an initially empty stream, so two objects can be
// compared by what they save.
std::string Saved(IQkXObject *o) {
  auto s = StreamOf("");
  EXPECT_EQ(S_OK, o->GetParameters(s.Get()));
  return BytesOf(s.Get());
}

void Load(IQkXObject *o, const std::string &bytes) {
  auto s = StreamOf(bytes);
  EXPECT_EQ(S_OK, o->SetParameters(s.Get()));
}

// Matches a whole logged line, so the job number inside an entry such as "fnQkExprFree 8 expr" has
// to agree too.
bool Contains(const std::vector<std::wstring> &calls, const std::wstring &line) {
  for (auto &c : calls)
    if (c == line) return true;
  return false;
}

// Gives each test a new object made by its own module, plus an engine to bind it to. Every test
// ends with a leak check: local pointers in the test body are gone before TearDown runs, so a
// reference still counted there was not returned.
class ObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    object = module.NewObject();
    ASSERT_TRUE(object);
  }
  void TearDown() override {
    // The fixture's own reference has to go first, or the module would still have a live object
    // when it is asked whether it can unload.
    object.Reset();
    EXPECT_EQ(S_OK, module.CanUnloadNow()) << "every reference returned";
  }
  // Sets the frame of the last Show without drawing anything (destination 3).
  void Frame(IQkXObject *o, RECT r) {
    // This device context may be destroyed on return, because the object keeps the rectangle, not
    // the context. The hit tests pass a context of their own.
    qk::UniqueHdc memory(CreateCompatibleDC(nullptr));
    HDC dc = memory.get();
    EXPECT_EQ(S_OK, o->Show(dc, &r, 0, nullptr, 0, 3, 0));
  }
  // Members are destroyed in reverse order, so the object goes before the engine and the module it
  // depends on, even if a test ends early.
  QkModule module;
  qkengine::Engine engine;
  ComPtr<IQkXObject> object;
};

TEST_F(ObjectTest, FreshObjectIdentity) {
  EXPECT_EQ(1u, RefCountOf(object.Get())) << "constructed with 0, the enumerator's reference only";
  qk::UniqueBstr name(SysAllocString(L"previous"));
  EXPECT_EQ(S_OK, object->GetName(name.addressof()));
  EXPECT_STREQ(L"OLECONT", name.get());
  EXPECT_EQ(0, object->GetErrorcode());
  for (LONG type : {0, 1, 2, 7, -1, 0x7FFFFFFF}) {
    // Cleared on every pass so that a 1 left from the previous type cannot satisfy the check.
    QKBOOL8 supported = 0;
    EXPECT_EQ(S_OK, object->IsProjectSupported(type, &supported));
    EXPECT_EQ(1, supported) << "project type " << type;
  }
  EXPECT_EQ(kFreshStream, Saved(object.Get()));
}

TEST_F(ObjectTest, InterfacesShareOneIdentity) {
  ComPtr<IAdviseSink> sink;
  ASSERT_EQ(S_OK, object->QueryInterface(IID_PPV_ARGS(sink.GetAddressOf())));
  ComPtr<IUnknown> unkFromObject, unkFromSink;
  object->QueryInterface(IID_PPV_ARGS(unkFromObject.GetAddressOf()));
  sink->QueryInterface(IID_PPV_ARGS(unkFromSink.GetAddressOf()));
  // COM requires a query for IUnknown to give the same pointer from whichever interface it starts.
  // Clients compare these pointers to tell whether two interfaces belong to one object.
  EXPECT_EQ(unkFromObject.Get(), unkFromSink.Get());
  EXPECT_EQ(static_cast<IUnknown *>(sink.Get()), unkFromObject.Get()) << "the identity is the IAdviseSink pointer";
  ComPtr<IQkXObject> viaSink;
  ASSERT_EQ(S_OK, sink->QueryInterface(IID_PPV_ARGS(viaSink.GetAddressOf())));
  EXPECT_EQ(object.Get(), viaSink.Get());
  // The five are object, sink, unkFromObject, unkFromSink and viaSink.
  EXPECT_EQ(5u, RefCountOf(object.Get())) << "one count for every interface handed out";
  for (const IID *iid : {&IID_IDispatch, &IID_IQkXInterface, &IID_IViewObject}) {
    // Starts as a non-null junk value, so the null seen afterwards must have been written by the
    // refused query.
    void *p = reinterpret_cast<void *>(0xdeadbeef);
    EXPECT_EQ(E_NOINTERFACE, object->QueryInterface(*iid, &p));
    EXPECT_EQ(nullptr, p);
  }
}

TEST_F(ObjectTest, DescriptionAndTooltipComeFromTheResourceModule) {
  // Option 7 carries a module handle in its integer value. Here it is the test executable, whose
  // resources hold the two texts expected below.
  object->SetOption(7, reinterpret_cast<INT_PTR>(GetModuleHandleW(nullptr)));
  HRESULT hrDescr = E_FAIL, hrTip = E_FAIL;
  EXPECT_EQ(L"Test description", DescriptionOf(object.Get(), &hrDescr));
  EXPECT_EQ(L"Test tooltip", TooltipOf(object.Get(), &hrTip));
  EXPECT_EQ(S_OK, hrDescr);
  EXPECT_EQ(S_OK, hrTip);

  // A module without the strings gives empty texts, still S_OK.
  object->SetOption(7, reinterpret_cast<INT_PTR>(module.Handle()));
  EXPECT_EQ(L"", DescriptionOf(object.Get(), &hrDescr));
  EXPECT_EQ(S_OK, hrDescr);
}

TEST_F(ObjectTest, IconMissingFromTheResourceModuleGivesNullAndSucceeds) {
  object->SetOption(7, reinterpret_cast<INT_PTR>(module.Handle()));
  for (LONG mode : {0x00010005, 0x00020000, 0}) {
    CtlTestSetDialogboxMode(mode);
    HICON icon = reinterpret_cast<HICON>(0xdeadbeef);
    EXPECT_EQ(S_OK, object->GetIcon(&icon));
    EXPECT_EQ(nullptr, icon);
  }
  // The mode is set by a free function, not on the object, so it would carry over into later tests
  // if it were not put back.
  CtlTestSetDialogboxMode(0);
}

// Setting and reading are judged separately, since an option may support one and refuse the other:
// 4 can only be read, 1 can only be set.
struct OptionCase {
  INT_PTR option;
  HRESULT set;
  HRESULT get;
  INT_PTR got;  // value answered by GetOption when get is S_OK (kUnwritten: slot left alone)
};
// Placed in the slot before GetOption so that an untouched slot can be told from one set to 0.
// Option 18 is the special case: it returns S_OK and still leaves this value in place.
const INT_PTR kUnwritten = 0x5EED;

TEST_F(ObjectTest, NumberedOptions) {
  const OptionCase cases[] = {
      {1, S_OK, E_NOTIMPL, 0},       {2, S_OK, E_NOTIMPL, 0},           {3, S_OK, E_NOTIMPL, 0},
      {4, E_NOTIMPL, S_OK, 1},       {5, E_NOTIMPL, S_OK, 1},           {6, S_OK, E_NOTIMPL, 0},
      {7, S_OK, E_NOTIMPL, 0},       {11, E_NOTIMPL, S_OK, 673},        {13, S_OK, E_NOTIMPL, 0},
      {14, E_NOTIMPL, E_NOTIMPL, 0}, {18, E_NOTIMPL, S_OK, kUnwritten}, {26, E_NOTIMPL, S_OK, 1},
      {0, E_NOTIMPL, E_NOTIMPL, 0},  {-1, E_NOTIMPL, E_NOTIMPL, 0},     {12, E_NOTIMPL, E_NOTIMPL, 0},
  };
  for (const OptionCase &c : cases) {
    // option 7 would change the resource module; give it the module itself
    INT_PTR value = c.option == 7 ? reinterpret_cast<INT_PTR>(module.Handle()) : 0;
    EXPECT_EQ(c.set, object->SetOption(c.option, value)) << "SetOption " << c.option;
    INT_PTR got = kUnwritten;
    EXPECT_EQ(c.get, object->GetOption(static_cast<LONG>(c.option), &got)) << "GetOption " << c.option;
    if (c.get == S_OK) {
      EXPECT_EQ(c.got, got) << "GetOption " << c.option;
    } else {
      // A refused read must not touch the caller's slot.
      EXPECT_EQ(kUnwritten, got) << "GetOption " << c.option << " wrote its slot";
    }
  }
  // The fixed answers stay after an attempt to set them.
  object->SetOption(4, 0);
  object->SetOption(5, 0);
  INT_PTR v = 0;
  object->GetOption(4, &v);
  EXPECT_EQ(1, v);
  object->GetOption(5, &v);
  EXPECT_EQ(1, v);
}

TEST_F(ObjectTest, RibbonBitmapsMissingGiveNullHandles) {
  object->SetOption(7, reinterpret_cast<INT_PTR>(module.Handle()));
  for (LONG option : {38, 39}) {
    // Starts non-zero, so the 0 expected below shows that the option really stored a null handle.
    INT_PTR v = kUnwritten;
    EXPECT_EQ(S_OK, object->GetOption(option, &v));
    EXPECT_EQ(0, v) << option;
  }
}

TEST_F(ObjectTest, OptionStringsOtherThanTheKnownOnesAreIgnored) {
  BSTR names[] = {SysAllocString(L"tooltipdescr"), SysAllocString(L"Other"), nullptr};
  for (BSTR n : names) {
    // Frees the name at the end of each pass. The null entry is harmless, as SysFreeString accepts
    // null.
    qk::UniqueBstr owned(n);
    // Kept as a raw BSTR because the junk pointer must survive the call and must never be freed.
    BSTR text = reinterpret_cast<BSTR>(0xdeadbeef);
    EXPECT_EQ(S_OK, object->GetOptionString(n, &text));
    EXPECT_EQ(reinterpret_cast<BSTR>(0xdeadbeef), text);
    EXPECT_EQ(S_OK, object->SetOptionString(n, n));
  }
  qk::UniqueBstr path(SysAllocString(L"ProjectPath"));
  BSTR projectPath = reinterpret_cast<BSTR>(0xdeadbeef);
  EXPECT_EQ(S_OK, object->GetOptionString(path.get(), &projectPath));
  EXPECT_EQ(reinterpret_cast<BSTR>(0xdeadbeef), projectPath);
  EXPECT_EQ(S_OK, object->SetOptionString(path.get(), nullptr));
  // None of the strings set above may leave a trace in the saved parameters.
  EXPECT_EQ(kFreshStream, Saved(object.Get()));
}

TEST_F(ObjectTest, BindingToAJob) {
  EXPECT_EQ(S_OK, object->SetQKJob(7, engine.Base()));
  // A null base is reported as a failure, yet it still takes effect: the base from job 7 is
  // dropped. A null sink, by contrast, is accepted with S_OK.
  EXPECT_EQ(E_FAIL, object->SetQKJob(8, nullptr)) << "no IQkBase held";
  EXPECT_EQ(S_OK, object->SetQKJob(9, engine.Base()));
  EXPECT_EQ(S_OK, object->SetNtfySink(engine.ObjectSink()));
  EXPECT_EQ(S_OK, object->SetNtfySink(nullptr));
  EXPECT_EQ(E_FAIL, object->SetQKJob(0, nullptr));
  EXPECT_EQ(0, engine.OutstandingRefs()) << "the previous interfaces are released";
  object->SetQKJob(1, engine.Base());
  object->SetNtfySink(engine.ObjectSink());
  object.Reset();
  EXPECT_EQ(0, engine.OutstandingRefs()) << "destruction releases the engine's interfaces";
}

// A formula content whose value names no existing file: parsed and evaluated, no content.
const std::string kFormulaStream = std::string(
                                       "2\x17"
                                       "0\x17"
                                       "1\x17"
                                       "2\x17"
                                       "'c:\\missing\\' + Name\x17") +
                                   '\0';

TEST_F(ObjectTest, ResettingTheJobFreesTheParsedFormulaThroughThePreviousJob) {
  ASSERT_EQ(S_OK, object->SetQKJob(7, engine.Base()));
  // The stream differs from the fresh one only in its last two fields: 2 instead of 0, and the
  // expression text instead of nothing. Loading it leaves one live expression in the engine, so a
  // job must be bound first.
  Load(object.Get(), kFormulaStream);
  EXPECT_EQ(1u, engine.LiveExpressions());
  // Empties the log so that the free found below must come from the job changes.
  engine.ClearCalls();
  EXPECT_EQ(S_OK, object->SetQKJob(8, engine.Base()));
  EXPECT_EQ(1u, engine.LiveExpressions()) << "another job keeps the formula";
  // The formula has to be freed before the old job is let go. The log then shows 8, the job bound
  // at that moment, and neither 7, under which the formula was parsed, nor the 0 passed here.
  EXPECT_EQ(E_FAIL, object->SetQKJob(0, nullptr));
  EXPECT_EQ(0u, engine.LiveExpressions());
  EXPECT_TRUE(Contains(engine.Calls(), L"fnQkExprFree 8 expr"));
}

TEST_F(ObjectTest, DestructionFreesTheParsedFormula) {
  ASSERT_EQ(S_OK, object->SetQKJob(5, engine.Base()));
  Load(object.Get(), kFormulaStream);
  EXPECT_EQ(1u, engine.LiveExpressions());
  engine.ClearCalls();
  // Destruction follows the same order: the expression is freed through job 5 while the engine's
  // interface is still held, and only then is that interface released.
  object.Reset();
  EXPECT_EQ(0u, engine.LiveExpressions());
  EXPECT_TRUE(Contains(engine.Calls(), L"fnQkExprFree 5 expr"));
  EXPECT_EQ(0, engine.OutstandingRefs());
}

TEST_F(ObjectTest, CloneWithoutContentCopiesTheListButNotTheCatchWidth) {
  // Option 3 is the catch width. With 4 and a left edge at 10, the point at x = 7 is 3 units off
  // and still counts as on the frame.
  object->SetOption(3, 4);
  object->SetOption(6, 5);
  Load(object.Get(), std::string("2\x17"
                                 "0\x17"
                                 "0\x17"
                                 "1\x17"
                                 "c:\\none.qkp\x17") +
                         '\0');
  Frame(object.Get(), RECT{10, 10, 100, 50});
  qk::UniqueHdc memory(CreateCompatibleDC(nullptr));
  HDC dc = memory.get();
  EXPECT_EQ(S_OK, object->OnObject(dc, POINT{7, 30})) << "within the catch width of the source";

  IQkXObject *slot = nullptr;
  ASSERT_EQ(S_OK, object->Clone(&slot));
  // Clone hands over a reference the caller owns, and QkAdopt takes it without adding another.
  // That is why the count below is 1.
  ComPtr<IQkXObject> clone = QkAdopt(slot);
  EXPECT_NE(object.Get(), clone.Get());
  EXPECT_EQ(1u, RefCountOf(clone.Get()));
  EXPECT_EQ(Saved(object.Get()), Saved(clone.Get()));
  // With a catch width of 0 only the edge itself counts, so x = 7 misses and x = 10 hits.
  EXPECT_EQ(S_FALSE, clone->OnObject(dc, POINT{7, 30})) << "the clone's catch width is 0";
  EXPECT_EQ(S_OK, clone->OnObject(dc, POINT{10, 30})) << "the frame is copied";
}

// The slot passed to Clone is an in-out reference: whatever it holds on entry is released, so a
// caller must pass null or a reference it owns.
TEST_F(ObjectTest, CloneReleasesWhatItsSlotHeld) {
  ComPtr<IQkXObject> other = module.NewObject();
  IQkXObject *slot = other.Get();
  // Gives the slot a reference of its own, making two on the other object. Clone gives that one
  // back, which leaves the 1 checked below.
  slot->AddRef();
  ASSERT_EQ(S_OK, object->Clone(&slot));
  EXPECT_NE(other.Get(), slot);
  EXPECT_EQ(1u, RefCountOf(other.Get()));
  // The raw slot now owns the clone, and without this call the check in TearDown would fail.
  slot->Release();
}

TEST_F(ObjectTest, PrintStatesWithoutContent) {
  EXPECT_EQ(S_OK, object->PrintWaiting());
  EXPECT_EQ(S_FALSE, object->PrintUnfinished());
  EXPECT_EQ(S_FALSE, object->PrintFinished());
  EXPECT_EQ(S_FALSE, object->PrintPastFinished());
  EXPECT_EQ(S_FALSE, object->AllowPageBreak());
  EXPECT_EQ(S_OK, object->ResetPrintState());
  EXPECT_EQ(S_OK, object->ForceResetPrintState());
  RECT r = {1, 2, 3, 4};
  EXPECT_EQ(S_OK, object->GetTrueRec(&r));
  EXPECT_EQ(1, r.left);
  EXPECT_EQ(4, r.bottom);
  // The -7 values mark output slots that a call answering E_NOTIMPL must leave as they were.
  SIZE size = {-7, -7};
  EXPECT_EQ(E_NOTIMPL, object->GetMinDimensionsSCM(1, &size));
  EXPECT_EQ(-7, size.cx);
  LONG minH = -7, idealH = -7;
  EXPECT_EQ(E_NOTIMPL, object->GetVarSizeInfo(nullptr, &r, &minH, &idealH));
  EXPECT_EQ(-7, minH);
  EXPECT_EQ(-7, idealH);
}

// Declining takes several forms, and callers can tell them apart: E_NOTIMPL, S_FALSE, or S_OK with
// nothing done. Output slots are filled beforehand to show which calls write to them.
TEST_F(ObjectTest, DesignerAnswersItDeclines) {
  HMENU menu = reinterpret_cast<HMENU>(0xdeadbeef);
  EXPECT_EQ(S_OK, object->ClearEditPartInfo());
  EXPECT_EQ(E_NOTIMPL, object->CanEditPart(POINT{1, 1}, &menu));
  EXPECT_EQ(reinterpret_cast<HMENU>(0xdeadbeef), menu);
  EXPECT_EQ(S_OK, object->EditPart(nullptr, POINT{0, 0}, 10003));
  EXPECT_EQ(S_OK, object->CancelEditPart());
  ULONG effect = 0xdeadbeef;
  EXPECT_EQ(E_NOTIMPL, object->OnDragDrop(nullptr, 0, POINT{0, 0}, &effect, 1));
  EXPECT_EQ(0xdeadbeefu, effect);
  // Starts at 1 so that the 0 below must have been written by the call.
  QKBOOL8 fontSupported = 1;
  EXPECT_EQ(S_OK, object->IsSetFontSupported(&fontSupported));
  EXPECT_EQ(0, fontSupported);
  EXPECT_EQ(E_NOTIMPL, object->SetFont(nullptr, 0, 0));
  ULONG distance = 0xdeadbeef;
  EXPECT_EQ(E_NOTIMPL, object->CalcDistanceToFrame(nullptr, POINT{0, 0}, &distance));
  EXPECT_EQ(0xdeadbeefu, distance);
  EXPECT_EQ(S_FALSE, object->OnMouseLButton(nullptr, POINT{0, 0}, nullptr));
  EXPECT_EQ(S_FALSE, object->OnDeclareChartRow(nullptr));
  RECT create = {9, 9, 9, 9};
  EXPECT_EQ(S_FALSE, object->CanCreateObjectFromType(1, nullptr, &create));
  EXPECT_EQ(9, create.left);
}

struct HitCase {
  LONG catchWidth;
  POINT p;
  HRESULT onObject;
  HRESULT inObject;
};

// OnObject accepts a point within the catch width of an edge, both limits included: with left edge
// 10 and width 3, x from 7 to 13. InObject ignores the width and takes the left and top edges but
// not the right and bottom, so x = 10 is inside and x = 100 is not. The extreme widths need sums
// wider than 32 bits: 100 + 2147483548 is 2147483648, one more than a LONG can hold.
TEST_F(ObjectTest, HitTestsInDeviceUnitsEqualToLogical) {
  Frame(object.Get(), RECT{10, 10, 100, 50});
  const HitCase cases[] = {
      {3, {8, 30}, S_OK, S_FALSE},
      {3, {13, 30}, S_OK, S_OK},
      {3, {6, 30}, S_FALSE, S_FALSE},
      {3, {50, 30}, S_FALSE, S_OK},
      {3, {10, 10}, S_OK, S_OK},
      {3, {100, 30}, S_OK, S_FALSE},
      {3, {14, 30}, S_FALSE, S_OK},
      {3, {103, 53}, S_OK, S_FALSE},
      {3, {104, 30}, S_FALSE, S_FALSE},
      {0, {10, 30}, S_OK, S_OK},
      {0, {11, 30}, S_FALSE, S_OK},
      {0, {100, 50}, S_OK, S_FALSE},
      {0, {55, 50}, S_OK, S_FALSE},
      {0, {9, 30}, S_FALSE, S_FALSE},
      {0, {10, 10}, S_OK, S_OK},
      // Catch widths whose band limits lie beyond 32 bits: the band then reaches as far as the rule says.
      {INT_MAX, {50, 30}, S_OK, S_OK},
      {INT_MAX, {INT_MAX, 30}, S_OK, S_FALSE},
      {INT_MAX, {50, INT_MAX}, S_OK, S_FALSE},
      {INT_MAX, {-2147483637, 30}, S_OK, S_FALSE},  // exactly L - c
      {INT_MAX, {-2147483638, 30}, S_FALSE, S_FALSE},
      {INT_MAX, {50, -2147483637}, S_OK, S_FALSE},  // exactly T - c
      {INT_MAX - 1, {INT_MAX, INT_MAX}, S_OK, S_FALSE},
      {2147483547, {INT_MAX, 30}, S_OK, S_FALSE},  // R + c is INT_MAX itself
      {2147483548, {INT_MAX, 30}, S_OK, S_FALSE},  // one beyond
      {2147483597, {55, 51}, S_OK, S_FALSE},       // B + c is INT_MAX itself
      {-5, {50, 30}, S_FALSE, S_OK},               // a negative width leaves no band around the middle
      {INT_MIN, {50, 30}, S_FALSE, S_OK},
      {INT_MIN, {10, 10}, S_FALSE, S_OK},
  };
  // A new memory context uses MM_TEXT, where one logical unit is one device unit, so the table's
  // numbers can be compared directly.
  qk::UniqueHdc memory(CreateCompatibleDC(nullptr));
  HDC dc = memory.get();
  for (const HitCase &c : cases) {
    // The width can change after Show, and the next hit test uses the new value with the same
    // frame.
    object->SetOption(3, c.catchWidth);
    EXPECT_EQ(c.onObject, object->OnObject(dc, c.p))
        << "OnObject c=" << c.catchWidth << " at " << c.p.x << "," << c.p.y;
    EXPECT_EQ(c.inObject, object->InObject(dc, c.p)) << "InObject at " << c.p.x << "," << c.p.y;
    HICON cursor = reinterpret_cast<HICON>(0xdeadbeef);
    // Mouse movement gives the same answer as InObject and leaves the cursor slot alone.
    EXPECT_EQ(c.inObject, object->OnMouseMove(dc, c.p, &cursor));
    EXPECT_EQ(reinterpret_cast<HICON>(0xdeadbeef), cursor);
  }
}

TEST_F(ObjectTest, HitTestsConvertThroughTheMapping) {
  Frame(object.Get(), RECT{10, 10, 100, 50});
  qk::UniqueHdc memory(CreateCompatibleDC(nullptr));
  HDC dc = memory.get();
  // The mode must be set before the extents, because GDI ignores extent changes under MM_TEXT.
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, 1, 1, nullptr);
  SetViewportExtEx(dc, 2, 2, nullptr);  // one logical unit is two device units
  // The width is in device units, while the frame is kept in logical units and converted with the
  // context passed to each test. Here the frame was recorded at a scale of one to one and is
  // tested at two to one.
  object->SetOption(3, 3);
  // Device frame (20,20)-(200,100); a logical point 1 unit left of the edge is 2 device units off.
  EXPECT_EQ(S_OK, object->OnObject(dc, POINT{9, 30}));
  EXPECT_EQ(S_FALSE, object->OnObject(dc, POINT{8, 30})) << "4 device units off, beyond 3";
  EXPECT_EQ(S_OK, object->InObject(dc, POINT{99, 49}));
  // x = 100 becomes 200, the right edge itself, which is already outside.
  EXPECT_EQ(S_FALSE, object->InObject(dc, POINT{100, 30}));
}

TEST_F(ObjectTest, BeforeTheFirstShowTheFrameIsEmpty) {
  qk::UniqueHdc memory(CreateCompatibleDC(nullptr));
  HDC dc = memory.get();
  // An empty frame at the origin contains no point, since its right and bottom edges are excluded.
  // OnObject still accepts (0,0), which lies on the edge with width 0, but not (1,0).
  EXPECT_EQ(S_FALSE, object->InObject(dc, POINT{0, 0}));
  EXPECT_EQ(S_OK, object->OnObject(dc, POINT{0, 0}));
  EXPECT_EQ(S_FALSE, object->OnObject(dc, POINT{1, 0}));
}

TEST_F(ObjectTest, ShowWithoutContentDrawsNothingAndReturnsZero) {
  for (LONG destination : {0, 1, 2, 3}) {
    qk::UniqueHdc memory(CreateCompatibleDC(nullptr));
    HDC dc = memory.get();
    // A new context starts in GM_COMPATIBLE, so finding GM_ADVANCED after Show means the caller's
    // mode was kept and not merely reset to the default.
    SetGraphicsMode(dc, GM_ADVANCED);
    RECT r = {0, 0, 50, 20};
    EXPECT_EQ(S_OK, object->Show(dc, &r, 0, nullptr, 0, destination, 0)) << destination;
    EXPECT_EQ(GM_ADVANCED, GetGraphicsMode(dc)) << "graphics mode restored";
  }
  // Showing an object without content does not move it on from the waiting state.
  EXPECT_EQ(S_OK, object->PrintWaiting());
}

}  // namespace
