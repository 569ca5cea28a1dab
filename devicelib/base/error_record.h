// The error part of a connection: the last error's code, its extended value and a
// short context text (a file or port name), plus the packets of the last failed port
// exchange so that it can be inspected.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "devicelib/base/mem_block.h"

// Context texts hold at most 127 characters and a terminating NUL.
inline constexpr size_t kContextTextSize = 128;

// Stores text (null: empty) into a context buffer, cut to 127 characters.
void StoreContextText(char (&dest)[kContextTextSize], const char* text);

// Copies min(size - 1, length) characters of text to buffer and a NUL right after
// them; writes nothing when size is 0 or buffer is null.
void CopyContextText(char* buffer, uint32_t size, const char* text);

class CErrorRecord {
 public:
  CErrorRecord() = default;
  CErrorRecord(const CErrorRecord& other);
  CErrorRecord& operator=(const CErrorRecord& other);

  // Stores all three; a null context stores an empty text.
  void Set(int32_t code, uint32_t extended, const char* context);
  // Replaces the context text only.
  void SetContext(const char* context);

  // For the thread that works with the connection.
  int32_t Code() const { return code_; }
  uint32_t Extended() const { return extended_; }
  const char* Context() const { return context_; }

  // For any thread: the code, the extended value, or the context (copied as
  // CopyContextText does) as one consistent read, while the connection's own thread may
  // be recording a new error.
  int32_t ReadCode() const;
  uint32_t ReadExtended() const;
  void ReadContext(char* buffer, uint32_t size) const;

  // The last failed exchange: request, reply and auxiliary packet.
  CMemBlock& RequestPacket() { return packets_[0]; }
  CMemBlock& ReplyPacket() { return packets_[1]; }
  CMemBlock& AuxPacket() { return packets_[2]; }

 private:
  CMemBlock packets_[3];
  mutable std::mutex mutex_;  // guards the three fields below against the readers above
  int32_t code_ = 0;
  uint32_t extended_ = 0;
  char context_[kContextTextSize] = {};
};
