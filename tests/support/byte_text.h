// Small helpers the tests share for showing and making byte buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace testsupport {

using Bytes = std::vector<uint8_t>;

// "01 AB FF": bytes as upper-case hex pairs with a separator between them.
inline std::string Hex(const uint8_t* bytes, size_t count, const char* separator = " ") {
  std::string out;
  char buf[4];
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) out += separator;
    std::snprintf(buf, sizeof buf, "%02X", bytes[i]);
    out += buf;
  }
  return out;
}
inline std::string Hex(const Bytes& bytes, const char* separator = " ") {
  return Hex(bytes.data(), bytes.size(), separator);
}

// Pseudo-random bytes from a linear congruential sequence: the same seed gives the
// same bytes on every machine, so expected values computed elsewhere stay valid.
inline Bytes LcgBytes(size_t count, uint32_t seed) {
  Bytes out(count);
  uint32_t x = seed;
  for (uint8_t& b : out) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 24);
  }
  return out;
}

}  // namespace testsupport
