// The type-3 model's part of a saved device image, after the common version part: the size
// scratch, the clock minutes, the status byte, the clock source and seconds, the clock
// offset and the clock reference (little-endian, byte by byte). The year offset comes back
// with the next decode of the header.
#include "devicelib/loggers/type3/model.h"
#include "devicelib/stream/data_file.h"

bool CModelType3::SaveImage(CDataFile& stream) {
  return SaveImageHeader(stream) && Secondary().SaveImageHeader(stream) &&
         stream.WriteDWord(sizeScratch_) && stream.WriteDWord(clockMinutes_) &&
         stream.WriteWord(status_) && stream.WriteWord(static_cast<uint16_t>(clockSource_)) &&
         stream.WriteWord(clockSeconds_) && stream.WriteDWord(static_cast<uint32_t>(clockOffset_)) &&
         WriteSystemTime(clockReference_, stream);
}

bool CModelType3::LoadImage(CDataFile& stream) {
  if (!LoadImageHeader(stream) || !Secondary().LoadImageHeader(stream)) return false;
  uint32_t scratch = 0;
  uint32_t minutes = 0;
  uint16_t status = 0;
  uint16_t source = 0;
  uint16_t seconds = 0;
  uint32_t offset = 0;
  plat::SYSTEMTIME reference{};
  if (!stream.ReadDWord(scratch) || !stream.ReadDWord(minutes) || !stream.ReadWord(status) ||
      !stream.ReadWord(source) || !stream.ReadWord(seconds) || !stream.ReadDWord(offset) ||
      !ReadSystemTime(reference, stream)) {
    return false;
  }
  sizeScratch_ = scratch;
  clockMinutes_ = minutes;
  status_ = static_cast<uint8_t>(status);
  clockSource_ = source <= static_cast<uint16_t>(A5ClockSource::kGiven) ? static_cast<A5ClockSource>(source)
                                                                        : A5ClockSource::kLogger;
  clockSeconds_ = seconds;
  clockOffset_ = static_cast<int32_t>(offset);
  clockReference_ = reference;
  yearOffset_ = 0;
  return true;
}
