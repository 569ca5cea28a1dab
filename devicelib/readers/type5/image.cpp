// The reader model's part of a saved device image: the two version headers, then the
// hardware code and whether the version was read from a configuration block (two 16-bit
// values, low byte first). The used data length and the memory option come back with the
// next information read.
#include "devicelib/readers/type5/model.h"
#include "devicelib/stream/data_file.h"

bool CReaderModel::SaveImage(CDataFile& stream) {
  // Stream failures are recorded by the stream and checked by the file operation.
  SaveImageHeader(stream) && Secondary().SaveImageHeader(stream) &&
      WriteImageWord(stream, hardwareCode_) &&
      WriteImageWord(stream, (stateFlags_ & kVersionFromImage) != 0 ? 1 : 0);
  return true;
}

bool CReaderModel::LoadImage(CDataFile& stream) {
  uint16_t code = 0;
  uint16_t fromImage = 0;
  if (!LoadImageHeader(stream) || !Secondary().LoadImageHeader(stream) ||
      !ReadImageWord(stream, code) || !ReadImageWord(stream, fromImage)) {
    return true;
  }
  hardwareCode_ = code;
  stateFlags_ = static_cast<uint8_t>(fromImage != 0 ? (stateFlags_ | kVersionFromImage)
                                                    : (stateFlags_ & ~kVersionFromImage));
  return true;
}
