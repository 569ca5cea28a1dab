/*
 * Asks ICU for the canonical zones at one raw offset, gathers their names as UTF-8, sorts them and
 * drops repeats, and only then converts each name and puts the offset prefix before it. The
 * joining function relies on the shape of that prefix: its one blank stands at its end, so a cut
 * at the first blank removes the prefix and nothing of the name. Neither function keeps state
 * between calls.
 */
#include "devicelib/locale/time_zone_text.h"

#include <unicode/locid.h>
#include <unicode/strenum.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "devicelib/locale/language_ids.h"
#include "devicelib/locale/report_texts.h"
#include "platform/text_codec.h"

namespace {

// ICU names zones in the report language; English for any language without texts.
const char* IcuLanguageOf(uint32_t language) {
  const char* code = LocaleLanguageOfLanguageId(static_cast<plat::LANGID>(language & 0xFFFF));
  return *code != '\0' ? code : "en";
}

// No zone lies further than this from UTC; a larger bias cannot name one (and would
// overflow the millisecond offset).
constexpr int32_t kMaxZoneBias = 24 * 60;

// The sign turns, because the bias is added to local time to get UTC: -60 gives "(UTC+01:00) " and
// 210 gives "(UTC-03:30) ".
std::string OffsetPrefix(int32_t bias) {
  const int32_t offset = -bias;
  const int32_t magnitude = std::abs(offset);
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "(UTC%c%02d:%02d) ", offset < 0 ? '-' : '+',
                static_cast<int>(magnitude / 60), static_cast<int>(magnitude % 60));
  return prefix;
}

}  // namespace

std::vector<std::string> GetTimeZoneDisplayTexts(int32_t bias, uint32_t language) {
  std::vector<std::string> texts;
  if (bias < -kMaxZoneBias || bias > kMaxZoneBias) return texts;

  UErrorCode status = U_ZERO_ERROR;
  // ICU counts milliseconds east of UTC, so a bias of -60 becomes 3600000.
  int32_t rawOffset = -bias * 60 * 1000;
  // Canonical locations only: the aliases and the fixed "Etc/GMT-1" zones repeat names.
  std::unique_ptr<icu::StringEnumeration> ids(icu::TimeZone::createTimeZoneIDEnumeration(
      UCAL_ZONE_TYPE_CANONICAL_LOCATION, nullptr, &rawOffset, status));
  if (U_FAILURE(status) || !ids) return texts;

  const icu::Locale locale(IcuLanguageOf(language));
  std::vector<std::string> names;  // UTF-8
  for (;;) {
    const icu::UnicodeString* id = ids->snext(status);
    if (U_FAILURE(status) || id == nullptr) break;
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(*id));
    if (!zone) continue;
    icu::UnicodeString display;
    zone->getDisplayName(false, icu::TimeZone::LONG, locale, display);
    if (display.isEmpty()) continue;
    std::string name;
    display.toUTF8String(name);
    names.push_back(std::move(name));
  }
  // unique drops neighbours only, so equal names must first be sorted together.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());

  const unsigned codePage = GetReportTextCodePage(language);
  const std::string prefix = OffsetPrefix(bias);
  for (const std::string& name : names) {
    std::optional<std::string> converted = plat::Utf8ToCodePage(codePage, name);
    // A name that the report code page cannot take gets a second try in the system code page and
    // is left out only if that fails too.
    if (!converted) converted = plat::Utf8ToCodePage(plat::kSystemCodePage, name);
    if (!converted) continue;
    texts.push_back(prefix + *converted);
  }
  return texts;
}

size_t JoinTimeZoneDisplayTexts(const std::vector<std::string>& texts, char* text, size_t size) {
  if (text == nullptr || size == 0) return 0;
  size_t length = 0;
  text[0] = '\0';
  for (const std::string& display : texts) {
    std::string part;
    if (length == 0) {
      part = display;
    } else {
      const size_t blank = display.find(' ');
      // "(UTC+01:00) A" and "(UTC+01:00) B" join to "(UTC+01:00) A, B".
      part = "," + (blank == std::string::npos ? " " + display : display.substr(blank));
    }
    // length never passes size - 1, so the subtraction cannot wrap. If the first text is skipped,
    // length is still 0 and the next one that fits is written whole.
    if (part.empty() || part.size() > size - 1 - length) continue;
    std::memcpy(text + length, part.data(), part.size());
    length += part.size();
    text[length] = '\0';
  }
  return length;
}
