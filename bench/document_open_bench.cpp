// Opens a compact data file of 16 channels x 1,000,000 readings through the document (the
// library's load, the configuration, every channel's readings as the document keeps them)
// and, for comparison, with the library's own Velmora_LoadFile alone.
//
// The file is written by the library's own compact-file writer from a device of a product
// type the benchmark registers for its run: its memory image holds a configuration block
// and one byte per reading, channel after channel, and it answers the information and
// readings calls from that image, so that the same type reads the file back.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_form.h"
#include "devicelib/api/file_factory.h"
#include "devicelib/base/connection.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/device/device.h"
#include "devicelib/device/device_records.h"
#include "devicelib/product/channel_set.h"
#include "devicelib/product/product_factories.h"
#include "devicelib/product/product_family.h"
#include "devicelib/stream/data_file.h"
#include "platform/clock.h"
#include "program/document/brenic_doc.h"
#include "program/document/logger.h"
#include "tests/devicelib/support/stub_model.h"
#include "tests/program/document/bound_library.h"

namespace {

constexpr uint32_t kType = 0x7E60;
constexpr uint16_t kChannels = 16;
const uint32_t kReadings = benchform::Pick<uint32_t>(1000000, 20000);
constexpr uint32_t kInterval = 60;
constexpr uint32_t kReadingsAddress = 0x100;
const plat::SYSTEMTIME kFirst{2024, 1, 1, 1, 0, 0, 0, 0};

// The model of the benchmark's type: a stub but for its sixteen channels.
class BenchModel : public StubModel {
 public:
  using StubModel::StubModel;
  bool GetCapability(uint32_t code, void* out) const override {
    if (code == 38) {  // channels
      const uint16_t n = kChannels;
      if (out != nullptr) std::memcpy(out, &n, sizeof n);
      return true;
    }
    return GetCommonCapability(code, out);
  }
};

// The device answers from its working image: the count, interval and first time at 0,
// then each channel's readings, one byte each (code n reads n / 4 - 10 degrees).
class BenchDevice : public CDevice {
 public:
  BenchDevice(CConnection* connection, uint32_t type) : CDevice(connection), type_(type) {
    channelSet_ = new CFixedChannelSet<kChannels>(connection);
  }

  // A logged trip: every channel a slow wave of its own.
  void Fill() {
    model_ = new BenchModel(connection_, type_);
    SetFamily(new CFramedFamily(connection_, type_, 1, 0x6E));
    uint8_t head[24] = {};
    std::memcpy(head, &kReadings, 4);
    std::memcpy(head + 4, &kInterval, 4);
    std::memcpy(head + 8, &kFirst, sizeof kFirst);
    workingImage_.Main().Write(head, 0, sizeof head);
    std::vector<uint8_t> codes(kReadings);
    for (uint16_t c = 0; c < kChannels; ++c) {
      for (uint32_t i = 0; i < kReadings; ++i) codes[i] = static_cast<uint8_t>((i / 97 + c * 13 + i % 7) & 0xFF);
      workingImage_.Main().Write(codes.data(), kReadingsAddress + uint32_t{c} * kReadings, kReadings);
    }
  }

