/*
 * Stores bytes scrambled while scrambling is on and hands them out plain, leaving storage and
 * position to the base file. The key depends on the file position, so the scrambler is set to the
 * right place before each run of bytes. The checksum runs over the stored form in both directions,
 * in the order of the calls.
 */
#include "devicelib/base/scrambled_mem_file.h"

#include <new>
#include <vector>

#include "devicelib/base/scrambler_key.h"

CScrambledMemFile::CScrambledMemFile(size_t growBytes)
    : CMemFile(growBytes),
      scrambler_(GetBuiltInScramblerKey().c_str(), CStreamScrambler::kScramble,
                 CStreamScrambler::kPlain) {}

CScrambledMemFile::CScrambledMemFile(uint8_t* buffer, size_t size, size_t growBytes)
    : CMemFile(buffer, size, growBytes),
      scrambler_(GetBuiltInScramblerKey().c_str(), CStreamScrambler::kScramble,
                 CStreamScrambler::kPlain) {}

CScrambledMemFile::~CScrambledMemFile() = default;

size_t CScrambledMemFile::Read(void* buffer, size_t count) {
  // Taken first, because the base read moves the position on.
  const uint64_t start = GetPosition();
  const size_t n = CMemFile::Read(buffer, count);
  if (n == 0) return 0;
  uint8_t* bytes = static_cast<uint8_t*>(buffer);
  // Must come before unscrambling, which changes the bytes in place.
  checkSum_.Update(bytes, n);
  if (IsScrambling()) {
    // The key byte belongs to the file position, whatever was read or written before.
    scrambler_.Seek(start);
    scrambler_.SetDirection(CStreamScrambler::kUnscramble);
    scrambler_.Process(bytes, n);
  }
  return n;
}

bool CScrambledMemFile::Write(const void* buffer, size_t count) {
  if (count == 0) return true;
  if (buffer == nullptr || count > kMaxLength) return false;
  const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
  // The caller's bytes are const, so scrambling works on a copy.
  std::vector<uint8_t> scrambled;
  if (IsScrambling()) {
    try {
      scrambled.assign(bytes, bytes + count);
    } catch (const std::bad_alloc&) {
      return false;
    }
    scrambler_.Seek(GetPosition());
    scrambler_.SetDirection(CStreamScrambler::kScramble);
    scrambler_.Process(scrambled.data(), count);
    bytes = scrambled.data();
  }
  if (!CMemFile::Write(bytes, count)) return false;
  // Counted only after the base file took the bytes, so a failed write leaves the checksum as it
  // was.
  checkSum_.Update(bytes, count);
  return true;
}

int64_t CScrambledMemFile::Seek(int64_t offset, SeekFrom from) {
  const int64_t position = CMemFile::Seek(offset, from);
  // A refused seek returns -1 and leaves the scrambler in place, just as the file position stays.
  if (position >= 0) scrambler_.Seek(static_cast<uint64_t>(position));
  return position;
}

void CScrambledMemFile::SeekToBegin() {
  scrambler_.Reset();
  CMemFile::SeekToBegin();
}

uint64_t CScrambledMemFile::SeekToEnd() {
  const uint64_t position = CMemFile::SeekToEnd();
  scrambler_.Seek(position);
  return position;
}
