// What the tests of the older data-file readers share: a folder for their fixtures, a
// load through the C API, one read of every record and reading of the loaded device, and
// an independent calendar to check its times by.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "devicelib/base/connection.h"
#include "devicelib/channels/sensor_channel.h"
#include "devicelib/channels/units.h"
#include "tests/devicelib/files/logger_file_writer.h"
#include "tests/support/civil_calendar.h"
#include "vmapi.h"
#include "vmapi_files.h"

namespace olderfiles {

namespace fs = std::filesystem;

// ---- an independent calendar ----

// Days from 1 January 1600 (day 0) to a date of the Gregorian calendar.
inline int64_t DaysFrom1600(int64_t y, int64_t m, int64_t d) {
  return testsupport::DaysFromCivil(y, m, d) - testsupport::DaysFromCivil(1600, 1, 1);
}

inline SYSTEMTIME TimeOfCivil(const testsupport::Civil& c) {
  SYSTEMTIME t{};
  t.wYear = static_cast<uint16_t>(c.year);
  t.wMonth = static_cast<uint16_t>(c.month);
  t.wDay = static_cast<uint16_t>(c.day);
  t.wHour = static_cast<uint16_t>(c.hour);
  t.wMinute = static_cast<uint16_t>(c.minute);
  t.wSecond = static_cast<uint16_t>(c.second);
  return t;
}

// The SYSTEMTIME of a day number from 1600 and seconds of that day.
inline SYSTEMTIME TimeOfDay1600(int64_t day, int64_t seconds = 0) {
  return TimeOfCivil(testsupport::CivilFromSeconds(
      (day + testsupport::DaysFromCivil(1600, 1, 1)) * 86400 + seconds));
}

inline int64_t Day1970() { return DaysFrom1600(1970, 1, 1); }

// The UTC moment of seconds since 1970.
inline SYSTEMTIME TimeOfSeconds(int64_t seconds) {
  return TimeOfCivil(testsupport::CivilFromSeconds(seconds));
}

// Seconds since 1970 of a SYSTEMTIME (its date and time of day).
inline int64_t SecondsOf(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return testsupport::DaysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s;
}
inline int64_t SecondsOf(const SYSTEMTIME& t) {
  return SecondsOf(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
}

inline std::string TimeText(const SYSTEMTIME& t) {
  char text[40];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay,
                t.wHour, t.wMinute, t.wSecond);
  return text;
}

// The custom data the readers give a device: size, version and two 256-byte texts.
inline constexpr uint32_t kCustomSize = 518;

// ---- reading values ----

// What a channel of the kind and product type with that sensor code makes of a raw code:
// the value in unit, rounded to the one decimal the loaded records carry (unless decimals
// is negative). The loaded device must show the same value for the code the fixture
// stored.
inline double ChannelValue(uint16_t kind, uint32_t productType, uint16_t sensorCode, uint32_t raw,
                           uint16_t unit = kUnitCelsius, uint16_t bits = 8, int decimals = 1) {
  CConnection connection(0);
  std::unique_ptr<CSensorChannel> channel = CreateSensorChannel(&connection, kind, productType);
  if (channel == nullptr) return NAN;
  channel->SetSensorCode(sensorCode);
  channel->SetResolution(bits);
  channel->SetDisplayUnit(unit);
  uint16_t status = 0;
  double value = 0.0;
  channel->RawToValue(&status, value, raw);
  return decimals < 0 ? value : RoundToStep(value, static_cast<int16_t>(decimals));
}

// ---- the loaded device ----

// Every record and every channel's readings (value, status and time) of a device.
struct View {
  GENERAL_INFO general{};
  LOGGING_INFO logging{};
  READINGS_INFO readings{};
  std::vector<CHANNEL_RECORD> channels;
  std::vector<std::vector<READING_ENTRY>> timed;
};

// Reads the view of `count` channels, the readings in unit.
inline void ReadView(DEVICE_HANDLE* h, uint32_t count, View& v, uint16_t unit = 1) {
  v.general.size = GENERAL_INFO_SIZE;
  v.logging.size = LOGGING_INFO_SIZE;
  v.readings.size = READINGS_INFO_SIZE;
  v.channels.assign(count, CHANNEL_RECORD{});
  for (CHANNEL_RECORD& c : v.channels) {
    c.size = CHANNEL_RECORD_SIZE;
    for (MEASUREMENT_BLOCK& b : c.blocks) b.unit = unit;
  }
  ASSERT_EQ(Velmora_GetInfo(h, &v.general, &v.logging, &v.readings, count, v.channels.data(),
                            nullptr, nullptr, 0),
            1)
      << std::hex << Velmora_GetLastError(h);
  v.timed.assign(count, {});
  for (uint32_t c = 0; c < count; ++c) {
    if ((v.readings.channelMask & (1u << c)) == 0) continue;
    std::vector<READING_ENTRY>& entries = v.timed[c];
    entries.assign(v.readings.readingCount + 1, READING_ENTRY{});
    READINGS_REQUEST_KIND2 request{};
    request.size = READINGS_REQUEST_KIND2_SIZE64;
    request.unit = unit;
    request.entries = entries.data();
    ASSERT_EQ(Velmora_GetReadingsEx(h, READING_KIND_TIMED, &request, c, 0, 0xFFFFFFFFu, 0), 1)
        << "channel " << c << std::hex << " error " << Velmora_GetLastError(h);
    ASSERT_EQ(request.count, v.readings.readingCount);
    entries.resize(request.count);
  }
}

inline std::string Hex(const void* record, size_t size) {
  std::string out;
  char b[4];
  for (size_t i = 0; i < size; ++i) {
    std::snprintf(b, sizeof b, "%02X", static_cast<const uint8_t*>(record)[i]);
    out += b;
  }
  return out;
}

// The last error's context text of a handle.
inline std::string ErrorContext(DEVICE_HANDLE* h) {
  char text[256] = "";
  Velmora_GetLastErrorContext(h, text, sizeof text);
  return text;
}

// A test with a folder of its own and a handle per load.
class OlderFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "velmora-older-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    dir_ = templ;
  }
  void TearDown() override {
    for (DEVICE_HANDLE* h : handles_) Velmora_CloseDevice(h);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  std::string Write(const std::string& name, const Bytes& bytes) {
    const std::string path = (fs::path(dir_) / name).string();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  static Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  DEVICE_HANDLE* NewHandle() {
    DEVICE_HANDLE* h = Velmora_CreateDevice();
    handles_.push_back(h);
    return h;
  }
  // Loads the bytes as a file through the C API: the handle, or null with the error in
  // error (and the context text in context).
  DEVICE_HANDLE* Load(const Bytes& bytes, int32_t* error = nullptr, std::string* context = nullptr,
                      const std::string& name = "fixture.dat") {
    const std::string path = Write(name, bytes);
    DEVICE_HANDLE* h = NewHandle();
    const int32_t loaded = Velmora_LoadFile(h, path.c_str(), nullptr, 0);
    if (error != nullptr) *error = loaded == 1 ? 0 : Velmora_GetLastError(h);
    if (context != nullptr) *context = loaded == 1 ? "" : ErrorContext(h);
    return loaded == 1 ? h : nullptr;
  }
  // The error a load of the bytes gives (0 when it loads); the handle goes at once.
  int32_t LoadError(const Bytes& bytes, bool* loaded = nullptr) {
    const std::string path = Write("fixture.dat", bytes);
    DEVICE_HANDLE* h = Velmora_CreateDevice();
    const bool ok = Velmora_LoadFile(h, path.c_str(), nullptr, 0) == 1;
    const int32_t error = ok ? 0 : Velmora_GetLastError(h);
    Velmora_CloseDevice(h);
    if (loaded != nullptr) *loaded = ok;
    return error;
  }
  // True when the bytes load, or fail to with a code that names the cause.
  bool AnswersClearly(const Bytes& bytes) {
    bool loaded = false;
    const int32_t error = LoadError(bytes, &loaded);
    return loaded || error != 0;
  }

  // Loads the file with each byte from `first` on changed (XOR mask), and cut at every
  // length: `changed` and `cut` judge each answer by the damaged bytes. Stops at the first
  // damage they refuse and names it.
  template <typename ChangedCheck, typename CutCheck>
  void SweepDamage(const Bytes& file, size_t first, uint8_t mask, ChangedCheck changed,
                   CutCheck cut) {
    for (size_t at = first; at < file.size(); ++at) {
      Bytes damaged = file;
      damaged[at] ^= mask;
      if (!changed(damaged)) {
        ADD_FAILURE() << "byte " << at << " changed";
        return;
      }
    }
    for (size_t length = 0; length < file.size(); ++length) {
      if (!cut(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length)))) {
        ADD_FAILURE() << "cut at " << length;
        return;
      }
    }
  }

  std::string dir_;
  std::vector<DEVICE_HANDLE*> handles_;
};

}  // namespace olderfiles
