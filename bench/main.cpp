// qkbench: runs every registered benchmark (or those named on the command line) and prints figures.
#include <cstdio>
#include <cstring>

#include <ole2.h>

#include "bench.h"

// Holds the list that the registrars fill and runs the entries whose names match the arguments, or
// all of them without arguments. Each benchmark runs on the main thread between OleInitialize and
// OleUninitialize.
std::vector<QkBenchEntry> &QkBenchRegistry() {
  // Built on the first call, so a registrar in another source can append before main, whatever the
  // order of static initialisation.
  static std::vector<QkBenchEntry> registry;
  return registry;
}

int main(int argc, char **argv) {
  // Searched before anything runs, so a help switch wins wherever it stands among the names.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::printf(
          "usage: qkbench [NAME ...]\nRuns the benchmarks named (all of them without a name) and prints their "
          "figures.\nBenchmarks:");
      for (const QkBenchEntry &b : QkBenchRegistry()) std::printf(" %s", b.name);
      std::printf("\nExit codes: 0 ran, 2 no benchmark of a given name.\n");
      return 0;
    }
  }
  OleInitialize(nullptr);
  int ran = 0;
  for (const QkBenchEntry &b : QkBenchRegistry()) {
    bool wanted = argc < 2;
    for (int i = 1; i < argc; ++i) wanted = wanted || std::strcmp(argv[i], b.name) == 0;
    if (!wanted) continue;
    std::printf("== %s\n", b.name);
    b.run();
    ++ran;
  }
  OleUninitialize();
  if (ran == 0) {
    std::fprintf(stderr, "qkbench: no benchmark of that name; there are:");
    for (const QkBenchEntry &b : QkBenchRegistry()) std::fprintf(stderr, " %s", b.name);
    std::fprintf(stderr, "\n");
    return 2;
  }
  return 0;
}
