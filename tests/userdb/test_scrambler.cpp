/*
 * Gives the tests their own scrambling, CRC and field coding for user-database files. BodyWriter
 * and BodyReader each own a TestScrambler, and every field goes through their Bytes, which uses
 * one key byte per stored byte and adds the stored byte to the record's CRC. BeginRecord resets
 * only that CRC, so the key runs on from record to record and fields must be read in the order
 * they were written.
 */
#include "tests/userdb/test_scrambler.h"

#include <cstring>

#include "devicelib/base/scrambler_key.h"

namespace userdb_test {

std::string TestScramblerKey() { return kDefaultScramblerKey; }

// The inversions on entry and return cancel between calls, so passing an earlier result as `crc`
// continues it: the CRC of "ab" equals the CRC of "b" started from that of "a". Bytes relies on
// this to add one byte at a time.
uint32_t Crc32c(const uint8_t* data, size_t size, uint32_t crc) {
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0x82F63B78u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void PutCheck(uint32_t value, std::vector<uint8_t>& out) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint32_t GetCheck(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

TestScrambler::TestScrambler() {
  const std::string key = TestScramblerKey();
  const size_t n = key.size();
  uint8_t expanded[72];
  uint8_t s = 0;
  for (size_t i = 0; i < 72; ++i) {
    const uint8_t c = static_cast<uint8_t>(key[i % n]);
    s = static_cast<uint8_t>(s + static_cast<uint8_t>(c + i) * 17);
    // The second term wraps round to the key's first character after its last, so a key shorter
    // than 72 characters is simply repeated.
    expanded[i] = static_cast<uint8_t>(c * s + static_cast<uint8_t>(key[(i + 1) % n]));
  }
  size_t offset = 0;
  for (int k = 0; k < 3; ++k) {
    // The lengths 23, 24 and 25 add up to exactly 72, so the streams take expanded bytes 0-22,
    // 23-46 and 47-71 with no overlap.
    const size_t length = 23 + static_cast<size_t>(k);
    streams_[k].assign(expanded + offset, expanded + offset + length);
    offset += length;
  }
}

uint8_t TestScrambler::Next() {
  uint8_t b = 0;
  for (int k = 0; k < 3; ++k) {
    b ^= streams_[k][positions_[k]];
    positions_[k] = (positions_[k] + 1) % streams_[k].size();
  }
  return b;
}

void BodyWriter::Bytes(const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) {
    const uint8_t stored = static_cast<uint8_t>(p[i] ^ key_.Next());
    crc_ = Crc32c(&stored, 1, crc_);
    out_.push_back(stored);
  }
}

void BodyWriter::U16(uint16_t v) {
  const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
  Bytes(b, 2);
}

void BodyWriter::U32(uint32_t v) {
  U16(static_cast<uint16_t>(v));
  U16(static_cast<uint16_t>(v >> 16));
}

void BodyWriter::Units(const std::u16string& text, bool withNul) {
  for (char16_t c : text) U16(static_cast<uint16_t>(c));
  if (withNul) U16(0);
}

void BodyWriter::EndRecord(bool spoil) {
  // Taken before Bytes runs, because storing the check value changes crc_ too. The spoiled value
  // differs from the right one in every bit.
  const uint32_t check = spoil ? ~crc_ : crc_;
  std::vector<uint8_t> b;
  PutCheck(check, b);
  Bytes(b.data(), b.size());
}

// On short input the bytes already read stay consumed, along with their key bytes; nothing is
// rolled back.
bool BodyReader::Bytes(void* out, size_t size) {
  uint8_t* p = static_cast<uint8_t*>(out);
  for (size_t i = 0; i < size; ++i) {
    if (pos_ >= size_) return false;
    const uint8_t stored = data_[pos_++];
    crc_ = Crc32c(&stored, 1, crc_);
    p[i] = static_cast<uint8_t>(stored ^ key_.Next());
  }
  return true;
}

bool BodyReader::U16(uint16_t& v) {
  uint8_t b[2];
  if (!Bytes(b, 2)) return false;
  v = static_cast<uint16_t>(b[0] | (b[1] << 8));
  return true;
}

bool BodyReader::U32(uint32_t& v) {
  uint16_t lo = 0;
  uint16_t hi = 0;
  if (!U16(lo) || !U16(hi)) return false;
  v = static_cast<uint32_t>(lo) | (static_cast<uint32_t>(hi) << 16);
  return true;
}

bool BodyReader::Text(size_t maxUnits, std::u16string& out) {
  out.clear();
  for (size_t i = 0; i < maxUnits; ++i) {
    uint16_t u = 0;
    if (!U16(u)) return false;
    if (u == 0) return true;
    out.push_back(static_cast<char16_t>(u));
  }
  return false;
}

bool BodyReader::EndRecord() {
  // Saved first, since reading the stored check value through Bytes moves crc_ on.
  const uint32_t computed = crc_;
  uint8_t b[4];
  if (!Bytes(b, 4)) return false;
  return GetCheck(b) == computed;
}

}  // namespace userdb_test
