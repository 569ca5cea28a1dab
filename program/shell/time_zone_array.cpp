/*
 * Builds the list of time zones from ICU's data. ReadIcuZones groups the tz ids by their Windows
 * zone and makes one SourceTimeZone of each usable group; SystemTimeZones caches the result per
 * language. CTimeZoneArray::Load replaces the UTC prefix of each text by the program's own offset
 * text and sorts the entries; the find methods return indexes into that order, and GetOffsetText
 * takes one. A bias is in minutes and has the opposite sign of the offset, so UTC+1 is -60.
 */
#include "program/shell/time_zone_array.h"

#include <unicode/basictz.h>
#include <unicode/calendar.h>
#include <unicode/dtrule.h>
#include <unicode/locid.h>
#include <unicode/strenum.h>
#include <unicode/timezone.h>
#include <unicode/tznames.h>
#include <unicode/tzrule.h>
#include <unicode/ucal.h>
#include <unicode/unistr.h>

#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "program/shell/resource_module.h"

namespace {

constexpr size_t kMaxEntryText = 255;
// A buffer size that includes the closing zero, so offset texts are cut to 127 bytes;
// kMaxEntryText counts the text alone.
constexpr size_t kMaxOffsetText = 128;
// The places that name a zone are listed up to about this length.
constexpr size_t kMaxPlacesText = 200;
constexpr int32_t kMillisPerMinute = 60 * 1000;
constexpr int32_t kMillisPerDay = 24 * 60 * kMillisPerMinute;

// Cuts UTF-8 text to at most `bytes` bytes without splitting a character.
std::string CutUtf8(const std::string& text, size_t bytes) {
  if (text.size() <= bytes) return text;
  // The byte at the cut decides: while it continues a character, the cut moves back. The bytes 61
  // C3 A9 cut to 2 would split the last character, so 61 alone remains.
  size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

std::string Utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

const char* IcuLanguage(uint16_t languageId) {
  // The low ten bits hold the primary language and the rest the regional variant, so 0x0407 and
  // 0x0807 both give "de".
  switch (languageId & 0x3FF) {
    case 0x07: return "de";
    case 0x0A: return "es";
    case 0x0C: return "fr";
    case 0x10: return "it";
    case 0x15: return "pl";
    default: return "en";
  }
}

// A transition rule as the system writes it: a month, a weekday and its week in the
// month (5 the last), at a local time counted in the time that ends there.
plat::SYSTEMTIME RuleDate(const icu::DateTimeRule& rule, int32_t rawOffset, int32_t savingsBefore) {
  plat::SYSTEMTIME t{};
  int32_t millis = rule.getRuleMillisInDay();
  // Brings the time to the wall clock in force just before the change. For a rule at 01:00 UTC in
  // a zone at UTC+1, daylight time starts at 1 + 1 + 0 = 02:00 and ends at 1 + 1 + 1 = 03:00. A
  // wall time needs no change.
  switch (rule.getTimeRuleType()) {
    case icu::DateTimeRule::STANDARD_TIME: millis += savingsBefore; break;
    case icu::DateTimeRule::UTC_TIME: millis += rawOffset + savingsBefore; break;
    default: break;
  }
  millis = ((millis % kMillisPerDay) + kMillisPerDay) % kMillisPerDay;
  // ICU counts months from 0 and SYSTEMTIME from 1, which leaves month 0 free to mean that there
  // is no date.
  const int month = rule.getRuleMonth() + 1;
  int week = 0;
  switch (rule.getDateRuleType()) {
    case icu::DateTimeRule::DOW:
      // ICU counts weeks from the end of the month with negative numbers, -1 being the last.
      week = rule.getRuleWeekInMonth() < 0 ? 5 : std::min(rule.getRuleWeekInMonth(), 5);
      break;
    case icu::DateTimeRule::DOW_GEQ_DOM:
      // The first such weekday on or after a day: from day 8 on, (8 - 1) / 7 + 1 gives the second
      // week.
      week = std::min((rule.getRuleDayOfMonth() - 1) / 7 + 1, 5);
      break;
    case icu::DateTimeRule::DOW_LEQ_DOM:
      // The last such weekday on or before a day: up to day 14, 14 / 7 gives the second week.
      week = rule.getRuleDayOfMonth() >= 28 ? 5 : std::max(rule.getRuleDayOfMonth() / 7, 1);
      break;
    default:
      return plat::SYSTEMTIME{};  // a fixed day of the month has no weekday form
  }
  t.wMonth = static_cast<plat::WORD>(month);
  t.wDay = static_cast<plat::WORD>(week);
  // Sunday is 1 in ICU and 0 in SYSTEMTIME.
  t.wDayOfWeek = static_cast<plat::WORD>(rule.getRuleDayOfWeek() - UCAL_SUNDAY);
  t.wHour = static_cast<plat::WORD>(millis / (60 * kMillisPerMinute));
  t.wMinute = static_cast<plat::WORD>(millis / kMillisPerMinute % 60);
  t.wSecond = static_cast<plat::WORD>(millis / 1000 % 60);
  return t;
}

// The early returns leave the bias set and the daylight fields as TIME_ZONE_DATA initialises them,
// for a zone without daylight time or without usable rules. The rules are those in force near the
// present moment.
TIME_ZONE_DATA ZoneData(const icu::TimeZone& zone) {
  TIME_ZONE_DATA data;
  const int32_t raw = zone.getRawOffset();
  // UTC+5:30 is 19,800,000 ms in ICU and becomes a bias of -330.
  data.bias = -raw / kMillisPerMinute;
  const auto* basic = dynamic_cast<const icu::BasicTimeZone*>(&zone);
  if (basic == nullptr) return data;
  UErrorCode status = U_ZERO_ERROR;
  icu::InitialTimeZoneRule* initial = nullptr;
  icu::AnnualTimeZoneRule* standard = nullptr;
  icu::AnnualTimeZoneRule* daylight = nullptr;
  basic->getSimpleRulesNear(icu::Calendar::getNow(), initial, standard, daylight, status);
  // The caller owns the rules ICU hands out, so they are wrapped before the first return that
  // could leak them.
  std::unique_ptr<icu::InitialTimeZoneRule> ownInitial(initial);
  std::unique_ptr<icu::AnnualTimeZoneRule> ownStandard(standard);
  std::unique_ptr<icu::AnnualTimeZoneRule> ownDaylight(daylight);
  if (U_FAILURE(status) || standard == nullptr || daylight == nullptr) return data;
  const int32_t savings = daylight->getDSTSavings();
  if (savings == 0) return data;
  // Daylight time begins while no savings apply, and standard time begins while they still do;
  // hence the different last arguments.
  const plat::SYSTEMTIME daylightDate = RuleDate(*daylight->getRule(), raw, 0);
  const plat::SYSTEMTIME standardDate = RuleDate(*standard->getRule(), raw, savings);
  // Month 0 is RuleDate's sign for a rule it cannot express. The dates are stored as a pair or not
  // at all.
  if (daylightDate.wMonth == 0 || standardDate.wMonth == 0) return data;
  data.daylightBias = -savings / kMillisPerMinute;
  data.daylightDate = daylightDate;
  data.standardDate = standardDate;
  return data;
}

// A bias of -330 gives "(UTC+05:30)", and 0 gives "(UTC+00:00)".
std::string UtcPrefix(int32_t bias) {
  const int32_t offset = -bias;
  char text[32];
  std::snprintf(text, sizeof text, "(UTC%c%02d:%02d)", offset < 0 ? '-' : '+', std::abs(offset) / 60,
                std::abs(offset) % 60);
  return text;
}

std::vector<SourceTimeZone> ReadIcuZones(uint16_t languageId) {
  std::vector<SourceTimeZone> zones;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::StringEnumeration> ids(
      icu::TimeZone::createTimeZoneIDEnumeration(UCAL_ZONE_TYPE_CANONICAL, nullptr, nullptr, status));
  if (U_FAILURE(status) || !ids) return zones;
  // The zones of one system zone share its rules; its places name it.
  std::map<std::string, std::vector<icu::UnicodeString>> groups;
  for (;;) {
    const icu::UnicodeString* id = ids->snext(status);
    if (U_FAILURE(status) || id == nullptr) break;
    icu::UnicodeString windowsId;
    // Each id gets its own status, because ICU functions return at once when given one that
    // already holds a failure, and the shared status would end the loop.
    UErrorCode idStatus = U_ZERO_ERROR;
    icu::TimeZone::getWindowsID(*id, windowsId, idStatus);
    if (U_FAILURE(idStatus) || windowsId.isEmpty()) continue;
    groups[Utf8(windowsId)].push_back(*id);
  }

  const icu::Locale locale(IcuLanguage(languageId));
  status = U_ZERO_ERROR;
  std::unique_ptr<icu::TimeZoneNames> names(icu::TimeZoneNames::createInstance(locale, status));
  for (const auto& [windowsId, members] : groups) {
    icu::UnicodeString representative;
    UErrorCode repStatus = U_ZERO_ERROR;
    // "001" is the region code for the whole world and asks for the zone's main tz id. A group has
    // at least one member, so front() is valid as the fallback.
    icu::TimeZone::getIDForWindowsID(icu::UnicodeString::fromUTF8(windowsId), "001", representative, repStatus);
    if (U_FAILURE(repStatus) || representative.isEmpty()) representative = members.front();
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(representative));
    // For an id it does not know, ICU returns its unknown zone rather than null.
    if (!zone || *zone == icu::TimeZone::getUnknown()) continue;

    // The set sorts the places and drops names that occur twice.
    std::set<std::string> places;
    if (names) {
      for (const icu::UnicodeString& member : members) {
        icu::UnicodeString place;
        names->getExemplarLocationName(member, place);
        if (!place.isBogus() && !place.isEmpty() && !member.startsWith(icu::UnicodeString(u"Etc/"))) places.insert(Utf8(place));
      }
    }
    std::string text;
    for (const std::string& place : places) {
      // The first place is taken whatever its length. After that the list ends at the first place
      // that would exceed the limit: 190 bytes plus 2 plus 10 is 202, so that place and those
      // after it are left out.
      if (!text.empty() && text.size() + 2 + place.size() > kMaxPlacesText) break;
      text += (text.empty() ? "" : ", ") + place;
    }
    if (text.empty()) {
      icu::UnicodeString generic;
      zone->getDisplayName(false, icu::TimeZone::LONG_GENERIC, locale, generic);
      text = Utf8(generic);
    }
    if (text.empty()) text = windowsId;
    SourceTimeZone source;
    source.data = ZoneData(*zone);
    // The blank after the prefix matters: Load splits the text at the first blank, so the prefix
    // itself must not contain one.
    source.display = UtcPrefix(source.data.bias) + " " + text;
    zones.push_back(std::move(source));
  }
  return zones;
}

}  // namespace

