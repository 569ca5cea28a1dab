// The record writer of the simulated readers: the stored-logger records a reader keeps in
// its data area after it has downloaded a logger, made from the memory of a simulated
// logger as the reader would have read it.
//
// A record: the class byte, the record's length (3 bytes, lowest first, the whole record),
// the logger's bytes and the CRC-16/KERMIT of everything before it, most significant byte
// first. The logger's bytes:
//
//   classes 1, 7, 8   the 12 bytes of the logger's version reply behind its command, the
//                     configuration block (the logger's header), the readings, and for a
//                     logger with a configuration segment the 32 segment bytes
//   class 9           the 7 identity register bytes (160 on), the 5 clock register bytes
//                     (144 on), the 64 configuration bytes, the readings
//
// Readings are kept oldest first. A ring that has wrapped is kept whole, turned so that
// it starts at its oldest complete set (the set at the write position, which the logger
// is overwriting, comes last).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace simdev {

class A5Logger;
class Type13Logger;

// Where the readings of a logger with a header (the 0xA5 family) lie and how they are
// counted.
struct HeaderLoggerShape {
  size_t headerBytes = 48;  // the configuration block the reader keeps
  size_t areaStart = 48;    // the reading ring: [areaStart, areaEnd)
  size_t areaEnd = 2048;
  size_t usedAddress = 7;   // 16-bit big-endian count of reading bytes written
  size_t statusAddress = 12;
  uint8_t wrappedBit = 0x08;
  bool canWrap = true;      // the logger overwrites its oldest readings when full
  size_t setBytes = 1;      // bytes one moment's readings take
  size_t limit = 0;         // the readings limit in bytes (0: none)
  size_t segmentBase = 0;   // a configuration segment of 32 bytes there (0: none)
};

// A record of the class around the logger's bytes.
std::vector<uint8_t> MakeRecord(uint8_t classByte, const std::vector<uint8_t>& body);

// The record of a logger with a header from its version payload and memory.
std::vector<uint8_t> HeaderLoggerRecord(uint8_t classByte, const std::vector<uint8_t>& versionPayload,
                                        const std::vector<uint8_t>& memory,
                                        const HeaderLoggerShape& shape);
// The same from a simulated logger of the 0xA5 family as it is now.
std::vector<uint8_t> A5LoggerRecord(uint8_t classByte, const A5Logger& logger,
                                    const HeaderLoggerShape& shape);
// The class-9 record of a simulated logger of types 13 and 14 as it is now.
std::vector<uint8_t> Type13LoggerRecord(const Type13Logger& logger);

// The records one after the other.
std::vector<uint8_t> JoinRecords(const std::vector<std::vector<uint8_t>>& records);

}  // namespace simdev
