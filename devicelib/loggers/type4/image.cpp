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
         SaveClockImage(stream, areaSize_);
}

bool CModelType4::LoadImage(CDataFile& stream) {
  uint32_t area = 0;
  if (!LoadImageHeader(stream) || !Secondary().LoadImageHeader(stream) ||
      !LoadClockImage(stream, area)) {
    return false;
  }
  // The size decides how much of the image the readings walk covers: only a size the
  // logger can have is taken.
  if ((area != 0 && !SetReadingAreaSize(area)) || LayoutIndex() < 0) {
    SetError(Owner(), VMAPI_ERR_FILE_CORRUPT, area, stream.Path().c_str());
    return false;
  }
  areaSize_ = area;
  variant_ = 0;
  return true;
}
