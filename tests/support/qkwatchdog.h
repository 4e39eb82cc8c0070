// Test support: runs the suite with a watchdog that ends the whole program when it runs far longer than
// it can take (a stuck message loop), naming the test that was running.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

inline int RunAllTestsWithWatchdog(int seconds) {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> lock(mutex);
    if (!done.wait_for(lock, std::chrono::seconds(seconds), [&] { return finished; })) {
      const testing::TestInfo *t = testing::UnitTest::GetInstance()->current_test_info();
      fprintf(stderr, "watchdog: %s.%s still running after %d s\n", t ? t->test_suite_name() : "?", t ? t->name() : "?",
              seconds);
      fflush(stderr);
      TerminateProcess(GetCurrentProcess(), 3);
    }
  });
  const int rc = RUN_ALL_TESTS();
  {
    std::lock_guard<std::mutex> lock(mutex);
    finished = true;
  }
  done.notify_one();
  watchdog.join();
  return rc;
}
