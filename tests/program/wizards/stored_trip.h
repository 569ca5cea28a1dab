// A logger as a reader stores it: the record the reader keeps, made from a simulated
// logger's memory, and the values the logger logged, worked out in the test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/devicelib/loggers/type12/type12_test_support.h"
#include "tests/devicelib/readers/type5/reader_test_support.h"
#include "tests/devices/reader_records.h"

namespace wiztest {

struct StoredTrip {
  std::vector<uint8_t> record;
  std::vector<double> celsius;
};

// A logger of type 13 (variant 0) or 14 (variant 1) that logged `readings` codes from
// `first` every 15 minutes: half degrees from -44. `serial` is the last byte of its
// serial number.
inline StoredTrip StoredType13(uint8_t variant, size_t readings, uint8_t first, uint8_t serial = 0x05) {
  const std::vector<uint8_t> codes = readertest::Type13Codes(readings, first);
  StoredTrip trip{readertest::Type13Record(variant, codes, serial), {}};
  for (uint8_t code : codes) trip.celsius.push_back(type12test::CelsiusOf(code));
  return trip;
}

// A type-1 logger of firmware 1.1 with one channel (table D), as a type-5 reader keeps it.
inline StoredTrip StoredType1(size_t readings, uint8_t first) {
  simdev::A5Logger sim(0, simdev::A5Type1Layout(1, 1));
  sim.SetMemory(readertest::Type1SmallMemory(sim, readings, first));
  StoredTrip trip{simdev::A5LoggerRecord(1, sim, readertest::Type1SmallShape()), {}};
  for (size_t i = 0; i < readings; ++i) trip.celsius.push_back(a5test::TableDCelsius(static_cast<uint8_t>(first + i % 150)));
  return trip;
}

}  // namespace wiztest
