// The type-2 model's part of a saved device image: the two version headers, then the
// resolution, the humidity series flags, the interval, the memory position, the enable
// mask and seven times (the clock reference and the two read times of each counter),
// little-endian and byte by byte.
#include "devicelib/base/byte_order.h"
#include "devicelib/loggers/type2/model.h"
#include "devicelib/stream/data_file.h"

bool CModelType2::SaveImage(CDataFile& stream) {
  uint8_t b[18];
  PutU16(b, resolution_);
  PutU16(b + 2, static_cast<uint16_t>(seriesA_));
  PutU16(b + 4, static_cast<uint16_t>(seriesB_));
  PutU32(b + 6, static_cast<uint32_t>(interval_));
  PutU32(b + 10, static_cast<uint32_t>(position_));
  PutU32(b + 14, enableMask_);
  // Stream failures are recorded by the stream and checked by the file operation.
  if (!SaveImageHeader(stream) || !Secondary().SaveImageHeader(stream)) return true;
  for (uint8_t byte : b) {
    if (!stream.WriteByte(byte)) return true;
  }
  if (!WriteSystemTime(clockReference_, stream)) return true;
  for (const plat::SYSTEMTIME& t : counterLatest_) {
    if (!WriteSystemTime(t, stream)) return true;
  }
  for (const plat::SYSTEMTIME& t : counterPrevious_) {
    if (!WriteSystemTime(t, stream)) return true;
  }
  return true;
}

bool CModelType2::LoadImage(CDataFile& stream) {
  if (!LoadImageHeader(stream) || !Secondary().LoadImageHeader(stream)) return true;
  uint8_t b[18] = {};
  plat::SYSTEMTIME times[7] = {};
  for (uint8_t& byte : b) {
    if (!stream.Read(&byte, 1)) return true;
  }
  for (plat::SYSTEMTIME& t : times) {
    if (!ReadSystemTime(t, stream)) return true;
  }
  stateFlags_ = 0;
  resolution_ = GetU16(b);
  seriesA_ = GetU16(b + 2);
  seriesB_ = GetU16(b + 4);
  interval_ = static_cast<int32_t>(GetU32(b + 6));
  position_ = static_cast<int32_t>(GetU32(b + 10));
  enableMask_ = GetU32(b + 14);
  if (!SupportsRecord(type2::kRecEnableBits)) stateFlags_ |= kStateMaskByIndex;
  if (enableMask_ == 0) enableMask_ = 0xFFFF;
  clockReference_ = times[0];
  for (int k = 0; k < 3; ++k) {
    counterLatest_[k] = times[1 + k];
    counterPrevious_[k] = times[4 + k];
  }
  return true;
}
