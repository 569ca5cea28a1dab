// Exports a trip of 1,000,000 readings (two channels of 500,000) through the library's
// save export, in every export kind, in English (code page 1252) and Japanese (code page
// 932), each as code-page text and as UTF-16. The CPU column is the time of
// Velmora_SaveFileEx alone.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "bench/bench_form.h"
#include "devicelib/device/device_handle.h"
#include "tests/devicelib/files/export_fixture.h"
#include "vmapi.h"
#include "vmapi_files.h"

namespace {

exportfixture::Spec MillionReadings() {
  exportfixture::Spec spec;
  exportfixture::Channel air;
  exportfixture::Channel humidity;
  humidity.kind = kChannelHumidity;
  humidity.nameText = 3;
  humidity.decimals = 0;
  humidity.specLow = 20;
  humidity.specHigh = 80;
  humidity.bandWidth = 5;
  const size_t kPerChannel = benchform::Pick<size_t>(500000, 5000);
  for (size_t i = 0; i < kPerChannel; ++i) {
    air.values.push_back(5.0 + 6.0 * std::sin(static_cast<double>(i) / 500.0));
    humidity.values.push_back(50.0 + 45.0 * std::cos(static_cast<double>(i) / 700.0));
  }
  spec.channels = {air, humidity};
  spec.interval = 60;
  return spec;
}

// Arguments: the export kind (2 to 11), the language id, 1 for UTF-16.
void BM_Export(benchmark::State& state) {
  const auto kind = static_cast<uint32_t>(state.range(0));
  const auto language = static_cast<uint16_t>(state.range(1));
  const bool utf16 = state.range(2) != 0;
  static CConnection channels(0);  // owner of the fixture's channel objects
  static const exportfixture::Spec spec = MillionReadings();
  DEVICE_HANDLE* handle = Velmora_CreateDevice();
  if (handle == nullptr) {
    state.SkipWithError("no handle");
    return;
  }
  handle->device = new exportfixture::FixtureDevice(&channels, spec);
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("velmora-export-bench-" + std::to_string(::getpid()));
  FILE_SAVE_INFO settings{};
  settings.size = FILE_SAVE_INFO_SIZE;
  settings.fileType = kind | (utf16 ? FILE_TYPE_UTF16_TEXT : 0);
  settings.exportUnit = 1;
  settings.language = language;
  uintmax_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(path);
    state.ResumeTiming();
    if (Velmora_SaveFileEx(handle, path.c_str(), nullptr, &settings) == 0) {
      state.SkipWithError("export failed");
      break;
    }
    state.PauseTiming();
    bytes = std::filesystem::file_size(path);
    state.ResumeTiming();
  }
  Velmora_CloseDevice(handle);
  std::filesystem::remove(path);
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void EveryKind(benchmark::internal::Benchmark* b) {
  for (int64_t language : {0x0409, 0x0411}) {
    for (int64_t utf16 : {0, 1}) {
      for (int64_t kind = 2; kind <= 11; ++kind) b->Args({kind, language, utf16});
    }
  }
}

BENCHMARK(BM_Export)
    ->ArgNames({"kind", "language", "utf16"})
    ->Apply(EveryKind)
    ->Unit(benchmark::kMillisecond);

}  // namespace
