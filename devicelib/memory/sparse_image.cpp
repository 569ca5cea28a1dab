/*
 * Keeps the known bytes of a 32-bit memory in one contiguous buffer, with a list of ranges that
 * says which of them are valid. The span encloses the ranges, and the buffer, which starts at
 * base_, may reach beyond the span. Ranges are neither sorted nor free of overlap, so code that
 * needs order merges its own copy first. Write grows span and buffer together, while Discard drops
 * only validity. Load and KeepOnly build their result aside and swap it in at the end. The stream
 * helpers at the bottom handle checksums and errors for stored parts.
 */
#include "devicelib/memory/sparse_image.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "devicelib/base/connection.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/context/library_context.h"
#include "devicelib/stream/data_file.h"
#include "vmapi_errors.h"
#include "vmapi_library.h"

namespace {

constexpr uint64_t kAddressSpaceEnd = uint64_t{1} << 32;

// Span bytes are read in pieces, so that what a file claims is only allocated as its
// bytes actually arrive.
constexpr uint32_t kLoadChunk = 0x10000;

// One past the last byte, in 64 bits: address 0xFFFFFFFF with length 1 gives 0x100000000, where 32
// bits would wrap to 0.
uint64_t End(const IMAGE_RANGE& r) { return static_cast<uint64_t>(r.address) + r.length; }

}  // namespace

CSparseImage::~CSparseImage() = default;

// Tells only whether the buffer has room for these addresses, not whether their bytes are valid.
// With base_ 0x100 and 0x40 bytes, address 0x120 gives offset 0x20 for n = 0x20 and null for n =
// 0x21.
const uint8_t* CSparseImage::BufferAt(uint32_t a, uint64_t n) const {
  if (a < base_ || static_cast<uint64_t>(a) + n > static_cast<uint64_t>(base_) + buffer_.size()) {
    return nullptr;
  }
  return buffer_.data() + (a - base_);
}

bool CSparseImage::Write(const void* source, uint32_t a, uint32_t n) {
  if (n == 0) return true;
  if (source == nullptr) return false;
  const uint64_t end = static_cast<uint64_t>(a) + n;
  if (end > kAddressSpaceEnd) return false;

  // Room for a new range first, so that a failure changes nothing.
  try {
    ranges_.reserve(ranges_.size() + 1);
  } catch (const std::bad_alloc&) {
    SetThreadLastError(VMAPI_ERR_OUT_OF_MEMORY);
    return false;
  }

  // Discard can remove the last range and leave the span behind, so the span is set anew here
  // instead of being extended.
  if (ranges_.empty()) {
    if (!Reserve(a, n)) return false;
    std::memcpy(buffer_.data() + (a - base_), source, n);
    spanStart_ = a;
    spanLength_ = n;
    ranges_.push_back({a, n});
    return true;
  }

  uint32_t start = spanStart_;
  uint64_t stop = SpanEnd();
  if (a < start || end > stop) {
    start = std::min(a, start);
    stop = std::max(end, stop);
    // Gaps count too, because the buffer is contiguous: single bytes at 0 and 0x1000 need a span
    // of 0x1001.
    if (stop - start > kSparseImageMaxSpan) {
      SetThreadLastError(VMAPI_ERR_OUT_OF_MEMORY);
      return false;
    }
  }
  // The BufferAt test catches a span that has not changed but has lost its buffer, as after
  // Reserve with n = 0.
  if (start != spanStart_ || stop != SpanEnd() || BufferAt(start, stop - start) == nullptr) {
    if (!Reserve(start, static_cast<uint32_t>(stop - start))) return false;
  }
  // The span changes only after Reserve has succeeded, because Reserve reads the old span to know
  // which bytes to carry over.
  spanStart_ = start;
  spanLength_ = static_cast<uint32_t>(stop - start);
  std::memcpy(buffer_.data() + (a - base_), source, n);

  // Bytes that were already valid have just been overwritten in place, so no range has to change.
  if (IsCovered(a, n)) return true;
  // Only the first adjoining range is extended: 4 bytes written at 0x14 turn [0x10, 0x14) into
  // [0x10, 0x18). A range on the other side, or one that partly overlaps, stays a separate entry,
  // which IsCovered copes with.
  for (IMAGE_RANGE& r : ranges_) {
    if (End(r) == a || r.address == end) {
      const uint32_t lo = std::min(r.address, a);
      r.length = static_cast<uint32_t>(std::max(End(r), end) - lo);
      r.address = lo;
      return true;
    }
  }
  ranges_.push_back({a, n});
  return true;
}

