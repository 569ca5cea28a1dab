// The download wizard with the readers of types 5, 9 and 11 and the base station of type
// 15, through the library over pseudo-terminals: the search finds each with the loggers it
// stores beneath it, every stored logger is downloaded with every value it logged, in
// Celsius and in Fahrenheit, and a device's stored loggers are deleted only when it can
// delete them and all of them were downloaded. A logger the reader collected again after
// the search is downloaded, and saved, with the trip it holds now. A protected reader asks
// for its password.
// The families beyond the default ones, chosen on the Products page, are found and
// downloaded beside each other, the instrument of type 7 once one of its users logged on.
#include <QCheckBox>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "program/controls/check_states.h"
#include "program/controls/list_ctrl.h"
#include "program/controls/property_sheet_ex.h"
#include "program/options/comms_pages.h"
#include "program/controls/tree_ctrl.h"
#include "program/document/brenic_doc.h"
#include "tests/devicelib/loggers/type12/type12_test_support.h"
#include "tests/devicelib/loggers/type4/type4_test_support.h"
#include "tests/devicelib/readers/type15/type15_test_support.h"
#include "tests/devicelib/readers/type5/reader_test_support.h"
#include "tests/devicelib/readers/type7/type7_test_support.h"
#include "tests/program/wizards/stored_trip.h"
#include "tests/program/wizards/wizard_test_support.h"
#include "tests/support/civil_calendar.h"

namespace {

using wiztest::RunUntil;

constexpr unsigned kCom = 77;
constexpr unsigned kSecondCom = 78;

// What one stored logger holds: its readings channel by channel, in Celsius.
using Channels = std::vector<std::vector<double>>;

// A stored logger: the record its reader keeps and what the logger logged.
struct Stored {
  std::vector<uint8_t> record;
  Channels celsius;
};

// ---- the loggers a reader stores, each made from a simulated logger's memory ----

// A type-1 logger of firmware 1.1 with one channel (table D).
Stored Type1Small(size_t readings, uint8_t first) {
  wiztest::StoredTrip trip = wiztest::StoredType1(readings, first);
  return Stored{std::move(trip.record), Channels{std::move(trip.celsius)}};
}

// A type-1 logger of firmware 2.2 with two channels (table D on both).
Stored Type1Wide(size_t sets) {
  simdev::A5Logger sim(0, simdev::A5Type1Layout(2, 2, 0, readertest::kWideMemory, readertest::kWideCapacity));
  sim.SetMemory(readertest::Type1WideMemory(sim, sets));
  Stored s{simdev::A5LoggerRecord(1, sim, readertest::Type1WideShape()), Channels(2)};
  for (size_t i = 0; i < sets; ++i) {
    s.celsius[0].push_back(a5test::TableDCelsius(static_cast<uint8_t>(30 + i % 100)));
    s.celsius[1].push_back(a5test::TableDCelsius(static_cast<uint8_t>(200 - i % 90)));
  }
  return s;
}

// A type-3 logger with the long header (table D), kept under its class byte.
Stored Type3(size_t readings, uint8_t classByte) {
  simdev::A5Logger sim(0, simdev::A5Type3Layout(2));
  sim.SetMemory(readertest::Type3Memory(sim, readings));
  Stored s{simdev::A5LoggerRecord(classByte, sim, readertest::Type3Shape()), Channels(1)};
  for (size_t i = 0; i < readings; ++i) s.celsius[0].push_back(a5test::TableDCelsius(static_cast<uint8_t>(60 + i % 90)));
  return s;
}

// The memory of a type-4 logger of a layout that logged `readings` table-D codes from
// `first`; `celsius` gets what it logged.
std::vector<uint8_t> Type4Memory(const type4test::Map& map, size_t readings, uint8_t first, simdev::A5Logger& sim,
                                 std::vector<double>& celsius) {
  type4test::Header header;
  header.latestMinutes = a5test::Minutes(2020, 2024, 5, 1, 18, 0);
  std::vector<uint8_t> memory = type4test::MemoryOf(map, header, type4test::LayoutOf(map).memorySize);
  std::vector<std::vector<uint8_t>> sets;
  for (size_t i = 0; i < readings; ++i) {
    const auto code = static_cast<uint8_t>(first + (i * 11) % 150);
    sets.push_back({code});
    celsius.push_back(a5test::TableDCelsius(code));
  }
  sim.LogReadings(memory, sets);
  sim.SetMemory(memory);
  return memory;
}

// A type-4 logger of a layout (table D), kept under its class byte.
Stored Type4(const type4test::Map& map, size_t readings, uint8_t first, uint8_t classByte) {
  simdev::A5Logger sim(0, type4test::LayoutOf(map));
  Stored s{{}, Channels(1)};
  Type4Memory(map, readings, first, sim, s.celsius[0]);
  s.record = simdev::A5LoggerRecord(classByte, sim,
                                    {.headerBytes = map.header, .areaStart = map.header,
                                     .areaEnd = map.header + type4test::AreaOf(map),
                                     .usedAddress = static_cast<size_t>(map.stored),
                                     .statusAddress = static_cast<size_t>(map.status), .canWrap = false});
  return s;
}

// A logger of type 13 (variant 0) or 14 (variant 1): half degrees from -44.
Stored Type13(uint8_t variant, size_t readings, uint8_t first) {
  wiztest::StoredTrip trip = wiztest::StoredType13(variant, readings, first);
  return Stored{std::move(trip.record), Channels{std::move(trip.celsius)}};
}

// A type-14 radio logger as a base station keeps it.
Stored Radio(size_t readings, uint8_t first, const std::string& description) {
  const std::vector<uint8_t> codes = type15test::Codes(readings, first);
  simdev::Type15Station::LoggerState state;
  state.clockSeconds = int64_t{type15test::Minutes(2024, 2, 1, 8, 0)} * 60 +
                       static_cast<int64_t>(readings) * type15test::kIntervalSeconds + 240;
  Stored s{simdev::Type15Station::LoggerRecord(type15test::LoggerMemory(codes, description), state), Channels(1)};
  for (uint8_t code : codes) s.celsius[0].push_back(type15test::CelsiusOf(code));
  return s;
}

// ---- the devices ----

class StoringDevice {
 public:
  virtual ~StoringDevice() = default;
  virtual uint32_t Type() const = 0;
  // Starts the device on a port holding its loggers; a password protects it when given.
  virtual void Start(unsigned com, const std::string& password) = 0;
  // Whether the device deletes its stored loggers when the wizard asks it to.
  virtual bool Deletes() const = 0;
  // The number of stored loggers it holds now.
  virtual size_t RecordsHeld() const = 0;
  // The writes it took.
  virtual size_t Writes() const = 0;
  const std::vector<Stored>& Held() const { return held_; }

