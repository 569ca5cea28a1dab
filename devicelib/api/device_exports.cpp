// Exports of device functions: each checks its handle and the caller's record sizes,
// builds the internal request where one is needed and hands the work to one operation
// of the handle's device object, which records its own failures.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "devicelib/base/api_records.h"
#include "devicelib/base/connection.h"
#include "devicelib/device/device.h"
#include "devicelib/device/device_handle.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/base/export_guard.h"
#include "devicelib/device/handle_checks.h"
#include "devicelib/product/product_model.h"
#include "vmapi.h"

namespace {

// Extended-information items are 24-bit numbers.
constexpr uint32_t kExtendedItemLimit = 0x1000000;

// The length rule of the password exports: low 16 bits all set mean "the text's length".
int32_t ResolveTextLength(const char* text, uint32_t length) {
  // The test looks at the low half alone: 0xFFFF, 0xFFFFFFFF and 0x5FFFF all ask for the text's
  // own length. Another value is passed on whole, so 5 stays 5 and 0x10005 stays 65,541.
  if ((length & VMAPI_TEXT_LENGTH_AUTO) == VMAPI_TEXT_LENGTH_AUTO) {
    return BoundedPasswordLength(text);
  }
  return static_cast<int32_t>(length);
}

// A caller's record that cannot hold the fields of its smallest form: nothing of it is
// read or written.
template <typename Record>
bool TooSmall(const Record* record, uint32_t minimum) {
  // A null record passes, because it means the caller did not ask for that part. For the others
  // the size field is read before anything else, so the caller has to fill it in before the call.
  return record != nullptr && record->size < minimum;
}

// The sizes of every record of an information call, checked before any field is read.
bool InfoRecordsFit(const GENERAL_INFO* general, const LOGGING_INFO* logging,
                    const READINGS_INFO* readingsInfo, uint16_t channelCount,
                    const CHANNEL_RECORD* channels, const DISPLAY_INFO* display,
                    const EXTENDED_INFO* extended) {
  // The extended record needs room for its header alone at this point. The general record is
  // measured against its old, smaller form, so callers built with that form are still served.
  if (TooSmall(general, GENERAL_INFO_OLD_SIZE) || TooSmall(logging, LOGGING_INFO_MIN_SIZE) ||
      TooSmall(readingsInfo, READINGS_INFO_SIZE) || TooSmall(display, DISPLAY_INFO_SIZE) ||
      TooSmall(extended, EXTENDED_INFO_HEADER_SIZE)) {
    return false;
  }
  // Records are tested in ascending order, so those in front of record i have already passed the
  // minimum when SkipSizedRecords is asked for it. A null array ends the loop at once and counts
  // as fitting.
  for (uint16_t i = 0; channels != nullptr && i < channelCount; ++i) {
    const auto* record = static_cast<const CHANNEL_RECORD*>(SkipSizedRecords(channels, i));
    if (record->size < CHANNEL_RECORD_SIZE) return false;
  }
  return true;
}

// Programming takes only finite values: a NaN or an infinity has no code in any device.
bool ValuesFinite(uint16_t channelCount, const CHANNEL_RECORD* channels,
                  const DISPLAY_INFO* display) {
  // Relies on InfoRecordsFit having passed with the same count, since the fields are read here
  // without another look at the record sizes.
  for (uint16_t i = 0; channels != nullptr && i < channelCount; ++i) {
    const auto* record = static_cast<const CHANNEL_RECORD*>(SkipSizedRecords(channels, i));
    for (const MEASUREMENT_BLOCK& block : record->blocks) {
      // Each block of a record is examined, whatever the device makes of it, so one NaN in a block
      // the caller left unfilled refuses the whole call. Callers should therefore start from
      // zeroed records.
      const double values[] = {block.alarmA,     block.alarmB,       block.lowLimit,
                               block.highLimit,  block.alarmC,       block.rangeCLow,
                               block.rangeCHigh, block.rangeDLow,    block.rangeDHigh,
                               block.lowThreshold, block.highThreshold, block.rangeFLow,
                               block.rangeFHigh};
      for (double v : values) {
        if (!std::isfinite(v)) return false;
      }
    }
  }
  if (display != nullptr) {
    const double values[] = {display->value1, display->value2, display->value3};
    for (double v : values) {
      if (!std::isfinite(v)) return false;
    }
  }
  return true;
}

// Runs one information operation (get or set) with a request built from the export's
// arguments.
template <typename Operation>
int32_t RunInfo(DEVICE_HANDLE* handle, GENERAL_INFO* general, LOGGING_INFO* logging,
                READINGS_INFO* readingsInfo, uint32_t channelCount, CHANNEL_RECORD* channels,
                DISPLAY_INFO* display, EXTENDED_INFO* extended, bool programming, Operation operation) {
  // The checks build on one another: the handle, then the number of channels, the record sizes
  // and, for programming, the values. The device sees the request only after they have passed, so
  // a refused call has changed nothing in the caller's records.
  CApiCall call(handle);
  // This must come before the clamp below, which reads handle->device. With a device of two
  // channels, a count of 0x10005 is first cut to 5 and then to 2, so records three to five are not
  // looked at.
  if (CheckDeviceHandle(handle, programming) == nullptr) return 0;
  // No record beyond the device's channels is touched, whatever count the caller gives:
  // neither here nor by the device, which fills the records of its channels.
  const auto count = std::min(static_cast<uint16_t>(channelCount & 0xFFFF),
                              handle->device->InfoChannelCount());
  if (!InfoRecordsFit(general, logging, readingsInfo, count, channels, display, extended)) {
    RecordHandleError(handle, VMAPI_ERR_PARAMETER);
    return 0;
  }
  // A reading call skips this test, because the values in its records are about to be overwritten
  // and may hold anything.
  if (programming && !ValuesFinite(count, channels, display)) {
    RecordHandleError(handle, VMAPI_ERR_BAD_TIMES);
    return 0;
  }
  // The braces give each field a defined start value. The nothrow form turns a lack of memory into
  // a recorded error with the size that was wanted.
  auto* request = new (std::nothrow) INFO_REQUEST{};
  if (request == nullptr) {
    RecordHandleError(handle, VMAPI_ERR_OUT_OF_MEMORY, INFO_REQUEST_SIZE64);
    return 0;
  }
  // The request borrows the caller's pointers, so the device works directly on the caller's
  // records and there is nothing to copy back afterwards. Parts the caller left out stay null.
  request->general = general;
  request->logging = logging;
  request->readingsInfo = readingsInfo;
  // The device gets the clamped count, the same one the size and value checks ran with; passing
  // the caller's number would reach records nobody has checked.
  request->channelCount = count;
  request->channels = channels;
  request->display = display;
  request->extended = extended;
  const int32_t result = operation(handle->device, request);
  delete request;
  return result;
}

// A plain readings request must have room for every field the device fills.
bool ReadingsRequestTooSmall(DEVICE_HANDLE* handle, const READINGS_REQUEST* request) {
  // A null request is not refused here but handed on, so the device decides about it.
  if (request != nullptr && request->size < READINGS_REQUEST_SIZE64) {
    RecordHandleError(handle, VMAPI_ERR_PARAMETER);
    return true;
  }
  return false;
}

}  // namespace

