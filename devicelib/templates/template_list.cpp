/*
 * Keeps one list of records as a single heap block and carries it between callers' buffers, the
 * sub-kinds of the type-7 point lists, and a packed 32-bit file form. Derive turns each field
 * table into a Layout with file and native offsets at compile time; ShapeOf picks the layout for a
 * type, kind and sub-kind, and the copying loops run over its fields. A block is an optional
 * header, the elements, then their texts. CopyFrom and ReadFrom build it and set the members
 * first, because FixHeaderPointer and Relocate compute the block's pointers from them. CopyTo
 * repeats both calls on its copy.
 */
#include "devicelib/base/product_type_rows.h"
#include "devicelib/templates/template_list.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

#include "devicelib/base/byte_order.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/stream/data_file.h"
#include "devicelib/locale/string_pool.h"

// The opaque bytes of the elements (words, values) are kept as the caller's bytes and
// written to the file as they stand; the file is little-endian.
static_assert(std::endian::native == std::endian::little);

namespace {

// ---- the layouts: one table of field kinds, two derived layouts ----

enum class FieldKind : uint8_t {
  kBytes,     // opaque bytes of the given size and alignment
  kText,      // pointer to a NUL-terminated text
  kTextList,  // pointer to texts one after the other, ended by an empty text
  kElements,  // the header's pointer to the first element
};

// Derive reads size and align only for kBytes. A pointer row names just its kind, since its width
// depends on the layout: 4 bytes in the file, sizeof(void*) in memory.
struct Field {
  FieldKind kind;
  uint16_t size = 0;  // kBytes only
  uint8_t align = 1;  // kBytes only
};

// The longest table, the point entry with a text list, has six fields. Derive's static_assert
// stops the build when a longer one is added without raising this.
constexpr size_t kMaxFields = 6;
constexpr uint32_t kFilePointerSize = 4;
constexpr uint32_t kNativePointerSize = sizeof(void*);

// One field at both its positions, so that a copy between the two forms is size bytes from
// fileOffset to nativeOffset or back. A pointer has size 0 because its value is not carried over:
// it is computed anew in memory and written as 0 in the file.
struct PlacedField {
  FieldKind kind = FieldKind::kBytes;
  uint32_t size = 0;  // bytes: its size; pointers: 0
  uint32_t fileOffset = 0;
  uint32_t nativeOffset = 0;
};

// Entries of fields beyond count are defaults that look like kBytes fields of size 0, so loops
// have to stop at count.
struct Layout {
  PlacedField fields[kMaxFields] = {};
  size_t count = 0;
  uint32_t fileSize = 0;    // packed, pointers 4 bytes
  uint32_t nativeSize = 0;  // natural alignment, rounded up to the largest alignment
};

// Rounds up by integer division: 12 with alignment 8 gives 19 / 8 * 8 = 16, and 16 stays 16. align
// must not be 0.
constexpr uint32_t AlignUp(uint32_t value, uint32_t align) {
  return (value + align - 1) / align * align;
}

// Moves two cursors over the fields, one per layout. For kHeaderFields (12 bytes, then a pointer)
// the file offsets are 0 and 12 and the size 16; on a 64-bit machine the native offsets are 0 and
// 16, after 4 bytes of padding, and the size 24.
template <size_t N>
constexpr Layout Derive(const Field (&fields)[N]) {
  static_assert(N <= kMaxFields);
  Layout layout;
  uint32_t file = 0;
  uint32_t native = 0;
  uint32_t largest = 1;
  for (size_t i = 0; i < N; ++i) {
    PlacedField& placed = layout.fields[i];
    placed.kind = fields[i].kind;
    const bool bytes = fields[i].kind == FieldKind::kBytes;
    const uint32_t align = bytes ? fields[i].align : alignof(void*);
    // Only the native cursor is aligned, and before the offset is taken; the file cursor moves on
    // without gaps.
    native = AlignUp(native, align);
    placed.size = bytes ? fields[i].size : 0;
    placed.fileOffset = file;
    placed.nativeOffset = native;
    file += bytes ? fields[i].size : kFilePointerSize;
    native += bytes ? fields[i].size : kNativePointerSize;
    largest = std::max(largest, align);
  }
  layout.count = N;
  layout.fileSize = file;
  // Padding at the end keeps the fields aligned in every element of an array stepped by
  // nativeSize, just as sizeof does for the public records.
  layout.nativeSize = AlignUp(native, largest);
  return layout;
}

// 5, 9, 11 / 1 / 1.
constexpr Field kReaderEntryFields[] = {{FieldKind::kBytes, 24, 4}, {FieldKind::kText}};
// 7 / 1 / 1 and 2: four u16, two texts, two 8-byte values.
constexpr Field kPointEntryFields[] = {{FieldKind::kBytes, 8, 2},
                                       {FieldKind::kText},
                                       {FieldKind::kText},
                                       {FieldKind::kBytes, 8, 8},
                                       {FieldKind::kBytes, 8, 8}};
// 7 / 1 / 3: the point entry and a text list.
constexpr Field kPointEntryWithListFields[] = {{FieldKind::kBytes, 8, 2}, {FieldKind::kText},
                                               {FieldKind::kText},        {FieldKind::kBytes, 8, 8},
                                               {FieldKind::kBytes, 8, 8}, {FieldKind::kTextList}};
// 7 / 4 / 1.
constexpr Field kChannelTextFields[] = {
    {FieldKind::kBytes, 4, 4}, {FieldKind::kText}, {FieldKind::kText}, {FieldKind::kText}};
// The template's own channel records (see template_list.h): whole records, no pointers.
constexpr Field kChannelRecordFields[] = {{FieldKind::kBytes, CHANNEL_RECORD_SIZE, 2}};
// The header of 7 / 1 / 2 and 3: its length, two words, the element pointer.
constexpr Field kHeaderFields[] = {{FieldKind::kBytes, 12, 4}, {FieldKind::kElements}};

constexpr Layout kReaderEntry = Derive(kReaderEntryFields);
constexpr Layout kPointEntry = Derive(kPointEntryFields);
// The address of this layout serves as an identity: NeededSize compares shape->element with it to
// tell whether the elements carry a text list.
constexpr Layout kPointEntryWithList = Derive(kPointEntryWithListFields);
constexpr Layout kChannelTexts = Derive(kChannelTextFields);
constexpr Layout kHeader = Derive(kHeaderFields);
constexpr Layout kChannelRecord = Derive(kChannelRecordFields);
static_assert(kChannelRecord.fileSize == CHANNEL_RECORD_SIZE &&
              kChannelRecord.nativeSize == CHANNEL_RECORD_SIZE);

// The sizes the file format was defined with.
static_assert(kReaderEntry.fileSize == 28 && kReaderEntry.fields[1].fileOffset == 24);
// Two texts of 4 bytes each follow the 8 bytes of words, which puts the values at 16 and 24. A
// change to a field table that moves a file offset checked here fails to build instead of
// producing files with another layout.
static_assert(kPointEntry.fileSize == 32 && kPointEntry.fields[1].fileOffset == 8 &&
              kPointEntry.fields[2].fileOffset == 12 && kPointEntry.fields[3].fileOffset == 16 &&
              kPointEntry.fields[4].fileOffset == 24);
static_assert(kPointEntryWithList.fileSize == 36 && kPointEntryWithList.fields[5].fileOffset == 32);
static_assert(kChannelTexts.fileSize == 16 && kChannelTexts.fields[1].fileOffset == 4 &&
              kChannelTexts.fields[3].fileOffset == 12);
static_assert(kHeader.fileSize == 16 && kHeader.fields[1].fileOffset == 12);
// The native header and the pointer that sub-kind 3 adds are the public units.
static_assert(kHeader.nativeSize == kPointListHeaderSize);
static_assert(kPointEntryWithList.nativeSize - kPointEntry.nativeSize == kPointListPointerSize);
// The native layouts are the public records'.
static_assert(kReaderEntry.nativeSize == sizeof(EXTENDED_READER_ENTRY) &&
              kReaderEntry.fields[1].nativeOffset == offsetof(EXTENDED_READER_ENTRY, text));
// Callers' arrays of the public records are addressed through nativeOffset and nativeSize alone,
// so a record changed without its field table has to fail here.
static_assert(kPointEntry.nativeSize == sizeof(EXTENDED_POINT_ENTRY) &&
              kPointEntry.fields[1].nativeOffset == offsetof(EXTENDED_POINT_ENTRY, textA) &&
              kPointEntry.fields[2].nativeOffset == offsetof(EXTENDED_POINT_ENTRY, textB) &&
              kPointEntry.fields[3].nativeOffset == offsetof(EXTENDED_POINT_ENTRY, valueA) &&
              kPointEntry.fields[4].nativeOffset == offsetof(EXTENDED_POINT_ENTRY, valueB));
static_assert(kPointEntryWithList.nativeSize == sizeof(EXTENDED_POINT_ENTRY_WITH_LIST) &&
              kPointEntryWithList.fields[5].nativeOffset ==
                  offsetof(EXTENDED_POINT_ENTRY_WITH_LIST, textList));
static_assert(kChannelTexts.nativeSize == sizeof(EXTENDED_CHANNEL_TEXTS) &&
              kChannelTexts.fields[1].nativeOffset == offsetof(EXTENDED_CHANNEL_TEXTS, a) &&
              kChannelTexts.fields[3].nativeOffset == offsetof(EXTENDED_CHANNEL_TEXTS, c));
static_assert(kHeader.nativeSize == sizeof(EXTENDED_POINT_LIST_HEADER) &&
              kHeader.fields[1].nativeOffset == offsetof(EXTENDED_POINT_LIST_HEADER, elements));
#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
// The sums on a 64-bit machine: 24 + 8 = 32; 8 + 2 * 8 + 2 * 8 = 40; 40 + 8 = 48; 4 + 4 padding +
// 3 * 8 = 32; 12 + 4 padding + 8 = 24.
static_assert(kReaderEntry.nativeSize == 32 && kPointEntry.nativeSize == 40 &&
              kPointEntryWithList.nativeSize == 48 && kChannelTexts.nativeSize == 32 &&
              kHeader.nativeSize == 24 && kHeader.fields[1].nativeOffset == 16);
#endif

// What a storable combination holds.
struct Shape {
  // Points at one of the constexpr layouts above; a Shape owns nothing.
  const Layout* element;
  bool header;
};

// The lists a template keeps, by product type, kind and item (sub-kind).
struct ShapeRow {
  // A row that names fewer than three types leaves the rest 0 by aggregate initialization.
  uint32_t types[3];
  uint32_t kind;
  uint32_t subKind;
  Shape shape;
};
// A new row is enough for storing, copying back and the file, which work from the layout alone.
// Conversion is not that general: NeededSize and ConvertTo test for type 7 kind 1 themselves, and
// ConvertTo expects the point entry's five fields first, with the texts at fields 1 and 2.
constexpr ShapeRow kShapes[] = {
    {{kTemplateChannelRecordsType}, kTemplateChannelRecordsKind, 1, {&kChannelRecord, false}},
    {{5, 9, 11}, 1, 1, {&kReaderEntry, false}},
    {{7}, 1, 1, {&kPointEntry, false}},
    {{7}, 1, 2, {&kPointEntry, true}},
    {{7}, 1, 3, {&kPointEntryWithList, true}},
    {{7}, 4, 1, {&kChannelTexts, false}},
};

// The result points into the static table and stays valid for the whole run. Null means the
// combination has no layout, so it has to be tested before element is used.
const Shape* ShapeOf(uint32_t productType, uint32_t kind, uint32_t subKind) {
  for (const ShapeRow& row : kShapes) {
    if (row.kind == kind && row.subKind == subKind && NamesProductType(row.types, productType)) {
      return &row.shape;
    }
  }
  return nullptr;
}

// ---- raw access ----

const char* GetPointer(const uint8_t* at) { return LoadNative<const char*>(at); }
void PutPointer(uint8_t* at, const void* value) { StoreNative(at, value); }

// The largest native block a list may have.
constexpr uint64_t kMaxNativeBlock = 0x7FFFFFFFu;

// The first text of a caller's text list and the one after a text, or null at its end.
// A list is written as texts one after the other, ended by an empty text; one read from a
// device is a single text whose lines are its entries: a text with a line feed ends it.
const char* FirstInList(const char* list) { return list != nullptr && *list != '\0' ? list : nullptr; }
// text must be a non-empty text of the list. For the texts "ab", "c" and the ending empty one, the
// calls give "c" and then null. The line feed is looked for first because a single text such as
// "x\ny" need not have an ending empty text behind its NUL, and those bytes must not be read.
const char* NextInList(const char* text) {
  if (std::strchr(text, '\n') != nullptr) return nullptr;
  return FirstInList(text + std::strlen(text) + 1);
}

// Bytes a caller's text list takes in a block: its texts and the empty text that ends it.
uint64_t TextListBytes(const char* list) {
  // The 1 is the ending empty text: "ab" and "c" take 1 + 3 + 2 = 6 bytes, a null or empty list
  // takes 1. CopyFrom reserves space by this sum, so it must match what its second pass writes.
  uint64_t total = 1;
  for (const char* text = FirstInList(list); text != nullptr; text = NextInList(text)) {
    total += std::strlen(text) + 1;
  }
  return total;
}

}  // namespace

