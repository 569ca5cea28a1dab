#include "program/graph/series_summary.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "devicelib/include/vmapi_records.h"

namespace {
constexpr double kNone = std::numeric_limits<double>::infinity();
}

CSeriesSummary::CSeriesSummary(const READING_ENTRY* entries, uint32_t count)
    : entries_(entries), count_(entries == nullptr ? 0 : count) {
  for (uint32_t j = 0; j < count_; ++j) {
    const uint16_t status = entries_[j].status;
    if (!IsValid(j)) breaks_.push_back(j);
    if ((status & kDewPoint) != 0) dewPoints_.push_back(j);
    if ((status & kMarked) != 0) marked_.push_back(j);
  }
  // Level 0 from the readings, each further level from the one below.
  uint32_t below = count_;
  while (below > kFan) {
    Level level;
    const uint32_t blocks = (below + kFan - 1) / kFan;
    level.low.assign(blocks, kNone);
    level.high.assign(blocks, -kNone);
    for (uint32_t b = 0; b < blocks; ++b) {
      const uint32_t first = b * kFan;
      const uint32_t last = std::min(below, first + kFan);
      double lo = kNone;
      double hi = -kNone;
      for (uint32_t i = first; i < last; ++i) {
        if (levels_.empty()) {
          if (!IsValid(i)) continue;
          const double v = entries_[i].value;  // packed: read by value
          lo = std::min(lo, v);
          hi = std::max(hi, v);
        } else {
          lo = std::min(lo, levels_.back().low[i]);
          hi = std::max(hi, levels_.back().high[i]);
        }
      }
      level.low[b] = lo;
      level.high[b] = hi;
    }
    levels_.push_back(std::move(level));
    below = blocks;
  }
}

bool CSeriesSummary::IsValid(uint32_t j) const {
  if (j >= count_ || (entries_[j].status & kAbsent) != 0) return false;
  const double v = entries_[j].value;
  return std::isfinite(v);
}

double CSeriesSummary::Value(uint32_t j) const { return entries_[j].value; }

void CSeriesSummary::Prefetch(uint32_t j) const {
  if (j < count_) __builtin_prefetch(entries_ + j);
}

uint16_t CSeriesSummary::Status(uint32_t j) const { return entries_[j].status; }

void CSeriesSummary::ScanRange(uint32_t first, uint32_t last, double& low, double& high) const {
  for (uint32_t i = first; i <= last; ++i) {
    if (!IsValid(i)) continue;
    const double v = entries_[i].value;  // packed: read by value
    low = std::min(low, v);
    high = std::max(high, v);
  }
}

bool CSeriesSummary::MinMax(uint32_t first, uint32_t last, double& low, double& high) const {
  low = kNone;
  high = -kNone;
  if (count_ == 0 || first > last || first >= count_) return false;
  last = std::min(last, count_ - 1);
  // Walk up the levels: the ragged ends at each level are scanned, the whole blocks
  // between them are taken from the level above.
  uint32_t a = first;
  uint32_t b = last;
  int level = -1;  // -1: the readings themselves
  for (;;) {
    const uint32_t fan = kFan;
    const int above = level + 1;
    if (above >= static_cast<int>(levels_.size()) || b - a + 1 < 2 * fan) break;
    const uint32_t blockA = (a + fan - 1) / fan;   // first whole block
    const uint32_t blockB = (b + 1) / fan;         // one past the last whole block
    if (blockA >= blockB) break;
    // Ends at this level.
    auto scan = [&](uint32_t from, uint32_t to) {
      if (from > to) return;
      if (level < 0) {
        ScanRange(from, to, low, high);
      } else {
        for (uint32_t i = from; i <= to; ++i) {
          low = std::min(low, levels_[level].low[i]);
          high = std::max(high, levels_[level].high[i]);
        }
      }
    };
    if (a < blockA * fan) scan(a, blockA * fan - 1);
    if (blockB * fan <= b) scan(blockB * fan, b);
    a = blockA;
    b = blockB - 1;
    level = above;
  }
  if (level < 0) {
    ScanRange(a, b, low, high);
  } else {
    for (uint32_t i = a; i <= b; ++i) {
      low = std::min(low, levels_[level].low[i]);
      high = std::max(high, levels_[level].high[i]);
    }
  }
  return low <= high;
}

