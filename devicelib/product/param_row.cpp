/*
 * Moves parameter values between raw bytes and the caller's typed memory, steered by one ParamRow.
 * ReadParamValue and WriteParamValue first ask ParamReadable or ParamWritable, which rest on
 * ParamBytesTaken, so the form switches run only on a place that its bytes hold in full. Whole
 * numbers and tenths then go through NumberAt, SignedNumberAt and PutNumber, where a one-byte
 * place is a field under the mask and a longer one follows the row's byte order. Nothing is kept
 * between calls.
 */
#include "devicelib/product/param_row.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "devicelib/base/byte_order.h"
#include "devicelib/memory/param_location.h"

namespace {

bool BigEndian(const ParamRow& row) { return (row.access & kParamBigEndian) != 0; }

// The number of a place (its field when it is one byte).
uint32_t NumberAt(const ParamRow& row, const uint8_t* p) {
  if (row.length == 1) return ReadMaskedBits(p[0], row.mask);
  const size_t n = static_cast<size_t>(row.length);
  return BigEndian(row) ? GetBE(p, n) : GetLE(p, n);
}

void PutNumber(const ParamRow& row, uint8_t* p, uint32_t v) {
  if (row.length == 1) {
    WriteMaskedBits(p[0], static_cast<uint8_t>(v), row.mask);
    return;
  }
  const size_t n = static_cast<size_t>(row.length);
  BigEndian(row) ? PutBE(p, n, v) : PutLE(p, n, v);
}

// The bits a number holds: the field's under the mask, else all of its bytes'.
uint32_t NumberBits(const ParamRow& row) {
  if (row.length != 1) return 8u * static_cast<uint32_t>(row.length);
  uint32_t bits = 0;
  // Each pass clears the lowest set bit: mask 0x1C goes to 0x18, 0x10 and 0, which counts 3 bits.
  for (uint8_t m = row.mask; m != 0; m = static_cast<uint8_t>(m & (m - 1))) ++bits;
  return bits;
}

// The number as two's complement of its width.
int32_t SignedNumberAt(const ParamRow& row, const uint8_t* p) {
  const uint32_t bits = NumberBits(row);
  const uint32_t v = NumberAt(row, p);
  // At 32 bits the cast alone gives the sign. An empty mask would give 0 bits and a shift count
  // that wraps, so a row needs a mask other than 0, as PlaceFitsForm demands.
  if (bits >= 32 || (v & (1u << (bits - 1))) == 0) return static_cast<int32_t>(v);
  // Takes off 2^bits in two halves: for 8 bits, 0xFE is 254 - 128 * 2 = -2.
  return static_cast<int32_t>(v) - static_cast<int32_t>(1u << (bits - 1)) * 2;
}

// The number a write takes in, at the width the row says.
uint32_t NumberIn(const ParamRow& row, const void* in) {
  switch (row.access & kParamInMask) {
    case kParamIn8: return LoadNative<uint8_t>(in);
    case kParamIn16: return LoadNative<uint16_t>(in);
    // Also taken when the row names no width, so in must then point at four readable bytes.
    default: return LoadNative<uint32_t>(in);
  }
}

void TrimBlanks(char* text, size_t n) {
  while (n > 0 && text[n - 1] == ' ') text[--n] = '\0';
}

}  // namespace

size_t ParamBytesTaken(const ParamRow& row, std::span<const uint8_t> bytes) {
  size_t taken = 0;
  if (row.length > 0) {
    taken = static_cast<size_t>(row.length);
  } else if (row.length == kParamCounted && row.form == ParamForm::kCountedText &&
             !bytes.empty()) {
    // A count byte of 5 takes 6 bytes; when only 4 are there the answer is 0.
    taken = 1u + bytes[0];
  }
  return taken <= bytes.size() ? taken : 0;
}

bool ParamReadable(const ParamRow& row, std::span<const uint8_t> bytes) {
  return (row.access & kParamRead) != 0 && ParamBytesTaken(row, bytes) != 0;
}

bool ParamWritable(const ParamRow& row, std::span<const uint8_t> bytes) {
  // A text of length kParamCounted has no fixed room to write into, so it can only be read.
  return (row.access & (kParamWrite | kParamWriteIgnored)) != 0 && row.length > 0 &&
         ParamBytesTaken(row, bytes) != 0;
}