// ---- the table ----

bool CTemplateList::IsStorable(uint32_t productType, uint32_t kind, uint32_t subKind) {
  return ShapeOf(productType, kind, subKind) != nullptr;
}

uint32_t CTemplateList::ElementSize(uint32_t productType, uint32_t kind, uint32_t subKind) {
  const Shape* shape = ShapeOf(productType, kind, subKind);
  return shape == nullptr ? 0 : shape->element->nativeSize;
}

bool CTemplateList::HasHeader(uint32_t productType, uint32_t kind, uint32_t subKind) {
  const Shape* shape = ShapeOf(productType, kind, subKind);
  return shape != nullptr && shape->header;
}

// The type, kind and sub-kind go too, so CopyFrom and ReadFrom set them again after calling this.
void CTemplateList::Clear() {
  productType_ = kind_ = subKind_ = count_ = length_ = 0;
  block_.reset();
}

// ---- pointers into a block ----

void CTemplateList::FixHeaderPointer(uint8_t* block) const {
  // The header's first word is its own native length and therefore the offset of the first
  // element: 24 makes the pointer lead to byte 24. The length test keeps an empty list, which has
  // no header bytes, from being read.
  if (!HasHeader(productType_, kind_, subKind_) || length_ < kHeader.nativeSize) return;
  PutPointer(block + kHeader.fields[1].nativeOffset, block + GetU32(block));
}

