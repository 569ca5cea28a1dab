/*
 * Turns the registry's values into the members of one settings object and writes them back. Load
 * reads the settings, repairs values outside their range and rebuilds the product, port and time
 * zone lists; Save returns them in the stored layout, which differs from the one in memory. The
 * marks in m_wFlags and in the wizard words decide what Save writes, while m_status keeps Load
 * from repeating a locale or language read that start-up has done. Window placement, docking state
 * and recent files bypass the marks: their methods open a key and read or write at once.
 */
#include "program/binding/app_settings.h"

#include <QDir>
#include <QLocale>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/clock.h"
#include "platform/com_ports.h"
#include "platform/registry.h"
#include "platform/serial_port.h"
#include "program/binding/language_table.h"
#include "program/binding/registry_key.h"
#include "program/binding/resource_module.h"
#include "program/binding/sys_time.h"

namespace {

// Not owned: SetAppSettings only replaces the pointer and deletes nothing, and the object's
// destructor clears it.
CAppSettings* g_settings = nullptr;

constexpr char kSettings[] = "Settings";
constexpr char kFonts[] = "Settings\\Fonts";
constexpr char kMainWindow[] = "Main";
constexpr char kDocking[] = "Docking";
constexpr char kRecentFiles[] = "Recent File List";
constexpr uint32_t kShowMaximized = 3;
constexpr uint32_t kShowNormal = 1;
// Base64 of the bars' state; far more than a main window with its few bars needs.
constexpr size_t kDockingStateSize = 4096;
// The most View Manager width taken from the settings: a value beyond any screen is not a
// width the bar had.
constexpr uint32_t kMostViewManagerPixels = 100000;
// The longest path the system opens.
constexpr size_t kPathSize = 4096;
constexpr uint16_t kMaxPortNumber = 256;
constexpr char kLoggerDataFolder[] = "My Logger Data";

// Leaves the other bits as they were. The operands are promoted to int, hence the cast back to 16
// bits.
void SetFlag(uint16_t& flags, uint16_t bit, bool on) {
  flags = static_cast<uint16_t>(on ? flags | bit : flags & ~bit);
}

// A port counts as present only if it can be opened here. Each one is closed again straight away,
// so that the program can open it later; the numbers keep the order in which AvailableComPorts
// gives them.
std::vector<uint16_t> ProbeSystemPorts() {
  std::vector<uint16_t> found;
  for (unsigned number : plat::AvailableComPorts()) {
    if (number == 0 || number > kMaxPortNumber) continue;
    std::string path = plat::ResolveComPort(number);
    if (path.empty()) continue;
    // A port another program holds may be let go a moment later: two attempts.
    for (int attempt = 0; attempt < 2; ++attempt) {
      // Made anew for each attempt, so the second does not start from an object whose Open has
      // failed.
      plat::SerialPort port;
      if (port.Open(path) == plat::SerialStatus::Ok) {
        port.Close();
        found.push_back(static_cast<uint16_t>(number));
        break;
      }
    }
  }
  return found;
}

std::string PersonalFolder() {
  QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (docs.isEmpty()) docs = QDir::homePath();
  return docs.toStdString();
}

void ReadText(const CRegistryKey& key, const char* name, char* field, size_t size) {
  key.ReadString(name, field, static_cast<uint32_t>(size), "");
}

// The yes/no values of a wizard's record that the settings keep, with their defaults.
struct RecordValue {
  const char* name;
  uint16_t bit;
  int defaultValue;
};
// One row per registry section. The member pointer lets the same loops load, save and check five
// separate words; unused places in `values` have a null name and are skipped.
struct WizardRecord {
  const char* section;
  uint16_t CAppSettings::*word;
  uint16_t changed;
  RecordValue values[3];
};
// The mark's bit must come from the row: 0x0002 is the change mark in the SensorConfig word but
// the Prompt value in the others.
constexpr WizardRecord kWizardRecords[] = {
    {"Program", &CAppSettings::m_wProgramSettings, CAppSettings::kRecordChanged,
     {{"Prompt", CAppSettings::kRecordPrompt, 1},
      {"UpgradeData", CAppSettings::kProgramUpgradeData, 1},
      {"Logger.Sensor.AutoExpand", CAppSettings::kProgramAutoExpand, 0}}},
    {"Rearm", &CAppSettings::m_wRearmSettings, CAppSettings::kRecordChanged,
     {{"Prompt", CAppSettings::kRecordPrompt, 1}, {}, {}}},
    {"Scan", &CAppSettings::m_wScanSettings, CAppSettings::kRecordChanged,
     {{"Prompt", CAppSettings::kRecordPrompt, 1}, {}, {}}},
    {"SensorConfig", &CAppSettings::m_wSensorConfigSettings, CAppSettings::kSensorConfigChanged,
     {{"MultibitSettingsInline", CAppSettings::kMultibitInline, 0}, {}, {}}},
    {"SyncTrip", &CAppSettings::m_wSyncTripSettings, CAppSettings::kRecordChanged,
     {{"Prompt", CAppSettings::kRecordPrompt, 1}, {}, {}}},
};

}  // namespace

