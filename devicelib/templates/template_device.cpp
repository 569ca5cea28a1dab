#include "devicelib/templates/template_device.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <utility>

#include "devicelib/base/api_records.h"
#include "devicelib/base/byte_order.h"
#include "devicelib/base/connection.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/base/product_type_rows.h"
#include "devicelib/base/sized_record.h"
#include "devicelib/device/device_records.h"
#include "devicelib/stream/data_file.h"
#include "devicelib/product/product_factories.h"
#include "devicelib/product/product_model.h"
#include "devicelib/templates/template_list.h"
#include "devicelib/templates/template_merge.h"

// The records are kept and written as their byte images; the file is little-endian.
static_assert(std::endian::native == std::endian::little);
static_assert(sizeof(CHANNEL_RECORD) == CHANNEL_RECORD_SIZE);

namespace {

// The type records a section holds (product types 0 to 15).
constexpr uint32_t kTypeRecordCount = kTemplateLastTypeRecord + 1;

// Information-record flag bits a template gives back: how programming sets the clock
// (bits 4-5), whether the option of bit 7 is supported (bit 6) and that option itself
// (bit 7), which applying a template copies; without bit 7 it would always clear it.
constexpr uint16_t kTemplateGeneralFlags =
    GENERAL_FLAG_CLOCK_MODE | GENERAL_FLAG_SUPPORTS_OPTION | GENERAL_FLAG_OPTION;

// The caller's records are given back cut byte by byte where their sizes end.

// Stores a caller's sized record into a fixed one of capacity bytes: a shorter record
// clears the stored one first; min(size, capacity) bytes; the size word becomes capacity.
void StoreSized(void* stored, uint32_t capacity, const void* given) {
  const uint32_t size = GetU32(given);
  if (size < capacity) std::memset(stored, 0, capacity);
  std::memcpy(stored, given, std::min(size, capacity));
  PutU32(stored, capacity);
}

// Gives a fixed record back into a caller's record: a longer record is cleared after its
// size first; min(size, capacity) bytes after the size word, whose value stays the
// caller's (so that no later reader trusts more bytes than the caller has).
void GiveSized(void* record, const void* stored, uint32_t capacity) {
  const uint32_t size = GetU32(record);
  if (size > capacity) ClearSizedRecord(record, size);
  const uint32_t n = std::min(size, capacity);
  if (n > 4) {
    std::memcpy(static_cast<uint8_t*>(record) + 4, static_cast<const uint8_t*>(stored) + 4, n - 4);
  }
}

// A text of at most width - 1 characters from a field of at most room bytes, NUL-padded
// to width bytes.
void CopyText(char* to, size_t width, const char* from, size_t room) {
  std::memset(to, 0, width);
  std::memcpy(to, from, ::strnlen(from, std::min(room, width - 1)));
}

// The set-B fields each product type supports.
struct Support {
  uint16_t logging;  // word 14
  uint16_t display;  // word 6
  uint16_t general;  // word 10
  uint8_t channels;  // channel entries from byte 112
  uint16_t channelMask;
  uint32_t extendedKinds;  // u32 at 212
};
constexpr ProductTypeValue<Support> kSupport[] = {
    {{1}, {0x2F, 0x01, 0x05, 2, 0xBFEE, 0}},
    {{2}, {0x2F, 0x00, 0x05, 9, 0xBFFF, 0}},
    {{3}, {0x2F, 0x00, 0x05, 1, 0x20C6, 0}},
    {{4}, {0x3F, 0x00, 0x05, 1, 0xBFEE, 0}},
    {{5, 9, 11}, {0x00, 0x10, 0x0C, 0, 0, 1}},
    {{7}, {0x00, 0x0E, 0x05, 0, 0, 5}},
    {{10}, {0x2F, 0x01, 0x05, 3, 0xBFEE, 0}},
};

}  // namespace

// ---- records ----

