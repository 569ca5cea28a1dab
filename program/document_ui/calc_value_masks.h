// What a view says about the calculated values: those it always shows (fixed: their ticks
// in the Analysis pane are greyed and ticked) and those it cannot show (excluded: greyed
// and crossed). The graph and report views carry them; the Analysis pane reads them when
// a view becomes active.
#pragma once

#include <cstdint>

class CCalcValueMasks {
 public:
  virtual ~CCalcValueMasks() = default;

  uint16_t m_wFixedCalcs = 0;
  uint16_t m_wExcludedCalcs = 0;
};
