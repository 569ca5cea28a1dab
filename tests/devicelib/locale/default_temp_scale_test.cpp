/*
 * Checks the scale derived from a locale name: the US and Liberian regions, unknown regions, "C"
 * and malformed names give 2, the other listed regions 1.
 */
#include "devicelib/locale/default_temp_scale.h"

#include <gtest/gtest.h>

namespace {

TEST(DefaultTempScaleTest, ByLocale) {
  const struct {
    const char* locale;
    uint16_t scale;
  } kCases[] = {
      {"en_US", 2}, {"en-US", 2},     {"en_US.UTF-8", 2}, {"de_DE", 1},       {"de_DE@euro", 1},
      {"fr_CA", 1}, {"en_GB", 1},     {"ja_JP", 1},       {"cs_CZ.UTF-8", 1}, {"en_LR", 2},
      {"xx_YY", 2}, {"garbage!!", 2}, {"C", 2},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.scale, GetDefaultTempScale(c.locale)) << c.locale;
}

}  // namespace
