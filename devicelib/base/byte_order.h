// Numbers in byte buffers, the one place that spells out byte orders. Data files, registry
// blobs, the devices' memory and their frames store their numbers in a stated order,
// whatever the machine's: little-endian unless a format says big-endian. The API records
// and the out pointers of the library's own calls hold values in the machine's order, at
// any alignment (LoadNative, StoreNative).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

// The n bytes at `at` as a little-endian number; n is at most 4.
constexpr uint32_t GetLE(const uint8_t* p, size_t n) {
  uint32_t v = 0;
  for (size_t i = n; i > 0; --i) v = (v << 8) | p[i - 1];
  return v;
}
// The n bytes at `at` as a big-endian number; of more than 4 bytes the last 4 count.
constexpr uint32_t GetBE(const uint8_t* p, size_t n) {
  uint32_t v = 0;
  for (size_t i = 0; i < n; ++i) v = (v << 8) | p[i];
  return v;
}
// The low n bytes of v, least significant first; n is at most 4.
constexpr void PutLE(uint8_t* p, size_t n, uint32_t v) {
  for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
// The low n bytes of v, most significant first; n is at most 4.
constexpr void PutBE(uint8_t* p, size_t n, uint32_t v) {
  for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(v >> (8 * (n - 1 - i)));
}

// The same at an address of any type.
inline uint32_t GetLE(const void* at, size_t n) {
  return GetLE(static_cast<const uint8_t*>(at), n);
}
inline uint32_t GetBE(const void* at, size_t n) {
  return GetBE(static_cast<const uint8_t*>(at), n);
}
inline void PutLE(void* at, size_t n, uint32_t v) { PutLE(static_cast<uint8_t*>(at), n, v); }
inline void PutBE(void* at, size_t n, uint32_t v) { PutBE(static_cast<uint8_t*>(at), n, v); }

inline uint16_t GetU16(const void* at) { return static_cast<uint16_t>(GetLE(at, 2)); }
inline uint32_t GetU24(const void* at) { return GetLE(at, 3); }
inline uint32_t GetU32(const void* at) { return GetLE(at, 4); }
inline void PutU16(void* at, uint16_t v) { PutLE(at, 2, v); }
inline void PutU24(void* at, uint32_t v) { PutLE(at, 3, v); }
inline void PutU32(void* at, uint32_t v) { PutLE(at, 4, v); }

inline uint16_t GetU16BE(const void* at) { return static_cast<uint16_t>(GetBE(at, 2)); }
inline uint32_t GetU32BE(const void* at) { return GetBE(at, 4); }
inline void PutU16BE(void* at, uint16_t v) { PutBE(at, 2, v); }
inline void PutU32BE(void* at, uint32_t v) { PutBE(at, 4, v); }

// A value kept in the machine's own order at an address of any alignment.
template <typename T>
T LoadNative(const void* at) {
  static_assert(std::is_trivially_copyable_v<T>);
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}
template <typename T>
void StoreNative(void* at, const T& value) {
  static_assert(std::is_trivially_copyable_v<T>);
  std::memcpy(at, &value, sizeof value);
}