CAppSettings* GetAppSettings() { return g_settings; }
void SetAppSettings(CAppSettings* settings) { g_settings = settings; }

// The order matters: LoadProducts appends missing types in it, so with nothing stored it becomes
// the order of the product list and of m_identifyOrder.
const std::vector<uint32_t>& CAppSettings::DefaultProductTypes() {
  static const std::vector<uint32_t> types = {10, 2, 5, 1, 11, 3, 14, 15};
  return types;
}

// Begins with the default types, so these stay ahead of the four added ones when LoadProducts
// fills up a list. Built once, at the first call; the reference stays valid afterwards.
const std::vector<uint32_t>& CAppSettings::OfferedProductTypes() {
  static const std::vector<uint32_t> types = [] {
    std::vector<uint32_t> all = DefaultProductTypes();
    for (uint32_t type : {4u, 7u, 9u, 13u}) all.push_back(type);
    return all;
  }();
  return types;
}

// The time zone source reads m_wDisplayLanguage when it is called, not here, so a language loaded
// later still counts. It holds `this`, which a copied object would share; copying is deleted.
CAppSettings::CAppSettings()
    : m_probePorts(ProbeSystemPorts),
      m_personalFolder(PersonalFolder),
      m_localeTemperatureScale(GetLocaleTemperatureScale),
      m_userLanguage(UserDefaultLanguageId),
      m_timeZoneSource([this] { return SystemTimeZones(m_wDisplayLanguage); }) {}

// Moves an entry from the memory layout to the stored one. The preferred serial port COM256 is
// 0x01000003 in memory: its number 0x100 gives low byte 0 and high byte 1, the kind adds 0x100 and
// the mark 0x10000, making 0x01010100. StoredPortNumber gets 256 back from that.
uint32_t CAppSettings::StoredPortValue(uint32_t entry) {
  const uint32_t number = PortNumberOf(entry);
  return (number & 0xFFu) | PortKindOf(entry) << 8 | (IsPreferredPort(entry) ? 0x10000u : 0u) |
         (number >> 8) << 24;
}

// Compares first, so destroying some other settings object leaves the current one reachable.
CAppSettings::~CAppSettings() {
  if (g_settings == this) g_settings = nullptr;
}

// Sets its status bit so that a later Load keeps these ids instead of reading them again. An id
// without a row in the language table is replaced by kFallbackLanguageId, separately for display
// and print.
void CAppSettings::LoadLanguages() {
  m_status |= kLanguagesRead;
  CRegistryKey key(kSettings, CRegistryKey::kReadAccess);
  m_wDisplayLanguage = static_cast<uint16_t>(key.ReadDword("DisplayLanguage", m_userLanguage()));
  // Without a stored print language the display language is taken, as read and before its check;
  // if that id is unknown, both end at the fallback.
  m_wPrintLanguage = static_cast<uint16_t>(key.ReadDword("PrintLanguage", m_wDisplayLanguage));
  if (FindLanguageRow(m_wDisplayLanguage) == nullptr) m_wDisplayLanguage = kFallbackLanguageId;
  if (FindLanguageRow(m_wPrintLanguage) == nullptr) m_wPrintLanguage = kFallbackLanguageId;
}