// Walks the texts behind the elements in element and field order; an empty text (and an
// empty text list) gives a null pointer.
bool CTemplateList::Relocate(uint8_t* block) const {
  // Layout, count and length come from the members, not from the argument, so block must hold
  // length_ bytes arranged as block_ is.
  const Shape* shape = ShapeOf(productType_, kind_, subKind_);
  if (shape == nullptr) return count_ == 0;
  const uint32_t headerLength = shape->header ? GetU32(block) : 0;
  const Layout& element = *shape->element;
  uint8_t* elements = block + headerLength;
  uint64_t cursor = headerLength + static_cast<uint64_t>(count_) * element.nativeSize;
  // One text at the cursor: its length, or -1 when no NUL ends it inside the block.
  auto next = [&]() -> int64_t {
    // After the last text the cursor equals length_. One more text is then missing, which is not
    // the same as empty: an empty text has its NUL.
    if (cursor >= length_) return -1;
    const size_t room = length_ - cursor;
    const size_t n = ::strnlen(reinterpret_cast<const char*>(block + cursor), room);
    // strnlen returns room when it meets no NUL, so a text that fills the block to its last byte
    // without an end is refused before a pointer to it is set.
    if (n == room) return -1;
    return static_cast<int64_t>(n);
  };
  for (uint32_t i = 0; i < count_; ++i) {
    uint8_t* at = elements + static_cast<size_t>(i) * element.nativeSize;
    for (size_t f = 0; f < element.count; ++f) {
      const PlacedField& field = element.fields[f];
      if (field.kind == FieldKind::kText) {
        const int64_t n = next();
        if (n < 0) return false;
        // An empty text gives a null pointer but still occupies its NUL, so the cursor moves on by
        // 1. Leaving that byte out would shift every later text.
        PutPointer(at + field.nativeOffset, n == 0 ? nullptr : block + cursor);
        cursor += n + 1;
      } else if (field.kind == FieldKind::kTextList) {
        const uint64_t start = cursor;
        // Consumes texts up to and including the empty one. "ab" and "c" move the cursor by 3 + 2
        // + 1 = 6 and the pointer leads to "ab"; an empty list moves it by 1, which is how the
        // null case is recognised below.
        for (;;) {
          const int64_t n = next();
          if (n < 0) return false;
          cursor += n + 1;
          if (n == 0) break;
        }
        PutPointer(at + field.nativeOffset, cursor - start == 1 ? nullptr : block + start);
      }
    }
  }
  return true;
}

