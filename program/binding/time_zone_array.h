// The machine's time zones as the program offers them: one entry per zone with its 44
// bytes of zone data (biases with the Windows sign, UTC = local + bias, and the rules of
// its standard and daylight time) and a display text "(GMT+10:00) Brisbane, ..." whose
// offset uses the user's time separator. Sorted from the westmost zone to the eastmost.
// The settings own one list; the Time Zone option page shows it and documents look zones
// up by bias.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/time_zones.h"

using plat::TIME_ZONE_DATA;

class CTimeZoneEntry {
 public:
  CTimeZoneEntry(const TIME_ZONE_DATA& data, const std::string& text);

  // Replaces the texts: the display text, and the short text (the part before the first
  // blank; none when the text starts with a blank). An empty text leaves neither.
  void SetName(const std::string& text);

  const TIME_ZONE_DATA& Data() const { return data_; }
  int32_t Bias() const { return data_.bias; }
  const std::string& DisplayText() const { return display_; }
  const std::string& ShortText() const { return short_; }
  bool HasShortText() const { return hasShort_; }
  int32_t TextLength() const { return static_cast<int32_t>(display_.size()); }
  // 1 when the zone has daylight-time rules (a daylight start with a month and a day).
  int32_t Daylight() const { return daylight_; }

 private:
  TIME_ZONE_DATA data_;
  std::string display_;
  std::string short_;
  bool hasShort_ = false;
  int32_t daylight_ = 0;
};

// A zone as a source of zones describes it: its data and a display text whose first
// word is an offset ("(UTC+10:00) Brisbane"), which the list replaces by its own.
using SourceTimeZone = plat::SystemTimeZone;
using TimeZoneSource = std::function<std::vector<SourceTimeZone>()>;

// The machine's zones (the tz database's), named in the display language `languageId`
// (English for a language without names).
std::vector<SourceTimeZone> SystemTimeZones(uint16_t languageId);

// The offset part of a bias: empty for 0, else "-" for a positive bias or "+" for a
// negative one, the hours, the separator and the minutes in two digits.
std::string FormatBiasText(int32_t bias, const std::string& separator);

class CTimeZoneArray {
 public:
  // Fills the list from the source, with display texts whose offset is formatted with
  // `timeSeparator`. When the source gives nothing the list stays as it was.
  void Load(const TimeZoneSource& source, const std::string& timeSeparator);
  void RemoveAll();

  int GetSize() const { return static_cast<int>(entries_.size()); }
  bool IsEmpty() const { return entries_.empty(); }
  const CTimeZoneEntry& At(int index) const { return entries_[static_cast<size_t>(index)]; }

  // The first entry whose bias is seconds / 60 (truncated towards zero); -1 when none.
  int FindByBias(int32_t seconds) const;
  // The first entry with this bias and exactly this display text; failing that the first
  // with this bias; -1 when none.
  int FindEntry(int32_t bias, const std::string& displayText) const;
  // The offset text of entry `index` in the display and the print language: string 8250
  // with the offset, then for daylight 0 string 8249 (standard time) or for daylight above
  // 0 string 8248 (daylight time); nothing after it for a negative daylight. Index -1
  // gives two empty texts.
  void GetOffsetText(std::string& display, std::string& print, int index, int daylight) const;

 private:
  std::vector<CTimeZoneEntry> entries_;
  std::string separator_ = ":";
};
