// The device exports: each reaches one operation of the handle's device with the
// arguments it was given (after its own size and argument checks), and passes the
// answer back in the export's own form.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devicelib/base/connection.h"
#include "devicelib/device/device.h"
#include "devicelib/device/device_handle.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/product/capabilities.h"
#include "tests/devicelib/support/stub_model.h"
#include "vmapi.h"

namespace {

// A device that writes down every operation it is asked for, with its arguments, and
// answers `answer`.
class RecordingDevice : public CDevice {
 public:
  explicit RecordingDevice(CConnection* connection) : CDevice(connection) {}

  std::vector<std::string> calls;
  // What the next operation returns through Note. A test sets it before the call to see how the
  // export passes that answer on.
  int32_t answer = 1;
  // A copy of the request struct, so that a test can look at it after the export has returned. The
  // pointers in it still point to the caller's records.
  INFO_REQUEST lastInfo{};
  // Only stores the pointer: a model set earlier is not deleted, so the caller must do that first.
  void SetModel(CProductModel* model) { model_ = model; }
  EXTENDED_REQUEST lastExtended{};
  bool versionTouchedRecord = false;

  // Returns 1 whatever `answer` holds, so the handle check's probe also succeeds in rows whose
  // operation is meant to answer 0.
  int32_t GetVersionInfo(VERSION_INFO* record, int32_t identifying) override {
    // The handle check probes with a null record; only calls with one are the export's.
    if (record != nullptr) {
      // The product type is read out of the record, which shows that the caller's content reached
      // the device.
      Note("GetVersionInfo", {static_cast<int64_t>(record->productType), identifying});
    }
    return 1;
  }
  int32_t GetAboutInfo(ABOUT_INFO* record, ReadSource source) override {
    // The pointer is noted as 1 or 0, because its address would differ from run to run.
    return Note("GetAboutInfo", {record != nullptr, static_cast<int64_t>(source)});
  }
  int32_t GetInfo(INFO_REQUEST* request, ReadSource source) override {
    lastInfo = *request;
    return Note("GetInfo", {static_cast<int64_t>(source)});
  }
  int32_t SetInfo(INFO_REQUEST* request, ReadSource source) override {
    lastInfo = *request;
    return Note("SetInfo", {static_cast<int64_t>(source)});
  }
  int32_t GetExtendedInfo(EXTENDED_REQUEST* request, ReadSource source) override {
    lastExtended = *request;
    // Two fixed, distinct values for the export to copy out. A test that finds them swapped or
    // missing knows which result went astray.
    request->sizeNeeded = 77;
    request->secondResult = 88;
    return Note("GetExtendedInfo", {request->productType, request->kind, request->item,
                                    request->bufferSize, static_cast<int64_t>(source)});
  }
  int32_t SetExtendedInfo(EXTENDED_REQUEST* request, ReadSource source) override {
    lastExtended = *request;
    // Here secondResult is an input, the caller's value on its way to the device, so it is noted
    // with the other arguments.
    return Note("SetExtendedInfo", {request->productType, request->kind, request->item,
                                    request->bufferSize, request->secondResult, static_cast<int64_t>(source)});
  }
  int32_t GetReadings(uint32_t kind, void*, uint16_t channel, int32_t first, int32_t last,
                      int32_t recent, ReadSource source) override {
    return Note("GetReadings", {kind, channel, first, last, recent, static_cast<int64_t>(source)});
  }
  int32_t GetCurrentReadings(CURRENT_READING*, uint32_t* mask) override {
    // Notes the value behind the pointer, or 0 when the caller gave none.
    return Note("GetCurrentReadings", {mask != nullptr ? *mask : 0});
  }
  uint16_t HasPassword() override {
    return static_cast<uint16_t>(Note("HasPassword", {}));
  }
  uint16_t PasswordCount() override {
    return static_cast<uint16_t>(Note("PasswordCount", {}));
  }
  int32_t PasswordProtection(PASSWORD_INFO*, uint32_t index) override {
    return Note("PasswordProtection", {index});
  }
  int32_t ConfirmPassword(const char*, int32_t length, uint16_t levels) override {
    return Note("ConfirmPassword", {length, levels});
  }
  int32_t SetPassword(const char*, int32_t length, uint16_t levels, uint32_t flags) override {
    return Note("SetPassword", {length, levels, flags});
  }
  int32_t GetPassword(char*, uint16_t size, uint16_t levels, ReadSource source) override {
    return Note("GetPassword", {size, levels, static_cast<int64_t>(source)});
  }
  // The answer goes back at its full 32 bits, which lets a row show that the export keeps the low
  // 16.
  int32_t LogOn(intptr_t a, intptr_t b) override { return Note("LogOn", {a, b}); }
  // Never opens anything: the null return makes the export report failure, while the noted
  // arguments show what was asked.
  CDevice* OpenDataGroup(CConnection*, uint32_t group, uint32_t a, intptr_t b) override {
    Note("OpenDataGroup", {group, a, b});
    return nullptr;
  }

