// Fields of the caller's records that begin with their own u32 size (vmapi_records.h). The
// caller sets the size to the memory it provides, which may be an older, shorter form of
// the record: the library reads and writes only what that size covers.
//
// Two ways of covering: a field is read or written whole when the size reaches its last
// byte (Covers, GetField, PutField); a record that is copied or cleared byte by byte
// (templates, stored records) is cut where the size ends, a field it covers in part
// included (the Clipped forms). The member forms work on the record's named fields; the
// forms by offset serve the fields a record type leaves to the product types and the older
// forms with other offsets.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "devicelib/base/api_records.h"
#include "devicelib/base/byte_order.h"

// The byte offset of a member within its record.
template <typename R, typename F>
size_t MemberOffset(F R::*member) {
  static const R probe{};
  return static_cast<size_t>(reinterpret_cast<const char*>(&(probe.*member)) -
                             reinterpret_cast<const char*>(&probe));
}

// ---- by offset ----

// True when a record of the given size holds the width bytes at offset. A null record holds
// nothing.
inline bool CoversBytes(const void* record, uint32_t size, size_t offset, size_t width) {
  return record != nullptr && offset <= size && width <= size - offset;
}

// Reads the value when the record holds it whole; false (out unchanged) otherwise.
template <typename T>
bool ReadFieldAt(const void* record, uint32_t size, size_t offset, T& out) {
  if (!CoversBytes(record, size, offset, sizeof(T))) return false;
  out = LoadNative<T>(static_cast<const uint8_t*>(record) + offset);
  return true;
}
template <typename T>
T GetFieldAt(const void* record, uint32_t size, size_t offset, T fallback = T{}) {
  ReadFieldAt(record, size, offset, fallback);
  return fallback;
}

// Writes the value when the record holds it whole; false (nothing written) otherwise.
template <typename T>
bool PutFieldAt(void* record, uint32_t size, size_t offset, const T& value) {
  if (!CoversBytes(record, size, offset, sizeof(T))) return false;
  StoreNative(static_cast<uint8_t*>(record) + offset, value);
  return true;
}

// How many of the n bytes at offset the record holds.
inline size_t CoveredBytes(const void* record, uint32_t size, size_t offset, size_t n) {
  if (record == nullptr || offset >= size) return 0;
  return std::min<size_t>(n, size - offset);
}

// Writes as many of the n bytes as the record holds from offset on.
inline void PutBytesClipped(void* record, uint32_t size, size_t offset, const void* from,
                            size_t n) {
  n = CoveredBytes(record, size, offset, n);
  if (n != 0) std::memcpy(static_cast<uint8_t*>(record) + offset, from, n);
}
inline void ZeroBytesClipped(void* record, uint32_t size, size_t offset, size_t n) {
  n = CoveredBytes(record, size, offset, n);
  if (n != 0) std::memset(static_cast<uint8_t*>(record) + offset, 0, n);
}
template <typename T>
void PutClippedAt(void* record, uint32_t size, size_t offset, const T& value) {
  PutBytesClipped(record, size, offset, &value, sizeof value);
}

// Copies as many of the n bytes at offset as the record holds into out; the count copied.
inline size_t GetBytesClipped(void* out, const void* record, uint32_t size, size_t offset,
                              size_t n) {
  n = CoveredBytes(record, size, offset, n);
  if (n != 0) std::memcpy(out, static_cast<const uint8_t*>(record) + offset, n);
  return n;
}

// A text field of width bytes at offset: zero-filled, then the text cut to width - 1
// characters. A record that ends inside the field holds a shorter field, filled the same
// way (its text terminated too).
inline void PutTextClipped(void* record, uint32_t size, size_t offset, size_t width,
                           const char* text) {
  const size_t n = CoveredBytes(record, size, offset, width);
  if (n == 0) return;
  char* field = static_cast<char*>(record) + offset;
  std::memset(field, 0, n);
  std::memcpy(field, text, std::min(std::strlen(text), n - 1));
}

// ---- by member ----

// Clears the record after its size field, as far as its size reaches (ClearSizedRecord).
template <typename R>
void ClearRecord(R* record) {
  if (record != nullptr) ClearSizedRecord(record, record->size);
}

template <typename R, typename F>
bool Covers(const R* record, F R::*member) {
  return record != nullptr && CoversBytes(record, record->size, MemberOffset(member), sizeof(F));
}

// ReadFieldAt with the record's own size.
template <typename R, typename T>
bool ReadRecordAt(const R* record, size_t offset, T& out) {
  return record != nullptr && ReadFieldAt(record, record->size, offset, out);
}

// How many of the member's bytes the record holds.
template <typename R, typename F>
size_t CoveredBytes(const R* record, F R::*member) {
  if (record == nullptr) return 0;
  return CoveredBytes(record, record->size, MemberOffset(member), sizeof(F));
}

template <typename R, typename F>
F GetField(const R* record, F R::*member, F fallback = F{}) {
  if (record == nullptr) return fallback;
  return GetFieldAt<F>(record, record->size, MemberOffset(member), fallback);
}

template <typename R, typename F, typename V>
bool PutField(R* record, F R::*member, const V& value) {
  if (record == nullptr) return false;
  return PutFieldAt<F>(record, record->size, MemberOffset(member), static_cast<F>(value));
}

template <typename R, typename F, typename V>
void PutFieldClipped(R* record, F R::*member, const V& value) {
  if (record == nullptr) return;
  PutClippedAt(record, record->size, MemberOffset(member), static_cast<F>(value));
}

template <typename R, typename F>
void ZeroFieldClipped(R* record, F R::*member) {
  if (record == nullptr) return;
  ZeroBytesClipped(record, record->size, MemberOffset(member), sizeof(F));
}

template <typename R, size_t N>
void PutTextField(R* record, char (R::*member)[N], const char* text) {
  if (record == nullptr) return;
  PutTextClipped(record, record->size, MemberOffset(member), N, text);
}