bool ReadParamValue(const ParamRow& row, std::span<const uint8_t> bytes, void* out) {
  if (!ParamReadable(row, bytes)) return false;
  if (out == nullptr) return true;
  const uint8_t* p = bytes.data();
  const size_t length = ParamBytesTaken(row, bytes);
  switch (row.form) {
    case ParamForm::kNone: return true;
    case ParamForm::kU8: StoreNative(out, static_cast<uint8_t>(NumberAt(row, p))); return true;
    case ParamForm::kU16: StoreNative(out, static_cast<uint16_t>(NumberAt(row, p))); return true;
    case ParamForm::kU32: StoreNative(out, NumberAt(row, p)); return true;
    case ParamForm::kI16:
      StoreNative(out, static_cast<int16_t>(SignedNumberAt(row, p)));
      return true;
    case ParamForm::kI32: StoreNative(out, SignedNumberAt(row, p)); return true;
    case ParamForm::kBit: {
      const bool set = (p[0] & row.mask) != 0;
      StoreNative<uint32_t>(out, set != ((row.access & kParamBitInverted) != 0) ? 1 : 0);
      return true;
    }
    case ParamForm::kZone:
      // Six-bit two's complement: 0x3E gives 30 - 32 = -2, and bits 6 and 7 are left out.
      StoreNative(out, static_cast<int16_t>((p[0] & 0x1F) - ((p[0] & 0x20) != 0 ? 32 : 0)));
      return true;
    case ParamForm::kUnitBit:
      StoreNative<uint16_t>(out, (p[0] & row.mask) != 0 ? 2 : 1);
      return true;
    case ParamForm::kTenths: StoreNative(out, SignedNumberAt(row, p) * 0.1); return true;
    case ParamForm::kUTenths: StoreNative(out, NumberAt(row, p) * 0.1); return true;
    case ParamForm::kText: {
      char* text = static_cast<char*>(out);
      std::memcpy(text, p, length);
      text[length] = '\0';
      // Trimming starts at the first NUL in the place, so blanks before it go even when other
      // bytes follow it.
      if ((row.access & kParamTrimBlanks) != 0) TrimBlanks(text, strnlen(text, length));
      return true;
    }
    case ParamForm::kCountedText: {
      size_t n = p[0];
      // A fixed place limits the count: length 8 with count 200 gives 7 characters. For
      // kParamCounted, ParamBytesTaken has already held the count against the bytes.
      if (row.length > 0 && n > length - 1) n = length - 1;
      char* text = static_cast<char*>(out);
      std::memcpy(text, p + 1, n);
      text[n] = '\0';
      if ((row.access & kParamTrimBlanks) != 0) TrimBlanks(text, n);
      return true;
    }
    case ParamForm::kRaw: std::memcpy(out, p, length); return true;
    default: return false;
  }
}

bool WriteParamValue(const ParamRow& row, std::span<uint8_t> bytes, const void* in) {
  if (!ParamWritable(row, bytes)) return false;
  if (in == nullptr || (row.access & kParamWriteIgnored) != 0) return true;
  uint8_t* p = bytes.data();
  const size_t length = static_cast<size_t>(row.length);
  switch (row.form) {
    case ParamForm::kNone: return true;
    case ParamForm::kU8:
    case ParamForm::kU16:
    case ParamForm::kU32:
    case ParamForm::kI16:
    case ParamForm::kI32: PutNumber(row, p, NumberIn(row, in)); return true;
    case ParamForm::kBit: {
      const bool set = (NumberIn(row, in) != 0) != ((row.access & kParamBitInverted) != 0);
      p[0] = static_cast<uint8_t>(set ? (p[0] | row.mask) : (p[0] & ~row.mask));
      return true;
    }
    case ParamForm::kZone: {
      const auto z = static_cast<int16_t>(NumberIn(row, in));
      // Writing -2 over an old byte 0xC5 gives 0xC0 | 0x1E | 0x20 = 0xFE.
      p[0] = static_cast<uint8_t>((p[0] & 0xC0) | (z & 0x1F) | (z < 0 ? 0x20 : 0));
      return true;
    }
    case ParamForm::kUnitBit:
      p[0] = static_cast<uint8_t>(NumberIn(row, in) == 2 ? (p[0] | row.mask) : (p[0] & ~row.mask));
      return true;
    case ParamForm::kTenths: {
      // For 16 bits this is 32768, so tenths are held to -32768 to 32767; 21.37 becomes 214.
      const double most = std::ldexp(1.0, static_cast<int>(NumberBits(row)) - 1);
      const double tenths = std::round(LoadNative<double>(in) * 10.0);
      // No number (no reading) is held as the lowest value, as readings mark one.
      const double held = tenths >= most - 1 ? most - 1 : !(tenths >= -most) ? -most : tenths;
      // Goes through int32_t first, because converting a negative double straight to unsigned is
      // undefined.
      PutNumber(row, p, static_cast<uint32_t>(static_cast<int32_t>(held)));
      return true;
    }
    case ParamForm::kUTenths: {
      const double most = std::ldexp(1.0, static_cast<int>(NumberBits(row))) - 1;
      const double tenths = LoadNative<double>(in) * 10.0;
      // The negated test sends NaN to 0 along with negative values. In one full byte, 1.29 is held
      // as 12 and 30.0 as 255.
      PutNumber(row, p, !(tenths > 0.0) ? 0u : tenths >= most ? static_cast<uint32_t>(most)
                                                            : static_cast<uint32_t>(tenths));
      return true;
    }
    case ParamForm::kText: {
      const char* text = static_cast<const char*>(in);
      // A text that fills the place is stored with no NUL, and in is read no further than length.
      const size_t n = strnlen(text, length);
      std::memcpy(p, text, n);
      if (n < length) {
        if ((row.access & kParamPadBlanks) != 0) {
          std::memset(p + n, ' ', length - n);
        } else if ((row.access & kParamPadZeros) != 0) {
          std::memset(p + n, 0, length - n);
        } else {
          // Bytes behind this NUL keep what they held.
          p[n] = 0;
        }
      }
      return true;
    }
    case ParamForm::kCountedText: {
      const size_t n = std::min(std::strlen(static_cast<const char*>(in)), length - 1);
      // Blanks go in first, then the count and the characters over them: "abc" in a place of 6
      // becomes 3, a, b, c and two blanks.
      std::memset(p, ' ', length);
      p[0] = static_cast<uint8_t>(n);
      std::memcpy(p + 1, in, n);
      return true;
    }
    case ParamForm::kRaw: std::memcpy(p, in, length); return true;
    default: return false;
  }
}