std::vector<SourceTimeZone> SystemTimeZones(uint16_t languageId) {
  // The tz data does not change while the program runs; it is read once per language.
  static std::mutex mutex;
  static std::map<std::string, std::vector<SourceTimeZone>> cache;
  // The key is the ICU language and not the id, so the languages that fall back to English share
  // one cache entry.
  const std::string language = IcuLanguage(languageId);
  // The lock is held while the zones are read, so a second caller waits for the result instead of
  // reading them again. Callers receive a copy.
  std::lock_guard<std::mutex> lock(mutex);
  auto found = cache.find(language);
  if (found == cache.end()) found = cache.emplace(language, ReadIcuZones(languageId)).first;
  return found->second;
}

// The hours are not padded but the minutes are: with ":" as separator, -330 gives "+5:30" and 300
// gives "-5:00". A bias of 0 gives an empty text.
std::string FormatBiasText(int32_t bias, const std::string& separator) {
  if (bias == 0) return {};
  const int32_t magnitude = std::abs(bias);
  return std::string(bias > 0 ? "-" : "+") + std::to_string(magnitude / 60) + separator +
         (magnitude % 60 < 10 ? "0" : "") + std::to_string(magnitude % 60);
}

CTimeZoneEntry::CTimeZoneEntry(const TIME_ZONE_DATA& data, const std::string& text) : data_(data) {
  SetName(text);
  // Daylight time counts as present when the start date has both a month and a week.
  daylight_ = data_.daylightDate.wMonth != 0 && data_.daylightDate.wDay != 0 ? 1 : 0;
}

