/*
 * Stores and copies a connection's last error. Code, extended value and context text change
 * together under mutex_, so a reader on another thread gets no half-written text; the packets are
 * outside that lock. Both text helpers cut to the buffer and always terminate.
 */
#include "devicelib/base/error_record.h"

#include <cstring>

void StoreContextText(char (&dest)[kContextTextSize], const char* text) {
  // Looking at no more than 127 characters leaves room for the NUL: a 200-character text ends with
  // its NUL at index 127.
  size_t length = text != nullptr ? ::strnlen(text, kContextTextSize - 1) : 0;
  if (length != 0) std::memcpy(dest, text, length);
  dest[length] = '\0';
}

void CopyContextText(char* buffer, uint32_t size, const char* text) {
  if (buffer == nullptr || size == 0) return;
  // With size 5, "COM10" is stored as "COM1"; with size 1 only the NUL is written.
  size_t length = text != nullptr ? ::strnlen(text, size - 1) : 0;
  if (length != 0) std::memcpy(buffer, text, length);
  buffer[length] = '\0';
}

CErrorRecord::CErrorRecord(const CErrorRecord& other) { *this = other; }

CErrorRecord& CErrorRecord::operator=(const CErrorRecord& other) {
  if (this == &other) return *this;
  for (int i = 0; i < 3; ++i) packets_[i].Assign(other.packets_[i]);
  // Takes both mutexes with deadlock avoidance, so two records assigned to each other at the same
  // time cannot block forever.
  std::scoped_lock lock(mutex_, other.mutex_);
  code_ = other.code_;
  extended_ = other.extended_;
  std::memcpy(context_, other.context_, sizeof context_);
  return *this;
}

void CErrorRecord::Set(int32_t code, uint32_t extended, const char* context) {
  std::lock_guard<std::mutex> lock(mutex_);
  code_ = code;
  extended_ = extended;
  StoreContextText(context_, context);
}

void CErrorRecord::SetContext(const char* context) {
  std::lock_guard<std::mutex> lock(mutex_);
  StoreContextText(context_, context);
}

int32_t CErrorRecord::ReadCode() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return code_;
}

uint32_t CErrorRecord::ReadExtended() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return extended_;
}

void CErrorRecord::ReadContext(char* buffer, uint32_t size) const {
  std::lock_guard<std::mutex> lock(mutex_);
  CopyContextText(buffer, size, context_);
}
