#include "devicelib/device/unpack_reading.h"

#include "devicelib/device/device.h"

namespace {

// A reading the memory cannot give: raw 0, unreadable status.
int32_t Unreadable(uint32_t* raw, uint16_t* status) {
  *raw = 0;
  if (status != nullptr) *status |= kReadingUnreadable;
  return 1;
}

// Moves a position that ran past the end of the ring back to its wrap point. A ring
// whose wrap point is not inside it cannot continue: false.
bool Wrap(uint64_t& position, uint64_t total, uint64_t wrap) {
  if (position < total) return true;
  if (wrap >= total) return false;
  position = wrap + (position - total) % (total - wrap);
  return true;
}

int32_t UnpackBytes(uint32_t* raw, uint16_t* status, uint32_t n, uint16_t c,
                    const READING_LAYOUT& l) {
  const uint64_t total = l.totalBytes;
  uint64_t i = static_cast<uint64_t>(l.sampleBytes) * n + l.ringStart / 8;
  if (!Wrap(i, total, l.wrapAddress)) return Unreadable(raw, status);
  const uint32_t width = l.channelWidth[c];
  const uint32_t byteOffset = l.channelOffset[c] / 8;
  const bool reverse = (l.flags & kLayoutReverse) != 0;
  // Reverse order stores the sample's bytes back to front: a channel's first byte lies
  // byteOffset bytes before the sample's last one, and a two-byte code continues
  // towards the sample's start.
  int64_t first;
  int64_t step;
  if (reverse) {
    first = static_cast<int64_t>(i) + l.sampleBytes - 1 - byteOffset;
    step = -1;
  } else {
    first = static_cast<int64_t>(i) + byteOffset;
    step = 1;
  }
  const int bytes = width > 8 ? 2 : 1;
  uint32_t code = 0;
  for (int k = 0; k < bytes; ++k) {
    const int64_t at = first + step * k;
    if (at < 0 || at >= static_cast<int64_t>(total)) return Unreadable(raw, status);
    code = (code << 8) | l.buffer[at];
  }
  *raw = code;
  return 1;
}

int32_t UnpackBits(uint32_t* raw, uint16_t* status, uint32_t n, uint16_t c,
                   const READING_LAYOUT& l) {
  const uint32_t width = l.channelWidth[c];
  if (width == 0 || width > 32 || l.totalBytes == 0) return Unreadable(raw, status);
  const uint64_t sample = l.sampleBits;
  const uint64_t offset = l.channelOffset[c];
  int64_t p;
  if ((l.flags & kLayoutReverse) != 0) {
    // Counted from the end of the sample: the code ends offset bits before it.
    p = static_cast<int64_t>(sample * (n + 1)) - static_cast<int64_t>(offset + width);
  } else {
    p = static_cast<int64_t>(offset + sample * n);
  }
  p += l.ringStart;
  if (p < 0) return Unreadable(raw, status);
  uint64_t position = static_cast<uint64_t>(p);
  if (!Wrap(position, l.totalBits, static_cast<uint64_t>(l.wrapAddress) * 8)) {
    return Unreadable(raw, status);
  }
  if (position >= l.ringStart) {
    if (position < l.skipBits) return Unreadable(raw, status);
    position -= l.skipBits;
  }
  uint64_t byte = position / 8;
  if (byte >= l.totalBytes) return Unreadable(raw, status);
  uint32_t bit = static_cast<uint32_t>(position % 8);
  // Most significant bit first, across bytes, from the last buffer byte to the first.
  uint64_t code = 0;
  uint32_t taken = 0;
  while (taken < width) {
    const uint32_t available = 8 - bit;
    const uint32_t need = width - taken;
    const uint32_t take = need < available ? need : available;
    const uint32_t shift = available - take;
    const uint32_t part = (l.buffer[byte] >> shift) & ((1u << take) - 1);
    code = (code << take) | part;
    taken += take;
    bit = 0;
    byte = (byte + 1) % l.totalBytes;
  }
  const uint64_t mask = width >= 32 ? 0xFFFFFFFFull : ((1ull << width) - 1);
  *raw = static_cast<uint32_t>(code & mask);
  return 1;
}

}  // namespace

int32_t CDevice::UnpackReading(uint32_t* raw, uint16_t* status, uint32_t n, uint16_t c,
                               const READING_LAYOUT* layout) {
  uint32_t scratch = 0;
  if (raw == nullptr) raw = &scratch;
  if (layout == nullptr) {
    *raw = 0;
    return 0;
  }
  if (c >= kLayoutChannels || layout->buffer == nullptr) return Unreadable(raw, status);
  if ((layout->flags & kLayoutBytes) != 0) return UnpackBytes(raw, status, n, c, *layout);
  return UnpackBits(raw, status, n, c, *layout);
}

// The range of a readings request. Index 0 is the oldest stored reading and
// readingCount - 1 the newest; a request covers the half-open range first .. last - 1,
// so it delivers exactly count = last - first readings:
//   last = -1       : readingCount (up to and including the newest reading);
//   first = -1      : last - recentCount, 0 when that is negative (the latest readings);
//   last below first: raised to first (nothing to deliver).
// Ten recent readings of 100 are indices 90 to 99. Every product type that walks its
// reading memory for a request uses this range.
READING_RANGE CDevice::ResolveReadingRange(uint32_t readingCount, int32_t first, int32_t last,
                                           int32_t recentCount) {
  READING_RANGE range{};
  int64_t l = last == -1 ? static_cast<int64_t>(readingCount) : static_cast<uint32_t>(last);
  int64_t f;
  if (first == -1) {
    f = l - (recentCount < 0 ? 0 : recentCount);
    if (f < 0) f = 0;
  } else {
    f = static_cast<uint32_t>(first);
  }
  if (l < f) l = f;
  // Never past the newest reading held: a range beyond it would deliver readings the
  // device does not store.
  if (l > static_cast<int64_t>(readingCount)) l = readingCount;
  if (f > l) f = l;
  range.first = static_cast<uint32_t>(f);
  range.last = static_cast<uint32_t>(l);
  range.count = range.last - range.first;
  return range;
}
