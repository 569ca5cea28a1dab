#include "devicelib/locale/library_texts.h"

#include <cstdio>
#include <cstring>

#include "devicelib/locale/report_texts.h"

namespace {

constexpr uint32_t kDay = 86400;
constexpr uint32_t kHour = 3600;
constexpr uint32_t kMinute = 60;

// Report text ids of the unit names.
int UnitTextId(uint32_t unit, bool plural) {
  switch (unit) {
    case kDay: return plural ? 90 : 94;
    case kHour: return plural ? 89 : 93;
    case kMinute: return plural ? 88 : 92;
    default: return plural ? 87 : 91;
  }
}

}  // namespace

uint32_t GetDurationUnit(uint32_t seconds) {
  if (seconds % kDay == 0) return kDay;
  if (seconds % kHour == 0) return kHour;
  if (seconds % kMinute == 0) return kMinute;
  return 1;
}

size_t GetDurationUnitText(uint32_t seconds, char* buffer, size_t size, uint32_t language) {
  const uint32_t unit = GetDurationUnit(seconds);
  return GetLibraryText(UnitTextId(unit, seconds / unit >= 2), buffer, size, language);
}

size_t FormatDuration(uint32_t seconds, char* buffer, size_t size, uint32_t language) {
  if (buffer == nullptr || size == 0) return 0;
  char number[16];
  const int n = std::snprintf(number, sizeof number, "%lu ",
                              static_cast<unsigned long>(seconds / GetDurationUnit(seconds)));
  const size_t numberLength = n > 0 ? static_cast<size_t>(n) : 0;
  // The number is plain ASCII and may be cut anywhere; the unit text is copied by the
  // text layer, which never splits a double-byte character.
  const size_t head = numberLength < size - 1 ? numberLength : size - 1;
  std::memcpy(buffer, number, head);
  buffer[head] = '\0';
  if (head < numberLength) return head;
  return head + GetDurationUnitText(seconds, buffer + head, size - head, language);
}