CTemplateDevice::Records::Records() {
  display.size = DISPLAY_INFO_SIZE;
  general.size = GENERAL_INFO_SIZE;
  logging.size = LOGGING_INFO_SIZE;
  templateInfo.size = TEMPLATE_INFO_SIZE;
}
CTemplateDevice::Records::~Records() = default;
CTemplateDevice::Records::Records(Records&&) noexcept = default;
CTemplateDevice::Records& CTemplateDevice::Records::operator=(Records&&) noexcept = default;

CTemplateDevice::CTemplateDevice(CConnection* connection) : CDevice(connection) {}

CTemplateDevice::~CTemplateDevice() { FreeRecords(); }

void CTemplateDevice::FreeRecords() {
  stored_.channels.reset();
  stored_.channelRecords = 0;
  stored_.channelCount = 0;
  for (auto& record : stored_.typeRecords) record.reset();
  stored_.lists.clear();
  stored_.mask.reset();
}

uint32_t CTemplateDevice::TemplateProductType() const { return stored_.general.productType; }

const CHANNEL_RECORD* CTemplateDevice::StoredChannel(uint32_t index) const {
  return index < stored_.channelRecords ? &stored_.channels[index] : nullptr;
}

const EXTENDED_INFO* CTemplateDevice::StoredTypeRecord(uint32_t productType) const {
  if (productType == 0 || productType > kTemplateLastTypeRecord) return nullptr;
  return reinterpret_cast<const EXTENDED_INFO*>(stored_.typeRecords[productType].get());
}

const CTemplateList* CTemplateDevice::StoredList(size_t index) const {
  return index < stored_.lists.size() ? stored_.lists[index].get() : nullptr;
}

CTemplateList* CTemplateDevice::FindList(uint32_t productType, uint32_t kind) const {
  for (const auto& list : stored_.lists) {
    if (list->ProductType() == productType && list->Kind() == kind) return list.get();
  }
  return nullptr;
}

// ---- operations answered without a device ----

int32_t CTemplateDevice::CreateProductFamily() { return 1; }
int32_t CTemplateDevice::CreateProductModel() { return 1; }

int32_t CTemplateDevice::GetAboutInfo(ABOUT_INFO* record, ReadSource /*source*/) {
  if (record == nullptr) return 1;
  const uint32_t size = record->size;
  ClearSizedRecord(record, size);
  PutFieldClipped(record, &ABOUT_INFO::productType, TemplateProductType());
  char description[sizeof record->description];
  CopyText(description, sizeof description, stored_.general.description,
           sizeof stored_.general.description);
  PutClippedAt(record, size, MemberOffset(&ABOUT_INFO::description), description);
  return 1;
}

int32_t CTemplateDevice::GetVersionInfo(VERSION_INFO* record, int32_t /*identifying*/) {
  if (record == nullptr) return 1;
  const uint32_t size = record->size;
  ClearSizedRecord(record, size);
  PutFieldClipped(record, &VERSION_INFO::productType, kTemplateProductType);
  return 1;
}

uint16_t CTemplateDevice::HasPassword() { return 0; }
int32_t CTemplateDevice::IsIdentified(uint32_t /*mode*/) { return 1; }
uint16_t CTemplateDevice::PasswordCount() { return 0; }
int32_t CTemplateDevice::PasswordProtection(PASSWORD_INFO* record, uint32_t /*index*/) {
  if (record != nullptr) ClearSizedRecord(record, record->size);
  return 1;
}

// ---- operations that need a real device ----

int32_t CTemplateDevice::GetReadings(uint32_t /*kind*/, void* /*request*/, uint16_t /*channel*/,
                                     int32_t /*first*/, int32_t /*last*/, int32_t /*recentCount*/,
                                     ReadSource /*source*/) {
  SetError(connection_, VMAPI_ERR_UNSUPPORTED, 0, nullptr);
  return 0;
}

int32_t CTemplateDevice::CachePassword(uint16_t /*levels*/, int32_t /*add*/) {
  SetError(connection_, VMAPI_ERR_UNSUPPORTED, 0, nullptr);
  return 0;
}

