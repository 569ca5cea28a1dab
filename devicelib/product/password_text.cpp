/*
 * Holds a password in a fixed buffer; copying and assignment go through Set, and the destructor
 * wipes the buffer through Clear.
 */
#include "devicelib/product/password_text.h"

#include <cstring>

#include "platform/digest.h"

CPasswordText::CPasswordText(const CPasswordText& other) { Set(other.text_, kMost); }

CPasswordText& CPasswordText::operator=(const CPasswordText& other) {
  if (this != &other) Set(other.text_, kMost);
  return *this;
}

CPasswordText::~CPasswordText() { Clear(); }

void CPasswordText::Set(const char* text, size_t length) {
  size_t n = 0;
  if (text != nullptr) {
    while (n < length && n < kMost && text[n] != '\0') ++n;
    std::memmove(text_, text, n);
  }
  // n is at most kMost, so at least the last byte is wiped every time.
  plat::SecureWipe(text_ + n, sizeof text_ - n);
}

void CPasswordText::Clear() { plat::SecureWipe(text_, sizeof text_); }
