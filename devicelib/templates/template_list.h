// One stored extended-information list of a template: the elements a caller handed to
// SetExtendedInfo, kept as one flat block together with their texts, so that the list can
// be given back, converted between the sub-kinds of the type-7 point lists, and written to
// and read from a template file.
//
// The lists a template can hold (product type, kind, sub-kind):
//   5, 9, 11 / 1 / 1   reader entries
//   7 / 1 / 1          point entries
//   7 / 1 / 2          a header followed by point entries
//   7 / 1 / 3          a header followed by point entries that each carry a text list
//   7 / 4 / 1          channel texts
//   0xF000 / 0x8000 / 1  the template's own channel records (CHANNEL_RECORD, no pointers)
// Every other combination is refused.
//
// The last one is how a template file carries the template's channel records: the file
// has no place of its own for them, but every reader of the format reads each stored
// list generically, so they travel as one more list. Callers cannot store it.
//
// In memory, and in the callers' buffers, elements and headers have their native layout:
// the public records EXTENDED_READER_ENTRY, EXTENDED_POINT_ENTRY,
// EXTENDED_POINT_ENTRY_WITH_LIST, EXTENDED_CHANNEL_TEXTS and EXTENDED_POINT_LIST_HEADER
// (vmapi_records.h; on a 64-bit machine 32, 40, 48, 32 and 24 bytes).
//
// The elements of a sub-kind 2 or 3 list follow its header in the caller's buffer (the
// header's element pointer is not read). A text pointer that is null stands for an empty
// text; texts given back are null when empty.
//
// A template file stores the same lists in the 32-bit layout the file format was defined
// with: every pointer field takes 4 bytes and is written as 0, no padding (sizes 28, 32,
// 36, 16 and a header of at least 16 whose first word is its 32-bit length). Both layouts
// are derived from one table of field kinds in template_list.cpp. The texts follow the
// elements in both, each NUL-terminated, in element order and field order (a missing text
// as an empty text; a text list as its texts and the empty text that ends it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "vmapi.h"

class CConnection;
class CDataFile;

// Native sizes of the type-7 point lists' header and of one pointer field, the units the
// needed sizes of their conversions are counted in.
inline constexpr uint32_t kPointListHeaderSize = 2 * sizeof(void*) + 8;
inline constexpr uint32_t kPointListPointerSize = sizeof(void*);

// The list that carries the template's channel records in a template file.
inline constexpr uint32_t kTemplateChannelRecordsType = 0xF000;
inline constexpr uint32_t kTemplateChannelRecordsKind = 0x8000;

class CTemplateList {
 public:
  // The largest block (in its file form) a template file may hold for one list; a larger
  // length read from a file means the file is damaged.
  static constexpr uint32_t kMaxFileBlock = 16u << 20;

  CTemplateList() = default;
  CTemplateList(const CTemplateList&) = delete;
  CTemplateList& operator=(const CTemplateList&) = delete;

  // True for the combinations listed above.
  static bool IsStorable(uint32_t productType, uint32_t kind, uint32_t subKind);
  // Native size of one element of a storable combination, else 0.
  static uint32_t ElementSize(uint32_t productType, uint32_t kind, uint32_t subKind);
  // True for type 7 kind 1 sub-kinds 2 and 3 (a header in front of the elements).
  static bool HasHeader(uint32_t productType, uint32_t kind, uint32_t subKind);

  // Empties the list and takes the request's product type, kind and sub-kind (item). With
  // elements (buffer) and a byte size, builds the block from request.secondResult
  // elements: the header first for sub-kinds 2 and 3 (its length from its first word, at
  // least kPointListHeaderSize), then the elements, then their texts. False, the list left
  // empty, for a combination that cannot be stored (VMAPI_ERR_UNSUPPORTED), a header too
  // short or elements beyond the byte size (VMAPI_ERR_PARAMETER) or when memory runs out
  // (VMAPI_ERR_OUT_OF_MEMORY with the size); errors go to `errors`.
  bool CopyFrom(const EXTENDED_REQUEST& request, CConnection* errors);

  // The bytes a request for subKind needs: the block length for the stored sub-kind, and
  // for another sub-kind of the type-7 point list the length adjusted by the header and
  // the text-list pointer the conversion adds or drops (the texts are an upper bound). 0
  // and false for a sub-kind this list cannot give.
  bool NeededSize(uint32_t subKind, uint32_t& size) const;

  // Copies the block into buffer (size at least Length()), points the copy's header at its
  // elements and its text pointers at its texts. False when it does not fit.
  bool CopyTo(void* buffer, uint32_t size) const;

  // Rebuilds the elements of a type-7 point list in another sub-kind into buffer: the four
  // words, both texts (packed behind the elements) and both values carry over, a text list
  // is dropped, or added as null. A target header takes its length from the first word of
  // the caller's buffer (at least kPointListHeaderSize) and gets the second and third
  // words of the stored header (0 and 3 from a list without one). count receives the
  // number of elements written; needed the exact size when the buffer is too small (count
  // 0 then). False, with the error recorded, only when memory runs out.
  bool ConvertTo(uint32_t subKind, void* buffer, uint32_t size, uint32_t& count, uint32_t& needed,
                 CConnection* errors) const;

  // Writes five u32 (product type, kind, sub-kind, element count, length of the file
  // block) and the block in its file layout.
  bool WriteTo(CDataFile& file) const;
  // Reads what WriteTo wrote and rebuilds the native block. A damaged record (a length
  // above kMaxFileBlock, a combination that cannot be stored, elements or texts beyond
  // the block) records VMAPI_ERR_FILE_CORRUPT with the file's path; false, the list empty.
  bool ReadFrom(CDataFile& file, CConnection* errors);

  void Clear();

  uint32_t ProductType() const { return productType_; }
  uint32_t Kind() const { return kind_; }
  uint32_t SubKind() const { return subKind_; }
  uint32_t Count() const { return count_; }
  // The native block's length in bytes.
  uint32_t Length() const { return length_; }
  const uint8_t* Block() const { return block_.get(); }

 private:
  // Points the header of a copy of the block (sub-kinds 2 and 3) at the elements behind it.
  void FixHeaderPointer(uint8_t* block) const;
  // Points every text pointer of a copy of the block at its text behind the elements.
  // False when the texts run past the block.
  bool Relocate(uint8_t* block) const;

  uint32_t productType_ = 0;
  uint32_t kind_ = 0;
  uint32_t subKind_ = 0;
  uint32_t count_ = 0;
  uint32_t length_ = 0;
  std::unique_ptr<uint8_t[]> block_;
};
