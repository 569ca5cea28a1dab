// What the library knows of a device's memory: the main memory (block key 1), the
// tagged items (key 2) and eight further memory sections (keys 3 to 10). Packets move
// between the device and the image by their block key; images are saved into and
// loaded from the device section of data files.
#pragma once

#include <cstdint>

#include "devicelib/base/lib_object.h"
#include "devicelib/memory/sparse_image.h"
#include "devicelib/memory/tagged_item_list.h"

class CDataFile;
class CMemBlock;
class CRequestBlocks;

inline constexpr int kImageSectionCount = 8;

class CMemoryImage : public CLibObject {
 public:
  CMemoryImage() = default;
  ~CMemoryImage() override;

  CSparseImage& Main() { return main_; }
  const CSparseImage& Main() const { return main_; }
  CTaggedItemList& Tagged() { return tagged_; }
  const CTaggedItemList& Tagged() const { return tagged_; }
  // Section 0..7, or null.
  CSparseImage* Section(int index);
  const CSparseImage* Section(int index) const;
  // The sparse image of block key 1 or 3..10; null for any other key.
  CSparseImage* PartForKey(int32_t key);
  const CSparseImage* PartForKey(int32_t key) const;

  // Serves a request (block 1) into its reply (block 0). A skipped request, a missing
  // block or a key that names no part gives false. Key 2: the item whose key is the
  // request's address. Keys 1 and 3 to 10: every byte of (address, length) must be
  // known; the reply's buffer grows to the length, takes the bytes, and its header and
  // prefix lengths become 0.
  bool ReadPacket(const CRequestBlocks& request) const;
  // Stores a packet. Keys 1 and 3 to 10: the payload (behind the header and prefix
  // bytes) at (address, range length); a packet whose payload is shorter than its
  // range, or whose range is open, is refused. Key 2: the item keyed by its first byte.
  // False for a skipped packet, another key, or a write that fails.
  bool WritePacket(const CMemBlock& packet);
  // Forgets a packet's range (keys 1, 3 to 10; an open range reaches to the end) or
  // removes the item whose key is its address (key 2). False for a skipped packet or
  // another key.
  bool DiscardPacket(const CMemBlock& packet);

  // Becomes a copy of other. False (thread error VMAPI_ERR_OUT_OF_MEMORY) when memory
  // runs out; the image may then be partly copied.
  bool Assign(const CMemoryImage& other);
  void Clear();
  void Swap(CMemoryImage& other) noexcept;
  // Takes from other every byte (and tagged item) this image does not hold; what it holds
  // stays. False (thread error VMAPI_ERR_OUT_OF_MEMORY) when memory runs out.
  bool FillFrom(const CMemoryImage& other);

  // The tagged items, sections 0 to 7, then the main image, each followed by the
  // stream's running checksum. Stops at the first part that fails.
  bool Save(CDataFile& file) const;
  // Reads the parts in the same order and replaces the image with them when all of
  // them loaded; on failure the image is unchanged and the error is on the stream's
  // connection. model (may be null) makes up the status item of an older image.
  bool Load(CDataFile& file, const IMAGE_MODEL_VERSION* model);

 private:
  CSparseImage main_;
  CTaggedItemList tagged_;
  CSparseImage sections_[kImageSectionCount];
};

// Lets the image serve a request made of data block (the reply) and request block:
// when the request's flag bit 0 is clear and its key names a part of the image, the
// data block receives that part's bytes for the request's address and length. False
// when the image does not hold the whole range or the key names no part of it.
bool FillBlockFromImage(const CMemoryImage& image, CMemBlock& data, CMemBlock& request);
