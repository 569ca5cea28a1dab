#include "program/tasks/program_upload_task.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "devicelib/include/vmapi_errors.h"
#include "platform/clock.h"
#include "program/binding/user_session.h"
#include "program/document/logger.h"

namespace {

constexpr uint32_t kAuditDeviceProgramming = 0x20;
// The clock instruction of the information record's status flags.
constexpr uint16_t kClockComputer = 0x0010;
constexpr uint16_t kClockChosen = 0x0020;
// The battery count of the loggers that count their use in hours stops here.
constexpr uint32_t kBatteryHoursCap = 60000;

// How the upload settles a logger's clock: the types without a clock page always take the
// computer's time, and one of them counts the hours its battery was in use.
enum class ClockRule : uint8_t { kAsChosen, kComputer, kComputerAndBatteryHours };

struct ClockRow {
  uint32_t type;
  ClockRule rule;
};
constexpr ClockRow kClockRows[] = {
    {3, ClockRule::kComputer}, {4, ClockRule::kComputer}, {13, ClockRule::kComputer},
    {14, ClockRule::kComputerAndBatteryHours}};

ClockRule ClockRuleOf(uint32_t type) {
  for (const ClockRow& row : kClockRows) {
    if (row.type == type) return row.rule;
  }
  return ClockRule::kAsChosen;
}

// The step of one progress notice by device class (0 in the step: the loggers that count
// the notices by their sensors).
struct StepRow {
  uint32_t deviceClass;
  int32_t step;
};
constexpr StepRow kStepRows[] = {{1, 0},   {3, 0},   {4, 0},   {2, 20},  {13, 20}, {14, 20},
                                 {5, 100}, {9, 100}, {11, 100}, {15, 100}, {10, 33}};

// Library records of the sensors: the channel part of each sensor record.
std::unique_ptr<uint8_t[]> ChannelRecords(const CLogger& source, uint16_t count) {
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[size_t{16} * CHANNEL_RECORD_SIZE]);
  if (!buffer) return buffer;
  std::memset(buffer.get(), 0, size_t{16} * CHANNEL_RECORD_SIZE);
  auto* channels = reinterpret_cast<CHANNEL_RECORD*>(buffer.get());
  for (int i = 0; i < count && i < 16; ++i) StoreChannel(source.Sensor(i), channels, i);
  return buffer;
}

}  // namespace

CProgramUploadTask::CProgramUploadTask(QObject* observer) : CDeviceTask(observer) {}

CProgramUploadTask::~CProgramUploadTask() {
  if (copy_ != nullptr) {
    copy_->CloseWhenUnused();
    copy_->Release();
  }
}

int32_t CProgramUploadTask::UploadStep(uint32_t deviceClass, uint16_t sensorCount, bool unsynced) {
  for (const StepRow& row : kStepRows) {
    if (row.deviceClass != deviceClass) continue;
    if (row.step != 0) return row.step;
    if (unsynced && sensorCount != 0) return std::max<int32_t>(1, kShare / (int32_t{sensorCount} * 50));
    return kShare / 14;
  }
  return 1;
}

bool CProgramUploadTask::Prepare(CLogger* device, const CLogger* source) {
  SetDevice(device, false);
  if (device == nullptr) return false;
  copy_ = (source != nullptr ? source : device)->Clone();
  if (copy_ == nullptr) return false;
  copy_->AddRef();
  m_step.store(UploadStep(device->DeviceClass(), device->SensorCount(), device->HasUnsyncedSensors() != 0));
  return true;
}

void CProgramUploadTask::SettleClock(CLogger& device, uint32_t type) {
  LOGGER_INFO& info = copy_->EditInfo();
  const ClockRule rule = ClockRuleOf(type);
  if (rule == ClockRule::kComputerAndBatteryHours) {
    // The battery count is the device's own, grown by the hours of its last trip.
    const CSysTime first(device.Readings().firstReadingTime);
    const int64_t firstMinutes = first.MinutesSince64(2000);
    uint32_t count = device.Info().readyPercent;
    if (firstMinutes != 0) {
      const int64_t hours = (CSysTime(plat::LocalNow()).MinutesSince64(2000) - firstMinutes) / 60;
      if (hours > 0) count = static_cast<uint32_t>(std::min<int64_t>(count + hours, kBatteryHoursCap));
    }
    info.readyPercent = static_cast<uint16_t>(std::min(count, kBatteryHoursCap));
  }
  if (rule != ClockRule::kAsChosen) {
    info.flags = static_cast<uint16_t>((info.flags | kClockComputer) & ~kClockChosen);
  } else if ((info.flags & (kClockComputer | kClockChosen)) == (kClockComputer | kClockChosen)) {
    // A chosen time is kept as an offset from the computer's clock, so that the time
    // written is the chosen one at the moment of writing.
    CSysTime clock(plat::LocalNow());
    clock.AddSeconds(copy_->ClockOffset());
    info.clock = clock;
  }
}

