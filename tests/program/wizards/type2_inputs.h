// The inputs of the simulated type-2 loggers that the wizard tests and the README's
// hand-testing tool put on a port.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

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

// A type-2 input of 0 to 5.00 V whose limits (1 and 4 V) and increment (1 V) are whole
// volts, measuring `code` of the 4,079 codes of its 12 bits.
inline type2test::Channel WholeVoltsInput(uint16_t code) {
  type2test::Channel v = type2test::Linear("Supply", "V", 19);
  v.decimals = 2;
  v.high = 500;
  v.limitA = 400;
  v.limitB = 100;
  v.valueC = 100;
  v.resolution = 12;
  v.current = code;
  return v;
}

// The README's type-2 logger (logger_on_port 2): the oven's thermistor at code 1,200, a 0
// to 5 V input measuring 0.45 V, and a flow input of 0 to 100.0 l/m over 12 bits at code
// 1,000.
inline std::vector<type2test::Channel> ReadmeType2Channels() {
  type2test::Channel flow = type2test::Linear("Flow", "l/m");
  flow.resolution = 12;
  flow.current = 1000;
  return {OvenThermistor(1200), WholeVoltsInput(static_cast<uint16_t>(std::lround(0.45 / 5.0 * 4079))), flow};
}

}  // namespace wiztest
