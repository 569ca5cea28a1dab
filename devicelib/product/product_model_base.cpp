/*
 * Gives the answers that a version triple alone can supply and moves that triple to and from a
 * data file. Both directions go through the word helpers, so saving and loading keep the same
 * order of major, minor and sub code. The refusal methods turn a version into text, record it on
 * the owner and hand back false, which lets a check return their result directly.
 */
#include "devicelib/product/product_model_base.h"

#include <cstdio>
#include <cstring>

#include "devicelib/base/byte_order.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/stream/data_file.h"
#include "vmapi.h"

bool ReadImageWord(CDataFile& stream, uint16_t& out) {
  uint8_t bytes[2] = {};
  if (!stream.Read(&bytes[0], 1) || !stream.Read(&bytes[1], 1)) return false;
  out = GetU16(bytes);
  return true;
}

bool WriteImageWord(CDataFile& stream, uint16_t value) {
  uint8_t bytes[2];
  PutU16(bytes, value);
  return stream.WriteByte(bytes[0]) && stream.WriteByte(bytes[1]);
}

CProductModelBase::~CProductModelBase() = default;

uint16_t CProductModelBase::GetSubCode() const { return subCode_; }

char CProductModelBase::GetRevisionLetter() const { return 0; }

bool CProductModelBase::GetFirmwareVersionText(char* buffer, uint32_t size) const {
  if (buffer == nullptr) return false;
  char text[16];
  const int length = std::snprintf(text, sizeof text, "%hu.%hu", major_, minor_);
  // snprintf counts without the terminator, so version 1.12 gives length 4 and needs a size of at
  // least 5. The longest text, 65535.65535, takes 12 bytes with its terminator and fits the local
  // buffer.
  if (length < 0 || static_cast<uint32_t>(length) + 1 > size) return false;
  std::memcpy(buffer, text, static_cast<size_t>(length) + 1);
  return true;
}

bool CProductModelBase::RefuseFirmwareVersion() const {
  // Zero-filled because the virtual call below may fail without writing; SetError then still gets
  // a terminated string.
  char text[24] = {};
  GetFirmwareVersionText(text, sizeof text);
  SetError(owner_, VMAPI_ERR_FIRMWARE_VERSION, 0, text);
  return false;
}

bool CProductModelBase::RefuseInitVersion(uint16_t version) const {
  char text[8];
  std::snprintf(text, sizeof text, "%hu", version);
  SetError(owner_, VMAPI_ERR_INIT_VERSION, 0, text);
  return false;
}

uint32_t CProductModelBase::GetProductId() const { return 0; }

bool CProductModelBase::GetCapability(uint32_t code, void* out) const {
  return GetBaseCapability(code, out);
}

// The letter and the sub code are asked through the virtual getters, so a product type's override
// shows here, while the two version words come straight from the fields.
bool CProductModelBase::GetBaseCapability(uint32_t code, void* out) const {
  switch (code) {
    case kCapRevisionLetter: return PutCapability(out, GetRevisionLetter());
    case kCapSubCode: return PutCapability(out, GetSubCode());
    case kCapMajorVersion: return PutCapability(out, major_);
    case kCapMinorVersion: return PutCapability(out, minor_);
    default:
      SetError(owner_, VMAPI_ERR_UNSUPPORTED, 0, nullptr);
      return false;
  }
}

bool CProductModelBase::SetCapability(uint32_t, const void*) { return false; }

bool CProductModelBase::LoadImage(CDataFile& stream) { return LoadImageHeader(stream); }

bool CProductModelBase::SaveImage(CDataFile& stream) { return SaveImageHeader(stream); }

bool CProductModelBase::LoadImageHeader(CDataFile& stream) {
  uint16_t major = 0;
  uint16_t minor = 0;
  uint16_t subCode = 0;
  if (!ReadImageWord(stream, major) || !ReadImageWord(stream, minor) ||
      !ReadImageWord(stream, subCode)) {
    return false;
  }
  major_ = major;
  minor_ = minor;
  subCode_ = subCode;
  return true;
}

bool CProductModelBase::SaveImageHeader(CDataFile& stream) const {
  // Writing stops at the first word that fails, so earlier words may already be in the stream when
  // the answer is false.
  return WriteImageWord(stream, major_) && WriteImageWord(stream, minor_) &&
         WriteImageWord(stream, subCode_);
}
