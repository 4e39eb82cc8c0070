// The long mutation run: 20,000 mutated stored streams from a fixed seed, each loaded into an object that must
// stay usable; a crash or a hang ends the run with the round that caused it.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench.h"
#include "contenttest.h"
#include "craftedfile.h"
#include "qkengine.h"
#include "qkmodule.h"
#include "qkstream.h"
#include "surface.h"

using Microsoft::WRL::ComPtr;

namespace {

// Feeds mutated streams to objects and checks after each that the object still saves, draws and
// round-trips. The main thread publishes the round number and its start time in two atomics; the
// crash filter reads the number, and the watchdog thread reads both. Either of them ends the
// process, so the summary is reached only when no round crashed or hung.
std::atomic<int> g_round{-1};
// Tick count at the start of the current round; 0 until the first round, which the watchdog takes
// as nothing to time.
std::atomic<DWORD> g_roundStart{0};

LONG WINAPI ReportCrash(EXCEPTION_POINTERS *info) {
  std::printf("  CRASH in round %d: exception 0x%08lx\n", g_round.load(),
              static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode));
  // Pushes the line out before the process ends, as buffered output could be lost.
  std::fflush(stdout);
  ExitProcess(4);
}

// The entries of a saved stream's block; the object is usable when they are the five of the layout.
std::vector<std::string> Entries(const std::string &saved) { return contenttest::EntriesOf(saved); }

}  // namespace

QK_BENCH(stream_mutation) {
  contenttest::SampleServer server;
  if (!server.Loaded() || FAILED(server.Register())) {
    std::printf("  cannot register qksample.dll\n");
    return;
  }
  QkModule module;
  qkengine::Engine engine;
  contenttest::TempDir dir;
  auto bound = [&] {
    ComPtr<IQkXObject> o = module.NewObject();
    if (o) {
      o->SetQKJob(1, engine.Base());
      o->SetNtfySink(engine.ObjectSink());
    }
    return o;
  };
  auto saved = [](IQkXObject *o) {
    auto s = StreamOf("");
    o->GetParameters(s.Get());
    return BytesOf(s.Get());
  };
  auto load = [](IQkXObject *o, const std::string &bytes) {
    auto s = StreamOf(bytes);
    return o->SetParameters(s.Get());
  };
  // Seeds: the saved two-cell picture (layouts 2 and 1), a second picture, hand-built objects.
  std::vector<std::string> seeds;
  // Each picture gives two seeds, four in all: its saved hosted object behind a block of five
  // entries and behind one of three.
  for (const contenttest::PictureSpec &p : {contenttest::kRedGreen, contenttest::kBlueYellow}) {
    std::wstring path = dir.File(L"seed.qkpic");
    WriteBytes(path, contenttest::PictureText(p));
    ComPtr<IQkXObject> o = bound();
    load(o.Get(), FileContentBlock(path));
    std::string s = saved(o.Get());
    std::string after = contenttest::AfterBlock(s);
    seeds.push_back(contenttest::Block({"2", "1", "1", "0", ""}) + after);
    seeds.push_back(contenttest::Block({"1", "1", "0"}) + after);
  }
  // The block alone is far shorter than this, so a small seed means that no hosted object was
  // saved and the run would test little.
  if (seeds[0].size() < 600) {
    std::printf("  the sample picture did not save (is the server registered?)\n");
    return;
  }
  const auto platformSeeds =
      crafted::PlatformSeeds(CLSID_QkSamplePicture, contenttest::PictureText(contenttest::kRedGreen));

  int rounds = 20000;
  char text[32] = "";
  // The call returns 0 when the variable is not set, and the default count stays.
  if (GetEnvironmentVariableA("QK_MUTATION_COUNT", text, sizeof text)) rounds = std::atoi(text);
  SetUnhandledExceptionFilter(ReportCrash);
  std::atomic<bool> done{false};
  std::thread watchdog([&] {
    while (!done) {
      Sleep(500);
      DWORD start = g_roundStart;
      // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to 0x100
      // gives 512 ms. done is read again because the run may have ended during the sleep.
      if (!done && start && GetTickCount() - start > 30000) {
        std::printf("  HANG in round %d (over 30 s)\n", g_round.load());
        std::fflush(stdout);
        ExitProcess(5);
      }
    }
  });
  int withObject = 0, withoutObject = 0, platformRounds = 0, unusable = 0;
  DWORD slowest = 0, begin = GetTickCount();
  ComPtr<IQkXObject> longLived = bound();
  for (int round = 0; round < rounds; ++round) {
    g_round = round;
    g_roundStart = GetTickCount();
    // A generator of its own for each round: round 7 uses seed 20240614, so its stream can be made
    // again without running the rounds before it.
    std::mt19937 random(20240607u + static_cast<unsigned>(round));
    std::string bytes = seeds[random() % seeds.size()];
    if (random() % 3 == 0) {
      std::string file = crafted::MutatedPlatformObject(random, platformSeeds);
      // When no platform object comes back, the round goes on with the seed unchanged.
      if (!file.empty()) {
        bytes = contenttest::Block({"2", "1", "1", "0", ""}) + file;
        ++platformRounds;
      }
    } else {
      bytes = crafted::MutateStored(random, bytes);
    }
    // Even rounds reuse one object, so state left by earlier streams is tested too; odd rounds
    // start from a new one.
    ComPtr<IQkXObject> target = round % 2 ? bound() : longLived;
    // Even a damaged stream has to be answered with S_OK; any other result counts the object as
    // unusable.
    bool ok = load(target.Get(), bytes) == S_OK;
    std::string s = saved(target.Get());
    std::vector<std::string> entries = Entries(s);
    ok = ok && entries.size() == 5;
    Surface surface(40, 20);
    RECT frame = {0, 0, 40, 20};
    HRESULT shown = target->Show(surface.Dc(), &frame, 0, nullptr, 0, 1, 0);
    ok = ok && (shown == S_OK || shown == S_FALSE);
    ComPtr<IQkXObject> again = bound();
    // What the object saved must load into a new object and come out with the same entries.
    ok = ok && load(again.Get(), s) == S_OK && Entries(saved(again.Get())) == entries;
    if (contenttest::AfterBlock(s).empty())
      ++withoutObject;
    else
      ++withObject;
    if (!ok) {
      // Only the first five are printed; the count goes on.
      if (unusable < 5) std::printf("  round %d: the object is not usable afterwards\n", round);
      ++unusable;
    }
    DWORD took = GetTickCount() - g_roundStart;
    if (took > slowest) slowest = took;
  }
  // The object still loads and draws a sound stream after all of it.
  bool stillLoads = load(longLived.Get(), seeds[0]) == S_OK && !contenttest::AfterBlock(saved(longLived.Get())).empty();
  // Must come before the join, since the watchdog loops until it sees the flag.
  done = true;
  watchdog.join();
  std::printf("  %d streams (seed 20240607 + round; %d built around a mutated platform-parsed stream)\n", rounds,
              platformRounds);
  // The zeros are fixed text: a crash or a hang leaves through ExitProcess with code 4 or 5 before
  // this line.
  std::printf("  crashes 0, hangs 0, objects not usable afterwards %d\n", unusable);
  std::printf("  saved with a hosted object %d, without %d; slowest round %lu ms; %.1f s in all\n", withObject,
              withoutObject, static_cast<unsigned long>(slowest), (GetTickCount() - begin) / 1000.0);
  std::printf("  a sound stream loads afterwards: %s\n", stillLoads ? "yes" : "NO");
}
