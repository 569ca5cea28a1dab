// The scrambling and check values of the user-database files, written again for the
// tests from the format description alone (never from the library's code), so that a
// misreading shared by the library's reader and writer cannot hide.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace userdb_test {

// The key the files are scrambled with (the built-in key, no override in the tests).
std::string TestScramblerKey();

// CRC-32C (Castagnoli), reflected, initial and final value 0xFFFFFFFF.
uint32_t Crc32c(const uint8_t* data, size_t size, uint32_t crc = 0);
// The 4 stored bytes of a check value (least significant first).
void PutCheck(uint32_t value, std::vector<uint8_t>& out);
uint32_t GetCheck(const uint8_t* p);

// A scrambled stream: three cyclic key streams (23, 24, 25 bytes) expanded from the key,
// starting at position 0; each byte is XORed with the three streams' next bytes. The
// check value of a record is the CRC over its stored (scrambled) bytes.
class TestScrambler {
 public:
  TestScrambler();
  // The next key byte.
  uint8_t Next();

 private:
  std::vector<uint8_t> streams_[3];
  size_t positions_[3] = {0, 0, 0};
};

// Composes a scrambled body: every byte is scrambled and added to the running CRC of
// the current record.
class BodyWriter {
 public:
  void Bytes(const void* data, size_t size);
  void U16(uint16_t v);
  void U32(uint32_t v);
  void Units(const std::u16string& text, bool withNul);
  void BeginRecord() { crc_ = 0; }
  // The record's check value, scrambled like the rest; `spoil` stores a wrong one.
  void EndRecord(bool spoil = false);
  const std::vector<uint8_t>& Stored() const { return out_; }

 private:
  TestScrambler key_;
  uint32_t crc_ = 0;
  std::vector<uint8_t> out_;
};

// Reads a scrambled body from its first byte (key position 0).
class BodyReader {
 public:
  BodyReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Bytes(void* out, size_t size);
  bool U16(uint16_t& v);
  bool U32(uint32_t& v);
  // Units up to a NUL, at most maxUnits (NUL included); false when none ends it.
  bool Text(size_t maxUnits, std::u16string& out);
  void BeginRecord() { crc_ = 0; }
  // False when the stored check value differs or is cut short.
  bool EndRecord();
  size_t Position() const { return pos_; }
  bool AtEnd() const { return pos_ >= size_; }

 private:
  TestScrambler key_;
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  uint32_t crc_ = 0;
};

}  // namespace userdb_test
