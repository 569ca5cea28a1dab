#include "program/document/time_zone_list.h"

#include <atomic>

#include "program/document/lang_text.h"

namespace {
std::atomic<CTimeZoneList*> g_list{nullptr};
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
  out.Clear();
  CTimeZoneList* list = GetTimeZoneList();
  if (list != nullptr && index >= 0) list->GetOffsetText(out, index, daylight);
}

int FindTimeZoneEntry(int32_t biasMinutes, const std::string& text) {
  CTimeZoneList* list = GetTimeZoneList();
  if (list == nullptr) return -1;
  int first = -1;
  for (int i = 0; i < list->Count(); ++i) {
    if (list->BiasMinutes(i) != biasMinutes) continue;
    if (list->DisplayText(i) == text) return i;
    if (first < 0) first = i;
  }
  return first;
}
