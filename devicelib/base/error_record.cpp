#include "devicelib/base/error_record.h"

#include <cstring>

void StoreContextText(char (&dest)[kContextTextSize], const char* text) {
  size_t length = text != nullptr ? ::strnlen(text, kContextTextSize - 1) : 0;
  if (length != 0) std::memcpy(dest, text, length);
  dest[length] = '\0';
}

void CopyContextText(char* buffer, uint32_t size, const char* text) {
  if (buffer == nullptr || size == 0) return;
  size_t length = text != nullptr ? ::strnlen(text, size - 1) : 0;
  if (length != 0) std::memcpy(buffer, text, length);
  buffer[length] = '\0';
}

void CErrorRecord::Set(int32_t code, uint32_t extended, const char* context) {
  code_ = code;
  extended_ = extended;
  StoreContextText(context_, context);
}

void CErrorRecord::SetContext(const char* context) { StoreContextText(context_, context); }
