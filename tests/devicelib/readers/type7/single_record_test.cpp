// A record asked for on its own is filled as when every record is asked at once: on a
// simulated instrument and on the same instrument saved as a data file and loaded back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/devicelib/readers/type7/type7_test_support.h"
#include "tests/devicelib/support/single_records.h"
#include "tests/support/byte_text.h"
#include "tests/support/civil_calendar.h"
#include "vmapi_files.h"

namespace {

namespace fs = std::filesystem;
using namespace type7test;
using namespace recordtest;

// The records of one information read of the instrument: it has one channel.
struct Type7Records : Records {
  Type7Records() : Records(1, EXTENDED_INFO_TYPE7_SIZE) {}
};

constexpr unsigned kCom = 47;

// A field of a packed record by value, for the comparisons that bind references.
template <typename T>
T V(T value) {
  return value;
}

double Seconds(const SYSTEMTIME& t) {
  return static_cast<double>(testsupport::DaysFromCivil(t.wYear, t.wMonth, t.wDay) * 86400 +
                             t.wHour * 3600 + t.wMinute * 60 + t.wSecond);
}

struct Case {
  uint8_t minor;      // firmware 1.minor: from 1.20 on a reading takes 10 bytes, before 9
  uint32_t capacity;  // readings the readings area holds
  const char* name;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
const Case kCases[] = {{20, 100, "firmware_1_20"}, {19, 250, "firmware_1_19"}};

class Type7SingleRecord : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    ASSERT_EQ(SetStoredProfile(QuickProfile(), 7, COMM_KIND_SERIAL), 1);
    const Case& k = GetParam();
    sim_.SetPacing(false);
    sim_.SetFirmware(1, k.minor);
    SetUpInstrument(sim_);
    sim_.SetArea(1, Type7Instrument::EncodeArea1(Checklist(), Users(), k.minor >= 20));
    sim_.SetStoredReadings(Readings(), k.capacity);
    sim_.Start();
    char folder[] = "/tmp/velmora-t7single-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    dir_ = folder;
  }
  void TearDown() override {
    if (handle_ != nullptr) Velmora_CloseDevice(handle_);
    if (loaded_ != nullptr) Velmora_CloseDevice(loaded_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // A fresh handle on the instrument, logged on: the logging and trip records need it.
  DEVICE_HANDLE* Open() {
    if (handle_ != nullptr) Velmora_CloseDevice(handle_);
    handle_ = Velmora_CreateDevice();
    EXPECT_NE(handle_, nullptr);
    const uint32_t order[] = {7};
    EXPECT_EQ(Velmora_InitSerialConnection(handle_, kCom, nullptr, 0), 1);
    EXPECT_EQ(Velmora_SetIdentifyOrder(handle_, order, 1), 1);
    EXPECT_EQ(Velmora_LogOn(handle_, reinterpret_cast<intptr_t>("Anna"),
                            reinterpret_cast<intptr_t>("Secret1")),
              1)
        << std::hex << Velmora_GetLastError(handle_);
    return handle_;
  }

  DEVICE_HANDLE* Load(const std::string& path) {
    if (loaded_ != nullptr) Velmora_CloseDevice(loaded_);
    loaded_ = Velmora_CreateDevice();
    EXPECT_NE(loaded_, nullptr);
    EXPECT_EQ(Velmora_LoadFile(loaded_, path.c_str(), nullptr, 0), 1)
        << std::hex << Velmora_GetLastError(loaded_);
    return loaded_;
  }

  // The record read alone on a handle that has read no information yet, then every
  // record, then the record alone again: both single reads match the full one, and the
  // memory the instrument reports is the length of its readings area.
  void ExpectAloneAsInEvery(DEVICE_HANDLE* h, Which which) {
    SCOPED_TRACE(kNames[which]);
    auto error = [h] { return testing::Message() << std::hex << Velmora_GetLastError(h); };
    Type7Records first;
    Type7Records every;
    Type7Records again;
    const auto reading = std::chrono::steady_clock::now();
    ASSERT_EQ(Read(h, first, which), 1) << error();
    ASSERT_EQ(Read(h, every, kEvery), 1) << error();
    const auto took = std::chrono::ceil<std::chrono::seconds>(std::chrono::steady_clock::now() - reading);
    ASSERT_EQ(Read(h, again, which), 1) << error();
    EXPECT_EQ(Difference(BytesOf(first, which), BytesOf(every, which)), "");
    EXPECT_EQ(Difference(BytesOf(again, which), BytesOf(every, which)), "");
    const uint32_t areaBytes = static_cast<uint32_t>(sim_.Area(2).size());
    if (which == kGeneral) {
      // The clock runs on between the two reads: apart by no more than they took, and a
      // second for the whole seconds it is read in.
      EXPECT_NEAR(Seconds(first.general.clock), Seconds(every.general.clock), static_cast<double>(took.count() + 1));
      EXPECT_EQ(V(first.general.memoryCapacity), areaBytes);
      EXPECT_STREQ(first.general.serial, "1234-5678");
    }
    if (which == kLogging) {
      EXPECT_EQ(V(first.logging.memoryCapacity), areaBytes);
      EXPECT_EQ(V(first.logging.limitCapacity), GetParam().capacity);
    }
  }

  Type7Instrument sim_{kCom};
  DEVICE_HANDLE* handle_ = nullptr;
  DEVICE_HANDLE* loaded_ = nullptr;
  std::string dir_;
};

TEST_P(Type7SingleRecord, IsFilledAsWhenEveryRecordIsAsked) {
  for (const Which which : kEachRecord) {
    DEVICE_HANDLE* h = Open();
    if (HasFatalFailure()) return;
    ExpectAloneAsInEvery(h, which);
    if (HasFatalFailure()) return;
  }

  // The program reopens saved downloads: the file answers each record alone as the
  // instrument did.
  Open();
  FILE_SAVE_INFO settings{};
  settings.size = FILE_SAVE_INFO_SIZE;
  settings.fileType = 0x100001;
  const std::string path = (fs::path(dir_) / "spot.vmd").string();
  ASSERT_EQ(Velmora_SaveFileEx(handle_, path.c_str(), nullptr, &settings), 1)
      << std::hex << Velmora_GetLastError(handle_);
  for (const Which which : kEachRecord) {
    DEVICE_HANDLE* h = Load(path);
    if (HasFatalFailure()) return;
    ExpectAloneAsInEvery(h, which);
    if (HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Firmware, Type7SingleRecord, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
