// The time zones the program offers (the settings' list: entries with their standard bias
// in minutes, Windows sign, and their offset texts). The list itself belongs to the
// settings; the document reaches it through this small interface. Until a list is
// installed no zone is known: lookups find none and texts are empty.
#pragma once

#include <cstdint>
#include <string>

class CLangTextPair;

class CTimeZoneList {
 public:
  virtual ~CTimeZoneList() = default;
  virtual int Count() const = 0;
  // The standard bias of entry `index` in minutes (UTC = local + bias).
  virtual int32_t BiasMinutes(int index) const = 0;
  // The first entry whose bias in minutes is seconds / 60 (truncated); -1 when none.
  virtual int FindByBias(int32_t seconds) const = 0;
  // The zone's offset text in both languages; daylight -1 names neither standard nor
  // daylight time, 0 standard, above 0 daylight. Index -1 gives empty texts.
  virtual void GetOffsetText(CLangTextPair& out, int index, int daylight) const = 0;
  // The zone's display text (its offset text and names); empty outside the list.
  virtual std::string DisplayText(int /*index*/) const { return {}; }
  // Whether the zone keeps daylight time; false outside the list.
  virtual bool HasDaylightTime(int /*index*/) const { return false; }
};

// The list in use; null until the settings install one.
CTimeZoneList* GetTimeZoneList();
void SetTimeZoneList(CTimeZoneList* list);
// Makes the settings' list of the machine's zones the list in use.
void InstallSettingsTimeZones();

// Through the list in use: the bias of an entry (0 outside the list), the entry of a bias
// (-1 when none) and the offset texts (empty without a list).
int32_t TimeZoneBias(int index);
int FindTimeZoneByBias(int32_t seconds);
void GetTimeZoneOffsetText(CLangTextPair& out, int index, int daylight);
// The first entry of the bias (minutes) with exactly that display text, else the first
// entry of the bias; -1 when none (or without a list).
int FindTimeZoneEntry(int32_t biasMinutes, const std::string& text);
