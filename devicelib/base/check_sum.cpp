/*
 * Computes byte sums, Fletcher-16 and bitwise CRCs piece by piece. The shared state is value_:
 * Reset loads the starting value, Update folds bytes into it, and GetResult derives the output
 * bytes without changing it. Compute runs these three steps and then overwrites value_ with the
 * finished result, so the object needs a Reset before it is fed again. Verify, Append and
 * AppendToBlock all go through Compute.
 */
#include "devicelib/base/check_sum.h"

#include <cstring>
#include <new>
#include <vector>

#include "devicelib/base/byte_order.h"
#include "devicelib/base/mem_block.h"

namespace {

// Reflected CRC parameter sets, computed bit by bit (no table): the four CRCs are
// short-frame and small-file checksums, where a table buys nothing.
constexpr CCheckSum::CrcParams kCrc16Kermit{16, true, true, true, 0x1021u, 0x0000u, 0x0000u};
// Shares polynomial 0x1021 with Kermit but starts from all ones, inverts the result and writes the
// low byte first, so the two are not interchangeable.
constexpr CCheckSum::CrcParams kCrc16X25{16, true, true, false, 0x1021u, 0xFFFFu, 0xFFFFu};
constexpr CCheckSum::CrcParams kCrc32{32, true, true, false, 0x04C11DB7u, 0xFFFFFFFFu,
                                      0xFFFFFFFFu};
constexpr CCheckSum::CrcParams kCrc32C{32, true, true, false, kSystemCrc32Polynomial,
                                       0xFFFFFFFFu, 0xFFFFFFFFu};

// Mirrors the bits of a byte: 0x12 (00010010) becomes 0x48 (01001000).
uint8_t Reverse8(uint8_t b) {
  uint8_t r = 0;
  for (int i = 0; i < 8; ++i) r = static_cast<uint8_t>((r << 1) | ((b >> i) & 1u));
  return r;
}

// Mirrors only the low width bits; with width 16, 0x0001 becomes 0x8000.
uint32_t ReverseBits(uint32_t v, int width) {
  uint32_t r = 0;
  for (int i = 0; i < width; ++i) r = (r << 1) | ((v >> i) & 1u);
  return r;
}

// Width 32 is a case of its own because shifting a 32-bit value by 32 is undefined.
uint32_t WidthMask(int width) { return width >= 32 ? 0xFFFFFFFFu : ((1u << width) - 1u); }

// Keeps the register unreflected and shifts left, which is why the polynomials are in normal form.
// Reflected CRCs come out right because each input byte is mirrored here and the register is
// mirrored in LoadFinalResult; the two steps belong together.
uint32_t CrcUpdate(const CCheckSum::CrcParams& p, uint32_t reg, const uint8_t* data,
                   size_t length) {
  const uint32_t mask = WidthMask(p.width);
  const uint32_t top = 1u << (p.width - 1);
  for (size_t i = 0; i < length; ++i) {
    const uint8_t b = p.reflectInput ? Reverse8(data[i]) : data[i];
    // Aligns the byte with the top of the register: a shift of 8 for width 16, of 24 for width 32.
    reg ^= static_cast<uint32_t>(b) << (p.width - 8);
    for (int bit = 0; bit < 8; ++bit) {
      const bool out = (reg & top) != 0;
      reg = (reg << 1) & mask;
      if (out) reg ^= p.polynomial & mask;
    }
  }
  return reg & mask;
}

// Fletcher-16 check bytes: c0 then c1 make the sums of data plus check bytes zero.
void FletcherCheckBytes(uint32_t a, uint32_t b, uint8_t* out) {
  // Example: data {1, 2} gives a = 3, b = 4, so c0 = 255 - 7 = 248 and c1 = 255 - 251 = 4. Feeding
  // 248 and 4 on brings both sums to 0 modulo 255.
  const uint8_t c0 = static_cast<uint8_t>(255 - ((a + b) % 255));
  const uint8_t c1 = static_cast<uint8_t>(255 - ((a + c0) % 255));
  out[0] = c0;
  out[1] = c1;
}

}  // namespace

CCheckSum::CCheckSum(int kind) : size_(SizeOfKind(kind)), kind_(kind) { Reset(); }

CCheckSum::~CCheckSum() = default;

uint16_t CCheckSum::SizeOfKind(int kind) {
  switch (kind) {
    case kCheckSumXor8:
    case kCheckSumSum8:
      return 1;
    case kCheckSumSum16:
    case kCheckSumFletcher:
    case kCheckSumCrc16Kermit:
    case kCheckSumCrc16X25:
      return 2;
    case kCheckSumSum32:
    case kCheckSumCrc32:
    case kCheckSumCrc32C:
      return 4;
    default:
      return 0;
  }
}

const CCheckSum::CrcParams* CCheckSum::GetCrcParams(int kind) {
  switch (kind) {
    case kCheckSumCrc16Kermit:
      return &kCrc16Kermit;
    case kCheckSumCrc16X25:
      return &kCrc16X25;
    case kCheckSumCrc32:
      return &kCrc32;
    case kCheckSumCrc32C:
      return &kCrc32C;
    default:
      return nullptr;
  }
}

void CCheckSum::Reset() {
  size_ = SizeOfKind(kind_);
  std::memset(value_, 0, sizeof value_);
  // The sums, XOR and Fletcher start from the zeros above; only a CRC has a starting value to
  // store.
  if (const CrcParams* p = GetCrcParams(kind_)) PutLE(value_, p->width / 8, p->initial);
}

