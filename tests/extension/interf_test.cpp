// The calling contract of the engine interfaces: slot numbers and the stack bytes each method removes.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>

#include "qkengine.h"
#include "qkmodule.h"
#include "qkown.h"

using Microsoft::WRL::ComPtr;

// Calls fn with the 32-bit words args[0..n) pushed right to left (args[0] is the interface
// pointer), the way a stdcall caller does, and reports how many bytes the callee removed.
extern "C" uint32_t __cdecl qk_stdcall_probe(const void *fn, const uint32_t *args, uint32_t n, uint32_t *result);

// The probe keeps two copies of esp: edi holds it from before the arguments, ebx from after they
// are pushed. The call's own return address is gone again on return, so esp minus ebx is exactly
// what the callee removed: three words pushed and a callee ending in "ret 12" give 12. Restoring
// esp from edi keeps the probe's own frame intact even when the callee removes a different amount
// than was pushed. This relies on the callee preserving ebx, edi and ebp, as the 32-bit Windows
// convention demands.
__asm__(
    ".text\n"
    ".globl _qk_stdcall_probe\n"
    "_qk_stdcall_probe:\n"
    "  pushl %ebp\n"
    "  movl %esp, %ebp\n"
    "  pushl %esi\n"
    "  pushl %edi\n"
    "  pushl %ebx\n"
    "  movl 12(%ebp), %esi\n"         // args
    "  movl 16(%ebp), %ecx\n"         // n
    "  movl %esp, %edi\n"             // the stack before the arguments
    "  leal -4(%esi,%ecx,4), %ebx\n"  // last argument first
    "1:\n"
    "  testl %ecx, %ecx\n"
    "  jz 2f\n"
    "  pushl (%ebx)\n"
    "  subl $4, %ebx\n"
    "  decl %ecx\n"
    "  jmp 1b\n"
    "2:\n"
    "  movl %esp, %ebx\n"  // the stack with the arguments
    "  call *8(%ebp)\n"
    "  movl 20(%ebp), %ecx\n"
    "  movl %eax, (%ecx)\n"
    "  movl %esp, %eax\n"
    "  subl %ebx, %eax\n"  // bytes removed by the callee
    "  movl %edi, %esp\n"
    "  popl %ebx\n"
    "  popl %edi\n"
    "  popl %esi\n"
    "  popl %ebp\n"
    "  ret\n");

