// The time zones of the tz database, read through ICU, in the form the system's zone list
// has: biases with the Windows sign, the weekday rules of daylight time, the places.
#include "platform/time_zones.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const plat::SystemTimeZone* ZoneNamed(const std::vector<plat::SystemTimeZone>& zones, const std::string& place) {
  for (const plat::SystemTimeZone& z : zones)
    if (z.display.find(place) != std::string::npos) return &z;
  return nullptr;
}

TEST(SystemTimeZones, TheTzDatabaseGivesTheZonesWithTheirRules) {
  const std::vector<plat::SystemTimeZone> zones = plat::SystemTimeZones("en");
  ASSERT_GT(zones.size(), 60u);
  // Central Europe: one hour east, daylight time from the last Sunday of March at 2:00
  // to the last Sunday of October at 3:00.
  const plat::SystemTimeZone* berlin = ZoneNamed(zones, "Berlin");
  ASSERT_NE(berlin, nullptr);
  EXPECT_EQ(berlin->data.bias, -60);
  EXPECT_EQ(berlin->data.daylightBias, -60);
  EXPECT_EQ(berlin->data.daylightDate, (plat::SYSTEMTIME{0, 3, 0, 5, 2, 0, 0, 0}));
  EXPECT_EQ(berlin->data.standardDate, (plat::SYSTEMTIME{0, 10, 0, 5, 3, 0, 0, 0}));
  EXPECT_EQ(berlin->display.rfind("(UTC+01:00) ", 0), 0u) << berlin->display;
  // Queensland keeps standard time all year.
  const plat::SystemTimeZone* brisbane = ZoneNamed(zones, "Brisbane");
  ASSERT_NE(brisbane, nullptr);
  EXPECT_EQ(brisbane->data.bias, -600);
  EXPECT_EQ(brisbane->data.daylightDate.wMonth, 0);
  // Half hours exist, and the zones west of Greenwich have positive biases.
  ASSERT_NE(ZoneNamed(zones, "Kolkata"), nullptr);
  EXPECT_EQ(ZoneNamed(zones, "Kolkata")->data.bias, -330);
  ASSERT_NE(ZoneNamed(zones, "Bogota"), nullptr);
  EXPECT_EQ(ZoneNamed(zones, "Bogota")->data.bias, 300);
  // Names in another language.
  EXPECT_NE(ZoneNamed(plat::SystemTimeZones("de"), "Moskau"), nullptr);
}

}  // namespace