int32_t VMAPI_CALL Velmora_GetAboutInfo(DEVICE_HANDLE* handle, ABOUT_INFO* record,
                                        uint32_t flags) {
  return GuardExport<int32_t>(0, [&] {
    CApiCall call(handle);
    if (CheckDeviceHandle(handle) == nullptr) return 0;
    // The size is tested only when there is a record; a null one goes on to the device.
    if (record != nullptr && record->size < ABOUT_INFO_SIZE) {
      RecordHandleError(handle, VMAPI_ERR_PARAMETER);
      return 0;
    }
    return handle->device->GetAboutInfo(record, SourceOf(flags));
  });
}

int32_t VMAPI_CALL Velmora_GetVersionInfo(DEVICE_HANDLE* handle, VERSION_INFO* record) {
  return GuardExport<int32_t>(0, [&] {
    CApiCall call(handle);
    if (CheckDeviceHandle(handle) == nullptr) return 0;
    if (record != nullptr) {
      if (record->size < VERSION_INFO_SIZE) {
        RecordHandleError(handle, VMAPI_ERR_PARAMETER);
        return 0;
      }
      // The product type is filled in from the model before the device is asked, so it may be set
      // even when the call then returns 0. For a device without a model this step leaves the field
      // alone.
      if (CProductModel* model = handle->device->Model()) {
        record->productType = model->GetProductType();
      }
    }
    return handle->device->GetVersionInfo(record, 0);
  });
}

