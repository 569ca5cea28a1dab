// Readers of types 5, 9 and 11 end to end: a simulated reader on a pseudo-terminal, reached
// through the library's C API only. Identification among the other product types, every
// record of the information read, and the sensor-type list. The expected values come from
// the reader's settings as the simulator was set up.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "devicelib/readers/type5/type5.h"
#include "tests/devicelib/readers/type5/reader_test_support.h"
#include "vmapi.h"

namespace {

using namespace readertest;

// The tests use this port number and the three after it, 51 to 54, so one test's simulator does
// not share a port with another's.
constexpr unsigned kCom = 51;

// The product types the library builds devices for, but the readers.
const std::vector<uint32_t> kOtherTypes = {1, 2, 3, 4, 7, 10, 13, 14, 15};

// The sub number is checked twice: as the raw sub code and as a revision letter counted from 'a',
// so sub 2 of the type-5 case must come back as 'c'.
struct Identity {
  uint8_t type, major, minor, sub;
};

TEST(ReaderIdentify, EachTypeIsFoundInTheDefaultOrderAndAfterEveryOtherType) {
  ASSERT_TRUE(readertest::UseQuickProfiles());
  for (const Identity& k : {Identity{5, 3, 1, 2}, Identity{9, 1, 1, 0}, Identity{11, 4, 0, 1}}) {
    SCOPED_TRACE(testing::Message() << "type " << int{k.type});
    SimulatedReader sim(kCom, ReaderLayoutOf(k.type, k.major, k.minor, k.sub));
    sim.SetLineRate(0);
    sim.Start();
    // For type 9 this gives the nine other products, then 5, 11 and 9. The library must therefore
    // probe eleven wrong types on the line and still get a clean answer for the twelfth.
    std::vector<uint32_t> last = kOtherTypes;
    for (uint32_t reader : {5u, 9u, 11u}) {
      if (reader != k.type) last.push_back(reader);
    }
    last.push_back(k.type);
    // The empty list leaves the order to the library. The same simulator serves both passes, so
    // the second pass also shows that the reader answers again after a handle was closed.
    for (const std::vector<uint32_t>& order : {std::vector<uint32_t>{}, last}) {
      SCOPED_TRACE(order.empty() ? "default order" : "last in the order");
      DEVICE_HANDLE* h = OpenHandle(kCom, order);
      ASSERT_NE(h, nullptr);
      VERSION_INFO v{};
      v.size = VERSION_INFO_SIZE;
      ASSERT_EQ(Velmora_GetVersionInfo(h, &v), 1) << std::hex << Error(h);
      EXPECT_EQ(v.productType, k.type);
      EXPECT_EQ(v.firmwareMajor, k.major);
      EXPECT_EQ(v.firmwareMinor, k.minor);
      EXPECT_EQ(v.revision, 'a' + k.sub);
      EXPECT_EQ(V(v.secondaryMajor), 0);
      EXPECT_EQ(V(v.secondaryMinor), 1);
      EXPECT_EQ(V(v.subCode), k.sub);
      // The handle is closed inside the loop because the next pass opens the same port again.
      Velmora_CloseDevice(h);
    }
  }
}

// The reverse of the test above: three reader types are probed before the loggers, and those
// probes must neither claim the logger nor disturb it. Variant 0 has to be reported as type 13 and
// variant 1 as type 14.
TEST(ReaderIdentify, ALoggerOfType13IsStillFoundWithTheReadersInTheOrder) {
  ASSERT_TRUE(readertest::UseQuickProfiles());
  for (uint8_t variant : {0, 1}) {
    simdev::Type13Logger sim(kCom + 1);
    sim.SetLineRate(0);
    simdev::Type13Config c;
    c.variant = variant;
    // The memory image is made from the configuration, so the variant must be set before this line
    // and the image be in place before the simulator starts.
    sim.SetMemory(simdev::Type13Logger::MakeMemory(c));
    sim.Start();
    DEVICE_HANDLE* h = OpenHandle(kCom + 1, {5, 9, 11, 13, 14});
    ASSERT_NE(h, nullptr);
    VERSION_INFO v{};
    v.size = VERSION_INFO_SIZE;
    ASSERT_EQ(Velmora_GetVersionInfo(h, &v), 1) << std::hex << Error(h);
    EXPECT_EQ(v.productType, variant == 0 ? 13u : 14u);
    Velmora_CloseDevice(h);
  }
}

TEST(ReaderIdentify, AReaderOfAnUnknownHardwareIsNotTakenForOne) {
  ASSERT_TRUE(readertest::UseQuickProfiles());
  SimulatedReader sim(kCom + 2, ReaderLayoutOf(9, 2, 0));
  sim.SetLineRate(0);
  ReaderSettings s;
  // Type 9 does not know hardware code 3, although the version reply itself is that of a proper
  // type-9 reader. The refusal has to come from the configuration.
  s.hardwareCode = 3;
  sim.SetSettings(s);
  sim.Start();
  DEVICE_HANDLE* h = OpenHandle(kCom + 2, {9});
  // Opening the handle succeeds even here. The unknown reader shows up only at the first call that
  // needs the device, and with 9 alone in the order no other type can answer.
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(Velmora_GetVersionInfo(h, nullptr), 0);
  EXPECT_EQ(Error(h), VMAPI_ERR_NO_DEVICE);
  Velmora_CloseDevice(h);
}

class ReaderInformation : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(readertest::UseQuickProfiles()); }
  // The settings go in before the simulator starts, and the order names only the reader's own
  // type. A test that calls this more than once must first close the handle and drop the
  // simulator, since the port is the same each time.
  void Start(uint8_t type, uint8_t major, uint8_t minor, const ReaderSettings& s) {
    sim_ = std::make_unique<SimulatedReader>(kCom + 3, ReaderLayoutOf(type, major, minor));
    sim_->SetLineRate(0);
    sim_->SetSettings(s);
    sim_->Start();
    h_ = OpenHandle(kCom + 3, {type});
    ASSERT_NE(h_, nullptr);
  }
  // The handle is closed here, while the simulator still exists; the members are destroyed after
  // this runs. It is null when a test has closed it already.
  void TearDown() override {
    if (h_ != nullptr) Velmora_CloseDevice(h_);
  }
  std::unique_ptr<SimulatedReader> sim_;
  DEVICE_HANDLE* h_ = nullptr;
};

