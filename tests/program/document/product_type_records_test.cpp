// Simulated devices of each kind read over a pseudo-terminal as a download reads them: the
// extended record the program asks for comes back filled, and what the program takes from
// it by product type (the trip number, the instrument id, the battery, the proposed file
// name, the kind of device) matches what the device holds.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "program/document/logger.h"
#include "tests/devicelib/loggers/type1/a5_test_support.h"
#include "tests/devicelib/loggers/type10/type10_test_support.h"
#include "tests/devicelib/loggers/type2/type2_test_support.h"
#include "tests/devicelib/loggers/type4/type4_test_support.h"
#include "tests/devicelib/readers/type15/type15_test_support.h"
#include "tests/devicelib/readers/type5/reader_test_support.h"
#include "tests/devices/reader_device.h"
#include "tests/devices/type10_logger.h"
#include "tests/devices/type15_station.h"
#include "tests/devices/type2_logger.h"
#include "tests/program/document/document_test_support.h"

namespace {

// Runs one parameterised test over a table of simulated devices. Each row holds a factory that
// builds and starts a device on port kCom, together with the values the program must report for
// it. The suite first stores its communication profiles; the test then makes the device, connects
// a CLogger, sets the identify order, confirms the password levels and reads the configuration.
// Those steps are assertions because the comparisons after them need a filled record. Since the
// rows share one port number, the test stops its device at the end.
constexpr unsigned kCom = 96;

enum class Kind { kLogger, kReader };

struct Row {
  // Also becomes the last part of the test's name, so it must be unique and hold only letters,
  // digits and underscores.
  const char* name;
  // Product types given to SetIdentifyOrder. They can differ from productType: the type 3 row is
  // identified through 4.
  std::vector<uint32_t> order;
  uint16_t levels;  // confirmed with an empty password
  // A factory rather than a device, because the table is built when the suite is instantiated,
  // before the profiles are stored; the device starts only when its test calls this.
  std::function<std::unique_ptr<simdev::SimulatedDevice>()> make;
  uint32_t productType;
  uint32_t extendedSize;
  Kind kind;
  int trip;                 // -1: none shown
  const char* identity;     // the instrument id
  // Null selects the other naming rule, where the name begins with the identity instead of the
  // serial number.
  const char* nameSuffix;   // what follows the serial number in the proposed file name
  const char* battery = nullptr;  // null: not checked
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in failures instead
// of a dump of its bytes.
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

// Takes ownership and gives it back, so that a factory can configure its device and end in a
// single return; configuration comes first, start last.
std::unique_ptr<simdev::SimulatedDevice> Started(std::unique_ptr<simdev::SimulatedDevice> device) {
  device->Start();
  return device;
}

std::unique_ptr<simdev::SimulatedDevice> A5(const simdev::A5Layout& layout, a5test::Bytes memory) {
  auto sim = std::make_unique<simdev::A5Logger>(kCom, layout);
  sim->SetLineRate(0);
  sim->SetMemory(std::move(memory));
  sim->SetClock(a5test::Minutes(2020, 2024, 5, 2, 9, 0), 30);
  return Started(std::move(sim));
}

// A type 4 logger of a layout that keeps an instrument id, on trip 7; a variant reports
// product type 3.
std::unique_ptr<simdev::SimulatedDevice> Type4(const type4test::Map& map, uint8_t variant) {
  type4test::Header h;
  h.variant = variant;
  h.userText = "Lot 12";
  // The memory image is sized from the same layout the device is built with, so the two cannot
  // disagree.
  const simdev::A5Layout layout = type4test::LayoutOf(map);
  return A5(layout, type4test::MemoryOf(map, h, layout.memorySize));
}

// A type 13 logger (variant 1: type 14) on trip 7.
std::unique_ptr<simdev::SimulatedDevice> Type13(uint8_t variant) {
  auto sim = std::make_unique<simdev::Type13Logger>(kCom);
  sim->SetLineRate(0);
  sim->SetMemory(simdev::Type13Logger::MakeMemory(doctest::ColdRoomTrip(variant, 20).config));
  return Started(std::move(sim));
}

// The initialisers follow the field order of Row by position, so a new field belongs at the end
// with a default, as battery has.
std::vector<Row> Rows() {
  std::vector<Row> rows;
  // Trip 3 must come back both as the number and as the four-digit "-0003" of the file name.
  rows.push_back({"type1", {1}, 0x3,
                  [] {
                    a5test::Type1SmallHeader h;
                    h.trip = 3;
                    return A5(simdev::A5Type1Layout(1, 2), a5test::Type1SmallMemory(h));
                  },
                  1, 36, Kind::kLogger, 3, "", "-0003.lcf"});
  // With no trip number to show, the suffix shrinks to the bare extension.
  rows.push_back({"type2", {2}, 0x3,
                  [] {
                    auto sim = std::make_unique<simdev::Type2Logger>(kCom);
                    sim->SetLineRate(0);
                    sim->Reset(simdev::Type2Logger::kF302L301);
                    sim->SetChannels({type2test::Linear()});
                    return Started(std::move(sim));
                  },
                  2, 2132, Kind::kLogger, -1, "", ".lcf"});
  // Variant 1 makes the device report 3 although it is identified as 4. It keeps an instrument id
  // too, yet its file is still named by serial number and trip.
  rows.push_back({"type3_of_the_type4_kind", {4}, 0x3, [] { return Type4(type4test::kMaps[4], 1); }, 3, 52,
                  Kind::kLogger, 7, "Lot 12", "-0007.lcf"});
  // The null suffix sends this row down the branch that expects "Lot 12 " in front and ".fnk" at
  // the end.
  rows.push_back({"type4", {4}, 0x3, [] { return Type4(type4test::kMaps[2], 0); }, 4, 52, Kind::kLogger, 7,
                  "Lot 12", nullptr});
  rows.push_back({"type10", {10}, 0x3,
                  [] {
                    std::vector<uint8_t> m = type10test::MemoryWith(simdev::Type10Config{}, {});
                    simdev::Type10Logger::Put16(m, 46, 12);             // the trip's reference
                    // Rated 1000 h is 3,600,000 s and used 250 h is 900,000 s, so 750 of 1000 h
                    // remain: the " 75.0 %" expected below, leading space included.
                    simdev::Type10Logger::Put32(m, 112, 1000 * 3600);   // rated battery, seconds
                    simdev::Type10Logger::Put32(m, 116, 250 * 3600);    // used
                    auto sim = std::make_unique<simdev::Type10Logger>(kCom);
                    sim->SetLineRate(0);
                    sim->SetMemory(m);
                    return Started(std::move(sim));
                  },
                  10, 60, Kind::kLogger, 12, "", "-0012.lcf", " 75.0 %"});
  // This row and the next differ in the variant passed to Type13, which changes the product type
  // and the extension but not the trip.
  rows.push_back({"type13", {13, 14}, 0x3, [] { return Type13(0); }, 13, 34, Kind::kLogger, 7, "", "-0007.fnk"});
  rows.push_back({"type14", {13, 14}, 0x3, [] { return Type13(1); }, 14, 34, Kind::kLogger, 7, "", "-0007.lcf"});
  rows.push_back({"reader5", {5}, 0x1107,
                  [] {
                    auto sim = std::make_unique<simdev::SimulatedReader>(kCom, simdev::ReaderLayoutOf(5, 3, 0));
                    sim->SetLineRate(0);
                    sim->SetSettings(simdev::ReaderSettings{});
                    return Started(std::move(sim));
                  },
                  5, 1178, Kind::kReader, -1, "", ".lcf"});
  rows.push_back({"type15", {15}, 0x1107,
                  [] {
                    auto sim = std::make_unique<simdev::Type15Station>(kCom);
                    sim->SetPacing(false);
                    return Started(std::move(sim));
                  },
                  15, 32, Kind::kReader, -1, "", ".lcf"});
  return rows;
}

class ProductTypeRecords : public ::testing::TestWithParam<Row> {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(a5test::UseQuickProfiles());
    // Paired by index with the types below; a profile added here needs its type at the same
    // position.
    const COMM_PROFILE profiles[] = {type2test::QuickProfile(), type10test::QuickProfile(10),
                                     type12test::QuickProfile(), readertest::QuickProfile(5),
                                     type15test::QuickProfile(15)};
    const uint32_t types[] = {2, 10, 12, 5, 15};
    for (size_t i = 0; i < std::size(types); ++i) {
      ASSERT_EQ(SetStoredProfile(profiles[i], types[i], COMM_KIND_SERIAL), 1) << types[i];
    }
  }
  void SetUp() override { doctest::App(); }