int32_t VMAPI_CALL Velmora_GetInfo(DEVICE_HANDLE* handle, GENERAL_INFO* general,
                                   LOGGING_INFO* logging, READINGS_INFO* readingsInfo,
                                   uint32_t channelCount, CHANNEL_RECORD* channels,
                                   DISPLAY_INFO* display, EXTENDED_INFO* extended,
                                   uint32_t flags) {
  return GuardExport<int32_t>(0, [&] {
    // Passing false for programming leaves out the test for finite values. The lambda carries the
    // flags, which RunInfo does not need, to the device operation.
    return RunInfo(handle, general, logging, readingsInfo, channelCount, channels, display,
                   extended, false, [flags](CDevice* device, INFO_REQUEST* request) {
                     return device->GetInfo(request, SourceOf(flags));
                   });
  });
}

int32_t VMAPI_CALL Velmora_SetInfo(DEVICE_HANDLE* handle, GENERAL_INFO* general,
                                   LOGGING_INFO* logging, READINGS_INFO* readingsInfo,
                                   uint32_t channelCount, CHANNEL_RECORD* channels,
                                   DISPLAY_INFO* display, EXTENDED_INFO* extended,
                                   uint32_t flags) {
  return GuardExport<int32_t>(0, [&] {
    // Passing true makes the handle check a programming one and has the values tested before the
    // device is given anything to write.
    return RunInfo(handle, general, logging, readingsInfo, channelCount, channels, display,
                   extended, true, [flags](CDevice* device, INFO_REQUEST* request) {
                     return device->SetInfo(request, SourceOf(flags));
                   });
  });
}

namespace {

// The request record of an extended-information call; null, with the error recorded,
// when memory runs out.
std::unique_ptr<EXTENDED_REQUEST> NewExtendedRequest(DEVICE_HANDLE* handle, uint32_t productType,
                                                     uint32_t kind, uint32_t item, void* buffer,
                                                     uint32_t bufferSize) {
  // Value-initialising the request matters for the two results read back by
  // Velmora_GetExtendedInfo: if the device stops before setting them, the caller still gets
  // defined values.
  std::unique_ptr<EXTENDED_REQUEST> request(new (std::nothrow) EXTENDED_REQUEST{});
  if (request == nullptr) {
    RecordHandleError(handle, VMAPI_ERR_OUT_OF_MEMORY, EXTENDED_REQUEST_SIZE64);
    return nullptr;
  }
  request->productType = productType;
  request->kind = kind;
  request->item = item;
  request->buffer = buffer;
  request->bufferSize = bufferSize;
  return request;
}

}  // namespace

int32_t VMAPI_CALL Velmora_GetExtendedInfo(DEVICE_HANDLE* handle, uint32_t productType,
                                           uint32_t kind, uint32_t item, void* buffer,
                                           uint32_t bufferSize, uint32_t* sizeNeeded,
                                           uint32_t* secondResult, uint32_t flags) {
  return GuardExport<int32_t>(0, [&] {
    CApiCall call(handle);
    if (CheckDeviceHandle(handle) == nullptr) return 0;
    // A read takes items 1 to 0xFFFFFF; 0 and 0x1000000 are both refused before a request is made.
    if (item == 0 || item >= kExtendedItemLimit) {
      RecordHandleError(handle, VMAPI_ERR_UNSUPPORTED);
      return 0;
    }
    std::unique_ptr<EXTENDED_REQUEST> request =
        NewExtendedRequest(handle, productType, kind, item, buffer, bufferSize);
    if (request == nullptr) return 0;
    const int32_t result =
        handle->device->GetExtendedInfo(request.get(), SourceOf(flags));
    // Both results are copied out whether or not the device succeeded, so a caller whose buffer
    // was too small can look at the size the device reported. After the early returns above they
    // keep the caller's values, so the caller should set them beforehand.
    if (sizeNeeded != nullptr) *sizeNeeded = request->sizeNeeded;
    if (secondResult != nullptr) *secondResult = request->secondResult;
    return result;
  });
}

