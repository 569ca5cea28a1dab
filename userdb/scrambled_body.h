// The common layout of the user database, profiles and audit-log files: a plain header
// text, a plain reserved word 0, then a body scrambled with the built-in key whose key
// streams start at position 0 at the body's first byte and run on without a break.
// Records in the body end with a check value: the running checksum (kind 9) over the
// record's stored (scrambled) bytes, itself written scrambled.
//
// The body is read and written through a CScrambledMemFile laid over the body alone, so
// that file offset 0 of the memory file is key position 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "devicelib/base/scrambled_mem_file.h"
#include "platform/systemtime.h"

namespace userdb {

inline constexpr std::string_view kUserDatabaseHeader{
    "Doridu Vizuzeze User Database\nv1.00\n\x1A\xE1", 38};
inline constexpr std::string_view kUserProfilesHeader{
    "Doridu Vizuzeze User Profiles\nv1.00\n\x1A\xE1", 38};
inline constexpr std::string_view kAuditLogHeader{"Doridu Vizuzeze Log\nv1.00\n\x1A\xE1", 28};

inline constexpr size_t kReservedWordBytes = 4;
inline constexpr size_t kCheckValueBytes = 4;

// The whole-file check value: checksum kind 9 over `size` bytes as stored.
void ComputeFileCheck(const uint8_t* data, size_t size, uint8_t (&out)[kCheckValueBytes]);
// True when the last 4 bytes of the file are the check value of the bytes before them.
bool VerifyFileCheck(const std::vector<uint8_t>& file);

// The header text and a reserved word of 0, as every file starts.
std::vector<uint8_t> FileStart(std::string_view header);
// The reserved word behind the header (the file holds at least header + 4 bytes).
uint32_t ReservedWord(const std::vector<uint8_t>& file, std::string_view header);

// Reads a body that lies in a caller's buffer (which must outlive the reader).
class CScrambledBodyReader {
 public:
  CScrambledBodyReader(uint8_t* body, size_t size);

  size_t Size() const { return size_; }
  uint64_t Position() const { return file_.GetPosition(); }
  bool AtEnd() const { return file_.GetPosition() >= size_; }

  // Each reads the whole field or reports false (a short read is consumed all the same).
  bool Read(void* out, size_t count);
  bool ReadU16(uint16_t& out);
  bool ReadU32(uint32_t& out);
  bool ReadSystemTime(plat::SYSTEMTIME& out);
  // `count` UTF-16 units.
  bool ReadUnits(size_t count, std::u16string& out);
  // UTF-16 units up to and including a NUL, at most maxUnits of them; the text is given
  // without its NUL. `terminated` tells whether a NUL ended it.
  bool ReadText(size_t maxUnits, std::u16string& out, bool& terminated);

  // Starts a record: restarts the running check and the record's copy of plain bytes.
  void BeginRecord();
  // Reads the stored check value and compares it with the one computed over the record.
  // False when they differ or fewer than 4 bytes are left.
  bool EndRecord();
  // The plain bytes of the record's fields read since BeginRecord.
  const std::vector<uint8_t>& RecordBytes() const { return record_; }

 private:
  CScrambledMemFile file_;
  size_t size_;
  std::vector<uint8_t> record_;
};

// Composes a body in memory; growing by 1,024 bytes.
class CScrambledBodyWriter {
 public:
  CScrambledBodyWriter();

  // False when memory runs out (what was written stays).
  bool Write(const void* data, size_t count);
  bool WriteU16(uint16_t value);
  bool WriteU32(uint32_t value);
  bool WriteSystemTime(const plat::SYSTEMTIME& value);
  // The units, then a NUL when `withNul`.
  bool WriteUnits(std::u16string_view text, bool withNul);

  void BeginRecord();
  // Writes the record's check value. `spoiled` writes a value that does not match, so
  // that a record that was damaged when read stays damaged when written back.
  bool EndRecord(bool spoiled = false);

  std::vector<uint8_t> Detach() { return file_.Detach(); }

 private:
  CScrambledMemFile file_;
};

}  // namespace userdb