TEST_F(ReaderInformation, EveryRecordOfTheInformationRead) {
  ReaderSettings s;
  s.memoryOption = 3;
  s.protectedOn = true;
  s.password = "Lock9";
  Start(11, 4, 0, s);
  sim_->SetBattery(80);  // 4.0 volts: 75 %
  sim_->SetVersionFlag(true);
  // The state record is the reader's first password level's.
  LOGGING_INFO refused{};
  refused.size = LOGGING_INFO_SIZE;
  EXPECT_EQ(Velmora_GetInfo(h_, nullptr, &refused, nullptr, 0, nullptr, nullptr, nullptr, 0), 0);
  EXPECT_EQ(Error(h_), VMAPI_ERR_AUTHORITY);
  // The reader holds "Lock9" and is given "lock9": type 11 compares passwords without regard to
  // case, so this must pass. On a type-5 reader the case would count.
  ASSERT_EQ(Velmora_ConfirmPassword(h_, "lock9", VMAPI_TEXT_LENGTH_AUTO, 0x1107), 1) << std::hex << Error(h_);

  ABOUT_INFO about{};
  about.size = ABOUT_INFO_SIZE;
  ASSERT_EQ(Velmora_GetAboutInfo(h_, &about, 0), 1) << std::hex << Error(h_);
  EXPECT_EQ(about.productType, 11u);
  EXPECT_STREQ(about.serial, "2581-693");
  EXPECT_STREQ(about.description, "Dock 4 reader");

  GENERAL_INFO g{};
  g.size = GENERAL_INFO_SIZE;
  LOGGING_INFO l{};
  l.size = LOGGING_INFO_SIZE;
  DISPLAY_INFO d{};
  d.size = DISPLAY_INFO_SIZE;
  std::vector<uint8_t> x(type5::kExtendedInfoBytes);
  // The record begins with its own size, low byte first, and the caller must fill it in before the
  // call. The buffer is plain bytes, so the result is copied into a type5::ExtendedInfo before its
  // fields are read.
  x[0] = static_cast<uint8_t>(type5::kExtendedInfoBytes);
  x[1] = static_cast<uint8_t>(type5::kExtendedInfoBytes >> 8);
  ASSERT_EQ(Velmora_GetInfo(h_, &g, &l, nullptr, 0, nullptr, &d, reinterpret_cast<EXTENDED_INFO*>(x.data()), 0), 1)
      << std::hex << Error(h_);
  EXPECT_EQ(g.productType, 11u);
  EXPECT_EQ(g.productValue, 2u);
  // At 75 % the battery counts as good, so its flag joins the default ones and the sum is 0x0601.
  EXPECT_EQ(g.flags, 0x0600 | 0x0001);
  EXPECT_EQ(g.readyPercent, 75);
  EXPECT_EQ(g.maxDescriptionLength, 32);
  EXPECT_EQ(g.maxTextLength2, 32);
  EXPECT_STREQ(g.serial, "2581-693");
  EXPECT_STREQ(g.description, "Dock 4 reader");
  // Memory option 3 adds "-XBK"; with option 2 the same reader would be plain "NW-QV".
  EXPECT_STREQ(g.modelCode, "NW-QV-XBK");
  EXPECT_EQ(g.limit, 1234u);
  // Option byte 0x04: re-arm only; the beeper on.
  EXPECT_EQ(l.optionsSupported, 1);
  EXPECT_EQ(l.optionsSelected & 1, 0);
  EXPECT_EQ(d.channelOptionMask, 1);
  EXPECT_EQ(d.flags & 1, 0);
  EXPECT_EQ(d.templateValue, 1);
  type5::ExtendedInfo e;
  std::memcpy(&e, x.data(), sizeof e);
  EXPECT_EQ(V(e.productType), 11u);
  EXPECT_EQ(V(e.formats), 0x30 | (1 << 2) | 1);
  // Re-arm and beeper. The reader's option bit 0x08 switches the beeper off, so its being clear in
  // 0x04 turns the beeper on here.
  EXPECT_EQ(V(e.options), 0x01 | 0x02);
  EXPECT_EQ(V(e.minutesOff), 10);
  EXPECT_EQ(V(e.compression), 120u);
  EXPECT_DOUBLE_EQ(V(e.batteryVolts), 4.0);
  EXPECT_STREQ(e.text16, "Velmora Foods");
  EXPECT_STREQ(e.lines[0].text, "Line one");

  // An older, shorter general record: the model code at 100, the asset number at 164.
  std::vector<uint8_t> old(168);
  // One byte is enough for the size as 168 is below 256. The asset number takes bytes 164 to 167,
  // so it just fits as the last field.
  old[0] = 168;
  ASSERT_EQ(Velmora_GetInfo(h_, reinterpret_cast<GENERAL_INFO*>(old.data()), nullptr, nullptr, 0, nullptr,
                            nullptr, nullptr, 0),
            1)
      << std::hex << Error(h_);
  EXPECT_STREQ(reinterpret_cast<const char*>(old.data() + 100), "NW-QV-XBK");
  uint32_t asset = 0;
  std::memcpy(&asset, old.data() + 164, 4);
  EXPECT_EQ(asset, 1234u);
}