// ---- storing ----

bool CTemplateList::CopyFrom(const EXTENDED_REQUEST& request, CConnection* errors) {
  // The old content goes before anything is tested. A refused request therefore leaves a list
  // without elements that still names the requested type, kind and sub-kind, which WriteTo writes
  // as a record without a block.
  Clear();
  productType_ = request.productType;
  kind_ = request.kind;
  subKind_ = request.item;
  // Success even for a combination outside the table; the count stays 0 whatever secondResult
  // says.
  if (request.buffer == nullptr || request.bufferSize == 0) return true;

  const Shape* shape = ShapeOf(productType_, kind_, subKind_);
  if (shape == nullptr) {
    SetError(errors, VMAPI_ERR_UNSUPPORTED, 0, nullptr);
    return false;
  }
  const auto* source = static_cast<const uint8_t*>(request.buffer);
  const uint32_t size = request.bufferSize;
  const uint32_t count = request.secondResult;
  const Layout& element = *shape->element;

  uint32_t headerLength = 0;
  if (shape->header) {
    // Fewer than 4 bytes cannot hold the length word; the 0 then fails the test below.
    headerLength = size >= 4 ? GetU32(source) : 0;
    if (headerLength < kHeader.nativeSize || headerLength > size) {
      SetError(errors, VMAPI_ERR_PARAMETER, 0, nullptr);
      return false;
    }
  }
  // The byte size bounds the header and the elements only, since the texts are reached through the
  // elements' pointers. Two point entries behind a 24-byte header need 24 + 2 * 40 = 104 bytes on
  // a 64-bit machine. The product is taken in 64 bits so that a huge count cannot wrap to a small
  // sum.
  const uint64_t elementsEnd = headerLength + static_cast<uint64_t>(count) * element.nativeSize;
  if (elementsEnd > size) {
    SetError(errors, VMAPI_ERR_PARAMETER, 0, nullptr);
    return false;
  }

  // The texts the elements point to, each with its NUL.
  uint64_t length = elementsEnd;
  // This pass only measures. The pass with put below writes without checking bounds, so both must
  // visit the same fields and count a text alike: its length plus 1, and 1 for a null pointer.
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* at = source + headerLength + static_cast<size_t>(i) * element.nativeSize;
    for (size_t f = 0; f < element.count; ++f) {
      const PlacedField& field = element.fields[f];
      const char* text = nullptr;
      if (field.kind == FieldKind::kText || field.kind == FieldKind::kTextList) {
        text = GetPointer(at + field.nativeOffset);
      }
      if (field.kind == FieldKind::kText) length += (text == nullptr ? 0 : std::strlen(text)) + 1;
      if (field.kind == FieldKind::kTextList) length += TextListBytes(text);
    }
  }
  if (length > kMaxNativeBlock) {
    SetError(errors, VMAPI_ERR_OUT_OF_MEMORY,
             static_cast<uint32_t>(std::min<uint64_t>(length, 0xFFFFFFFFu)), nullptr);
    return false;
  }
  // The trailing () zero-fills the block, so padding reads as 0 and the pointer fields stay null
  // until they are set.
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[length]());
  if (!block) {
    SetError(errors, VMAPI_ERR_OUT_OF_MEMORY, static_cast<uint32_t>(length), nullptr);
    return false;
  }

  // Field by field, so that the padding of the caller's structures is not kept.
  if (shape->header) {
    // Copies the three opaque words, then whatever the caller placed between the fixed header and
    // the elements. The pointer in between is skipped and computed later by FixHeaderPointer. With
    // a header of minimum length the second copy moves 0 bytes.
    std::memcpy(block.get(), source, kHeader.fields[0].size);
    std::memcpy(block.get() + kHeader.nativeSize, source + kHeader.nativeSize,
                headerLength - kHeader.nativeSize);
  }
  for (uint32_t i = 0; i < count; ++i) {
    const size_t at = headerLength + static_cast<size_t>(i) * element.nativeSize;
    for (size_t f = 0; f < element.count; ++f) {
      const PlacedField& field = element.fields[f];
      if (field.kind == FieldKind::kBytes) {
        std::memcpy(block.get() + at + field.nativeOffset, source + at + field.nativeOffset,
                    field.size);
      }
    }
  }
  uint8_t* out = block.get() + elementsEnd;
  auto put = [&](const char* text) {
    const size_t n = text == nullptr ? 0 : std::strlen(text);
    // memcpy must not be given a null source even for 0 bytes, hence the empty literal.
    std::memcpy(out, text == nullptr ? "" : text, n);
    out[n] = '\0';
    out += n + 1;
  };
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* at = source + headerLength + static_cast<size_t>(i) * element.nativeSize;
    for (size_t f = 0; f < element.count; ++f) {
      const PlacedField& field = element.fields[f];
      if (field.kind == FieldKind::kText) put(GetPointer(at + field.nativeOffset));
      if (field.kind == FieldKind::kTextList) {
        const char* list = GetPointer(at + field.nativeOffset);
        for (const char* text = FirstInList(list); text != nullptr; text = NextInList(text)) {
          put(text);
        }
        // Writes the single NUL that ends the list. It is added even when a line feed ended the
        // caller's list, so Relocate can walk stored lists without knowing the line feed rule.
        put(nullptr);
      }
    }
  }
  // The members have to be in place before the two calls, which read them. Relocate's result is
  // not needed here: each text was just written with its NUL, in the order Relocate walks.
  block_ = std::move(block);
  count_ = count;
  length_ = static_cast<uint32_t>(length);
  FixHeaderPointer(block_.get());
  Relocate(block_.get());
  return true;
}

