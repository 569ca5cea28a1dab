/*
 * Holds a growable byte buffer together with a header that describes a request or an address
 * range. Two sizes matter: capacity_ is what is allocated, header_.dataLength is how much of it
 * counts as data, and the second must not exceed the first. The writing methods call Grow before
 * touching the buffer and raise dataLength afterwards; Grow only enlarges, while Reserve sets an
 * exact capacity. Failed allocations return false and set the thread's last error.
 */
#include "devicelib/base/mem_block.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "devicelib/base/byte_order.h"
#include "devicelib/base/error_reporting.h"
#include "vmapi_errors.h"

namespace {

// A zeroed buffer of n bytes (n > 0), or null with the thread's error set.
std::unique_ptr<uint8_t[]> NewBuffer(uint64_t n) {
  if (n > kMemBlockMaxCapacity) {
    SetThreadLastError(VMAPI_ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  // The trailing parentheses zero the bytes; nothrow turns a failed allocation into null instead
  // of an exception.
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[static_cast<size_t>(n)]());
  if (!buffer) SetThreadLastError(VMAPI_ERR_OUT_OF_MEMORY);
  return buffer;
}

}  // namespace

CMemBlock::CMemBlock(const CMemBlock& other) { Assign(other); }

CMemBlock& CMemBlock::operator=(const CMemBlock& other) {
  Assign(other);
  return *this;
}

CMemBlock::CMemBlock(CMemBlock&& other) noexcept
    : header_(other.header_), capacity_(other.capacity_), buffer_(std::move(other.buffer_)) {
  // The source must not go on claiming a length and capacity for a buffer it has given away.
  other.header_ = Header{};
  other.capacity_ = 0;
}

CMemBlock& CMemBlock::operator=(CMemBlock&& other) noexcept {
  if (this != &other) {
    header_ = other.header_;
    capacity_ = other.capacity_;
    buffer_ = std::move(other.buffer_);
    other.header_ = Header{};
    other.capacity_ = 0;
  }
  return *this;
}

// ---- header ----

void CMemBlock::SetRange(int32_t key, uint32_t address, int32_t length) {
  header_.key = key;
  header_.address = address;
  header_.length = length;
}

// Makes room for the range but leaves dataLength alone. The range stays stored even when growing
// fails.
bool CMemBlock::SetKeyAndRange(int32_t key, uint32_t address, int32_t length) {
  SetRange(key, address, length);
  if (length <= 0) return true;
  return Grow(static_cast<uint32_t>(length));
}

void CMemBlock::SetRequest(uint16_t productType, uint16_t checksumKind, uint32_t requestWord,
                           uint16_t item, uint32_t count) {
  header_.productType = productType;
  header_.checksumKind = checksumKind;
  header_.baudRate = requestWord;
  // Empties the item list first, so no items of an earlier request remain.
  header_.itemCount = 0;
  std::fill(std::begin(header_.items), std::end(header_.items), uint16_t{0});
  AddItems(item, count);
}

void CMemBlock::AddItems(uint16_t item, uint32_t count) {
  if (item == kMemBlockNoItem) return;
  // Stores the same item count times; whatever exceeds kMemBlockMaxItems is dropped silently.
  while (count > 0 && header_.itemCount < kMemBlockMaxItems) {
    header_.items[header_.itemCount++] = item;
    --count;
  }
}

// Works out a length from a packed descriptor: bits 0-5 are a constant, bits 6-11 the offset of a
// length field, bits 12-15 its byte count. Example: 0x2083 means 2 bytes at offset 2 plus 3; if
// those bytes are 00 10, most significant first, the result is 16 + 3 = 19.
uint32_t CMemBlock::GetDataLength() const {
  const uint16_t d = header_.lengthDescriptor;
  const uint32_t constant = d & 0x3F;
  const uint32_t offset = (d >> 6) & 0x3F;
  uint32_t count = (d >> 12) & 0x0F;
  if (count == 0) return constant;
  // Only the bytes the block holds count; a field reaching past them is cut.
  const uint32_t present = header_.dataLength > offset ? header_.dataLength - offset : 0;
  count = std::min(count, present);
  if (count == 0) return constant;
  const uint8_t* field = buffer_.get() + offset;
  uint32_t value = 0;
  if ((header_.flags & kMemBlockLengthLittleEndian) != 0) {
    // The value has 32 bits, so only the four lowest bytes of a longer field are read.
    value = GetLE(field, std::min<uint32_t>(count, 4));
  } else {
    value = GetBE(field, count);
  }
  return value + constant;
}

// ---- buffer ----

uint8_t* CMemBlock::GetDataAt(uint32_t n) {
  // Added in 64 bits so that a large n cannot wrap around. A position equal to capacity_ is
  // allowed and yields an end pointer that must not be dereferenced.
  const uint64_t at = static_cast<uint64_t>(PayloadOffset()) + n;
  if (!buffer_ || at > capacity_) return nullptr;
  return buffer_.get() + at;
}

const uint8_t* CMemBlock::GetDataAt(uint32_t n) const {
  return const_cast<CMemBlock*>(this)->GetDataAt(n);
}

uint32_t CMemBlock::PayloadLength() const {
  const uint32_t offset = PayloadOffset();
  // The comparison keeps the unsigned subtraction from wrapping when the data ends before the
  // payload starts.
  return header_.dataLength > offset ? header_.dataLength - offset : 0;
}

// Sets the capacity to exactly n, keeping the bytes that fit. Shrinking cuts dataLength too, and 0
// releases the buffer. On failure the old buffer stays in place.
bool CMemBlock::Reserve(uint32_t n) {
  if (n == capacity_) return true;
  std::unique_ptr<uint8_t[]> fresh;
  if (n != 0) {
    fresh = NewBuffer(n);
    if (!fresh) return false;
    if (buffer_) std::memcpy(fresh.get(), buffer_.get(), std::min(capacity_, n));
  }
  buffer_ = std::move(fresh);
  capacity_ = n;
  header_.dataLength = std::min(header_.dataLength, n);
  return true;
}

void CMemBlock::FreeData() {
  buffer_.reset();
  capacity_ = 0;
  header_.dataLength = 0;
}

bool CMemBlock::Grow(uint64_t n) {
  if (n <= capacity_) return true;
  if (n > kMemBlockMaxCapacity) {
    SetThreadLastError(VMAPI_ERR_OUT_OF_MEMORY);
    return false;
  }
  return Reserve(static_cast<uint32_t>(n));
}

// Bytes gained by lengthening are not cleared: they hold whatever the buffer already contained
// there.
bool CMemBlock::SetLength(uint32_t n) {
  if (!Grow(n)) return false;
  header_.dataLength = n;
  return true;
}

bool CMemBlock::AppendByte(uint8_t b) { return SetByte(b, header_.dataLength); }

bool CMemBlock::Append(const void* bytes, uint32_t n) {
  return Write(bytes, n, header_.dataLength);
}

bool CMemBlock::InsertByte(uint8_t b, uint32_t pos) {
  const uint32_t length = header_.dataLength;
  // Equal to length is allowed and appends; anything further would leave a gap.
  if (pos > length) return false;
  if (!Grow(static_cast<uint64_t>(length) + 1)) return false;
  std::memmove(buffer_.get() + pos + 1, buffer_.get() + pos, length - pos);
  buffer_[pos] = b;
  header_.dataLength = length + 1;
  return true;
}

bool CMemBlock::SetByte(uint8_t b, uint32_t pos) {
  // In 64 bits, position 0xFFFFFFFF gives 2^32 instead of wrapping to 0.
  const uint64_t end = static_cast<uint64_t>(pos) + 1;
  if (!Grow(end)) return false;
  buffer_[pos] = b;
  header_.dataLength = std::max<uint32_t>(header_.dataLength, static_cast<uint32_t>(end));
  return true;
}

bool CMemBlock::Write(const void* bytes, uint32_t n, uint32_t pos) {
  if (n != 0 && bytes == nullptr) return false;
  const uint64_t end = static_cast<uint64_t>(pos) + n;
  if (!Grow(end)) return false;
  if (n != 0) std::memmove(buffer_.get() + pos, bytes, n);
  // Overwriting inside the data keeps the length; writing past the end extends it, and any gap
  // before pos then counts as data.
  header_.dataLength = std::max<uint32_t>(header_.dataLength, static_cast<uint32_t>(end));
  return true;
}

// Works only within the existing capacity and leaves dataLength unchanged.
bool CMemBlock::Fill(uint8_t b, uint32_t n, uint32_t pos) {
  if (static_cast<uint64_t>(pos) + n > capacity_) return false;
  if (n != 0) std::memset(buffer_.get() + pos, b, n);
  return true;
}

bool CMemBlock::Erase(uint32_t pos, uint32_t n) {
  const uint32_t length = header_.dataLength;
  if (static_cast<uint64_t>(pos) + n > length) return false;
  if (n == 0) return true;
  // With length 5, pos 1 and n 2, bytes 3-4 move to 1-2; the step below then zeroes bytes 3-4 and
  // the length becomes 3.
  std::memmove(buffer_.get() + pos, buffer_.get() + pos + n, length - pos - n);
  // What moved down leaves no stale copy behind the new end.
  std::memset(buffer_.get() + length - n, 0, n);
  header_.dataLength = length - n;
  return true;
}

bool CMemBlock::SetData(const uint8_t* bytes, size_t count) {
  if (count > kMemBlockMaxCapacity || (count != 0 && bytes == nullptr)) {
    // Only the oversize case sets the thread's error; a null source with a nonzero count just
    // returns false.
    if (count > kMemBlockMaxCapacity) SetThreadLastError(VMAPI_ERR_OUT_OF_MEMORY);
    return false;
  }
  const uint32_t n = static_cast<uint32_t>(count);
  if (!Grow(n)) return false;
  if (n != 0) std::memmove(buffer_.get(), bytes, n);
  header_.dataLength = n;
  return true;
}

bool CMemBlock::Assign(const CMemBlock& other) {
  if (this == &other) return true;
  if (!Grow(other.capacity_)) {
    // Even on failure the header is taken over, but FreeData then sets dataLength to 0 so that it
    // matches the missing buffer.
    header_ = other.header_;
    FreeData();
    return false;
  }
  header_ = other.header_;
  // Copies the whole capacity, including bytes beyond dataLength. This block may keep a larger
  // buffer than the source has.
  if (other.capacity_ != 0) std::memcpy(buffer_.get(), other.buffer_.get(), other.capacity_);
  return true;
}

void CMemBlock::Clear() {
  header_ = Header{};
  FreeData();
}