TEST_F(ReaderInformation, TheSensorTypeList) {
  struct ListCase {
    uint8_t type;
    uint8_t unitBits;
    uint32_t entries;
    uint16_t unit;
  };
  for (const ListCase& k : {ListCase{5, 1, 12, 1}, ListCase{9, 0, 1, 2}, ListCase{11, 1, 1, 1}}) {
    SCOPED_TRACE(int{k.type});
    ReaderSettings s;
    s.unitBits = k.unitBits;
    Start(k.type, 3, 0, s);
    uint32_t needed = 0;
    // Starts at 99 so that the zero expected below proves the call wrote it.
    uint32_t count = 99;
    ASSERT_EQ(Velmora_GetExtendedInfo(h_, k.type, 1, 1, nullptr, 0, &needed, &count, 0), 1)
        << std::hex << Error(h_);
    EXPECT_GT(needed, sizeof(EXTENDED_READER_ENTRY) * k.entries);
    EXPECT_EQ(count, 0u);
    // A buffer too small for the names too: nothing, and still a success.
    std::vector<uint8_t> small(sizeof(EXTENDED_READER_ENTRY) * k.entries);
    ASSERT_EQ(Velmora_GetExtendedInfo(h_, k.type, 1, 1, small.data(), static_cast<uint32_t>(small.size()),
                                      &needed, &count, 0),
              1);
    EXPECT_EQ(count, 0u);
    // Exactly the size the library asked for, so the calls before must have left the full size in
    // needed. The 0xEE filling makes entries that were not written fail the checks below.
    std::vector<uint8_t> buffer(needed, 0xEE);
    ASSERT_EQ(Velmora_GetExtendedInfo(h_, k.type, 1, 1, buffer.data(), needed, &needed, &count, 0), 1)
        << std::hex << Error(h_);
    ASSERT_EQ(count, k.entries);
    // Entries come first and their texts follow in the same buffer. Each text pointer must
    // therefore lie between these two bounds, and the caller has nothing further to free.
    const char* const textsBegin = reinterpret_cast<const char*>(buffer.data()) + sizeof(EXTENDED_READER_ENTRY) * k.entries;
    const char* const textsEnd = reinterpret_cast<const char*>(buffer.data()) + buffer.size();
    for (uint32_t i = 0; i < count; ++i) {
      SCOPED_TRACE(i);
      const uint8_t* e = buffer.data() + sizeof(EXTENDED_READER_ENTRY) * i;
      uint32_t size = 0;
      std::memcpy(&size, e, 4);
      EXPECT_EQ(size, sizeof(EXTENDED_READER_ENTRY));
      EXPECT_EQ(e[4] & 0x03, 0x03);
      uint16_t unit = 0;
      std::memcpy(&unit, e + 6, 2);
      EXPECT_EQ(unit, k.unit);
      double high = 0;
      double low = 0;
      std::memcpy(&high, e + 8, 8);
      std::memcpy(&low, e + 16, 8);
      EXPECT_LT(low, high);
      const char* text = nullptr;
      std::memcpy(&text, e + offsetof(EXTENDED_READER_ENTRY, text), sizeof text);
      ASSERT_NE(text, nullptr);
      EXPECT_GE(text, textsBegin);
      EXPECT_LT(text, textsEnd);
      EXPECT_GT(std::strlen(text), 0u);
    }
    // Another kind is not a reader's.
    EXPECT_EQ(Velmora_GetExtendedInfo(h_, k.type, 2, 1, buffer.data(), needed, &needed, &count, 0), 0);
    EXPECT_EQ(Error(h_), VMAPI_ERR_UNSUPPORTED);
    // The next case starts another reader on the same port, so the handle goes first and then the
    // simulator. Setting the handle to null keeps TearDown from closing it a second time.
    Velmora_CloseDevice(h_);
    h_ = nullptr;
    sim_.reset();
  }
}

TEST_F(ReaderInformation, AReaderHasNoReadingsOfItsOwn) {
  Start(5, 3, 0, ReaderSettings{});
  uint32_t mask = 1;
  CURRENT_READING current{};
  current.size = CURRENT_READING_SIZE;
  EXPECT_EQ(Velmora_GetCurrentReadings(h_, &current, &mask), 0);
  EXPECT_EQ(Error(h_), VMAPI_ERR_UNSUPPORTED);
  double values[4] = {};
  READINGS_REQUEST request{};
  request.size = READINGS_REQUEST_SIZE64;
  request.entries = values;
  EXPECT_EQ(Velmora_GetReadingsEx(h_, READING_KIND_VALUES, &request, 0, 0, 4, 0), 0);
}

}  // namespace
