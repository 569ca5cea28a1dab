// A block of a device exchange: where its bytes belong in the device (key, address,
// length) and the bytes themselves. For now only what the error record's scratch
// packets need; the transport fields come with the port layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CMemBlock {
 public:
  int32_t Key() const { return key_; }
  uint32_t Address() const { return address_; }
  int32_t Length() const { return length_; }  // -1: open-ended
  void SetRange(int32_t key, uint32_t address, int32_t length);

  const uint8_t* Data() const { return buffer_.data(); }
  uint32_t DataLength() const { return static_cast<uint32_t>(buffer_.size()); }
  // Replaces the bytes; false (nothing changed) when memory runs out.
  bool SetData(const uint8_t* bytes, size_t count);

  // Back to a new block: header zero, no bytes.
  void Clear();

 private:
  int32_t key_ = 0;
  uint32_t address_ = 0;
  int32_t length_ = 0;
  std::vector<uint8_t> buffer_;
};
