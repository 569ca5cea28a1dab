// CStringPool: packs texts one after the other, each with its NUL, into one buffer, so
// that a record array can carry them behind it and refer to them by byte offset. By
// default a text that is already in the pool is not stored twice; a case mode can fold
// every text before it is stored.
#pragma once

#include <cstdint>
#include <vector>

class CStringPool {
 public:
  // Mode bit 0: store every text, even one the pool already holds.
  static constexpr uint32_t kKeepDuplicates = 0x1;
  // Mode bits 1 to 3: the case mode. Case folding covers the ASCII letters only: the
  // pool cannot know the code page of its texts, and in a double-byte code page a
  // trailing byte may look like a letter.
  static constexpr uint32_t kCaseShift = 1;
  static constexpr uint32_t kCaseMask = 0x7 << kCaseShift;
  enum CaseMode : uint32_t {
    kCaseNone = 0,
    kCaseUpper = 1,
    kCaseLower = 2,
    kCaseFirstLower = 3,
    kCaseFirstUpper = 4,
  };
  static constexpr uint32_t MakeMode(CaseMode caseMode, bool keepDuplicates = false) {
    return (static_cast<uint32_t>(caseMode) << kCaseShift) | (keepDuplicates ? kKeepDuplicates : 0);
  }

  explicit CStringPool(uint32_t mode = 0) : mode_(mode & 0xFF) {}

  // Adds a text and returns its byte offset in the pool, or -1 for a missing or empty
  // text or when memory runs out. `length` -1 takes the text up to its NUL; a given
  // length still stops at a NUL inside it. `maximum` (-1: no limit) cuts the text.
  // Without kKeepDuplicates, a text equal to one already stored (after case folding)
  // gives the offset of that one.
  int32_t Add(const char* text, int32_t length = -1, int32_t maximum = -1);

  // Makes the text buffer hold at least `bytes` bytes; false when memory runs out.
  bool Reserve(uint32_t bytes);

  // Frees both buffers; the pool is empty afterwards and keeps its mode.
  void Free();

  uint32_t Mode() const { return mode_; }
  // The texts, each followed by its NUL; null while nothing is stored.
  const char* Data() const { return used_ == 0 ? nullptr : buffer_.data(); }
  // Bytes used, NULs included.
  uint32_t Size() const { return used_; }
  uint32_t Capacity() const { return static_cast<uint32_t>(buffer_.size()); }
  // Texts stored (a duplicate that was not stored again is not counted).
  uint32_t Count() const { return static_cast<uint32_t>(lengths_.size()); }
  // Successful Add calls, duplicates included.
  uint32_t AddedCount() const { return added_; }

 private:
  // The smallest buffer the first text makes.
  static constexpr uint32_t kInitialCapacity = 2048;
  static constexpr uint32_t kInitialLengths = 8;

  uint32_t mode_;
  uint32_t used_ = 0;
  uint32_t added_ = 0;
  std::vector<char> buffer_;       // size() is the capacity; used_ bytes are texts
  std::vector<uint32_t> lengths_;  // length of each stored text, without its NUL
};
