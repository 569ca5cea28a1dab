// The analysis values of one sensor over a run of readings: mean kinetic temperature,
// the two Process Hygiene Index totals and the estimated remaining shelf life of the
// selected product. Plain values a caller makes on its stack, feeds in time order and
// reads once; readings come in the unit of the sensor (1 C, 2 F, 8 K; any other code is
// taken as it is). A result that has nothing to stand on (no reading, no capacity) is NaN.
#pragma once

#include <cstdint>
#include <string>

class CMktAccumulator {
 public:
  void AddReading(double reading, uint16_t unit);
  // -10000 / ln(mean of exp(-10000 / T)) in `unit`; NaN without a reading.
  double GetResult(uint16_t unit) const;
  uint32_t Count() const { return count_; }
  // Adds the readings another accumulator took.
  void Merge(const CMktAccumulator& other) {
    count_ += other.count_;
    sum_ += other.sum_;
  }

 private:
  uint32_t count_ = 0;
  double sum_ = 0.0;
};

class CPhiAccumulator {
 public:
  // The interval that ends with `current` and began `seconds` earlier with `previous`.
  void AddInterval(double current, double previous, uint32_t seconds, uint16_t unit);
  // hours x rate at one temperature in Celsius; nothing for 0 hours.
  void AddAerobic(double celsius, double hours);
  void AddAnaerobic(double celsius, double hours);
  // The totals as accumulated; a PHI total is not a temperature, so the unit changes
  // nothing. `status`, when given, is set to 0.
  double GetAerobic(int* status, uint16_t unit) const;
  double GetAnaerobic(int* status, uint16_t unit) const;

  // Adds the intervals another accumulator took.
  void Merge(const CPhiAccumulator& other) {
    aerobic_ += other.aerobic_;
    anaerobic_ += other.anaerobic_;
  }

  static double AerobicRate(double celsius);
  static double AnaerobicRate(double celsius);

 private:
  double aerobic_ = 0.0;
  double anaerobic_ = 0.0;
};

class CShelfLifeAccumulator {
 public:
  // The settings' selected product and its maximum-days text; the parser's result (0
  // when the text is empty or no number, and maxDays stays 0).
  int Reset();
  // The same for a given product and text.
  int Reset(int productIndex, const std::string& maxDaysText);
  // The product's rate at the middle of its ideal range for maxDays x 24 hours.
  void SetCapacity();
  // One reading (or the mean of two neighbours) lasting `seconds`.
  void AddReading(double reading, uint16_t unit, uint32_t seconds);
  // maxDays less the days used (at least `leastDaysUsed`); NaN without capacity.
  double GetRemaining(double leastDaysUsed) const;

  double capacity = 0.0;
  double consumed = 0.0;
  double maxDays = 0.0;
  int32_t productIndex = -1;
  uint32_t freezeCount = 0;
};