int32_t CTemplateDevice::GetSerialNumber(char* buffer, uint32_t size, ReadSource /*source*/) {
  if (buffer != nullptr && size != 0) buffer[0] = '\0';
  SetError(connection_, VMAPI_ERR_UNSUPPORTED, 0, nullptr);
  return 0;
}

// ---- storing ----

// In order: the about record's product type and description; the settings record; the
// information record (its channel count becomes the stored count; an older, shorter form
// gives its model text at 100 and, at exactly 168 bytes, its limit at 164); the type
// record of its product type (1 to 15); the further record; the channel records.
int32_t CTemplateDevice::SetInfo(INFO_REQUEST* request, ReadSource /*source*/) {
  if (request == nullptr) {
    SetError(connection_, VMAPI_ERR_PARAMETER, 0, nullptr);
    return 0;
  }
  Records& r = stored_;
  if (const ABOUT_INFO* about = request->about; about != nullptr) {
    if (Covers(about, &ABOUT_INFO::productType)) r.general.productType = about->productType;
    if (const size_t room = CoveredBytes(about, &ABOUT_INFO::description); room != 0) {
      CopyText(r.general.description, sizeof r.general.description, about->description, room);
    }
  }
  if (request->display != nullptr) StoreSized(&r.display, DISPLAY_INFO_SIZE, request->display);
  if (const GENERAL_INFO* given = request->general; given != nullptr) {
    const uint32_t size = given->size;
    StoreSized(&r.general, GENERAL_INFO_SIZE, given);
    r.channelCount = r.general.channelCount;
    if (size < GENERAL_INFO_SIZE) {
      // The older form: a 32-byte description, the model text at 100, the limit at 164.
      // What the plain copy put behind the description belongs to those fields.
      const auto* bytes = reinterpret_cast<const uint8_t*>(given);
      const uint32_t modelAt = GENERAL_INFO_OLD_MODEL_CODE_OFFSET;
      char model[sizeof r.general.modelCode] = {};
      if (size > modelAt) {
        CopyText(model, sizeof model, reinterpret_cast<const char*>(bytes + modelAt),
                 std::min<size_t>(size - modelAt, GENERAL_INFO_OLD_LIMIT_OFFSET - modelAt));
      }
      std::memset(r.general.description + GENERAL_INFO_OLD_DESCRIPTION_LENGTH - 1, 0,
                  sizeof r.general.description - GENERAL_INFO_OLD_DESCRIPTION_LENGTH + 1);
      std::memcpy(r.general.modelCode, model, sizeof model);
      r.general.limit = size == GENERAL_INFO_OLD_LIMIT_OFFSET + 4
                            ? GetU32(bytes + GENERAL_INFO_OLD_LIMIT_OFFSET)
                            : 0;
    }
  }
  if (const EXTENDED_INFO* given = request->extended; given != nullptr) {
    const uint32_t size = given->size;
    const uint32_t type = size >= EXTENDED_INFO_HEADER_SIZE ? given->productType : 0;
    if (type >= 1 && type <= kTemplateLastTypeRecord) {
      r.typeRecords[type].reset(new (std::nothrow) uint8_t[size]);
      if (!r.typeRecords[type]) {
        SetError(connection_, VMAPI_ERR_OUT_OF_MEMORY, size, nullptr);
        return 0;
      }
      std::memcpy(r.typeRecords[type].get(), given, size);
    }
  }
  if (request->logging != nullptr) StoreSized(&r.logging, LOGGING_INFO_SIZE, request->logging);
  if (request->channels != nullptr && request->channelCount != 0) {
    if (!StoreChannels(request->channels, request->channelCount)) return 0;
  }
  return 1;
}

