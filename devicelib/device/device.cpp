/*
 * Holds the parts a device is built from and gives the device operations their base answers. The
 * family is made from the product type and must exist before the model, which is made from the
 * family's type. Several operations the base cannot perform report VMAPI_ERR_UNSUPPORTED and
 * return 0 or null. Port access goes through the connection holder; when the connection is not one
 * to a device, the holder is left out and the connection checks succeed.
 */
#include "devicelib/device/device.h"

#include <cstring>
#include <new>

#include "devicelib/base/connection.h"
#include "devicelib/transport/connection_holder.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/transport/port.h"
#include "devicelib/product/channel_set.h"
#include "devicelib/product/product_factories.h"
#include "devicelib/product/product_family.h"
#include "devicelib/product/product_model.h"

CDevice::CDevice(CConnection* connection, uint32_t productType)
    : connection_(connection), productType_(productType) {}

// The device owns the channel set, holder, model and family and deletes them here, the channel set
// first while the others still exist. The connection is not deleted.
CDevice::~CDevice() {
  delete channelSet_;
  channelSet_ = nullptr;
  customData_.reset();
  customSize_ = 0;
  delete holder_;
  holder_ = nullptr;
  delete model_;
  model_ = nullptr;
  delete family_;
  family_ = nullptr;
}

// Takes ownership of the holder and deletes the one before it. Passing the current holder again
// must do nothing, or the device would keep a deleted object.
void CDevice::SetHolder(CConnectionHolder* holder) {
  if (holder_ == holder) return;
  delete holder_;
  holder_ = holder;
}

void CDevice::SetFamily(CProductFamily* family) {
  if (family_ == family) return;
  delete family_;
  family_ = family;
}

// ---- base operations ----

int32_t CDevice::CanWrite() { return 1; }

int32_t CDevice::CreateProductFamily() {
  if (productType_ == 0) {
    SetError(connection_, VMAPI_ERR_UNSUPPORTED, 0, nullptr);
    return 0;
  }
  // The leading :: picks the factory function, which the member of the same name would hide. If
  // the factory returns null, the earlier family is still deleted and the device has none.
  SetFamily(::CreateProductFamily(connection_, productType_));
  return family_ != nullptr ? 1 : 0;
}

int32_t CDevice::CreateProductModel() {
  if (family_ == nullptr) return 0;
  uint32_t storedLogger = 0;
  if (model_ != nullptr) {
    // The flag is carried over from the old model to its replacement; a first model gets 0.
    storedLogger = model_->StoredLoggerFlag();
    delete model_;
    model_ = nullptr;
  }
  model_ = ::CreateProductModel(connection_, family_->ProductType());
  if (model_ == nullptr) return 0;
  model_->SetStoredLoggerFlag(storedLogger);
  return 1;
}

int32_t CDevice::ApplyStartRecord(const START_RECORD*) { return 0; }

int32_t CDevice::GetSelectedDataGroup(uint32_t* group) {
  if (group != nullptr) *group = selectedGroup_;
  return 1;
}

int32_t CDevice::GetCurrentReadings(CURRENT_READING*, uint32_t*) {
  SetError(connection_, VMAPI_ERR_UNSUPPORTED, 0, nullptr);
  return 0;
}

CDevice* CDevice::OpenDataGroup(CConnection*, uint32_t, uint32_t, intptr_t) {
  SetError(connection_, VMAPI_ERR_UNSUPPORTED, 0, nullptr);
  return nullptr;
}

int32_t CDevice::ReadIdentity(CMemBlock*, ReadSource) {
  SetError(connection_, VMAPI_ERR_UNSUPPORTED, 0, nullptr);
  return 0;
}

int32_t CDevice::IsIdentified(uint32_t mode) {
  if (model_ == nullptr) return 0;
  return model_->CheckFirmwareVersion(mode) ? 1 : 0;
}