int32_t VMAPI_CALL Velmora_SetExtendedInfo(DEVICE_HANDLE* handle, uint32_t productType,
                                           uint32_t kind, uint32_t item, const void* buffer,
                                           uint32_t bufferSize, uint32_t secondValue,
                                           uint32_t flags) {
  return GuardExport<int32_t>(0, [&] {
    CApiCall call(handle);
    if (CheckDeviceHandle(handle, true) == nullptr) return 0;
    // Item 0 is a valid target of a write.
    if (item >= kExtendedItemLimit) {
      RecordHandleError(handle, VMAPI_ERR_UNSUPPORTED);
      return 0;
    }
    // The device only reads the caller's bytes on a write.
    std::unique_ptr<EXTENDED_REQUEST> request = NewExtendedRequest(
        handle, productType, kind, item, const_cast<void*>(buffer), bufferSize);
    if (request == nullptr) return 0;
    // On a write this field carries a value to the device, where a read uses it for a result.
    // Nothing is copied back to the caller afterwards.
    request->secondResult = secondValue;
    const int32_t result =
        handle->device->SetExtendedInfo(request.get(), SourceOf(flags));
    return result;
  });
}

int32_t VMAPI_CALL Velmora_GetReadings(DEVICE_HANDLE* handle, READINGS_REQUEST* request,
                                       uint32_t channel, uint32_t first, uint32_t last,
                                       uint32_t flags) {
  return GuardExport<int32_t>(0, [&] {
    CApiCall call(handle);
    if (CheckDeviceHandle(handle) == nullptr) return 0;
    if (ReadingsRequestTooSmall(handle, request)) return 0;
    // This form asks by range, and the -1 in the place of the count says that no count is given.
    // The casts keep the bit pattern, so a last index of 0xFFFFFFFF, as in a full download,
    // reaches the device as -1. The channel is cut to 16 bits: 0x10001 becomes 1.
    return handle->device->GetReadings(READING_KIND_VALUES, request,
                                       static_cast<uint16_t>(channel),
                                       static_cast<int32_t>(first), static_cast<int32_t>(last),
                                       -1, SourceOf(flags));
  });
}

int32_t VMAPI_CALL Velmora_GetRecentReadings(DEVICE_HANDLE* handle, READINGS_REQUEST* request,
                                             uint32_t channel, uint32_t count, uint32_t flags) {
  return GuardExport<int32_t>(0, [&] {
    CApiCall call(handle);
    if (CheckDeviceHandle(handle) == nullptr) return 0;
    if (ReadingsRequestTooSmall(handle, request)) return 0;
    // The counterpart of the range form: first and last are both -1 and the count is set, which is
    // how GetReadings on the device tells the two apart. A count above 0x7FFFFFFF would arrive as
    // a negative number.
    return handle->device->GetReadings(READING_KIND_VALUES, request,
                                       static_cast<uint16_t>(channel), -1, -1,
                                       static_cast<int32_t>(count), SourceOf(flags));
  });
}

// The kind decides what the untyped request points to, so its size is not tested here and the
// check for plain requests is not used, not even for READING_KIND_VALUES. The device has to judge
// the record.
int32_t VMAPI_CALL Velmora_GetReadingsEx(DEVICE_HANDLE* handle, uint32_t kind, void* request,
                                         uint32_t channel, uint32_t first, uint32_t last,
                                         uint32_t flags) {
  return GuardExport<int32_t>(0, [&] {
    CApiCall call(handle);
    if (CheckDeviceHandle(handle) == nullptr) return 0;
    // Any result other than 0 becomes 1, whereas Velmora_GetReadings returns the device's result
    // unchanged. The number of readings has to be taken from the request.
    return handle->device->GetReadings(kind, request, static_cast<uint16_t>(channel),
                                       static_cast<int32_t>(first), static_cast<int32_t>(last),
                                       -1, SourceOf(flags)) != 0
               ? 1
               : 0;
  });
}