// The order of the steps counts. Locale formats and languages come first because LoadTimeZones
// uses the time separator and the zone source the display language; the samples come last because
// they need the format choices and custom pictures.
void CAppSettings::Load() {
  CRegistryKey key(kSettings, CRegistryKey::kReadAccess);
  if ((m_status & kLocaleFormatsRead) == 0) ReadLocaleFormats();
  if ((m_status & kLanguagesRead) == 0) LoadLanguages();

  // Cleared before the rest is read: LoadPorts may set the mark again for a port it chose itself,
  // and clearing it afterwards would lose that choice.
  SetFlag(m_wFlags, kChanged, false);
  SetFlag(m_wFlags, kInterpolate, key.ReadDword("Reading.Interpolate", 1) != 0);
  SetFlag(m_wFlags, kReadingStyle, key.ReadDword("Reading.Style", 1) != 0);
  SetFlag(m_wFlags, kStatusBar, key.ReadDword("StatusBar", 1) != 0);
  SetFlag(m_wFlags, kViewManager, key.ReadDword("ViewManager", 1) != 0);
  SetFlag(m_wFlags, kTipOfDay, key.ReadDword("TipOfDay", 1) != 0);
  // Only bit 0 counts here, unlike the flags above, where a value other than 0 means on.
  SetFlag(m_wFlags, kFirstTimeOver, (key.ReadDword("FirstTime", 0) & 1) != 0);
  SetFlag(m_wFlags, kNoTipThisStart, false);
  SetFlag(m_wFlags, kIndividualPasswords, key.ReadYesNo("IndividualPasswords", 1) != 0);
  SetFlag(m_wFlags, kUseDaylightTime, key.ReadYesNo("UseDaylightTime", 0) != 0);
  m_wCustomValue = key.ReadDword("CustomValue", 0) != 0 ? 1 : 0;
  m_nLastTipOfDay = static_cast<uint16_t>(key.ReadDword("LastTipOfDay", 1));
  m_nShelfLifeSelection = -1;
  m_szShelfLifeProduct[0] = '\0';

  m_wSensorAxisRatio = static_cast<uint16_t>(key.ReadDword("SensorAxisRatio", 35));
  // A ratio above 100 goes back to the default 35 and is not cut to 100.
  if (m_wSensorAxisRatio > 100) m_wSensorAxisRatio = 35;
  if (m_nLastTipOfDay < 1) m_nLastTipOfDay = 1;
  m_wCalculatedValues = static_cast<uint16_t>(key.ReadDword("CalculatedValues", 0));
  m_wRecentFileCount = static_cast<uint16_t>(key.ReadDword("RecentFileCount", 9));
  m_wStressTestFileNames = 0;
  m_dwDefaultDocViewType = key.ReadDword("DefaultDocViewType", 0x101);
  m_dwDefaultGraphViewType = key.ReadDword("DefaultGraphViewType", 0x201);
  // At least one of the bits 0x200 and 0x400 must be set. A stored 0x101 has neither and becomes
  // 0x201.
  if ((m_dwDefaultGraphViewType & 0x600) == 0) m_dwDefaultGraphViewType = 0x201;
  m_dwDateFormat = key.ReadDword("DateFormat", 1);
  m_dwTimeFormat = key.ReadDword("TimeFormat", 0);

  LoadFileLocation(key);

  ReadText(key, "CustomDateFormat", m_szCustomDateFormat, sizeof m_szCustomDateFormat);
  ReadText(key, "CustomTimeFormat", m_szCustomTimeFormat, sizeof m_szCustomTimeFormat);
  m_wTempScale = static_cast<uint16_t>(key.ReadDword("TemperatureScale", 0));
  // A missing value reads as 0 and so takes the locale's scale, as does a stored number with none
  // of the bits 0, 1 and 3, such as 4.
  if ((m_wTempScale & 0xB) == 0) m_wTempScale = m_localeTemperatureScale();
  key.ReadDword("DialogBackground", 0);  // the textures are gone: every dialog is plain
  m_dwDialogTexture = 0;
  m_dwDialogTextColour = 0;

  LoadProducts(key);
  LoadPorts(key);

  LoadDisplayString(8237, m_szNotAvailable, sizeof m_szNotAvailable);
  LoadTimeZones(key);

  // Zeroed first, so nothing of a font from an earlier Load can remain in fields that ReadFont
  // does not fill.
  std::memset(&m_dataViewFont, 0, sizeof m_dataViewFont);
  CRegistryKey fonts(kFonts, CRegistryKey::kReadAccess);
  fonts.ReadFont("DataView", m_dataViewFont);

  LoadWizardRecords();
  m_UserCalc.Load();
  // Without a formula there is no value of the user's to show.
  if (m_UserCalc.Formula.empty()) m_wCustomValue = 0;

  if (!m_fileLocation.empty()) {
    QDir folder(QString::fromStdString(m_fileLocation));
    // mkpath also makes the missing folders above this one.
    if (!folder.exists()) QDir().mkpath(folder.absolutePath());
  }
  BuildDateSample();
  BuildTimeSample();
}

