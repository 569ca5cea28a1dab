/*
 * Keeps a run of bytes with one position for reading and writing, held either in a vector of its
 * own or in a buffer the caller lends. Both are reached through the same data pointer. A write
 * first secures the capacity, which can move the bytes to new storage and leave pointers taken
 * earlier stale.
 */
#include "devicelib/base/mem_file.h"

#include <algorithm>
#include <cstring>
#include <new>

CMemFile::CMemFile(size_t growBytes)
    : growBytes_(growBytes == 0 ? kDefaultGrowBytes : growBytes) {}

CMemFile::CMemFile(uint8_t* buffer, size_t size, size_t growBytes)
    : data_(buffer),
      capacity_(buffer == nullptr ? 0 : std::min(size, kMaxLength)),
      growBytes_(growBytes) {
  if (growBytes_ == 0) length_ = capacity_;
}

CMemFile::~CMemFile() = default;

bool CMemFile::EnsureCapacity(size_t needed) {
  if (needed <= capacity_) return true;
  if (growBytes_ == 0 || needed > kMaxLength) return false;
  // Rounds up to whole steps but at least doubles, so many small writes cause few moves: with
  // steps of 1024 and a capacity of 4096, a need of 4097 rounds to 5120 and then becomes 8192.
  size_t target = (needed + growBytes_ - 1) / growBytes_ * growBytes_;
  target = std::min(std::max(target, capacity_ * 2), kMaxLength);
  try {
    if (data_ == owned_.data() && !owned_.empty()) {
      owned_.resize(target);
    } else {
      // First storage of our own: take over what the caller's buffer holds.
      std::vector<uint8_t> storage(target);
      if (length_ > 0) std::memcpy(storage.data(), data_, length_);
      owned_.swap(storage);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  data_ = owned_.data();
  capacity_ = owned_.size();
  return true;
}

size_t CMemFile::Read(void* buffer, size_t count) {
  if (buffer == nullptr || position_ >= length_) return 0;
  const size_t n = std::min(count, length_ - position_);
  std::memcpy(buffer, data_ + position_, n);
  position_ += n;
  return n;
}

bool CMemFile::Write(const void* buffer, size_t count) {
  if (count == 0) return true;
  // Compares by subtraction before the sum is formed, so position plus count cannot wrap.
  if (buffer == nullptr || count > kMaxLength - std::min(position_, kMaxLength)) return false;
  const size_t end = position_ + count;
  if (!EnsureCapacity(end)) return false;
  // Spare room may still hold old bytes of the caller's buffer, so the gap is cleared: with length
  // 10 and position 15, bytes 10 to 14 become zero.
  if (position_ > length_) std::memset(data_ + length_, 0, position_ - length_);
  std::memmove(data_ + position_, buffer, count);
  position_ = end;
  length_ = std::max(length_, end);
  return true;
}

int64_t CMemFile::Seek(int64_t offset, SeekFrom from) {
  int64_t base = 0;
  switch (from) {
    case SeekFrom::Begin:
      base = 0;
      break;
    case SeekFrom::Current:
      base = static_cast<int64_t>(position_);
      break;
    case SeekFrom::End:
      base = static_cast<int64_t>(length_);
      break;
  }
  // base <= kMaxLength, so only the offset can push the sum out of range.
  if (offset < -base || offset > static_cast<int64_t>(kMaxLength) - base) return -1;
  position_ = static_cast<size_t>(base + offset);
  return static_cast<int64_t>(position_);
}

void CMemFile::SeekToBegin() { position_ = 0; }

uint64_t CMemFile::SeekToEnd() {
  position_ = length_;
  return position_;
}

std::vector<uint8_t> CMemFile::Detach() {
  std::vector<uint8_t> bytes;
  if (data_ == owned_.data() && !owned_.empty()) {
    owned_.resize(length_);
    bytes.swap(owned_);
  } else if (length_ > 0) {
    bytes.assign(data_, data_ + length_);
  }
  owned_ = {};
  data_ = nullptr;
  capacity_ = length_ = position_ = 0;
  // With the buffer gone, a step of 0 would make every later write of bytes fail.
  if (growBytes_ == 0) growBytes_ = kDefaultGrowBytes;
  return bytes;
}