int32_t VMAPI_CALL Velmora_GetRecentReadingsEx(DEVICE_HANDLE* handle, uint32_t kind,
                                               void* request, uint32_t channel, uint32_t count,
                                               uint32_t flags) {
  return GuardExport<int32_t>(0, [&] {
    CApiCall call(handle);
    if (CheckDeviceHandle(handle) == nullptr) return 0;
    // Asks by count, with -1 for both ends of the range as in Velmora_GetRecentReadings, and
    // reduces the result to 1 or 0.
    return handle->device->GetReadings(kind, request, static_cast<uint16_t>(channel), -1, -1,
                                       static_cast<int32_t>(count),
                                       SourceOf(flags)) != 0
               ? 1
               : 0;
  });
}

int32_t VMAPI_CALL Velmora_GetCurrentReadings(DEVICE_HANDLE* handle, CURRENT_READING* readings,
                                              uint32_t* channelMask) {
  return GuardExport<int32_t>(0, [&] {
    CApiCall call(handle);
    if (CheckDeviceHandle(handle) == nullptr) return 0;
    // Both pointers go to the device without a check, and no flags choose a source as in the calls
    // for stored readings.
    return handle->device->GetCurrentReadings(readings, channelMask) != 0 ? 1 : 0;
  });
}

int32_t VMAPI_CALL Velmora_HasPassword(DEVICE_HANDLE* handle) {
  // Failure is -1 here, both in the guard and for a refused handle, because 0 is itself an answer
  // the device can give. Callers must not test the result for nonzero alone.
  return GuardExport<int32_t>(-1, [&] {
    CApiCall call(handle);
    if (CheckDeviceHandle(handle) == nullptr) return -1;
    return static_cast<int32_t>(handle->device->HasPassword());
  });
}

int32_t VMAPI_CALL Velmora_PasswordCount(DEVICE_HANDLE* handle) {
  return GuardExport<int32_t>(0, [&] {
    CApiCall call(handle);
    if (CheckDeviceHandle(handle) == nullptr) return 0;
    // Despite the name, the caller learns only whether the count is nonzero: a device count of 3
    // comes back as 1.
    return handle->device->PasswordCount() != 0 ? 1 : 0;
  });
}

int32_t VMAPI_CALL Velmora_PasswordProtection(DEVICE_HANDLE* handle, PASSWORD_INFO* record,
                                              uint32_t number) {
  return GuardExport<int32_t>(0, [&] {
    CApiCall call(handle);
    if (CheckDeviceHandle(handle) == nullptr) return 0;
    // A null record is an error at this level, unlike in the about and version calls, which pass
    // it on.
    if (record == nullptr) {
      RecordHandleError(handle, VMAPI_ERR_PARAMETER);
      return 0;
    }
    return handle->device->PasswordProtection(record, number);
  });
}

int32_t VMAPI_CALL Velmora_ConfirmPassword(DEVICE_HANDLE* handle, const char* text,
                                           uint32_t length, uint32_t levels) {
  return GuardExport<int32_t>(0, [&] {
    CApiCall call(handle);
    if (CheckDeviceHandle(handle) == nullptr) return 0;
    // The length rule is applied after the handle check, so the text is not touched for a refused
    // handle. Levels are cut to 16 bits.
    return handle->device->ConfirmPassword(text, ResolveTextLength(text, length),
                                           static_cast<uint16_t>(levels));
  });
}

int32_t VMAPI_CALL Velmora_SetPassword(DEVICE_HANDLE* handle, const char* text, uint32_t length,
                                       uint32_t levels, uint32_t flags) {
  return GuardExport<int32_t>(0, [&] {
    CApiCall call(handle);
    if (CheckDeviceHandle(handle, true) == nullptr) return 0;
    // The flags go to the device as they are, without the conversion to a read source that the
    // information calls make.
    return handle->device->SetPassword(text, ResolveTextLength(text, length),
                                       static_cast<uint16_t>(levels), flags);
  });
}

int32_t VMAPI_CALL Velmora_GetPassword(DEVICE_HANDLE* handle, char* buffer, uint32_t size,
                                       uint32_t levels) {
  return GuardExport<int32_t>(0, [&] {
    CApiCall call(handle);
    if (CheckDeviceHandle(handle) == nullptr) return 0;
    // The size is cut to 16 bits, so 0x10000 becomes 0 and 0x10010 becomes 16. The source is
    // fixed, as this export has no flags with which the caller could choose another.
    return handle->device->GetPassword(buffer, static_cast<uint16_t>(size & 0xFFFF),
                                       static_cast<uint16_t>(levels), ReadSource::kImages);
  });
}

