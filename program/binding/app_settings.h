// The program's settings: one object, made at start-up, read from the registry below
// "Software\<company>\Velmora" (sections "Settings" and "Settings\Fonts"), changed in
// memory by the option pages and written back when the option sheet closes with changes
// and at exit. Only values whose change mark is set are written, except the two
// languages, which are written every time.
//
// It is the only reader and writer of the program's registry values: the main window's
// placement and docking state and the recent-file list are read and written here too,
// at the moments their owners ask for them.
#pragma once

#include <QByteArray>
#include <QRect>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <functional>
#include <string>
#include <vector>

#include "program/binding/locale_formats.h"
#include "program/binding/log_font.h"
#include "program/binding/product_families.h"
#include "program/binding/time_zone_array.h"
#include "program/binding/user_calculation.h"

class CRegistryKey;

class CAppSettings {
 public:
  // Flags word.
  static constexpr uint16_t kChanged = 0x0004;
  static constexpr uint16_t kInterpolate = 0x0008;         // Reading.Interpolate
  static constexpr uint16_t kReadingStyle = 0x0010;        // Reading.Style
  static constexpr uint16_t kStatusBar = 0x0020;           // StatusBar
  static constexpr uint16_t kViewManager = 0x0040;         // ViewManager
  static constexpr uint16_t kTipOfDay = 0x0080;            // TipOfDay
  static constexpr uint16_t kNoTipThisStart = 0x0100;
  static constexpr uint16_t kIndividualPasswords = 0x0200; // IndividualPasswords
  static constexpr uint16_t kLogonDialogFlag = 0x0400;
  static constexpr uint16_t kFirstTimeOver = 0x0800;       // FirstTime
  static constexpr uint16_t kUseDaylightTime = 0x2000;     // UseDaylightTime
  static constexpr uint16_t kUsualPortMissing = 0x4000;
  static constexpr uint16_t kNoSerialPort = 0x8000;

  // Status byte.
  static constexpr uint8_t kLocaleFormatsRead = 0x01;
  static constexpr uint8_t kLanguagesRead = 0x02;

  static constexpr int kShelfLifeProducts = 83;

  // Product entries: bit 0 enabled, bit 1 offered, bits 2..15 the product type.
  static constexpr uint32_t kProductEnabled = 0x1;
  static constexpr uint32_t kProductOffered = 0x2;
  static uint32_t MakeProductEntry(uint32_t productType, bool enabled) {
    return (productType & 0x3FFF) << 2 | kProductOffered | (enabled ? kProductEnabled : 0);
  }
  static uint32_t ProductTypeOf(uint32_t entry) { return (entry >> 2) & 0x3FFF; }
  // The products searched for unless the user chose otherwise, in their default order
  // (also the default identify order).
  static const std::vector<uint32_t>& DefaultProductTypes();
  // Every product type the library serves a device of: the default ones, then the others,
  // which join a product list unchecked so that a list the user chose searches as before.
  static const std::vector<uint32_t>& OfferedProductTypes();

  // Port entries: byte 0 the preferred mark (bit 0) and the port kind (bits 1..7), bytes 2
  // and 3 the port number. Stored, the number's low byte is bits 0..7 and its high byte
  // bits 24..31 (COM256 needs nine bits), the kind bits 8..14 and the mark bit 16.
  static constexpr uint32_t kPortSerial = 1;
  static uint32_t MakePortEntry(uint32_t kind, uint16_t number, bool preferred) {
    return (preferred ? 1u : 0u) | (kind & 0x7F) << 1 | static_cast<uint32_t>(number) << 16;
  }
  static uint16_t PortNumberOf(uint32_t entry) { return static_cast<uint16_t>(entry >> 16); }
  static uint32_t PortKindOf(uint32_t entry) { return (entry >> 1) & 0x7F; }
  static bool IsPreferredPort(uint32_t entry) { return (entry & 1) != 0; }
  static uint32_t StoredPortValue(uint32_t entry);
  static uint16_t StoredPortNumber(uint32_t value) {
    return static_cast<uint16_t>((value & 0xFF) | ((value >> 24) & 0xFF) << 8);
  }