// The base knows group 0 only. Another number is refused and leaves the selection as it was.
int32_t CDevice::SelectDataGroup(uint32_t group) {
  if (group != 0) {
    SetError(connection_, VMAPI_ERR_UNSUPPORTED, 0, nullptr);
    return 0;
  }
  selectedGroup_ = 0;
  return 1;
}

uint16_t CDevice::GetChecksumKind() { return 0; }

int32_t CDevice::ReadStatus(CMemBlock*, ReadSource) {
  SetError(connection_, VMAPI_ERR_UNSUPPORTED, 0, nullptr);
  return 0;
}

uint16_t CDevice::GetStatusFlag() { return 0; }

// ---- connection ----

bool CDevice::IsDeviceConnection() const {
  // The connection is tested first, since its descriptor may be read only from a good one.
  return !IsBadConnection(connection_) && connection_->Descriptor().IsDeviceConnection();
}

// Reports an error when the holder or its port is missing, whereas IsConnectionOpen and
// AcquireConnection return 0 in that case without setting one themselves.
int32_t CDevice::CheckConnection() {
  if (!IsDeviceConnection()) return 1;
  if (holder_ == nullptr || holder_->Port() == nullptr) {
    SetError(connection_, VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return 0;
  }
  return 1;
}

int32_t CDevice::IsConnectionOpen() const {
  if (!IsDeviceConnection()) return 1;
  CPort* port = GetPort();
  return port != nullptr ? port->IsOpen() : 0;
}

int32_t CDevice::AcquireConnection() {
  if (!IsDeviceConnection()) return 1;
  if (holder_ == nullptr) return 0;
  return holder_->Acquire();
}

// Skips the holder under the same conditions as AcquireConnection, so calls made in pairs stay
// balanced for connections without a device.
void CDevice::ReleaseConnection() {
  if (IsDeviceConnection() && holder_ != nullptr) holder_->Release();
}

void CDevice::EndCall() {
  if (IsDeviceConnection() && holder_ != nullptr) holder_->ReleaseAll();
}

CPort* CDevice::GetPort() const { return holder_ != nullptr ? holder_->Port() : nullptr; }

int32_t CDevice::CreateConnection(uint32_t mode, const char* portText) {
  // The old holder is deleted before the new one is made, so the two never exist together; if
  // creation fails, the device has no holder.
  SetHolder(nullptr);
  holder_ = CreateConnectionHolder(connection_, mode, portText);
  return holder_ != nullptr ? 1 : 0;
}

// ---- custom data ----

int32_t CDevice::SetCustomData(const void* bytes, uint32_t length) {
  // A null pointer or a zero length removes the stored data and counts as success.
  if (bytes == nullptr || length == 0) {
    customData_.reset();
    customSize_ = 0;
    return 1;
  }
  std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[length]);
  if (copy == nullptr) {
    SetError(connection_, VMAPI_ERR_OUT_OF_MEMORY, length, nullptr);
    return 0;
  }
  std::memcpy(copy.get(), bytes, length);
  // The old data is replaced only now, after the copy is complete, so running out of memory leaves
  // it in place.
  customData_ = std::move(copy);
  customSize_ = length;
  return 1;
}

uint32_t CDevice::GetCustomData(void* buffer, uint32_t size) const {
  // Without stored data the answer is an empty self-sized record: its size word, 4.
  static const uint8_t kEmpty[4] = {4, 0, 0, 0};
  const uint8_t* source = customData_ != nullptr ? customData_.get() : kEmpty;
  const uint32_t stored = customData_ != nullptr ? customSize_ : 4;
  // Without a buffer the call just tells the size to provide.
  if (buffer == nullptr || size == 0) return stored;
  const uint32_t n = size < stored ? size : stored;
  auto* out = static_cast<uint8_t*>(buffer);
  std::memcpy(out, source, n);
  // With 10 bytes stored, a buffer of 16 gets the 10 and 6 zeros and the result is 10; a buffer of
  // 6 gets the first 6 and the result is 6.
  if (size > n) std::memset(out + n, 0, size - n);
  return n;
}
