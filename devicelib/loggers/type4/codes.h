// The value texts of the type-4 logger's header that are more than a number: the serial
// number and the model code's prefix.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace type4 {

inline constexpr size_t kSerialBytes = 4;

// The model code's prefix: the first for variant code 1, the second for every other.
inline constexpr char kModelPrefixVariant1[] = "FNKV1-";
inline constexpr char kModelPrefix[] = "FNK04-";

// The serial text of the four stored bytes b0 b1 b2 b3, which hold b0 and two 12-bit
// numbers v = b1 b2-high-nibble and w = b2-low-nibble b3. With b0 below 100 the text is two
// letters and v and w in at least three digits ("CC250300"); with b0 of 100 or more it is
// b0 in two hexadecimal digits and v and w in four ("9A-0250-0300"), so that no text of the
// one form reads as the other.
std::string FormatSerialNumber(const uint8_t bytes[kSerialBytes]);

// The stored bytes of a serial text, without a leading "FK": the hexadecimal form above, or
// two letters (two hexadecimal digits when either character lies below '9') followed by v
// and w in three digits each (a hexadecimal letter counting 10 to 15). False, bytes
// unchanged, for a text that would not read back as written.
bool ParseSerialNumber(const char* text, uint8_t bytes[kSerialBytes]);

}  // namespace type4