uint32_t CSeriesSummary::NextBreak(uint32_t from) const {
  auto it = std::lower_bound(breaks_.begin(), breaks_.end(), from);
  return it == breaks_.end() ? count_ : *it;
}

bool CSeriesSummary::DataRange(double& low, double& high) const {
  if (count_ == 0) {
    low = high = 0.0;
    return false;
  }
  return MinMax(0, count_ - 1, low, high);
}

void CSeriesSummary::AddReading(Totals& totals, uint32_t j, bool withPhi) const {
  if (!IsValid(j)) return;
  const double value = entries_[j].value;
  ++totals.count;
  totals.sum += value;
  if (!request_.temperature) return;
  totals.mkt.AddReading(value, request_.unit);
  if (withPhi && j > 0) {
    // The reading before may be absent; its value still closes the interval unless it is
    // no number at all.
    const double before = entries_[j - 1].value;
    totals.phi.AddInterval(value, std::isfinite(before) ? before : value, request_.interval, request_.unit);
  }
}

namespace {

void Merge(CSeriesSummary::Totals& totals, const CSeriesSummary::Totals& block) {
  totals.count += block.count;
  totals.sum += block.sum;
  totals.mkt.Merge(block.mkt);
  totals.phi.Merge(block.phi);
}

}  // namespace

void CSeriesSummary::AddBlocks(Totals& totals, size_t level, uint32_t from, uint32_t to) const {
  const std::vector<Totals>& blocks = totalLevels_[level];
  // Whole blocks of the level above come from it; only the ragged ends are added here.
  if (level + 1 < totalLevels_.size() && to - from >= 2 * kFan) {
    const uint32_t a = (from + kFan - 1) / kFan;
    const uint32_t b = to / kFan;
    if (a < b) {
      for (uint32_t k = from; k < a * kFan; ++k) Merge(totals, blocks[k]);
      AddBlocks(totals, level + 1, a, b);
      for (uint32_t k = b * kFan; k < to; ++k) Merge(totals, blocks[k]);
      return;
    }
  }
  for (uint32_t k = from; k < to; ++k) Merge(totals, blocks[k]);
}

CSeriesSummary::Totals CSeriesSummary::Sum(uint32_t first, uint32_t last, uint16_t unit, uint32_t interval,
                                           bool temperature) const {
  Totals totals;
  if (count_ == 0 || first > last || first >= count_) return totals;
  last = std::min(last, count_ - 1);
  request_ = {unit, interval, temperature};
  if (totalLevels_.empty() || !(totalsKey_ == request_)) {
    totalLevels_.clear();
    std::vector<Totals> level((count_ + kFan - 1) / kFan);
    for (uint32_t j = 0; j < count_; ++j) AddReading(level[j / kFan], j, true);
    totalLevels_.push_back(std::move(level));
    while (totalLevels_.back().size() > kFan) {
      const std::vector<Totals>& below = totalLevels_.back();
      std::vector<Totals> above((below.size() + kFan - 1) / kFan);
      for (size_t k = 0; k < below.size(); ++k) Merge(above[k / kFan], below[k]);
      totalLevels_.push_back(std::move(above));
    }
    totalsKey_ = request_;
  }
  // The first reading of the run opens no interval.
  AddReading(totals, first, false);
  const uint32_t a = first + 1;
  if (a > last) return totals;
  const uint32_t wholeFirst = (a + kFan - 1) / kFan;
  const uint32_t wholeEnd = (last + 1) / kFan;
  if (wholeFirst >= wholeEnd) {
    for (uint32_t j = a; j <= last; ++j) AddReading(totals, j, true);
    return totals;
  }
  for (uint32_t j = a; j < wholeFirst * kFan; ++j) AddReading(totals, j, true);
  AddBlocks(totals, 0, wholeFirst, wholeEnd);
  for (uint32_t j = wholeEnd * kFan; j <= last; ++j) AddReading(totals, j, true);
  return totals;
}
