// A logger of type 13 or 14 as a reader stores it: the record the reader keeps, made from
// a simulated logger's memory, and the values the logger logged, worked out in the test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/devicelib/loggers/type12/type12_test_support.h"
#include "tests/devices/reader_records.h"
#include "tests/devices/type13_logger.h"

namespace wiztest {

struct StoredTrip {
  std::vector<uint8_t> record;
  std::vector<double> celsius;
};

// A logger of type 13 (variant 0) or 14 (variant 1) that logged `readings` codes from
// `first` every 15 minutes: half degrees from -44. `serial` is the last byte of its
// serial number.
inline StoredTrip StoredType13(uint8_t variant, size_t readings, uint8_t first, uint8_t serial = 0x05) {
  simdev::Type13Config c;
  c.variant = variant;
  c.serial[3] = serial;
  c.intervalMinutes = 15;
  c.startMinutes = static_cast<uint32_t>(simdev::Type13Logger::SecondsSince2000(2024, 2, 1, 8, 0) / 60);
  std::vector<uint8_t> codes(readings);
  for (size_t i = 0; i < readings; ++i) codes[i] = static_cast<uint8_t>(first + (i * 7) % 150);
  simdev::Type13Logger sim(0);
  std::vector<uint8_t> memory = simdev::Type13Logger::MakeMemory(c);
  simdev::Type13Logger::LogReadings(memory, codes);
  sim.SetMemory(memory);
  sim.SetClock(int64_t{c.startMinutes} * 60 + static_cast<int64_t>(readings) * 900 + 120);
  StoredTrip trip{simdev::Type13LoggerRecord(sim), {}};
  for (uint8_t code : codes) trip.celsius.push_back(type12test::CelsiusOf(code));
  return trip;
}

}  // namespace wiztest