 private:
  // Writes a call as text, so that one string comparison covers the operation, the order of its
  // arguments and their values: SetPassword with 4, 3 and 9 becomes "SetPassword(4,3,9)". The
  // arguments are widened to 64 bits, so a signed -1 prints as -1 and an unsigned value keeps its
  // size.
  int32_t Note(const char* name, std::vector<int64_t> args) {
    std::string text = name;
    text += "(";
    for (size_t i = 0; i < args.size(); ++i) text += (i ? "," : "") + std::to_string(args[i]);
    calls.push_back(text + ")");
    return answer;
  }
};

// A handle whose connection is not a device connection (like a handle rebuilt from a
// data file), with a recording device.
class DeviceExportsTest : public ::testing::Test {
 protected:
  // The connection has to exist before the device, whose constructor takes it. The assertions stop
  // the setup early, so later lines don't follow a null handle or connection.
  void SetUp() override {
    handle_ = Velmora_CreateDevice();
    ASSERT_NE(handle_, nullptr);
    ASSERT_TRUE(CreateConnection(handle_));
    handle_->connection->Descriptor().kind = kConnectionDataGroup;
    device_ = new RecordingDevice(handle_->connection);
    handle_->device = device_;
  }
  void TearDown() override { Velmora_CloseDevice(handle_); }

  std::vector<std::string> Calls() const { return device_->calls; }
  int32_t ErrorCode() const { return Velmora_GetLastError(handle_); }