// The :: is needed, since inside the class the plain name means this method and not the free
// function. FormatNumber, ParseNumber and the patterns rely on the members filled here.
void CAppSettings::ReadLocaleFormats() {
  m_localeInfo = LocaleInfoFromQLocale(QLocale::system());
  m_localeFormats = ::ReadLocaleFormats(m_localeInfo);
  m_status |= kLocaleFormatsRead;
}

std::string CAppSettings::GetDateFormatPattern() const {
  return ::GetDateFormatPattern(m_dwDateFormat, m_szCustomDateFormat, m_localeInfo);
}

std::string CAppSettings::GetTimeFormatPattern(bool withSeconds) const {
  return ::GetTimeFormatPattern(m_dwTimeFormat, m_szCustomTimeFormat, withSeconds, m_localeInfo);
}

// The pointer leads into the member's own buffer: it is valid only as long as this object and
// shows later edits of the text.
const char* CAppSettings::GetCustomDateFormat() const {
  return m_dwDateFormat == kDateChoiceCustom && m_szCustomDateFormat[0] != '\0' ? m_szCustomDateFormat : nullptr;
}

// Any time choice other than 0 uses the custom text, while the date has one particular choice for
// it.
const char* CAppSettings::GetCustomTimeFormat() const {
  return m_dwTimeFormat != 0 && m_szCustomTimeFormat[0] != '\0' ? m_szCustomTimeFormat : nullptr;
}

std::string CAppSettings::FormatNumber(double value, int decimals, bool trim) const {
  return FormatLocaleNumber(value, decimals, trim, m_localeFormats.numberFormat);
}

bool CAppSettings::ParseNumber(double& result, const std::string& text) const {
  return ParseLocaleNumber(text, m_localeFormats.decimalSeparator, m_localeFormats.thousandSeparator,
                           result);
}

int CAppSettings::GetUtcBiasMinutes() const {
  return ::GetUtcBiasMinutes(CSysTime(plat::UtcNow()), CSysTime(plat::LocalNow()));
}

// Uses the format members as they stand now. After a change to them m_dateSample stays old until
// this is called again; the same holds for BuildTimeSample.
void CAppSettings::BuildDateSample() {
  m_dateSample = ::BuildDateSample(CSysTime(plat::LocalNow()), m_dwDateFormat, m_szCustomDateFormat,
                                   m_localeInfo);
}

void CAppSettings::BuildTimeSample() {
  m_timeSample = ::BuildTimeSample(CSysTime(plat::LocalNow()), m_dwTimeFormat, m_szCustomTimeFormat,
                                   m_localeInfo);
}

// Looks for the zone in three steps: by stored bias and name, then by the machine's bias, then
// simply the first one. An empty list also gives index 0, so users of the index must check the
// list first.
void CAppSettings::LoadTimeZones(const CRegistryKey& key) {
  // The separator may be absent or present but empty; both cases end as ":".
  const std::string separator = m_localeInfo.timeSeparator.value_or(":");
  m_timeZones.Load(m_timeZoneSource, separator.empty() ? ":" : separator);
  // The machine's standard-time bias, as the zones carry theirs.
  const int32_t machineBias = plat::GetClock().BiasMinutes();
  // The registry holds unsigned numbers, so a negative bias passes through casts: -60 is stored as
  // 0xFFFFFFC4 and comes back as -60.
  const auto storedBias = static_cast<int32_t>(key.ReadDword("TimeZone.Bias", static_cast<uint32_t>(machineBias)));
  char name[260] = {};
  ReadText(key, "TimeZone.Name", name, sizeof name);
  int index = m_timeZones.FindEntry(storedBias, name);
  // BiasMinutes gives minutes, and the search is handed seconds: 300 becomes 18000.
  if (index < 0) index = m_timeZones.FindByBias(machineBias * 60);
  m_nTimeZoneIndex = index < 0 ? 0 : index;
}

