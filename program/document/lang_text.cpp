/*
 * Builds the texts shown for intervals, durations, start modes, dates and numbers from the string
 * table and the settings. The display flag picks between the display and the print version of a
 * string and is passed down through the nested formatters. Several table strings serve as printf
 * patterns, so their placeholders must match the argument given here. Results are built in fixed
 * buffers and cut when too long. Without settings, dates and numbers use built-in defaults.
 */
#include "program/document/lang_text.h"

#include <cstdio>

#include "program/document/numeric_utils.h"
#include "program/binding/app_settings.h"
#include "program/binding/locale_formats.h"
#include "program/binding/resource_module.h"

namespace {

constexpr int kPairTextSize = 128;

// printf with one unsigned long and an optional text, for the table's "%lu ..." strings.
std::string FormatCount(const std::string& pattern, unsigned long value) {
  if (pattern.empty()) return {};
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, pattern.c_str(), value);
  return buffer;
}

}  // namespace

// Both texts are replaced even when loading fails; 1 is returned only when neither is empty.
int CLangTextPair::LoadString(uint32_t id) {
  char display[kPairTextSize];
  char print[kPairTextSize];
  LoadDisplayString(id, display, sizeof display);
  LoadPrintString(id, print, sizeof print);
  display_ = display;
  print_ = print;
  return !display_.empty() && !print_.empty() ? 1 : 0;
}

void CLangTextPair::Set(const std::string& display, const std::string& print) {
  display_ = display;
  print_ = print;
}

void CLangTextPair::Clear() {
  display_.clear();
  print_.clear();
}

std::string LoadLangText(uint32_t id, bool display) {
  return display ? LoadDisplayString(id) : LoadPrintString(id);
}

std::string LoadIntervalUnitName(uint32_t seconds, bool display) {
  const uint32_t unit = GetIntervalUnit(seconds);
  // Each plural string follows its singular: 120 s in units of 60 is 2, so string 285 is loaded
  // instead of 284. Less than two whole units takes the singular.
  const bool plural = seconds / unit >= 2;
  uint32_t id = 286;
  switch (unit) {
    case 86400: id = 280; break;
    case 3600: id = 282; break;
    case 60: id = 284; break;
    default: break;
  }
  return LoadLangText(plural ? id + 1 : id, display);
}

std::string FormatIntervalText(uint32_t seconds, bool display) {
  const uint32_t unit = GetIntervalUnit(seconds);
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, "%lu %s", static_cast<unsigned long>(seconds / unit),
                LoadIntervalUnitName(seconds, display).c_str());
  return buffer;
}

std::string FormatDurationText(uint32_t seconds, bool display) {
  // 93,600 s splits into 1 day, 2 hours, 0 minutes and 0 seconds; the zero parts are dropped,
  // which leaves a singular day and plural hours.
  const uint32_t parts[4] = {seconds / 86400, seconds / 3600 % 24, seconds / 60 % 60, seconds % 60};
  // Plural and singular string of days, hours, minutes and seconds.
  const uint32_t plural[4] = {14054, 14053, 14052, 14051};
  const uint32_t singular[4] = {14058, 14057, 14056, 14055};
  std::string text;
  for (int i = 0; i < 4; ++i) {
    const bool last = i == 3;
    // Seconds are kept at zero when nothing precedes them, so a duration of 0 still gives a text.
    if (parts[i] == 0 && !(last && text.empty())) continue;
    // Only exactly 1 takes the singular, so 0 seconds uses the plural string. A missing string
    // leaves the bare number.
    std::string pattern = LoadLangText(parts[i] == 1 ? singular[i] : plural[i], display);
    std::string piece = FormatCount(pattern.empty() ? "%lu" : pattern, parts[i]);
    if (!text.empty()) text += ", ";
    text += piece;
  }
  return text;
}

