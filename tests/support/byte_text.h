// Small helpers the tests share for showing and making byte buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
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

// Every byte of a record, as Hex shows them.
template <typename T>
std::string HexOf(const T& record) {
  return Hex(reinterpret_cast<const uint8_t*>(&record), sizeof record);
}

// The whole file at path (empty when it cannot be read), and a file made of bytes.
inline Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
inline void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A value as the exports write it: fixed decimals, and no minus sign on a value that
// rounds to zero (the screen and the printouts write 0.0 there too).
inline std::string ExportedNumber(double value, int decimals) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string out = text;
  if (out[0] == '-' && out.find_first_not_of("-0.") == std::string::npos) out.erase(0, 1);
  return out;
}

// Little-endian words inside a byte buffer.
inline uint16_t U16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
inline uint32_t U32(const Bytes& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
inline void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace testsupport