// The caller's records are walked by their own size words; each is kept as its first
// min(size, 1,876) bytes in a record of 1,876 bytes with that size word. A size word of 3
// or less drops every stored record.
bool CTemplateDevice::StoreChannels(const CHANNEL_RECORD* records, uint16_t count) {
  Records& r = stored_;
  r.channels.reset();
  r.channelRecords = 0;
  r.channelCount = 0;
  const auto* at = reinterpret_cast<const uint8_t*>(records);
  for (uint16_t i = 0; i < count; ++i) {
    const uint32_t size = GetU32(at);
    if (size <= 3) {
      SetError(connection_, VMAPI_ERR_LINKAGE, 0, nullptr);
      return false;
    }
    at += size;
  }
  std::unique_ptr<CHANNEL_RECORD[]> copies(new (std::nothrow) CHANNEL_RECORD[count]());
  if (!copies) {
    SetError(connection_, VMAPI_ERR_OUT_OF_MEMORY, uint32_t{count} * CHANNEL_RECORD_SIZE, nullptr);
    return false;
  }
  at = reinterpret_cast<const uint8_t*>(records);
  for (uint16_t i = 0; i < count; ++i) {
    const uint32_t size = GetU32(at);
    std::memcpy(&copies[i], at, std::min<uint32_t>(size, CHANNEL_RECORD_SIZE));
    copies[i].size = CHANNEL_RECORD_SIZE;
    at += size;
  }
  r.channels = std::move(copies);
  r.channelRecords = count;
  r.channelCount = count;
  return true;
}

int32_t CTemplateDevice::SetExtendedInfo(EXTENDED_REQUEST* request, ReadSource /*source*/) {
  if (request == nullptr) {
    SetError(connection_, VMAPI_ERR_PARAMETER, 0, nullptr);
    return 0;
  }
  if (request->item == 0) return 1;
  // The list that carries the channel records in a file is the template's own.
  if (request->productType == kTemplateChannelRecordsType) {
    SetError(connection_, VMAPI_ERR_UNSUPPORTED, 0, nullptr);
    return 0;
  }
  if (CTemplateList* list = FindList(request->productType, request->kind); list != nullptr) {
    return list->CopyFrom(*request, connection_) ? 1 : 0;
  }
  std::unique_ptr<CTemplateList> list(new (std::nothrow) CTemplateList);
  if (!list) {
    SetError(connection_, VMAPI_ERR_OUT_OF_MEMORY, sizeof(CTemplateList), nullptr);
    return 0;
  }
  if (!list->CopyFrom(*request, connection_)) return 0;
  try {
    stored_.lists.push_back(std::move(list));
  } catch (const std::bad_alloc&) {
    SetError(connection_, VMAPI_ERR_OUT_OF_MEMORY,
             static_cast<uint32_t>((stored_.lists.size() + 1) * sizeof(void*)), nullptr);
    return 0;
  }
  return 1;
}

int32_t CTemplateDevice::SetTemplateInfo(uint32_t /*productType*/, const TEMPLATE_INFO* record,
                                         const void* mask) {
  if (record != nullptr) StoreSized(&stored_.templateInfo, TEMPLATE_INFO_SIZE, record);
  if (mask != nullptr) {
    // The caller's length word is all there is to say how large the record is: no more
    // is taken than the largest mask record of any product type.
    const uint32_t length = std::min(GetU32(mask), LargestTemplateMaskSize());
    stored_.mask.reset();
    if (length >= 4) {
      stored_.mask.reset(new (std::nothrow) uint8_t[length]);
      if (!stored_.mask) {
        SetError(connection_, VMAPI_ERR_OUT_OF_MEMORY, length, nullptr);
        return 0;
      }
      std::memcpy(stored_.mask.get(), mask, length);
      PutU32(stored_.mask.get(), length);
    }
  }
  return 1;
}

// ---- giving back ----

