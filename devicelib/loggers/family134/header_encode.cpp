// The steps of programming a header that types 3 and 4 share.
#include <vector>

#include "devicelib/base/api_records.h"
#include "devicelib/base/byte_order.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/base/mem_block.h"
#include "devicelib/base/sized_record.h"
#include "devicelib/channels/sensor_channel.h"
#include "devicelib/device/device.h"
#include "devicelib/loggers/family134/channel_set.h"
#include "devicelib/loggers/family134/header_logger.h"
#include "devicelib/memory/memory_image.h"
#include "devicelib/memory/tagged_item_list.h"
#include "platform/clock.h"

using namespace family134;

bool CModelHeaderLogger::EncodeInfo(CBlockTransfer& transfer, INFO_REQUEST* request,
                                    CDevice& device) {
  CChannelSetFamily134* set = ProgrammedSet(request);
  if (set == nullptr) return false;
  // The guard clears the set's pending-password flag when it goes out of scope, so a refused
  // start, a failed EncodeHeader and a finished plan leave the flag in the same state. It has to
  // follow the null test, since its destructor uses the set.
  PendingPasswordGuard pending(set);
  return CheckProgrammedStart(request->logging, device, *set) &&
         EncodeHeader(transfer, request, device, set);
}

bool CModelHeaderLogger::ReportedStartNow(CDevice& device, const CChannelSetFamily134& set,
                                          ReportedStart& start) {
  // A copy shorter than the full reply counts as no status block, and the false returned makes
  // CheckProgrammedStart refuse the start.
  uint8_t statusBlock[kVersionReplyBytes] = {};
  if (device.WorkingImage().Tagged().CopyOut(statusBlock, sizeof statusBlock, kVersionCommand) !=
      sizeof statusBlock) {
    return false;
  }
  CMemBlock header;
  std::vector<uint8_t> old;
  bool held = false;
  // The edit serves here just to read the header: nothing goes into a transfer, and a header the
  // working image does not hold counts as a delay of 0.
  const bool edited =
      StartHeaderEdit(device, kKeyHeader, std::vector<uint8_t>(HeaderLength(), 0), header, old, held);
  const uint32_t delay = edited && held ? Number(header, params_.startDelay) : 0;
  start = ReportStart(statusBlock[kReplyStatus], GetBE(statusBlock + kReplyStart, 3), delay,
                      traits_.startModes, set.ClockYear());
  return true;
}

bool CModelHeaderLogger::CheckReady(CDevice& device) const {
  uint8_t statusBlock[kVersionReplyBytes] = {};
  // A refusal needs a complete status block with the ready bit clear. When none has been received,
  // the check passes.
  if (device.IsDeviceConnection() &&
      device.DeviceImage().Tagged().CopyOut(statusBlock, sizeof statusBlock, kVersionCommand) ==
          sizeof statusBlock &&
      (statusBlock[kReplyFlags] & kReplyReady) == 0) {
    SetError(Owner(), VMAPI_ERR_TOO_HOT, 0, nullptr);
    return false;
  }
  return true;
}

void CModelHeaderLogger::EncodeZone(CMemBlock& header, const GENERAL_INFO* general) {
  if ((GetField(general, &GENERAL_INFO::flags) & GENERAL_FLAG_CLOCK_MODE) == 0) return;
  const plat::ZoneInfo zone = plat::GetClock().Zone();
  // The signed cast keeps a negative bias negative through the widening: -60 minutes gives -2,
  // passed on as 0xFFFFFFFE.
  SetParameter(header, static_cast<uint32_t>(static_cast<int16_t>(zone.bias / 30)), params_.zone, 0);
  SetParameter(header, zone.state == plat::DaylightState::Daylight ? 1 : 0, params_.zoneDaylight, 0);
  // This mark tells a recorded zone of 0 from a header in which no zone was recorded.
  SetParameter(header, 1, params_.zoneRecorded, 0);
}

void CModelHeaderLogger::EncodeAlarmBits(CMemBlock& header, const CHANNEL_RECORD& r) {
  // Writing 0 as well as 1 matters, because the header may still hold alarm bits from the earlier
  // programming.
  SetParameter(header, (r.alarmOptionsEnabled & kAlarmFlag10) != 0 ? 1 : 0, params_.alarm10, 0);
  SetParameter(header, (r.alarmOptionsEnabled & kAlarmFlag02) != 0 ? 1 : 0, params_.alarm02, 0);
  SetParameter(header, (r.alarmOptionsEnabled & kAlarmFlag04) != 0 ? 1 : 0, params_.alarm04, 0);
  SetParameter(header, (r.alarmOptionsEnabled & kAlarmFlag08) != 0 ? 1 : 0, params_.alarm08, 0);
}

void CModelHeaderLogger::EncodeThresholds(CMemBlock& header, const CSensorChannel& channel,
                                          const MEASUREMENT_BLOCK& b) {
  uint16_t lower = 0;
  uint16_t upper = 0;
  // The two values cross over: alarmA gives threshold2 and alarmB gives threshold1. Each call
  // overwrites both raw values, so the first must be stored before the second call.
  channel.ValueToRaw(lower, upper, b.alarmA, b.unit, false);
  SetParameter(header, upper, params_.threshold2, 0);
  channel.ValueToRaw(lower, upper, b.alarmB, b.unit, false);
  SetParameter(header, upper, params_.threshold1, 0);
}
