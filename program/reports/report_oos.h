// CReportOOS: how long each selected sensor's readings in the covered range stayed
// outside its specification, split into bands of the sensor's increment measured from
// the nearer limit, plus the time at or beyond its working range.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "program/document/lang_text.h"
#include "program/reports/report.h"

class CReportOOS : public CReport {
 public:
  struct Band {
    uint32_t seconds = 0;
    double low = 0.0;
    double high = 0.0;
  };
  // One sensor.
  struct Statistics {
    int decimals = 1;
    uint32_t total = 0;  // seconds outside the specification
    uint32_t above = 0;  // seconds at or above the working high
    uint32_t below = 0;  // seconds at or below the working low
    uint32_t interval = 0;
    double lowLimit = 0.0;
    double highLimit = 0.0;
    double specLow = 0.0;
    double specHigh = 0.0;
    double width = 1.0;
    // Keyed by the band's number: below the specification -(n + 1), above it n, so that
    // the keys run in the order of the bands' values.
    std::map<int64_t, Band> bands;

    // A reading of value `x` lasting one interval, or half of it.
    void Add(double x, bool half);
    size_t Rows() const { return bands.size() + (below != 0 ? 1 : 0) + (above != 0 ? 1 : 0); }
    // Band `index` in ascending order; null past the end.
    const Band* BandAt(size_t index) const;
  };

  void LoadLabels() override;
  void Build() override;
  std::string CellText(int column, int row, bool display) const override;
  int CellAlignment(int column, int row) const override;

  const std::vector<Statistics>& Elements() const { return elements_; }
  // "count unit-name" parts of a time of `seconds` as the rows write them.
  static void TimeInUnits(uint32_t seconds, uint32_t interval, unsigned long& count, std::string& unitName,
                          bool display);

 private:
  std::vector<Statistics> elements_;
  CLangTextPair title_;
  CLangTextPair fromTo_;
  CLangTextPair lessThan_;
  CLangTextPair greaterThan_;
  CLangTextPair none_;
};