 protected:
  std::vector<Stored> held_;
};

// A reader of type 5, 9 or 11. It holds its records in its data area, and its asset number
// lies where the station reports its count of stored loggers.
class Reader : public StoringDevice {
 public:
  Reader(uint8_t type, uint8_t major, uint16_t asset, std::function<std::vector<Stored>()> make)
      : type_(type), major_(major), asset_(asset), make_(std::move(make)) {}
  uint32_t Type() const override { return type_; }
  void Start(unsigned com, const std::string& password) override {
    ASSERT_TRUE(readertest::UseQuickProfiles());
    ASSERT_EQ(SetStoredProfile(type12test::QuickProfile(), 12, COMM_KIND_SERIAL), 1);
    held_ = make_();
    std::vector<std::vector<uint8_t>> records;
    for (const Stored& s : held_) records.push_back(s.record);
    // A damaged record fails its check: one byte inside its configuration changed.
    if (damaged_ < records.size()) records[damaged_][30] ^= 0x10;
    sim_ = std::make_unique<simdev::SimulatedReader>(com, simdev::ReaderLayoutOf(type_, major_, 0));
    sim_->SetLineRate(baud_);
    simdev::ReaderSettings settings;
    settings.asset = asset_;
    settings.protectedOn = !password.empty();
    settings.password = password;
    sim_->SetSettings(settings);
    sim_->SetDataArea(simdev::JoinRecords(records));
    sim_->Start();
  }
  bool Deletes() const override { return false; }
  size_t RecordsHeld() const override { return sim_->DataArea().empty() ? 0 : held_.size(); }
  size_t Writes() const override { return sim_->Writes().size(); }
  void Damage(size_t record) { damaged_ = record; }
  // The line rate it starts with (0: no pacing).
  void Pace(uint32_t baud) { baud_ = baud; }
  simdev::SimulatedReader& Sim() { return *sim_; }

 private:
  size_t damaged_ = SIZE_MAX;
  uint32_t baud_ = 0;
  uint8_t type_;
  uint8_t major_;
  uint16_t asset_;
  std::function<std::vector<Stored>()> make_;
  std::unique_ptr<simdev::SimulatedReader> sim_;
};

// The base station of type 15 with type-14 radio loggers; its serial number ends in
// `serial` (two hex digits).
class Station : public StoringDevice {
 public:
  explicit Station(std::function<std::vector<Stored>()> make, uint8_t serial = 0x21)
      : make_(std::move(make)), serial_(serial) {}
  uint32_t Type() const override { return 15; }
  void Start(unsigned com, const std::string& password) override {
    ASSERT_EQ(SetStoredProfile(type15test::QuickProfile(15), 15, COMM_KIND_SERIAL), 1);
    ASSERT_EQ(SetStoredProfile(type15test::QuickProfile(12), 12, COMM_KIND_SERIAL), 1);
    held_ = make_();
    sim_ = std::make_unique<simdev::Type15Station>(com);
    sim_->SetPacing(false);
    sim_->SetCommSettings(0x88, 256);
    sim_->SetIdentityByte(2, serial_);
    if (!password.empty()) sim_->SetPassword(password, true);
    for (const Stored& s : held_) sim_->AddRecord(s.record);
    sim_->Start();
  }
  bool Deletes() const override { return true; }
  size_t RecordsHeld() const override { return sim_->RecordCount(); }
  size_t Writes() const override { return 0; }  // not told apart from its other commands
  simdev::Type15Station& Sim() { return *sim_; }