  int32_t CreateProductFamily() override {
    SetFamily(new CFramedFamily(connection_, type_, 1, 0x6E));
    return 1;
  }
  uint16_t PasswordCount() override { return 0; }
  int32_t GetVersionInfo(VERSION_INFO* record, int32_t) override {
    if (model_ == nullptr && CreateProductModel() == 0) return 0;
    if (record != nullptr) {
      record->productType = type_;
      record->firmwareMajor = 1;
    }
    return 1;
  }
  int32_t GetInfo(INFO_REQUEST* request, ReadSource) override {
    if (request == nullptr) return 0;
    uint8_t head[24] = {};
    workingImage_.Main().Read(head, 0, sizeof head, 0);
    uint32_t count = 0;
    uint32_t interval = 0;
    SYSTEMTIME first{};
    std::memcpy(&count, head, 4);
    std::memcpy(&interval, head + 4, 4);
    std::memcpy(&first, head + 8, sizeof first);
    if (ABOUT_INFO* about = request->about) {
      about->productType = type_;
      std::strcpy(about->serial, "BENCH16");
    }
    if (GENERAL_INFO* info = request->general) {
      info->productType = type_;
      info->channelCount = kChannels;
      info->flags = 0x0001 | 0x0800;
      std::strcpy(info->serial, "BENCH16");
      std::strcpy(info->description, "Sixteen channels");
    }
    if (READINGS_INFO* trip = request->readingsInfo) {
      trip->channelMask = (1u << kChannels) - 1;
      trip->enabledChannels = kChannels;
      trip->readingCount = count;
      trip->interval = interval;
      trip->firstReadingTime = first;
      trip->startTime = first;
    }
    for (uint16_t i = 0; request->channels != nullptr && i < request->channelCount && i < kChannels; ++i) {
      CHANNEL_RECORD& record = request->channels[i];
      record.kindsSupported = 0x08;
      record.kindSelected = 0x08;
      record.flags = 1;
      record.decimals = 2;
      record.resolution = 8;
      record.blocks[3].unit = 1;
      record.blocks[3].lowLimit = 2;
      record.blocks[3].highLimit = 8;
    }
    return 1;
  }
  int32_t ReadReadingMemory(uint16_t, const READING_RANGE&, ReadSource) override { return 1; }
  int32_t WalkReadings(const READINGS_SOURCE& source, uint32_t kind, void* request, uint16_t channel,
                       const READING_RANGE& range) override {
    if (kind != READING_KIND_TIMED || channel >= kChannels) {
      SetError(connection_, VMAPI_ERR_PARAMETER, 0, nullptr);
      return 0;
    }
    auto* r = static_cast<READINGS_REQUEST_KIND2*>(request);
    auto* entries = static_cast<READING_ENTRY*>(r->entries);
    std::vector<uint8_t> codes(range.count);
    workingImage_.Main().Read(codes.data(), kReadingsAddress + uint32_t{channel} * kReadings + range.first,
                              range.count, 0);
    // The time of each reading: whole days from the calendar, the rest counted on.
    int64_t firstMs = 0;
    plat::SystemTimeToMs(source.info.firstReadingTime, firstMs);
    int64_t dayStart = -1;
    SYSTEMTIME day{};
    for (uint32_t n = 0; n < range.count; ++n) {
      entries[n].value = codes[n] / 4.0 - 10.0;
      entries[n].status = 0;
      const int64_t ms = firstMs + int64_t{range.first + n} * source.info.interval * 1000;
      const int64_t midnight = ms - ms % 86400000;
      if (midnight != dayStart) {
        dayStart = midnight;
        plat::MsToSystemTime(midnight, day);
      }
      const int64_t second = (ms - midnight) / 1000;
      SYSTEMTIME t = day;
      t.wHour = static_cast<uint16_t>(second / 3600);
      t.wMinute = static_cast<uint16_t>(second / 60 % 60);
      t.wSecond = static_cast<uint16_t>(second % 60);
      entries[n].time = t;
    }
    r->count = range.count;
    r->unit = 1;
    r->firstTime = source.info.firstReadingTime;
    return 1;
  }