void CTimeZoneEntry::SetName(const std::string& text) {
  display_.clear();
  short_.clear();
  hasShort_ = false;
  if (text.empty()) return;
  display_ = text;
  // The short name is the text before the first blank, or the whole text if there is none:
  // "(UTC+1:00) Rome" gives "(UTC+1:00)". A text that begins with a blank has no short name.
  if (text.front() != ' ') {
    short_ = text.substr(0, text.find(' '));
    hasShort_ = true;
  }
}

void CTimeZoneArray::RemoveAll() { entries_.clear(); }

void CTimeZoneArray::Load(const TimeZoneSource& source, const std::string& timeSeparator) {
  std::vector<SourceTimeZone> zones = source ? source() : std::vector<SourceTimeZone>();
  // A missing source or an empty result leaves the earlier entries and separator in place.
  if (zones.empty()) return;
  RemoveAll();
  separator_ = timeSeparator;
  const QString pattern = DisplayText(8250);
  for (const SourceTimeZone& zone : zones) {
    const size_t blank = zone.display.find(' ');
    // The blank stays at the front of the names, so it separates them from the new offset text.
    const std::string names = blank == std::string::npos ? std::string() : zone.display.substr(blank);
    std::string text =
        FormatOneText(pattern, QString::fromStdString(FormatBiasText(zone.data.bias, separator_))).toStdString() +
        names;
    entries_.emplace_back(zone.data, CutUtf8(text, kMaxEntryText));
  }
  std::stable_sort(entries_.begin(), entries_.end(), [](const CTimeZoneEntry& a, const CTimeZoneEntry& b) {
    // The larger bias comes first, so the list runs from west to east: 480 (UTC-8) stands before
    // -60 (UTC+1). Entries of equal bias follow in descending byte order of their texts.
    if (a.Bias() != b.Bias()) return a.Bias() > b.Bias();
    return a.DisplayText() > b.DisplayText();
  });
}

