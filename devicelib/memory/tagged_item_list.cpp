/*
 * Keeps keyed byte records in a flat list searched from the front, and moves them between callers,
 * packets and a stored stream. Set, SetFromPacket and FillFrom share one path for adding and
 * replacing, so the length limit and the out-of-memory report sit in Set alone. Load works
 * differently: it builds a separate list under its own limits and swaps it in only after the
 * checksum has passed.
 */
#include "devicelib/memory/tagged_item_list.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "devicelib/base/error_reporting.h"
#include "devicelib/base/mem_block.h"
#include "devicelib/memory/sparse_image.h"
#include "devicelib/stream/data_file.h"
#include "vmapi_errors.h"

CTaggedItemList::~CTaggedItemList() = default;

// The pointer leads into the list's own storage, so a later Set, Load, Assign or Clear can leave
// it dangling.
const TAGGED_ITEM* CTaggedItemList::Find(uint32_t key) const {
  for (const TAGGED_ITEM& item : items_) {
    if (item.key == key) return &item;
  }
  return nullptr;
}

uint32_t CTaggedItemList::CopyOut(void* buffer, uint32_t size, uint32_t key) const {
  const TAGGED_ITEM* item = Find(key);
  if (item == nullptr || buffer == nullptr) return 0;
  const uint32_t n = std::min(static_cast<uint32_t>(item->data.size()), size);
  if (n != 0) std::memcpy(buffer, item->data.data(), n);
  return n;
}

bool CTaggedItemList::Set(uint32_t key, uint32_t length, const void* bytes) {
  // This also applies to a removal: length 0 still needs a non-null pointer.
  if (bytes == nullptr) return false;
  if (length > kTaggedItemMaxLength) {
    SetThreadLastError(VMAPI_ERR_OUT_OF_MEMORY);
    return false;
  }
  const uint8_t* in = static_cast<const uint8_t*>(bytes);
  auto it = std::find_if(items_.begin(), items_.end(),
                         [key](const TAGGED_ITEM& item) { return item.key == key; });
  try {
    if (it != items_.end()) {
      if (length == 0) {
        items_.erase(it);
      } else {
        it->data.assign(in, in + length);
      }
      return true;
    }
    items_.push_back({key, std::vector<uint8_t>(in, in + length)});
  } catch (const std::bad_alloc&) {
    SetThreadLastError(VMAPI_ERR_OUT_OF_MEMORY);
    return false;
  }
  return true;
}

bool CTaggedItemList::SetFromPacket(const CMemBlock& packet) {
  const uint32_t length = packet.DataLength();
  if (length == 0) return false;
  // The key is a single byte, so packets reach keys 0 to 255 only. It also stays in the data: a
  // packet A0 05 is stored under key 0xA0 with both bytes.
  return Set(packet.Data()[0], length, packet.Data());
}

uint32_t CTaggedItemList::ToPacket(CMemBlock& packet, uint32_t key) const {
  const TAGGED_ITEM* item = Find(key);
  if (item == nullptr || item->data.empty()) return 0;
  const uint32_t length = static_cast<uint32_t>(item->data.size());
  if (!packet.SetData(item->data.data(), length)) return 0;
  packet.SetRange(kMemKeyTagged, key, static_cast<int32_t>(length));
  return length;
}

bool CTaggedItemList::FillFrom(const CTaggedItemList& other) {
  for (const TAGGED_ITEM& item : other.items_) {
    if (Find(item.key) != nullptr) continue;
    static const uint8_t kNone = 0;
    // An empty vector may return a null data pointer, which Set refuses. The dummy byte lets an
    // empty item through, and since its key is absent here, length 0 adds it rather than removing
    // anything.
    const uint8_t* bytes = item.data.empty() ? &kNone : item.data.data();
    if (!Set(item.key, static_cast<uint32_t>(item.data.size()), bytes)) return false;
  }
  return true;
}

bool CTaggedItemList::Assign(const CTaggedItemList& other) {
  if (this == &other) return true;
  try {
    // The copy is made before the swap, so running out of memory leaves the current items in
    // place.
    std::vector<TAGGED_ITEM> copy = other.items_;
    items_.swap(copy);
  } catch (const std::bad_alloc&) {
    SetThreadLastError(VMAPI_ERR_OUT_OF_MEMORY);
    return false;
  }
  return true;
}

bool CTaggedItemList::Save(CDataFile& file) const {
  if (ImageStreamHoldsError(file)) return false;
  if (!file.WriteDWord(static_cast<uint32_t>(items_.size()))) return false;
  for (const TAGGED_ITEM& item : items_) {
    const uint32_t length = static_cast<uint32_t>(item.data.size());
    if (!file.WriteDWord(item.key) || !file.WriteDWord(length)) return false;
    if (length != 0 && !file.Write(item.data.data(), length)) return false;
  }
  return WriteImagePartChecksum(file);
}

bool CTaggedItemList::Load(CDataFile& file, const IMAGE_MODEL_VERSION* model) {
  uint32_t count = 0;
  if (!file.ReadDWord(count)) return false;
  if (count > kTaggedItemMaxCount) {
    ReportImageDamaged(file);
    return false;
  }
  std::vector<TAGGED_ITEM> items;
  uint32_t asked = 0;
  try {
    items.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
      TAGGED_ITEM item{};
      uint32_t length = 0;
      if (!file.ReadDWord(item.key) || !file.ReadDWord(length)) return false;
      // Checked before the resize, so a damaged length cannot trigger a huge allocation.
      if (length > kTaggedItemMaxLength) {
        ReportImageDamaged(file);
        return false;
      }
      asked = length;
      item.data.resize(length);
      if (length != 0 && !file.Read(item.data.data(), length)) return false;
      items.push_back(std::move(item));
    }
    // Firmware 2.5 with secondary sub code 3 gives byte 9 = 0x25 and byte 10 = 0x32; byte 0 is the
    // key 0xA0 and the rest stay zero. The casts keep only the low eight bits.
    if (items.empty() && model != nullptr && file.SectionVersion() == 0) {
      TAGGED_ITEM status{kStatusItemKey, std::vector<uint8_t>(kStatusItemLength, 0)};
      status.data[0] = static_cast<uint8_t>(kStatusItemKey);
      status.data[9] =
          static_cast<uint8_t>((model->firmwareMinor & 0x0F) | (model->firmwareMajor << 4));
      status.data[10] = static_cast<uint8_t>((model->secondarySubCode << 4) | 2);
      items.push_back(std::move(status));
    }
  } catch (const std::bad_alloc&) {
    ReportImageNoMemory(file, asked);
    return false;
  }
  if (!CheckImagePartChecksum(file)) return false;
  items_.swap(items);
  return true;
}
