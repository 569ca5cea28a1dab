#include "program/graph/series_summary.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <limits>
#include <thread>

#include "devicelib/include/vmapi_records.h"

namespace {
constexpr double kNone = std::numeric_limits<double>::infinity();
}

CSeriesSummary::CSeriesSummary(const READING_ENTRY* entries, uint32_t count)
    : entries_(entries), count_(entries == nullptr ? 0 : count) {
  // One walk over the readings: the flagged ones are noted and the first level is made on
  // the way, since the walk is what a first paint of a long trip mostly waits for.
  const bool blocked = count_ > kFan;
  Level first;
  if (blocked) {
    const uint32_t blocks = (count_ + kFan - 1) / kFan;
    first.low.resize(blocks);
    first.high.resize(blocks);
  }
  constexpr uint16_t kNoted = kAbsent | kDewPoint | kMarked;
  const READING_ENTRY* const readings = entries_;
  for (uint32_t b = 0, start = 0; start < count_; ++b, start += kFan) {
    const uint32_t stop = std::min(count_, start + kFan);
    // The plain readings of the block without a branch or a call; a block with a flagged
    // one is walked once more, apart.
    double lo = kNone;
    double hi = -kNone;
    bool noted = false;
    for (uint32_t i = start; i < stop; ++i) {
      const double v = readings[i].value;  // packed: read by value
      const bool plain = (readings[i].status & kNoted) == 0 && std::isfinite(v);
      noted |= !plain;
      lo = std::min(lo, plain ? v : kNone);
      hi = std::max(hi, plain ? v : -kNone);
    }
    if (noted) NoteFlagged(start, stop, lo, hi);
    if (blocked) {
      first.low[b] = lo;
      first.high[b] = hi;
    }
  }
  if (!blocked) return;
  levels_.push_back(std::move(first));
  // Each further level from the one below.
  uint32_t below = static_cast<uint32_t>(levels_.back().low.size());
  while (below > kFan) {
    const Level& under = levels_.back();
    Level level;
    const uint32_t blocks = (below + kFan - 1) / kFan;
    level.low.assign(blocks, kNone);
    level.high.assign(blocks, -kNone);
    for (uint32_t i = 0; i < below; ++i) {
      level.low[i / kFan] = std::min(level.low[i / kFan], under.low[i]);
      level.high[i / kFan] = std::max(level.high[i / kFan], under.high[i]);
    }
    levels_.push_back(std::move(level));
    below = blocks;
  }
}

void CSeriesSummary::NoteFlagged(uint32_t start, uint32_t stop, double& low, double& high) {
  for (uint32_t i = start; i < stop; ++i) {
    const uint16_t status = entries_[i].status;
    if (!IsValid(i)) {
      breaks_.push_back(i);
    } else {
      const double v = entries_[i].value;
      low = std::min(low, v);
      high = std::max(high, v);
    }
    if ((status & kDewPoint) != 0) dewPoints_.push_back(i);
    if ((status & kMarked) != 0) marked_.push_back(i);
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

std::vector<std::shared_ptr<const CSeriesSummary>> MakeSeriesSummaries(const std::vector<CSeriesReadings>& series) {
  std::vector<std::shared_ptr<const CSeriesSummary>> made(series.size());
  auto summarise = [&](size_t i) {
    made[i] = std::make_shared<const CSeriesSummary>(series[i].entries, series[i].count);
  };
  // A summary walks every reading of its series once: a long trip of many sensors is
  // summarised on several processors, each thread taking the next series still to do.
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i = next++; i < series.size(); i = next++) summarise(i);
  };
  // A thread pays for its start only on a long walk: short trips stay on this thread.
  constexpr uint64_t kReadingsPerThread = uint64_t{1} << 18;
  uint64_t readings = 0;
  for (const CSeriesReadings& one : series) readings += one.count;
  const size_t threads = static_cast<size_t>(std::min<uint64_t>(
      {series.size(), std::max(1u, std::thread::hardware_concurrency()), std::max<uint64_t>(1, readings / kReadingsPerThread)}));
  {
    // However this thread leaves the block, no helper outlives it: each joins as it goes.
    std::vector<std::jthread> helpers;
    try {
      if (threads > 1) helpers.reserve(threads - 1);
      for (size_t t = 1; t < threads; ++t) {
        // A helper that fails (out of memory) stops; the series it took is made below.
        helpers.emplace_back([&work]() noexcept {
          try {
            work();
          } catch (const std::exception&) {
          }
        });
      }
    } catch (const std::exception&) {
      // A helper that cannot start leaves its share to the threads that did.
    }
    work();
  }
  for (size_t i = 0; i < made.size(); ++i) {
    if (made[i] == nullptr) summarise(i);
  }
  return made;
}