// ---- giving back ----

bool CTemplateList::NeededSize(uint32_t subKind, uint32_t& size) const {
  size = 0;
  // Answered before the table is consulted, so a list left empty by an unsupported combination
  // reports true and 0 for its own sub-kind.
  if (subKind == subKind_) {
    size = length_;
    return true;
  }
  const Shape* from = ShapeOf(productType_, kind_, subKind_);
  const Shape* to = ShapeOf(productType_, kind_, subKind);
  if (productType_ != 7 || kind_ != 1 || from == nullptr || to == nullptr) return false;
  // Texts carry over at most as they are stored; a text list goes or comes as a pointer.
  int64_t needed = length_;
  // On a 64-bit machine, three point entries with 20 bytes of texts are 3 * 40 + 20 = 140 bytes;
  // asked for sub-kind 3 the result is 140 + 24 + 3 * 8 = 188. In the other direction the list
  // pointers are taken off, but the bytes of the list texts stay counted.
  const int64_t lists = static_cast<int64_t>(kPointListPointerSize) * count_;
  // A list without a block has no header bytes in length_ to take off. Of a longer stored header
  // only the minimum is subtracted, and a target header is likewise counted at its minimum.
  if (from->header && block_ != nullptr) needed -= kPointListHeaderSize;
  if (to->header) needed += kPointListHeaderSize;
  if (from->element == &kPointEntryWithList) needed -= lists;
  if (to->element == &kPointEntryWithList) needed += lists;
  size = static_cast<uint32_t>(std::clamp<int64_t>(needed, 0, 0xFFFFFFFF));
  return true;
}

