/*
 * Checks how CAppSettings loads, repairs and saves the program's settings. The fixture resets the
 * registry and makes a new temporary folder for each test, and Prepare replaces the questions put
 * to the machine with fixed answers. The usual path is to store raw values, Load, inspect or
 * change the fields, Save, and then read the raw values or Load a second object. Save writes a
 * group of settings only when its change mark is set, but writes the two languages regardless.
 * Recent files, the main window and the docking state have their own load and save calls and need
 * no Load first.
 */
#include "program/binding/app_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include <stdlib.h>

#include "platform/clock.h"
#include "tests/program/binding/binding_test_support.h"

namespace {

using Ports = std::vector<uint16_t>;

class AppSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The reset comes before each test, so values left by an earlier one cannot reach it.
    bindtest::ResetProgramRegistry();
    // mkdtemp overwrites the six X characters in place, so the template must be a writable string
    // and not a literal.
    std::string templ = (std::filesystem::temp_directory_path() / "velmora-personal-XXXXXX").string();
    personal_ = ::mkdtemp(templ.data());
  }
  // This also removes the data folder that Load creates inside the temporary one.
  void TearDown() override { std::filesystem::remove_all(personal_); }

  // Settings on a machine with the given serial ports, a metric locale and a user
  // language of English (US).
  void Prepare(CAppSettings& s, Ports ports) {
    // Must run before Load, which asks these hooks. The port list is captured by value because the
    // parameter is gone by the time the hook is called. The folder hook keeps a pointer to the
    // fixture, so the settings object must not outlive the test.
    s.m_probePorts = [ports] { return ports; };
    s.m_personalFolder = [this] { return personal_.string(); };
    s.m_localeTemperatureScale = [] { return uint16_t{1}; };
    s.m_userLanguage = [] { return uint16_t{0x0409}; };
  }

  // Keeps the order of the list, since that order is part of what the tests compare.
  static std::vector<uint32_t> Types(const CAppSettings& s) {
    std::vector<uint32_t> types;
    for (uint32_t e : s.m_products) types.push_back(CAppSettings::ProductTypeOf(e));
    return types;
  }
  static std::vector<bool> Enabled(const CAppSettings& s) {
    std::vector<bool> enabled;
    for (uint32_t e : s.m_products) enabled.push_back((e & CAppSettings::kProductEnabled) != 0);
    return enabled;
  }

  std::filesystem::path personal_;
};

TEST_F(AppSettingsTest, EmptyRegistryGivesTheDefaults) {
  CAppSettings s;
  Prepare(s, {1, 3});
  s.Load();
  // The mask covers bits 0 to 7 and 9, and 0x2F8 is 0xF8 plus 0x200. The change mark comes from
  // Load choosing a preferred port by itself: with an empty registry and no ports, a later test
  // finds the mark clear.
  EXPECT_EQ(s.m_wFlags & 0x2FF, 0x2F8 | CAppSettings::kChanged);  // bits 3-7 and 9, changed
  EXPECT_EQ(s.m_wFlags & (CAppSettings::kFirstTimeOver | CAppSettings::kUseDaylightTime), 0);
  EXPECT_EQ(s.m_wTempScale, 1);
  EXPECT_EQ(s.m_wRecentFileCount, 9);
  EXPECT_EQ(s.m_wSensorAxisRatio, 35);
  EXPECT_EQ(s.m_dwDefaultDocViewType, 0x101u);
  EXPECT_EQ(s.m_dwDefaultGraphViewType, 0x201u);
  EXPECT_EQ(s.m_dwDateFormat, 1u);
  EXPECT_EQ(s.m_dwTimeFormat, 0u);
  EXPECT_EQ(s.m_nLastTipOfDay, 1);
  EXPECT_EQ(s.m_nShelfLifeSelection, -1);
  // Every type the library serves is offered; the default eight are searched for.
  EXPECT_EQ(Types(s), (std::vector<uint32_t>{10, 2, 5, 1, 11, 3, 14, 15, 4, 7, 9, 13}));
  // The search list holds just the enabled types, in list order, so 4, 7, 9 and 13 are offered
  // above but are missing here.
  EXPECT_EQ(s.m_identifyOrder, (std::vector<uint32_t>{10, 2, 5, 1, 11, 3, 14, 15}));
  ASSERT_EQ(s.m_ports.size(), 2u);
  // With no port stored, the first one found becomes the preferred port. It does not count as a
  // missing usual port, because none was ever recorded.
  EXPECT_TRUE(CAppSettings::IsPreferredPort(s.m_ports[0]));
  EXPECT_EQ(CAppSettings::PortNumberOf(s.m_ports[0]), 1);
  EXPECT_FALSE(CAppSettings::IsPreferredPort(s.m_ports[1]));
  EXPECT_EQ(s.m_wFlags & CAppSettings::kUsualPortMissing, 0);
  auto folder = personal_ / "My Logger Data";
  EXPECT_EQ(s.m_fileLocation, folder.string());
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_STREQ(s.m_dataViewFont.lfFaceName, "SYSTEM");
  // A negative height in a LOGFONT asks for a character height, not a cell height.
  EXPECT_EQ(s.m_dataViewFont.lfHeight, -10);
  EXPECT_EQ(s.m_dataViewFont.lfWeight, 400);
  EXPECT_EQ(s.m_wDisplayLanguage, 0x0409);
  EXPECT_EQ(s.m_wPrintLanguage, 0x0409);
}