// Takes seconds with the sign of a bias, so 3600 finds a bias of 60. Several zones can share a
// bias; the first in sorted order is returned, or -1 if there is none.
int CTimeZoneArray::FindByBias(int32_t seconds) const {
  const int32_t minutes = seconds / 60;
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].Bias() == minutes) return static_cast<int>(i);
  }
  return -1;
}

int CTimeZoneArray::FindEntry(int32_t bias, const std::string& displayText) const {
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].Bias() == bias && entries_[i].DisplayText() == displayText) return static_cast<int>(i);
  }
  // Without an exact match the bias alone decides, for example when the text was saved in another
  // language. FindByBias expects seconds, hence the factor.
  return FindByBias(bias * 60);
}

void CTimeZoneArray::GetOffsetText(std::string& display, std::string& print, int index, int daylight) const {
  display.clear();
  print.clear();
  // A negative index leaves both texts empty, while one past the end still builds them, with an
  // empty offset.
  if (index < 0) return;
  std::string offset;
  if (index < GetSize()) offset = FormatBiasText(At(index).Bias(), separator_);
  // A negative value adds no suffix, 0 adds string 8249 and a positive value 8248.
  const uint32_t suffix = daylight < 0 ? 0 : daylight == 0 ? 8249 : 8248;
  auto build = [&](bool displayLanguage) {
    char pattern[kMaxOffsetText];
    LoadLangString(8250, pattern, sizeof pattern, displayLanguage);
    std::string text = FormatOneText(QString::fromUtf8(pattern), QString::fromStdString(offset)).toStdString();
    if (suffix != 0) {
      char tail[kMaxOffsetText];
      LoadLangString(suffix, tail, sizeof tail, displayLanguage);
      text += tail;
    }
    return CutUtf8(text, kMaxOffsetText - 1);
  };
  display = build(true);
  print = build(false);
}