bool CSparseImage::Read(void* destination, uint32_t a, uint32_t n, int mode) const {
  if (n == 0) return true;
  if (destination == nullptr) return false;
  // Strict mode wants each byte inside a valid range. Otherwise lying within the span is enough,
  // and gaps may yield zeros or bytes that were discarded.
  if (mode == kImageReadStrict) {
    if (!IsCovered(a, n)) return false;
  } else if (a < spanStart_ || static_cast<uint64_t>(a) + n > SpanEnd()) {
    return false;
  }
  const uint8_t* bytes = BufferAt(a, n);
  if (bytes == nullptr) return false;
  std::memcpy(destination, bytes, n);
  return true;
}

bool CSparseImage::IsCovered(uint32_t a, uint32_t n) const {
  const uint64_t end = static_cast<uint64_t>(a) + n;
  if (a < spanStart_ || end > SpanEnd()) return false;
  if (n == 0) return true;
  // Walk forward from a, each step to the furthest end of a range that holds the
  // current byte.
  uint64_t at = a;
  // For bytes 1 to 6 with ranges [0, 4) and [2, 8), at moves from 1 to 4 and then to 8. A pass
  // that cannot advance has met a gap, so the loop ends either way.
  while (at < end) {
    uint64_t furthest = at;
    for (const IMAGE_RANGE& r : ranges_) {
      if (r.address <= at && End(r) > furthest) furthest = End(r);
    }
    if (furthest == at) return false;
    at = furthest;
  }
  return true;
}

// Makes the buffer cover the asked range together with what it covers already, so it does not
// shrink. The exception is n = 0, which frees the buffer but leaves ranges and span alone.
bool CSparseImage::Reserve(uint32_t a, uint32_t n) {
  if (n == 0) {
    buffer_.clear();
    buffer_.shrink_to_fit();
    base_ = 0;
    return true;
  }
  uint64_t from = a;
  uint64_t to = static_cast<uint64_t>(a) + n;
  if (!buffer_.empty()) {
    from = std::min<uint64_t>(from, base_);
    to = std::max<uint64_t>(to, static_cast<uint64_t>(base_) + buffer_.size());
    if (spanLength_ != 0) {
      from = std::min<uint64_t>(from, spanStart_);
      to = std::max(to, SpanEnd());
    }
    if (from == base_ && to == static_cast<uint64_t>(base_) + buffer_.size()) return true;
  }
  if (to - from > kSparseImageMaxSpan) {
    SetThreadLastError(VMAPI_ERR_OUT_OF_MEMORY);
    return false;
  }
  std::vector<uint8_t> fresh;
  try {
    fresh.assign(static_cast<size_t>(to - from), 0);
  } catch (const std::bad_alloc&) {
    SetThreadLastError(VMAPI_ERR_OUT_OF_MEMORY);
    return false;
  }
  // The span's bytes move to their addresses in the new buffer.
  if (spanLength_ != 0) {
    // BufferAt still works on the old buffer and base_, so this copy has to come before both are
    // replaced. With the span at 0x100 and from at 0x80, the bytes land at offset 0x80; whatever
    // lies outside the span becomes zero.
    if (const uint8_t* old = BufferAt(spanStart_, spanLength_)) {
      std::memcpy(fresh.data() + (spanStart_ - from), old, spanLength_);
    }
  }
  buffer_.swap(fresh);
  base_ = static_cast<uint32_t>(from);
  return true;
}