TEST_F(AppSettingsTest, StoredValuesAreFixedUpAtLoad) {
  // Each row sets exactly one of the three member pointers, matching the width of its field.
  // Values out of range fall back: a ratio of 101 gives 35 while 100 is still allowed, and scale 4
  // gives the locale's 1. A recent file count of 0x10004 keeps only its low 16 bits, 4. Graph view
  // 0x101 is the default document view type, so it is replaced with 0x201.
  struct Case {
    const char* name;
    uint32_t stored;
    uint32_t CAppSettings::*field32;
    uint16_t CAppSettings::*field16;
    int32_t CAppSettings::*fieldI;
    int64_t expected;
  } cases[] = {
      {"SensorAxisRatio", 101, nullptr, &CAppSettings::m_wSensorAxisRatio, nullptr, 35},
      {"SensorAxisRatio", 100, nullptr, &CAppSettings::m_wSensorAxisRatio, nullptr, 100},
      {"LastTipOfDay", 0, nullptr, nullptr, &CAppSettings::m_nLastTipOfDay, 1},
      {"LastTipOfDay", 65536, nullptr, nullptr, &CAppSettings::m_nLastTipOfDay, 1},
      {"LastTipOfDay", 65537, nullptr, nullptr, &CAppSettings::m_nLastTipOfDay, 1},
      {"LastTipOfDay", 7, nullptr, nullptr, &CAppSettings::m_nLastTipOfDay, 7},
      {"DefaultGraphViewType", 0x101, &CAppSettings::m_dwDefaultGraphViewType, nullptr, nullptr, 0x201},
      {"DefaultGraphViewType", 0x202, &CAppSettings::m_dwDefaultGraphViewType, nullptr, nullptr, 0x202},
      {"DefaultGraphViewType", 0x401, &CAppSettings::m_dwDefaultGraphViewType, nullptr, nullptr, 0x401},
      {"TemperatureScale", 4, nullptr, &CAppSettings::m_wTempScale, nullptr, 1},
      {"TemperatureScale", 3, nullptr, &CAppSettings::m_wTempScale, nullptr, 3},
      {"TemperatureScale", 8, nullptr, &CAppSettings::m_wTempScale, nullptr, 8},
      {"RecentFileCount", 0x10004, nullptr, &CAppSettings::m_wRecentFileCount, nullptr, 4},
      {"DisplayLanguage", 0x0411, nullptr, &CAppSettings::m_wDisplayLanguage, nullptr, 2057},
      {"DisplayLanguage", 0x0C09, nullptr, &CAppSettings::m_wDisplayLanguage, nullptr, 0x0C09},
  };
  for (const Case& c : cases) {
    // Each row starts from an empty registry, so the value stored by the row before cannot affect
    // it.
    bindtest::ResetProgramRegistry();
    bindtest::SettingsKey().SetDWord(c.name, c.stored);
    CAppSettings s;
    Prepare(s, {});
    s.Load();
    // Widening to a signed 64-bit value lets fields of three types be compared with one expected
    // column.
    int64_t actual = c.field32 ? static_cast<int64_t>(s.*c.field32)
                     : c.field16 ? static_cast<int64_t>(s.*c.field16)
                                 : static_cast<int64_t>(s.*c.fieldI);
    EXPECT_EQ(actual, c.expected) << c.name << " = " << c.stored;
  }
}

