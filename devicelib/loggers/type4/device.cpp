/*
 * Sets up the family's device for this type and rebuilds its state from a saved start record. A
 * table translates the record's state bits into status bits for the family's code, which runs
 * first; the stored version reply is then fed through the same reply handling as one from the
 * logger.
 */
#include "devicelib/loggers/type4/device.h"

#include <new>

#include "devicelib/base/mem_block.h"
#include "devicelib/loggers/family134/family134.h"
#include "devicelib/loggers/type4/channel_set.h"
#include "devicelib/loggers/type4/type4.h"
#include "devicelib/memory/memory_image.h"
#include "devicelib/memory/tagged_item_list.h"

using namespace family134;

namespace {

// The start record's state bits and the status bits they become.
constexpr Family134StartRecordBits::Bit kStateBits[] = {
    {1u << 1, kStatusLogging},   {1u << 3, kStatusBit2},       {1u << 4, kStatusStartSet},
    {1u << 6, kStatusNoStartTime}, {1u << 8, kStatusChannel0}, {1u << 9, kStatusChannel1},
    {1u << 10, kStatusOverwrite}, {1u << 11, kStatusWrapped},
};
constexpr Family134StartRecordBits kStartRecordBits{kStateBits, 1u << 0, 1u << 5};

}  // namespace

CDeviceType4::CDeviceType4(CConnection* connection)
    : CDeviceFamily134(connection, type4::kProductType,
                      new (std::nothrow) CChannelSetType4(connection)) {}

const Family134StartRecordBits& CDeviceType4::StartRecordBits() const { return kStartRecordBits; }

// Returns 0 when the family refuses the record, 1 when the image holds no complete version reply,
// and otherwise what HandleReply makes of it.
int32_t CDeviceType4::ApplyStartRecord(const START_RECORD* record) {
  if (!CDeviceFamily134::ApplyStartRecord(record)) return 0;
  uint8_t bytes[kVersionReplyBytes] = {};
  if (workingImage_.Tagged().CopyOut(bytes, sizeof bytes, kVersionCommand) != sizeof bytes) return 1;
  CMemBlock block;
  if (!block.SetData(bytes, sizeof bytes)) return 0;
  block.SetRange(kKeyCommands, kVersionAddress, kVersionReplyBytes - 1);
  return HandleReply(&block, nullptr);
}
