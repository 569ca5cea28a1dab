// The type-15 model's part of a saved device image (little-endian): the firmware version,
// the base part, the clock-read time, the radio band, the rate mask, the negotiated rate
// and the identity word. The block limit and the clock offset belong to a live line and
// are not kept; the directory is in the image's own blocks.
#include "devicelib/base/byte_order.h"
#include "devicelib/readers/type15/model.h"
#include "devicelib/stream/data_file.h"

bool CModelType15::SaveImage(CDataFile& stream) {
  return SaveImageHeader(stream) && Secondary().SaveImageHeader(stream) &&
         WriteSystemTime(clockRead_, stream) && stream.WriteWord(band_) && stream.WriteDWord(link_.Mask()) &&
         stream.WriteDWord(link_.NegotiatedRate()) && stream.WriteDWord(identity_);
}

bool CModelType15::LoadImage(CDataFile& stream) {
  if (!LoadImageHeader(stream) || !Secondary().LoadImageHeader(stream)) return false;
  plat::SYSTEMTIME clockRead{};
  uint8_t band[2] = {};
  uint32_t mask = 0;
  uint32_t rate = 0;
  uint32_t identity = 0;
  if (!ReadSystemTime(clockRead, stream) || !stream.Read(band, sizeof band) ||
      !stream.ReadDWord(mask) || !stream.ReadDWord(rate) || !stream.ReadDWord(identity)) {
    return false;
  }
  clockRead_ = clockRead;
  band_ = GetU16(band);
  link_.RestoreNegotiation(mask, rate);
  identity_ = identity;
  return true;
}
