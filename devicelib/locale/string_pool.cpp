/*
 * Stores strings back to back in one buffer, each with a NUL, and identifies them by byte offset,
 * which stays valid when the buffer moves as it grows. A parallel list of lengths, in the order of
 * storing, lets the duplicate search step from string to string. The buffer's size is its
 * capacity; `used_` marks where the next string goes.
 */
#include "devicelib/locale/string_pool.h"

#include <cstring>
#include <limits>
#include <new>
#include <string>

namespace {

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

void FoldCase(std::string& text, uint32_t caseMode) {
  switch (caseMode) {
    case CStringPool::kCaseUpper:
      for (char& c : text) c = AsciiUpper(c);
      break;
    case CStringPool::kCaseLower:
      for (char& c : text) c = AsciiLower(c);
      break;
    case CStringPool::kCaseFirstLower:
      text[0] = AsciiLower(text[0]);
      break;
    case CStringPool::kCaseFirstUpper:
      text[0] = AsciiUpper(text[0]);
      break;
    default:
      break;  // 0 and the unused values 5 to 7 leave the text alone
  }
}

}  // namespace

int32_t CStringPool::Add(const char* text, int32_t length, int32_t maximum) {
  if (text == nullptr) return -1;
  // A negative length means up to the NUL; otherwise an earlier NUL still ends the text.
  size_t n = length < 0 ? std::strlen(text) : ::strnlen(text, static_cast<size_t>(length));
  if (maximum >= 0 && n > static_cast<size_t>(maximum)) n = static_cast<size_t>(maximum);
  if (n == 0) return -1;
  // Offsets are 32-bit signed: the pool never grows beyond what they can address.
  constexpr size_t kLimit = std::numeric_limits<int32_t>::max();
  // Testing n by itself first keeps the sum from wrapping where size_t has 32 bits.
  if (n >= kLimit || used_ + n + 1 > kLimit) return -1;

  try {
    std::string folded(text, n);
    // Folding precedes the search, so in upper-case mode "Abc" and "ABC" share one entry.
    FoldCase(folded, (mode_ & kCaseMask) >> kCaseShift);

    if ((mode_ & kKeepDuplicates) == 0) {
      uint32_t offset = 0;
      for (uint32_t len : lengths_) {
        if (len == n && std::memcmp(buffer_.data() + offset, folded.data(), n) == 0) {
          // A duplicate counts as added too, so `added_` can exceed the number of stored strings.
          ++added_;
          return static_cast<int32_t>(offset);
        }
        // The extra 1 skips the NUL: after "ab" at 0 the next string starts at 3.
        offset += len + 1;
      }
    }

    const size_t needed = used_ + n + 1;
    if (needed > buffer_.size()) {
      size_t capacity = buffer_.empty() ? kInitialCapacity : buffer_.size() * 2;
      if (capacity < needed) capacity = needed;
      if (capacity > kLimit) capacity = kLimit;
      buffer_.resize(capacity);
    }
    if (lengths_.capacity() == 0) lengths_.reserve(kInitialLengths);
    // The last step that can throw; `used_` and `added_` change only after it, so a failed
    // allocation leaves the stored strings intact.
    lengths_.push_back(static_cast<uint32_t>(n));

    const uint32_t offset = used_;
    std::memcpy(buffer_.data() + offset, folded.data(), n);
    buffer_[offset + n] = '\0';
    used_ = static_cast<uint32_t>(needed);
    ++added_;
    return static_cast<int32_t>(offset);
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

bool CStringPool::Reserve(uint32_t bytes) {
  if (bytes <= buffer_.size()) return true;
  if (bytes > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) return false;
  try {
    buffer_.resize(bytes);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void CStringPool::Free() {
  // Swapping with an empty vector gives the memory back, which clear() would not. Offsets handed
  // out before are void afterwards.
  std::vector<char>().swap(buffer_);
  std::vector<uint32_t>().swap(lengths_);
  used_ = 0;
  added_ = 0;
}
