// The type-3 model's part of a saved device image, after the common version part: the size
// scratch, the clock minutes, the status byte, the clock source and seconds, the clock
// offset and the clock reference (little-endian, byte by byte). The year offset comes back
// with the next decode of the header.
#include "devicelib/loggers/type3/model.h"
#include "devicelib/stream/data_file.h"

bool CModelType3::SaveImage(CDataFile& stream) {
  return SaveImageHeader(stream) && Secondary().SaveImageHeader(stream) &&
         SaveClockImage(stream, sizeScratch_);
}

bool CModelType3::LoadImage(CDataFile& stream) {
  return LoadImageHeader(stream) && Secondary().LoadImageHeader(stream) &&
         LoadClockImage(stream, sizeScratch_);
}
