// Writers of "brenic 1.00" and "brenic " 2.48 to 3.05 fixtures for the tests, made from
// the formats' layout tables alone, with their own CRC and scramble: a misreading in the
// library's readers cannot hide behind shared code. The scramble's start pair is the
// fixture's own, by default one the library does not try first.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/devicelib/files/logger_file_writer.h"

namespace olderfiles {

// A counted text: a length byte, then `capacity` bytes holding the characters.
inline void PutCounted(Bytes& b, const std::string& text, size_t capacity, int length = -1) {
  Put8(b, length >= 0 ? static_cast<uint32_t>(length) : static_cast<uint32_t>(text.size()));
  PutField(b, text, capacity);
}

struct Time6 {
  uint16_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
inline void PutTime6(Bytes& b, const Time6& t) {
  for (uint16_t v : {t.year, t.month, t.day, t.hour, t.minute, t.second}) Put16(b, v);
}

struct BrenicSeries {
  uint8_t points = 0;
  int16_t reference = 0;  // tenths
  uint16_t values[21] = {};
  uint8_t codes[21] = {};
};

// ---- brenic 1.00 ----

struct Brenic100Channel {
  bool present = false;
  bool enabled = true;
  bool humidity = false;
  uint8_t mode = 1;
  uint8_t parameter = 9;
  int16_t range[3] = {0, 0, 0};
};

struct Brenic100Content {
  Brenic100Channel channels[4];
  Time6 clock;
  uint8_t intervalCount = 1;
  uint32_t v1 = 0;
  uint16_t battery = 30;
  uint8_t intervalUnit = 1;
  std::string description = "Trip";
  std::string trip = "7";
  int descriptionLength = -1;  // the stored length byte when not the text's
  uint8_t fahrenheit = 0;
  uint32_t serial1 = 512;
  int16_t serial2 = 7;
  uint8_t major = 1;
  uint8_t minor = 0;
  uint16_t memoryValue = 2047;
  uint16_t readingsPerChannel = 0;
  Bytes readings;  // C x N bytes
  Time6 calibrationTime;
  std::vector<BrenicSeries> series;  // written when a humidity channel is present
};

inline Bytes WriteBrenic100File(const Brenic100Content& c) {
  Bytes b;
  PutField(b, "brenic 1.00", 11);
  for (const auto& ch : c.channels) Put8(b, ch.present ? 1 : 0);
  for (const auto& ch : c.channels) Put8(b, ch.enabled ? 1 : 0);
  for (const auto& ch : c.channels) Put8(b, ch.humidity ? 1 : 0);
  PutTime6(b, c.clock);
  PutZeros(b, 13);
  Put8(b, c.intervalCount);
  Put32(b, c.v1);
  PutZeros(b, 4);
  Put16(b, c.battery);
  Put8(b, c.intervalUnit);
  PutCounted(b, c.description, 20, c.descriptionLength);
  PutCounted(b, c.trip, 20);
  PutZeros(b, 42);
  for (const auto& ch : c.channels) {
    Put8(b, ch.mode);
    Put8(b, ch.parameter);
    for (int16_t r : ch.range) Put16(b, static_cast<uint16_t>(r));
  }
  Put8(b, c.fahrenheit);
  PutZeros(b, 2);
  Put32(b, c.serial1);
  Put16(b, static_cast<uint16_t>(c.serial2));
  PutZeros(b, 21);
  Put8(b, c.major);
  Put8(b, c.minor);
  Put16(b, c.memoryValue);
  Put16(b, c.readingsPerChannel);
  b.insert(b.end(), c.readings.begin(), c.readings.end());
  bool humidity = false;
  for (const auto& ch : c.channels) humidity = humidity || (ch.present && ch.humidity);
  if (humidity) {
    Put8(b, static_cast<uint32_t>(c.series.size()));
    PutTime6(b, c.calibrationTime);
    for (const BrenicSeries& s : c.series) {
      Put8(b, s.points);
      Put16(b, static_cast<uint16_t>(s.reference));
      for (uint32_t p = 0; p < s.points && p < 21; ++p) {
        Put16(b, s.values[p]);
        Put8(b, s.codes[p]);
      }
      const uint32_t used = s.points <= 21 ? s.points : 21;
      PutZeros(b, 63 - 3 * used);
    }
  }
  return b;
}

// ---- brenic 2.48 to 2.52 ----

struct Brenic2Channel {
  bool present = false;
  bool enabled = true;
  bool humidity = false;
  uint8_t kindCode = 1;
  uint8_t resolution = 0;
  int16_t range[3] = {0, 0, 0};
};

struct Brenic2Content {
  const char* version = "2.51";
  bool older248 = false;  // 2.48 in its older layout of three slots (the newer otherwise)
  Brenic2Channel channels[4];
  Time6 start;
  Time6 last;
  uint8_t setBytes = 1;
  uint8_t intervalCount = 1;
  uint8_t intervalUnit = 2;
  std::string texts[5] = {"Trip", "", "", "", ""};  // description, texts 2 to 5
  uint8_t fahrenheit = 0;
  uint16_t serial1 = 12;
  uint16_t serial2 = 345;
  uint8_t major = 2;
  uint8_t minor = 4;
  uint16_t readingCount = 0;
  Bytes readings;
  bool calibration = true;  // the 673-byte block (where the version reads one)
  uint8_t seriesCount = 0;
  uint16_t calibrationHeader[6] = {};
  BrenicSeries series[10];
  bool extra = false;  // the u16 of version 2.52
  uint16_t extraValue = 0;
};

// The 183-byte block after the header. The older 2.48 layout holds three channel slots:
//   0  3 present flags (slots 0-2)   3  3 enabled flags    6  3 humidity flags
//   9 12 start time                 21 12 last-reading time   33 3 unused
//  36    bytes per reading set, interval count and unit, the four texts (as in the newer)
// 123 24 three channel entries     147  1 temperature unit flag   148 2 unused
// 150  4 serial parts              154  8 unused                  162 21 text 5
inline Bytes Brenic2Block(const Brenic2Content& c) {
  const size_t slots = c.older248 ? 3 : 4;
  Bytes block;
  for (size_t i = 0; i < slots; ++i) Put8(block, c.channels[i].present ? 1 : 0);
  for (size_t i = 0; i < slots; ++i) Put8(block, c.channels[i].enabled ? 1 : 0);
  for (size_t i = 0; i < slots; ++i) Put8(block, c.channels[i].humidity ? 1 : 0);
  PutTime6(block, c.start);
  PutTime6(block, c.last);
  if (c.older248) PutZeros(block, 3);
  Put8(block, c.setBytes);
  Put8(block, c.intervalCount);
  Put8(block, c.intervalUnit);
  for (int j = 0; j < 4; ++j) PutCounted(block, c.texts[j], 20);
  for (size_t i = 0; i < slots; ++i) {
    const Brenic2Channel& ch = c.channels[i];
    Put8(block, ch.kindCode);
    Put8(block, ch.resolution);
    for (int16_t r : ch.range) Put16(block, static_cast<uint16_t>(r));
  }
  Put8(block, c.fahrenheit);
  PutZeros(block, 2);
  Put16(block, c.serial1);
  Put16(block, c.serial2);
  if (c.older248) PutZeros(block, 8);
  PutCounted(block, c.texts[4], 20);
  return block;
}

inline Bytes WriteBrenic2File(const Brenic2Content& c) {
  Bytes b;
  PutField(b, std::string("brenic ") + c.version, 11);
  const Bytes block = Brenic2Block(c);
  b.insert(b.end(), block.begin(), block.end());
  if (std::string(c.version) == "2.48" && !c.older248) PutZeros(b, 11);
  Put8(b, c.major);
  Put8(b, c.minor);
  PutZeros(b, 2);
  Put16(b, c.readingCount);
  b.insert(b.end(), c.readings.begin(), c.readings.end());
  if (c.calibration) {
    Put8(b, c.seriesCount);
    for (uint16_t v : c.calibrationHeader) Put16(b, v);
    for (const BrenicSeries& s : c.series) {
      Put8(b, s.points);
      Put16(b, static_cast<uint16_t>(s.reference));
      const uint32_t used = s.points <= 21 ? s.points : 21;
      for (uint32_t p = 0; p < used; ++p) {
        Put16(b, s.values[p]);
        Put8(b, s.codes[p]);
      }
      PutZeros(b, 63 - 3 * used);
    }
  }
  if (c.extra) Put16(b, c.extraValue);
  return b;
}

// ---- brenic 3.00 to 3.05 ----

// The CRC of the protected blocks: reflected, polynomial 0xEDB88320, from 0, no inversion.
inline uint32_t Crc(const uint8_t* p, size_t n, uint32_t crc = 0) {
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int k = 0; k < 8; ++k) crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return crc;
}

// The scramble: the i-th byte (from 1) is stored so that adding (a - i) (i odd) or
// subtracting (i + b) (i even) gives it back; then a falls and b rises by i.
inline void Scramble(uint8_t* p, size_t n, uint8_t startA, uint8_t startB) {
  uint8_t a = startA;
  uint8_t b = startB;
  for (size_t k = 0; k < n; ++k) {
    const uint8_t i = static_cast<uint8_t>(k + 1);
    if (i % 2 == 1) {
      p[k] = static_cast<uint8_t>(p[k] - (a - i));
    } else {
      p[k] = static_cast<uint8_t>(p[k] + (i + b));
    }
    a = static_cast<uint8_t>(a - i);
    b = static_cast<uint8_t>(b + i);
  }
}

// A protected block; `altered` flips a stored data byte before check value 1 is taken, as
// an editor that knows only the outer check would.
inline void PutProtected(Bytes& out, Bytes data, uint8_t startA, uint8_t startB,
                         bool altered = false) {
  uint8_t check2[4];
  const uint32_t plain = Crc(data.data(), data.size());
  for (int k = 0; k < 4; ++k) check2[k] = static_cast<uint8_t>(plain >> (8 * k));
  Scramble(data.data(), data.size(), startA, startB);
  Scramble(check2, 4, startA, startB);
  if (altered && !data.empty()) data[0] ^= 0x01;
  const uint32_t check1 = Crc(check2, 4, Crc(data.data(), data.size()));
  Put32(out, check1);
  out.insert(out.end(), data.begin(), data.end());
  out.insert(out.end(), check2, check2 + 4);
}

struct Brenic3Channel {
  bool present = false;
  bool enabled = true;
  bool humidity = false;
  uint8_t kindCode = 1;
  uint8_t subKind = 0;
  std::string name = "Air";
  std::string unitText;
  uint8_t resolution = 1;
  uint8_t option = 0;
  int16_t range[3] = {0, 0, 0};
  int16_t q1 = 0;
  int16_t q2 = 0;
  uint8_t shift = 0;   // layout C
  uint8_t bits = 10;   // layout C
  uint16_t rawA = 0;   // layout C
  uint16_t rawB = 0;   // layout C
};

struct Brenic3Calibration {
  uint8_t count = 0;
  uint32_t minutes = 0;  // since 1970
  BrenicSeries series[10];
};

struct Brenic3Content {
  int version = 303;
  std::string hardware = "2.52";  // major digit, '.', tens and units digits
  std::string firmware = "3.1";   // major digit, '.', minor digit
  std::string serial = "A123";
  int serialLength = -1;
  uint16_t valueD = 36;
  uint16_t extra = 0;
  uint32_t readingsLength = 0;  // bytes (A, B) or bits (C)
  uint32_t readingCount = 0;
  std::string texts[10];
  std::string description = "Trip";
  std::vector<Brenic3Channel> channels;  // one per slot (6 in layout A, else 9)
  uint32_t startDay = 0, startSeconds = 0;
  uint32_t lastDay = 0, lastSeconds = 0;
  uint32_t counterDays = 0, counterSeconds = 0;
  uint8_t intervalCount = 1;
  uint8_t intervalUnit = 1;
  uint8_t resolution = 10;  // layout C
  uint8_t counterRecords[42] = {};
  uint16_t words[3] = {0, 0, 0};
  Brenic3Calibration calibration[2];
  bool writeCalibration = false;
  Bytes readings;
  int corruptBlock = -1;  // a block whose stored byte 0 of data is flipped (0 settings)
  int alteredBlock = -1;  // the same, with check value 1 taken afterwards
  // The scramble's start pair, and a block written with another one.
  uint8_t scrambleA = 0x3A;
  uint8_t scrambleB = 0xC4;
  int otherPairBlock = -1;
};

inline char Layout3(int version) { return version == 300 ? 'A' : version <= 302 ? 'B' : 'C'; }

inline Bytes WriteBrenic3File(const Brenic3Content& c) {
  const char layout = Layout3(c.version);
  const size_t size = layout == 'A' ? 714 : layout == 'B' ? 870 : 974;
  const size_t texts = layout == 'C' ? 39 : 35;
  const size_t description = layout == 'C' ? 289 : 285;
  const size_t entries = layout == 'C' ? 314 : 310;
  const size_t entryBytes = layout == 'A' ? 55 : layout == 'B' ? 53 : 63;
  const size_t slots = layout == 'A' ? 6 : 9;
  const size_t present = layout == 'A' ? 640 : layout == 'B' ? 787 : 881;
  const size_t times = layout == 'A' ? 667 : layout == 'B' ? 823 : 917;
  const size_t interval = layout == 'A' ? 692 : layout == 'B' ? 848 : 942;
  Bytes s(size, 0);
  auto put16 = [&s](size_t at, uint32_t v) {
    s[at] = static_cast<uint8_t>(v);
    s[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  auto put32 = [&](size_t at, uint32_t v) {
    put16(at, v);
    put16(at + 2, v >> 16);
  };
  auto counted = [&s](size_t at, const std::string& text, size_t capacity, int length = -1) {
    s[at] = static_cast<uint8_t>(length >= 0 ? length : static_cast<int>(text.size()));
    for (size_t i = 0; i < text.size() && i < capacity; ++i) s[at + 1 + i] = static_cast<uint8_t>(text[i]);
  };
  s[6] = static_cast<uint8_t>(c.hardware[0]);
  s[8] = static_cast<uint8_t>(c.hardware[2]);
  s[9] = static_cast<uint8_t>(c.hardware[3]);
  s[11] = static_cast<uint8_t>(c.firmware[0]);
  s[13] = static_cast<uint8_t>(c.firmware[2]);
  counted(15, c.serial, 11, c.serialLength);
  put16(27, c.valueD);
  put16(29, c.extra);
  if (layout == 'C') {
    put32(31, c.readingsLength);
    put32(35, c.readingCount);
  } else {
    put16(31, c.readingsLength);
    put16(33, c.readingCount);
  }
  for (size_t j = 0; j < 10; ++j) counted(texts + 25 * j, c.texts[j], 24);
  counted(description, c.description, 24);
  for (size_t slot = 0; slot < slots && slot < c.channels.size(); ++slot) {
    const Brenic3Channel& ch = c.channels[slot];
    const size_t e = entries + entryBytes * slot;
    s[e] = ch.kindCode;
    s[e + 1] = ch.subKind;
    counted(e + 2, ch.name, 24);
    counted(e + 27, ch.unitText, 6);
    s[e + 34] = ch.resolution;
    s[e + 35] = ch.option;
    for (int r = 0; r < 3; ++r) put16(e + 36 + 2 * r, static_cast<uint16_t>(ch.range[r]));
    put16(e + 43, static_cast<uint16_t>(ch.q1));
    put16(e + 45, static_cast<uint16_t>(ch.q2));
    if (layout == 'C') {
      s[e + 53] = ch.shift;
      s[e + 54] = ch.bits;
      put16(e + 55, ch.rawA);
      put16(e + 57, ch.rawB);
    }
    s[present + slot] = ch.present ? 1 : 0;
    s[present + slots + slot] = ch.enabled ? 1 : 0;
    s[present + 2 * slots + slot] = ch.humidity ? 1 : 0;
  }
  put32(times, c.startDay);
  put32(times + 4, c.startSeconds);
  put32(times + 8, c.lastDay);
  put32(times + 12, c.lastSeconds);
  put32(times + 16, c.counterDays);
  put32(times + 20, c.counterSeconds);
  s[interval] = c.intervalCount;
  s[interval + 1] = c.intervalUnit;
  if (layout == 'C') s[973] = c.resolution;

  Bytes out;
  PutField(out, "brenic " + std::to_string(c.version / 100) + "." + std::to_string(c.version / 10 % 10) +
                    std::to_string(c.version % 10),
           11);
  std::vector<Bytes> blocks{s};
  if (c.version >= 304) blocks.emplace_back(c.counterRecords, c.counterRecords + 42);
  if (c.version == 305) {
    for (uint16_t w : c.words) blocks.push_back({static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8)});
  }
  if (c.writeCalibration) {
    const int count = c.version <= 301 ? 1 : 2;
    for (int k = 0; k < count; ++k) {
      const Brenic3Calibration& cal = c.calibration[k];
      Bytes d(425, 0);
      d[0] = cal.count;
      for (int i = 0; i < 4; ++i) d[1 + i] = static_cast<uint8_t>(cal.minutes >> (8 * i));
      for (int j = 0; j < 10; ++j) {
        const BrenicSeries& ser = cal.series[j];
        uint8_t* p = d.data() + 5 + 42 * j;
        p[0] = ser.points;
        p[1] = static_cast<uint8_t>(ser.reference);
        p[2] = static_cast<uint8_t>(static_cast<uint16_t>(ser.reference) >> 8);
        for (int q = 0; q < ser.points && q < 13; ++q) {
          p[3 + 3 * q] = static_cast<uint8_t>(ser.values[q]);
          p[4 + 3 * q] = static_cast<uint8_t>(ser.values[q] >> 8);
          p[5 + 3 * q] = ser.codes[q];
        }
      }
      blocks.push_back(d);
    }
  }
  blocks.push_back(c.readings);
  for (size_t k = 0; k < blocks.size(); ++k) {
    const size_t at = out.size();
    const bool other = static_cast<int>(k) == c.otherPairBlock;
    PutProtected(out, blocks[k], other ? static_cast<uint8_t>(c.scrambleA + 1) : c.scrambleA,
                 c.scrambleB, static_cast<int>(k) == c.alteredBlock);
    if (static_cast<int>(k) == c.corruptBlock && !blocks[k].empty()) out[at + 4] ^= 0x01;
  }
  return out;
}

}  // namespace olderfiles