bool CTemplateList::CopyTo(void* buffer, uint32_t size) const {
  // A null buffer is refused even for an empty list.
  if (buffer == nullptr || size < length_) return false;
  if (length_ == 0) return true;
  auto* out = static_cast<uint8_t*>(buffer);
  std::memcpy(out, block_.get(), length_);
  // The copied pointers still lead into block_. These two calls turn them to the bytes in out, so
  // the copy does not depend on this list staying as it is.
  FixHeaderPointer(out);
  return Relocate(out);
}

// The return value alone does not tell whether elements were written. True with count and needed
// both 0 covers an impossible conversion, a null buffer, a target header that is too short and an
// empty list that fits; true with needed set means the buffer is too small.
bool CTemplateList::ConvertTo(uint32_t subKind, void* buffer, uint32_t size, uint32_t& count,
                              uint32_t& needed, CConnection* errors) const {
  count = 0;
  needed = 0;
  const Shape* from = ShapeOf(productType_, kind_, subKind_);
  const Shape* to = ShapeOf(productType_, kind_, subKind);
  if (productType_ != 7 || kind_ != 1 || from == nullptr || to == nullptr || buffer == nullptr) {
    return true;
  }
  auto* out = static_cast<uint8_t*>(buffer);
  uint32_t headerLength = 0;
  if (to->header) {
    // The buffer is input as well as output: the caller's header length is read from it, and that
    // first word is never rewritten.
    headerLength = size >= 4 ? GetU32(out) : 0;
    if (headerLength < kHeader.nativeSize) return true;  // nothing copied
  }
  const Layout& source = *from->element;
  const Layout& target = *to->element;
  // A list stored without elements has no block (and no header of its own).
  const bool storedHeader = from->header && block_ != nullptr;
  const uint8_t* elements = block_.get() + (storedHeader ? GetU32(block_.get()) : 0);

  // Both texts of every element into the pool, which goes behind the target elements.
  CStringPool pool;
  if (length_ != 0 && !pool.Reserve(length_)) {
    SetError(errors, VMAPI_ERR_OUT_OF_MEMORY, length_, nullptr);
    return false;
  }
  std::vector<int32_t> offsets;
  try {
    // Two slots per element: the first text's pool offset at 2 * i, the second's at 2 * i + 1.
    offsets.resize(static_cast<size_t>(count_) * 2);
  } catch (const std::bad_alloc&) {
    SetError(errors, VMAPI_ERR_OUT_OF_MEMORY, count_ * 8u, nullptr);
    return false;
  }
  for (uint32_t i = 0; i < count_; ++i) {
    const uint8_t* at = elements + static_cast<size_t>(i) * source.nativeSize;
    offsets[2 * i] = pool.Add(GetPointer(at + source.fields[1].nativeOffset));
    offsets[2 * i + 1] = pool.Add(GetPointer(at + source.fields[2].nativeOffset));
  }
  const uint64_t textsAt = headerLength + static_cast<uint64_t>(count_) * target.nativeSize;
  const uint64_t total = textsAt + pool.Size();
  // Nothing has been written to out up to here, so a buffer that is too small is left untouched. A
  // header length beyond size ends here too, because textsAt includes it.
  if (total > size) {
    needed = static_cast<uint32_t>(std::min<uint64_t>(total, 0xFFFFFFFFu));
    return true;
  }

  uint8_t* texts = out + textsAt;
  if (to->header) {
    uint32_t second = 0;
    uint32_t third = 3;
    if (storedHeader) {
      second = GetU32(block_.get() + 4);
      third = GetU32(block_.get() + 8);
    }
    PutU32(out + 4, second);
    PutU32(out + 8, third);
    PutPointer(out + kHeader.fields[1].nativeOffset, out + headerLength);
  }
  for (uint32_t i = 0; i < count_; ++i) {
    const uint8_t* fromAt = elements + static_cast<size_t>(i) * source.nativeSize;
    uint8_t* toAt = out + headerLength + static_cast<size_t>(i) * target.nativeSize;
    // Clears the padding and, for sub-kind 3, the text list pointer, which the five-field loop
    // below does not reach. Converting sub-kind 3 to itself therefore drops the lists as well.
    std::memset(toAt, 0, target.nativeSize);
    // The point entry's five fields come first in both layouts.
    for (size_t f = 0; f < kPointEntry.count; ++f) {
      const PlacedField& field = target.fields[f];
      if (field.kind == FieldKind::kBytes) {
        std::memcpy(toAt + field.nativeOffset, fromAt + source.fields[f].nativeOffset, field.size);
      }
    }
    for (int t = 0; t < 2; ++t) {
      const int32_t offset = offsets[2 * i + t];
      // A negative offset stands for no text and becomes a null pointer; others count from the
      // place where the pool is copied below.
      PutPointer(toAt + target.fields[1 + t].nativeOffset, offset < 0 ? nullptr : texts + offset);
    }
  }
  if (pool.Size() != 0) std::memcpy(texts, pool.Data(), pool.Size());
  count = count_;
  return true;
}