  DEVICE_HANDLE* handle_ = nullptr;
  RecordingDevice* device_ = nullptr;
};

// One call of an export and all that should follow from it. The device's answer and the export's
// result are separate because the exports convert: 7 from GetReadings and 9 from
// GetCurrentReadings become 1, 0x12345 from LogOn becomes 0x2345, and 0xFFFF from HasPassword
// passes unchanged.
struct Row {
  const char* name;
  // The result is 64 bits wide so that exports with different return types fit one table and
  // 0xFFFF compares as 65535, not as -1.
  std::function<int64_t(DEVICE_HANDLE*)> call;
  int32_t slotAnswer;
  const char* expectedCall;  // empty: the device is not reached
  int64_t expectedResult;
  int32_t expectedError;     // the handle's error after the call
};

// Runs a table of calls against one recording device. Each row states the device's answer, the
// call text it should have noted, the export's result and the error left on the handle; a refused
// call must leave the device untouched.
TEST_F(DeviceExportsTest, EachExportReachesItsOperationWithItsArguments) {
  // These are static so that the lambdas in the table can use them without a capture.
  static ABOUT_INFO about{ABOUT_INFO_SIZE, 0, {}, {}};
  static READINGS_REQUEST readings{};
  readings.size = READINGS_REQUEST_SIZE64;
  static READINGS_REQUEST shortReadings{};
  shortReadings.size = READINGS_REQUEST_SIZE64 - 1;
  static PASSWORD_INFO password{PASSWORD_INFO_SIZE, 0, 0, 0, 0, 0, 0};
  // The 5 turns up again as the argument in "GetCurrentReadings(5)".
  static uint32_t mask = 5;
  static char buffer[40];
  static uint8_t extendedBuffer[16];
  // In the GetReadings rows the arguments are kind, channel, first, last, recent count and source.
  // A range passes -1 as the recent count, and a request for recent readings passes -1 for both
  // ends. A last index of 0xFFFFFFFF arrives as -1. Values wider than 16 bits are cut: the
  // password size 0x10028 becomes 0x28, which is 40, and the levels 0x10002 become 2. A password
  // length whose low 16 bits are all set is replaced by the length of the text, so 0x1FFFF with
  // "abc" gives 3.
  const Row rows[] = {
      // A caller's flag other than 0 reads from the device, whatever its value: the
      // library's other read sources (3: what the call asked once, 2: a look at the trip)
      // are no caller's to ask for.
      {"about", [](DEVICE_HANDLE* h) { return Velmora_GetAboutInfo(h, &about, 3); }, 1,
       "GetAboutInfo(1,1)", 1, 0},
      {"about from the images", [](DEVICE_HANDLE* h) { return Velmora_GetAboutInfo(h, &about, 0); }, 1,
       "GetAboutInfo(1,0)", 1, 0},
      {"about, short record",
       [](DEVICE_HANDLE* h) {
         ABOUT_INFO a{};
         // One byte below the required size is the closest value that must be refused, so this
         // also catches a comparison that is off by one.
         a.size = ABOUT_INFO_SIZE - 1;
         return Velmora_GetAboutInfo(h, &a, 0);
       },
       1, "", 0, VMAPI_ERR_PARAMETER},
      {"readings", [](DEVICE_HANDLE* h) { return Velmora_GetReadings(h, &readings, 2, 5, 9, 1); },
       1, "GetReadings(0,2,5,9,-1,1)", 1, 0},
      {"readings to the newest",
       [](DEVICE_HANDLE* h) { return Velmora_GetReadings(h, &readings, 0, 5, 0xFFFFFFFF, 0); },
       1, "GetReadings(0,0,5,-1,-1,0)", 1, 0},
      {"readings, request one byte short",
       [](DEVICE_HANDLE* h) { return Velmora_GetReadings(h, &shortReadings, 0, 0, 1, 0); }, 1, "",
       0, VMAPI_ERR_PARAMETER},
      {"recent readings",
       [](DEVICE_HANDLE* h) { return Velmora_GetRecentReadings(h, &readings, 1, 10, 0); }, 1,
       "GetReadings(0,1,-1,-1,10,0)", 1, 0},
      {"readings with a kind, size not checked",
       [](DEVICE_HANDLE* h) {
         READINGS_REQUEST_KIND2 r{};
         // No size check applies when a kind is given, so even this odd size gets through to the
         // device.
         r.size = 42;
         return Velmora_GetReadingsEx(h, 2, &r, 3, 1, 4, 0);
       },
       7, "GetReadings(2,3,1,4,-1,0)", 1, 0},
      {"recent readings with a kind",
       [](DEVICE_HANDLE* h) { return Velmora_GetRecentReadingsEx(h, 1, &readings, 0, 3, 2); }, 0,
       "GetReadings(1,0,-1,-1,3,1)", 0, 0},
      {"current readings",
       [](DEVICE_HANDLE* h) { return Velmora_GetCurrentReadings(h, nullptr, &mask); }, 9,
       "GetCurrentReadings(5)", 1, 0},
      {"password state", [](DEVICE_HANDLE* h) { return Velmora_HasPassword(h); }, 0xFFFF,
       "HasPassword()", 0xFFFF, 0},
      {"password count, none", [](DEVICE_HANDLE* h) { return Velmora_PasswordCount(h); }, 0,
       "PasswordCount()", 0, 0},
      {"password count, three", [](DEVICE_HANDLE* h) { return Velmora_PasswordCount(h); }, 3,
       "PasswordCount()", 1, 0},
      {"password protection",
       [](DEVICE_HANDLE* h) { return Velmora_PasswordProtection(h, &password, 2); }, 1,
       "PasswordProtection(2)", 1, 0},
      {"password protection without a record",
       [](DEVICE_HANDLE* h) { return Velmora_PasswordProtection(h, nullptr, 0); }, 1, "", 0,
       VMAPI_ERR_PARAMETER},
      {"confirm, length given",
       [](DEVICE_HANDLE* h) { return Velmora_ConfirmPassword(h, "secret", 3, 0x10002); }, 1,
       "ConfirmPassword(3,2)", 1, 0},
      {"confirm, length -1 takes the text's",
       [](DEVICE_HANDLE* h) { return Velmora_ConfirmPassword(h, "secret", 0xFFFFFFFF, 1); }, 1,
       "ConfirmPassword(6,1)", 1, 0},
      {"confirm, low bits all set take the text's",
       [](DEVICE_HANDLE* h) { return Velmora_ConfirmPassword(h, "abc", 0x0001FFFF, 1); }, 1,
       "ConfirmPassword(3,1)", 1, 0},
      {"confirm, length -1 and no text",
       [](DEVICE_HANDLE* h) { return Velmora_ConfirmPassword(h, nullptr, 0xFFFFFFFF, 1); }, 0,
       "ConfirmPassword(0,1)", 0, 0},
      {"set password",
       [](DEVICE_HANDLE* h) { return Velmora_SetPassword(h, "abcd", 0xFFFF, 3, 9); }, 1,
       "SetPassword(4,3,9)", 1, 0},
      {"get password, size cut to 16 bits",
       [](DEVICE_HANDLE* h) { return Velmora_GetPassword(h, buffer, 0x10028, 2); }, 1,
       "GetPassword(40,2,0)", 1, 0},
      {"log on, low 16 bits", [](DEVICE_HANDLE* h) { return Velmora_LogOn(h, 11, 22); },
       0x12345, "LogOn(11,22)", 0x2345, 0},
      {"extended, item 0 refused",
       [](DEVICE_HANDLE* h) {
         // Reading refuses item 0, though the row for setting item 0 further down lets it through.
         return Velmora_GetExtendedInfo(h, 4, 1, 0, nullptr, 0, nullptr, nullptr, 0);
       },
       1, "", 0, VMAPI_ERR_UNSUPPORTED},
      {"extended, item with a top bit refused",
       [](DEVICE_HANDLE* h) {
         // One more than the largest item: the lowest value with a bit set in the top byte.
         return Velmora_GetExtendedInfo(h, 4, 1, 0x1000000, nullptr, 0, nullptr, nullptr, 0);
       },
       1, "", 0, VMAPI_ERR_UNSUPPORTED},
      {"extended, largest item",
       [](DEVICE_HANDLE* h) {
         // 0xFFFFFF is the 16777215 in the expected text, the largest number that leaves the top
         // byte clear.
         return Velmora_GetExtendedInfo(h, 4, 1, 0xFFFFFF, extendedBuffer, 16, nullptr,
                                        nullptr, 1);
       },
       1, "GetExtendedInfo(4,1,16777215,16,1)", 1, 0},
      {"set extended, item 0 reaches the device",
       [](DEVICE_HANDLE* h) {
         // The 55 is the caller's extra value, which the device sees as secondResult, just before
         // the source.
         return Velmora_SetExtendedInfo(h, 4, 2, 0, extendedBuffer, 16, 55, 0);
       },
       1, "SetExtendedInfo(4,2,0,16,55,0)", 1, 0},
      {"set extended, item with a top bit refused",
       [](DEVICE_HANDLE* h) {
         // The low bits alone would be item 1, so it is the top bit that gets this call refused.
         return Velmora_SetExtendedInfo(h, 4, 2, 0x80000001, nullptr, 0, 0, 0);
       },
       1, "", 0, VMAPI_ERR_UNSUPPORTED},
      {"version, short record",
       [](DEVICE_HANDLE* h) {
         VERSION_INFO v{};
         v.size = VERSION_INFO_SIZE - 1;
         return Velmora_GetVersionInfo(h, &v);
       },
       1, "", 0, VMAPI_ERR_PARAMETER},
      {"version, null record only probes",
       [](DEVICE_HANDLE* h) { return Velmora_GetVersionInfo(h, nullptr); }, 1, "", 1, 0},
      {"version",
       [](DEVICE_HANDLE* h) {
         VERSION_INFO v{};
         v.size = VERSION_INFO_SIZE;
         // Any value that nothing else here uses would do; it must come back as the first argument
         // in the expected text.
         v.productType = 99;  // kept: there is no model to set it from
         return Velmora_GetVersionInfo(h, &v);
       },
       1, "GetVersionInfo(99,0)", 1, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // All rows share one device and one handle, so the calls and the error of the row before have
    // to be cleared. Otherwise a refused row would make the next one fail.
    device_->calls.clear();
    device_->answer = row.slotAnswer;
    handle_->connection->Error().Set(0, 0, nullptr);
    EXPECT_EQ(row.call(handle_), row.expectedResult);
    // An empty expected text stands for an empty list of calls, not for a call with an empty name.
    const std::vector<std::string> expected =
        *row.expectedCall ? std::vector<std::string>{row.expectedCall}
                          : std::vector<std::string>{};
    EXPECT_EQ(Calls(), expected);
    EXPECT_EQ(ErrorCode(), row.expectedError);
  }
}

// Checks that the caller's records reach the device by address, not as copies, and that each
// argument lands in its own field of the request. The channel count 0x50002 has 2 in its low word,
// which matches the two records given.
TEST_F(DeviceExportsTest, InformationExportsBuildTheRequestFromTheirArguments) {
  GENERAL_INFO general{};
  general.size = GENERAL_INFO_SIZE;
  LOGGING_INFO logging{};
  logging.size = LOGGING_INFO_SIZE;
  READINGS_INFO readings{};
  readings.size = READINGS_INFO_SIZE;
  CHANNEL_RECORD channels[2]{};
  for (CHANNEL_RECORD& c : channels) c.size = CHANNEL_RECORD_SIZE;
  DISPLAY_INFO display{};
  display.size = DISPLAY_INFO_SIZE;
  EXTENDED_INFO extended{};
  extended.size = EXTENDED_INFO_HEADER_SIZE;
  device_->answer = 1;
  ASSERT_EQ(Velmora_GetInfo(handle_, &general, &logging, &readings, 0x50002, channels, &display,
                            &extended, 4),
            1);
  // A flag the device knows no source for reads from the device.
  ASSERT_EQ(Calls(), std::vector<std::string>{"GetInfo(1)"});
  // A reference to the device's own copy, so the SetInfo call further down replaces what it shows.
  const INFO_REQUEST& r = device_->lastInfo;
  // Neither this field nor `readings` has an argument in the export, so both must be null and not
  // left with stray values.
  EXPECT_EQ(r.about, nullptr);
  EXPECT_EQ(r.general, &general);
  EXPECT_EQ(r.logging, &logging);
  EXPECT_EQ(r.readingsInfo, &readings);
  EXPECT_EQ(r.channelCount, 2);  // low 16 bits
  EXPECT_EQ(r.channels, channels);
  EXPECT_EQ(r.display, &display);
  EXPECT_EQ(r.extended, &extended);
  EXPECT_EQ(r.readings, nullptr);

  device_->calls.clear();
  // A failing answer must come back as 0 while the request is still passed on in full.
  device_->answer = 0;
  EXPECT_EQ(Velmora_SetInfo(handle_, &general, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 1),
            0);
  EXPECT_EQ(Calls(), std::vector<std::string>{"SetInfo(1)"});
  EXPECT_EQ(device_->lastInfo.general, &general);
}

// A model of a logger with one channel.
class OneChannelModel : public StubModel {
 public:
  explicit OneChannelModel(CConnection* owner) : StubModel(owner, 13) {}
  // Answers the channel count itself and leaves the other capability codes to the stub.
  bool GetCapability(uint32_t code, void* out) const override {
    if (code == kCapChannelCount) return PutCapability(out, uint16_t{1});
    return StubModel::GetCapability(code, out);
  }
};

// A channel count beyond the device's channels reaches no record the device does not
// fill: not the size words the export checks, not the values programming checks, not the
// device. The caller below gives exactly the records of the device's channels (one, or
// the sixteen of the records' layout when the model does not say).
TEST_F(DeviceExportsTest, ChannelCountsAreCutToTheDevicesChannels) {
  // `given` is how many records the caller really has, `reaching` the count the device should see.
  // For 0x3FFFF the low word is 0xFFFF, which is then cut to the model's one channel; 3 without a
  // model is below the limit of sixteen and stays 3.
  const struct {
    const char* name;
    bool model;
    uint32_t count;
    uint16_t given;  // records
    uint16_t reaching;
  } cases[] = {
      {"one channel, all bits set", true, 0xFFFF, 1, 1},
      {"one channel, low word all set", true, 0x3FFFF, 1, 1},
      {"one channel, none asked", true, 0, 1, 0},
      {"no model", false, 0xFFFF, 16, 16},
      {"no model, fewer asked", false, 3, 16, 3},
  };
  for (const auto& c : cases) {
    for (const bool set : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.name << (set ? " SetInfo" : " GetInfo"));
      // SetModel would drop the old pointer, so the model of the previous pass is deleted first.
      // On a pass that follows one without a model this deletes null, which does nothing.
      delete device_->Model();
      device_->SetModel(c.model ? new OneChannelModel(handle_->connection) : nullptr);
      // Allocated at exactly the size given, so a look at one record too many leaves the block and
      // a memory checker can report it.
      std::unique_ptr<CHANNEL_RECORD[]> records(new CHANNEL_RECORD[c.given]());
      // Each record needs its size word, or the export would refuse the call before the count is
      // of interest.
      for (uint16_t i = 0; i < c.given; ++i) records[i].size = CHANNEL_RECORD_SIZE;
      device_->calls.clear();
      device_->answer = 1;
      const int32_t result =
          set ? Velmora_SetInfo(handle_, nullptr, nullptr, nullptr, c.count, records.get(), nullptr,
                                nullptr, 0)
              : Velmora_GetInfo(handle_, nullptr, nullptr, nullptr, c.count, records.get(), nullptr,
                                nullptr, 0);
      EXPECT_EQ(result, 1);
      // Must hold before lastInfo is read: had the device not been reached, lastInfo would still
      // show the count of an earlier pass.
      ASSERT_EQ(Calls().size(), 1u);
      EXPECT_EQ(device_->lastInfo.channelCount, c.reaching);
    }
  }
}

// The out values start at 0, so 77 and 88 can only have come from the device. The buffer is
// compared by address, because the device is to write straight into the caller's memory.
TEST_F(DeviceExportsTest, ExtendedResultsComeBackThroughTheOutPointersGiven) {
  uint32_t needed = 0;
  uint32_t second = 0;
  uint8_t bytes[8] = {};
  ASSERT_EQ(Velmora_GetExtendedInfo(handle_, 7, 3, 12, bytes, sizeof bytes, &needed, &second, 0),
            1);
  EXPECT_EQ(needed, 77u);
  EXPECT_EQ(second, 88u);
  EXPECT_EQ(device_->lastExtended.buffer, bytes);
  // Either pointer may be missing.
  EXPECT_EQ(Velmora_GetExtendedInfo(handle_, 7, 3, 12, bytes, sizeof bytes, nullptr, &second, 0),
            1);
}

// With nothing stored, the export hands out a record of four bytes that holds its own size. The
// 0xCC filling shows which bytes were written: zeros after the data were put there by the export,
// and a 0xCC that is left was not touched.
TEST_F(DeviceExportsTest, CustomDataComesBackAsStoredOrAsAnEmptySelfSizedRecord) {
  uint8_t out[8];
  std::memset(out, 0xCC, sizeof out);
  EXPECT_EQ(Velmora_GetCustomData(handle_, out, sizeof out), 4);
  // The size 4 with its low byte first, then zeros up to the end of the buffer, although the
  // result counts just the four bytes of the record.
  const uint8_t empty[8] = {4, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(out, empty, sizeof out), 0);
  std::memset(out, 0xCC, sizeof out);
  // A buffer smaller than the record gets the part that fits, and the result is the number of
  // bytes copied, 2.
  EXPECT_EQ(Velmora_GetCustomData(handle_, out, 2), 2);
  EXPECT_EQ(out[0], 4);
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(out[2], 0xCC);  // nothing past the size given

  const uint8_t block[5] = {9, 8, 7, 6, 5};
  ASSERT_EQ(Velmora_SetCustomData(handle_, block, sizeof block), 1);
  // No buffer and size 0 ask for the stored length, so a caller can learn it before allocating.
  EXPECT_EQ(Velmora_GetCustomData(handle_, nullptr, 0), 5);
  std::memset(out, 0xCC, sizeof out);
  EXPECT_EQ(Velmora_GetCustomData(handle_, out, sizeof out), 5);
  // The five stored bytes, with the remaining three of the eight cleared.
  const uint8_t filled[8] = {9, 8, 7, 6, 5, 0, 0, 0};
  EXPECT_EQ(std::memcmp(out, filled, sizeof out), 0);
}

// The export's group index 0 reaches the device as 1; the other two arguments pass unchanged.
TEST_F(DeviceExportsTest, DataGroupsAreNumberedFromOneInTheReader) {
  // Starts as a non-null pointer, never followed, so that the null found afterwards proves that
  // the export cleared it on failure.
  DEVICE_HANDLE* opened = reinterpret_cast<DEVICE_HANDLE*>(0x1);
  EXPECT_EQ(Velmora_GetDataGroup(handle_, &opened, 0, 6, 7), 0);
  EXPECT_EQ(opened, nullptr);
  EXPECT_EQ(Calls(), std::vector<std::string>{"OpenDataGroup(1,6,7)"});
  // Without an out pointer nothing happens at all.
  device_->calls.clear();
  EXPECT_EQ(Velmora_GetDataGroup(handle_, nullptr, 0, 0, 0), 0);
  EXPECT_TRUE(Calls().empty());
}

// Runs without the fixture, since no real handle is wanted. The password state needs an answer of
// its own for a bad handle, because 0 is also what a good handle can return; the others report
// plain failure with 0.
TEST(DeviceExportsBadHandle, OnlyThePasswordStateAnswersMinusOne) {
  DEVICE_HANDLE* bogus = reinterpret_cast<DEVICE_HANDLE*>(0x10);
  EXPECT_EQ(Velmora_HasPassword(bogus), -1);
  EXPECT_EQ(Velmora_PasswordCount(bogus), 0);
  EXPECT_EQ(Velmora_ConfirmPassword(bogus, "x", 1, 1), 0);
  EXPECT_EQ(Velmora_GetCustomData(bogus, nullptr, 0), 0);
  // Starts non-null for the same reason as in the data group test: the export has to clear it even
  // when the handle is refused.
  DEVICE_HANDLE* out = bogus;
  EXPECT_EQ(Velmora_GetDataGroup(bogus, &out, 0, 0, 0), 0);
  EXPECT_EQ(out, nullptr);
}

}  // namespace