int32_t CTemplateDevice::GetInfo(INFO_REQUEST* request, ReadSource /*source*/) {
  if (request == nullptr) {
    SetError(connection_, VMAPI_ERR_PARAMETER, 0, nullptr);
    return 0;
  }
  const Records& r = stored_;
  request->channelSet = nullptr;
  request->dataGroup = 0;
  if (request->about != nullptr) GetAboutInfo(request->about, ReadSource::kImages);
  if (request->display != nullptr) GiveSized(request->display, &r.display, DISPLAY_INFO_SIZE);

  if (GENERAL_INFO* out = request->general; Covers(out, &GENERAL_INFO::productType) &&
                                            out->productType == TemplateProductType()) {
    // Only what a template carries: identity, channels, memory, the template flag bits,
    // the text limits, the description and the limit.
    const uint32_t size = out->size;
    const uint16_t callerFlags = GetField(out, &GENERAL_INFO::flags);
    ClearSizedRecord(out, size);
    const GENERAL_INFO& s = r.general;
    PutFieldClipped(out, &GENERAL_INFO::productType, s.productType);
    PutFieldClipped(out, &GENERAL_INFO::resolution, s.resolution);
    PutFieldClipped(out, &GENERAL_INFO::channelCount, s.channelCount);
    PutFieldClipped(out, &GENERAL_INFO::channelMask, s.channelMask);
    PutFieldClipped(out, &GENERAL_INFO::productValue, s.productValue);
    PutFieldClipped(out, &GENERAL_INFO::memoryCapacity, s.memoryCapacity);
    PutFieldClipped(out, &GENERAL_INFO::flags,
                    (callerFlags & ~kTemplateGeneralFlags) | (s.flags & kTemplateGeneralFlags));
    PutFieldClipped(out, &GENERAL_INFO::maxDescriptionLength, s.maxDescriptionLength);
    PutFieldClipped(out, &GENERAL_INFO::maxTextLength2, s.maxTextLength2);
    // An older record has room for a 32-byte description.
    char description[sizeof s.description];
    const size_t width =
        size < GENERAL_INFO_SIZE ? GENERAL_INFO_OLD_DESCRIPTION_LENGTH : sizeof description;
    CopyText(description, width, s.description, sizeof s.description);
    PutBytesClipped(out, size, MemberOffset(&GENERAL_INFO::description), description, width);
    if (size > GENERAL_INFO_OLD_LIMIT_OFFSET && size <= GENERAL_INFO_OLD_LIMIT_OFFSET + 4) {
      PutClippedAt(out, size, GENERAL_INFO_OLD_LIMIT_OFFSET, s.limit);
    } else if (size > GENERAL_INFO_OLD_LIMIT_OFFSET + 4) {
      PutFieldClipped(out, &GENERAL_INFO::limit, s.limit);
    }
  }

  if (EXTENDED_INFO* out = request->extended; out != nullptr && out->size > 4) {
    const uint32_t size = out->size;
    uint32_t type = 0;
    GetBytesClipped(&type, out, size, MemberOffset(&EXTENDED_INFO::productType), sizeof type);
    ClearSizedRecord(out, size);
    if (const EXTENDED_INFO* stored = StoredTypeRecord(type); stored != nullptr) {
      std::memcpy(out, stored, std::min(size, stored->size));
    }
    out->size = size;
    PutFieldClipped(out, &EXTENDED_INFO::productType, type);
  }

  if (request->logging != nullptr) GiveSized(request->logging, &r.logging, LOGGING_INFO_SIZE);
  if (request->readingsInfo != nullptr) {
    ClearSizedRecord(request->readingsInfo, request->readingsInfo->size);
  }
  if (request->currentReadings != nullptr) {
    ClearSizedRecord(request->currentReadings, request->currentReadings->size);
  }

  if (request->channels != nullptr && request->channelCount != 0) {
    // Walked by the caller's size words, each of which stays as it is.
    auto* at = reinterpret_cast<uint8_t*>(request->channels);
    const uint32_t given = std::min<uint32_t>(request->channelCount, r.channelCount);
    for (uint32_t i = 0; i < request->channelCount; ++i) {
      const uint32_t size = GetU32(at);
      ClearSizedRecord(at, size);
      if (i < given && i < r.channelRecords) {
        GiveSized(at, &r.channels[i], CHANNEL_RECORD_SIZE);
      }
      at += size;
    }
  }

  // The product model of the request's product type completes it with its defaults.
  uint32_t productType = GetField(request->about, &ABOUT_INFO::productType);
  if (productType == 0) productType = GetField(request->general, &GENERAL_INFO::productType);
  if (productType == 0) productType = GetField(request->extended, &EXTENDED_INFO::productType);
  if (productType != 0) {
    std::unique_ptr<CProductModel> model(::CreateProductModel(connection_, productType));
    if (model) model->InitInfoDefaults(request);
  }
  return 1;
}

