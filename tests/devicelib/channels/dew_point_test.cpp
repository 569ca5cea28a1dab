// Dew points against the Magnus formula written independently (natural logarithms), and
// the inputs for which no dew point exists.
#include "devicelib/channels/dew_point.h"

#include <gtest/gtest.h>

#include <cmath>

#include "devicelib/channels/units.h"

namespace {

// Magnus with a = 7.5 (base 10) and b = 237.3: ln form, gamma = ln(RH) + a ln10 T / (b + T).
double MagnusDewPoint(double rh, double celsius) {
  const double a = 7.5 * std::log(10.0);
  const double b = static_cast<double>(237.3f);
  const double gamma = std::log(rh / 100.0) + a * celsius / (b + celsius);
  return b * gamma / (a - gamma);
}

TEST(DewPointTest, AgreesWithTheMagnusFormulaAcrossHumidityAndTemperature) {
  for (double rh = 1.0; rh <= 100.0; rh += 3.0) {
    for (double t = -40.0; t <= 80.0; t += 7.5) {
      double out = 1e9;
      ASSERT_TRUE(ComputeDewPoint(out, rh, t, kUnitCelsius)) << rh << " % at " << t;
      EXPECT_NEAR(out, MagnusDewPoint(rh, t), 1e-9) << rh << " % at " << t;
      EXPECT_LE(out, t + 1e-9) << "a dew point above the air temperature";
    }
  }
}

TEST(DewPointTest, KnownPointsAndUnits) {
  double out = 0.0;
  ASSERT_TRUE(ComputeDewPoint(out, 100.0, 20.0, kUnitCelsius));
  EXPECT_NEAR(out, 20.0, 1e-9);
  ASSERT_TRUE(ComputeDewPoint(out, 50.0, 20.0, kUnitCelsius));
  EXPECT_NEAR(out, 9.3, 0.05);
  // Fahrenheit and Kelvin temperatures are converted first; the answer is always Celsius.
  double fromF = 0.0;
  ASSERT_TRUE(ComputeDewPoint(fromF, 50.0, 68.0, kUnitFahrenheit));
  EXPECT_NEAR(fromF, out, 1e-5);
  double fromK = 0.0;
  ASSERT_TRUE(ComputeDewPoint(fromK, 50.0, 293.15, kUnitKelvin));
  EXPECT_NEAR(fromK, out, 1e-5);
}

TEST(DewPointTest, NoDewPointForBadInputOrDryAir) {
  const struct {
    double rh, t;
    uint16_t unit;
    double out;  // 7.0: left untouched
  } kCases[] = {
      {101.0, 20.0, kUnitCelsius, 7.0},
      {-0.1, 20.0, kUnitCelsius, 7.0},
      {std::nan(""), 20.0, kUnitCelsius, 7.0},
      {50.0, 20.0, kUnitPercentRh, 7.0},
      {50.0, 20.0, 0, 7.0},
      // Dry air: log(0) would give a NaN dew point.
      {0.0, 20.0, kUnitCelsius, -1.0},
      {0.0, -30.0, kUnitCelsius, -1.0},
      // The pole of the formula.
      {50.0, -static_cast<double>(237.3f), kUnitCelsius, -1.0},
  };
  for (const auto& c : kCases) {
    double out = 7.0;
    EXPECT_FALSE(ComputeDewPoint(out, c.rh, c.t, c.unit)) << c.rh << " % at " << c.t;
    EXPECT_EQ(out, c.out) << c.rh << " % at " << c.t;
  }
}

}  // namespace