TEST_F(AppSettingsTest, PrintLanguageDefaultsToTheDisplayLanguage) {
  // Only the display language is stored, so the print language must follow it and not the user
  // language 0x0409 from Prepare.
  bindtest::SettingsKey().SetDWord("DisplayLanguage", 0x0407);
  CAppSettings s;
  Prepare(s, {});
  s.LoadLanguages();
  EXPECT_EQ(s.m_wDisplayLanguage, 0x0407);
  EXPECT_EQ(s.m_wPrintLanguage, 0x0407);
}

TEST_F(AppSettingsTest, YesNoSettingsCompareExactly) {
  plat::RegistryKey raw = bindtest::SettingsKey();
  // Neither spelling is recognised, so both settings keep their defaults: individual passwords on,
  // daylight time off.
  raw.SetString("IndividualPasswords", "No");
  raw.SetString("UseDaylightTime", "YES");
  CAppSettings s;
  Prepare(s, {});
  s.Load();
  EXPECT_NE(s.m_wFlags & CAppSettings::kIndividualPasswords, 0);
  EXPECT_EQ(s.m_wFlags & CAppSettings::kUseDaylightTime, 0);

  raw.SetString("IndividualPasswords", "no");
  raw.SetString("UseDaylightTime", "yes");
  // The same object is loaded again, so Load must set and clear these flags afresh and not build
  // on the earlier result.
  s.Load();
  EXPECT_EQ(s.m_wFlags & CAppSettings::kIndividualPasswords, 0);
  EXPECT_NE(s.m_wFlags & CAppSettings::kUseDaylightTime, 0);
}

TEST_F(AppSettingsTest, StoredProductListKeepsItsOrderDropsUnknownTypesAndGainsTheMissingOnes) {
  plat::RegistryKey raw = bindtest::SettingsKey();
  // Bit 16 of an entry means enabled and the type sits below it: 0x10063 is 0x10000 + 99.
  raw.SetDWord("Comm.Product1", 0x10003);  // 3, enabled
  raw.SetDWord("Comm.Product2", 0x10063);  // 99, enabled: unknown
  raw.SetDWord("Comm.Product3", 0x00002);  // 2, disabled
  CAppSettings s;
  Prepare(s, {});
  s.Load();
  // The stored 3 and 2 keep their places and 99 is dropped. The rest follow in default order: 10,
  // 5, 1, 11, 14 and 15 enabled, then 4, 7, 9 and 13 disabled.
  EXPECT_EQ(Types(s), (std::vector<uint32_t>{3, 2, 10, 5, 1, 11, 14, 15, 4, 7, 9, 13}));
  EXPECT_EQ(Enabled(s), (std::vector<bool>{true, false, true, true, true, true, true, true, false, false, false, false}));
  // Type 2 is still in the product list, but it is disabled, so it is not searched for.
  EXPECT_EQ(s.m_identifyOrder, (std::vector<uint32_t>{3, 10, 5, 1, 11, 14, 15}));

  bindtest::ResetProgramRegistry();
  plat::RegistryKey again = bindtest::SettingsKey();
  again.SetDWord("Comm.Product1", 5);
  again.SetDWord("Comm.Product2", 1);
  s.Load();
  // Every stored entry disabled: the first one is enabled; the added types come enabled.
  EXPECT_EQ(Types(s), (std::vector<uint32_t>{5, 1, 10, 2, 11, 3, 14, 15, 4, 7, 9, 13}));
  // Type 1 stays disabled as stored; only the first entry, 5, is switched on.
  EXPECT_EQ(Enabled(s), (std::vector<bool>{true, false, true, true, true, true, true, true, false, false, false, false}));
}