// ---- the file ----

bool CTemplateList::WriteTo(CDataFile& file) const {
  const Shape* shape = ShapeOf(productType_, kind_, subKind_);
  const bool empty = length_ == 0 || shape == nullptr;
  uint32_t headerLength = 0;
  uint32_t fileLength = 0;
  uint64_t textsAt = 0;
  if (!empty) {
    headerLength = shape->header ? GetU32(block_.get()) : 0;
    textsAt = headerLength + static_cast<uint64_t>(count_) * shape->element->nativeSize;
    // Only the fixed part of the header changes size; the caller's tail keeps its length. On a
    // 64-bit machine a 24-byte header, two point entries and 10 bytes of texts take 24 + 80 + 10 =
    // 114 bytes in memory and 16 + 64 + 10 = 90 in the file.
    const uint32_t fileHeader =
        shape->header ? headerLength - kHeader.nativeSize + kHeader.fileSize : 0;
    fileLength = static_cast<uint32_t>(fileHeader +
                                       static_cast<uint64_t>(count_) * shape->element->fileSize +
                                       (length_ - textsAt));
  }
  if (!file.WriteDWord(productType_) || !file.WriteDWord(kind_) || !file.WriteDWord(subKind_) ||
      !file.WriteDWord(empty ? 0 : count_) || !file.WriteDWord(fileLength)) {
    return false;
  }
  if (empty) return true;

  // Fields in order: opaque bytes as they are, every pointer as a 4-byte 0.
  auto writeFields = [&](const Layout& layout, const uint8_t* at) {
    // Going field by field leaves the native padding out. A pointer's value means nothing in a
    // file, so only its 4-byte place is kept, and ReadFrom ignores what stands there.
    for (size_t f = 0; f < layout.count; ++f) {
      const PlacedField& field = layout.fields[f];
      const bool ok = field.kind == FieldKind::kBytes
                          ? file.Write(at + field.nativeOffset, field.size)
                          : file.WriteDWord(0);
      if (!ok) return false;
    }
    return true;
  };
  const uint8_t* block = block_.get();
  if (shape->header) {
    // The length word in its file form, the two words, the pointer, the caller's tail.
    if (!file.WriteDWord(headerLength - kHeader.nativeSize + kHeader.fileSize) ||
        !file.Write(block + 4, 8) || !file.WriteDWord(0) ||
        !file.Write(block + kHeader.nativeSize, headerLength - kHeader.nativeSize)) {
      return false;
    }
  }
  const Layout& element = *shape->element;
  for (uint32_t i = 0; i < count_; ++i) {
    if (!writeFields(element, block + headerLength + static_cast<size_t>(i) * element.nativeSize)) {
      return false;
    }
  }
  // Texts look the same in both layouts, so they are written in one piece.
  return file.Write(block + textsAt, length_ - textsAt);
}

