/*
 * Passes the document's time zone questions on to the installed list, which is held as a pointer
 * and not owned. The free functions cover the case that no list is installed; the list backed by
 * the settings checks again for itself, because the settings can be absent even when it is
 * installed.
 */
#include "program/document/time_zone_list.h"

#include <atomic>

#include "program/document/lang_text.h"
#include "program/binding/app_settings.h"

namespace {
std::atomic<CTimeZoneList*> g_list{nullptr};

// The settings' list of the machine's zones, as the settings hold it at each call.
class CSettingsTimeZones : public CTimeZoneList {
 public:
  int Count() const override { return Zones() != nullptr ? Zones()->GetSize() : 0; }
  int32_t BiasMinutes(int index) const override {
    const CTimeZoneArray* zones = Zones();
    // An index outside the list gives 0, the same result as a zone at UTC, so callers cannot tell
    // the two apart by the bias.
    return zones != nullptr && index >= 0 && index < zones->GetSize() ? zones->At(index).Bias() : 0;
  }
  int FindByBias(int32_t seconds) const override { return Zones() != nullptr ? Zones()->FindByBias(seconds) : -1; }
  void GetOffsetText(CLangTextPair& out, int index, int daylight) const override {
    std::string display, print;
    if (const CTimeZoneArray* zones = Zones()) zones->GetOffsetText(display, print, index, daylight);
    out.Set(display, print);
  }
  std::string DisplayText(int index) const override {
    const CTimeZoneArray* zones = Zones();
    return zones != nullptr && index >= 0 && index < zones->GetSize() ? zones->At(index).DisplayText() : std::string();
  }
  bool HasDaylightTime(int index) const override {
    const CTimeZoneArray* zones = Zones();
    return zones != nullptr && index >= 0 && index < zones->GetSize() && zones->At(index).Daylight() != 0;
  }

 private:
  // Looked up anew on each use and not stored, because the array is a member of the settings
  // object and lives no longer than it.
  static const CTimeZoneArray* Zones() {
    const CAppSettings* settings = GetAppSettings();
    return settings != nullptr ? &settings->m_timeZones : nullptr;
  }
};
}  // namespace

void InstallSettingsTimeZones() {
  // Static, so the installed pointer outlives this call; calling again installs the same object.
  static CSettingsTimeZones zones;
  SetTimeZoneList(&zones);
}

CTimeZoneList* GetTimeZoneList() { return g_list.load(); }
void SetTimeZoneList(CTimeZoneList* list) { g_list.store(list); }

int32_t TimeZoneBias(int index) {
  CTimeZoneList* list = GetTimeZoneList();
  if (list == nullptr || index < 0 || index >= list->Count()) return 0;
  return list->BiasMinutes(index);
}

int FindTimeZoneByBias(int32_t seconds) {
  CTimeZoneList* list = GetTimeZoneList();
  return list != nullptr ? list->FindByBias(seconds) : -1;
}

void GetTimeZoneOffsetText(CLangTextPair& out, int index, int daylight) {
  // Cleared first, so that no earlier text stays in `out` when the list is missing or the index is
  // negative.
  out.Clear();
  CTimeZoneList* list = GetTimeZoneList();
  if (list != nullptr && index >= 0) list->GetOffsetText(out, index, daylight);
}

int FindTimeZoneEntry(int32_t biasMinutes, const std::string& text) {
  CTimeZoneList* list = GetTimeZoneList();
  if (list == nullptr) return -1;
  // Several zones can share a bias. If entries 4 and 5 both match it and only 5 has the text, 5 is
  // returned; if neither has the text, 4 is.
  int first = -1;
  for (int i = 0; i < list->Count(); ++i) {
    if (list->BiasMinutes(i) != biasMinutes) continue;
    if (list->DisplayText(i) == text) return i;
    if (first < 0) first = i;
  }
  return first;
}