std::string FormatTriggerMethods(const std::string& format, uint16_t startModes, bool display) {
  if (format.empty()) return {};
  // With no trigger bit set the magnetic one is assumed, so there is at least one name to join.
  if ((startModes & 0x07) == 0) startModes |= 0x02;
  std::string names[3];
  int n = 0;
  // Magnetic first, then optical, then switch.
  const struct {
    uint16_t bit;
    uint32_t id;
  } order[3] = {{0x02, 14341}, {0x01, 14342}, {0x04, 14343}};
  for (const auto& o : order) {
    if ((startModes & o.bit) != 0) names[n++] = LoadLangText(o.id, display);
  }
  std::string joined = names[0];
  for (int i = 1; i < n; ++i) {
    if (i == n - 1) {
      // Nothing is put before this joining text, so a blank in front of it has to come from the
      // string itself. Three names are joined as first, comma, second, this text, blank, third.
      joined += LoadLangText(14344, display);
      joined += ' ';
    } else {
      joined += ", ";
    }
    joined += names[i];
  }
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, format.c_str(), joined.c_str());
  return buffer;
}

// The fields hold a length of time, not a date: wDay counts whole days from 0, so day 1 and hour 2
// give 86,400 + 7,200 = 93,600 s.
uint32_t ProgrammedDelaySeconds(const plat::SYSTEMTIME& programmed) {
  return programmed.wDay * 86400u + programmed.wHour * 3600u + programmed.wMinute * 60u + programmed.wSecond;
}

// The modes are tested by rank: a fixed time returns the caller's date text, no delay of either
// kind gives the trigger text alone, and a plain delay gives the delay text. What remains is a
// delayed trigger, which gets both texts. With both delay bits set the plain delay wins.
std::string FormatProgrammedStart(uint16_t startMode, uint16_t supportedModes, const plat::SYSTEMTIME& programmed,
                                  const std::string& dateText, bool display) {
  if ((startMode & kStartModeAtTime) != 0) return dateText;
  if ((startMode & (kStartModeDelay | kStartModeDelayedTrigger)) == 0)
    return FormatTriggerMethods(LoadLangText(5270, display), startMode, display);
  char in[512] = "";
  const std::string pattern = LoadLangText(5269, display);
  if (!pattern.empty()) {
    std::snprintf(in, sizeof in, pattern.c_str(), FormatDurationText(ProgrammedDelaySeconds(programmed), display).c_str());
  }
  std::string text = in;
  if ((startMode & kStartModeDelay) != 0) return text;
  // The trigger named after the delay comes from what is supported, switch before magnetic. It is
  // added to the start mode, so trigger bits already set there are named too.
  const uint16_t trigger = (supportedModes & kStartModeSwitch) != 0 ? kStartModeSwitch : kStartModeMagnetic;
  const std::string detected =
      FormatTriggerMethods(LoadLangText(5270, display), static_cast<uint16_t>(startMode | trigger), display);
  if (!detected.empty()) text += " " + detected;
  return text;
}

std::string FormatDateTime(const plat::SYSTEMTIME& time, bool withSeconds) {
  CAppSettings* settings = GetAppSettings();
  if (settings == nullptr) {
    LocaleInfo none;
    return ::FormatDateTime(time, GetDateFormatPattern(kDateChoiceShort, "", none),
                            GetTimeFormatPattern(0, "", withSeconds, none),
                            plat::EnglishUsLocaleData());
  }
  return ::FormatDateTime(time, settings->GetDateFormatPattern(),
                          settings->GetTimeFormatPattern(withSeconds), settings->m_localeInfo.names);
}

std::string FormatSettingsNumber(double value, int decimals, bool trim) {
  if (CAppSettings* settings = GetAppSettings()) return settings->FormatNumber(value, decimals, trim);
  plat::WinNumberFormat format;
  // Without settings the digits are not grouped.
  format.grouping = 0;
  return FormatLocaleNumber(value, decimals, trim, format);
}