// Needed sizes and conversions: a stored list is given back in its own sub-kind, and the
// point lists of type 7 kind 1 also in the other two (see CTemplateList). Without a stored
// list the answer is empty; a point list with a header then needs just the header, whose
// second and third words are set to 0 and 3 when the caller's buffer holds it.
int32_t CTemplateDevice::GetExtendedInfo(EXTENDED_REQUEST* request, ReadSource /*source*/) {
  if (request == nullptr) {
    SetError(connection_, VMAPI_ERR_PARAMETER, 0, nullptr);
    return 0;
  }
  request->sizeNeeded = 0;
  request->secondResult = 0;
  const CTemplateList* list = FindList(request->productType, request->kind);
  if (list == nullptr) {
    if (CTemplateList::HasHeader(request->productType, request->kind, request->item)) {
      request->sizeNeeded = kPointListHeaderSize;
      auto* header = static_cast<uint8_t*>(request->buffer);
      if (header != nullptr && request->bufferSize >= kPointListHeaderSize &&
          GetU32(header) >= kPointListHeaderSize) {
        PutU32(header + 4, 0);
        PutU32(header + 8, 3);
      }
    }
    return 1;
  }
  // Asked for the stored form, the caller learns which it is: a write takes the same.
  if (request->item == 0) request->item = list->SubKind();
  const uint32_t subKind = request->item;
  uint32_t needed = 0;
  if (!list->NeededSize(subKind, needed)) {
    SetError(connection_, VMAPI_ERR_UNSUPPORTED, 0, nullptr);
    return 0;
  }
  request->sizeNeeded = needed;
  if (request->buffer == nullptr || request->bufferSize < needed) return 1;
  if (subKind == list->SubKind()) {
    request->secondResult = list->CopyTo(request->buffer, request->bufferSize) ? list->Count() : 0;
    return 1;
  }
  uint32_t count = 0;
  uint32_t exact = 0;
  if (!list->ConvertTo(subKind, request->buffer, request->bufferSize, count, exact, connection_)) {
    request->sizeNeeded = 0;
    return 0;
  }
  if (exact != 0) request->sizeNeeded = exact;
  request->secondResult = count;
  return 1;
}

int32_t CTemplateDevice::GetTemplateInfo(uint32_t productType, TEMPLATE_INFO* record, void* mask) {
  if (record != nullptr) {
    const uint32_t size = record->size;
    GiveSized(record, &stored_.templateInfo, TEMPLATE_INFO_SIZE);
    ZeroFieldClipped(record, &TEMPLATE_INFO::displayFieldsB);
    ZeroFieldClipped(record, &TEMPLATE_INFO::generalFieldsB);
    ZeroFieldClipped(record, &TEMPLATE_INFO::loggingFieldsB);
    ZeroFieldClipped(record, &TEMPLATE_INFO::channelsB);
    ZeroFieldClipped(record, &TEMPLATE_INFO::extendedKindsB);
    const Support* row =
        FindForProductType(kSupport, productType == 0 ? TemplateProductType() : productType);
    if (row != nullptr) {
      PutFieldClipped(record, &TEMPLATE_INFO::displayFieldsB, row->display);
      PutFieldClipped(record, &TEMPLATE_INFO::generalFieldsB, row->general);
      PutFieldClipped(record, &TEMPLATE_INFO::loggingFieldsB, row->logging);
      for (uint32_t i = 0; i < row->channels; ++i) {
        PutClippedAt(record, size,
                     MemberOffset(&TEMPLATE_INFO::channelsB) + i * sizeof(TEMPLATE_CHANNEL_FIELDS),
                     row->channelMask);
      }
      PutFieldClipped(record, &TEMPLATE_INFO::extendedKindsB, row->extendedKinds);
    }
  }
  if (mask != nullptr) {
    const uint32_t size = GetU32(mask);
    ClearSizedRecord(mask, size);
    if (const uint8_t* stored = stored_.mask.get(); stored != nullptr) {
      const uint32_t n = std::min(size, GetU32(stored));
      if (n > 4) std::memcpy(static_cast<uint8_t*>(mask) + 4, stored + 4, n - 4);
    }
  }
  return 1;
}

