// Tagged items of a device's memory image: small records the device answers under a
// key (its status, its identity) rather than at an address. By convention an item's
// data begins with its own key byte.
#pragma once

#include <cstdint>
#include <vector>

#include "devicelib/base/lib_object.h"

class CDataFile;
class CMemBlock;

// The most items a stored list may hold.
inline constexpr uint32_t kTaggedItemMaxCount = 512;
// The longest item a list holds (far more than any device answers in one packet).
inline constexpr uint32_t kTaggedItemMaxLength = 0x00100000;  // 1 MiB

// The key of the status item that older stored images lack and loading makes up.
inline constexpr uint32_t kStatusItemKey = 0xA0;
inline constexpr uint32_t kStatusItemLength = 14;

// What loading needs of the product model to make up the status item of an older
// image: the firmware version and the sub code of the model's secondary version.
struct IMAGE_MODEL_VERSION {
  uint16_t firmwareMajor;
  uint16_t firmwareMinor;
  uint16_t secondarySubCode;
};

struct TAGGED_ITEM {
  uint32_t key;
  std::vector<uint8_t> data;
};

class CTaggedItemList : public CLibObject {
 public:
  CTaggedItemList() = default;
  ~CTaggedItemList() override;

  // The item of that key, or null.
  const TAGGED_ITEM* Find(uint32_t key) const;
  const std::vector<TAGGED_ITEM>& Items() const { return items_; }

  // Copies min(item length, size) bytes of the item to buffer and returns that count;
  // 0 when the item is absent or empty (or buffer is null).
  uint32_t CopyOut(void* buffer, uint32_t size, uint32_t key) const;
  // No bytes: false. An existing item is replaced, or removed when length is 0; a new
  // key is added (length 0 adds an empty item). False (thread error
  // VMAPI_ERR_OUT_OF_MEMORY, nothing changed) when memory runs out or length passes
  // kTaggedItemMaxLength.
  bool Set(uint32_t key, uint32_t length, const void* bytes);
  // Set with the packet's first data byte as key and its whole data; false for an
  // empty packet.
  bool SetFromPacket(const CMemBlock& packet);
  // The packet receives a copy of the item's data, block key 2, address = key, range
  // and data length = item length. Returns that length; 0 (packet unchanged) when the
  // item is absent or empty, or the packet cannot take the bytes.
  uint32_t ToPacket(CMemBlock& packet, uint32_t key) const;

  // Becomes a copy of other. False (thread error VMAPI_ERR_OUT_OF_MEMORY, unchanged)
  // when memory runs out.
  bool Assign(const CTaggedItemList& other);
  void Clear() { items_.clear(); }
  void Swap(CTaggedItemList& other) noexcept { items_.swap(other.items_); }
  // Takes from other every item whose key this list does not hold. False (thread error
  // VMAPI_ERR_OUT_OF_MEMORY) when memory runs out.
  bool FillFrom(const CTaggedItemList& other);

  // Writes the count, each item as key, length and bytes, then the stream's running
  // checksum. Nothing when the stream already holds an error.
  bool Save(CDataFile& file) const;
  // Reads the stored form and replaces this list with it. A count above
  // kTaggedItemMaxCount or an item longer than kTaggedItemMaxLength records
  // VMAPI_ERR_FILE_CORRUPT with the file name and nothing more is read. When no item was
  // stored, a model is given and the stream's section version is 0, the status item is
  // made up from the model's version. The checksum behind the list is tested as for
  // every image part. On failure the list is unchanged.
  bool Load(CDataFile& file, const IMAGE_MODEL_VERSION* model);

 private:
  std::vector<TAGGED_ITEM> items_;
};