  // The first words of the task wizards' remembered records that the option pages edit;
  // everything else in those records is the wizards'. Bit 0 marks a record changed,
  // except in the sensor configuration's word, where bit 1 does.
  static constexpr uint16_t kRecordChanged = 0x0001;
  static constexpr uint16_t kRecordPrompt = 0x0002;        // Prompt
  static constexpr uint16_t kProgramUpgradeData = 0x0004;  // UpgradeData
  static constexpr uint16_t kProgramAutoExpand = 0x0008;   // Logger.Sensor.AutoExpand
  static constexpr uint16_t kSensorConfigChanged = 0x0002;
  static constexpr uint16_t kMultibitInline = 0x0004;      // MultibitSettingsInline

  CAppSettings();
  ~CAppSettings();
  CAppSettings(const CAppSettings&) = delete;
  CAppSettings& operator=(const CAppSettings&) = delete;

  // The two language ids; start-up calls it before any language library is loaded.
  void LoadLanguages();
  // Every value of the settings, after the communications library is bound.
  void Load();
  // The languages always; the other values when the changed mark is set (then cleared);
  // each wizard record when its own mark is set (then cleared).
  void Save();
  // Whether the changed mark or a wizard record's mark is set.
  bool AnyChangeMark() const;
  // A settings file that cannot be read would make every Save fail without a word: it is
  // moved aside and its new name returned (empty when the settings were readable).
  static std::string SetAsideDamagedSettings();
  // Replaces the product list and rebuilds the identify order from its enabled entries.
  void SetCommProducts(uint32_t count, const uint32_t* entries);
  // Writes TipOfDay and LastTipOfDay at once.
  void SaveTipState();

  // The main window's restored rectangle as stored at its last close; none when nothing
  // readable is stored. Whether it still fits the screen is the window's question.
  std::optional<QRect> LoadMainWindowRect() const;
  // Whether the main window closed maximised; `fallback` when nothing is stored.
  bool LoadMainWindowMaximised(bool fallback) const;
  // The restored rectangle and whether the window is (or will be restored) maximised.
  void SaveMainWindow(const QRect& restored, bool maximised);
  // The docking state of the main window's bars; empty when none is stored.
  QByteArray LoadDockingState() const;
  void SaveDockingState(const QByteArray& state);
  // The View Manager's width in the screen's own pixels, kept beside the docking state
  // (which holds it in the units of the session's scale); 0 when none is stored, or none
  // that any screen could have shown.
  uint32_t LoadViewManagerWidth() const;
  void SaveViewManagerWidth(uint32_t pixels);
  // The view manager's active tab (0 when none is stored).
  uint32_t LoadViewManagerTab() const;
  void SaveViewManagerTab(uint32_t tab);
  // The two column widths of the view manager's Links pane; false when none are stored.
  bool LoadLinkColumnWidths(int& first, int& second) const;
  void SaveLinkColumnWidths(int first, int second);
  // The recent-file list, newest first, at most `count` entries.
  QStringList LoadRecentFiles(unsigned count) const;
  // Stores `files` in the first places of a list of `count` and clears the places after.
  void SaveRecentFiles(const QStringList& files, unsigned count);

  // The user locale's separators, time patterns and number format; start-up calls it after
  // the language libraries are loaded.
  void ReadLocaleFormats();
  // The date picture of the date choice (custom, short or long).
  std::string GetDateFormatPattern() const;
  // The time picture of the time choice, with or without its seconds.
  std::string GetTimeFormatPattern(bool withSeconds) const;
  // The custom date picture while the date choice is the custom one and it is not empty;
  // null otherwise (the locale's formats apply).
  const char* GetCustomDateFormat() const;
  // The custom time picture while the time choice is not the locale's and it is not empty;
  // null otherwise.
  const char* GetCustomTimeFormat() const;
  // A number in the user's format; empty when it cannot be written.
  std::string FormatNumber(double value, int decimals, bool trim) const;
  // A number typed in the user's format; false (and 0) when the text is none.
  bool ParseNumber(double& result, const std::string& text) const;
  // UTC minus local time, in whole minutes.
  int GetUtcBiasMinutes() const;
  // The widest date and time of the current choices, for sizing columns.
  void BuildDateSample();
  void BuildTimeSample();
  static uint32_t GetTextureTextColour(uint32_t texture) { return ::GetTextureTextColour(texture); }

