// The thermistor of the simulated type-2 logger that the wizard tests and the hand-testing
// tool program.
#pragma once

#include <cstdint>

#include "tests/devicelib/loggers/type2/type2_test_support.h"

namespace wiztest {

// A type-2 thermistor input reading an oven, whose unit the logger spells "C": its sensor
// code names the curve that turns its codes into temperatures (curve G, 9.6 to 90.7 °C),
// and so the range it measures; its specifications are 10.0 to 90.0. Of the 12-bit code
// `current` now.
inline type2test::Channel OvenThermistor(uint16_t current = 0) {
  type2test::Channel t = type2test::Linear("Oven", "C", 16);
  t.sensor = 249;
  t.inputMode = 0;
  t.resolution = 12;
  t.current = current;
  return t;
}

}  // namespace wiztest