TEST_F(AppSettingsTest, PreferredPortComesFromTheRegistryWhenThePortIsPresent) {
  // When the stored COM3 is absent, the first port present takes over, and that new choice marks
  // the settings as changed. With no ports the usual one is still reported missing, but nothing
  // was chosen, so nothing is marked.
  struct Case {
    Ports machine;
    uint16_t preferred;  // 0: no port at all
    bool usualMissing;
    bool changed;
  } cases[] = {
      {{1, 3}, 3, false, false},
      {{1}, 1, true, true},
      {{}, 0, true, false},
  };
  for (const Case& c : cases) {
    bindtest::ResetProgramRegistry();
    plat::RegistryKey raw = bindtest::SettingsKey();
    raw.SetDWord("Comm.Port", 1);
    // 0x10103 is 0x10000 for preferred, 0x100 for serial and 3 for the number.
    raw.SetDWord("Comm.Port1", 0x10103);  // serial, COM3, preferred
    CAppSettings s;
    Prepare(s, c.machine);
    s.Load();
    // The three rows have 2, 1 and 0 ports, so the count is enough to tell which row failed.
    SCOPED_TRACE(c.machine.size());
    ASSERT_EQ(s.m_ports.size(), c.machine.size());
    for (size_t i = 0; i < s.m_ports.size(); ++i) {
      EXPECT_EQ(CAppSettings::PortNumberOf(s.m_ports[i]), c.machine[i]);
      EXPECT_EQ(CAppSettings::PortKindOf(s.m_ports[i]), CAppSettings::kPortSerial);
      EXPECT_EQ(CAppSettings::IsPreferredPort(s.m_ports[i]), c.machine[i] == c.preferred);
    }
    EXPECT_EQ((s.m_wFlags & CAppSettings::kUsualPortMissing) != 0, c.usualMissing);
    EXPECT_EQ((s.m_wFlags & CAppSettings::kNoSerialPort) != 0, c.machine.empty());
    EXPECT_EQ((s.m_wFlags & CAppSettings::kChanged) != 0, c.changed);
  }
}

TEST_F(AppSettingsTest, PortsAbove255KeepTheirWholeNumber) {
  {
    CAppSettings s;
    Prepare(s, {255, 256});
    s.Load();
    s.m_ports = {CAppSettings::MakePortEntry(1, 255, false), CAppSettings::MakePortEntry(1, 256, true)};
    // Without the mark Save would skip the ports, and the raw values read below would not be
    // there.
    s.m_wFlags |= CAppSettings::kChanged;
    s.Save();
  }
  uint32_t value = 0;
  bindtest::SettingsKey().QueryDWord("Comm.Port2", value);
  // The number is split: 256 is 0x100, so its low byte 0 stays at the bottom and its high byte 1
  // moves up to bit 24. Together with 0x10000 and 0x100 this gives 0x01010100.
  EXPECT_EQ(value, 0x01010100u);  // low byte 0, serial, preferred, high byte 1
  bindtest::SettingsKey().QueryDWord("Comm.Port1", value);
  EXPECT_EQ(value, 0x1FFu);  // below 256 the stored form is what it always was
  CAppSettings s;
  Prepare(s, {255, 256});
  s.Load();
  ASSERT_EQ(s.m_ports.size(), 2u);
  EXPECT_EQ(CAppSettings::PortNumberOf(s.m_ports[1]), 256);
  EXPECT_TRUE(CAppSettings::IsPreferredPort(s.m_ports[1]));
  EXPECT_FALSE(CAppSettings::IsPreferredPort(s.m_ports[0]));
  // Finding the preferred port again shows that 256 was read back whole and not as 0, and so Load
  // had nothing to repair.
  EXPECT_EQ(s.m_wFlags & (CAppSettings::kUsualPortMissing | CAppSettings::kChanged), 0);
}

