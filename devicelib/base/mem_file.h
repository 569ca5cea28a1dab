// A file in memory: a growable byte buffer with a position, read and written like a
// file. Read, Write and the seeks are virtual so that a derived file can transform
// the bytes on their way (the scrambled memory file does).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CMemFile {
 public:
  enum class SeekFrom { Begin, Current, End };

  static constexpr size_t kDefaultGrowBytes = 1024;
  // The largest file: positions and lengths stay 32-bit signed values, and a bad
  // offset read from outside never turns into a huge allocation.
  static constexpr size_t kMaxLength = 0x7FFFFFFF;

  // An empty file whose buffer grows in steps of growBytes (0: the default step).
  explicit CMemFile(size_t growBytes = kDefaultGrowBytes);
  // A file over the caller's buffer, which must outlive the file (or its Detach).
  // growBytes 0: the file holds the buffer's size bytes and cannot grow past them;
  // reads see the buffer and writes change it in place. Otherwise the file starts
  // empty, writes into the buffer first and moves to storage of its own once it
  // needs more room.
  CMemFile(uint8_t* buffer, size_t size, size_t growBytes = 0);
  virtual ~CMemFile();

  CMemFile(const CMemFile&) = delete;
  CMemFile& operator=(const CMemFile&) = delete;

  // Reads up to count bytes at the position; returns the number read (0 at the end).
  virtual size_t Read(void* buffer, size_t count);
  // Writes count bytes at the position, growing the file when the position passes its
  // end (a gap left by a seek past the end reads as zeros). False, with nothing
  // written, when the file cannot grow that far (fixed size, kMaxLength or memory).
  virtual bool Write(const void* buffer, size_t count);
  // Moves the position; returns the new position, or -1 (position unchanged) when it
  // would lie before the start or past kMaxLength. A position past the end is allowed.
  virtual int64_t Seek(int64_t offset, SeekFrom from);
  virtual void SeekToBegin();
  virtual uint64_t SeekToEnd();

  uint64_t GetLength() const { return length_; }
  uint64_t GetPosition() const { return position_; }

  // The file's bytes (GetLength() of them); null when the file has none.
  const uint8_t* Data() const { return length_ == 0 ? nullptr : data_; }
  // Hands the file's bytes to the caller (a copy when they lie in the caller's buffer)
  // and leaves the file empty and growable.
  std::vector<uint8_t> Detach();

 private:
  bool EnsureCapacity(size_t needed);

  std::vector<uint8_t> owned_;  // storage of the file's own
  uint8_t* data_ = nullptr;     // owned_.data() or the caller's buffer
  size_t capacity_ = 0;
  size_t length_ = 0;
  size_t position_ = 0;
  size_t growBytes_ = kDefaultGrowBytes;  // 0: fixed size
};
