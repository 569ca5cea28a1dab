// A sparse copy of one device memory: only the byte ranges that were read from the
// device, written to it or loaded from a file are known. Strict reads of bytes outside
// those ranges fail; the device then reads them from the logger.
//
// The image keeps a list of valid ranges (entries may overlap), the span (the smallest
// range that contains every byte ever written) and a buffer that always contains the
// span. Buffer bytes outside every valid range are zero unless they once held data that
// has since been discarded.
//
// Addresses are 32-bit: a range never reaches past 0xFFFFFFFF, and a span never grows
// beyond kSparseImageMaxSpan bytes (a write that would need more fails as if memory ran
// out). Loading refuses what an image cannot hold the same way, so every image this
// library saves loads again and no file can make it allocate more than its own size.
#pragma once

#include <cstdint>
#include <vector>

#include "devicelib/base/lib_object.h"

class CDataFile;

// The widest span an image holds: far more than any logger's memory.
inline constexpr uint32_t kSparseImageMaxSpan = 0x01000000;  // 16 MiB
// The most valid ranges a stored image may list.
inline constexpr uint32_t kSparseImageMaxRanges = kSparseImageMaxSpan;

// Read modes.
inline constexpr int kImageReadStrict = 0;  // every byte must lie in a valid range
inline constexpr int kImageReadSpan = 1;    // (any other mode) the bytes must lie in the span

struct IMAGE_RANGE {
  uint32_t address;
  uint32_t length;
  friend bool operator==(const IMAGE_RANGE&, const IMAGE_RANGE&) = default;
};

class CSparseImage : public CLibObject {
 public:
  CSparseImage() = default;
  ~CSparseImage() override;

  // Stores n bytes at address a and marks them valid. n = 0 gives true; no source, a
  // range past the end of the address space, or no memory gives false (nothing
  // changed).
  bool Write(const void* source, uint32_t a, uint32_t n);
  // Copies n bytes from address a. Strict mode needs IsCovered; any other mode needs the
  // range inside the span. n = 0 gives true.
  bool Read(void* destination, uint32_t a, uint32_t n, int mode) const;
  // True when the range lies inside the span and every byte of it in a valid range.
  bool IsCovered(uint32_t a, uint32_t n) const;
  // Makes the buffer cover (a, n) as well as the span and what it already covers; new
  // bytes are zero. n = 0 frees the buffer. False (thread error VMAPI_ERR_OUT_OF_MEMORY)
  // when memory runs out or the buffer would pass kSparseImageMaxSpan.
  bool Reserve(uint32_t a, uint32_t n);
  // Forgets the range: valid ranges that overlap it are cut (or split). The span and the
  // buffer stay. Without a valid range, or with (0, 0xFFFFFFFF), the image is cleared.
  void Discard(uint32_t a, uint32_t n);
  // Forgets every byte outside the given ranges: what stays is the valid bytes inside
  // them, with the span and buffer shrunk to those bytes (nothing of the forgotten bytes
  // remains, not even in the buffer) and the ranges sorted and merged. False (thread
  // error VMAPI_ERR_OUT_OF_MEMORY, this image unchanged) when memory runs out.
  bool KeepOnly(const std::vector<IMAGE_RANGE>& keep);
  // Becomes a copy of other (ranges, span, and a buffer of exactly the span's bytes).
  // False (thread error VMAPI_ERR_OUT_OF_MEMORY, this image unchanged) when memory runs
  // out.
  bool Assign(const CSparseImage& other);
  // Forgets everything: ranges, span and buffer.
  void Clear();
  void Swap(CSparseImage& other) noexcept;
  // Takes from other every valid byte this image does not hold; what it holds stays. False
  // (thread error VMAPI_ERR_OUT_OF_MEMORY) when memory runs out, with part taken.
  bool FillFrom(const CSparseImage& other);

  // Writes the stored form: range count, ranges, span start, span length, the span's
  // bytes, then the stream's running checksum. An image without a valid range stores an
  // empty span. Nothing when the stream already holds an error. True when every byte
  // went out.
  bool Save(CDataFile& file) const;
  // Reads the stored form and replaces this image with it. A count, range or span the
  // image cannot hold, or a checksum that does not match while checksum testing is on,
  // records VMAPI_ERR_FILE_CORRUPT with the file name; the image is then unchanged.
  bool Load(CDataFile& file);

  bool IsEmpty() const { return ranges_.empty(); }
  const std::vector<IMAGE_RANGE>& Ranges() const { return ranges_; }
  uint32_t SpanStart() const { return spanStart_; }
  uint32_t SpanLength() const { return spanLength_; }
  uint32_t BufferBase() const { return base_; }
  uint32_t BufferSize() const { return static_cast<uint32_t>(buffer_.size()); }

 private:
  uint64_t SpanEnd() const { return static_cast<uint64_t>(spanStart_) + spanLength_; }
  // The buffer bytes of (a, n), or null when the buffer does not hold all of them.
  const uint8_t* BufferAt(uint32_t a, uint64_t n) const;

  std::vector<IMAGE_RANGE> ranges_;
  uint32_t spanStart_ = 0;
  uint32_t spanLength_ = 0;
  uint32_t base_ = 0;
  std::vector<uint8_t> buffer_;
};

// The stored image parts share these.
// True when the stream's connection already holds an error code.
bool ImageStreamHoldsError(const CDataFile& file);
// Writes the stream's running checksum result behind the part just written.
bool WriteImagePartChecksum(CDataFile& file);
// Reads the stored checksum behind a part and, with checksum testing on, compares it
// with the stream's running result; a difference records VMAPI_ERR_FILE_CORRUPT with the
// file name. False when the value cannot be read or does not match.
bool CheckImagePartChecksum(CDataFile& file);
// Records VMAPI_ERR_FILE_CORRUPT (a stored count or length the image cannot hold) or
// VMAPI_ERR_OUT_OF_MEMORY (extended: bytes asked for) with the file name.
void ReportImageDamaged(CDataFile& file);
void ReportImageNoMemory(CDataFile& file, uint32_t bytes);
