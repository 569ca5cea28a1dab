// Registry reads and writes on a hive of a few hundred keys, in a settings folder
// of the benchmark's own.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/bench_form.h"
#include "platform/registry.h"

namespace {

// The benchmarks open keys 0, kKeys / 2 and kKeys - 1, so the count must stay at least 1.
const int kKeys = benchform::Pick(300, 30);

std::string KeyPath(int i) { return "Software\\Ombrelo\\Bench\\Key" + std::to_string(i); }

// Makes the settings folder and the hive once per run.
void EnsureHive() {
  // The static's initialiser runs on the first call only, so the benchmarks share one hive, and a
  // benchmark function entered again does not rebuild it.
  static const bool ready = [] {
    std::string templ = (std::filesystem::temp_directory_path() / "velmora-bench-XXXXXX").string();
    // mkdtemp replaces the X's in place, so from here on templ holds the real folder name.
    if (::mkdtemp(templ.data()) == nullptr) std::abort();
    ::setenv("OMBRELO_CONFIG_DIR", templ.c_str(), 1);
    // The exit handler can capture nothing, and templ is gone by then, hence a static copy. It is
    // constructed before the handler is registered, so it is destroyed only after the handler has
    // run.
    static std::string dir = templ;
    std::atexit([] {
      // With an error code, a failed removal is not thrown out of the exit handler.
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    });
    for (int i = 0; i < kKeys; ++i) {
      plat::RegistryKey key;
      if (plat::RegistryKey::Create(plat::RegHive::CurrentUser, KeyPath(i), key) != plat::RegStatus::Ok) std::abort();
      key.SetString("Name", "Logger " + std::to_string(i));
      key.SetDWord("Interval", static_cast<uint32_t>(i));
      key.SetString("Path", "/dev/ttyUSB" + std::to_string(i));
    }
    return true;
  }();
  (void)ready;
}

void BM_QueryString(benchmark::State& state) {
  EnsureHive();
  plat::RegistryKey key;
  // Opened ahead of the loop, so only the query is timed. With 300 keys this is Key150, whose Path
  // is /dev/ttyUSB150.
  if (plat::RegistryKey::Open(plat::RegHive::CurrentUser, KeyPath(kKeys / 2), key) != plat::RegStatus::Ok) {
    state.SkipWithError("open failed");
    return;
  }
  std::string value;
  for (auto _ : state) {
    if (key.QueryString("Path", value) != plat::RegStatus::Ok) state.SkipWithError("query failed");
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_QueryString);

void BM_QueryDWord(benchmark::State& state) {
  EnsureHive();
  plat::RegistryKey key;
  if (plat::RegistryKey::Open(plat::RegHive::CurrentUser, KeyPath(kKeys - 1), key) != plat::RegStatus::Ok) {
    state.SkipWithError("open failed");
    return;
  }
  uint32_t value = 0;
  for (auto _ : state) {
    if (key.QueryDWord("Interval", value) != plat::RegStatus::Ok) state.SkipWithError("query failed");
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_QueryDWord);

// A write: lock, re-read, apply, write a temporary file, fsync, rename, fsync the folder.
void BM_SetDWord(benchmark::State& state) {
  EnsureHive();
  plat::RegistryKey key;
  if (plat::RegistryKey::Open(plat::RegHive::CurrentUser, KeyPath(0), key) != plat::RegStatus::Ok) {
    state.SkipWithError("open failed");
    return;
  }
  // Counts up so that, within one run, each write stores a value different from the one before.
  uint32_t n = 0;
  for (auto _ : state) {
    if (key.SetDWord("Counter", ++n) != plat::RegStatus::Ok) state.SkipWithError("write failed");
  }
}
BENCHMARK(BM_SetDWord)->Unit(benchmark::kMicrosecond);

}  // namespace