int32_t VMAPI_CALL Velmora_LogOn(DEVICE_HANDLE* handle, intptr_t a, intptr_t b) {
  return GuardExport<int32_t>(0, [&] {
    CApiCall call(handle);
    if (CheckDeviceHandle(handle) == nullptr) return 0;
    // Only the low half of the result is returned, so a device result of 0x10000 reads as 0 and
    // one of 0x10001 as 1.
    return handle->device->LogOn(a, b) & 0xFFFF;
  });
}

int32_t VMAPI_CALL Velmora_GetCustomData(DEVICE_HANDLE* handle, void* buffer, uint32_t size) {
  return GuardExport<int32_t>(0, [&] {
    CApiCall call(handle);
    if (CheckDeviceHandle(handle) == nullptr) return 0;
    // The device's number is returned unreduced, in contrast to Velmora_SetCustomData, which
    // answers 1 or 0.
    return static_cast<int32_t>(handle->device->GetCustomData(buffer, size));
  });
}

int32_t VMAPI_CALL Velmora_SetCustomData(DEVICE_HANDLE* handle, const void* data,
                                         uint32_t length) {
  return GuardExport<int32_t>(0, [&] {
    CApiCall call(handle);
    if (CheckDeviceHandle(handle) == nullptr) return 0;
    return handle->device->SetCustomData(data, length) != 0 ? 1 : 0;
  });
}

int32_t VMAPI_CALL Velmora_GetDataGroup(DEVICE_HANDLE* handle, DEVICE_HANDLE** out,
                                        uint32_t group, intptr_t a, intptr_t b) {
  return GuardExport<int32_t>(0, [&] {
    // Without a place for the new handle nothing is started. Once there is one, it is set to null
    // before the handle is even checked, so the caller finds null after every failure that
    // follows.
    if (out == nullptr) return 0;
    *out = nullptr;
    CApiCall call(handle);
    if (CheckDeviceHandle(handle) == nullptr) return 0;
    // The group gets a connection of its own with the same owner, so the new handle can be closed
    // without taking the first handle's connection along. Until it is attached below, each failure
    // path here has to delete it.
    auto* connection = new (std::nothrow) CConnection(handle->owner);
    if (connection == nullptr) return 0;
    // Groups are numbered from 0 here and from 1 in the reader.
    CDevice* device = handle->device->OpenDataGroup(connection, group + 1,
                                                    static_cast<uint32_t>(a), b);
    // No device was made, so the connection is the one object to release.
    if (device == nullptr) {
      delete connection;
      return 0;
    }
    DEVICE_HANDLE* opened = CreateDeviceHandle(handle->owner);
    VERSION_INFO version{};
    // The size is set before the call because the record's size tells how much of it may be
    // filled.
    version.size = VERSION_INFO_SIZE;
    // The handle is tested first, so the version is not read when there is no handle to put the
    // device in. The version call also serves as a trial: a device that cannot give its version is
    // not handed out.
    if (opened == nullptr || device->GetVersionInfo(&version, 0) == 0) {
      // The device goes before the connection it was opened with. The new handle has had neither
      // attached yet, so closing it cannot release them a second time.
      delete device;
      delete connection;
      if (opened != nullptr) CloseDeviceHandle(opened);
      return 0;
    }
    opened->productType = static_cast<uint16_t>(version.productType & 0xFFFF);
    // A device without a model is still accepted; the flag is then simply not set.
    if (CProductModel* model = device->Model()) model->SetStoredLoggerFlag(1);
    // From here the new handle owns the device and the connection, and the caller releases them by
    // closing it with Velmora_CloseDevice, separately from the handle the group came from.
    opened->device = device;
    opened->connection = connection;
    CONNECTION_DESCRIPTOR& descriptor = connection->Descriptor();
    // The kind marks the connection as a data group, and port, mode and port text are emptied
    // because no serial port stands behind it. The handle is published only after this, so the
    // caller does not see it half set up.
    descriptor.kind = kConnectionDataGroup;
    descriptor.port = 0;
    descriptor.mode = 0;
    descriptor.portText.clear();
    *out = opened;
    return 1;
  });
}