bool CTemplateList::ReadFrom(CDataFile& file, CConnection* errors) {
  Clear();
  uint32_t productType = 0, kind = 0, subKind = 0, count = 0, fileLength = 0;
  if (!file.ReadDWord(productType) || !file.ReadDWord(kind) || !file.ReadDWord(subKind) ||
      !file.ReadDWord(count) || !file.ReadDWord(fileLength)) {
    return false;
  }
  auto corrupt = [&]() {
    SetError(errors, VMAPI_ERR_FILE_CORRUPT, 0, file.Path().c_str());
    return false;
  };
  const Shape* shape = ShapeOf(productType, kind, subKind);
  // Tested before the allocation, so a damaged length cannot ask for a huge buffer.
  if (fileLength > kMaxFileBlock) return corrupt();
  if (fileLength == 0) {
    // A list stored without elements (a request without a buffer, or a refused one).
    if (count != 0) return corrupt();
    productType_ = productType;
    kind_ = kind;
    subKind_ = subKind;
    return true;
  }
  // Comes after the case without elements: such a record may name any combination, but a block
  // cannot be taken apart without a layout.
  if (shape == nullptr) return corrupt();

  std::unique_ptr<uint8_t[]> stored(new (std::nothrow) uint8_t[fileLength]);
  if (!stored) {
    SetError(errors, VMAPI_ERR_OUT_OF_MEMORY, fileLength, nullptr);
    return false;
  }
  if (!file.Read(stored.get(), fileLength)) return false;

  const Layout& element = *shape->element;
  uint32_t fileHeader = 0;
  if (shape->header) {
    fileHeader = fileLength >= 4 ? GetU32(stored.get()) : 0;
    if (fileHeader < kHeader.fileSize || fileHeader > fileLength) return corrupt();
  }
  const uint64_t fileTextsAt = fileHeader + static_cast<uint64_t>(count) * element.fileSize;
  // The count comes from the file and is first held against the block here; in 64 bits a large one
  // cannot wrap to a sum that seems to fit.
  if (fileTextsAt > fileLength) return corrupt();
  const uint64_t textBytes = fileLength - fileTextsAt;
  const uint32_t headerLength =
      shape->header ? fileHeader - kHeader.fileSize + kHeader.nativeSize : 0;
  const uint64_t textsAt = headerLength + static_cast<uint64_t>(count) * element.nativeSize;
  const uint64_t length = textsAt + textBytes;
  if (length > kMaxNativeBlock) return corrupt();

  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[length]());
  if (!block) {
    SetError(errors, VMAPI_ERR_OUT_OF_MEMORY, static_cast<uint32_t>(length), nullptr);
    return false;
  }
  const uint8_t* in = stored.get();
  uint8_t* out = block.get();
  if (shape->header) {
    // The file holds the header's 32-bit length, while FixHeaderPointer and Relocate expect the
    // native one: 16 becomes 24 on a 64-bit machine, and 20 becomes 28.
    PutU32(out, headerLength);
    std::memcpy(out + 4, in + 4, 8);
    std::memcpy(out + kHeader.nativeSize, in + kHeader.fileSize, fileHeader - kHeader.fileSize);
  }
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* from = in + fileHeader + static_cast<size_t>(i) * element.fileSize;
    uint8_t* to = out + headerLength + static_cast<size_t>(i) * element.nativeSize;
    for (size_t f = 0; f < element.count; ++f) {
      const PlacedField& field = element.fields[f];
      if (field.kind == FieldKind::kBytes) {
        std::memcpy(to + field.nativeOffset, from + field.fileOffset, field.size);
      }
    }
  }
  std::memcpy(out + textsAt, in + fileTextsAt, textBytes);

  productType_ = productType;
  kind_ = kind;
  subKind_ = subKind;
  count_ = count;
  length_ = static_cast<uint32_t>(length);
  block_ = std::move(block);
  FixHeaderPointer(block_.get());
  // Unlike in CopyFrom, the result matters here: the texts come from the file, and one may lack
  // its NUL or be missing. Clear then also takes back the type, kind and sub-kind set above.
  if (!Relocate(block_.get())) {
    Clear();
    return corrupt();
  }
  return true;
}
