// The type-1 model's part of a saved device image, after the common version part: the
// segment base, the capacity code, the clock, the status byte, the counter register's last
// value and read times and the segment descriptor (little-endian, byte by byte). The UTC
// offset and the year offset come back with the next decode of the header.
#include "devicelib/base/byte_order.h"
#include "devicelib/loggers/type1/model.h"
#include "devicelib/stream/data_file.h"

bool CModelType1::SaveImage(CDataFile& stream) {
  return SaveImageHeader(stream) && Secondary().SaveImageHeader(stream) &&
         stream.WriteDWord(segmentBase_) && stream.WriteDWord(capacityCode_) &&
         stream.WriteDWord(clockMinutes_) && stream.WriteWord(status_) &&
         stream.WriteWord(lastCounter_) && stream.WriteWord(static_cast<uint16_t>(clockSource_)) &&
         stream.WriteWord(clockSeconds_) && stream.WriteDWord(static_cast<uint32_t>(clockOffset_)) &&
         WriteSystemTime(clockReference_, stream) && WriteSystemTime(previousCounterRead_, stream) &&
         WriteSystemTime(latestCounterRead_, stream) && stream.WriteWord(segmentFormat_) &&
         stream.WriteWord(segmentLength_) && stream.WriteWord(0);
}

bool CModelType1::LoadImage(CDataFile& stream) {
  if (!LoadImageHeader(stream) || !Secondary().LoadImageHeader(stream)) return false;
  uint32_t segment = 0;
  uint32_t code = 0;
  uint32_t minutes = 0;
  uint16_t status = 0;
  uint16_t counter = 0;
  uint16_t source = 0;
  uint16_t seconds = 0;
  uint32_t offset = 0;
  plat::SYSTEMTIME reference{};
  plat::SYSTEMTIME previous{};
  plat::SYSTEMTIME latest{};
  uint16_t format = 0;
  uint16_t length = 0;
  uint16_t zero = 0;
  if (!stream.ReadDWord(segment) || !stream.ReadDWord(code) || !stream.ReadDWord(minutes) ||
      !stream.ReadWord(status) || !stream.ReadWord(counter) || !stream.ReadWord(source) ||
      !stream.ReadWord(seconds) || !stream.ReadDWord(offset) || !ReadSystemTime(reference, stream) ||
      !ReadSystemTime(previous, stream) || !ReadSystemTime(latest, stream) ||
      !stream.ReadWord(format) || !stream.ReadWord(length) || !stream.ReadWord(zero)) {
    return false;
  }
  SetReadingCapacity(code);
  segmentBase_ = segment;
  clockMinutes_ = minutes;
  status_ = static_cast<uint8_t>(status);
  lastCounter_ = counter;
  clockSource_ = source <= static_cast<uint16_t>(Family134ClockSource::kGiven) ? static_cast<Family134ClockSource>(source)
                                                                        : Family134ClockSource::kLogger;
  clockSeconds_ = seconds;
  clockOffset_ = static_cast<int32_t>(offset);
  clockReference_ = reference;
  previousCounterRead_ = previous;
  latestCounterRead_ = latest;
  segmentFormat_ = format;
  segmentLength_ = length;
  utcOffset_ = 0;
  yearOffset_ = 0;
  return true;
}
