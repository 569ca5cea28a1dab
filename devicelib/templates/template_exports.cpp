// The template exports: making a template handle, its template and mask records, deriving
// a template from a connected device, and applying a template to one.
//
// A template handle holds a CTemplateDevice on a connection that never reaches a port; the
// device handle it is applied to talks to its logger. The merge of the two configurations
// is template_merge.cpp's; here the records are read from both sides and the result is
// written to the device.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <span>
#include <vector>

#include "devicelib/base/byte_order.h"
#include "devicelib/base/product_type_rows.h"
#include "devicelib/base/api_records.h"
#include "devicelib/base/connection.h"
#include "devicelib/base/error_record.h"
#include "devicelib/device/device.h"
#include "devicelib/device/device_handle.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/base/export_guard.h"
#include "devicelib/device/handle_checks.h"
#include "devicelib/channels/sensor_channel_settings.h"
#include "devicelib/templates/template_merge.h"
#include "devicelib/product/product_factories.h"
#include "devicelib/templates/template_device.h"
#include "vmapi.h"

namespace {

constexpr uint16_t kLevelLogging = 0x0001;
// A configuration is read with this many channel records, whatever the device has.
constexpr uint16_t kChannelRecords = 16;
// The largest extended-information block a template call copies; a device or template
// that asks for more is answered as if memory had run out.
constexpr uint32_t kMaxExtendedBytes = 16u << 20;

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

// Records the error on every handle given (each on its own connection).
void RecordOn(std::initializer_list<DEVICE_HANDLE*> handles, int32_t code, uint32_t extended) {
  for (DEVICE_HANDLE* handle : handles) RecordHandleError(handle, code, extended);
}

// A zeroed block of size bytes for an extended-information list, or null with the error
// recorded on the handles.
std::unique_ptr<uint8_t, FreeDeleter> ListBuffer(uint32_t size,
                                                 std::initializer_list<DEVICE_HANDLE*> handles) {
  std::unique_ptr<uint8_t, FreeDeleter> buffer;
  if (size <= kMaxExtendedBytes) buffer.reset(static_cast<uint8_t*>(std::calloc(1, size)));
  if (buffer == nullptr) RecordOn(handles, VMAPI_ERR_OUT_OF_MEMORY, size);
  return buffer;
}

// A device configuration as the information request carries it; owns every record.
class ConfigurationRecords {
 public:
  ConfigurationRecords() {
    display_.size = DISPLAY_INFO_SIZE;
    general_.size = GENERAL_INFO_SIZE;
    logging_.size = LOGGING_INFO_SIZE;
  }

  // count zeroed channel records with their size words; false with the error recorded on
  // the handles when memory runs out.
  bool AllocateChannels(uint16_t count, std::initializer_list<DEVICE_HANDLE*> handles) {
    channels_.reset();
    channelCount_ = 0;
    if (count == 0) return true;
    channels_.reset(new (std::nothrow) CHANNEL_RECORD[count]());
    if (channels_ == nullptr) {
      RecordOn(handles, VMAPI_ERR_OUT_OF_MEMORY, uint32_t{count} * CHANNEL_RECORD_SIZE);
      return false;
    }
    for (uint16_t i = 0; i < count; ++i) channels_[i].size = CHANNEL_RECORD_SIZE;
    channelCount_ = count;
    return true;
  }
  // The product type's extended record (none for a type without one); false with the
  // error recorded on the handles when memory runs out.
  bool AllocateExtended(uint32_t productType, std::initializer_list<DEVICE_HANDLE*> handles) {
    EXTENDED_INFO* record = nullptr;
    if (!AllocExtendedInfo(nullptr, &record, productType)) {
      RecordOn(handles, VMAPI_ERR_OUT_OF_MEMORY, ExtendedInfoSize(productType));
      return false;
    }
    extended_.reset(record);
    return true;
  }
  void DropExtended() { extended_.reset(); }

