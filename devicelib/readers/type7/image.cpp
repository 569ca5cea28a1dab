// The type-7 model's part of a saved device image (little-endian): the firmware and
// layout versions, the clock-read time, the hardware class and version, the negotiated
// rate, the memory size, the stored count and the four area levels. The block limit and
// the clock offset belong to a live line and are not kept.
#include "devicelib/base/byte_order.h"
#include "devicelib/readers/type7/model.h"
#include "devicelib/stream/data_file.h"

using namespace type7;

bool CModelType7::SaveImage(CDataFile& stream) {
  bool ok = SaveImageHeader(stream) && Secondary().SaveImageHeader(stream) &&
            WriteSystemTime(clockRead_, stream) && classPart_.SaveImageHeader(stream) &&
            stream.WriteWord(hardware_) &&
            stream.WriteDWord(link_.Mask()) && stream.WriteDWord(link_.NegotiatedRate()) &&
            stream.WriteDWord(memorySize_) && stream.WriteDWord(storedCount_);
  for (uint32_t level : levels_) ok = ok && stream.WriteDWord(level);
  return ok;
}

bool CModelType7::LoadImage(CDataFile& stream) {
  if (!LoadImageHeader(stream) || !Secondary().LoadImageHeader(stream)) return false;
  plat::SYSTEMTIME clockRead{};
  uint8_t hardware[2] = {};
  uint32_t mask = 0;
  uint32_t rate = 0;
  uint32_t memorySize = 0;
  uint32_t storedCount = 0;
  uint32_t levels[kAreaCount] = {};
  bool ok = ReadSystemTime(clockRead, stream) && classPart_.LoadImageHeader(stream) &&
            stream.Read(hardware, sizeof hardware) && stream.ReadDWord(mask) &&
            stream.ReadDWord(rate) && stream.ReadDWord(memorySize) && stream.ReadDWord(storedCount);
  for (uint32_t& level : levels) ok = ok && stream.ReadDWord(level);
  if (!ok) return false;
  clockRead_ = clockRead;
  hardware_ = GetU16(hardware);
  link_.RestoreNegotiation(mask, rate);
  memorySize_ = memorySize;
  storedCount_ = storedCount;
  for (uint32_t area = 0; area < kAreaCount; ++area) {
    // A level past the memory is no level at all, as when the instrument reports one.
    levels_[area] = levels[area] > memorySize_ ? 0 : levels[area];
  }
  return true;
}
