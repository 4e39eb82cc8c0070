// Test main of the suites that host OLE objects: OLE is initialised on the test thread around the whole run.
#include <gtest/gtest.h>
#include <ole2.h>

int main(int argc, char **argv) {
  OleInitialize(nullptr);
  ::testing::InitGoogleTest(&argc, argv);
  int rc = RUN_ALL_TESTS();
  OleUninitialize();
  return rc;
}
