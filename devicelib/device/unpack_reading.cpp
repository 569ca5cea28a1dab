#include "devicelib/device/unpack_reading.h"

#include <algorithm>
#include <functional>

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

// Where one channel's code of one sample lies in the buffer: byte layouts give a byte
// and a direction (one or two bytes), bit layouts a first byte and bit and a width read
// most significant bit first, across bytes, from the last buffer byte to the first.
struct CODE_PLACE {
  bool bytes = false;
  int64_t first = 0;   // byte layouts: the code's first byte
  int step = 1;        // byte layouts: towards its second byte
  int count = 1;       // byte layouts: one or two bytes
  uint64_t byte = 0;   // bit layouts: the byte of the code's first bit
  uint32_t bit = 0;    // bit layouts: counted from the byte's most significant bit
  uint32_t width = 0;  // bit layouts: the code's bits
};

// False for a code the memory cannot give (no width, a position outside the buffer, a
// ring that cannot continue).
bool LocateCode(const READING_LAYOUT& l, uint32_t n, uint16_t c, CODE_PLACE& out) {
  const uint32_t width = l.channelWidth[c];
  if ((l.flags & kLayoutBytes) != 0) {
    const uint64_t total = l.totalBytes;
    uint64_t i = static_cast<uint64_t>(l.sampleBytes) * n + l.ringStart / 8;
    if (!Wrap(i, total, l.wrapAddress)) return false;
    const uint32_t byteOffset = l.channelOffset[c] / 8;
    // Reverse order stores the sample's bytes back to front: a channel's first byte lies
    // byteOffset bytes before the sample's last one, and a two-byte code continues
    // towards the sample's start.
    out.bytes = true;
    if ((l.flags & kLayoutReverse) != 0) {
      out.first = static_cast<int64_t>(i) + l.sampleBytes - 1 - byteOffset;
      out.step = -1;
    } else {
      out.first = static_cast<int64_t>(i) + byteOffset;
      out.step = 1;
    }
    out.count = width > 8 ? 2 : 1;
    for (int k = 0; k < out.count; ++k) {
      const int64_t at = out.first + out.step * k;
      if (at < 0 || at >= static_cast<int64_t>(total)) return false;
    }
    return true;
  }
  if (width == 0 || width > 32 || l.totalBytes == 0) return false;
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
  if (p < 0) return false;
  uint64_t position = static_cast<uint64_t>(p);
  if (!Wrap(position, l.totalBits, static_cast<uint64_t>(l.wrapAddress) * 8)) return false;
  if (position >= l.ringStart) {
    if (position < l.skipBits) return false;
    position -= l.skipBits;
  }
  out.bytes = false;
  out.byte = position / 8;
  if (out.byte >= l.totalBytes) return false;
  out.bit = static_cast<uint32_t>(position % 8);
  out.width = width;
  return true;
}

// Calls visit(byte, mask) for each buffer byte the code takes bits of, mask the bits.
template <typename Visit>
void VisitCode(const READING_LAYOUT& l, const CODE_PLACE& at, Visit&& visit) {
  if (at.bytes) {
    for (int k = 0; k < at.count; ++k) visit(static_cast<uint64_t>(at.first + at.step * k), uint8_t{0xFF});
    return;
  }
  uint64_t byte = at.byte;
  uint32_t bit = at.bit;
  uint32_t taken = 0;
  while (taken < at.width) {
    const uint32_t available = 8 - bit;
    const uint32_t take = std::min(at.width - taken, available);
    const uint32_t shift = available - take;
    visit(byte, static_cast<uint8_t>(((1u << take) - 1) << shift));
    taken += take;
    bit = 0;
    byte = (byte + 1) % l.totalBytes;
  }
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
  CODE_PLACE at;
  if (!LocateCode(*layout, n, c, at)) return Unreadable(raw, status);
  uint64_t code = 0;
  VisitCode(*layout, at, [&](uint64_t byte, uint8_t mask) {
    const int shift = __builtin_ctz(mask);
    const int bits = __builtin_popcount(mask);
    code = (code << bits) | ((layout->buffer[byte] & mask) >> shift);
  });
  if (!at.bytes) code &= at.width >= 32 ? 0xFFFFFFFFull : ((1ull << at.width) - 1);
  *raw = static_cast<uint32_t>(code);
  return 1;
}

void ForEachSampleByte(const READING_LAYOUT& layout, uint32_t n,
                       const std::function<void(uint32_t byte, uint8_t bits)>& visit) {
  for (uint16_t c = 0; c < kLayoutChannels; ++c) {
    if (layout.channelWidth[c] == 0) continue;
    CODE_PLACE at;
    if (!LocateCode(layout, n, c, at)) continue;
    VisitCode(layout, at, [&](uint64_t byte, uint8_t mask) {
      visit(static_cast<uint32_t>(byte), mask);
    });
  }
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
