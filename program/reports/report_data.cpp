/*
 * Keeps the report colours and the readings-shown choices and moves them between memory and the
 * registry. The constructor fills a record from the default table, Load lays the stored values
 * over it, and Save writes it back only while kModified is set. One shared record for the settings
 * is created and loaded on first request and lives until it is forgotten.
 */
#include "program/reports/report_data.h"

#include <memory>
#include <string>

#include "program/binding/registry_key.h"

namespace {

constexpr const char* kSection = "Report";

struct ItemDefault {
  const char* name;
  uint16_t flags;
  uint32_t back;
  uint32_t text;
};

// Indexed by CReportData::Item, so the order must match that enum. Flags 0x0E store both colours
// and draw only the text colour; 0x0D fills the cell instead.
constexpr ItemDefault kItems[CReportData::kItemCount] = {
    {"Color.AboveSpecification", 0x0E, Rgb(255, 255, 255), Rgb(255, 0, 0)},
    {"Color.BelowSpecification", 0x0E, Rgb(255, 255, 255), Rgb(0, 0, 255)},
    {"Color.WithinSpecification", 0x0E, Rgb(255, 255, 255), Rgb(0, 0, 0)},
    {"Color.AboveCalibration", 0x0E, Rgb(255, 255, 255), Rgb(0, 0, 0)},
    {"Color.BelowCalibration", 0x0E, Rgb(255, 255, 255), Rgb(0, 0, 0)},
    {"Color.Reading", 0x3F, Rgb(255, 255, 255), Rgb(0, 0, 0)},
    {"Color.ReadingInterpolated", 0x0D, Rgb(192, 192, 192), Rgb(0, 0, 0)},
    {"Color.ReadingHasNote", 0x0D, Rgb(255, 255, 192), Rgb(0, 0, 0)},
    {"Color.Marked", 0x2D, Rgb(0, 192, 0), Rgb(0, 0, 0)},
    {"Color.Dewpoint", 0x2D, Rgb(166, 202, 240), Rgb(0, 0, 0)},
};

struct ShownValue {
  const char* name;
  uint16_t bit;
};

constexpr ShownValue kShown[] = {
    {"Readings.Above", CReportData::kAboveShown},
    {"Readings.Below", CReportData::kBelowShown},
    {"Readings.Within", CReportData::kWithinShown},
    {"Readings.Interpolated", CReportData::kInterpolatedShown},
};

std::string ValueName(const char* name, const char* field) { return std::string(name) + field; }

}  // namespace

// Red sits in the low byte: 0xF0CAA6 gives 166, 202, 240. The top byte is ignored.
QColor ColorFromRef(uint32_t ref) { return QColor(ref & 0xFF, (ref >> 8) & 0xFF, (ref >> 16) & 0xFF); }

void CColourItem::Read(const CRegistryKey& key, const char* name) {
  if ((flags & kHasBack) != 0) back = key.ReadDword(ValueName(name, ".BackColor").c_str(), back);
  if ((flags & kHasText) != 0) text = key.ReadDword(ValueName(name, ".TextColor").c_str(), text);
  const auto stored = static_cast<uint16_t>(key.ReadDword(ValueName(name, ".Flags").c_str(), flags));
  // Only the fill and text choices come from the registry: stored 0x01 over current 0x0E gives
  // 0x0D.
  flags = static_cast<uint16_t>((stored & ~kOwnerBits) | (flags & kOwnerBits));
  if ((flags & kForceFill) != 0) flags |= kFill;
  // Applied after the merge, so a stored value cannot switch a forced choice off; 0x2D becomes
  // 0x2F here.
  if ((flags & kForceText) != 0) flags |= kText;
}

// Writes both colours whatever the owner bits say, while Read takes back only those the element
// has.
void CColourItem::Write(CRegistryKey& key, const char* name) const {
  key.WriteDword(ValueName(name, ".BackColor").c_str(), back);
  key.WriteDword(ValueName(name, ".TextColor").c_str(), text);
  key.WriteDword(ValueName(name, ".Flags").c_str(), flags);
}

const char* CReportData::ItemName(int item) { return item >= 0 && item < kItemCount ? kItems[item].name : ""; }

CReportData::CReportData() : flags(kAboveShown | kBelowShown | kWithinShown) {
  for (int i = 0; i < kItemCount; ++i) items[static_cast<size_t>(i)] = {kItems[i].flags, kItems[i].back, kItems[i].text};
}

CReportData& CReportData::operator=(const CReportData& other) {
  // Without this return, self-assignment would clear kModified and the next Save would skip
  // pending edits.
  if (this == &other) return *this;
  flags = static_cast<uint16_t>(other.flags & ~kModified);
  items = other.items;
  pageBack = other.pageBack;
  textColour = other.textColour;
  rangeStart = other.rangeStart;
  rangeEnd = other.rangeEnd;
  return *this;
}

// Flag bits outside kShown and kModified, the page colours and the time range stay as they were.
void CReportData::Load() {
  CRegistryKey key(kSection, CRegistryKey::kReadAccess);
  flags = static_cast<uint16_t>(flags & ~kModified);
  for (const ShownValue& v : kShown) {
    if (key.ReadDword(v.name, 1) != 0) {
      flags |= v.bit;
    } else {
      flags = static_cast<uint16_t>(flags & ~v.bit);
    }
  }
  for (int i = 0; i < kItemCount; ++i) items[static_cast<size_t>(i)].Read(key, kItems[i].name);
}

void CReportData::Save() {
  if ((flags & kModified) == 0) return;
  CRegistryKey key(kSection, CRegistryKey::kWriteAccess);
  for (const ShownValue& v : kShown) key.WriteDword(v.name, (flags & v.bit) != 0 ? 1 : 0);
  for (int i = 0; i < kItemCount; ++i) items[static_cast<size_t>(i)].Write(key, kItems[i].name);
  // Cleared last, so a repeated Save writes nothing until another edit sets the mark.
  flags = static_cast<uint16_t>(flags & ~kModified);
}

namespace {
std::unique_ptr<CReportData>& SettingsReportHolder() {
  static std::unique_ptr<CReportData> holder;
  return holder;
}
}  // namespace

CReportData& GetSettingsReportData() {
  auto& holder = SettingsReportHolder();
  if (!holder) {
    holder = std::make_unique<CReportData>();
    holder->Load();
  }
  return *holder;
}

// Unsaved edits are dropped, and references from GetSettingsReportData dangle afterwards.
void ForgetSettingsReportData() { SettingsReportHolder().reset(); }
