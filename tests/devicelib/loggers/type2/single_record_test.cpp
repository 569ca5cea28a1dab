// A record asked for on its own is filled as when every record is asked at once: on a
// simulated logger and on the same logger saved as a data file and loaded back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/devicelib/loggers/type2/type2_test_support.h"
#include "tests/devicelib/support/single_records.h"
#include "tests/support/byte_text.h"
#include "vmapi_files.h"

namespace {

namespace fs = std::filesystem;
using namespace type2test;
using namespace recordtest;

constexpr uint32_t kChannelCount = 4;

// The records of one information read of the logger.
struct Type2Records : Records {
  Type2Records() : Records(kChannelCount, EXTENDED_INFO_TYPE2_SIZE) {}
};

std::string LabelOf(const Records& r, uint32_t j) {
  const uint8_t* text = r.extended.data() + EXTENDED_INFO_TYPE2_LABELS_OFFSET +
                        EXTENDED_INFO_TYPE2_LABEL_SIZE * j + EXTENDED_INFO_TYPE2_LABEL_TEXT_OFFSET;
  return std::string(reinterpret_cast<const char*>(text),
                     strnlen(reinterpret_cast<const char*>(text), EXTENDED_INFO_TYPE2_LABEL_TEXT_LENGTH));
}

double VoltageOf(const Records& r) {
  double v = 0;
  std::memcpy(&v, r.extended.data() + EXTENDED_INFO_TYPE2_BATTERY_OFFSET, sizeof v);
  return v;
}

struct Case {
  Type2Logger::Variant v;
  uint8_t resolution;
  double volts;
  const char* name;
};
// A flat battery below 1 V on a 10-bit logger reads right only once the resolution is known.
const Case kCases[] = {{Type2Logger::kF204L252, 8, 3.3, "F204_L252"},
                       {Type2Logger::kF206L300, 12, 3.3, "F206_L300"},
                       {Type2Logger::kF302L301, 10, 0.9, "F302_L301_flat"}};

class Type2SingleRecord : public Type2Fixture, public ::testing::WithParamInterface<Case> {
 protected:
  void SetUp() override {
    Type2Fixture::SetUp();
    char folder[] = "/tmp/velmora-t2single-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    dir_ = folder;
  }
  void TearDown() override {
    if (loaded_ != nullptr) Velmora_CloseDevice(loaded_);
    Type2Fixture::TearDown();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // The logger of the case, logging, with two channels, a few hundred readings and its
  // labels: ten from initialisation 3 on, three below it.
  void Prepare() {
    const Case& k = GetParam();
    sim_.Reset(k.v);
    Channel t = Linear();
    t.resolution = k.resolution;
    Channel h = Humidity();
    h.resolution = k.resolution;
    sim_.SetChannels({t, h});
    if (k.v.fMajor > 2 || k.v.fMinor >= 6) sim_.SetResolution(k.resolution);
    sim_.SetVoltage(k.volts);
    std::vector<std::vector<uint32_t>> samples(300);
    for (size_t i = 0; i < samples.size(); ++i) {
      samples[i] = {static_cast<uint32_t>(i % 200), static_cast<uint32_t>(i % 150 + 20)};
    }
    sim_.LogSamples(samples);
    sim_.SetRecord(11, ClockBytes(2024, 2, 29, 23, 45, 0));
    // Logging: below firmware 3 the mode byte says so, from firmware 3 on the state record.
    if (k.v.fMajor >= 3) {
      sim_.SetRecord(2, {0x02, 0});
    } else {
      sim_.Write(Type2Logger::kModeByte, {1});
    }
    if (k.v.lMajor >= 3) {
      for (uint32_t j = 0; j < 5; ++j) {
        sim_.SetText(32512 + 25 * j, 25, "Programmed " + std::to_string(j));
        sim_.SetText(32640 + 25 * j, 25, "Consigned " + std::to_string(j));
        labels_[j] = 32512 + 25 * j;
        labels_[5 + j] = 32640 + 25 * j;
      }
      field_ = 25;
      labelCount_ = 10;
    } else {
      const uint32_t places[] = {32384, 32447, 32426};
      for (uint32_t j = 0; j < 3; ++j) {
        sim_.SetText(places[j], 21, "Programmed " + std::to_string(j));
        labels_[j] = places[j];
      }
      field_ = 21;
      labelCount_ = 3;
    }
  }

  // The record read alone on a handle that has read nothing yet, then every record, then
  // the record alone again: both single reads match the full one.
  void ExpectAloneAsInEvery(DEVICE_HANDLE* h, Which which) {
    SCOPED_TRACE(kNames[which]);
    auto error = [h] { return testing::Message() << std::hex << Velmora_GetLastError(h); };
    Type2Records first;
    Type2Records every;
    Type2Records again;
    const auto reading = std::chrono::steady_clock::now();
    ASSERT_EQ(Read(h, first, which), 1) << error();
    ASSERT_EQ(Read(h, every, kEvery), 1) << error();
    const auto took = std::chrono::ceil<std::chrono::seconds>(std::chrono::steady_clock::now() - reading);
    ASSERT_EQ(Read(h, again, which), 1) << error();
    EXPECT_EQ(Difference(BytesOf(first, which), BytesOf(every, which)), "");
    EXPECT_EQ(Difference(BytesOf(again, which), BytesOf(every, which)), "");
    if (which == kGeneral) {
      // The clock runs on between the two reads: apart by no more than they took, and a
      // second for the whole seconds it is read in.
      EXPECT_NEAR(Seconds(first.general.clock), Seconds(every.general.clock), static_cast<double>(took.count() + 1));
      EXPECT_EQ(first.general.flags & GENERAL_FLAG_LOGGING, GENERAL_FLAG_LOGGING);
    }
    if (which == kExtended) {
      // The logger's own labels and supply, not only agreement between the reads.
      EXPECT_EQ(GetU16(every.extended.data() + EXTENDED_INFO_TYPE2_LABEL_COUNT_OFFSET),
                labelCount_ == 10 ? 10 : 5);
      for (uint32_t j = 0; j < labelCount_; ++j) {
        EXPECT_EQ(LabelOf(first, j), sim_.Text(labels_[j], field_)) << "label " << j;
      }
      EXPECT_NEAR(VoltageOf(first), GetParam().volts, 0.02);
    }
  }

  static uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

  DEVICE_HANDLE* Load(const std::string& path) {
    if (loaded_ != nullptr) Velmora_CloseDevice(loaded_);
    loaded_ = Velmora_CreateDevice();
    EXPECT_NE(loaded_, nullptr);
    EXPECT_EQ(Velmora_LoadFile(loaded_, path.c_str(), nullptr, 0), 1)
        << std::hex << Velmora_GetLastError(loaded_);
    return loaded_;
  }

  std::string dir_;
  uint32_t labels_[10] = {};
  size_t field_ = 25;
  uint32_t labelCount_ = 0;
  DEVICE_HANDLE* loaded_ = nullptr;
};

TEST_P(Type2SingleRecord, IsFilledAsWhenEveryRecordIsAsked) {
  Prepare();
  for (const Which which : {kExtended, kGeneral, kLogging, kReadingsInfo, kChannels, kDisplay}) {
    Open();
    Confirm();
    ExpectAloneAsInEvery(handle_, which);
    if (HasFatalFailure()) return;
  }
  // The about record, the one Velmora_GetInfo does not take, names the logger as the
  // general record does.
  Open();
  ABOUT_INFO about{};
  about.size = ABOUT_INFO_SIZE;
  ASSERT_EQ(Velmora_GetAboutInfo(handle_, &about, 0), 1) << std::hex << Error();
  EXPECT_STREQ(about.serial, "7305-218");
  EXPECT_STREQ(about.description, "Store 7");

  // The program reopens saved trips: the file answers each record alone as the logger did.
  Confirm();
  FILE_SAVE_INFO settings{};
  settings.size = FILE_SAVE_INFO_SIZE;
  settings.fileType = VMAPI_FILE_COMPACT;
  const std::string path = (fs::path(dir_) / "trip.lcf").string();
  ASSERT_EQ(Velmora_SaveFileEx(handle_, path.c_str(), nullptr, &settings), 1) << std::hex << Error();
  for (const Which which : {kExtended, kGeneral, kLogging, kReadingsInfo, kChannels, kDisplay}) {
    DEVICE_HANDLE* h = Load(path);
    if (HasFatalFailure()) return;
    ExpectAloneAsInEvery(h, which);
    if (HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Variants, Type2SingleRecord, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