// ---- the device section ----

int32_t CTemplateDevice::SaveToFile(CDataFile* file, const DEVICE_RECORDS*) {
  if (file == nullptr) {
    SetError(connection_, VMAPI_ERR_PARAMETER, 0, nullptr);
    return 0;
  }
  // The head names the template's own general record; a template holds no readings.
  DEVICE_RECORDS head;
  head.general.size = GENERAL_INFO_SIZE;
  head.readings.size = READINGS_INFO_SIZE;
  INFO_REQUEST request{};
  request.general = &head.general;
  request.readingsInfo = &head.readings;
  if (GetInfo(&request, ReadSource::kImages) == 0) {
    head.general = GENERAL_INFO{};
    head.readings = READINGS_INFO{};
  }
  if (!WriteSectionHead(file, head)) return 0;
  const Records& r = stored_;
  auto whole = [&](const void* record) { return file->Write(record, GetU32(record)); };
  if (!whole(&r.display) || !whole(&r.general) || !whole(&r.logging)) return 0;
  if (!file->WriteDWord(kTypeRecordCount)) return 0;
  for (const auto& record : r.typeRecords) {
    if (!(record ? whole(record.get()) : file->WriteDWord(0))) return 0;
  }
  // The channel records travel as one more list (see template_list.h).
  CTemplateList channels;
  if (r.channelRecords != 0) {
    EXTENDED_REQUEST request{};
    request.productType = kTemplateChannelRecordsType;
    request.kind = kTemplateChannelRecordsKind;
    request.item = 1;
    request.buffer = r.channels.get();
    request.bufferSize = r.channelRecords * CHANNEL_RECORD_SIZE;
    request.secondResult = r.channelRecords;
    if (!channels.CopyFrom(request, connection_)) return 0;
  }
  const uint32_t listCount =
      static_cast<uint32_t>(r.lists.size()) + (r.channelRecords != 0 ? 1 : 0);
  if (!file->WriteDWord(listCount)) return 0;
  for (const auto& list : r.lists) {
    if (!list->WriteTo(*file)) return 0;
  }
  if (r.channelRecords != 0 && !channels.WriteTo(*file)) return 0;
  if (!whole(&r.templateInfo)) return 0;
  if (!(r.mask ? whole(r.mask.get()) : file->WriteDWord(0))) return 0;
  return 1;
}