  // Asks for the measurement blocks in one temperature scale.
  void PresetBlockUnits(uint16_t unit) {
    for (uint16_t i = 0; i < channelCount_; ++i) {
      for (MEASUREMENT_BLOCK& block : channels_[i].blocks) block.unit = unit;
    }
  }

  // A fresh request over every record held.
  INFO_REQUEST Request() {
    INFO_REQUEST request{};
    request.display = &display_;
    request.general = &general_;
    request.logging = &logging_;
    request.channels = channels_.get();
    request.channelCount = channelCount_;
    request.extended = extended_.get();
    return request;
  }

  GENERAL_INFO& General() { return general_; }

  bool HasExtended() const { return extended_ != nullptr; }

 private:
  DISPLAY_INFO display_{};
  GENERAL_INFO general_{};
  LOGGING_INFO logging_{};
  std::unique_ptr<CHANNEL_RECORD[]> channels_;
  uint16_t channelCount_ = 0;
  std::unique_ptr<EXTENDED_INFO, FreeDeleter> extended_;
};

// The template device of a template handle; null for any other handle (also for a handle
// marked as a template whose file held another kind of device).
CTemplateDevice* TemplateOf(DEVICE_HANDLE* handle) {
  if ((handle->flags & DEVICE_HANDLE_FLAG_TEMPLATE) == 0) return nullptr;
  return dynamic_cast<CTemplateDevice*>(handle->device);
}

// A new template handle; null with the reason in the thread's last-error value.
DEVICE_HANDLE* NewTemplate(intptr_t owner) {
  DEVICE_HANDLE* handle = CreateDeviceHandle(owner);
  if (handle == nullptr || !CreateConnection(handle)) {
    if (handle != nullptr) CloseDeviceHandle(handle);
    SetThreadLastError(VMAPI_ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  handle->connection->Descriptor().kind = kConnectionDetached;
  std::unique_ptr<CDevice> device(CreateDeviceObject(handle->connection, kTemplateProductType));
  if (dynamic_cast<CTemplateDevice*>(device.get()) == nullptr) {
    CloseDeviceHandle(handle);
    SetThreadLastError(VMAPI_ERR_NO_DEVICE);
    return nullptr;
  }
  handle->device = device.release();
  handle->productType = static_cast<uint16_t>(kTemplateProductType);
  handle->flags |= DEVICE_HANDLE_FLAG_TEMPLATE;
  return handle;
}

// Passes the reason a template failed on to the device handle the call was for.
void PassErrorOn(DEVICE_HANDLE* from, DEVICE_HANDLE* to) {
  CConnection* source = ConnectionOf(from);
  if (IsBadConnection(source) || source->Error().Code() == 0) return;
  SetError(ConnectionOf(to), source->Error().Code(), source->Error().Extended(),
           source->Error().Context());
}

// The extended-information lists a template keeps of a device, by product type. Type 7's
// checklist is kept with its option texts, so that applying the template writes them too.
struct KeptList {
  uint32_t kind;
  uint32_t item;
};
constexpr KeptList kReaderLists[] = {{1, 1}};
constexpr KeptList kType7Lists[] = {{1, 3}, {4, 1}};

using KeptLists = std::span<const KeptList>;
constexpr ProductTypeValue<KeptLists> kKeptLists[] = {
    {{5, 9, 11}, kReaderLists},
    {{7}, kType7Lists},
};

KeptLists KeptListsOf(uint32_t productType) {
  return ValueForProductType(kKeptLists, productType, KeptLists{});
}

// Copies one list from the device into the template. A list the device cannot size, or
// has empty, is no failure.
bool CopyListToTemplate(DEVICE_HANDLE* handle, CDevice* device, CDevice* templ,
                        uint32_t productType, const KeptList& list) {
  EXTENDED_REQUEST request{};
  request.productType = productType;
  request.kind = list.kind;
  request.item = list.item;
  if (!device->GetExtendedInfo(&request, ReadSource::kImages) || request.sizeNeeded == 0) return true;
  const uint32_t size = request.sizeNeeded;
  std::unique_ptr<uint8_t, FreeDeleter> buffer = ListBuffer(size, {handle});
  if (buffer == nullptr) return false;
  request.buffer = buffer.get();
  request.bufferSize = size;
  if (!device->GetExtendedInfo(&request, ReadSource::kImages)) return false;
  EXTENDED_REQUEST store{};
  store.productType = productType;
  store.kind = list.kind;
  store.item = list.item;
  store.buffer = buffer.get();
  store.bufferSize = size;
  store.secondResult = request.secondResult;
  return templ->SetExtendedInfo(&store, ReadSource::kImages) != 0;
}

DEVICE_HANDLE* DeriveTemplate(intptr_t owner, DEVICE_HANDLE* handle) {
  CApiCall call(handle);
  if (CheckDeviceHandle(handle) == nullptr) return nullptr;
  CDevice* device = handle->device;
  CConnection* connection = handle->connection;
  ABOUT_INFO about{};
  about.size = ABOUT_INFO_SIZE;
  if (!device->GetAboutInfo(&about, ReadSource::kImages) || IsBadConnection(connection)) return nullptr;
  const uint32_t productType = about.productType;

  ConfigurationRecords records;
  if (!records.AllocateExtended(productType, {handle}) ||
      !records.AllocateChannels(kChannelRecords, {handle})) {
    return nullptr;
  }
  records.PresetBlockUnits(ChannelDefaultTempScale());
  // A template holds the device's settings: it is made only with the access that reading
  // them takes (a protected logger's logging settings need its password given first).
  INFO_REQUEST request = records.Request();
  if (!device->GetInfo(&request, ReadSource::kImages)) return nullptr;

  DEVICE_HANDLE* templ = NewTemplate(owner);
  if (templ == nullptr) {
    RecordHandleError(handle, GetThreadLastError());
    return nullptr;
  }
  INFO_REQUEST store = records.Request();
  bool stored = templ->device->SetInfo(&store, ReadSource::kImages) != 0;
  const KeptLists kept = KeptListsOf(productType);
  for (size_t i = 0; stored && i < kept.size(); ++i) {
    stored = CopyListToTemplate(handle, device, templ->device, productType, kept[i]);
  }
  if (!stored) {
    PassErrorOn(templ, handle);
    CloseDeviceHandle(templ);
    return nullptr;
  }
  return templ;
}

// The device's error code after a failure (0 when it has no usable connection).
int32_t ErrorCodeOf(CConnection* connection) {
  return IsBadConnection(connection) ? 0 : connection->Error().Code();
}

int32_t ApplyTemplate(DEVICE_HANDLE* handle, DEVICE_HANDLE* templ, TEMPLATE_INFO* result,
                      void* extendedResult, uint32_t flags) {
  if (result == nullptr || result->size < TEMPLATE_INFO_SIZE) {
    SetThreadLastError(VMAPI_ERR_PARAMETER);
    return 0;
  }
  ClearSizedRecord(result, TEMPLATE_INFO_SIZE);
  uint32_t extendedResultSize = 0;
  if (extendedResult != nullptr) {
    extendedResultSize = LoadNative<uint32_t>(extendedResult);
    ClearSizedRecord(extendedResult, extendedResultSize);
  }

  CApiCall templateCall(templ);
  CApiCall deviceCall(handle);
  if (CheckHandle(templ) == nullptr) return 0;
  CTemplateDevice* source = TemplateOf(templ);
  if (source == nullptr) return 0;
  // Applying a template programs the device.
  if (CheckDeviceHandle(handle, true) == nullptr) return 0;
  if ((handle->flags & (DEVICE_HANDLE_FLAG_TEMPLATE | DEVICE_HANDLE_FLAG_FROM_FILE)) != 0 ||
      handle->device == nullptr) {
    return 0;
  }
  CConnection* connection = handle->connection;
  if (IsBadConnection(connection) || !connection->Descriptor().IsDeviceConnection()) return 0;
  CDevice* device = handle->device;

  // Only a device whose logging settings the caller may change is programmed.
  ABOUT_INFO about{};
  about.size = ABOUT_INFO_SIZE;
  if (!device->GetAboutInfo(&about, ReadSource::kImages)) return 0;
  const uint32_t productType = about.productType;
  if (!device->CheckPasswordLevel(kLevelLogging, about.serial, productType, nullptr)) {
    SetError(connection, VMAPI_ERR_AUTHORITY, 0, nullptr);
    return 0;
  }
  if (!device->CanWrite()) return 0;

  ConfigurationRecords target;
  if (!target.AllocateExtended(productType, {handle}) ||
      !target.AllocateChannels(kChannelRecords, {handle})) {
    return 0;
  }
  // What the template leaves as it is stays as the device holds it now (another program may
  // have programmed it since this handle last read it).
  INFO_REQUEST request = target.Request();
  if (!device->GetInfo(&request, ReadSource::kDevice)) return 0;

  // The template's records as they apply to this product type: a template of another
  // product type gives no channels and no extended record.
  ConfigurationRecords templRecords;
  templRecords.General().productType = productType;
  INFO_REQUEST first = templRecords.Request();
  if (!source->GetInfo(&first, ReadSource::kImages)) return 0;
  const uint16_t channels =
      std::min<uint16_t>(templRecords.General().channelCount, source->StoredChannelCount());
  if (!templRecords.AllocateChannels(channels, {handle, templ})) return 0;
  if (source->TemplateProductType() == productType &&
      !templRecords.AllocateExtended(productType, {handle, templ})) {
    return 0;
  }
  if (channels > 0 || templRecords.HasExtended()) {
    INFO_REQUEST rest = templRecords.Request();
    rest.display = nullptr;
    rest.general = nullptr;
    rest.logging = nullptr;
    if (!source->GetInfo(&rest, ReadSource::kImages)) return 0;
  }
  if (!target.HasExtended() || !templRecords.HasExtended()) {
    target.DropExtended();
    templRecords.DropExtended();
  }

  const uint32_t maskSize = TemplateMaskSize(productType);
  std::unique_ptr<uint8_t[]> mask;
  if (maskSize != 0) {
    mask.reset(new (std::nothrow) uint8_t[maskSize]());
    if (mask == nullptr) {
      RecordOn({handle, templ}, VMAPI_ERR_OUT_OF_MEMORY, maskSize);
      return 0;
    }
    StoreNative(mask.get(), maskSize);
  }
  TEMPLATE_INFO fields{};
  fields.size = TEMPLATE_INFO_SIZE;
  if (!source->GetTemplateInfo(productType, &fields, mask.get())) return 0;

  // The lists of the extended kinds both sets name, each as the template holds it (the
  // form it was stored in). Every one is planned on the device as it is now before anything
  // is written: a list the device cannot take at all (a reader's sensor types, which it
  // only reports) is left out, and any other refusal ends the call with the device as it
  // was.
  struct TemplateList {
    EXTENDED_REQUEST write;
    std::unique_ptr<uint8_t, FreeDeleter> buffer;
  };
  std::vector<TemplateList> lists;
  const uint32_t kinds = fields.extendedKindsA & fields.extendedKindsB;
  for (uint32_t kind = 1; kind != 0; kind <<= 1) {
    if ((kinds & kind) == 0) continue;
    EXTENDED_REQUEST read{};
    read.productType = productType;
    read.kind = kind;
    if (!source->GetExtendedInfo(&read, ReadSource::kImages) || read.sizeNeeded == 0) continue;
    const uint32_t size = read.sizeNeeded;
    std::unique_ptr<uint8_t, FreeDeleter> buffer = ListBuffer(size, {handle, templ});
    if (buffer == nullptr) return 0;
    read.buffer = buffer.get();
    read.bufferSize = size;
    if (!source->GetExtendedInfo(&read, ReadSource::kImages)) {
      PassErrorOn(templ, handle);
      return 0;
    }
    EXTENDED_REQUEST write{};
    write.productType = productType;
    write.kind = kind;
    write.item = read.item;
    write.buffer = buffer.get();
    write.bufferSize = size;
    write.secondResult = read.secondResult;
    if (!device->CanSetExtendedInfo(&write, SourceOf(flags))) {
      if (ErrorCodeOf(connection) != VMAPI_ERR_UNSUPPORTED) return 0;
      SetError(connection, 0, 0, nullptr);
      continue;
    }
    lists.push_back({write, std::move(buffer)});
  }

  MergeTemplate(fields, productType, target.Request(), templRecords.Request(), mask.get(), maskSize,
                ChannelDefaultTempScale(), *result, static_cast<uint8_t*>(extendedResult),
                extendedResultSize);

  INFO_REQUEST program = target.Request();
  if (!device->SetInfo(&program, SourceOf(flags))) return 0;

  // The result record says what the device took: its settings, and each list that went
  // over. A selected list the device did not take (the line lost) keeps its kind out of
  // the record and ends the call with its reason: the device does not hold what the
  // template asked. The lists after it are not sent over a line that just failed (a late
  // reply still on its way would be taken for theirs and leave the device at a rate
  // nobody expects); the same call made again writes what is missing.
  for (TemplateList& list : lists) {
    if (!device->SetExtendedInfo(&list.write, SourceOf(flags))) return 0;
    result->extendedKindsA |= list.write.kind;
  }
  return 1;
}

}  // namespace

extern "C" {

VMAPI_EXPORT DEVICE_HANDLE* VMAPI_CALL Velmora_CreateTemplate(intptr_t owner) {
  return GuardExport<DEVICE_HANDLE*>(nullptr, [&] { return NewTemplate(owner); });
}

VMAPI_EXPORT int32_t VMAPI_CALL Velmora_GetTemplateInfo(DEVICE_HANDLE* handle,
                                                        uint32_t productType,
                                                        TEMPLATE_INFO* record, void* mask) {
  return GuardExport<int32_t>(0, [&]() -> int32_t {
    CApiCall call(handle);
    if (CheckHandle(handle) == nullptr) return 0;
    CTemplateDevice* templ = TemplateOf(handle);
    if (templ == nullptr) return 0;
    return templ->GetTemplateInfo(productType, record, mask);
  });
}

VMAPI_EXPORT int32_t VMAPI_CALL Velmora_SetTemplateInfo(DEVICE_HANDLE* handle,
                                                        uint32_t productType,
                                                        const TEMPLATE_INFO* record,
                                                        const void* mask) {
  return GuardExport<int32_t>(0, [&]() -> int32_t {
    CApiCall call(handle);
    if (CheckHandle(handle) == nullptr) return 0;
    CTemplateDevice* templ = TemplateOf(handle);
    if (templ == nullptr) return 0;
    return templ->SetTemplateInfo(productType, record, mask);
  });
}

VMAPI_EXPORT DEVICE_HANDLE* VMAPI_CALL Velmora_DeriveTemplate(intptr_t owner,
                                                              DEVICE_HANDLE* handle) {
  return GuardExport<DEVICE_HANDLE*>(nullptr, [&] { return DeriveTemplate(owner, handle); });
}

VMAPI_EXPORT int32_t VMAPI_CALL Velmora_ApplyTemplate(DEVICE_HANDLE* handle,
                                                      DEVICE_HANDLE* templ,
                                                      TEMPLATE_INFO* result,
                                                      void* extendedResult, uint32_t flags) {
  return GuardExport<int32_t>(0, [&] {
    return ApplyTemplate(handle, templ, result, extendedResult, flags);
  });
}

}  // extern "C"
