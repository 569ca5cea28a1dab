/*
 * Builds byte images of stored-logger records from a simulated logger's memory. The two
 * logger-specific paths each gather a body of identity bytes, configuration and readings, with a
 * ring's readings unrolled to oldest first, and hand it to MakeRecord, which frames it with class,
 * length and CRC. JoinRecords then strings finished records together. Nothing is kept between
 * calls, and the shape's addresses are used unchecked, so the memory must cover them.
 */
#include "tests/devices/reader_records.h"

#include <algorithm>

#include "tests/devices/a5_logger.h"
#include "tests/devices/reader_device.h"
#include "tests/devices/type13_logger.h"

namespace simdev {

std::vector<uint8_t> MakeRecord(uint8_t classByte, const std::vector<uint8_t>& body) {
  // Four head bytes and two CRC bytes are counted too: a 300-byte body gives 306, stored as 32 01
  // 00 in hex. Only the low 24 bits are kept.
  const size_t length = 4 + body.size() + 2;
  std::vector<uint8_t> record = {classByte, static_cast<uint8_t>(length),
                                 static_cast<uint8_t>(length >> 8),
                                 static_cast<uint8_t>(length >> 16)};
  record.insert(record.end(), body.begin(), body.end());
  const uint16_t crc = Crc16Kermit(record.data(), record.size());
  record.push_back(static_cast<uint8_t>(crc >> 8));
  record.push_back(static_cast<uint8_t>(crc));
  return record;
}

std::vector<uint8_t> HeaderLoggerRecord(uint8_t classByte, const std::vector<uint8_t>& versionPayload,
                                        const std::vector<uint8_t>& memory,
                                        const HeaderLoggerShape& shape) {
  std::vector<uint8_t> body = versionPayload;
  body.insert(body.end(), memory.begin(), memory.begin() + static_cast<std::ptrdiff_t>(shape.headerBytes));
  const size_t ring = shape.areaEnd - shape.areaStart;
  const size_t used = static_cast<size_t>(memory[shape.usedAddress]) << 8 | memory[shape.usedAddress + 1];
  // With canWrap false the status bit is ignored and the readings are taken as one run from the
  // area's start.
  const bool wrapped = shape.canWrap && (memory[shape.statusAddress] & shape.wrappedBit) != 0;
  const uint8_t* area = memory.data() + shape.areaStart;
  if (wrapped) {
    // The whole ring from its oldest complete set on.
    size_t n = ring;
    if (shape.limit != 0) n = std::min(ring - shape.setBytes, shape.limit) + shape.setBytes;
    // With a ring of 2000, one-byte sets and used at 100, copying starts at offset 101 and ends at
    // offset 100.
    for (size_t i = 0; i < n; ++i) body.push_back(area[(used + shape.setBytes + i) % ring]);
  } else {
    // The count comes from logger memory, so it is capped to keep the copy inside the ring.
    size_t n = std::min(used, ring);
    if (shape.limit != 0) n = std::min(n, shape.limit);
    body.insert(body.end(), area, area + n);
  }
  if (shape.segmentBase != 0) {
    body.insert(body.end(), memory.begin() + static_cast<std::ptrdiff_t>(shape.segmentBase),
                memory.begin() + static_cast<std::ptrdiff_t>(shape.segmentBase + 32));
  }
  return MakeRecord(classByte, body);
}

std::vector<uint8_t> A5LoggerRecord(uint8_t classByte, const A5Logger& logger,
                                    const HeaderLoggerShape& shape) {
  return HeaderLoggerRecord(classByte, logger.VersionPayload(), logger.Memory(), shape);
}

std::vector<uint8_t> Type13LoggerRecord(const Type13Logger& logger) {
  constexpr size_t kFirst = Type13Logger::kReadingsAddress;
  constexpr size_t kEnd = Type13Logger::kMemorySize;
  const std::vector<uint8_t> memory = logger.Memory();
  std::vector<uint8_t> body = logger.Registers(Type13Logger::kIdentityRegister, 7);
  const std::vector<uint8_t> clock = logger.Registers(Type13Logger::kClockRegister, 5);
  body.insert(body.end(), clock.begin(), clock.end());
  body.insert(body.end(), memory.begin(), memory.begin() + 64);
  const size_t write = memory[Type13Logger::kWritePositionOffset] |
                       size_t{memory[Type13Logger::kWritePositionOffset + 1]} << 8;
  // A stored position below the readings area is raised to its first byte, so configuration bytes
  // are not copied as readings.
  const size_t oldest = std::max(kFirst, memory[Type13Logger::kOldestOffset] |
                                             size_t{memory[Type13Logger::kOldestOffset + 1]} << 8);
  if (oldest < write) {
    body.insert(body.end(), memory.begin() + static_cast<std::ptrdiff_t>(oldest),
                memory.begin() + static_cast<std::ptrdiff_t>(write));
  } else {
    // Equal positions also land here and give the whole ring, not an empty one.
    body.insert(body.end(), memory.begin() + static_cast<std::ptrdiff_t>(oldest), memory.begin() + kEnd);
    body.insert(body.end(), memory.begin() + kFirst, memory.begin() + static_cast<std::ptrdiff_t>(write));
  }
  return MakeRecord(9, body);
}

std::vector<uint8_t> JoinRecords(const std::vector<std::vector<uint8_t>>& records) {
  std::vector<uint8_t> area;
  // No separator is added; each record's own length leads to the next.
  for (const std::vector<uint8_t>& r : records) area.insert(area.end(), r.begin(), r.end());
  return area;
}

}  // namespace simdev