void CProgramUploadTask::Audit() const {
  if ((m_auditBits & kAuditDeviceProgramming) == 0 || m_session == nullptr) return;
  // By the task's own result: a device never written is never recorded as programmed.
  if (Code() == 0)
    m_session->AppendAuditEvent(kAuditProgrammed, kStrAuditProgrammed);
  else
    m_session->AppendAuditEvent(kAuditProgramFailed, kStrAuditProgramFailed);
}

void CProgramUploadTask::End(CLogger& device) {
  // The callback's user data is this task: it goes before the task can.
  device.InitCallback(nullptr, 0);
  Audit();
  Finish();
}

void CProgramUploadTask::Run() {
  CLogger* device = Device();
  if (device == nullptr || copy_ == nullptr) {
    FinishWith(kCodeNothingDone);
    return;
  }
  if (!LeaseDevice(*device)) {
    Finish();
    return;
  }
  if (device->IsLoggerClass() && (device->TripState() & CLogger::kTripCannotProgram) != 0) {
    device->RecordError(VMAPI_ERR_TOO_HOT);
    SetCodeIfClear(static_cast<int32_t>(VMAPI_ERR_TOO_HOT));
    Finish();
    return;
  }
  device->InitCallback(&WizardProgressCallback, CallbackData());
  if (device->VerifySameDevice() == 0) {
    // Another device answers: nothing was programmed, and nothing is audited.
    SetCodeIfClear(ThreadFailureCode(*this, static_cast<int32_t>(device->RecordedError())));
    device->InitCallback(nullptr, 0);
    Finish();
    return;
  }
  if (Code() != 0) {
    End(*device);
    return;
  }

  LOGGER_INFO& info = copy_->EditInfo();
  // The device keeps its identity and description; everything else is the copy's.
  std::memcpy(info.serial, device->Info().serial, sizeof info.serial);
  std::memcpy(info.description, device->Info().description, sizeof info.description);
  info.readyPercent = device->Info().readyPercent;
  if (!device->IsReaderClass()) {
    const uint32_t type = device->ProductType() != 0 ? device->ProductType() : device->DeviceClass();
    SettleClock(*device, type);
  }
  TRIP_INFO& trip = copy_->EditTrip();
  if (device->IsLoggerClass()) trip.flags = static_cast<uint16_t>(trip.flags | CLogger::kTripProgrammed);
  // A new battery starts the count again: in the copy's information record, and in the
  // device's extended record, which is written as it is.
  copy_->SetRemoteStartFlag(m_newBattery);
  copy_->ApplyRemoteStartDefaults();
  device->SetRemoteStartFlag(m_newBattery);
  device->ApplyRemoteStartDefaults();
  m_startMode = trip.startMode;

  const uint16_t count = copy_->SensorCount();
  std::unique_ptr<uint8_t[]> channels = ChannelRecords(*copy_, count);
  DISPLAY_INFO display = copy_->Display();
  const int written =
      channels ? device->SetInfo(&info, &trip, nullptr, count, reinterpret_cast<CHANNEL_RECORD*>(channels.get()),
                                 &display, device->EditExtended(), 1)
               : 0;
  int32_t code = device->GetLastError();
  if (written == 0 && code == 0) code = static_cast<int32_t>(VMAPI_ERR_GENERAL);  // refused without a reason
  device->RecordError(static_cast<uint32_t>(code));
  SetCodeIfClear(ThreadFailureCode(*this, code));
  if (Code() == 0 && device->VerifySameDevice() == 0)
    SetCodeIfClear(ThreadFailureCode(*this, static_cast<int32_t>(device->RecordedError())));
  End(*device);
}
