// Mean kinetic temperature, Process Hygiene Index and remaining shelf life against values
// worked out here from their definitions, and the shelf-life product table.
#include "program/document/analysis_accumulators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "program/document/sensor_units.h"
#include "program/document/shelf_life_products.h"

namespace {

// The PHI rates written out from the model, with its coefficients as 32-bit floats.
double Aerobic(double t) {
  // At a tolerance of 1e-12 the widening matters: plain double literals would move the rate at 20
  // degrees by about 1e-8. That rate is (0.0513 * 20 - 0.17)^2, about 0.7327 an hour.
  const double a = static_cast<double>(0.0513f), b = static_cast<double>(0.17f);
  const double c = static_cast<double>(0.027f), d = static_cast<double>(0.55f);
  // Exactly 30 belongs to the next branch, not this one; of the three ranges only the flat one
  // includes its upper end, 47.
  if (t >= 7 && t < 30) return (a * t - b) * (a * t - b);
  if (t >= 30 && t < 40) return (c * t + d) * (c * t + d);
  if (t >= 40 && t <= 47) return static_cast<double>(2.66f);
  return 0;
}

double Anaerobic(double t) {
  const double a = static_cast<double>(0.0433f), b = static_cast<double>(0.15f);
  const double c = static_cast<double>(0.0163f), d = static_cast<double>(0.676f);
  // The changeover sits at 30.5 here, not 30, and the flat stretch stops at 45, so above 45 and up
  // to 47 only the aerobic rate is non-zero.
  if (t >= 7 && t < 30.5) return (a * t - b) * (a * t - b);
  if (t >= 30.5 && t < 40) return (c * t + d) * (c * t + d);
  if (t >= 40 && t <= 45) return static_cast<double>(1.77f);
  return 0;
}

TEST(MktAccumulator, ActivationOfTenThousandKelvin) {
  CMktAccumulator mkt;
  mkt.AddReading(20.0, kUnitCelsius);
  mkt.AddReading(30.0, kUnitCelsius);
  // -10000 / ln((e^(-10000/293.15) + e^(-10000/303.15)) / 2) - 273.15
  const double expected =
      -10000.0 / std::log((std::exp(-10000.0 / 293.15) + std::exp(-10000.0 / 303.15)) / 2.0) - 273.15;
  // The result lies above the plain mean of 25 because the exponential gives the warmer reading
  // more weight. The rounded literal guards against a slip in the formula above; the next check is
  // the tight one.
  EXPECT_NEAR(mkt.GetResult(kUnitCelsius), 26.2599, 5e-5);
  EXPECT_NEAR(mkt.GetResult(kUnitCelsius), expected, 1e-9);
  EXPECT_NEAR(mkt.GetResult(kUnitFahrenheit), expected * 1.8 + 32.0, 1e-9);

  // One reading gives itself back, whatever unit it came in.
  CMktAccumulator one;
  // With a single reading the logarithm undoes the exponential, so (71.6 - 32) / 1.8 = 22 comes
  // back.
  one.AddReading(71.6, kUnitFahrenheit);
  EXPECT_NEAR(one.GetResult(kUnitFahrenheit), 71.6, 1e-9);
  EXPECT_NEAR(one.GetResult(kUnitCelsius), 22.0, 1e-9);

  // NaN keeps "no readings" apart from a real result of 0 degrees.
  CMktAccumulator none;
  EXPECT_TRUE(std::isnan(none.GetResult(kUnitCelsius)));
}

TEST(PhiAccumulator, IntervalsWholeAndSplitByTheMinute) {
  // The fields hold the earlier reading first, while AddInterval takes the later one first; keep
  // the two orders apart when adding a case.
  struct Case {
    const char* name;
    double previous, current;
    uint32_t seconds;
    double aerobic, anaerobic;
  };
  const double r20a = Aerobic(20), r20n = Anaerobic(20);
  // 61 s from 10 to 11: a minute at the line's value 30 s in, a second at its value 90 s in.
  const double t1 = 10 + 1.0 * 30 / 61, t2 = 10 + 1.0 * 90 / 61;
  double splitA = 0, splitN = 0;
  // Sixty one-minute steps, each taken at its midpoint, from 10.3 to 45.7 degrees; dividing by 60
  // turns an hourly rate into a minute's share. The last two midpoints, 45.1 and 45.7, add nothing
  // to the anaerobic sum.
  for (uint32_t off = 0; off < 3600; off += 60) {
    const double t = 10 + (46.0 - 10) * (off + 30.0) / 3600;
    splitA += Aerobic(t) / 60;
    splitN += Anaerobic(t) / 60;
  }
  double halfA = 0;
  // The ten midpoints run from 45.05 to 45.95, all in the flat stretch, so the sum is 10 * 2.66 /
  // 60, about 0.443.
  for (uint32_t off = 0; off < 600; off += 60) halfA += Aerobic(45 + 1.0 * (off + 30.0) / 600) / 60;
  // In the 61 s case t2 is about 11.475, beyond the later reading of 11, because the leftover
  // second is still valued at the middle of a full minute's step.
  const Case cases[] = {
      {"both below 7", 5, 6, 3600, 0, 0},
      {"steady 20 over ten minutes", 20, 20, 600, 600.0 / 3600 * r20a, 600.0 / 3600 * r20n},
      {"exactly a minute, whole at the later reading", 10, 11, 60, Aerobic(11) / 60, Anaerobic(11) / 60},
      {"61 s in two steps", 10, 11, 61, Aerobic(t1) / 60 + Aerobic(t2) / 3600,
       Anaerobic(t1) / 60 + Anaerobic(t2) / 3600},
      {"10 to 46 over an hour, both split", 10, 46, 3600, splitA, splitN},
      {"45 to 46: anaerobic whole at 46, aerobic split", 45, 46, 600, halfA, 0},
      {"no seconds count as an hour", 20, 21, 0, Aerobic(21), Anaerobic(21)},
  };
  for (const Case& c : cases) {
    CPhiAccumulator phi;
    phi.AddInterval(c.current, c.previous, c.seconds, kUnitCelsius);
    // Starting from -1 makes the check for 0 prove that GetAerobic wrote the status.
    int status = -1;
    EXPECT_NEAR(phi.GetAerobic(&status, kUnitCelsius), c.aerobic, 1e-12) << c.name;
    EXPECT_EQ(status, 0);
    EXPECT_NEAR(phi.GetAnaerobic(nullptr, kUnitFahrenheit), c.anaerobic, 1e-12) << c.name;
  }
  // Readings in Fahrenheit are converted; the totals stay the same numbers.
  CPhiAccumulator f;
  // 68 Fahrenheit is 20 Celsius, so this must match the steady case above, about 0.1221.
  f.AddInterval(68.0, 68.0, 600, kUnitFahrenheit);
  EXPECT_NEAR(f.GetAerobic(nullptr, kUnitFahrenheit), 600.0 / 3600 * r20a, 1e-12);
}

TEST(PhiAccumulator, CoefficientsAreTheWidenedSingleFloats) {
  EXPECT_EQ(static_cast<double>(0.0513f), 0.05130000039935112);
  // Exact comparison, since the flat rates are constants with no arithmetic to round; 40 and 45
  // are the included ends of their ranges.
  EXPECT_EQ(CPhiAccumulator::AerobicRate(40.0), 2.6600000858306885);
  EXPECT_EQ(CPhiAccumulator::AnaerobicRate(45.0), 1.7699999809265137);
  EXPECT_EQ(CPhiAccumulator::AerobicRate(47.5), 0.0);
  EXPECT_EQ(CPhiAccumulator::AnaerobicRate(45.5), 0.0);
}

TEST(ShelfLifeAccumulator, CapacityConsumptionFreezingAndRemainingDays) {
  // Apple (Golden Delicious): ideal -1 to 1, so the middle is 0 and the rate there 4.5.
  CShelfLifeAccumulator shelf;
  ASSERT_EQ(shelf.Reset(0, "300"), 1);
  shelf.SetCapacity();
  // 4.5 * 300 * 24 = 32400: the ideal rate kept up for every hour of 300 days.
  EXPECT_DOUBLE_EQ(shelf.capacity, 4.5 * 300 * 24);
  shelf.AddReading(10.0, kUnitCelsius, 3600);
  // The rate at 10 degrees is 9.5, and 3600 seconds are one hour, so 9.5 is used up.
  const double consumed = 0.04 * 100 + 0.1 * 10 + 4.5;
  EXPECT_NEAR(shelf.consumed, consumed, 1e-12);
  // Scaled back to days this is 9.5 * 300 / 32400, about 0.088, which leaves about 299.912.
  const double used = consumed * 300 / (4.5 * 300 * 24);
  EXPECT_NEAR(shelf.GetRemaining(0.0), 300 - used, 1e-9);
  // Never more than the days that have passed allow.
  EXPECT_NEAR(shelf.GetRemaining(2.0), 298.0, 1e-9);
  EXPECT_EQ(shelf.freezeCount, 0u);
  shelf.AddReading(-1.7, kUnitCelsius, 60);
  shelf.AddReading(-1.69, kUnitCelsius, 60);
  EXPECT_EQ(shelf.freezeCount, 1u);

  // Celery freezes at -0.5: a reading of exactly -0.5 counts. Lychee has no freezing point.
  CShelfLifeAccumulator celery;
  celery.Reset(56, "60");
  celery.SetCapacity();
  celery.AddReading(-0.5, kUnitCelsius, 60);
  EXPECT_EQ(celery.freezeCount, 1u);
  CShelfLifeAccumulator lychee;
  lychee.Reset(19, "30");
  lychee.SetCapacity();
  // However cold the reading, a product without a freezing point must not raise the count.
  lychee.AddReading(-30.0, kUnitCelsius, 60);
  EXPECT_EQ(lychee.freezeCount, 0u);

  // No days text, or no capacity: no value.
  CShelfLifeAccumulator empty;
  EXPECT_EQ(empty.Reset(0, ""), 0);
  empty.SetCapacity();
  EXPECT_EQ(empty.capacity, 0.0);
  EXPECT_TRUE(std::isnan(empty.GetRemaining(1.0)));
  CShelfLifeAccumulator none;
  none.Reset(-1, "30");
  none.SetCapacity();
  // A reading after a failed setup must not turn the missing value into a number.
  none.AddReading(5.0, kUnitCelsius, 60);
  EXPECT_TRUE(std::isnan(none.GetRemaining(0.0)));
}

TEST(ShelfLifeProducts, TheTableAsItStands) {
  EXPECT_EQ(GetShelfLifeProduct(-1), nullptr);
  EXPECT_EQ(GetShelfLifeProduct(83), nullptr);
  // Valid rows run from 0 to 82; the assertion ends the test before a null row could be
  // dereferenced below.
  ASSERT_NE(GetShelfLifeProduct(82), nullptr);
  EXPECT_STREQ(GetShelfLifeProduct(0)->name, "Apple (Golden Deicious)");
  EXPECT_STREQ(GetShelfLifeProduct(82)->name, "Carnations");
  EXPECT_EQ(GetShelfLifeProduct(82)->group, 2);
  EXPECT_STREQ(GetShelfLifeProduct(79)->name, "Tomato (light red - USDA Color Stage 5)");
  // Row 17 is linear.
  const CShelfLifeProduct* lemon = GetShelfLifeProduct(17);
  EXPECT_EQ(lemon->a, 0.0);
  EXPECT_EQ(lemon->c, 0.0);
  EXPECT_DOUBLE_EQ(lemon->Rate(10.0), 11.0);
  // The list in the loop catches a row that wrongly lacks a freezing point, and the final count
  // catches a listed row that has gained one; together they fix the exact set.
  int noFreezing = 0;
  for (int i = 0; i < kShelfLifeProductCount; ++i) {
    if (!GetShelfLifeProduct(i)->HasFreezingPoint()) {
      ++noFreezing;
      EXPECT_TRUE(i == 19 || i == 28 || i == 36 || i == 46 || i == 57 || i == 60 || i == 61 || i == 69 ||
                  i == 74 || i == 77)
          << i;
    }
    EXPECT_LE(GetShelfLifeProduct(i)->minDays, GetShelfLifeProduct(i)->maxDays) << i;
    EXPECT_LE(GetShelfLifeProduct(i)->idealLow, GetShelfLifeProduct(i)->idealHigh) << i;
  }
  EXPECT_EQ(noFreezing, 10);
}

}  // namespace
