// The type-4 model's part of a saved device image, after the common version part: the
// hardware version, the readings area size, the clock minutes, the status byte, the clock
// source and seconds, the clock offset and the clock reference (little-endian, byte by
// byte, 44 bytes in all). The year offset and the variant code come back with the next
// decode of the header.
#include "devicelib/base/error_reporting.h"
#include "devicelib/loggers/type4/model.h"
#include "devicelib/stream/data_file.h"

using namespace type4;

bool CModelType4::SaveImage(CDataFile& stream) {
  return SaveImageHeader(stream) && Secondary().SaveImageHeader(stream) &&
         stream.WriteDWord(areaSize_) && stream.WriteDWord(clockMinutes_) &&
         stream.WriteWord(status_) && stream.WriteWord(static_cast<uint16_t>(clockSource_)) &&
         stream.WriteWord(clockSeconds_) && stream.WriteDWord(static_cast<uint32_t>(clockOffset_)) &&
         WriteSystemTime(clockReference_, stream);
}

bool CModelType4::LoadImage(CDataFile& stream) {
  if (!LoadImageHeader(stream) || !Secondary().LoadImageHeader(stream)) return false;
  uint32_t area = 0;
  uint32_t minutes = 0;
  uint16_t status = 0;
  uint16_t source = 0;
  uint16_t seconds = 0;
  uint32_t offset = 0;
  plat::SYSTEMTIME reference{};
  if (!stream.ReadDWord(area) || !stream.ReadDWord(minutes) || !stream.ReadWord(status) ||
      !stream.ReadWord(source) || !stream.ReadWord(seconds) || !stream.ReadDWord(offset) ||
      !ReadSystemTime(reference, stream)) {
    return false;
  }
  // The size decides how much of the image the readings walk covers: only a size the
  // logger can have is taken.
  if ((area != 0 && !SetReadingAreaSize(area)) || LayoutIndex() < 0) {
    SetError(Owner(), VMAPI_ERR_FILE_CORRUPT, area, stream.Path().c_str());
    return false;
  }
  areaSize_ = area;
  clockMinutes_ = minutes & family_a5::kClockMinuteLimit;
  status_ = static_cast<uint8_t>(status);
  clockSource_ = source <= static_cast<uint16_t>(A5ClockSource::kGiven) ? static_cast<A5ClockSource>(source)
                                                                        : A5ClockSource::kLogger;
  clockSeconds_ = seconds;
  clockOffset_ = static_cast<int32_t>(offset);
  clockReference_ = reference;
  yearOffset_ = 0;
  variant_ = 0;
  return true;
}
