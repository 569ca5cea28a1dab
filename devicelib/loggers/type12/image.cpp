// The type-12 model's part of a saved device image: the two version headers, the clock
// state and the identity the model learnt (35 bytes, little-endian, byte by byte). The
// status byte and the radio code come back with the next decode.
#include "devicelib/stream/data_file.h"
#include "devicelib/loggers/type12/model.h"

namespace {

bool WriteU16(CDataFile& stream, uint16_t v) {
  return stream.WriteByte(static_cast<uint8_t>(v)) && stream.WriteByte(static_cast<uint8_t>(v >> 8));
}

bool ReadBytes(CDataFile& stream, uint8_t* out, size_t n) { return stream.Read(out, n); }

}  // namespace

bool CModelType12::SaveImage(CDataFile& stream) {
  const uint32_t offset = static_cast<uint32_t>(clockOffset_);
  // Stream failures are recorded by the stream and checked by the file operation.
  SaveImageHeader(stream) && Secondary().SaveImageHeader(stream) && WriteU16(stream, clockSource_) &&
      WriteU16(stream, static_cast<uint16_t>(offset)) && WriteU16(stream, static_cast<uint16_t>(offset >> 16)) &&
      stream.WriteByte(variant_) && stream.WriteByte(identity2_) && stream.WriteByte(hardwareFlag_) &&
      WriteSystemTime(clockReference_, stream);
  return true;
}

bool CModelType12::LoadImage(CDataFile& stream) {
  if (!LoadImageHeader(stream) || !Secondary().LoadImageHeader(stream)) return true;
  uint8_t b[9] = {};
  plat::SYSTEMTIME reference{};
  if (!ReadBytes(stream, b, sizeof b) || !ReadSystemTime(reference, stream)) return true;
  clockSource_ = static_cast<uint16_t>(b[0] | b[1] << 8);
  clockOffset_ = static_cast<int32_t>(b[2] | uint32_t{b[3]} << 8 | uint32_t{b[4]} << 16 | uint32_t{b[5]} << 24);
  variant_ = b[6];
  identity2_ = b[7];
  hardwareFlag_ = b[8];
  clockReference_ = reference;
  return true;
}
