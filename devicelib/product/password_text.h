// The text of a device password as a channel set holds it: read from the device, or typed
// and waiting to be written. It may be a secret, so memory it gives up is wiped.
#pragma once

#include <cstddef>

class CPasswordText {
 public:
  // The longest text kept; every product type's password is shorter.
  static constexpr size_t kMost = 31;

  CPasswordText() = default;
  CPasswordText(const CPasswordText& other);
  CPasswordText& operator=(const CPasswordText& other);
  ~CPasswordText();

  // Zero-terminated.
  const char* Text() const { return text_; }
  // Keeps the first min(length, kMost) characters of text, ending at a zero byte; null: the
  // empty text. The rest of the old text is wiped.
  void Set(const char* text, size_t length);
  void Clear();

 private:
  char text_[kMost + 1] = {};
};
