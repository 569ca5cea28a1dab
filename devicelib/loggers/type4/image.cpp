// The type-4 model's part of a saved device image, after the common version part: the
// readings area size as the header logger's word, then the clock part (little-endian, byte
// by byte, 44 bytes in all). The year offset and the variant code come back with the next
// decode of the header.
#include "devicelib/base/error_reporting.h"
#include "devicelib/loggers/type4/model.h"
#include "devicelib/stream/data_file.h"

bool CModelType4::TakeImageArea(uint32_t area, CDataFile& stream) {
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
