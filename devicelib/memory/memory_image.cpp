/*
 * Routes packets by block key to the main image, the tagged items or a section, and applies
 * whole-image operations to each part in turn. The packet methods first turn away blocks flagged
 * kMemBlockNotInImage, then handle the tagged key, and leave the other keys to PartForKey. Save
 * and Load must visit the parts in the same order, because Save writes nothing between them to
 * tell which part follows.
 */
#include "devicelib/memory/memory_image.h"

#include "devicelib/base/mem_block.h"
#include "devicelib/memory/request_blocks.h"
#include "devicelib/stream/data_file.h"

CMemoryImage::~CMemoryImage() = default;

CSparseImage* CMemoryImage::Section(int index) {
  return index >= 0 && index < kImageSectionCount ? &sections_[index] : nullptr;
}

const CSparseImage* CMemoryImage::Section(int index) const {
  return index >= 0 && index < kImageSectionCount ? &sections_[index] : nullptr;
}

CSparseImage* CMemoryImage::PartForKey(int32_t key) {
  if (key == kMemKeyMain) return &main_;
  if (key >= kMemKeyFirstSection && key <= kMemKeyLastSection) {
    // Keys 3 to 10 become indices 0 to 7, so key 5 selects sections_[2].
    return &sections_[key - kMemKeyFirstSection];
  }
  return nullptr;
}

const CSparseImage* CMemoryImage::PartForKey(int32_t key) const {
  // The other overload only computes an address and changes nothing, so the cast lets both share
  // one mapping.
  return const_cast<CMemoryImage*>(this)->PartForKey(key);
}

bool CMemoryImage::ReadPacket(const CRequestBlocks& request) const {
  CMemBlock* reply = request.Reply();
  const CMemBlock* asked = request.Request();
  if (reply == nullptr || asked == nullptr) return false;
  if (asked->TestFlags(kMemBlockNotInImage)) return false;
  // For this key the address is an item key, not a memory position, and no range check applies.
  if (asked->Key() == kMemKeyTagged) return tagged_.ToPacket(*reply, asked->Address()) != 0;

  const CSparseImage* part = PartForKey(asked->Key());
  if (part == nullptr || asked->Length() < 0) return false;
  const uint32_t length = static_cast<uint32_t>(asked->Length());
  // Known bytes first: a length the image cannot serve never sizes the reply.
  if (length != 0 && !part->IsCovered(asked->Address(), length)) return false;
  // Data() is called only after this, because the buffer may have to grow here.
  if (!reply->SetLength(length)) return false;
  if (!part->Read(reply->Data(), asked->Address(), length, kImageReadStrict)) return false;
  // The bytes were placed at offset 0; lengths left from an earlier use would make the payload
  // start behind its first bytes.
  reply->SetHeaderLength(0);
  reply->SetPrefixLength(0);
  return true;
}

bool CMemoryImage::WritePacket(const CMemBlock& packet) {
  if (packet.TestFlags(kMemBlockNotInImage)) return false;
  if (packet.Key() == kMemKeyTagged) return tagged_.SetFromPacket(packet);
  CSparseImage* part = PartForKey(packet.Key());
  if (part == nullptr || packet.Length() < 0) return false;
  const uint32_t length = static_cast<uint32_t>(packet.Length());
  // Without this test a packet with 4 payload bytes and a range of 16 would make the copy read 12
  // bytes past its payload.
  if (length > packet.PayloadLength()) return false;
  if (length == 0) return true;
  return part->Write(packet.GetDataAt(0), packet.Address(), length);
}

bool CMemoryImage::DiscardPacket(const CMemBlock& packet) {
  if (packet.TestFlags(kMemBlockNotInImage)) return false;
  if (packet.Key() == kMemKeyTagged) {
    const uint8_t none = 0;
    // No byte is taken from none; it only supplies a pointer for an item of length 0.
    tagged_.Set(packet.Address(), 0, &none);
    return true;
  }
  CSparseImage* part = PartForKey(packet.Key());
  if (part == nullptr) return false;
  // An open range (-1) becomes 0xFFFFFFFF bytes: to the end of the memory.
  part->Discard(packet.Address(), static_cast<uint32_t>(packet.Length()));
  return true;
}

bool CMemoryImage::Assign(const CMemoryImage& other) {
  if (this == &other) return true;
  if (!tagged_.Assign(other.tagged_)) return false;
  for (int i = 0; i < kImageSectionCount; ++i) {
    if (!sections_[i].Assign(other.sections_[i])) return false;
  }
  return main_.Assign(other.main_);
}

void CMemoryImage::Swap(CMemoryImage& other) noexcept {
  main_.Swap(other.main_);
  tagged_.Swap(other.tagged_);
  for (int i = 0; i < kImageSectionCount; ++i) sections_[i].Swap(other.sections_[i]);
}

// The parts are filled in turn without rollback, so a failure keeps what earlier parts have
// already taken.
bool CMemoryImage::FillFrom(const CMemoryImage& other) {
  if (!tagged_.FillFrom(other.tagged_)) return false;
  for (int i = 0; i < kImageSectionCount; ++i) {
    if (!sections_[i].FillFrom(other.sections_[i])) return false;
  }
  return main_.FillFrom(other.main_);
}

void CMemoryImage::Clear() {
  main_.Clear();
  tagged_.Clear();
  for (CSparseImage& section : sections_) section.Clear();
}

bool CMemoryImage::Save(CDataFile& file) const {
  if (!tagged_.Save(file)) return false;
  for (const CSparseImage& section : sections_) {
    if (!section.Save(file)) return false;
  }
  return main_.Save(file);
}

bool CMemoryImage::Load(CDataFile& file, const IMAGE_MODEL_VERSION* model) {
  // All parts are read into a local image, so each early return below drops it and leaves this one
  // as it was.
  CMemoryImage loaded;
  if (!loaded.tagged_.Load(file, model)) return false;
  for (CSparseImage& section : loaded.sections_) {
    if (!section.Load(file)) return false;
  }
  if (!loaded.main_.Load(file)) return false;
  // Also refuses the load when the stream's connection holds an error that no part returned. It
  // has to come before the first swap.
  if (ImageStreamHoldsError(file)) return false;
  tagged_.Swap(loaded.tagged_);
  for (int i = 0; i < kImageSectionCount; ++i) sections_[i].Swap(loaded.sections_[i]);
  main_.Swap(loaded.main_);
  return true;
}

bool FillBlockFromImage(const CMemoryImage& image, CMemBlock& data, CMemBlock& request) {
  // The set creates no blocks and borrows the caller's two, so its destructor leaves them alone.
  CRequestBlocks wrapped(false, false, false);
  wrapped.SetBlock(kRequestReply, &data, false);
  wrapped.SetBlock(kRequestRequest, &request, false);
  return image.ReadPacket(wrapped);
}