TEST_F(AppSettingsTest, WizardRecordsReadTheirDefaultsAndAreWrittenOnlyWhenMarked) {
  CAppSettings s;
  Prepare(s, {});
  s.Load();
  // Each wizard keeps its choices and its change mark in one 16-bit word, so comparing the whole
  // word also proves that the mark is clear.
  EXPECT_EQ(s.m_wProgramSettings, CAppSettings::kRecordPrompt | CAppSettings::kProgramUpgradeData);
  EXPECT_EQ(s.m_wRearmSettings, CAppSettings::kRecordPrompt);
  EXPECT_EQ(s.m_wScanSettings, CAppSettings::kRecordPrompt);
  EXPECT_EQ(s.m_wSyncTripSettings, CAppSettings::kRecordPrompt);
  EXPECT_EQ(s.m_wSensorConfigSettings, 0);
  EXPECT_FALSE(s.AnyChangeMark());

  // Only the marked records are written; each mark is cleared by its save.
  s.m_wProgramSettings = CAppSettings::kProgramAutoExpand | CAppSettings::kRecordChanged;
  // This record has a change mark of its own, not the kRecordChanged used for the program record.
  s.m_wSensorConfigSettings = CAppSettings::kMultibitInline | CAppSettings::kSensorConfigChanged;
  s.m_wScanSettings = 0;  // changed without its mark: not written
  EXPECT_TRUE(s.AnyChangeMark());
  s.Save();
  EXPECT_FALSE(s.AnyChangeMark());
  EXPECT_TRUE(bindtest::StoredNames("Scan").empty());
  std::string text;
  bindtest::SettingsKey("Program").QueryString("Prompt", text);
  // The assignment above replaced the whole word and left out the prompt bit, so it is stored as
  // "no".
  EXPECT_EQ(text, "no");
  bindtest::SettingsKey("Program").QueryString("Logger.Sensor.AutoExpand", text);
  EXPECT_EQ(text, "yes");
  bindtest::SettingsKey("SensorConfig").QueryString("MultibitSettingsInline", text);
  EXPECT_EQ(text, "yes");

  CAppSettings again;
  Prepare(again, {});
  again.Load();
  // The prompt and upgrade bits, both on by default, stay off because "no" was stored for them.
  // Without stored values they would come back.
  EXPECT_EQ(again.m_wProgramSettings, CAppSettings::kProgramAutoExpand);
  EXPECT_EQ(again.m_wSensorConfigSettings, CAppSettings::kMultibitInline);
  // The unmarked edit to 0 was never stored, so the default returns.
  EXPECT_EQ(again.m_wScanSettings, CAppSettings::kRecordPrompt);
}

TEST_F(AppSettingsTest, SavingWithoutAChangeWritesOnlyTheLanguages) {
  CAppSettings s;
  Prepare(s, {});
  s.Load();
  // Relies on Prepare giving no ports. With a port present, Load would pick a preferred one and
  // set the mark itself.
  ASSERT_EQ(s.m_wFlags & CAppSettings::kChanged, 0);
  s.Save();
  std::vector<std::string> names = bindtest::StoredNames("Settings");
  // Sorted so that the comparison does not depend on the order in which the names are listed.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"DisplayLanguage", "PrintLanguage"}));
  EXPECT_TRUE(bindtest::StoredNames("Settings\\Fonts").empty());
}