namespace {

// The first word of an interface pointer's target is the address of its method table. Slots count
// from 0 and include the three IUnknown methods, so an interface derived directly from IUnknown
// has its first own method in slot 3.
const void *Slot(void *iface, int slot) { return (*reinterpret_cast<void ***>(iface))[slot]; }

// Narrowing to 32 bits loses nothing in a 32-bit process, the only kind the probe's assembly fits.
uint32_t Word(const void *p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// popped includes the four bytes of the interface pointer, so a method without further arguments
// reports 4. result is the raw eax, to be read as an HRESULT, a count or a handle as the method
// demands.
struct Probe {
  uint32_t popped;
  uint32_t result;
};

// Puts the interface pointer in front of the given words, so rest may hold at most 15 of them.
// Each entry is one 4-byte stack word; a structure passed by value must be spelled out word by
// word, a POINT as x and then y.
Probe Call(void *iface, int slot, std::initializer_list<uint32_t> rest) {
  uint32_t args[16];
  uint32_t n = 0;
  args[n++] = Word(iface);
  for (uint32_t w : rest) args[n++] = w;
  Probe p = {0, 0};
  p.popped = qk_stdcall_probe(Slot(iface, slot), args, n, &p.result);
  return p;
}

// IID_PPV_ARGS and ComPtr::As ask for the identifier bound to the interface type: it must be the engine's.
TEST(EngineInterfaces, EachTypeCarriesItsIdentifier) {
  const struct {
    const char *name;
    const IID &bound, &declared;
  } rows[] = {
      {"IQkXInterface", __uuidof(IQkXInterface), IID_IQkXInterface},
      {"IQkXEnumObjects", __uuidof(IQkXEnumObjects), IID_IQkXEnumObjects},
      {"IQkXObject", __uuidof(IQkXObject), IID_IQkXObject},
      {"IQkCoordinatePackage", __uuidof(IQkCoordinatePackage), IID_IQkCoordinatePackage},
      {"IQkFont", __uuidof(IQkFont), IID_IQkFont},
      {"IQK24", __uuidof(IQK24), IID_IQK24},
      {"IQkNtfySink", __uuidof(IQkNtfySink), IID_IQkNtfySink},
      {"IQkNtfySink2", __uuidof(IQkNtfySink2), IID_IQkNtfySink2},
  };
  // Comparing the values through QkIsEqualIID matters because the two references may name
  // different objects in memory with equal contents.
  for (const auto &row : rows) EXPECT_TRUE(QkIsEqualIID(row.bound, row.declared)) << row.name;
}

TEST(EngineInterfaces, TheFourCalledSlotsOfIQK24) {
  qkengine::Engine engine;
  ComPtr<IQK24> api;
  ASSERT_EQ(S_OK, engine.Base()->QueryInterface(IID_PPV_ARGS(api.GetAddressOf())));
  wchar_t text[8] = L"abc";
  wchar_t formula[] = L"'x'";
  scQkDlgEditLineExParams12a params = {20, FALSE, FALSE, const_cast<LPWSTR>(L""), 0x80000000u};
  // Clearing here keeps whatever was recorded while obtaining the interface out of the count of
  // four below.
  engine.ClearCalls();

  // Eight arguments and the interface pointer make nine words, hence 36 bytes. The log entry below
  // shows how they were read: the word 0 as null, 0xFFFFFFFF as -1, and the structure through its
  // address.
  Probe edit = Call(api.Get(), 34, {3, 0, Word(text), 8, 0x10000000u, Word(L"T"), 0xFFFFFFFFu, Word(&params)});
  EXPECT_EQ(36u, edit.popped);
  Probe parse = Call(api.Get(), 77, {3, Word(formula), 0xFFFFFFFFu});
  EXPECT_EQ(16u, parse.popped);
  qk::UniqueVariant v;
  // The handle that parsing returned in eax is passed on here and again to slot 81, which frees
  // it, so the three calls must stay in this order.
  Probe eval = Call(api.Get(), 194, {3, parse.result, Word(v.get()), 0});
  EXPECT_EQ(20u, eval.popped);
  EXPECT_EQ(0u, eval.result);
  EXPECT_EQ(VT_BSTR, v->vt);
  Probe freed = Call(api.Get(), 81, {3, parse.result});
  EXPECT_EQ(12u, freed.popped);

  ASSERT_EQ(4u, engine.Calls().size());
  EXPECT_EQ(L"fnQkDlgEditLineExW 3 null 'abc' 8 0x10000000 'T' -1 {20,0,0,'',0x80000000}", engine.Calls()[0]);
  EXPECT_EQ(L"fnQkExprParseW 3 ''x'' -1", engine.Calls()[1]);
  EXPECT_EQ(L"fnQkExprEvaluateVar 3 expr 0", engine.Calls()[2]);
  EXPECT_EQ(L"fnQkExprFree 3 expr", engine.Calls()[3]);

  // The neighbours are other methods: a shifted declaration would land there.
  engine.ClearCalls();
  // Only the recorded names matter for these four calls, so no arguments are supplied; the probe
  // puts the stack back whatever the callee removes.
  Call(api.Get(), 33, {});
  Call(api.Get(), 78, {});
  Call(api.Get(), 195, {});
  Call(api.Get(), 382, {});
  ASSERT_EQ(4u, engine.Calls().size());
  EXPECT_EQ(L"fnQkDlgEditLineEx", engine.Calls()[0]);
  EXPECT_EQ(L"fnQkExprType", engine.Calls()[1]);
  EXPECT_EQ(L"fnQkExprTypeVar", engine.Calls()[2]);
  EXPECT_EQ(L"fnQkExprTypeMask", engine.Calls()[3]);
}

TEST(EngineInterfaces, NtfySink2AnswersConvertToGlobalAtSlotNine) {
  qkengine::Engine engine;
  ComPtr<IQkNtfySink2> sink2;
  ASSERT_EQ(S_OK, engine.Base()->QueryInterface(IID_PPV_ARGS(sink2.GetAddressOf())));
  engine.ClearCalls();
  qk::UniqueBstr text(SysAllocString(L"local:a+b"));
  // The argument is the address of the string slot, used for input and output: the text goes in
  // with its "local:" prefix and comes back without it. The pointer and one argument make 8 bytes.
  Probe p = Call(sink2.Get(), 9, {Word(text.addressof())});
  EXPECT_EQ(8u, p.popped);
  EXPECT_STREQ(L"a+b", text.get());
  Probe help = Call(sink2.Get(), 3, {673});
  EXPECT_EQ(8u, help.popped);
  // The conversion is recorded as well, so the help call is entry 1, not 0.
  ASSERT_EQ(2u, engine.Calls().size());
  EXPECT_EQ(L"IQkNtfySink2.InvokeHelp 673", engine.Calls()[1]);
}

TEST(EngineInterfaces, OneByteBooleansCountOnlyTheLowByte) {
  qkengine::Engine engine;
  IQkXObjectNtfySink *sink = engine.ObjectSink();
  engine.ClearCalls();
  // The low byte of 0xFFFFFF01 is 1, so the sink must see true. In the second call 0x00000100 is
  // non-zero as a whole word but its low byte is 0, so a callee testing all 32 bits would record 1
  // instead of 0.
  Probe p = Call(sink, 3, {2, 0xFFFFFF01u});
  EXPECT_EQ(12u, p.popped);
  Call(sink, 3, {2, 0x00000100u});
  ASSERT_EQ(2u, engine.Calls().size());
  EXPECT_EQ(L"UpdateView 2 1", engine.Calls()[0]);
  EXPECT_EQ(L"UpdateView 2 0", engine.Calls()[1]);
}

TEST(EngineInterfaces, ObjectMethodsWithPointsRemoveEightBytesPerPoint) {
  QkModule module;
  ComPtr<IQkXObject> object = module.NewObject();
  ASSERT_TRUE(object);
  qk::UniqueHdc memory(CreateCompatibleDC(nullptr));
  HDC dc = memory.get();
  // The points probed below are chosen against this frame: x=10 lies on its left edge and counts
  // as a hit, x=100 lies on its right edge and does not, the usual half-open reading of a RECT.
  RECT frame = {10, 10, 100, 50};
  object->Show(dc, &frame, 0, nullptr, 0, 3, 0);

  // Interface pointer 4, device context 4 and the POINT's two words 8 make 16.
  Probe hit = Call(object.Get(), 36, {Word(dc), 10, 30});  // OnObject(hDC, POINT)
  EXPECT_EQ(16u, hit.popped);
  EXPECT_EQ(static_cast<uint32_t>(S_OK), hit.result) << "the point arrived as x=10, y=30";
  Probe miss = Call(object.Get(), 37, {Word(dc), 100, 30});  // InObject(hDC, POINT)
  EXPECT_EQ(static_cast<uint32_t>(S_FALSE), miss.result);
  uint32_t effect = 0;
  // The point is the pair 1, 2 in the middle. With the interface pointer there are seven words, or
  // 28 bytes.
  Probe drop = Call(object.Get(), 33, {0, 0, 1, 2, Word(&effect), 1});  // OnDragDrop
  EXPECT_EQ(28u, drop.popped);
  Probe part = Call(object.Get(), 31, {0, 1, 2, 10003});  // EditPart(HWND, POINT, id)
  EXPECT_EQ(20u, part.popped);
  EXPECT_EQ(static_cast<uint32_t>(S_OK), part.result);
  Probe canEdit = Call(object.Get(), 30, {1, 2, 0});  // CanEditPart(POINT, HMENU*)
  EXPECT_EQ(16u, canEdit.popped);
  SIZE size;
  // A one-byte argument still occupies a full stack word, so three words give 12 bytes; the upper
  // three bytes are filled with ones, as a caller may leave them undefined.
  Probe minDim = Call(object.Get(), 16, {0xFFFFFF01u, Word(&size)});  // GetMinDimensionsSCM(bool8, SIZE*)
  EXPECT_EQ(12u, minDim.popped);
  // The bytes after the first are markers: a callee that stored a four-byte BOOL would overwrite
  // supported[1].
  uint8_t supported[4] = {0, 0xAA, 0xAA, 0xAA};
  Probe project = Call(object.Get(), 7, {5, Word(supported)});  // IsProjectSupported(int32, bool8*)
  EXPECT_EQ(12u, project.popped);
  EXPECT_EQ(1, supported[0]);
  EXPECT_EQ(0xAA, supported[1]) << "a bool8 out argument receives one byte";
  // Seven arguments and the interface pointer make eight words. The last one has a low byte of 0
  // under upper bytes of ones.
  Probe show = Call(object.Get(), 17, {Word(dc), Word(&frame), 0, 0, 0, 3, 0xFFFFFF00u});  // Show
  EXPECT_EQ(32u, show.popped);
  Probe err = Call(object.Get(), 19, {});  // GetErrorcode
  EXPECT_EQ(4u, err.popped);
  EXPECT_EQ(0u, err.result);
}

}  // namespace
