// What the type-7 tests share: a comm profile with quick timing and generous reply
// windows, a simulated instrument with a small checklist, users and stored readings, and
// the instrument's own formulas worked out here (never the library's).
#pragma once

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <iterator>
#include <string>
#include <vector>

#include "devicelib/context/comm_profile.h"
#include "platform/systemtime.h"
#include "tests/devicelib/support/fast_link_support.h"
#include "tests/devices/type7_instrument.h"
#include "vmapi.h"

namespace type7test {

using simdev::Type7Group;
using simdev::Type7Instrument;
using simdev::Type7Reading;
using simdev::Type7User;

inline COMM_PROFILE QuickProfile(uint16_t retries = 3) {
  return fastlinktest::QuickProfile(7, retries);
}

inline std::vector<Type7Group> Checklist() {
  return {
      {"Cold room", {{"Chicken", 410, 320, 1, 7, {"Discard", "Re-cool"}}, {"Milk", 410, 330, 0, 0, {}}}},
      {"Freezer", {{"Ice cream", 0, -400, 2, 0, {"Move"}}}},
  };
}

inline std::vector<Type7User> Users() {
  return {{"Anna", "12345678", 0x0107, "Secret1"}, {"Bob", "4711", 0x0003, "bob"}};
}

// Readings: chicken above its limit by Anna with action 2, milk within by Bob, ice cream
// below by nobody.
inline std::vector<Type7Reading> Readings() {
  return {{1, 1, 1, 455, 2024, 86400 * 59 + 3600 * 8 + 61, 2},
          {1, 2, 2, 350, 2024, 86400 * 59 + 3600 * 9, 0},
          {2, 1, 0, -450, 2025, 86400 * 364 + 3599, 0}};
}

// The calendar of a reading's time, worked out with the C library.
inline plat::SYSTEMTIME TimeOf(const Type7Reading& r) {
  std::tm base{};
  base.tm_year = r.year - 1900;
  base.tm_mday = 1;
  const std::time_t t = timegm(&base) + r.secondsOfYear;
  std::tm out{};
  gmtime_r(&t, &out);
  plat::SYSTEMTIME s{};
  s.wYear = static_cast<uint16_t>(out.tm_year + 1900);
  s.wMonth = static_cast<uint16_t>(out.tm_mon + 1);
  s.wDay = static_cast<uint16_t>(out.tm_mday);
  s.wHour = static_cast<uint16_t>(out.tm_hour);
  s.wMinute = static_cast<uint16_t>(out.tm_min);
  s.wSecond = static_cast<uint16_t>(out.tm_sec);
  return s;
}

inline double CelsiusOfTenthsF(int16_t tenths) { return (tenths / 10.0 - 32.0) * 5.0 / 9.0; }

// The instrument as the tests start from it: firmware 1.20, fast rates up to 115,200,
// 64-byte transfers, the checklist and users above and the readings stored.
inline void SetUpInstrument(Type7Instrument& sim, bool withReadings = true) {
  sim.SetCommSettings(0x88, 64);
  sim.SetArea(1, Type7Instrument::EncodeArea1(Checklist(), Users(), true));
  sim.SetArea(3, Type7Instrument::EncodeArea3(Users()));
  sim.SetStoredReadings(withReadings ? Readings() : std::vector<Type7Reading>{}, 100);
  // Settings: Celsius, value 1 = 5 minutes, value 2 = 20 s, value 3 = 153, "Kitchen A".
  std::vector<uint8_t> settings = {0x04 | 0x02, 0, 5, 20, 153, 0, 9};
  const std::string description = "Kitchen A";
  settings.insert(settings.end(), description.begin(), description.end());
  sim.SetSettings(settings);
}

}  // namespace type7test