TEST_F(AppSettingsTest, ChangedValuesRoundTripThroughTheRegistryFiles) {
  {
    CAppSettings s;
    Prepare(s, {2, 5});
    s.Load();
    // Clears two flags that are on by default and sets one that is off, so a flag that was not
    // stored would show up after loading. The cast is there because the bit operations work in
    // int.
    s.m_wFlags = static_cast<uint16_t>((s.m_wFlags & ~(CAppSettings::kStatusBar | CAppSettings::kIndividualPasswords)) |
                                       CAppSettings::kUseDaylightTime | CAppSettings::kChanged);
    s.m_wTempScale = 2;
    s.m_wSensorAxisRatio = 60;
    s.m_wRecentFileCount = 4;
    s.m_dwDateFormat = 0;
    std::strcpy(s.m_szCustomDateFormat, "yyyy-MM-dd");
    s.m_fileLocation = (personal_ / "elsewhere").string();
    // A whole list, its last entry (beyond the default eight) chosen.
    std::vector<uint32_t> products = {CAppSettings::MakeProductEntry(15, true), CAppSettings::MakeProductEntry(2, false)};
    // With the entries around it this makes twelve, one for each known type, so Load has nothing
    // to add and the order must come back unchanged.
    for (uint32_t type : {10, 5, 1, 11, 3, 14}) products.push_back(CAppSettings::MakeProductEntry(type, true));
    for (uint32_t type : {4, 7, 9}) products.push_back(CAppSettings::MakeProductEntry(type, false));
    products.push_back(CAppSettings::MakeProductEntry(13, true));
    s.SetCommProducts(static_cast<uint32_t>(products.size()), products.data());
    s.m_ports = {CAppSettings::MakePortEntry(1, 2, false), CAppSettings::MakePortEntry(1, 5, true)};
    std::strcpy(s.m_dataViewFont.lfFaceName, "Liberation Mono");
    s.m_dataViewFont.lfHeight = -12;
    s.Save();
    // Save clears the mark, so a second Save without further edits would write only the languages.
    EXPECT_EQ(s.m_wFlags & CAppSettings::kChanged, 0);
  }
  plat::RegistryKey raw = bindtest::SettingsKey();
  std::string text;
  EXPECT_EQ(raw.QueryString("IndividualPasswords", text), plat::RegStatus::Ok);
  EXPECT_EQ(text, "no");
  EXPECT_EQ(raw.QueryString("UseDaylightTime", text), plat::RegStatus::Ok);
  EXPECT_EQ(text, "yes");
  uint32_t value = 0;
  raw.QueryDWord("Comm.Port2", value);
  // 0x10105 is preferred, serial and COM5; below, 0x1000F is type 15 with the enabled bit.
  EXPECT_EQ(value, 0x10105u);
  raw.QueryDWord("Comm.Product1", value);
  EXPECT_EQ(value, 0x1000Fu);

  CAppSettings s;
  Prepare(s, {2, 5});
  s.Load();
  EXPECT_EQ(s.m_wFlags & CAppSettings::kStatusBar, 0);
  EXPECT_EQ(s.m_wFlags & CAppSettings::kIndividualPasswords, 0);
  EXPECT_NE(s.m_wFlags & CAppSettings::kUseDaylightTime, 0);
  // No first-run step ran, so the first run is not over just because settings were saved.
  EXPECT_EQ(s.m_wFlags & CAppSettings::kFirstTimeOver, 0);
  EXPECT_EQ(s.m_wTempScale, 2);
  EXPECT_EQ(s.m_wSensorAxisRatio, 60);
  EXPECT_EQ(s.m_wRecentFileCount, 4);
  EXPECT_EQ(s.m_dwDateFormat, 0u);
  EXPECT_STREQ(s.m_szCustomDateFormat, "yyyy-MM-dd");
  EXPECT_EQ(s.m_fileLocation, (personal_ / "elsewhere").string());
  EXPECT_EQ(Types(s), (std::vector<uint32_t>{15, 2, 10, 5, 1, 11, 3, 14, 4, 7, 9, 13}));
  // Type 2 is left out although it stands second, and 13 is searched for although it is off by
  // default. The enabled bit decides, not membership in the default eight.
  EXPECT_EQ(s.m_identifyOrder, (std::vector<uint32_t>{15, 10, 5, 1, 11, 3, 14, 13}));
  ASSERT_EQ(s.m_ports.size(), 2u);
  EXPECT_FALSE(CAppSettings::IsPreferredPort(s.m_ports[0]));
  EXPECT_TRUE(CAppSettings::IsPreferredPort(s.m_ports[1]));
  // The stored preferred port, 5, is among the ports present, so Load makes no choice of its own
  // and sets no mark.
  EXPECT_EQ(s.m_wFlags & CAppSettings::kChanged, 0);
  EXPECT_STREQ(s.m_dataViewFont.lfFaceName, "Liberation Mono");
  EXPECT_EQ(s.m_dataViewFont.lfHeight, -12);

  // Once the first-run steps have run, that is kept.
  s.m_wFlags |= CAppSettings::kFirstTimeOver | CAppSettings::kChanged;
  // The flag is stored only because the change mark was set along with it.
  s.Save();
  CAppSettings again;
  Prepare(again, {2, 5});
  again.Load();
  EXPECT_NE(again.m_wFlags & CAppSettings::kFirstTimeOver, 0);
}

TEST_F(AppSettingsTest, RecentFilesKeepTheirPlacesAndSavingClearsThePlacesAfterTheList) {
  plat::RegistryKey raw = bindtest::SettingsKey("Recent File List");
  raw.SetString("File1", "/data/a.lcf");
  raw.SetString("File2", "");
  raw.SetString("File3", "/data/c.lcf");
  raw.SetString("File4", "/data/d.lcf");
  CAppSettings s;
  // The limit counts places, not files found. The empty File2 is skipped but uses up a place, so
  // File4 is not read to fill the gap.
  EXPECT_EQ(s.LoadRecentFiles(3), (QStringList{"/data/a.lcf", "/data/c.lcf"}));  // File4 is past 3
  EXPECT_TRUE(s.LoadRecentFiles(0).isEmpty());

  // Two files for three places: File1 and File2 are written, the old File3 is removed, and File4
  // lies outside the range and stays.
  s.SaveRecentFiles({"/data/new.lcf", "/data/a.lcf"}, 3);
  std::vector<std::string> names = bindtest::StoredNames("Recent File List");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"File1", "File2", "File4"}));  // only places 1 to 3 are the list's
  // The gap at File3 is passed over, so File4 follows directly as the third result.
  EXPECT_EQ(s.LoadRecentFiles(4), (QStringList{"/data/new.lcf", "/data/a.lcf", "/data/d.lcf"}));
}

