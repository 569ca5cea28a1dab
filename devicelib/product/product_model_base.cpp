#include "devicelib/product/product_model_base.h"

#include <cstdio>
#include <cstring>

#include "devicelib/base/error_reporting.h"
#include "devicelib/stream/data_file.h"
#include "vmapi.h"

namespace {

// A u16 as two single-byte transfers, low byte first.
bool ReadHalf(CDataFile& stream, uint16_t& out) {
  uint8_t low = 0;
  uint8_t high = 0;
  if (!stream.Read(&low, 1) || !stream.Read(&high, 1)) return false;
  out = static_cast<uint16_t>(low | (high << 8));
  return true;
}

bool WriteHalf(CDataFile& stream, uint16_t value) {
  return stream.WriteByte(static_cast<uint8_t>(value & 0xFF)) &&
         stream.WriteByte(static_cast<uint8_t>(value >> 8));
}

template <typename T>
void Put(void* out, T value) {
  if (out != nullptr) std::memcpy(out, &value, sizeof value);
}

}  // namespace

CProductModelBase::~CProductModelBase() = default;

uint16_t CProductModelBase::GetSubCode() const { return subCode_; }

char CProductModelBase::GetRevisionLetter() const { return 0; }

bool CProductModelBase::GetFirmwareVersionText(char* buffer, uint32_t size) const {
  if (buffer == nullptr) return false;
  char text[16];
  const int length = std::snprintf(text, sizeof text, "%hu.%hu", major_, minor_);
  if (length < 0 || static_cast<uint32_t>(length) + 1 > size) return false;
  std::memcpy(buffer, text, static_cast<size_t>(length) + 1);
  return true;
}

uint32_t CProductModelBase::GetProductId() const { return 0; }

bool CProductModelBase::GetCapability(uint32_t code, void* out) const {
  return GetBaseCapability(code, out);
}

bool CProductModelBase::GetBaseCapability(uint32_t code, void* out) const {
  switch (code) {
    case kCapRevisionLetter:
      Put<char>(out, GetRevisionLetter());
      return true;
    case kCapSubCode:
      Put<uint16_t>(out, GetSubCode());
      return true;
    case kCapMajorVersion:
      Put<uint16_t>(out, major_);
      return true;
    case kCapMinorVersion:
      Put<uint16_t>(out, minor_);
      return true;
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
  if (!ReadHalf(stream, major) || !ReadHalf(stream, minor) || !ReadHalf(stream, subCode)) {
    return false;
  }
  major_ = major;
  minor_ = minor;
  subCode_ = subCode;
  return true;
}

bool CProductModelBase::SaveImageHeader(CDataFile& stream) const {
  return WriteHalf(stream, major_) && WriteHalf(stream, minor_) && WriteHalf(stream, subCode_);
}