// A stored location is taken as it is. Otherwise the folder is made from the personal one, with a
// slash added only if it lacks one: "/data" gives "/data/My Logger Data".
void CAppSettings::LoadFileLocation(const CRegistryKey& key) {
  char location[260] = {};
  key.ReadString("FileLocation", location, sizeof location, "");
  if (location[0] != '\0') {
    m_fileLocation = location;
    return;
  }
  std::string folder = m_personalFolder ? m_personalFolder() : std::string();
  // Must come before back(), which is undefined on an empty string.
  if (folder.empty()) folder = "/";
  if (folder.back() != '/') folder += '/';
  m_fileLocation = folder + kLoggerDataFolder;
}

// Stored entries come first, in their saved order, then the known types they lack. A stored value
// has the type in bits 0..13 and the enabled mark in bit 16, so 0x1000A is type 10, enabled, and
// becomes the entry 10 << 2 | 2 | 1 = 43.
void CAppSettings::LoadProducts(const CRegistryKey& key) {
  const std::vector<uint32_t>& defaults = DefaultProductTypes();
  const std::vector<uint32_t>& known = OfferedProductTypes();
  // Compares types only, so an unchecked entry also counts as listed and is not added a second
  // time.
  auto listed = [](const std::vector<uint32_t>& entries, uint32_t type) {
    return std::any_of(entries.begin(), entries.end(), [type](uint32_t e) { return ProductTypeOf(e) == type; });
  };
  std::vector<uint32_t> entries;
  bool anyEnabled = false;
  // A saved list holds each known type once, so it is never longer than the known ones.
  for (size_t n = 1; n <= known.size(); ++n) {
    std::string name = "Comm.Product" + std::to_string(n);
    uint32_t value = key.ReadDword(name.c_str(), 0);
    uint32_t type = value & 0x3FFF;
    // A gap in the numbering is passed over; later numbers are still read.
    if (type == 0) continue;
    bool enabled = (value & 0x10000) != 0;
    anyEnabled = anyEnabled || enabled;
    if (std::find(known.begin(), known.end(), type) == known.end()) continue;
    // Of two stored values with the same type the first wins, with its place and its mark.
    if (!listed(entries, type)) entries.push_back(MakeProductEntry(type, enabled));
  }
  for (uint32_t type : known) {
    const bool byDefault = std::find(defaults.begin(), defaults.end(), type) != defaults.end();
    if (!listed(entries, type)) entries.push_back(MakeProductEntry(type, byDefault));
  }
  // If the stored values enable nothing, the first entry is switched on, so the identify order is
  // not empty. With nothing stored at all, that entry is a default type and already enabled.
  if (!anyEnabled && !entries.empty()) entries.front() |= kProductEnabled;
  SetCommProducts(static_cast<uint32_t>(entries.size()), entries.data());
}

// The list is made from the ports that opened just now; the stored values only tell which of them
// is preferred. A stored port that did not open is therefore not in m_ports.
void CAppSettings::LoadPorts(const CRegistryKey& key) {
  std::vector<uint16_t> probed = m_probePorts ? m_probePorts() : std::vector<uint16_t>();
  m_ports.clear();
  // Leaving here also protects the front() call below, which needs at least one port.
  if (probed.empty()) {
    SetFlag(m_wFlags, kUsualPortMissing, true);
    SetFlag(m_wFlags, kNoSerialPort, true);
    return;
  }
  SetFlag(m_wFlags, kNoSerialPort, false);
  uint32_t stored = key.ReadDword("Comm.Port", 0);
  uint32_t examine = std::min<uint32_t>(stored, static_cast<uint32_t>(probed.size()));
  bool validSeen = false;
  bool anyPreferred = false;
  for (uint16_t number : probed) {
    bool preferred = false;
    for (uint32_t i = 1; i <= examine; ++i) {
      std::string name = "Comm.Port" + std::to_string(i);
      uint32_t value = key.ReadDword(name.c_str(), 0);
      uint32_t kind = (value >> 8) & 0xFF;
      uint16_t port = StoredPortNumber(value);
      if (value == 0 || kind == 0 || port == 0) continue;
      validSeen = true;
      if (kind == kPortSerial && port == number) {
        // Only the first match with the mark is accepted, so at most one entry is preferred.
        preferred = (value & 0x10000) != 0 && !anyPreferred;
        break;
      }
    }
    anyPreferred = anyPreferred || preferred;
    m_ports.push_back(MakePortEntry(kPortSerial, number, preferred));
  }
  if (!anyPreferred) {
    // Without a preferred port among those present, the usual one counts as missing only if a
    // valid port was stored. On a first start nothing is stored, and nothing is reported missing.
    SetFlag(m_wFlags, kUsualPortMissing, validSeen);
    // Bit 0 is the preferred mark: COM3 goes from 0x00030002 to 0x00030003. The change mark set
    // next makes the following Save store this choice.
    m_ports.front() |= 1;
    SetFlag(m_wFlags, kChanged, true);
  } else {
    SetFlag(m_wFlags, kUsualPortMissing, false);
  }
}