 private:
  std::function<std::vector<Stored>()> make_;
  uint8_t serial_;
  std::unique_ptr<simdev::Type15Station> sim_;
};

struct DeviceCase {
  const char* name;
  std::function<std::unique_ptr<StoringDevice>()> make;
  uint16_t scale;
};

std::unique_ptr<StoringDevice> Type5Reader() {
  // Asset number 0: a reader that holds loggers all the same.
  return std::make_unique<Reader>(5, 3, 0, [] { return std::vector<Stored>{Type1Small(120, 40), Type1Wide(75)}; });
}
std::unique_ptr<StoringDevice> Type9Reader() {
  // Asset number 2, the number of loggers it holds.
  return std::make_unique<Reader>(9, 2, 2, [] {
    return std::vector<Stored>{Type4(type4test::kMaps[1], 90, 35, 1), Type4(type4test::kMaps[5], 140, 50, 1)};
  });
}
std::unique_ptr<StoringDevice> Type11Reader() {
  return std::make_unique<Reader>(11, 4, 1234, [] {
    return std::vector<Stored>{Type3(80, 8), Type4(type4test::kMaps[4], 60, 45, 7), Type13(1, 110, 20), Type13(0, 45, 70)};
  });
}
std::unique_ptr<StoringDevice> Type15Station() {
  return std::make_unique<Station>([] {
    return std::vector<Stored>{Radio(70, 80, "Radio 1"), Radio(33, 90, "Radio 2"), Radio(150, 85, "Radio 3")};
  });
}

class StoredLoggers : public wiztest::WizardFixture {
 protected:
  void TearDown() override {
    WizardFixture::TearDown();
    // Loggers the worker threads let go of last are deleted on the GUI thread.
    QCoreApplication::processEvents();
    device_.reset();
  }
  void Use(std::unique_ptr<StoringDevice> device, const std::string& password = "") {
    device_ = std::move(device);
    device_->Start(kCom, password);
    settings_->m_identifyOrder = {device_->Type()};
    SetPorts({kCom});
  }
  // The device's entry of the search tree, after a search that found only it.
  static QTreeWidgetItem* Entry(CDownloadWiz& wizard, CWizPage_GetLocate* search) {
    if (search == nullptr || wizard.List().Items().size() != 1 || search->Tree()->topLevelItemCount() != 1) return nullptr;
    return search->Tree()->topLevelItem(0);
  }
  // The search, then the device it found alone checked with every logger it stores: its
  // entry, or null.
  static QTreeWidgetItem* FindAndCheck(CDownloadWiz& wizard) {
    CWizPage_GetLocate* search = Search(wizard);
    QTreeWidgetItem* entry = Entry(wizard, search);
    if (entry == nullptr) return nullptr;
    search->Tree()->Toggle(entry);
    QCoreApplication::processEvents();
    return entry;
  }
  // The restart options with only DeleteBlock chosen, then the restarts to their end.
  static CWizPage_GetFinish* DeleteBlocks(CDownloadWiz& wizard) {
    wizard.Button(CTaskWizard::kIdNext)->click();
    auto* reset = qobject_cast<CWizPage_GetReset*>(wizard.CurrentPage());
    if (reset == nullptr) return nullptr;
    auto* box = qobject_cast<QCheckBox*>(reset->GetDlgItem(CWizPage_GetReset::kIdDeleteBlocks));
    if (box == nullptr || !box->isEnabled()) return nullptr;
    box->setChecked(true);
    QCoreApplication::processEvents();
    return Restart(wizard);
  }
  // Every value of every stored logger kept, in the display unit.
  void ExpectValues(const std::vector<CLogger*>& kept, uint16_t scale) {
    const std::vector<Stored>& held = device_->Held();
    ASSERT_EQ(kept.size(), held.size());
    for (size_t n = 0; n < held.size(); ++n) {
      const Channels& expected = held[n].celsius;
      ASSERT_EQ(kept[n]->ReadingCount(), expected[0].size()) << "logger " << n;
      for (size_t channel = 0; channel < expected.size(); ++channel) {
        const CHANNEL_DATA* data = kept[n]->ChannelData(static_cast<int>(channel));
        ASSERT_NE(data, nullptr) << n << " " << channel;
        ASSERT_EQ(data->count, expected[channel].size()) << n << " " << channel;
        const auto* readings = static_cast<const READING_RECORD*>(data->entries);
        for (size_t i = 0; i < expected[channel].size(); ++i) {
          const double want = scale == 2 ? wiztest::FahrenheitTenths(expected[channel][i]) : expected[channel][i];
          const double value = readings[i].value;
          ASSERT_NEAR(value, want, 1e-9) << "logger " << n << " channel " << channel << " reading " << i;
        }
      }
    }
  }

