// Texts that may reach paper exist in the display and the print language: a text pair,
// and the interval, duration, trigger and date texts that the document, the views and the
// reports build from the language libraries' strings. Every function that takes a
// `display` flag draws on the display language when it is set, else on the print language.
#pragma once

#include <cstdint>
#include <string>

#include "platform/systemtime.h"
#include "program/binding/product_families.h"

// One text in both languages.
class CLangTextPair {
 public:
  // Loads string `id` from both languages (at most 127 bytes each; empty when missing);
  // 1 when both texts are not empty.
  int LoadString(uint32_t id);
  void Set(const std::string& display, const std::string& print);
  const std::string& Get(bool display) const { return display ? display_ : print_; }
  const std::string& Display() const { return display_; }
  const std::string& Print() const { return print_; }
  void Clear();

 private:
  std::string display_;
  std::string print_;
};

// The string of either language as a whole text; empty when missing.
std::string LoadLangText(uint32_t id, bool display);

// String 280 "Day" ... 287 "Seconds" for the interval's largest whole unit (singular
// while the count is below 2).
std::string LoadIntervalUnitName(uint32_t seconds, bool display);
// "%lu %s": the interval in its largest whole unit with the unit's name.
std::string FormatIntervalText(uint32_t seconds, bool display);
// The days, hours, minutes and seconds that are not 0, joined by ", " (strings 14051 to
// 14058); the seconds also when nothing else was written.
std::string FormatDurationText(uint32_t seconds, bool display);
// `format` (one "%s") filled with the trigger starts named by the bits: bit 1 "a
// magnetic", bit 0 "an optical", bit 2 "a switch", the last joined by ", or" and the
// first two of three by a comma; no trigger bit counts as bit 1. Empty for an empty format.
std::string FormatTriggerMethods(const std::string& format, uint16_t startModes, bool display);
// The start modes of a trip record, and of the modes a logger offers.
inline constexpr uint16_t kStartModeOptical = 0x01;
inline constexpr uint16_t kStartModeMagnetic = 0x02;
inline constexpr uint16_t kStartModeSwitch = 0x04;
inline constexpr uint16_t kStartModeAtTime = 0x08;
inline constexpr uint16_t kStartModeDelay = 0x10;
inline constexpr uint16_t kStartModeDelayedTrigger = 0x20;  // a trigger, then an activation delay

// The delay of a delayed start, held in the day, hour, minute and second fields of the
// trip's programmed start; a delay has no time zone, so the fields are read as they were
// programmed.
uint32_t ProgrammedDelaySeconds(const plat::SYSTEMTIME& programmed);
// How a programmed trip that has not started will start, by its start mode: at its date
// (`dateText`, formatted by the caller), in its delay (the day, hour, minute and second
// fields of `programmed`), in its delay after its trigger (a switch when `supportedModes`
// offer one, else a magnetic one), or after the trigger starts the mode names.
std::string FormatProgrammedStart(uint16_t startMode, uint16_t supportedModes, const plat::SYSTEMTIME& programmed,
                                  const std::string& dateText, bool display);

// A date and time with the settings' date and time patterns, two blanks between them.
std::string FormatDateTime(const plat::SYSTEMTIME& time, bool withSeconds);

// A number with the settings' separators (FormatNumber of the settings; "%.*f" without
// settings).
std::string FormatSettingsNumber(double value, int decimals, bool trim);