int32_t CTemplateDevice::LoadFromFile(CDataFile* file) {
  if (file == nullptr) {
    SetError(connection_, VMAPI_ERR_PARAMETER, 0, nullptr);
    return 0;
  }
  if (!ReadSectionHead(file)) return 0;
  auto corrupt = [&]() {
    SetError(connection_, VMAPI_ERR_FILE_CORRUPT, 0, file->Path().c_str());
    return 0;
  };
  Records next;
  if (!ReadSizedRecord(file, &next.display, DISPLAY_INFO_SIZE) ||
      !ReadSizedRecord(file, &next.general, GENERAL_INFO_SIZE) ||
      !ReadSizedRecord(file, &next.logging, LOGGING_INFO_SIZE)) {
    return 0;
  }

  uint32_t types = 0;
  if (!file->ReadDWord(types)) return 0;
  if (types > kTypeRecordCount) return corrupt();
  for (uint32_t type = 0; type < types; ++type) {
    std::unique_ptr<uint8_t[]> record;
    if (!ReadLengthRecord(file, record)) return 0;
    if (type != 0) next.typeRecords[type] = std::move(record);
  }

  uint32_t lists = 0;
  if (!file->ReadDWord(lists)) return 0;
  for (uint32_t i = 0; i < lists; ++i) {
    std::unique_ptr<CTemplateList> list(new (std::nothrow) CTemplateList);
    if (!list) {
      SetError(connection_, VMAPI_ERR_OUT_OF_MEMORY, sizeof(CTemplateList), nullptr);
      return 0;
    }
    if (!list->ReadFrom(*file, connection_)) return 0;
    if (list->ProductType() == kTemplateChannelRecordsType) {
      if (!TakeChannelList(*list, next)) return 0;
      continue;
    }
    try {
      next.lists.push_back(std::move(list));
    } catch (const std::bad_alloc&) {
      SetError(connection_, VMAPI_ERR_OUT_OF_MEMORY,
               static_cast<uint32_t>((next.lists.size() + 1) * sizeof(void*)), nullptr);
      return 0;
    }
  }

  if (!ReadSizedRecord(file, &next.templateInfo, TEMPLATE_INFO_SIZE)) return 0;
  if (!ReadLengthRecord(file, next.mask)) return 0;

  FreeRecords();
  stored_ = std::move(next);
  return 1;
}

bool CTemplateDevice::TakeChannelList(const CTemplateList& list, Records& into) {
  const uint32_t count = std::min<uint32_t>(list.Count(), UINT16_MAX);
  std::unique_ptr<CHANNEL_RECORD[]> records;
  if (count != 0) {
    records.reset(new (std::nothrow) CHANNEL_RECORD[count]);
    if (!records) {
      SetError(connection_, VMAPI_ERR_OUT_OF_MEMORY, count * CHANNEL_RECORD_SIZE, nullptr);
      return false;
    }
    std::memcpy(records.get(), list.Block(), static_cast<size_t>(count) * CHANNEL_RECORD_SIZE);
    for (uint32_t i = 0; i < count; ++i) records[i].size = CHANNEL_RECORD_SIZE;
  }
  into.channels = std::move(records);
  into.channelRecords = count;
  into.channelCount = static_cast<uint16_t>(count);
  return true;
}

bool CTemplateDevice::ReadSizedRecord(CDataFile* file, void* record, uint32_t capacity) {
  uint32_t stored = 0;
  if (!file->ReadDWord(stored)) return false;
  auto* bytes = static_cast<uint8_t*>(record);
  if (stored <= 4) {
    std::memset(bytes, 0, capacity);
  } else if (stored < capacity) {
    std::memset(bytes + stored, 0, capacity - stored);
    if (!file->Read(bytes + 4, stored - 4)) return false;
  } else {
    if (!file->Read(bytes + 4, capacity - 4)) return false;
    // The rest of a longer record, read through the stream so that it counts in the
    // running checksum; a damaged length ends at the end of the file.
    uint8_t skipped[256];
    for (uint32_t left = stored - capacity; left != 0;) {
      const uint32_t n = std::min<uint32_t>(left, sizeof skipped);
      if (!file->Read(skipped, n)) return false;
      left -= n;
    }
  }
  PutU32(bytes, capacity);
  return true;
}

bool CTemplateDevice::ReadLengthRecord(CDataFile* file, std::unique_ptr<uint8_t[]>& out) {
  out.reset();
  uint32_t length = 0;
  if (!file->ReadDWord(length)) return false;
  if (length < 5) return true;
  if (length > kMaxStoredRecord) {
    SetError(connection_, VMAPI_ERR_FILE_CORRUPT, 0, file->Path().c_str());
    return false;
  }
  std::unique_ptr<uint8_t[]> record(new (std::nothrow) uint8_t[length]);
  if (!record) {
    SetError(connection_, VMAPI_ERR_OUT_OF_MEMORY, length, nullptr);
    return false;
  }
  PutU32(record.get(), length);
  if (!file->Read(record.get() + 4, length - 4)) return false;
  out = std::move(record);
  return true;
}