void CAppSettings::LoadWizardRecords() {
  for (const WizardRecord& record : kWizardRecords) {
    CRegistryKey key(record.section, CRegistryKey::kReadAccess);
    uint16_t& word = this->*record.word;
    // Only the mark and the named values are touched; other bits of the word stay.
    word = static_cast<uint16_t>(word & ~record.changed);
    for (const RecordValue& value : record.values) {
      if (value.name == nullptr) continue;
      SetFlag(word, value.bit, key.ReadYesNo(value.name, value.defaultValue) != 0);
    }
  }
}

// A section is opened for writing only if its mark is set. The texts "yes" and "no" are what
// LoadWizardRecords reads back through ReadYesNo.
void CAppSettings::SaveWizardRecords() {
  for (const WizardRecord& record : kWizardRecords) {
    uint16_t& word = this->*record.word;
    if ((word & record.changed) == 0) continue;
    CRegistryKey key(record.section, CRegistryKey::kWriteAccess);
    for (const RecordValue& value : record.values) {
      if (value.name != nullptr) key.WriteString(value.name, (word & value.bit) != 0 ? "yes" : "no");
    }
    word = static_cast<uint16_t>(word & ~record.changed);
  }
}

// Checks the same marks that Save acts on. The languages have none, so a change of language alone
// does not show here.
bool CAppSettings::AnyChangeMark() const {
  if ((m_wFlags & kChanged) != 0) return true;
  for (const WizardRecord& record : kWizardRecords) {
    if ((this->*record.word & record.changed) != 0) return true;
  }
  return false;
}

// `entries` must not point into m_products, which is emptied before they are copied. A count of 0
// or a null pointer leaves both lists empty. The change mark is not set here; a caller that wants
// the list saved must set it.
void CAppSettings::SetCommProducts(uint32_t count, const uint32_t* entries) {
  m_products.clear();
  m_identifyOrder.clear();
  if (count == 0 || entries == nullptr) return;
  m_products.assign(entries, entries + count);
  for (uint32_t entry : m_products) {
    if ((entry & kProductEnabled) != 0) m_identifyOrder.push_back(ProductTypeOf(entry));
  }
}

std::string CAppSettings::SetAsideDamagedSettings() {
  std::filesystem::path moved;
  if (plat::SetAsideDamagedHive(plat::RegHive::CurrentUser, moved) != plat::RegStatus::Ok) return {};
  return moved.string();
}

void CAppSettings::Save() {
  CRegistryKey key(kSettings, CRegistryKey::kWriteAccess);
  key.WriteDword("DisplayLanguage", m_wDisplayLanguage);
  key.WriteDword("PrintLanguage", m_wPrintLanguage);
  if ((m_wFlags & kChanged) != 0) SaveOwnValues(key);
  SaveWizardRecords();
}

