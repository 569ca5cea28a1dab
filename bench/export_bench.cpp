// Exports a trip of 1,000,000 readings (two channels of 500,000) in every export kind,
// through the factory and the writer as the library's save export drives them.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "devicelib/api/file_factory.h"
#include "devicelib/device/device_records.h"
#include "tests/devicelib/files/export_fixture.h"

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
  constexpr size_t kPerChannel = 500000;
  for (size_t i = 0; i < kPerChannel; ++i) {
    air.values.push_back(5.0 + 6.0 * std::sin(static_cast<double>(i) / 500.0));
    humidity.values.push_back(50.0 + 45.0 * std::cos(static_cast<double>(i) / 700.0));
  }
  spec.channels = {air, humidity};
  spec.interval = 60;
  return spec;
}

void BM_Export(benchmark::State& state) {
  const auto code = static_cast<uint32_t>(state.range(0));
  static CConnection connection(0);
  static exportfixture::FixtureDevice device(&connection, MillionReadings());
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("velmora-export-bench-" + std::to_string(::getpid()));
  FILE_SAVE_INFO settings{};
  settings.size = FILE_SAVE_INFO_SIZE;
  settings.fileType = code;
  settings.exportUnit = 1;
  settings.language = 0x0409;
  uintmax_t bytes = 0;
  for (auto _ : state) {
    std::filesystem::remove(path);
    std::unique_ptr<CDataFile> file =
        CreateFileObject(&connection, code, path.c_str(), kDataFileReadWrite, &settings);
    // The save reads the device's records once, in the unit its file asks for.
    DEVICE_RECORDS records;
    RECORDS_REQUEST what;
    what.unit = file ? file->RecordsUnit() : 0;
    what.readingMemory = true;
    if (!file || device.ReadRecords(records, what) == 0 || !file->SaveDevice(&device, records) ||
        !file->Close()) {
      state.SkipWithError("export failed");
      break;
    }
    bytes = std::filesystem::file_size(path);
  }
  std::filesystem::remove(path);
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

BENCHMARK(BM_Export)
    ->ArgName("code")
    ->Arg(2)->Arg(3)->Arg(4)->Arg(5)->Arg(6)->Arg(7)->Arg(8)->Arg(9)->Arg(10)->Arg(11)
    ->Arg(2 | 0x1000)->Arg(3 | 0x1000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