  std::unique_ptr<StoringDevice> device_;
};

class EveryStoringDevice : public StoredLoggers, public ::testing::WithParamInterface<DeviceCase> {};

TEST_P(EveryStoringDevice, ItsStoredLoggersAreFoundDownloadedAndDeletedWhereItCan) {
  const DeviceCase& c = GetParam();
  settings_->m_wTempScale = c.scale;
  Use(c.make());
  if (HasFatalFailure()) return;
  const size_t stored = device_->Held().size();

  CDownloadWiz wizard;
  wiztest::KeptLoggers kept(wizard);
  CWizPage_GetLocate* search = Search(wizard);
  ASSERT_NE(search, nullptr);
  QTreeWidgetItem* entry = Entry(wizard, search);
  ASSERT_NE(entry, nullptr);
  const CTaskCommWizDataItem& item = wizard.List().Items()[0];
  EXPECT_EQ(item.GetProductType(), device_->Type());
  ASSERT_NE(item.Children(), nullptr);
  ASSERT_EQ(item.Children()->Items().size(), stored);
  ASSERT_EQ(entry->childCount(), static_cast<int>(stored));
  for (size_t n = 0; n < stored; ++n) {
    EXPECT_EQ(item.Children()->Items()[n].m_position, n);
    EXPECT_EQ(CCheckTreeCtrl::GetCheckState(entry->child(static_cast<int>(n))), 0) << n;
  }

  // Checking the device checks every logger it stores.
  search->Tree()->Toggle(entry);
  QCoreApplication::processEvents();
  EXPECT_EQ(CCheckTreeCtrl::GetCheckState(entry), 1);
  CWizPage_GetProgress* progress = Download(wizard);
  ASSERT_NE(progress, nullptr);
  QTreeWidgetItem* done = progress->Tree()->topLevelItem(0);
  ASSERT_EQ(done->childCount(), static_cast<int>(stored));
  EXPECT_EQ(CCheckTreeCtrl::GetCheckState(done), 9);
  for (int n = 0; n < done->childCount(); ++n) EXPECT_EQ(CCheckTreeCtrl::GetCheckState(done->child(n)), 9) << n;

  // Every logger was downloaded: a device that can delete its stored loggers offers to,
  // and does; a reader, which cannot, is not offered it and is left as it was.
  if (device_->Deletes()) {
    CWizPage_GetFinish* finish = DeleteBlocks(wizard);
    ASSERT_NE(finish, nullptr);
    ASSERT_EQ(finish->List()->GetItemCount(), 1);
    EXPECT_EQ(finish->List()->GetItemText(0, 2), QString("Success"));
    EXPECT_EQ(device_->RecordsHeld(), 0u);
  } else {
    wizard.Button(CTaskWizard::kIdNext)->click();
    auto* reset = qobject_cast<CWizPage_GetReset*>(wizard.CurrentPage());
    ASSERT_NE(reset, nullptr);
    QWidget* box = reset->GetDlgItem(CWizPage_GetReset::kIdDeleteBlocks);
    EXPECT_FALSE(box->isVisible());
    EXPECT_FALSE(box->isEnabled());
    EXPECT_EQ(wizard.GetLastPageIndex(), 3) << "nothing is left to do on the reader";
    EXPECT_EQ(device_->Writes(), 0u);
    EXPECT_EQ(device_->RecordsHeld(), stored);
  }
  wizard.Button(CTaskWizard::kIdNext)->click();
  EXPECT_EQ(wizard.result(), QDialog::Accepted);

  // One document per stored logger, in the order the device keeps them.
  ExpectValues(kept.loggers, c.scale);
}

INSTANTIATE_TEST_SUITE_P(Devices, EveryStoringDevice,
                         ::testing::Values(DeviceCase{"Type5Celsius", Type5Reader, 1},
                                           DeviceCase{"Type5Fahrenheit", Type5Reader, 2},
                                           DeviceCase{"Type9Celsius", Type9Reader, 1},
                                           DeviceCase{"Type9Fahrenheit", Type9Reader, 2},
                                           DeviceCase{"Type11Celsius", Type11Reader, 1},
                                           DeviceCase{"Type11Fahrenheit", Type11Reader, 2},
                                           DeviceCase{"Type15Celsius", Type15Station, 1},
                                           DeviceCase{"Type15Fahrenheit", Type15Station, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// A type-14 logger whose record a reader keeps, and the simulator's own record of the
// trip it logged: the reader collects it again in place, with a later trip or with the
// same trip grown.
class CollectedLogger {
 public:
  CollectedLogger() : sim_(0) {
    simdev::Type13Config c;
    c.variant = 1;
    c.description = "Dock B";
    c.intervalMinutes = kIntervalMinutes;
    sim_.SetMemory(simdev::Type13Logger::MakeMemory(c));
    sim_.SetClockRunning(false);
  }
  // A new trip of n readings, a day after the newest reading of the trip before (the
  // first on 2024-05-01 at 08:00).
  void NewTrip(size_t n) {
    start_ = codes_.empty() ? simdev::Type13Logger::SecondsSince2000(2024, 5, 1, 8, 0) / 60
                            : start_ + (codes_.size() - 1) * kIntervalMinutes + 24 * 60;
    ++trip_;
    codes_.clear();
    sim_.NewTrip(static_cast<uint32_t>(start_), trip_);
    LogOn(n);
  }
  // n more readings of the trip.
  void LogOn(size_t n) {
    std::vector<uint8_t> more;
    for (size_t i = codes_.size(); i < codes_.size() + n; ++i) more.push_back(static_cast<uint8_t>(20 + (i * 13 + trip_ * 37) % 150));
    sim_.LogOn(more);
    codes_.insert(codes_.end(), more.begin(), more.end());
    // The clock two minutes on from the newest reading.
    sim_.SetClock((start_ + static_cast<int64_t>(codes_.size() - 1) * kIntervalMinutes) * 60 + 120);
  }
  std::vector<uint8_t> Record() const { return simdev::Type13LoggerRecord(sim_); }
  uint16_t Trip() const { return trip_; }

  // The logger's readings as they must arrive: every value and its time.
  void Expect(const CLogger& logger) const {
    ASSERT_EQ(logger.ReadingCount(), codes_.size());
    const CHANNEL_DATA* data = logger.ChannelData(0);
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->count, codes_.size());
    const auto* readings = static_cast<const READING_RECORD*>(data->entries);
    for (size_t i = 0; i < codes_.size(); ++i) {
      const double value = readings[i].value;  // packed: read by value
      const SYSTEMTIME time = readings[i].time;
      const testsupport::Civil want =
          testsupport::CivilFromSeconds(kSince2000 + (start_ + static_cast<int64_t>(i) * kIntervalMinutes) * 60);
      ASSERT_EQ(value, type12test::CelsiusOf(codes_[i])) << "reading " << i;
      ASSERT_EQ((std::vector<int64_t>{time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond}),
                (std::vector<int64_t>{want.year, want.month, want.day, want.hour, want.minute, want.second}))
          << "reading " << i;
    }
  }

 private:
  static constexpr uint8_t kIntervalMinutes = 15;
  static constexpr int64_t kSince2000 = 10957 * 86400;  // 2000-01-01 in seconds since 1970

  simdev::Type13Logger sim_;
  int64_t start_ = 0;  // minutes since 2000
  uint16_t trip_ = 6;
  std::vector<uint8_t> codes_;
};

struct CollectedCase {
  const char* name;
  void (*collect)(CollectedLogger& logger);
};

class CollectedAgain : public StoredLoggers, public ::testing::WithParamInterface<CollectedCase> {};

// The reader collects its logger again between the search and the download: the
// download brings the trip the reader holds now, and so does the file saved from its
// document.
TEST_P(CollectedAgain, TheDownloadAndItsFileHoldTheTripTheReaderHoldsNow) {
  auto logger = std::make_shared<CollectedLogger>();
  logger->NewTrip(300);
  auto made = std::make_unique<Reader>(11, 4, 1234, [logger] { return std::vector<Stored>{{logger->Record(), {}}}; });
  Reader* reader = made.get();
  Use(std::move(made));
  if (HasFatalFailure()) return;

  CDownloadWiz wizard;
  wiztest::KeptLoggers kept(wizard);
  QTreeWidgetItem* entry = FindAndCheck(wizard);
  ASSERT_NE(entry, nullptr);
  ASSERT_EQ(entry->childCount(), 1);

  GetParam().collect(*logger);
  reader->Sim().SetDataArea(simdev::JoinRecords({logger->Record()}));

  CWizPage_GetProgress* progress = Download(wizard);
  ASSERT_NE(progress, nullptr);
  ASSERT_EQ(CCheckTreeCtrl::GetCheckState(progress->Tree()->topLevelItem(0)->child(0)), 9);
  wizard.Button(CTaskWizard::kIdNext)->click();
  wizard.Button(CTaskWizard::kIdNext)->click();
  ASSERT_EQ(wizard.result(), QDialog::Accepted);
  ASSERT_EQ(kept.loggers.size(), 1u);
  CLogger& downloaded = *kept.loggers[0];
  logger->Expect(downloaded);
  if (HasFatalFailure()) return;
  EXPECT_EQ(downloaded.GetTripNumber(), logger->Trip());

  // Its document saved, and opened again from the file.
  doctest::TempFolder folder;
  const QString path = QString::fromStdString(folder.Path() + "/dock.lcf");
  ASSERT_TRUE(wiztest::SaveAsDocument(downloaded, path));
  CBrenicDoc saved;
  ASSERT_TRUE(saved.OnOpenDocument(path));
  ASSERT_EQ(saved.LoggerCount(), 1);
  logger->Expect(*saved.Logger(0));
  EXPECT_EQ(saved.Logger(0)->GetTripNumber(), logger->Trip());
}

INSTANTIATE_TEST_SUITE_P(Trips, CollectedAgain,
                         ::testing::Values(CollectedCase{"ALaterTrip", [](CollectedLogger& l) { l.NewTrip(120); }},
                                           CollectedCase{"TheSameTripLonger", [](CollectedLogger& l) { l.LogOn(90); }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoredLoggers, AStationKeepsItsLoggersWhenOneWasNotDownloaded) {
  Use(Type15Station());
  if (HasFatalFailure()) return;
  // On the second port a station whose every logger is downloaded, so that the restart
  // pages are offered whatever the first one's state.
  Station second([] { return std::vector<Stored>{Radio(20, 95, "Radio 4")}; }, 0x22);
  second.Start(kSecondCom, "");
  if (HasFatalFailure()) return;
  SetPorts({kCom, kSecondCom});
  CDownloadWiz wizard;
  wiztest::KeptLoggers kept(wizard);
  CWizPage_GetLocate* search = Search(wizard);
  ASSERT_NE(search, nullptr);
  ASSERT_EQ(search->Tree()->topLevelItemCount(), 2);
  QTreeWidgetItem* first = search->Tree()->topLevelItem(0);
  QTreeWidgetItem* other = search->Tree()->topLevelItem(1);
  if (first->text(1) != QString("8765-4321")) std::swap(first, other);
  ASSERT_EQ(first->text(1), QString("8765-4321"));
  ASSERT_EQ(first->childCount(), 3);
  search->Tree()->Toggle(first);
  search->Tree()->Toggle(first->child(1));
  ASSERT_EQ(CCheckTreeCtrl::GetCheckState(first), 2);
  search->Tree()->Toggle(other);
  QCoreApplication::processEvents();
  ASSERT_NE(Download(wizard), nullptr);
  CWizPage_GetFinish* finish = DeleteBlocks(wizard);
  ASSERT_NE(finish, nullptr);
  ASSERT_EQ(finish->List()->GetItemCount(), 2);
  for (int row = 0; row < 2; ++row) EXPECT_EQ(finish->List()->GetItemText(row, 2), QString("Success")) << row;
  EXPECT_EQ(device_->RecordsHeld(), 3u);
  EXPECT_EQ(second.RecordsHeld(), 0u);
  wizard.Button(CTaskWizard::kIdNext)->click();
  EXPECT_EQ(kept.loggers.size(), 3u);
}

// A station downloaded and emptied, and then the restart run again (Back to the restart
// options, then on): the second run never erases what the user did not download. The
// station collected a logger after the download (and the first run refused to empty it),
// or after the first run emptied it.
class EmptiedAgain : public StoredLoggers, public ::testing::WithParamInterface<bool> {};

TEST_P(EmptiedAgain, TheSecondRunKeepsWhatTheStationCollectedSinceTheDownload) {
  const bool beforeFirstRun = GetParam();
  auto made = std::make_unique<Station>([] { return std::vector<Stored>{Radio(40, 80, "Radio 1"), Radio(25, 90, "Radio 2")}; });
  Station* station = made.get();
  Use(std::move(made));
  if (HasFatalFailure()) return;
  CDownloadWiz wizard;
  wiztest::KeptLoggers kept(wizard);
  ASSERT_NE(FindAndCheck(wizard), nullptr);
  ASSERT_NE(Download(wizard), nullptr);
  const std::vector<uint8_t> collected = Radio(12, 70, "Radio 3").record;
  if (beforeFirstRun) station->Sim().AddRecord(collected);
  CWizPage_GetFinish* finish = DeleteBlocks(wizard);
  ASSERT_NE(finish, nullptr);
  ASSERT_EQ(finish->List()->GetItemCount(), 1);
  EXPECT_EQ(finish->List()->GetItemText(0, 2), QString(beforeFirstRun ? "Failure" : "Success"));
  ASSERT_EQ(station->RecordsHeld(), beforeFirstRun ? 3u : 0u);
  if (!beforeFirstRun) station->Sim().AddRecord(collected);

  wizard.Button(CTaskWizard::kIdBack)->click();
  ASSERT_NE(qobject_cast<CWizPage_GetReset*>(wizard.CurrentPage()), nullptr);
  finish = Restart(wizard);
  ASSERT_NE(finish, nullptr);
  ASSERT_EQ(finish->List()->GetItemCount(), 1);
  EXPECT_EQ(finish->List()->GetItemText(0, 2), QString("Failure"));
  ASSERT_EQ(station->RecordsHeld(), beforeFirstRun ? 3u : 1u);
  EXPECT_EQ(station->Sim().Record(static_cast<uint32_t>(station->RecordsHeld())), collected);
}

INSTANTIATE_TEST_SUITE_P(Collected, EmptiedAgain, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "BeforeTheFirstRun" : "AfterTheFirstRun"); });

TEST_F(StoredLoggers, CancelDuringTheWalkLetsGoOfTheReaderAndItsPort) {
  auto made = std::make_unique<Reader>(11, 4, 1, [] {
    return std::vector<Stored>{Type13(1, 1500, 20), Type13(0, 1500, 40), Type3(1500, 8)};
  });
  Reader* reader = made.get();
  // At its own line rate the walk through its data area lasts until Cancel.
  reader->Pace(simdev::SimulatedReader::kBaudRate);
  Use(std::move(made));
  if (HasFatalFailure()) return;
  wiztest::OpenHandles handles;
  {
    CDownloadWiz wizard;
    wizard.show();
    if (wizard.CurrentIndex() == 0) wizard.Button(CTaskWizard::kIdNext)->click();
    ASSERT_NE(qobject_cast<CWizPage_GetLocate*>(wizard.CurrentPage()), nullptr);
    RunUntil([reader] { return reader->Sim().DataReadCount() >= 2; });
    wizard.Button(CTaskWizard::kIdCancel)->click();
    EXPECT_EQ(wizard.result(), QDialog::Rejected);
  }
  // The abandoned walk stops at its next exchange and lets go of the reader and the
  // loggers it opened.
  RunUntil([] { return CWizardThreads::Instance().RunningCount() == 0; });
  EXPECT_FALSE(CDeviceLease::Instance().IsHeld(CDeviceLease::kPort, kCom));
  RunUntil([&handles] { return handles.Count() == 0; });
  // The port serves the next search at once, which finds everything the reader stores.
  reader->Sim().SetLineRate(0);
  CDownloadWiz again;
  QTreeWidgetItem* entry = Entry(again, Search(again));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->childCount(), 3);
}

// The walk through what a reader stores: a damaged record is left out but counted, and a
// reader that stores nothing is shown crossed.
struct WalkCase {
  const char* name;
  std::function<std::unique_ptr<Reader>()> make;
  size_t damaged;
  std::vector<uint16_t> positions;  // of the stored loggers listed
  uint32_t stored;
};

class ReaderWalk : public StoredLoggers, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(ReaderWalk, CountsEveryRecordTheReaderStores) {
  const WalkCase& c = GetParam();
  std::unique_ptr<Reader> reader = c.make();
  reader->Damage(c.damaged);
  Use(std::move(reader));
  if (HasFatalFailure()) return;
  CDownloadWiz wizard;
  CWizPage_GetLocate* search = Search(wizard);
  QTreeWidgetItem* entry = Entry(wizard, search);
  ASSERT_NE(entry, nullptr);
  const CTaskCommWizDataItem& item = wizard.List().Items()[0];
  EXPECT_EQ(item.StoredCount(), c.stored);
  ASSERT_EQ(entry->childCount(), static_cast<int>(c.positions.size()));
  for (size_t n = 0; n < c.positions.size(); ++n) EXPECT_EQ(item.Children()->Items()[n].m_position, c.positions[n]) << n;
  if (c.stored == 0) {
    EXPECT_EQ(item.CheckState(), 3);
    search->Tree()->Toggle(entry);
    QCoreApplication::processEvents();
    EXPECT_NE(CCheckTreeCtrl::GetCheckState(entry), 1);
    EXPECT_FALSE(wizard.Button(CTaskWizard::kIdNext)->isEnabled());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReaderWalk,
    ::testing::Values(WalkCase{"Empty", [] { return std::make_unique<Reader>(5, 3, 7, [] { return std::vector<Stored>{}; }); },
                               SIZE_MAX, {}, 0},
                      WalkCase{"SecondOfThreeDamaged",
                               [] {
                                 return std::make_unique<Reader>(11, 4, 1, [] {
                                   return std::vector<Stored>{Type3(80, 8), Type4(type4test::kMaps[4], 60, 45, 7), Type13(1, 110, 20)};
                                 });
                               },
                               1, {0, 2}, 3}),
    [](const auto& info) { return std::string(info.param.name); });

struct PasswordCase {
  const char* name;
  std::function<std::unique_ptr<StoringDevice>()> make;
  const char* password;
  std::vector<const char*> answers;  // null: Cancel
  bool checked;
};

class ProtectedDevice : public StoredLoggers, public ::testing::WithParamInterface<PasswordCase> {};

TEST_P(ProtectedDevice, AsksForItsPasswordBeforeItsLoggersCanBeChecked) {
  const PasswordCase& c = GetParam();
  Use(c.make(), c.password);
  if (HasFatalFailure()) return;
  CDownloadWiz wizard;
  wiztest::KeptLoggers kept(wizard);
  size_t asked = 0;
  wizard.m_askPassword = [&](CLogger* device, int, char* buffer, size_t size, QWidget*) {
    EXPECT_EQ(device->ProductType(), device_->Type());
    const char* answer = asked < c.answers.size() ? c.answers[asked] : nullptr;
    ++asked;
    if (answer == nullptr) return false;
    std::strncpy(buffer, answer, size - 1);
    return true;
  };
  CWizPage_GetLocate* search = Search(wizard);
  QTreeWidgetItem* entry = Entry(wizard, search);
  ASSERT_NE(entry, nullptr);
  // The search lists what the device stores without asking.
  EXPECT_EQ(asked, 0u);
  ASSERT_EQ(entry->childCount(), static_cast<int>(device_->Held().size()));

  search->Tree()->Toggle(entry);
  QCoreApplication::processEvents();
  EXPECT_EQ(asked, c.answers.size());
  EXPECT_EQ(CCheckTreeCtrl::GetCheckState(entry), c.checked ? 1 : 0);
  EXPECT_EQ(wizard.Button(CTaskWizard::kIdNext)->isEnabled(), c.checked);
  if (!c.checked) {
    // Nor can one of its loggers be checked on its own: the password is asked again.
    search->Tree()->Toggle(entry->child(0));
    QCoreApplication::processEvents();
    EXPECT_EQ(CCheckTreeCtrl::GetCheckState(entry->child(0)), 0);
    EXPECT_EQ(asked, c.answers.size() + 1);
    return;
  }
  ASSERT_NE(Download(wizard), nullptr);
  wizard.Button(CTaskWizard::kIdNext)->click();
  wizard.Button(CTaskWizard::kIdNext)->click();
  EXPECT_EQ(wizard.result(), QDialog::Accepted);
  ExpectValues(kept.loggers, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ProtectedDevice,
    ::testing::Values(PasswordCase{"ReaderRight", Type11Reader, "Dock4", {"dock4"}, true},
                      PasswordCase{"ReaderWrongThenRight", Type11Reader, "Dock4", {"Dock5", "DOCK4"}, true},
                      PasswordCase{"ReaderThreeWrong", Type11Reader, "Dock4", {"a", "b", "c"}, false},
                      PasswordCase{"ReaderCancelled", Type11Reader, "Dock4", {nullptr}, false},
                      PasswordCase{"StationWrongThenRight", Type15Station, "7D4K", {"7D4J", "7D4K"}, true},
                      PasswordCase{"StationCancelled", Type15Station, "7D4K", {nullptr}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the families beyond the default ones ----

constexpr unsigned kThirdCom = 79;

// The type-7 instrument's readings as the program keeps them: Celsius to a tenth.
Channels Type7Expected() {
  Channels out(1);
  for (const simdev::Type7Reading& r : type7test::Readings())
    out[0].push_back(doctest::RoundExactToTenths(type7test::CelsiusOfTenthsF(r.tenthsF)));
  return out;
}

TEST_F(StoredLoggers, FamiliesChosenOnTheProductsPageAreFoundAndDownloaded) {
  // A new user's product list: every family the library serves, the default ones checked.
  std::vector<uint32_t> entries;
  const std::vector<uint32_t>& defaults = CAppSettings::DefaultProductTypes();
  for (uint32_t type : CAppSettings::OfferedProductTypes())
    entries.push_back(CAppSettings::MakeProductEntry(type, std::find(defaults.begin(), defaults.end(), type) != defaults.end()));
  settings_->SetCommProducts(static_cast<uint32_t>(entries.size()), entries.data());
  {
    // The user checks types 4, 7 and 9 and unchecks the others.
    CMyPropertySheet sheet(9001);
    sheet.AddPage(new COptionsProductsPropPage);
    sheet.show();
    auto* list = sheet.findChild<CCheckListCtrl*>(QString::number(COptionsProductsPropPage::kList));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetItemCount(), static_cast<int>(entries.size()));
    // Checked first: the page keeps the last checked family checked.
    for (bool wanted : {true, false}) {
      for (int row = 0; row < list->GetItemCount(); ++row) {
        const auto type = static_cast<uint32_t>(list->GetItemData(row));
        const bool chosen = type == 4 || type == 7 || type == 9;
        if (chosen == wanted && chosen != (list->GetCheckState(row) == kCheckChecked)) list->Toggle(row);
      }
    }
    ASSERT_TRUE(sheet.Apply());
  }
  ASSERT_EQ(settings_->m_identifyOrder, (std::vector<uint32_t>{4, 7, 9}));

  // A type-4 logger, a type-9 reader with two stored loggers and a type-7 instrument.
  ASSERT_TRUE(a5test::UseQuickProfiles());
  const type4test::Map& map = type4test::kMaps[3];
  simdev::A5Logger type4(kCom, type4test::LayoutOf(map));
  type4.SetLineRate(0);
  Channels type4Expected(1);
  Type4Memory(map, 75, 40, type4, type4Expected[0]);
  type4.SetClock(a5test::Minutes(2020, 2024, 5, 2, 9, 0), 12);
  type4.SetStart(type4test::Header().startMinutes);
  type4.Start();
  device_ = Type9Reader();
  device_->Start(kSecondCom, "");
  ASSERT_EQ(SetStoredProfile(type7test::QuickProfile(), 7, COMM_KIND_SERIAL), 1);
  simdev::Type7Instrument type7(kThirdCom);
  type7.SetPacing(false);
  type7test::SetUpInstrument(type7);
  type7.Start();
  if (HasFatalFailure()) return;
  SetPorts({kCom, kSecondCom, kThirdCom});

  CDownloadWiz wizard;
  wiztest::KeptLoggers kept(wizard);
  // The instrument's user logs on at the third try: an unknown name, a wrong password
  // (they are case-sensitive), then right (names are not).
  const std::vector<std::pair<const char*, const char*>> answers = {{"Nobody", "Secret1"}, {"Anna", "secret1"}, {"anna", "Secret1"}};
  size_t asked = 0;
  wizard.m_askLogOn = [&](CLogger* device, char* name, size_t nameSize, char* password, size_t passwordSize, QWidget*) {
    EXPECT_EQ(device->ProductType(), 7u);
    if (asked >= answers.size()) return false;
    std::strncpy(name, answers[asked].first, nameSize - 1);
    std::strncpy(password, answers[asked].second, passwordSize - 1);
    ++asked;
    return true;
  };
  wizard.m_askPassword = [](CLogger*, int, char*, size_t, QWidget*) {
    ADD_FAILURE() << "no device password is asked";
    return false;
  };
  CWizPage_GetLocate* search = Search(wizard);
  ASSERT_NE(search, nullptr);
  ASSERT_EQ(wizard.List().Items().size(), 3u);
  ASSERT_EQ(search->Tree()->topLevelItemCount(), 3);
  QTreeWidgetItem* entries4 = nullptr;
  QTreeWidgetItem* entry7 = nullptr;
  QTreeWidgetItem* entry9 = nullptr;
  for (int i = 0; i < 3; ++i) {
    QTreeWidgetItem* entry = search->Tree()->topLevelItem(i);
    const CTaskCommWizDataItem* item = nullptr;
    for (const CTaskCommWizDataItem& candidate : wizard.List().Items()) {
      if (QString::fromStdString(candidate.Device()->GetSerialNumberText()) == entry->text(1)) item = &candidate;
    }
    ASSERT_NE(item, nullptr) << i;
    (item->GetProductType() == 4 ? entries4 : item->GetProductType() == 7 ? entry7 : entry9) = entry;
  }
  ASSERT_TRUE(entries4 != nullptr && entry7 != nullptr && entry9 != nullptr);
  // The logger is checked by the search; the instrument waits for its user.
  EXPECT_EQ(CCheckTreeCtrl::GetCheckState(entries4), 1);
  EXPECT_EQ(CCheckTreeCtrl::GetCheckState(entry7), 0);
  EXPECT_EQ(asked, 0u);
  search->Tree()->Toggle(entry9);
  search->Tree()->Toggle(entry7);
  QCoreApplication::processEvents();
  EXPECT_EQ(asked, 3u);
  EXPECT_EQ(CCheckTreeCtrl::GetCheckState(entry7), 1);
  EXPECT_EQ(CCheckTreeCtrl::GetCheckState(entry9), 1);

  CWizPage_GetProgress* progress = Download(wizard);
  ASSERT_NE(progress, nullptr);
  for (int i = 0; i < progress->Tree()->topLevelItemCount(); ++i)
    EXPECT_EQ(CCheckTreeCtrl::GetCheckState(progress->Tree()->topLevelItem(i)), 9) << i;
  while (wizard.isVisible()) {
    const int16_t page = wizard.CurrentIndex();
    wizard.Button(CTaskWizard::kIdNext)->click();
    QCoreApplication::processEvents();
    ASSERT_TRUE(!wizard.isVisible() || wizard.CurrentIndex() != page);
  }
  EXPECT_EQ(wizard.result(), QDialog::Accepted);

  // Every value of every logger, each found by its type and reading count.
  std::vector<std::pair<uint32_t, Channels>> expected = {{4, type4Expected}, {7, Type7Expected()}};
  for (const Stored& stored : device_->Held()) expected.emplace_back(4, stored.celsius);
  ASSERT_EQ(kept.loggers.size(), expected.size());
  for (const auto& [type, channels] : expected) {
    CLogger* logger = nullptr;
    for (CLogger* candidate : kept.loggers) {
      if (candidate->ProductType() == type && candidate->ReadingCount() == channels[0].size()) logger = candidate;
    }
    ASSERT_NE(logger, nullptr) << type << " " << channels[0].size();
    const CHANNEL_DATA* data = logger->ChannelData(0);
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->count, channels[0].size());
    const auto* readings = static_cast<const READING_RECORD*>(data->entries);
    for (size_t i = 0; i < channels[0].size(); ++i) {
      const double value = readings[i].value;
      ASSERT_NEAR(value, channels[0][i], 1e-9) << type << " reading " << i;
    }
  }
}

// Two instruments with the same users: the user who logged on at the first is logged on
// at the second without asking, unless every device must be given its own.
class TwoInstruments : public StoredLoggers, public ::testing::WithParamInterface<bool> {};

TEST_P(TwoInstruments, AUserLoggedOnOnceIsReusedUnlessIndividual) {
  const bool individual = GetParam();
  if (individual)
    settings_->m_wFlags |= CAppSettings::kIndividualPasswords;
  else
    settings_->m_wFlags &= static_cast<uint16_t>(~CAppSettings::kIndividualPasswords);
  ASSERT_EQ(SetStoredProfile(type7test::QuickProfile(), 7, COMM_KIND_SERIAL), 1);
  std::vector<std::unique_ptr<simdev::Type7Instrument>> sims;
  for (unsigned com : {kCom, kSecondCom}) {
    sims.push_back(std::make_unique<simdev::Type7Instrument>(com));
    sims.back()->SetPacing(false);
    type7test::SetUpInstrument(*sims.back());
    const uint8_t serial[4] = {0, 0, 0x70, static_cast<uint8_t>(com)};
    sims.back()->SetSerial(serial);
    sims.back()->Start();
  }
  settings_->m_identifyOrder = {7};
  SetPorts({kCom, kSecondCom});
  CDownloadWiz wizard;
  wiztest::KeptLoggers kept(wizard);
  int asked = 0;
  wizard.m_askLogOn = [&asked](CLogger*, char* name, size_t nameSize, char* password, size_t passwordSize, QWidget*) {
    ++asked;
    std::strncpy(name, "Bob", nameSize - 1);
    std::strncpy(password, "bob", passwordSize - 1);
    return true;
  };
  CWizPage_GetLocate* search = Search(wizard);
  ASSERT_NE(search, nullptr);
  ASSERT_EQ(search->Tree()->topLevelItemCount(), 2);
  for (int i = 0; i < 2; ++i) {
    search->Tree()->Toggle(search->Tree()->topLevelItem(i));
    QCoreApplication::processEvents();
    EXPECT_EQ(CCheckTreeCtrl::GetCheckState(search->Tree()->topLevelItem(i)), 1) << i;
  }
  EXPECT_EQ(asked, individual ? 2 : 1);
  CWizPage_GetProgress* progress = Download(wizard);
  ASSERT_NE(progress, nullptr);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(CCheckTreeCtrl::GetCheckState(progress->Tree()->topLevelItem(i)), 9) << i;
}

INSTANTIATE_TEST_SUITE_P(Passwords, TwoInstruments, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Individual" : "Shared"); });

}  // namespace
