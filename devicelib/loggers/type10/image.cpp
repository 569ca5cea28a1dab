// The type-10 model's part of a saved device image (45 bytes, little-endian): the
// firmware and initialisation versions, the model flags and status byte, the resolution
// code, the clock's source, offset and reception time, and the ring's capacity and next
// write index.
#include "devicelib/base/byte_order.h"
#include "devicelib/loggers/type10/model.h"
#include "devicelib/stream/data_file.h"

namespace {

constexpr size_t kStateBytes = 2 + 2 + 1 + 2 + 4 + 4 + 4;

}  // namespace

bool CModelType10::SaveImage(CDataFile& stream) {
  uint8_t b[kStateBytes];
  PutLE(b, 2, modelFlags_);
  PutLE(b + 2, 2, status_);
  b[4] = resolution_;
  PutLE(b + 5, 2, timeSource_);
  PutLE(b + 7, 4, capacity_);
  PutLE(b + 11, 4, nextIndex_);
  PutLE(b + 15, 4, static_cast<uint32_t>(clockOffset_));
  // Stream failures are recorded by the stream and checked by the file operation.
  SaveImageHeader(stream) && Secondary().SaveImageHeader(stream) && stream.Write(b, sizeof b) &&
      WriteSystemTime(receptionTime_, stream);
  return true;
}

bool CModelType10::LoadImage(CDataFile& stream) {
  if (!LoadImageHeader(stream) || !Secondary().LoadImageHeader(stream)) return false;
  uint8_t b[kStateBytes] = {};
  plat::SYSTEMTIME reception{};
  stream.Read(b, sizeof b);
  ReadSystemTime(reception, stream);
  modelFlags_ = static_cast<uint16_t>(GetLE(b, 2));
  status_ = static_cast<uint8_t>(GetLE(b + 2, 2));
  resolution_ = b[4];
  timeSource_ = static_cast<uint16_t>(GetLE(b + 5, 2));
  capacity_ = GetLE(b + 7, 4);
  nextIndex_ = GetLE(b + 11, 4);
  clockOffset_ = static_cast<int32_t>(GetLE(b + 15, 4));
  receptionTime_ = reception;
  return true;
}