 private:
  uint32_t type_;
};

ProductTypeClasses BenchClasses() {
  ProductTypeClasses c;
  c.family = [](CConnection* owner, uint32_t type) -> CProductFamily* { return new CFramedFamily(owner, type, 1, 0x6E); };
  c.model = [](CConnection* owner, uint32_t type) -> CProductModel* { return new BenchModel(owner, type); };
  c.device = [](CConnection* owner, uint32_t type) -> CDevice* { return new BenchDevice(owner, type); };
  c.channelSet = [](CConnection* owner, uint32_t) -> CChannelSet* { return new CFixedChannelSet<kChannels>(owner); };
  return c;
}

// The file, written once for the run; empty (and the benchmark skipped) when it could not be.
const std::string& BenchFile() {
  static ScopedProductType registered(kType, BenchClasses());
  static const std::string path = [] {
    const std::string file =
        (std::filesystem::temp_directory_path() / ("velmora-document-bench-" + std::to_string(::getpid()) + ".lcf"))
            .string();
    CConnection connection(0);
    BenchDevice device(&connection, kType);
    device.Fill();
    FILE_SAVE_INFO settings{};
    settings.size = FILE_SAVE_INFO_SIZE;
    settings.fileType = 1;
    std::unique_ptr<CDataFile> data = CreateFileObject(&connection, 1, file.c_str(), kDataFileReadWrite, &settings);
    DEVICE_RECORDS records;
    RECORDS_REQUEST what;
    what.readingMemory = true;
    what.allLevels = true;
    if (!data || device.ReadRecords(records, what) == 0 || !data->SaveDevice(&device, records) || !data->Close())
      return std::string();
    return file;
  }();
  // Made after the path, so gone (with the file) before it at exit.
  static const struct Remover {
    ~Remover() {
      std::error_code ignored;
      if (!path.empty()) std::filesystem::remove(path, ignored);
    }
  } remover;
  return path;
}

void BM_LibraryLoadFile(benchmark::State& state) {
  const std::string& path = BenchFile();
  if (path.empty()) return state.SkipWithError("the file could not be written");
  for (auto _ : state) {
    DEVICE_HANDLE* handle = Velmora_CreateDevice();
    if (Velmora_LoadFile(handle, path.c_str(), nullptr, 0) == 0) {
      state.SkipWithError("load failed");
      Velmora_CloseDevice(handle);
      break;
    }
    Velmora_CloseDevice(handle);
  }
  state.counters["MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
}

void BM_DocumentOpen(benchmark::State& state) {
  const std::string& path = BenchFile();
  if (path.empty()) return state.SkipWithError("the file could not be written");
  doctest::BoundLibrary library;
  uint64_t readings = 0;
  for (auto _ : state) {
    CBrenicDoc doc;
    if (!doc.OnOpenDocument(QString::fromStdString(path)) || doc.Logger(0)->ReadingCount() != kReadings) {
      state.SkipWithError("open failed");
      break;
    }
    readings = 0;
    for (int c = 0; c < kChannels; ++c) readings += doc.Logger(0)->ChannelData(c)->count;
  }
  state.counters["readings"] = static_cast<double>(readings);
}

// What the document asks of the library, asked directly: the load, the configuration and
// every channel's readings into buffers of the document's kind, all held to the end as
// the document holds them.
void BM_LibraryLoadAndRead(benchmark::State& state) {
  const std::string& path = BenchFile();
  if (path.empty()) return state.SkipWithError("the file could not be written");
  for (auto _ : state) {
    DEVICE_HANDLE* handle = Velmora_CreateDevice();
    Velmora_LoadFile(handle, path.c_str(), nullptr, 0);
    GENERAL_INFO general{};
    general.size = GENERAL_INFO_SIZE;
    READINGS_INFO info{};
    info.size = READINGS_INFO_SIZE;
    std::vector<CHANNEL_RECORD> channels(kChannels);
    for (CHANNEL_RECORD& c : channels) c.size = CHANNEL_RECORD_SIZE;
    Velmora_GetInfo(handle, &general, nullptr, &info, kChannels, channels.data(), nullptr, nullptr, 0);
    std::vector<std::unique_ptr<READING_ENTRY[]>> held;
    for (uint16_t c = 0; c < kChannels; ++c) {
      held.emplace_back(new READING_ENTRY[info.readingCount]);
      READINGS_REQUEST_KIND2 request{};
      request.size = READINGS_REQUEST_KIND2_SIZE64;
      request.unit = 1;
      request.entries = held.back().get();
      Velmora_GetReadingsEx(handle, READING_KIND_TIMED, &request, c, 0, info.readingCount, 0);
      benchmark::DoNotOptimize(held.back().get());
    }
    Velmora_CloseDevice(handle);
  }
}

// Each a few times over: a single open of this size takes about a second.
BENCHMARK(BM_LibraryLoadFile)->Unit(benchmark::kMillisecond)->Iterations(benchform::Iterations(8));
BENCHMARK(BM_LibraryLoadAndRead)->Unit(benchmark::kMillisecond)->Iterations(benchform::Iterations(8));
BENCHMARK(BM_DocumentOpen)->Unit(benchmark::kMillisecond)->Iterations(benchform::Iterations(8));

}  // namespace
