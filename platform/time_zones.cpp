/*
 * Builds the system's time zone list from ICU. ReadIcuZones groups the canonical tz ids under the
 * Windows zone ICU maps them to, takes the rules of one representative per group and names the
 * entry after its members' places. ZoneData puts offsets and transitions into the Windows form,
 * with RuleDate writing each transition. SystemTimeZones keeps the result per language in a cache
 * behind a mutex and hands out copies.
 */
#include "platform/time_zones.h"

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

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace plat {

namespace {

// The places that name a zone are listed up to about this length.
constexpr size_t kMaxPlacesText = 200;
constexpr int32_t kMillisPerMinute = 60 * 1000;
constexpr int32_t kMillisPerDay = 24 * 60 * kMillisPerMinute;

std::string Utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// A transition rule as the system writes it: a month, a weekday and its week in the
// month (5 the last), at a local time counted in the time that ends there.
SYSTEMTIME RuleDate(const icu::DateTimeRule& rule, int32_t rawOffset, int32_t savingsBefore) {
  SYSTEMTIME t{};
  int32_t millis = rule.getRuleMillisInDay();
  switch (rule.getTimeRuleType()) {
    case icu::DateTimeRule::STANDARD_TIME: millis += savingsBefore; break;
    // With a raw offset of +1 h and 1 h of savings running, a change at 01:00 UTC is written as
    // 03:00, the clock time just before it.
    case icu::DateTimeRule::UTC_TIME: millis += rawOffset + savingsBefore; break;
    default: break;
  }
  millis = ((millis % kMillisPerDay) + kMillisPerDay) % kMillisPerDay;
  const int month = rule.getRuleMonth() + 1;
  int week = 0;
  switch (rule.getDateRuleType()) {
    case icu::DateTimeRule::DOW:
      // ICU writes the last week of a month as -1, which becomes 5.
      week = rule.getRuleWeekInMonth() < 0 ? 5 : std::min(rule.getRuleWeekInMonth(), 5);
      break;
    case icu::DateTimeRule::DOW_GEQ_DOM:
      // The first such weekday on or after day 8 falls on days 8 to 14, the second week: (8 - 1) /
      // 7 + 1 = 2.
      week = std::min((rule.getRuleDayOfMonth() - 1) / 7 + 1, 5);
      break;
    case icu::DateTimeRule::DOW_LEQ_DOM:
      // The last such weekday on or before day 14 also falls on days 8 to 14: 14 / 7 = 2.
      week = rule.getRuleDayOfMonth() >= 28 ? 5 : std::max(rule.getRuleDayOfMonth() / 7, 1);
      break;
    default:
      return SYSTEMTIME{};  // a fixed day of the month has no weekday form
  }
  t.wMonth = static_cast<WORD>(month);
  t.wDay = static_cast<WORD>(week);
  // ICU counts weekdays from Sunday = 1, SYSTEMTIME from Sunday = 0.
  t.wDayOfWeek = static_cast<WORD>(rule.getRuleDayOfWeek() - UCAL_SUNDAY);
  t.wHour = static_cast<WORD>(millis / (60 * kMillisPerMinute));
  t.wMinute = static_cast<WORD>(millis / kMillisPerMinute % 60);
  t.wSecond = static_cast<WORD>(millis / 1000 % 60);
  return t;
}

// Each early return leaves both dates at month 0, so the zone keeps its standard offset and has no
// daylight time.
TIME_ZONE_DATA ZoneData(const icu::TimeZone& zone) {
  TIME_ZONE_DATA data;
  const int32_t raw = zone.getRawOffset();
  // ICU's offset is positive east of Greenwich and the bias has the opposite sign: +10:00 is
  // 36,000,000 ms and gives -600.
  data.bias = -raw / kMillisPerMinute;
  const auto* basic = dynamic_cast<const icu::BasicTimeZone*>(&zone);
  if (basic == nullptr) return data;
  UErrorCode status = U_ZERO_ERROR;
  icu::InitialTimeZoneRule* initial = nullptr;
  icu::AnnualTimeZoneRule* standard = nullptr;
  icu::AnnualTimeZoneRule* daylight = nullptr;
  basic->getSimpleRulesNear(icu::Calendar::getNow(), initial, standard, daylight, status);
  // ICU passes ownership of the three rules to the caller, so they are taken over before any
  // return below.
  std::unique_ptr<icu::InitialTimeZoneRule> ownInitial(initial);
  std::unique_ptr<icu::AnnualTimeZoneRule> ownStandard(standard);
  std::unique_ptr<icu::AnnualTimeZoneRule> ownDaylight(daylight);
  if (U_FAILURE(status) || standard == nullptr || daylight == nullptr) return data;
  const int32_t savings = daylight->getDSTSavings();
  if (savings == 0) return data;
  // Daylight time starts while standard time runs, so no savings are in force before it; standard
  // time starts with the savings still in force.
  const SYSTEMTIME daylightDate = RuleDate(*daylight->getRule(), raw, 0);
  const SYSTEMTIME standardDate = RuleDate(*standard->getRule(), raw, savings);
  // One date without the other would give daylight time a start and no end, so both are dropped.
  if (daylightDate.wMonth == 0 || standardDate.wMonth == 0) return data;
  data.daylightBias = -savings / kMillisPerMinute;
  data.daylightDate = daylightDate;
  data.standardDate = standardDate;
  return data;
}

// The sign is written apart from the hours, since -30 minutes has 0 hours and would lose it: a
// bias of 30 gives "(UTC-00:30)", -570 gives "(UTC+09:30)".
std::string UtcPrefix(int32_t bias) {
  const int32_t offset = -bias;
  char text[32];
  std::snprintf(text, sizeof text, "(UTC%c%02d:%02d)", offset < 0 ? '-' : '+', std::abs(offset) / 60,
                std::abs(offset) % 60);
  return text;
}

std::vector<SystemTimeZone> ReadIcuZones(const std::string& language) {
  std::vector<SystemTimeZone> zones;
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
    // A status of its own for each id, so that one failed lookup does not end the enumeration.
    UErrorCode idStatus = U_ZERO_ERROR;
    icu::TimeZone::getWindowsID(*id, windowsId, idStatus);
    if (U_FAILURE(idStatus) || windowsId.isEmpty()) continue;
    groups[Utf8(windowsId)].push_back(*id);
  }

  const icu::Locale locale(language.c_str());
  // The loop may have ended on a failure, and ICU calls do nothing when handed a failed status.
  status = U_ZERO_ERROR;
  std::unique_ptr<icu::TimeZoneNames> names(icu::TimeZoneNames::createInstance(locale, status));
  for (const auto& [windowsId, members] : groups) {
    icu::UnicodeString representative;
    UErrorCode repStatus = U_ZERO_ERROR;
    // "001" is the region code for the world and asks for the zone's default tz id. The fallback
    // to the first member is sound because a group is created only by adding to it.
    icu::TimeZone::getIDForWindowsID(icu::UnicodeString::fromUTF8(windowsId), "001", representative, repStatus);
    if (U_FAILURE(repStatus) || representative.isEmpty()) representative = members.front();
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(representative));
    // For an id it does not know, createTimeZone returns the unknown zone, not null.
    if (!zone || *zone == icu::TimeZone::getUnknown()) continue;

    // The set drops repeated names and puts the rest in byte order.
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
      // The first place goes in whatever its length. After that, 190 bytes of text plus ", " take
      // a name of 8 bytes but not one of 9, and the list ends at the first name that does not fit.
      if (!text.empty() && text.size() + 2 + place.size() > kMaxPlacesText) break;
      text += (text.empty() ? "" : ", ") + place;
    }
    if (text.empty()) {
      icu::UnicodeString generic;
      zone->getDisplayName(false, icu::TimeZone::LONG_GENERIC, locale, generic);
      text = Utf8(generic);
    }
    if (text.empty()) text = windowsId;
    SystemTimeZone source;
    source.data = ZoneData(*zone);
    source.display = UtcPrefix(source.data.bias) + " " + text;
    zones.push_back(std::move(source));
  }
  return zones;
}

}  // namespace

std::vector<SystemTimeZone> SystemTimeZones(const std::string& language) {
  // The tz data does not change while the program runs.
  static std::mutex mutex;
  static std::map<std::string, std::vector<SystemTimeZone>> cache;
  // Held while ICU is read, so two callers asking for a new language do not both read it, and
  // while the result is copied out.
  std::lock_guard<std::mutex> lock(mutex);
  auto found = cache.find(language);
  if (found == cache.end()) found = cache.emplace(language, ReadIcuZones(language)).first;
  return found->second;
}

}  // namespace plat