void CSparseImage::Discard(uint32_t a, uint32_t n) {
  if (ranges_.empty() || (a == 0 && n == 0xFFFFFFFFu)) {
    Clear();
    return;
  }
  // This may pass 2^32: address 0x100 with n = 0xFFFFFFFF ends at 0x1000000FF. Write and Load
  // admit no range beyond 2^32, so the narrowing of end below happens only for values that fit.
  const uint64_t end = static_cast<uint64_t>(a) + n;
  std::vector<IMAGE_RANGE> kept;
  kept.reserve(ranges_.size() + 1);
  for (const IMAGE_RANGE& r : ranges_) {
    if (End(r) <= a || r.address >= end) {  // no overlap
      kept.push_back(r);
      continue;
    }
    // A range crossing both edges leaves two pieces: [0x10, 0x30) without [0x18, 0x20) becomes
    // [0x10, 0x18) and [0x20, 0x30).
    if (r.address < a) kept.push_back({r.address, a - r.address});
    if (End(r) > end) {
      kept.push_back({static_cast<uint32_t>(end), static_cast<uint32_t>(End(r) - end)});
    }
  }
  // Buffer and span keep their size, so the dropped bytes can still be read in a mode other than
  // strict.
  ranges_.swap(kept);
}

bool CSparseImage::KeepOnly(const std::vector<IMAGE_RANGE>& keep) {
  try {
    // The valid bytes inside the ranges to keep, sorted and merged.
    std::vector<IMAGE_RANGE> pieces;
    for (const IMAGE_RANGE& k : keep) {
      for (const IMAGE_RANGE& r : ranges_) {
        const uint64_t lo = std::max<uint64_t>(k.address, r.address);
        const uint64_t hi = std::min(End(k), End(r));
        // The overlap of two ranges runs from the larger start to the smaller end; lo < hi skips
        // pairs that merely touch.
        if (lo < hi) pieces.push_back({static_cast<uint32_t>(lo), static_cast<uint32_t>(hi - lo)});
      }
    }
    std::sort(pieces.begin(), pieces.end(),
              [](const IMAGE_RANGE& x, const IMAGE_RANGE& y) { return x.address < y.address; });
    std::vector<IMAGE_RANGE> merged;
    for (const IMAGE_RANGE& p : pieces) {
      // The >= also joins neighbours, so [0, 4) and [4, 8) become [0, 8) and are written in one
      // go.
      if (!merged.empty() && End(merged.back()) >= p.address) {
        const uint64_t end = std::max(End(merged.back()), End(p));
        merged.back().length = static_cast<uint32_t>(end - merged.back().address);
      } else {
        merged.push_back(p);
      }
    }
    // Writing into a fresh image shrinks span and buffer to what is kept, and a failure before the
    // swap leaves this image whole.
    CSparseImage kept;
    for (const IMAGE_RANGE& m : merged) {
      const uint8_t* bytes = BufferAt(m.address, m.length);
      if (bytes == nullptr || !kept.Write(bytes, m.address, m.length)) return false;
    }
    Swap(kept);
  } catch (const std::bad_alloc&) {
    SetThreadLastError(VMAPI_ERR_OUT_OF_MEMORY);
    return false;
  }
  return true;
}

bool CSparseImage::Assign(const CSparseImage& other) {
  if (this == &other) return true;
  try {
    std::vector<IMAGE_RANGE> ranges = other.ranges_;
    std::vector<uint8_t> buffer;
    if (other.spanLength_ != 0) {
      const uint8_t* bytes = other.BufferAt(other.spanStart_, other.spanLength_);
      if (bytes != nullptr) {
        buffer.assign(bytes, bytes + other.spanLength_);
      } else {
        // The other image has a span but no buffer under it; zeros keep this buffer as long as the
        // copied span.
        buffer.assign(other.spanLength_, 0);
      }
    }
    // Both copies exist before the first swap, so running out of memory leaves this image
    // unchanged.
    ranges_.swap(ranges);
    buffer_.swap(buffer);
  } catch (const std::bad_alloc&) {
    SetThreadLastError(VMAPI_ERR_OUT_OF_MEMORY);
    return false;
  }
  spanStart_ = other.spanStart_;
  spanLength_ = other.spanLength_;
  // Only the span's bytes were copied, so the buffer now begins exactly at the span, whatever
  // base_ the other image uses.
  base_ = buffer_.empty() ? 0 : spanStart_;
  return true;
}