// Runs only under the change mark, which it clears at the end. LastTipOfDay is not among these
// values: SaveTipState writes it.
void CAppSettings::SaveOwnValues(CRegistryKey& key) {
  auto bit = [this](uint16_t mask) -> uint32_t { return (m_wFlags & mask) != 0 ? 1 : 0; };
  key.WriteDword("Reading.Style", bit(kReadingStyle));
  key.WriteDword("Reading.Interpolate", bit(kInterpolate));
  key.WriteDword("StatusBar", bit(kStatusBar));
  key.WriteDword("ViewManager", bit(kViewManager));
  key.WriteDword("TemperatureScale", m_wTempScale);
  key.WriteDword("TipOfDay", bit(kTipOfDay));
  // Done only once the first-run steps have really run (they set the flag).
  key.WriteDword("FirstTime", bit(kFirstTimeOver));
  key.WriteString("IndividualPasswords", (m_wFlags & kIndividualPasswords) != 0 ? "yes" : "no");
  key.WriteString("UseDaylightTime", (m_wFlags & kUseDaylightTime) != 0 ? "yes" : "no");
  key.WriteDword("CustomValue", m_wCustomValue);
  m_UserCalc.Save();
  key.WriteDword("DialogBackground", m_dwDialogTexture);
  key.WriteDword("CalculatedValues", m_wCalculatedValues);
  key.WriteDword("RecentFileCount", m_wRecentFileCount);
  key.WriteDword("StressTestFileNames", m_wStressTestFileNames);
  key.WriteDword("SensorAxisRatio", m_wSensorAxisRatio);
  key.WriteDword("DefaultDocViewType", m_dwDefaultDocViewType);
  key.WriteDword("DefaultGraphViewType", m_dwDefaultGraphViewType);
  key.WriteDword("DateFormat", m_dwDateFormat);
  key.WriteDword("TimeFormat", m_dwTimeFormat);
  key.WriteString("FileLocation", m_fileLocation.c_str());
  key.WriteString("CustomDateFormat", m_szCustomDateFormat);
  key.WriteString("CustomTimeFormat", m_szCustomTimeFormat);

  uint32_t n = 0;
  // Numbered from 1 in list order, so the search order survives a restart. The entry 43 goes back
  // to 0x1000A.
  for (uint32_t entry : m_products) {
    std::string name = "Comm.Product" + std::to_string(++n);
    key.WriteDword(name.c_str(), ProductTypeOf(entry) | ((entry & kProductEnabled) != 0 ? 0x10000u : 0u));
  }
  key.WriteDword("Comm.Product", n);
  uint32_t m = 0;
  for (uint32_t entry : m_ports) {
    std::string name = "Comm.Port" + std::to_string(++m);
    key.WriteDword(name.c_str(), StoredPortValue(entry));
  }
  // LoadPorts reads this count to know where to stop, because values with higher numbers from a
  // longer earlier list are not deleted here.
  key.WriteDword("Comm.Port", m);
  // The chosen zone by its bias and text, which find it again in a list that changed.
  if (!m_timeZones.IsEmpty()) {
    // An index outside the list falls back to the first zone, as in LoadTimeZones.
    const int index = m_nTimeZoneIndex < 0 || m_nTimeZoneIndex >= m_timeZones.GetSize() ? 0 : m_nTimeZoneIndex;
    key.WriteDword("TimeZone.Bias", static_cast<uint32_t>(m_timeZones.At(index).Bias()));
    key.WriteString("TimeZone.Name", m_timeZones.At(index).DisplayText().c_str());
  }

  CRegistryKey fonts(kFonts, CRegistryKey::kWriteAccess);
  fonts.WriteFont("DataView", m_dataViewFont);
  SetFlag(m_wFlags, kChanged, false);
}

// Works without the change mark and leaves it as it is, so other pending changes still wait for
// Save.
void CAppSettings::SaveTipState() {
  CRegistryKey key(kSettings, CRegistryKey::kWriteAccess);
  key.WriteDword("TipOfDay", (m_wFlags & kTipOfDay) != 0 ? 1 : 0);
  key.WriteDword("LastTipOfDay", static_cast<uint32_t>(m_nLastTipOfDay));
}