  // What the machine offers, replaceable for tests.
  // The serial port numbers that open, ascending.
  std::function<std::vector<uint16_t>()> m_probePorts;
  // The folder below which "My Logger Data" is made when no file location is stored.
  std::function<std::string()> m_personalFolder;
  // 1 Celsius or 2 Fahrenheit, by the user's measurement system.
  std::function<uint16_t()> m_localeTemperatureScale;
  // The user's default language id.
  std::function<uint16_t()> m_userLanguage;
  // The machine's time zones (the tz database's, named in the display language).
  TimeZoneSource m_timeZoneSource;

  uint16_t m_wFlags = 0;
  uint16_t m_wTempScale = 0;
  uint16_t m_wCalculatedValues = 0;
  // Whether the user's own value is shown in new documents (0 or 1).
  uint16_t m_wCustomValue = 0;
  // The user's own value, saved with the other settings when they changed.
  CUserCalculation m_UserCalc{1};
  uint16_t m_wRecentFileCount = 0;
  uint16_t m_wStressTestFileNames = 0;
  uint16_t m_wSensorAxisRatio = 0;
  uint16_t m_wDisplayLanguage = 0;
  uint16_t m_wPrintLanguage = 0;
  int32_t m_nTimeZoneIndex = 0;
  int32_t m_nLastTipOfDay = 0;
  int32_t m_nShelfLifeSelection = 0;
  uint32_t m_dwDialogTexture = 0;
  uint32_t m_dwDefaultDocViewType = 0;
  uint32_t m_dwDefaultGraphViewType = 0;
  uint32_t m_dwDialogTextColour = 0;
  uint32_t m_dwDateFormat = 0;
  uint32_t m_dwTimeFormat = 0;
  std::vector<uint32_t> m_identifyOrder;
  std::vector<uint32_t> m_products;
  std::vector<uint32_t> m_ports;
  std::string m_fileLocation;
  char m_szCustomDateFormat[128] = {};
  char m_szCustomTimeFormat[128] = {};
  char m_szNotAvailable[64] = {};
  char m_szShelfLifeProduct[64] = {};
  // The days-left text of every shelf-life product, in the product table's order.
  std::vector<std::string> m_shelfLifeMaxDays = std::vector<std::string>(kShelfLifeProducts);
  LOGFONT m_dataViewFont{};
  uint32_t m_dwCountryFlag = 0;
  // The wizards' records, by their registry sections: "Program" (Prompt, UpgradeData,
  // Logger.Sensor.AutoExpand), "Rearm", "Scan" and "SyncTrip" (Prompt), "SensorConfig"
  // (MultibitSettingsInline).
  uint16_t m_wProgramSettings = 0;
  uint16_t m_wRearmSettings = 0;
  uint16_t m_wScanSettings = 0;
  uint16_t m_wSensorConfigSettings = 0;
  uint16_t m_wSyncTripSettings = 0;
  // What the user's locale answers, and the formats made from it.
  LocaleInfo m_localeInfo;
  LocaleFormats m_localeFormats;
  std::string m_dateSample;
  std::string m_timeSample;
  uint8_t m_status = 0;
  // The machine's time zones; m_nTimeZoneIndex is the one times are shown in.
  CTimeZoneArray m_timeZones;
  // The product families' pictures in lists (drawn when first asked for).
  CBrenicImageList m_productImages;

 private:
  void LoadTimeZones(const CRegistryKey& key);
  void LoadProducts(const CRegistryKey& key);
  void LoadPorts(const CRegistryKey& key);
  void LoadFileLocation(const CRegistryKey& key);
  void SaveOwnValues(CRegistryKey& key);
  void LoadWizardRecords();
  void SaveWizardRecords();
};

// The program's settings; null before start-up made them.
CAppSettings* GetAppSettings();
void SetAppSettings(CAppSettings* settings);
