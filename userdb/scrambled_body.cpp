/*
 * Turns integers, times and UTF-16 texts into the scrambled bytes of a file body and back, and
 * checks both single records and whole files. Every multi-byte value goes low byte first, and the
 * typed calls of reader and writer all end in one raw Read or Write on the memory file. That file
 * keeps the running checksum, so a record's fields must lie between BeginRecord and EndRecord. The
 * whole-file check is separate and works on the bytes as stored, without unscrambling them.
 */
#include "userdb/scrambled_body.h"

#include <algorithm>
#include <cstring>

#include "devicelib/base/check_sum.h"

namespace userdb {
namespace {

// The low byte comes first: bytes 34 12 give 0x1234, whatever the byte order of the machine.
uint16_t LoadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

void ComputeFileCheck(const uint8_t* data, size_t size, uint8_t (&out)[kCheckValueBytes]) {
  CCheckSum check(kCheckSumCrc32C);
  // An empty range skips Update, so its result is that of a checksum that was fed nothing.
  if (size > 0) check.Update(data, size);
  check.GetResult(out);
}

bool VerifyFileCheck(const std::vector<uint8_t>& file) {
  // Without this test the subtraction below would wrap for a file under 4 bytes and the checksum
  // would run far past the buffer.
  if (file.size() < kCheckValueBytes) return false;
  const size_t covered = file.size() - kCheckValueBytes;
  uint8_t computed[kCheckValueBytes];
  ComputeFileCheck(file.data(), covered, computed);
  return std::memcmp(computed, file.data() + covered, kCheckValueBytes) == 0;
}

std::vector<uint8_t> FileStart(std::string_view header) {
  std::vector<uint8_t> bytes(header.begin(), header.end());
  bytes.insert(bytes.end(), kReservedWordBytes, 0);
  return bytes;
}

uint32_t ReservedWord(const std::vector<uint8_t>& file, std::string_view header) {
  const uint8_t* p = file.data() + header.size();
  // Each byte is widened before its shift, so that a top byte of 0x80 or more does not land in the
  // sign bit of an int.
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// ---- Reader ---------------------------------------------------------------------------

CScrambledBodyReader::CScrambledBodyReader(uint8_t* body, size_t size)
    : file_(body, size), size_(size) {
  file_.SetScrambling(true);
  file_.SeekToBegin();
}

bool CScrambledBodyReader::Read(void* out, size_t count) {
  const size_t done = file_.Read(out, count);
  const uint8_t* bytes = static_cast<const uint8_t*>(out);
  // Only the bytes that really arrived are copied, also on a short read. WriteProfiles later
  // writes this copy back for a record whose check value failed.
  record_.insert(record_.end(), bytes, bytes + done);
  return done == count;
}

bool CScrambledBodyReader::ReadU16(uint16_t& out) {
  uint8_t b[2] = {};
  if (!Read(b, sizeof b)) return false;
  out = LoadU16(b);
  return true;
}

bool CScrambledBodyReader::ReadU32(uint32_t& out) {
  uint8_t b[4] = {};
  if (!Read(b, sizeof b)) return false;
  // Two 16-bit halves, the low one first: bytes 78 56 34 12 give 0x5678 and 0x1234, together
  // 0x12345678.
  out = static_cast<uint32_t>(LoadU16(b)) | (static_cast<uint32_t>(LoadU16(b + 2)) << 16);
  return true;
}

bool CScrambledBodyReader::ReadSystemTime(plat::SYSTEMTIME& out) {
  uint16_t f[8] = {};
  for (uint16_t& field : f) {
    if (!ReadU16(field)) return false;
  }
  out = {f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]};
  return true;
}

bool CScrambledBodyReader::ReadUnits(size_t count, std::u16string& out) {
  out.clear();
  // A count from the file never asks for more than the body still holds.
  const size_t left = (size_ - static_cast<size_t>(std::min<uint64_t>(Position(), size_))) / 2;
  // With 7 bytes left, left is 3; a count of 5 then reads 3 units, eats the odd byte and reports
  // false with the body at its end. That lets loops on AtEnd finish after a bad count.
  const bool whole = count <= left;
  const size_t n = whole ? count : left;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    uint16_t unit = 0;
    if (!ReadU16(unit)) return false;
    out.push_back(static_cast<char16_t>(unit));
  }
  if (!whole) {
    uint8_t odd = 0;
    Read(&odd, 1);  // a last odd byte is consumed like the rest
  }
  return whole;
}

bool CScrambledBodyReader::ReadText(size_t maxUnits, std::u16string& out, bool& terminated) {
  out.clear();
  terminated = false;
  for (size_t i = 0; i < maxUnits; ++i) {
    uint16_t unit = 0;
    if (!ReadU16(unit)) return false;
    if (unit == 0) {
      terminated = true;
      return true;
    }
    out.push_back(static_cast<char16_t>(unit));
  }
  // Running out of maxUnits is no error: the result is true with `terminated` false, and the
  // caller decides what a missing NUL means.
  return true;
}

void CScrambledBodyReader::BeginRecord() {
  file_.GetCheckSum().Reset();
  record_.clear();
}

bool CScrambledBodyReader::EndRecord() {
  uint8_t computed[kCheckValueBytes];
  // The result is taken before the stored value is read, so those 4 bytes have no part in it. They
  // are read from file_ directly, which also keeps them out of record_.
  file_.GetCheckSum().GetResult(computed);
  uint8_t stored[kCheckValueBytes] = {};
  const size_t done = file_.Read(stored, sizeof stored);
  return done == sizeof stored && std::memcmp(computed, stored, sizeof stored) == 0;
}

// ---- Writer ---------------------------------------------------------------------------

CScrambledBodyWriter::CScrambledBodyWriter() : file_(1024) {
  file_.SetScrambling(true);
  file_.SeekToBegin();
}

bool CScrambledBodyWriter::Write(const void* data, size_t count) {
  return file_.Write(data, count);
}

bool CScrambledBodyWriter::WriteU16(uint16_t value) {
  const uint8_t b[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
  return Write(b, sizeof b);
}

bool CScrambledBodyWriter::WriteU32(uint32_t value) {
  // The low half goes first, matching ReadU32; if it cannot be written, the high half is not
  // tried.
  return WriteU16(static_cast<uint16_t>(value)) && WriteU16(static_cast<uint16_t>(value >> 16));
}

bool CScrambledBodyWriter::WriteSystemTime(const plat::SYSTEMTIME& t) {
  for (uint16_t field : {t.wYear, t.wMonth, t.wDayOfWeek, t.wDay, t.wHour, t.wMinute, t.wSecond,
                         t.wMilliseconds}) {
    if (!WriteU16(field)) return false;
  }
  return true;
}

bool CScrambledBodyWriter::WriteUnits(std::u16string_view text, bool withNul) {
  for (char16_t unit : text) {
    if (!WriteU16(static_cast<uint16_t>(unit))) return false;
  }
  return !withNul || WriteU16(0);
}

void CScrambledBodyWriter::BeginRecord() { file_.GetCheckSum().Reset(); }

bool CScrambledBodyWriter::EndRecord(bool spoiled) {
  uint8_t check[kCheckValueBytes];
  // Taken before the check value itself is written, as the reader does, so both sides cover the
  // same bytes.
  file_.GetCheckSum().GetResult(check);
  if (spoiled) {
    // Inverting changes every byte, 0x3C to 0xC3 for instance, so the value cannot match by
    // chance.
    for (uint8_t& b : check) b = static_cast<uint8_t>(~b);
  }
  return Write(check, sizeof check);
}

}  // namespace userdb