std::optional<QRect> CAppSettings::LoadMainWindowRect() const {
  CRegistryKey key(kMainWindow, CRegistryKey::kReadAccess);
  char text[64] = {};
  key.ReadString("Window", text, sizeof text, "");
  int left = 0, top = 0, right = 0, bottom = 0;
  if (std::sscanf(text, "%i,%i,%i,%i", &left, &top, &right, &bottom) != 4) return std::nullopt;
  // QRect counts its right and bottom edges as inside. "10,20,810,620" gives right 809 and bottom
  // 619, so width 800 and height 600.
  return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

bool CAppSettings::LoadMainWindowMaximised(bool fallback) const {
  CRegistryKey key(kMainWindow, CRegistryKey::kReadAccess);
  // Only the exact value 3 means maximised; any other stored number counts as normal.
  return key.ReadDword("Show", fallback ? kShowMaximized : kShowNormal) == kShowMaximized;
}

void CAppSettings::SaveMainWindow(const QRect& restored, bool maximised) {
  CRegistryKey key(kMainWindow, CRegistryKey::kWriteAccess);
  // Right and bottom are stored just outside the rectangle.
  char text[64];
  // Four numbers of at most 11 characters, three commas and the final null take 48 bytes, so 64
  // are enough.
  std::snprintf(text, sizeof text, "%i,%i,%i,%i", restored.left(), restored.top(),
                restored.left() + restored.width(), restored.top() + restored.height());
  key.WriteString("Window", text);
  key.WriteDword("Show", maximised ? kShowMaximized : kShowNormal);
}

QByteArray CAppSettings::LoadDockingState() const {
  CRegistryKey key(kDocking, CRegistryKey::kReadAccess);
  std::vector<char> state(kDockingStateSize);
  // Nothing stored and a failed read both give an empty state.
  if (key.ReadString("State", state.data(), static_cast<uint32_t>(state.size()), "") <= 0) return {};
  return QByteArray::fromBase64(QByteArray(state.data()));
}

// The state is binary and may contain zero bytes, which would end a C string early; Base64 avoids
// them.
void CAppSettings::SaveDockingState(const QByteArray& state) {
  CRegistryKey key(kDocking, CRegistryKey::kWriteAccess);
  key.WriteString("State", state.toBase64().constData());
}

uint32_t CAppSettings::LoadViewManagerWidth() const {
  CRegistryKey key(kDocking, CRegistryKey::kReadAccess);
  const uint32_t pixels = key.ReadDword("ViewManager.Width", 0);
  // A width beyond the limit is treated as not stored instead of being cut down to it.
  return pixels <= kMostViewManagerPixels ? pixels : 0;
}

void CAppSettings::SaveViewManagerWidth(uint32_t pixels) {
  CRegistryKey key(kDocking, CRegistryKey::kWriteAccess);
  key.WriteDword("ViewManager.Width", pixels);
}

uint32_t CAppSettings::LoadViewManagerTab() const {
  CRegistryKey key(kMainWindow, CRegistryKey::kReadAccess);
  return key.ReadDword("ViewManager.Active Tab", 0);
}

void CAppSettings::SaveViewManagerTab(uint32_t tab) {
  CRegistryKey key(kMainWindow, CRegistryKey::kWriteAccess);
  key.WriteDword("ViewManager.Active Tab", tab);
}

// The outputs count only when true is returned: a text of "120" sets `first` to 120 and still
// gives false.
bool CAppSettings::LoadLinkColumnWidths(int& first, int& second) const {
  CRegistryKey key(kMainWindow, CRegistryKey::kReadAccess);
  char text[64] = {};
  key.ReadString("ViewManager.Connect.ColWidths", text, sizeof text, "");
  return std::sscanf(text, "%i,%i", &first, &second) == 2;
}

void CAppSettings::SaveLinkColumnWidths(int first, int second) {
  CRegistryKey key(kMainWindow, CRegistryKey::kWriteAccess);
  char text[64];
  std::snprintf(text, sizeof text, "%i,%i", first, second);
  key.WriteString("ViewManager.Connect.ColWidths", text);
}

// Empty or missing places are skipped, so the list may be shorter than `count` and a file's
// position may differ from its number in the registry.
QStringList CAppSettings::LoadRecentFiles(unsigned count) const {
  QStringList files;
  CRegistryKey key(kRecentFiles, CRegistryKey::kReadAccess);
  if (!key.IsOpen()) return files;
  std::vector<char> path(kPathSize);
  for (unsigned i = 1; i <= count; ++i) {
    std::string name = "File" + std::to_string(i);
    if (key.ReadString(name.c_str(), path.data(), static_cast<uint32_t>(path.size()), "") > 0 &&
        path[0] != '\0')
      files.append(QString::fromStdString(path.data()));
  }
  return files;
}

// Places after the last file are deleted, or old names would return at the next start. With two
// files and a count of 4, File1 and File2 are written and File3 and File4 removed; numbers above
// `count` are not touched.
void CAppSettings::SaveRecentFiles(const QStringList& files, unsigned count) {
  CRegistryKey key(kRecentFiles, CRegistryKey::kWriteAccess);
  if (!key.IsOpen()) return;
  for (unsigned i = 0; i < count; ++i) {
    std::string name = "File" + std::to_string(i + 1);
    if (i < static_cast<unsigned>(files.size()))
      key.WriteString(name.c_str(), files[static_cast<int>(i)].toStdString().c_str());
    else
      key.DeleteValue(name.c_str());
  }
}