int CCheckSum::Update(const void* data, size_t length) {
  if (kind_ == kCheckSumNone) {
    size_ = 0;
    return 1;
  }
  // Must stay ahead of the switch: its default branch dereferences the CRC parameters, which exist
  // only for kinds 6 to 9.
  if (kind_ < kCheckSumNone || kind_ > kCheckSumCrc32C) return 0;
  if (length == 0) return 1;
  if (data == nullptr) return 0;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);

  switch (kind_) {
    case kCheckSumXor8:
      for (size_t i = 0; i < length; ++i) value_[0] ^= bytes[i];
      break;
    case kCheckSumSum8:
    case kCheckSumSum16:
    case kCheckSumSum32: {
      const int width = SizeOfKind(kind_);
      uint32_t sum = GetLE(value_, width);
      for (size_t i = 0; i < length; ++i) sum += bytes[i];
      // Storing just width bytes is what applies the modulus: for Sum8, 0xFF + 0x02 = 0x101 is
      // kept as 0x01.
      PutLE(value_, width, sum);
      break;
    }
    case kCheckSumFletcher: {
      // Sum A in bytes 0-1, sum B in bytes 2-3; both stay below 255.
      uint32_t a = GetLE(value_, 2) % 255;
      uint32_t b = GetLE(value_ + 2, 2) % 255;
      for (size_t i = 0; i < length; ++i) {
        a = (a + bytes[i]) % 255;
        // B adds up the successive values of A, which makes the result depend on byte order.
        b = (b + a) % 255;
      }
      PutLE(value_, 2, a);
      PutLE(value_ + 2, 2, b);
      break;
    }
    default: {
      const CrcParams& p = *GetCrcParams(kind_);
      const int bytesWide = p.width / 8;
      PutLE(value_, bytesWide, CrcUpdate(p, GetLE(value_, bytesWide), bytes, length));
      break;
    }
  }
  return 1;
}

void CCheckSum::LoadFinalResult(uint8_t* output) const {
  switch (kind_) {
    case kCheckSumXor8:
    case kCheckSumSum8:
    case kCheckSumSum16:
    case kCheckSumSum32:
      std::memcpy(output, value_, SizeOfKind(kind_));
      break;
    case kCheckSumFletcher:
      FletcherCheckBytes(GetLE(value_, 2) % 255, GetLE(value_ + 2, 2) % 255, output);
      break;
    default:
      if (const CrcParams* p = GetCrcParams(kind_)) {
        const int bytesWide = p->width / 8;
        uint32_t reg = GetLE(value_, bytesWide);
        if (p->reflectOutput) reg = ReverseBits(reg, p->width);
        reg = (reg ^ p->finalXor) & WidthMask(p->width);
        for (int i = 0; i < bytesWide; ++i) {
          // For a 16-bit result 0x1234, msbFirst gives shifts 8, 0 and bytes 12 34; otherwise
          // shifts 0, 8 give 34 12.
          const int shift = p->msbFirst ? 8 * (bytesWide - 1 - i) : 8 * i;
          output[i] = static_cast<uint8_t>(reg >> shift);
        }
      }
      break;
  }
}

void CCheckSum::GetResult(uint8_t* output) {
  // Compute over nothing leaves size_ at 0, so it is derived from the kind again.
  size_ = SizeOfKind(kind_);
  if (output != nullptr && size_ > 0) LoadFinalResult(output);
}

int CCheckSum::Compute(const void* data, size_t length) {
  if (data == nullptr || length == 0) {
    size_ = 0;
    return 0;
  }
  Reset();
  Update(data, length);
  // Zeroed over the full width of value_, so that the copy below also clears leftover running
  // state, such as Fletcher's sum B in bytes 2-3, which GetValue would otherwise read.
  uint8_t result[sizeof value_] = {};
  GetResult(result);
  std::memcpy(value_, result, sizeof value_);
  return 1;
}

uint32_t CCheckSum::GetValue() const { return GetLE(value_, 4); }

uint32_t CCheckSum::ValueOf(int kind, const void* data, size_t length) {
  CCheckSum sum(kind);
  if (length != 0) sum.Update(data, length);
  uint8_t result[4] = {};
  sum.GetResult(result);
  return GetLE(result, sizeof result);
}

int CCheckSum::Verify(const void* buffer, size_t length) {
  const size_t size = SizeOfKind(kind_);
  // Guarantees at least one data byte, so the subtraction cannot wrap and Compute does not take
  // its empty-input exit.
  if (buffer == nullptr || length <= size) return 0;
  const size_t dataLength = length - size;
  Compute(buffer, dataLength);
  return std::memcmp(value_, static_cast<const uint8_t*>(buffer) + dataLength, size) == 0 ? 1
                                                                                         : 0;
}

int CCheckSum::Verify(const CMemBlock& block) { return Verify(block.Data(), block.DataLength()); }

size_t CCheckSum::Append(void* buffer, size_t length) {
  if (Compute(buffer, length) == 0) return 0;
  std::memcpy(static_cast<uint8_t*>(buffer) + length, value_, size_);
  return size_;
}

int CCheckSum::AppendToBlock(CMemBlock& block) {
  Compute(block.Data(), block.DataLength());
  // Empty data or a kind without a result appends nothing, and that counts as success.
  if (size_ == 0) return 1;
  try {
    // Data and checksum are joined in a separate buffer first, so running out of memory here
    // leaves the block as it was.
    std::vector<uint8_t> bytes(block.Data(), block.Data() + block.DataLength());
    bytes.insert(bytes.end(), value_, value_ + size_);
    return block.SetData(bytes.data(), bytes.size()) ? 1 : 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}
