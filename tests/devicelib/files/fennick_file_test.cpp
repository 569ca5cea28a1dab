// Fennick data files through the C API: fixtures of known values made by the test's own
// writer load as a type-4 logger whose records and readings are what the writer put in
// (times by the test's own calendar), damaged and cut files fail with a clear error, a
// loaded file saves as a compact file that loads back the same and exports every reading,
// and the format itself is never written.
//
// VELMORA_UPDATE_GOLDEN=1 rewrites the fuzz seeds in fuzz/corpus/older_files/.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "devicelib/channels/thermistor_tables.h"
#include "tests/devicelib/files/export_rows.h"
#include "tests/devicelib/files/fennick_writer.h"
#include "tests/support/byte_text.h"
#include "vmapi.h"
#include "vmapi_files.h"
#include "vmapi_library.h"

namespace {

namespace fs = std::filesystem;
using fennick::Bytes;

const fs::path kHere = VELMORA_EXPORT_TEST_DIR;
const fs::path kSeeds = fs::path(VELMORA_SOURCE_DIR) / "fuzz" / "corpus" / "older_files";

// ---- the test's own calendar ----

// Days from 1 January 1600 to 1 January 1970.
constexpr int64_t kDays1600To1970 = 135140;

// Gregorian rule: 2000 and 1600 are leap years, 1900 and 2100 are not.
bool Leap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Month and day count from 1, as SYSTEMTIME has them, so ExpectTime compares the fields directly.
struct Civil {
  int64_t year, month, day, hour, minute, second;
};

// The civil time of seconds since 1970, counted on from 1600.
Civil CivilOf(int64_t unixSeconds) {
  // Division rounds towards zero, so a time before 1970 leaves a negative rest. For -1 second,
  // days is 135140 and rest -1; the correction below makes them 135139 and 86399, which is 31
  // December 1969, 23:59:59.
  int64_t days = unixSeconds / 86400 + kDays1600To1970;
  int64_t rest = unixSeconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  // From here days is what is left after whole years are taken off. The loop's year++ yields the
  // old year, so the length subtracted is that of the year being left. A time before 1600 would
  // leave days negative and is outside what this count handles.
  int64_t year = 1600;
  while (days >= (Leap(year) ? 366 : 365)) days -= Leap(year++) ? 366 : 365;
  static const int kMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int64_t month = 0;
  // Here days and month both count from 0. Day 59 of a leap year less January's 31 leaves 28,
  // which is below February's 29, so it is 29 February; in a common year 28 reaches February's 28
  // and the result is 1 March.
  while (days >= kMonth[month] + (month == 1 && Leap(year) ? 1 : 0)) {
    days -= kMonth[month] + (month == 1 && Leap(year) ? 1 : 0);
    ++month;
  }
  return {year, month + 1, days + 1, rest / 3600, rest % 3600 / 60, rest % 60};
}

// Seconds since 1970 of a civil time, by the same count.
int64_t UnixOf(int64_t y, int64_t mo, int64_t d, int64_t h, int64_t mi) {
  // Starting at the negative offset makes 1 January 1970 come out as 0. The result is in whole
  // minutes, since no seconds are taken; the export test relies on that when it expects ":00".
  int64_t days = -kDays1600To1970;
  for (int64_t year = 1600; year < y; ++year) days += Leap(year) ? 366 : 365;
  static const int kMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Adds the months before mo. Here m counts from 1, unlike the index in CivilOf, so the leap day
  // belongs to m == 2 and is added just when mo is March or later.
  for (int64_t m = 1; m < mo; ++m) days += kMonth[m - 1] + (m == 2 && Leap(y) ? 1 : 0);
  days += d - 1;
  return days * 86400 + h * 3600 + mi * 60;
}

// A file time: the reader takes 8 hours off the stored seconds.
constexpr int64_t kShift = 8 * 3600;

// Takes the seconds as the file stores them and removes the 8 hours itself. A stored time made as
// UnixOf(2024, 3, 6, 9, 30) + kShift must therefore come back as 09:30. The weekday and
// milliseconds are not compared.
void ExpectTime(const SYSTEMTIME& t, int64_t fileSeconds) {
  const Civil c = CivilOf(fileSeconds - kShift);
  EXPECT_EQ(t.wYear, c.year);
  EXPECT_EQ(t.wMonth, c.month);
  EXPECT_EQ(t.wDay, c.day);
  EXPECT_EQ(t.wHour, c.hour);
  EXPECT_EQ(t.wMinute, c.minute);
  EXPECT_EQ(t.wSecond, c.second);
}

// The table holds tenths of a degree Celsius, so the divisor is a double to keep the tenth.
// Fahrenheit is worked out by the callers.
double TableD(uint8_t code) { return kThermistorTables[0][code] / 10.0; }

// Hands gtest a copy of a record's field. Its macros bind their arguments by reference, which a
// field of a packed record does not allow.
template <typename T>
T V(T value) {
  return value;
}

// ---- fixtures ----

struct Fixture {
  const char* name;
  fennick::Spec spec;
};

// The base that the other fixtures and the damaged files are made from; what is not set here keeps
// the Spec's defaults. The times get kShift added because the reader takes it off again. The
// twelve readings are the codes 60, 67 and so on up to 137.
fennick::Spec Small() {
  fennick::Spec s;
  s.timeA = static_cast<uint32_t>(UnixOf(2024, 3, 6, 9, 30) + kShift);
  s.timeB = static_cast<uint32_t>(UnixOf(2024, 3, 6, 9, 31) + kShift);
  s.timeC = static_cast<uint32_t>(UnixOf(2024, 3, 5, 14, 20) + kShift);
  for (int i = 0; i < 12; ++i) s.readings.push_back(static_cast<uint8_t>(60 + 7 * i));
  return s;
}

// The order matters: the export test and the fuzz seeds take element 1, the firmware 2.0 fixture
// in hours and Fahrenheit, by its index.
std::vector<Fixture> Fixtures() {
  std::vector<Fixture> all;
  all.push_back({"firmware 1.1, minutes, Celsius", Small()});
  fennick::Spec big = Small();
  big.firmwareByte = 20;
  big.major = 2;
  big.minor = 0;
  big.hardwarePlusOne = 1;  // hardware version 0
  // The file gives the memory in bits: 32,000 here, which the record test divides by 8 to expect a
  // capacity of 4,000 bytes.
  big.memoryBits = 4000 * 8;
  big.intervalUnit = 4;  // hours
  big.intervalCount = 2;
  // The literal is split because F is a hexadecimal digit: written in one piece, the escape would
  // take it in as part of the number.
  big.channels[0].unit = "\xB0" "F";
  big.channels[0].high = 50.5f;  // a tenth: not whole numbers
  big.channels[0].low = 14.0f;
  big.channels[0].span = 4.5f;
  big.description = "Sea freight 9";
  // One below the 300 at which the record test expects the condition flag, so this fixture covers
  // the flag being clear.
  big.battery = 299;
  big.flags[3] = 0;
  big.readings.clear();
  // 13 and 210 share no factor, so the codes run through all of 20 to 229 before they repeat, and
  // 3,700 readings cover each of them many times.
  for (int i = 0; i < 3700; ++i) big.readings.push_back(static_cast<uint8_t>(20 + (i * 13) % 210));
  all.push_back({"firmware 2.0, 4,000 bytes, hours, Fahrenheit", big});
  fennick::Spec layout13 = Small();
  layout13.firmwareByte = 13;
  layout13.minor = 3;
  layout13.intervalCount = 255;
  layout13.channels[0].enabled = 1;
  // Exactly as many readings as the firmware 1.3 area has bytes, so the upper limit itself must
  // still load.
  layout13.readings.assign(1988, 99);
  // Whole numbers of Fahrenheit stay whole in Celsius: 33 F shows as 1, not 0.6.
  layout13.channels[0].high = 77.0f;
  layout13.channels[0].low = 33.0f;
  all.push_back({"firmware 1.3, a full area, 255 minutes", layout13});
  return all;
}

// Gives each test its own directory and device handle. Tests write files with Put, open them with
// Load and ask Error for the reason of a failure.
class FennickFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "velmora-fennick-XXXXXX").string();
    // mkdtemp replaces the six X characters in the string itself, so dir_ is set from templ only
    // after the call.
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    dir_ = templ;
    handle_ = Velmora_CreateDevice();
    ASSERT_NE(handle_, nullptr);
  }
  void TearDown() override {
    if (handle_ != nullptr) Velmora_CloseDevice(handle_);
    // The checksum option is set without a device handle and would carry over into later tests.
    // Restoring it here also covers a test that stopped at a failed ASSERT.
    SetChecksumsVerified(true);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // Replaces an earlier file of the same name. The stream closes when the function returns, so the
  // bytes are written out before a caller loads the path.
  std::string Put(const std::string& name, const Bytes& bytes) {
    const std::string path = (fs::path(dir_) / name).string();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  // A file that cannot be opened gives no bytes, so a missing file shows up as a failed
  // comparison.
  static Bytes Get(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Each load gets a new device, so no data or error of the load before can pass for this one's.
  // Error() then reads from the new handle. Returns the API's result, 1 for success and 0 for
  // failure.
  int32_t Load(const std::string& path) {
    if (handle_ != nullptr) Velmora_CloseDevice(handle_);
    handle_ = Velmora_CreateDevice();
    return Velmora_LoadFile(handle_, path.c_str(), nullptr, 0);
  }
  int32_t Error() const { return Velmora_GetLastError(handle_); }
  // Reads the current parameters first and changes one bit, so the other options keep their
  // values. It returns void because gtest's ASSERT macros need that.
  static void SetChecksumsVerified(bool on) {
    LIB_PARAMS p{};
    ASSERT_EQ(GetLibParams(0, &p), 1);
    p.options = on ? (p.options | LIB_OPTION_VERIFY_CHECKSUMS) : (p.options & ~LIB_OPTION_VERIFY_CHECKSUMS);
    ASSERT_EQ(SetLibParams(0, &p), 1);
  }

  // One device's whole answer. The records start zeroed, which lets two of them be compared byte
  // by byte.
  struct Read {
    GENERAL_INFO general{};
    LOGGING_INFO logging{};
    READINGS_INFO readings{};
    CHANNEL_RECORD channel{};
    uint8_t extended[52] = {};
    std::vector<READING_ENTRY> entries;
  };
  // Fills r in the given unit, 1 for Celsius and 2 for Fahrenheit. A failed ASSERT leaves only
  // this function, so callers must check HasFatalFailure() before they use r.
  void ReadAll(DEVICE_HANDLE* h, Read& r, uint16_t unit) {
    r.general.size = GENERAL_INFO_SIZE;
    r.logging.size = LOGGING_INFO_SIZE;
    r.readings.size = READINGS_INFO_SIZE;
    r.channel.size = CHANNEL_RECORD_SIZE;
    for (MEASUREMENT_BLOCK& b : r.channel.blocks) b.unit = unit;
    const uint32_t size = sizeof r.extended;
    // The extended record is held as plain bytes, and its size, 52, goes into the first four as
    // the other records carry theirs in a size field.
    std::memcpy(r.extended, &size, 4);
    ASSERT_EQ(Velmora_GetInfo(h, &r.general, &r.logging, &r.readings, 1, &r.channel, nullptr,
                              reinterpret_cast<EXTENDED_INFO*>(r.extended), 0),
              1)
        << std::hex << Velmora_GetLastError(h);
    // One entry more than the count just read, so the request has a valid pointer even for a log
    // without readings. The resize at the end cuts the list to the count the call reports.
    r.entries.assign(r.readings.readingCount + 1, READING_ENTRY{});
    READINGS_REQUEST_KIND2 request{};
    request.size = READINGS_REQUEST_KIND2_SIZE64;
    request.unit = unit;
    request.entries = r.entries.data();
    ASSERT_EQ(Velmora_GetReadingsEx(h, READING_KIND_TIMED, &request, 0, 0, 0xFFFFFFFFu, 0), 1)
        << std::hex << Velmora_GetLastError(h);
    r.entries.resize(request.count);
  }

  std::string dir_;
  DEVICE_HANDLE* handle_ = nullptr;
};

// Loads each fixture and works out every expected value from its Spec and the calendar above, so
// the library's own conversions are not used to check themselves.
TEST_F(FennickFile, EveryRecordAndReadingIsWhatTheWriterPutIn) {
  for (const Fixture& f : Fixtures()) {
    SCOPED_TRACE(f.name);
    const fennick::Spec& s = f.spec;
    const std::string path = Put("trip.fnk", fennick::Write(s));
    ASSERT_EQ(Load(path), 1) << std::hex << Error();
    VERSION_INFO v{};
    v.size = VERSION_INFO_SIZE;
    ASSERT_EQ(Velmora_GetVersionInfo(handle_, &v), 1) << std::hex << Error();
    EXPECT_EQ(v.productType, 4u);
    EXPECT_EQ(v.firmwareMajor, s.major);
    EXPECT_EQ(v.firmwareMinor, s.minor);
    // The file stores the hardware version one higher: a stored 1 must read back as 0.
    EXPECT_EQ(V(v.secondaryMajor), s.hardwarePlusOne - 1);
    const bool celsius = s.channels[0].unit == "\xB0" "C";
    Read r;
    ReadAll(handle_, r, celsius ? 1 : 2);
    if (HasFatalFailure()) return;
    EXPECT_STREQ(r.general.serial, s.serial.c_str());
    EXPECT_STREQ(r.general.description, s.description.c_str());
    // Firmware 1.x has its readings area of the layout; 2.x the memory the file names.
    const uint32_t area = s.major == 2 ? s.memoryBits / 8 : s.minor == 3 ? 1988 : 2000;
    EXPECT_EQ(r.general.memoryCapacity, area);
    // The battery's state and the logging flag come back through the status block.
    EXPECT_EQ((r.general.flags & GENERAL_FLAG_CONDITION) != 0, s.battery >= 300);
    EXPECT_EQ((r.logging.flags & LOGGING_FLAG_LOGGING) != 0, s.flags[3] != 0);
    // Unit code 4 is hours and the other fixtures use minutes: 2 hours give 7,200 seconds, 255
    // minutes give 15,300.
    const uint32_t interval = s.intervalCount * (s.intervalUnit == 4 ? 3600u : 60u);
    EXPECT_EQ(V(r.logging.interval), interval);
    EXPECT_EQ(r.readings.readingCount, s.readings.size());
    ExpectTime(r.readings.firstReadingTime, s.timeC);
    ExpectTime(r.logging.startTime, s.timeC);
    uint16_t trip = 0;
    // The trip number is the two bytes at offset 12 of the extended record.
    std::memcpy(&trip, r.extended + 12, 2);
    EXPECT_EQ(trip, s.v4);
    // The range values of the file are degrees Fahrenheit, shown in the channel's unit.
    const fennick::Channel& c = s.channels[0];
    const double f2c = 5.0 / 9.0;
    // The limits are temperatures and lose 32 before scaling; the span is a difference and is only
    // scaled, so a span of 9 F is 5 C.
    double high = celsius ? (c.high - 32) * f2c : c.high;
    double low = celsius ? (c.low - 32) * f2c : c.low;
    double span = celsius ? c.span * f2c : c.span;
    // True when the value, rounded to a tenth, is not whole: 50.5 becomes 505, whose last digit is
    // 5. If high, low and span are all whole, whole numbers are expected after conversion too: 77
    // F and 33 F become 25 and 1, not 25 and 0.6. One value with a tenth keeps all three
    // unrounded.
    auto tenths = [](float v) { return static_cast<long>(v * 10.0f + 0.5f) % 10 != 0; };
    if (!tenths(c.high) && !tenths(c.low) && !tenths(c.span)) {
      high = std::round(high);
      low = std::round(low);
      span = std::round(span);
    }
    // The tolerance is half of the last shown tenth, with a little over for float arithmetic. The
    // span comes back in the block's alarmC.
    EXPECT_NEAR(V(r.channel.blocks[3].highLimit), high, 0.051);
    EXPECT_NEAR(V(r.channel.blocks[3].lowLimit), low, 0.051);
    EXPECT_NEAR(V(r.channel.blocks[3].alarmC), span, 0.051);
    // Every reading: the logger's code through its sensor's table, a time an interval on.
    ASSERT_EQ(r.entries.size(), s.readings.size());
    for (size_t i = 0; i < s.readings.size(); ++i) {
      const double celsiusValue = TableD(s.readings[i]);
      ASSERT_NEAR(r.entries[i].value, celsius ? celsiusValue : celsiusValue * 9 / 5 + 32, 0.051) << i;
      // Widened to 64 bits before the sum. In the firmware 2.0 fixture the last reading lies 3,699
      // times 7,200 seconds, or 308.25 days, after 5 March 2024 14:20, so the times run over the
      // year's end to 7 January 2025 20:20.
      const Civil t = CivilOf(int64_t{s.timeC} - kShift + int64_t(i) * interval);
      ASSERT_EQ(r.entries[i].time.wYear, t.year) << i;
      ASSERT_EQ(r.entries[i].time.wMonth, t.month) << i;
      ASSERT_EQ(r.entries[i].time.wDay, t.day) << i;
      ASSERT_EQ(r.entries[i].time.wHour, t.hour) << i;
      ASSERT_EQ(r.entries[i].time.wMinute, t.minute) << i;
    }
    // The two counted texts are the device's custom data.
    uint8_t custom[518] = {};
    // 518 bytes are a head of 6 and two text fields of 256 each, so the second text starts at
    // offset 262.
    ASSERT_EQ(Velmora_GetCustomData(handle_, custom, sizeof custom), 518);
    EXPECT_STREQ(reinterpret_cast<const char*>(custom + 6), s.text1.c_str());
    EXPECT_STREQ(reinterpret_cast<const char*>(custom + 6 + 256), s.text2.c_str());
  }
}

// The head's zero bytes, the firmware and the length decide whether a file is taken.
TEST_F(FennickFile, TheHeadDecidesWhetherTheFileIsOne) {
  struct Case {
    const char* name;
    size_t at;        // byte changed, or the length cut to (cut)
    uint8_t value;
    bool cut;
    int32_t error;    // 0: the file is a Fennick data file
  };
  // The first case is the control: it must be accepted, so the refusals that follow come from the
  // one change each case makes.
  const Case cases[] = {
      {"as written", 0, 'F', false, 0},
      {"a byte 21 not zero", 21, 1, false, VMAPI_ERR_FILE_VERSION},
      {"a byte 23 not zero", 23, 0x80, false, VMAPI_ERR_FILE_VERSION},
      {"firmware 3.5", 24, 35, false, VMAPI_ERR_FIRMWARE_VERSION},
      {"firmware 1.4", 24, 14, false, VMAPI_ERR_FIRMWARE_VERSION},
      {"another header text", 3, 'x', false, VMAPI_ERR_FILE_FORMAT},
      {"63 bytes", 63, 0, true, VMAPI_ERR_FILE_FORMAT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = fennick::Write(Small());
    if (c.cut) {
      bytes.resize(c.at);
    } else {
      bytes[c.at] = c.value;
    }
    const std::string path = Put("head.fnk", bytes);
    DATAFILE_ATTRIBUTES a{};
    a.size = DATAFILE_ATTRIBUTES_SIZE;
    // Asks for the attributes without loading the file, so the handle from SetUp serves all cases.
    // The error is compared only after a failure.
    const int32_t ok = Velmora_GetFileAttributes(handle_, path.c_str(), &a);
    EXPECT_EQ(ok, c.error == 0 ? 1 : 0);
    if (c.error == 0) {
      EXPECT_EQ(a.fileType, 0x40001u);
      EXPECT_EQ(a.logCycles, 1u);
    } else {
      EXPECT_EQ(Error(), c.error) << std::hex << Error();
    }
  }
}

// Counts, sizes and places the file gives that the logger could not hold are refused before
// anything is allocated or read for them.
TEST_F(FennickFile, ValuesTheLoggerCannotHoldAreRefused) {
  // A plain function pointer is enough because the lambdas capture nothing. A null change leaves
  // the file good and marks the case that asks for a log cycle instead.
  struct Case {
    const char* name;
    void (*change)(fennick::Spec&);
    int32_t error;
  };
  // Several cases sit just past a limit: 2,001 readings against the 2,000-byte area of firmware
  // 1.1, or an address one bit beyond 2,048 bytes.
  const Case cases[] = {
      {"17 channels", [](fennick::Spec& s) { s.channelCount = 17; }, VMAPI_ERR_FILE_CORRUPT},
      {"65,535 channels", [](fennick::Spec& s) { s.channelCount = 0xFFFF; }, VMAPI_ERR_FILE_CORRUPT},
      {"a third channel", [](fennick::Spec& s) { s.channels.resize(3); }, VMAPI_ERR_FILE_CORRUPT},
      {"a humidity channel", [](fennick::Spec& s) { s.channels[0].kind = 2; }, VMAPI_ERR_FILE_CORRUPT},
      {"a sensor the type has not", [](fennick::Spec& s) { s.channels[0].sensorCode = 4; },
       VMAPI_ERR_SENSOR_UNSUPPORTED},
      {"12 bits a reading", [](fennick::Spec& s) { s.channels[0].bits = 12; }, VMAPI_ERR_FILE_CORRUPT},
      {"more readings than the area",
       [](fennick::Spec& s) { s.readings.assign(2001, 7); }, VMAPI_ERR_FILE_CORRUPT},
      {"a channel divisor beyond the area", [](fennick::Spec& s) { s.v2 = 500; }, VMAPI_ERR_FILE_CORRUPT},
      {"the area's start beyond the memory", [](fennick::Spec& s) { s.areaStart = 0xFFFFFFF0; },
       VMAPI_ERR_FILE_CORRUPT},
      {"the area's address beyond the memory", [](fennick::Spec& s) { s.areaAddress = 2048 * 8 + 1; },
       VMAPI_ERR_FILE_CORRUPT},
      {"a memory of 3,000 bytes on firmware 2.0",
       [](fennick::Spec& s) {
         // Sets the same firmware and hardware values as the valid 2.0 fixture, so the memory size
         // is what remains to be refused.
         s.firmwareByte = 20;
         s.major = 2;
         s.minor = 0;
         s.hardwarePlusOne = 1;
         s.memoryBits = 3000 * 8;
       },
       VMAPI_ERR_FILE_CORRUPT},
      {"30-second interval", [](fennick::Spec& s) { s.intervalUnit = 2, s.intervalCount = 30; },
       VMAPI_ERR_FILE_CORRUPT},
      {"a year offset beyond a byte", [](fennick::Spec& s) { s.yearOffset = 300; }, VMAPI_ERR_FILE_CORRUPT},
      {"a log cycle", nullptr, VMAPI_ERR_NO_LOG_CYCLE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fennick::Spec s = Small();
    if (c.change != nullptr) c.change(s);
    const std::string path = Put("bad.fnk", fennick::Write(s));
    // Does what Load does, written out because Load passes 0 as the last argument and the log
    // cycle case needs 1.
    if (handle_ != nullptr) Velmora_CloseDevice(handle_);
    handle_ = Velmora_CreateDevice();
    EXPECT_EQ(Velmora_LoadFile(handle_, path.c_str(), nullptr, c.change == nullptr ? 1 : 0), 0);
    EXPECT_EQ(Error(), c.error) << std::hex << Error();
    // For these two errors the context must be the path of the file; the sensor error's context is
    // not checked.
    if (c.error == VMAPI_ERR_FILE_CORRUPT || c.error == VMAPI_ERR_NO_LOG_CYCLE) {
      char context[512] = {};
      Velmora_GetLastErrorContext(handle_, context, sizeof context);
      EXPECT_EQ(std::string(context), path);
    }
  }
  // Counted texts longer than their field keep their first 255 characters, and the rest of
  // the file is read from where the text ends.
  fennick::Spec s = Small();
  // 255 characters and the closing zero fill the 256-byte field. The second text coming back
  // intact shows that reading went on after all 300 characters and not after the 255 kept.
  s.text1.assign(300, 'a');
  s.text1Length = 300;
  ASSERT_EQ(Load(Put("long.fnk", fennick::Write(s))), 1) << std::hex << Error();
  uint8_t custom[518] = {};
  ASSERT_EQ(Velmora_GetCustomData(handle_, custom, sizeof custom), 518);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(custom + 6)), std::string(255, 'a'));
  EXPECT_STREQ(reinterpret_cast<const char*>(custom + 6 + 256), s.text2.c_str());
}

// The same file is loaded twice, so the option alone makes the difference. TearDown turns
// verification back on.
TEST_F(FennickFile, AWrongSumIsRefusedOnlyWhileSumsAreVerified) {
  fennick::Spec s = Small();
  s.spoilSum = true;
  const std::string path = Put("sum.fnk", fennick::Write(s));
  EXPECT_EQ(Load(path), 0);
  EXPECT_EQ(Error(), VMAPI_ERR_FILE_CORRUPT);
  SetChecksumsVerified(false);
  EXPECT_EQ(Load(path), 1) << std::hex << Error();
}

// Every byte of a small file spoilt, and the file cut at every length: a load that works or
// a clear error, never a crash or a read past what the file holds, whether or not the sum is
// verified.
TEST_F(FennickFile, DamagedAndCutFilesFailClearly) {
  const Bytes good = fennick::Write(Small());
  for (bool verified : {true, false}) {
    SetChecksumsVerified(verified);
    for (size_t i = 0; i < good.size(); ++i) {
      Bytes bad = good;
      // Inverting all eight bits guarantees that the byte differs from the good one, whatever it
      // was.
      bad[i] ^= 0xFF;
      const int32_t ok = Load(Put("flip.fnk", bad));
      if (ok == 0) {
        ASSERT_NE(Error(), 0) << "byte " << i;
      } else if (verified) {
        // Only bytes the sum does not cover can change and still load.
        ASSERT_LT(i, 25u) << "byte " << i;
      }
    }
    // Runs up to one byte short of the whole file, and each of these lengths must fail. With
    // verification off the reader has to notice the missing bytes without help from the sum.
    for (size_t n = 0; n < good.size(); ++n) {
      const int32_t ok = Load(Put("cut.fnk", Bytes(good.begin(), good.begin() + static_cast<long>(n))));
      ASSERT_EQ(ok, 0) << "length " << n;
      ASSERT_NE(Error(), 0) << "length " << n;
    }
  }
}

TEST_F(FennickFile, ALoadedFileSavesAsACompactFileThatLoadsBackTheSame) {
  for (const Fixture& f : Fixtures()) {
    SCOPED_TRACE(f.name);
    ASSERT_EQ(Load(Put("trip.fnk", fennick::Write(f.spec))), 1) << std::hex << Error();
    Read first;
    // Both reads ask for Celsius, whatever the fixture's own unit, so the two sets of records can
    // be compared directly.
    ReadAll(handle_, first, 1);
    if (HasFatalFailure()) return;
    const std::string compact = (fs::path(dir_) / "trip.lcf").string();
    FILE_SAVE_INFO settings{};
    settings.size = FILE_SAVE_INFO_SIZE;
    settings.fileType = VMAPI_FILE_COMPACT;
    ASSERT_EQ(Velmora_SaveFileEx(handle_, compact.c_str(), nullptr, &settings), 1) << std::hex << Error();
    // Load closes the first device. What was read from it lives on in first, and the compact file
    // is the only source for back.
    ASSERT_EQ(Load(compact), 1) << std::hex << Error();
    Read back;
    ReadAll(handle_, back, 1);
    if (HasFatalFailure()) return;
    // Compares whole records as hex text, so fields not named in this test count too and a failure
    // shows the bytes. The array reference keeps its type, so sizeof gives all 52 bytes of the
    // extended record.
    auto hex = [](const auto& record) {
      return testsupport::Hex(reinterpret_cast<const uint8_t*>(&record), sizeof record);
    };
    // The clock runs on from its reference: the time it shows is left out.
    first.general.clock = back.general.clock = {};
    EXPECT_EQ(hex(back.general), hex(first.general));
    EXPECT_EQ(hex(back.logging), hex(first.logging));
    EXPECT_EQ(hex(back.readings), hex(first.readings));
    EXPECT_EQ(hex(back.channel), hex(first.channel));
    EXPECT_EQ(hex(back.extended), hex(first.extended));
    ASSERT_EQ(back.entries.size(), first.entries.size());
    for (size_t i = 0; i < back.entries.size(); ++i) ASSERT_EQ(hex(back.entries[i]), hex(first.entries[i])) << i;
  }
}

TEST_F(FennickFile, TheCommaDelimitedExportHoldsEveryReadingAndTime) {
  // The firmware 2.0 fixture: its 2-hour interval is why 3600 is used below without looking at the
  // unit.
  const fennick::Spec s = Fixtures()[1].spec;
  ASSERT_EQ(Load(Put("trip.fnk", fennick::Write(s))), 1) << std::hex << Error();
  FILE_SAVE_INFO settings{};
  settings.size = FILE_SAVE_INFO_SIZE;
  settings.fileType = 2;
  // The settings are a byte block here: the date format is a zero-ended text at offset 4 and the
  // time format one at offset 68.
  std::strcpy(reinterpret_cast<char*>(settings.exportSettings) + 4, "yyyy-MM-dd");
  std::strcpy(reinterpret_cast<char*>(settings.exportSettings) + 68, "HH:mm:ss");
  // Fahrenheit, the unit the last column is compared in below.
  settings.exportUnit = 2;
  const std::string path = (fs::path(dir_) / "trip.csv").string();
  ASSERT_EQ(Velmora_SaveFileEx(handle_, path.c_str(), nullptr, &settings), 1) << std::hex << Error();
  int status = 0;
  const exportrows::Rows rows = exportrows::ReadCsvRows(kHere.string(), path, "cp1252", false, &status);
  ASSERT_EQ(status, 0) << "the csv module refused the export";
  // Below the heading row: the reading's number, the hours elapsed, date, time and value.
  size_t heading = 0;
  while (heading < rows.size() && (rows[heading].empty() || rows[heading][0] != "Reading")) ++heading;
  // Without a heading the search ends at rows.size(), and this stops the test before it indexes
  // past the rows. The next check allows further rows after the last reading.
  ASSERT_LT(heading, rows.size());
  ASSERT_GE(rows.size(), heading + 1 + s.readings.size());
  const uint32_t interval = s.intervalCount * 3600u;
  for (size_t i = 0; i < s.readings.size(); ++i) {
    const std::vector<std::string>& row = rows[heading + 1 + i];
    ASSERT_GE(row.size(), 5u) << i;
    const Civil t = CivilOf(int64_t{s.timeC} - kShift + int64_t(i) * interval);
    char date[16];
    char time[12];
    std::snprintf(date, sizeof date, "%04lld-%02lld-%02lld", static_cast<long long>(t.year),
                  static_cast<long long>(t.month), static_cast<long long>(t.day));
    // The seconds can be fixed at 00 because the first reading is on a whole minute and the
    // interval is whole hours.
    std::snprintf(time, sizeof time, "%02lld:%02lld:00", static_cast<long long>(t.hour),
                  static_cast<long long>(t.minute));
    EXPECT_EQ(row[0], std::to_string(i + 1));
    EXPECT_EQ(row[2], date) << i;
    EXPECT_EQ(row[3], time) << i;
    ASSERT_NEAR(std::stod(row[4]), TableD(s.readings[i]) * 9 / 5 + 32, 0.051) << i;
  }
}

// The format is read only: a save to its code is refused and leaves the file as it was.
TEST_F(FennickFile, ASaveToTheFormatIsRefusedAndTheFileUntouched) {
  const Bytes original = fennick::Write(Small());
  const std::string path = Put("trip.fnk", original);
  ASSERT_EQ(Load(path), 1) << std::hex << Error();
  FILE_SAVE_INFO settings{};
  settings.size = FILE_SAVE_INFO_SIZE;
  // The same code that the attributes call reports for these files.
  settings.fileType = 0x40001;
  // The target is the loaded file itself, so a refusal that came only after opening it for writing
  // would show in the comparison below.
  EXPECT_EQ(Velmora_SaveFileEx(handle_, path.c_str(), nullptr, &settings), 0);
  EXPECT_NE(Error(), 0);
  EXPECT_EQ(Get(path), original);
  const std::string fresh = (fs::path(dir_) / "new.fnk").string();
  // A refused save to a new path must not leave even an empty file behind.
  EXPECT_EQ(Velmora_SaveFileEx(handle_, fresh.c_str(), nullptr, &settings), 0);
  EXPECT_FALSE(fs::exists(fresh));
}

// The fuzz target of the older formats starts from the writer's fixtures.
TEST_F(FennickFile, TheFuzzSeedsAreTheWritersFixtures) {
  struct Seed {
    const char* file;
    fennick::Spec spec;
  };
  fennick::Spec spoilt = Small();
  spoilt.spoilSum = true;
  // A file without channels or readings gives the fuzzer a start at the smallest form of the
  // format.
  fennick::Spec none = Small();
  none.channels.clear();
  none.readings.clear();
  const Seed seeds[] = {
      {"fennick_small.fnk", Small()},
      {"fennick_firmware20.fnk", Fixtures()[1].spec},
      {"fennick_no_channels.fnk", none},
      {"fennick_bad_sum.fnk", spoilt},
  };
  // The variable only has to exist; its value is not looked at.
  const bool update = std::getenv("VELMORA_UPDATE_GOLDEN") != nullptr;
  for (const Seed& seed : seeds) {
    SCOPED_TRACE(seed.file);
    const fs::path at = kSeeds / seed.file;
    const Bytes bytes = fennick::Write(seed.spec);
    // An update run writes the seed and still compares it afterwards. The stream closes at the end
    // of this block, so the read below sees the finished file.
    if (update) {
      fs::create_directories(kSeeds);
      std::ofstream out(at, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // In a normal run a change to the writer or to a fixture fails here until the seeds are
    // rewritten. A missing seed reads as empty and fails as well.
    EXPECT_EQ(Get(at.string()), bytes);
  }
}

}  // namespace