TEST_F(AppSettingsTest, MainWindowPlacementAndDockingStateRoundTrip) {
  CAppSettings s;
  EXPECT_FALSE(s.LoadMainWindowRect().has_value());
  EXPECT_TRUE(s.LoadMainWindowMaximised(true));  // nothing stored: the caller's word
  EXPECT_FALSE(s.LoadMainWindowMaximised(false));
  EXPECT_TRUE(s.LoadDockingState().isEmpty());

  s.SaveMainWindow(QRect(-20, 30, 640, 420), true);
  plat::RegistryKey main = bindtest::SettingsKey("Main");
  std::string window;
  uint32_t show = 0;
  main.QueryString("Window", window);
  main.QueryDWord("Show", show);
  // The edges are left plus width and top plus height: -20 + 640 = 620 and 30 + 420 = 450. QRect's
  // own right() and bottom() would give one less.
  EXPECT_EQ(window, "-20,30,620,450");  // right and bottom just outside
  EXPECT_EQ(show, 3u);
  EXPECT_EQ(s.LoadMainWindowRect(), QRect(-20, 30, 640, 420));
  // Once a value is stored it overrides the caller's fallback.
  EXPECT_TRUE(s.LoadMainWindowMaximised(false));

  struct Case {
    const char* stored;
    // Four numbers are needed, decimal or with a 0x prefix. Anything else gives no rectangle, just
    // as when nothing is stored.
    bool readable;
  } cases[] = {{"1,2,3", false}, {"a,b,c,d", false}, {"0x10,2,0x20,12", true}};
  for (const Case& c : cases) {
    main.SetString("Window", c.stored);
    EXPECT_EQ(s.LoadMainWindowRect().has_value(), c.readable) << c.stored;
  }
  main.SetDWord("Show", 2);
  EXPECT_FALSE(s.LoadMainWindowMaximised(true));  // only 3 means maximised

  // The length is given because the data starts with a NUL. The literal is split because "b" and
  // "a" are hex digits and would otherwise join the \xFF escape.
  const QByteArray state("\0\x01\xFF" "bars", 7);
  s.SaveDockingState(state);
  std::string stored;
  bindtest::SettingsKey("Docking").QueryString("State", stored);
  EXPECT_EQ(stored, state.toBase64().toStdString());  // a text value, whatever the bytes
  EXPECT_EQ(s.LoadDockingState(), state);
}

TEST_F(AppSettingsTest, TheCustomValueStaysOnWhileAFormulaIsDefined) {
  CAppSettings s;
  Prepare(s, {});
  s.Load();
  // The formula has to be set along with the custom value, since Load keeps that value only while
  // a formula exists.
  s.m_UserCalc.SetFormula("$ / 2");
  s.m_wCustomValue = 1;
  s.m_wCalculatedValues = 0x40;
  s.m_wFlags |= CAppSettings::kChanged;
  s.Save();

  CAppSettings again;
  Prepare(again, {});
  again.Load();
  EXPECT_EQ(again.m_wCustomValue, 1);
  EXPECT_EQ(again.m_wCalculatedValues, 0x40);
  EXPECT_EQ(again.m_UserCalc.Formula, "$ / 2");
  EXPECT_TRUE(again.m_UserCalc.IsValid());

  // Without a formula there is nothing to show.
  plat::RegistryKey::DeleteKey(plat::RegHive::LocalMachine, "Software\\Ombrelo\\Velmora\\CalcValue1");
  // Only the formula's key was deleted. The custom value was saved as 1, yet it must now load as
  // 0.
  CAppSettings without;
  Prepare(without, {});
  without.Load();
  EXPECT_EQ(without.m_wCustomValue, 0);
}

}  // namespace
