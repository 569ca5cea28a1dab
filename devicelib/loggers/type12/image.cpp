// The type-12 model's part of a saved device image: the two version headers, the clock
// state and the identity the model learnt (35 bytes, little-endian, byte by byte). The
// status byte and the radio code come back with the next decode.
#include "devicelib/base/byte_order.h"
#include "devicelib/stream/data_file.h"
#include "devicelib/loggers/type12/model.h"

bool CModelType12::SaveImage(CDataFile& stream) {
  const uint32_t offset = static_cast<uint32_t>(clockOffset_);
  // Stream failures are recorded by the stream and checked by the file operation.
  SaveImageHeader(stream) && Secondary().SaveImageHeader(stream) &&
      WriteImageWord(stream, clockSource_) &&
      stream.WriteDWord(offset) && stream.WriteByte(variant_) &&
      stream.WriteByte(identity2_) && stream.WriteByte(hardwareFlag_) &&
      WriteSystemTime(clockReference_, stream);
  return true;
}

bool CModelType12::LoadImage(CDataFile& stream) {
  if (!LoadImageHeader(stream) || !Secondary().LoadImageHeader(stream)) return true;
  uint8_t b[9] = {};
  plat::SYSTEMTIME reference{};
  if (!stream.Read(b, sizeof b) || !ReadSystemTime(reference, stream)) return true;
  clockSource_ = GetU16(b);
  clockOffset_ = static_cast<int32_t>(GetU32(b + 2));
  variant_ = b[6];
  identity2_ = b[7];
  hardwareFlag_ = b[8];
  clockReference_ = reference;
  return true;
}
