// The memory routines MyGetMem, MyFreeMem and MyReallocMem on the TSUT24 heap, and the installed routing.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "MMUtil.h"
#include "tsut24_test.h"
#include "tsvnUT24.h"

namespace {

// Exercises the three allocation routines directly and through operator new, judging them by
// returned pointers, block contents and the heap's block count. Since the program's own
// allocations are routed to the same heap, an assertion may itself allocate there. Most counts are
// therefore stored in locals first, with no assertion between the readings that are compared. The
// same holds for the allocation limit, which is lifted before any result is checked.
HANDLE Heap() { return UtilTestFindHeap(L"tsQKOCHeap"); }

LONG Blocks() {
  LONG n = -1;
  UtilTestGetHeapStats(Heap(), &n, nullptr);
  return n;
}

TEST(MemoryRouting, IsInstalledBeforeAnythingElseAllocates) {
  ASSERT_NE(nullptr, Heap());
  EXPECT_EQ(&MyGetMem, CurrentMemoryManager().GetMem);
  EXPECT_EQ(&MyFreeMem, CurrentMemoryManager().FreeMem);
  EXPECT_EQ(&MyReallocMem, CurrentMemoryManager().ReallocMem);
  LONG before = Blocks();
  // A hundred characters exceed the string's built-in buffer, so a second block is needed; a short
  // text would add only one.
  std::string *s = new std::string(100, 'x');  // the object and its buffer
  LONG during = Blocks();
  delete s;
  LONG after = Blocks();
  EXPECT_EQ(before + 2, during);
  EXPECT_EQ(before, after);
}

TEST(MemoryRouting, ResizeNeverShrinksOrMovesABlockToMakeItSmaller) {
  char *p = static_cast<char *>(MyGetMem(64));
  ASSERT_NE(nullptr, p);
  LONG before = Blocks();
  // Size 0 does not free the block: the same pointer comes back and still has to be released with
  // MyFreeMem.
  void *same0 = MyReallocMem(p, 0);
  void *same1 = MyReallocMem(p, 10);
  void *same2 = MyReallocMem(p, 64);
  LONG after = Blocks();
  EXPECT_EQ(p, same0);
  EXPECT_EQ(p, same1);
  EXPECT_EQ(p, same2);
  EXPECT_EQ(before, after);
  EXPECT_EQ(0, MyFreeMem(p));
}

TEST(MemoryRouting, GrowingCopiesTheUsableContentsAndReleasesTheOldBlock) {
  unsigned char *p = static_cast<unsigned char *>(MyGetMem(40));
  ASSERT_NE(nullptr, p);
  INT_PTR usable = 0;
  usable = UtilHeapObjectSize(Heap(), p);  // may exceed what was asked for
  ASSERT_GE(usable, 40);
  // The whole usable size is filled, not just the 40 bytes requested, since growing must preserve
  // all of it. Neighbouring bytes differ, and values wrap at 256: byte 36 holds 253, byte 37 holds
  // 4.
  for (INT_PTR i = 0; i < usable; ++i) p[i] = static_cast<unsigned char>(i * 7 + 1);
  LONG before = Blocks();
  // Asking for more than the usable size rules out an answer in place. One block is added and one
  // released, so the count stays the same.
  unsigned char *q = static_cast<unsigned char *>(MyReallocMem(p, usable + 1000));
  LONG after = Blocks();
  ASSERT_NE(nullptr, q);
  EXPECT_NE(p, q);
  EXPECT_EQ(before, after) << "the old block is released";
  for (INT_PTR i = 0; i < usable; ++i) ASSERT_EQ(static_cast<unsigned char>(i * 7 + 1), q[i]) << "byte " << i;
  MyFreeMem(q);
}

TEST(MemoryRouting, AFailedGrowthLeavesTheOldBlockAsItWas) {
  char *p = static_cast<char *>(MyGetMem(16));
  ASSERT_NE(nullptr, p);
  // Fifteen characters and the terminator fill the 16 bytes exactly.
  std::memcpy(p, "0123456789abcde", 16);
  LONG before = Blocks();
  // At limit 0 both requests must fail. p is still owned by the caller after the failed growth, so
  // it is freed at the end as usual.
  UtilTestSetAllocLimit(0);
  void *q = MyReallocMem(p, 4096);
  void *r = MyGetMem(8);
  UtilTestSetAllocLimit(-1);
  LONG after = Blocks();
  EXPECT_EQ(nullptr, q);
  EXPECT_EQ(nullptr, r);
  EXPECT_EQ(before, after);
  EXPECT_STREQ("0123456789abcde", p);
  MyFreeMem(p);
}

TEST(MemoryRouting, ResizeOfNoBlockIsAFreshAllocation) {
  LONG before = Blocks();
  void *p = MyReallocMem(nullptr, 32);
  LONG during = Blocks();
  ASSERT_NE(nullptr, p);
  MyFreeMem(p);
  EXPECT_EQ(before + 1, during);
  EXPECT_EQ(before, Blocks());
}

}  // namespace

int main(int argc, char **argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // The result is 0 only if the tests passed, and it becomes the exit code.
  return RUN_ALL_TESTS();
}