void CSparseImage::Clear() {
  ranges_.clear();
  spanStart_ = 0;
  spanLength_ = 0;
  base_ = 0;
  buffer_.clear();
  buffer_.shrink_to_fit();
}

void CSparseImage::Swap(CSparseImage& other) noexcept {
  ranges_.swap(other.ranges_);
  std::swap(spanStart_, other.spanStart_);
  std::swap(spanLength_, other.spanLength_);
  std::swap(base_, other.base_);
  buffer_.swap(other.buffer_);
}

bool CSparseImage::FillFrom(const CSparseImage& other) {
  // What this image holds, as sorted ranges that do not overlap.
  std::vector<std::pair<uint64_t, uint64_t>> held;
  for (const IMAGE_RANGE& r : ranges_) held.emplace_back(r.address, End(r));
  std::sort(held.begin(), held.end());
  std::vector<std::pair<uint64_t, uint64_t>> merged;
  for (const auto& h : held) {
    if (!merged.empty() && h.first <= merged.back().second) {
      merged.back().second = std::max(merged.back().second, h.second);
    } else {
      merged.push_back(h);
    }
  }
  // An empty gap counts as success; bytes that the other image's buffer lacks make the fill fail.
  auto take = [&](uint64_t from, uint64_t to) {
    if (from >= to) return true;
    const uint8_t* bytes = other.BufferAt(static_cast<uint32_t>(from), to - from);
    return bytes != nullptr &&
           Write(bytes, static_cast<uint32_t>(from), static_cast<uint32_t>(to - from));
  };
  // Copies only the gaps between held ranges. If this image holds [4, 8) and r is [0, 10), it
  // takes [0, 4), moves at to 8 and takes [8, 10). The merged list is a snapshot, so the changes
  // Write makes to ranges_ do not disturb the walk.
  for (const IMAGE_RANGE& r : other.ranges_) {
    uint64_t at = r.address;
    const uint64_t end = End(r);
    for (const auto& h : merged) {
      if (h.second <= at) continue;
      if (h.first >= end) break;
      if (!take(at, std::min(h.first, end))) return false;
      at = std::max(at, h.second);
    }
    if (!take(at, end)) return false;
  }
  return true;
}

// ---- stored form ----

bool CSparseImage::Save(CDataFile& file) const {
  if (ImageStreamHoldsError(file)) return false;
  // An image whose every range was discarded knows no byte. Its span goes out empty:
  // loading a stored span without ranges would make every byte of it valid again.
  const uint32_t spanStart = ranges_.empty() ? 0 : spanStart_;
  const uint32_t spanLength = ranges_.empty() ? 0 : spanLength_;
  if (!file.WriteDWord(static_cast<uint32_t>(ranges_.size()))) return false;
  for (const IMAGE_RANGE& r : ranges_) {
    if (!file.WriteDWord(r.address) || !file.WriteDWord(r.length)) return false;
  }
  if (!file.WriteDWord(spanStart) || !file.WriteDWord(spanLength)) return false;
  if (spanLength != 0) {
    const uint8_t* bytes = BufferAt(spanStart_, spanLength_);
    if (bytes != nullptr) {
      if (!file.Write(bytes, spanLength_)) return false;
    } else {
      // The buffer was freed under the span: its bytes are unknown, so zeros go out.
      static const uint8_t kZeros[256] = {};
      for (uint32_t done = 0; done < spanLength_;) {
        const uint32_t take = std::min<uint32_t>(sizeof kZeros, spanLength_ - done);
        if (!file.Write(kZeros, take)) return false;
        done += take;
      }
    }
  }
  return WriteImagePartChecksum(file);
}

