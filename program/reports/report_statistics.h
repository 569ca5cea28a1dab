// CReportStatistics: for every selected sensor, the statistics of the readings the report
// covers (average, highest, lowest, process hygiene index, mean kinetic temperature,
// refrigeration-index growth) and a block of shelf-life rows for the product chosen in
// the settings. Which rows exist follows the document's calculated values and the
// statistic rows the owning view always wants.
#pragma once

#include <string>
#include <vector>

#include "program/document/lang_text.h"
#include "program/reports/report.h"

class CReportStatistics : public CReport {
 public:
  // Calculated-values bits.
  static constexpr uint16_t kAverage = 0x0001;
  static constexpr uint16_t kHighest = 0x0002;
  static constexpr uint16_t kLowest = 0x0004;
  static constexpr uint16_t kPhi = 0x0020;
  static constexpr uint16_t kMkt = 0x0040;
  static constexpr uint16_t kShelfLife = 0x0100;
  static constexpr uint16_t kGrowth = 0x0200;

  // Row types.
  enum RowType {
    kRowAverage, kRowHighest, kRowLowest, kRowPhiAerobic, kRowPhiAnaerobic, kRowMkt, kRowCustom,
    kRowPredicted, kRowCorrected, kRowErsl, kRowMaxShelfLife, kRowIdeal, kRowAboveSpecIntervals,
    kRowBelowSpecIntervals, kRowAboveIdeal, kRowBelowIdeal, kRowFreezing
  };

  // One sensor.
  struct Statistics {
    static constexpr uint16_t kPhiValid = 0x1;
    static constexpr uint16_t kTemperature = 0x2;
    static constexpr uint16_t kUserValue = 0x4;
    uint16_t flags = 0;
    uint16_t decimals = 1;
    uint32_t summed = 0;  // readings that took part; no values without any
    double lowest = 0.0;
    double highest = 0.0;
    double average = 0.0;
    double user = 0.0;
    double phiAerobic = 0.0;
    double phiAnaerobic = 0.0;
    double mkt = 0.0;
    double remainingShelfLife = 0.0;
    double specHigh = 0.0;
    double specLow = 0.0;
    uint32_t interval = 0;
    // Intervals (two neighbouring readings) whose mean lies above or below the limit.
    uint32_t aboveSpecIntervals = 0;
    uint32_t belowSpecIntervals = 0;
    uint32_t aboveProductIntervals = 0;
    uint32_t belowProductIntervals = 0;
    uint32_t freezing = 0;
    uint32_t shelfLifeSensor = 0;
    uint32_t growthOn = 0;
    double predicted = 0.0;
    double corrected = 0.0;
    double predictedLog = 0.0;
    double correctedLog = 0.0;
  };

  void LoadLabels() override;
  void Build() override;
  std::string CellText(int column, int row, bool display) const override;
  int CellAlignment(int column, int row) const override;
  bool IsMergedRow(int row) const override;
  bool IsDoubleRow(int row) const override { return IsMergedRow(row); }

  // The type of visible row `row`.
  int RowType(int row) const;
  const std::vector<Statistics>& Elements() const { return elements_; }

 private:
  std::string Label(int type, bool display) const;
  std::string Value(const Statistics& s, int type, bool display) const;

  std::vector<Statistics> elements_;
  int product_ = -1;  // the shelf-life product whose rows are shown; -1 for none
  CLangTextPair average_, highest_, lowest_, custom_, phiAerobic_, phiAnaerobic_, mkt_, ersl_, predicted_,
      corrected_;
};