  doctest::BoundLibrary library_;
  doctest::EnglishTexts texts_;
  doctest::TestSettings settings_;
};

TEST_P(ProductTypeRecords, WhatTheProgramTakesFromTheRecordsIsTheDevices) {
  const Row& row = GetParam();
  std::unique_ptr<simdev::SimulatedDevice> sim = row.make();
  CLogger logger;
  ASSERT_EQ(logger.InitSerialConnection(kCom, nullptr, 0), 1);
  // The parameter row is const, so the call gets a pointer into a local copy.
  std::vector<uint32_t> order = row.order;
  ASSERT_EQ(logger.SetIdentifyOrder(order.data(), static_cast<uint32_t>(order.size())), 1);
  ASSERT_EQ(logger.ConfirmPassword("", 0, row.levels), 1) << std::hex << logger.GetLastError();
  ASSERT_EQ(logger.ReadConfiguration(), 1) << std::hex << logger.RecordedError();

  ASSERT_EQ(logger.ProductType(), row.productType);
  ASSERT_NE(logger.Extended(), nullptr);
  EXPECT_EQ(logger.Extended()->size, row.extendedSize);
  EXPECT_EQ(logger.Extended()->productType, row.productType);

  EXPECT_EQ(logger.IsLoggerClass(), row.kind == Kind::kLogger ? 1 : 0);
  EXPECT_EQ(logger.IsReaderClass(), row.kind == Kind::kReader ? 1 : 0);
  // A row with trip -1 must report that it has no trip number, and GetTripNumber is then not
  // called.
  EXPECT_EQ(logger.HasTripNumber(), row.trip >= 0 ? 1 : 0);
  if (row.trip >= 0) {
    EXPECT_EQ(logger.GetTripNumber(), row.trip);
  }
  EXPECT_EQ(logger.GetIdentityText(), row.identity);
  if (row.battery != nullptr) {
    EXPECT_EQ(logger.GetBatteryText(true), row.battery);
  }

  std::string name;
  ASSERT_TRUE(logger.GetDefaultFileName(name));
  if (row.nameSuffix != nullptr) {
    // The serial is a fixed-size field, so its size goes along with it. For trip 7 the expected
    // name is the serial followed by "-0007.lcf".
    EXPECT_EQ(name, LibraryText(logger.Info().serial, sizeof logger.Info().serial) + row.nameSuffix);
  } else {
    // Named by its instrument id and the date of its last reading.
    EXPECT_EQ(name.rfind(std::string(row.identity) + " ", 0), 0u) << name;
    // Only the start and the extension are compared; the date between them is left unchecked.
    EXPECT_EQ(name.substr(name.size() - 4), ".fnk") << name;
  }
  sim->Stop();
}

INSTANTIATE_TEST_SUITE_P(Types, ProductTypeRecords, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
