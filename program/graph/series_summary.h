// A summary of one series' readings, made once when the document changes: the lowest and
// highest valid value of every block of readings at several block sizes, and the
// positions of the readings that break the line (absent or not a number), carry a
// dew-point flag or are marked. A graph then finds the lowest and highest value of any
// run of readings without walking it, so drawing a column of pixels costs the same for
// ten readings as for ten thousand.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "program/document/analysis_accumulators.h"

struct READING_ENTRY;

class CSeriesSummary {
 public:
  // Reading flags.
  static constexpr uint16_t kAbsent = 0xC000;
  static constexpr uint16_t kDewPoint = 0x0080;
  static constexpr uint16_t kMarked = 0x0100;

  // The readings stay the caller's and must outlive the summary.
  CSeriesSummary(const READING_ENTRY* entries, uint32_t count);

  uint32_t Count() const { return count_; }
  bool IsValid(uint32_t j) const;
  double Value(uint32_t j) const;
  uint16_t Status(uint32_t j) const;
  // Asks the processor to fetch reading j ahead of its use.
  void Prefetch(uint32_t j) const;
  // Lowest and highest valid value of readings first..last (inclusive); false when none
  // of them is valid.
  bool MinMax(uint32_t first, uint32_t last, double& low, double& high) const;
  // The first reading at or after `from` that is not valid; Count() when none.
  uint32_t NextBreak(uint32_t from) const;
  bool HasBreak(uint32_t first, uint32_t last) const { return NextBreak(first) <= last; }
  // Positions of flagged readings, ascending.
  const std::vector<uint32_t>& DewPoints() const { return dewPoints_; }
  const std::vector<uint32_t>& Marked() const { return marked_; }
  // The lowest and highest valid value of the whole series; false when none is valid.
  bool DataRange(double& low, double& high) const;

  // What the statistics of a run of readings add up from.
  struct Totals {
    uint32_t count = 0;  // valid readings
    double sum = 0.0;
    CMktAccumulator mkt;  // every valid reading
    CPhiAccumulator phi;  // every valid reading after the first of the run, with the one before
  };
  // The totals of readings first..last (both valid or not) for values in `unit`, readings
  // `interval` seconds apart; the mean kinetic temperature and hygiene index only with
  // `temperature`. Whole blocks come from totals kept per block at several block sizes,
  // made on first use, so a run of any length costs a few hundred additions.
  Totals Sum(uint32_t first, uint32_t last, uint16_t unit, uint32_t interval, bool temperature) const;

 private:
  static constexpr uint32_t kFan = 16;  // readings (or blocks) per block

  struct Level {
    std::vector<double> low;
    std::vector<double> high;
  };
  void ScanRange(uint32_t first, uint32_t last, double& low, double& high) const;
  // Notes the broken, dew-point and marked readings of [start, stop) and widens low and
  // high by its valid flagged ones.
  void NoteFlagged(uint32_t start, uint32_t stop, double& low, double& high);
  // Adds reading j to the totals; `withPhi`: also the interval that ends at it.
  void AddReading(Totals& totals, uint32_t j, bool withPhi) const;
  // Adds the totals of blocks [from, to) of totals level `level`.
  void AddBlocks(Totals& totals, size_t level, uint32_t from, uint32_t to) const;

  struct TotalsKey {
    uint16_t unit = 0;
    uint32_t interval = 0;
    bool temperature = false;
    bool operator==(const TotalsKey&) const = default;
  };

  const READING_ENTRY* entries_;
  uint32_t count_;
  std::vector<Level> levels_;  // level k: blocks of kFan^(k+1) readings
  std::vector<uint32_t> breaks_;
  std::vector<uint32_t> dewPoints_;
  std::vector<uint32_t> marked_;
  // Totals per block, made when first asked for (for the key they hold): level k holds
  // blocks of kFan^(k+1) readings.
  mutable std::vector<std::vector<Totals>> totalLevels_;
  mutable TotalsKey totalsKey_;
  mutable TotalsKey request_;
};

// The readings of one series to summarise: they stay the caller's.
struct CSeriesReadings {
  const READING_ENTRY* entries = nullptr;
  uint32_t count = 0;
};

// The summaries of several series, made side by side on up to one thread per processor;
// returns when all are made, in the order of `series`. What a helper thread cannot make
// (it did not start, or ran out of memory) the calling thread makes; only a failure of
// the calling thread's own (std::bad_alloc) reaches the caller.
std::vector<std::shared_ptr<const CSeriesSummary>> MakeSeriesSummaries(const std::vector<CSeriesReadings>& series);