bool CSparseImage::Load(CDataFile& file) {
  uint32_t count = 0;
  if (!file.ReadDWord(count)) return false;
  // Tested before the loop, so a damaged count cannot make the range list grow without limit.
  if (count > kSparseImageMaxRanges) {
    ReportImageDamaged(file);
    return false;
  }
  std::vector<IMAGE_RANGE> ranges;
  std::vector<uint8_t> buffer;
  try {
    for (uint32_t i = 0; i < count; ++i) {
      IMAGE_RANGE r{};
      if (!file.ReadDWord(r.address) || !file.ReadDWord(r.length)) return false;
      if (r.length == 0 || End(r) > kAddressSpaceEnd) {
        ReportImageDamaged(file);
        return false;
      }
      ranges.push_back(r);
    }
    uint32_t start = 0;
    uint32_t length = 0;
    if (!file.ReadDWord(start) || !file.ReadDWord(length)) return false;
    const uint64_t spanEnd = static_cast<uint64_t>(start) + length;
    if (length > kSparseImageMaxSpan || spanEnd > kAddressSpaceEnd) {
      ReportImageDamaged(file);
      return false;
    }
    // A range outside the span would claim bytes the buffer does not have, since after a load the
    // buffer holds just the span.
    for (const IMAGE_RANGE& r : ranges) {
      if (r.address < start || End(r) > spanEnd) {
        ReportImageDamaged(file);
        return false;
      }
    }
    for (uint32_t done = 0; done < length;) {
      // A span of 0x18000 bytes arrives as 0x10000 and then 0x8000.
      const uint32_t take = std::min(kLoadChunk, length - done);
      buffer.resize(done + take);
      if (!file.Read(buffer.data() + done, take)) return false;
      done += take;
    }
    // In section version 0 a span stored without ranges counts as wholly valid; in other versions
    // its bytes stay unknown.
    if (ranges.empty() && length != 0 && file.SectionVersion() == 0) {
      ranges.push_back({start, length});
    }
    // The members change only after this check, so a refused part leaves the image as it was.
    if (!CheckImagePartChecksum(file)) return false;

    ranges_.swap(ranges);
    buffer_.swap(buffer);
    spanStart_ = start;
    spanLength_ = length;
    base_ = buffer_.empty() ? 0 : start;
  } catch (const std::bad_alloc&) {
    // Reports the bytes loaded so far plus one chunk, capped at the span limit. The buffer is
    // declared outside the try block so that its size can still be read here.
    ReportImageNoMemory(file, static_cast<uint32_t>(std::min<uint64_t>(
                                  kSparseImageMaxSpan, buffer.size() + kLoadChunk)));
    return false;
  }
  return true;
}

// ---- helpers of the stored parts ----

bool ImageStreamHoldsError(const CDataFile& file) {
  const CConnection* owner = file.Owner();
  if (IsBadConnection(owner)) return false;  // its errors live elsewhere; trust results
  const int32_t code = owner->Error().Code();
  return code != 0 && code != VMAPI_SUCCESS;
}

bool WriteImagePartChecksum(CDataFile& file) {
  // The value is fetched before WriteDWord runs, so it covers what precedes the stored checksum
  // but not the checksum itself.
  return file.WriteDWord(file.GetCheckSumValue());
}

bool CheckImagePartChecksum(CDataFile& file) {
  // Has to be taken before the stored value is read, to match the point at which
  // WriteImagePartChecksum took its own.
  const uint32_t computed = file.GetCheckSumValue();
  uint32_t stored = 0;
  if (!file.ReadDWord(stored)) return false;
  if (stored == computed) return true;
  // The stored value has been read even when verification is off, so the next part starts at the
  // right position.
  if ((GetLibraryOptions().lib.options & LIB_OPTION_VERIFY_CHECKSUMS) == 0) return true;
  ReportImageDamaged(file);
  return false;
}

void ReportImageDamaged(CDataFile& file) {
  // Load errors go to the stream's connection together with the file path, unlike the thread error
  // that Write and Reserve set.
  SetError(file.Owner(), VMAPI_ERR_FILE_CORRUPT, 0, file.Path().c_str());
}

void ReportImageNoMemory(CDataFile& file, uint32_t bytes) {
  SetError(file.Owner(), VMAPI_ERR_OUT_OF_MEMORY, bytes, file.Path().c_str());
}
