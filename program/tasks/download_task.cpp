#include "program/tasks/download_task.h"

#include <algorithm>

#include "devicelib/include/vmapi_device.h"
#include "devicelib/include/vmapi_errors.h"
#include "program/binding/product_type_facts.h"
#include "program/binding/user_session.h"
#include "program/document/logger.h"
#include "program/tasks/device_list.h"

namespace {

constexpr uint32_t kAuditDeviceDownloads = 0x10;
// The password levels open while a download reads, those the search and the walk through
// a reader's stored loggers read a configuration with.
constexpr uint16_t kSearchReadLevels = 3;
constexpr uint16_t kReaderReadLevels = 0x1107;

// A logger's share of the progress goes to three parts, each as wide as the exchanges
// it is expected to take: the configuration read afresh, the readings (with the
// library's look at the trip once a ring was read), and the check that the same logger
// is still there.
constexpr int32_t kPartsEnd = CDownloadTask::PartsEnd(CDownloadTask::kShare);
constexpr int32_t kExchangesAround = CDownloadTask::kUncountedExchanges;

// The notices a download of `device`'s readings gives, as its type counts them: those of
// the readings themselves (or a reader's stored loggers), and those of the exchanges
// around them; `stored`: a reader's count of stored loggers.
struct ReadingNotices {
  uint64_t readings = 0;
  uint64_t around = 0;
};

ReadingNotices NoticesOf(const CLogger& device, uint32_t stored) {
  const DownloadNotices& notices = ProductTypeFacts::Of(device.DeviceClass()).downloadNotices;
  const uint64_t n = device.ReadingCount();
  uint64_t counted = 0;
  switch (notices.count) {
    case DownloadNotices::kNothing: return {};
    case DownloadNotices::kReadings: counted = n; break;
    case DownloadNotices::kChannelReadings: counted = uint64_t{device.Readings().enabledChannels} * n; break;
    case DownloadNotices::kStoredLoggers: counted = std::min<uint32_t>(stored, 0xFFFF); break;
  }
  return {counted / notices.per, notices.fixed};
}

// The step of one progress notice when the whole share follows the notices of a download.
int32_t DownloadStep(const CLogger& device, uint32_t stored) {
  const ReadingNotices notices = NoticesOf(device, stored);
  const auto divisor = static_cast<uint32_t>(notices.readings + notices.around);
  if (divisor == 0) return 1;
  return static_cast<int32_t>(std::max<uint32_t>(1, CDownloadTask::kShare / divisor));
}

// The exchanges expected of the readings of a logger's download, as its type counts them.
int32_t ReadingsExchanges(const CLogger& logger) {
  const uint64_t readings = NoticesOf(logger, 0).readings;
  return readings == 0 ? kExchangesAround
                       : static_cast<int32_t>(std::min<uint64_t>(readings, CDownloadTask::kShare));
}

// The ends of a logger's first two parts, from the trip it held when it was found.
struct LoggerParts {
  explicit LoggerParts(const CLogger& logger) {
    const int64_t readings = ReadingsExchanges(logger);
    const int64_t total = 2 * int64_t{kExchangesAround} + readings;
    configurationEnd = static_cast<int32_t>(kPartsEnd * int64_t{kExchangesAround} / total);
    readingsEnd = static_cast<int32_t>(kPartsEnd * (kExchangesAround + readings) / total);
  }
  int32_t configurationEnd;
  int32_t readingsEnd;
};

// The levels a download reads with, open on `via` for as long as it lives: a logger that
// begins another trip while its readings are read has that trip's configuration read
// with them. Closing takes every one of those levels away, and gives back the ones the
// user unlocked (`unlocked`), so the device keeps only those however the download ends.
class OpenLevels {
 public:
  OpenLevels(CLogger& via, uint16_t levels, uint16_t unlocked)
      : via_(via), levels_(levels), unlocked_(static_cast<uint16_t>(unlocked & levels)) {
    via_.SetPasswordState(levels_, 1);
  }
  ~OpenLevels() {
    via_.SetPasswordState(levels_, 0);
    if (unlocked_ != 0) via_.SetPasswordState(unlocked_, 1);
  }
  OpenLevels(const OpenLevels&) = delete;
  OpenLevels& operator=(const OpenLevels&) = delete;

 private:
  CLogger& via_;
  const uint16_t levels_;
  const uint16_t unlocked_;
};

}  // namespace

CDownloadTask::~CDownloadTask() {
  // What was read borrows the loggers' connections: it goes before they can.
  heldRead_.clear();
  fresh_.reset();
  for (auto& held : held_) held.first->Release();
  held_.clear();
}

void CDownloadTask::AddHeld(CLogger* logger, uint16_t position) {
  if (logger == nullptr) return;
  logger->AddRef();
  held_.emplace_back(logger, position);
}

void CDownloadTask::HandOverHeld() {
  std::vector<std::pair<CLogger*, std::unique_ptr<CLogger>>> read;
  {
    std::lock_guard<std::mutex> lock(heldMutex_);
    read.swap(heldRead_);
  }
  for (auto& [logger, fresh] : read) {
    logger->TakeReadOf(*fresh);
    logger->RecordError(0);
  }
}

std::vector<uint16_t> CDownloadTask::TakeHeldDone() {
  HandOverHeld();
  std::vector<uint16_t> done;
  std::lock_guard<std::mutex> lock(heldMutex_);
  done.swap(heldDone_);
  return done;
}

void CDownloadTask::Deliver() {
  HandOverHeld();
  CLogger* device = Device();
  if (device == nullptr) return;
  if (fresh_) device->TakeReadOf(*fresh_);
  fresh_.reset();
  device->RecordError(Succeeded(Code()) ? 0 : static_cast<uint32_t>(Code()));
}

bool CDownloadTask::Succeeded(int32_t code) {
  return code == 0 || code == static_cast<int32_t>(VMAPI_ERR_READINGS_LOST) ||
         code == static_cast<int32_t>(kErrNoReadings);
}

void CDownloadTask::Audit(bool success) const {
  if ((m_auditBits & kAuditDeviceDownloads) == 0 || m_session == nullptr) return;
  if (success)
    m_session->AppendAuditEvent(kAuditDownloaded, kStrAuditDownloaded);
  else
    m_session->AppendAuditEvent(kAuditDownloadFailed, kStrAuditDownloadFailed);
}

bool CDownloadTask::ReadConfiguration(CLogger& logger, CLogger& fresh) {
  if (fresh.ReadConfiguration(VMAPI_READ_FROM_DEVICE) == 0) {
    // Another logger at the port is named as such, not by what it refused (its readings,
    // for want of its password): the read left its serial number in the handle.
    if (logger.VerifySameDevice(0) == 0 && logger.RecordedError() == VMAPI_ERR_DIFFERENT_DEVICE) {
      SetCodeIfClear(static_cast<int32_t>(VMAPI_ERR_DIFFERENT_DEVICE));
      return false;
    }
    // A silent logger is named as such, not as a download the user cancelled.
    SetCodeIfClear(ThreadFailureCode(*this, static_cast<int32_t>(fresh.RecordedError())));
    return false;
  }
  // Another logger in its place is not downloaded as this one.
  if (fresh.ProductType() != logger.ProductType() || fresh.GetSerialNumberText() != logger.GetSerialNumberText()) {
    SetCodeIfClear(static_cast<int32_t>(VMAPI_ERR_DIFFERENT_DEVICE));
    return false;
  }
  return Code() == 0;
}

bool CDownloadTask::ReadReadings(CLogger& fresh) {
  if (fresh.ReadingCount() == 0) {
    SetCodeIfClear(static_cast<int32_t>(kErrNoReadings));
    return false;
  }
  // The configuration was just read from the device, and the library forgot what it held
  // from before whenever that read found the trip changed: what the readings need that
  // the handle still holds is this trip's, and each block the handle lacks is read from
  // the device once, not once for every sensor.
  if (fresh.DownloadReadings(m_unit, 0) == 0) {
    SetCodeIfClear(ThreadFailureCode(*this, static_cast<int32_t>(fresh.RecordedError())));
    return false;
  }
  return Code() == 0;
}

std::unique_ptr<CLogger> CDownloadTask::OpenHeldAgain(CLogger& reader, const CLogger& held,
                                                      bool fromReader) {
  if (held.DataGroup() < 0) return std::make_unique<CLogger>(held, CLogger::Borrow{});
  DEVICE_HANDLE* handle = nullptr;
  if (reader.GetDataGroup(&handle, static_cast<uint32_t>(held.DataGroup()), 0,
                          fromReader ? VMAPI_READ_FROM_DEVICE : 0) == 0 ||
      handle == nullptr) {
    SetCodeIfClear(ThreadFailureCode(*this, reader.GetLastError()));
    return nullptr;
  }
  auto fresh = std::make_unique<CLogger>();
  fresh->AdoptHandle(handle, held.DataGroup());
  return fresh;
}

void CDownloadTask::End(CLogger& device) {
  // The callback's user data is this task: it goes before the task can.
  device.InitCallback(nullptr, 0);
  Finish();
}

void CDownloadTask::DownloadHeld(CLogger& reader) {
  const OpenLevels levels(reader, kReaderReadLevels, m_access);
  const auto parts = static_cast<int64_t>(held_.size());
  int64_t read = 0;
  // The search's walk kept what the reader held then: the first logger is taken afresh
  // from the reader itself, at the place the search found it, and the others from that
  // same reading of the reader, which goes through its data area once.
  bool fromReader = true;
  for (const auto& [held, position] : held_) {
    m_step.store(0);
    std::unique_ptr<CLogger> fresh = OpenHeldAgain(reader, *held, fromReader);
    if (fresh == nullptr || !ReadConfiguration(*held, *fresh)) return;
    if (held->DataGroup() >= 0) fromReader = false;
    m_step.store(static_cast<int32_t>(std::max<int64_t>(1, DownloadStep(*fresh, m_stored) / parts)));
    if (!ReadReadings(*fresh)) return;
    std::lock_guard<std::mutex> lock(heldMutex_);
    heldRead_.emplace_back(held, std::move(fresh));
    heldDone_.push_back(position);
    m_position.store(static_cast<int32_t>(kShare * ++read / parts));
  }
}

bool CDownloadTask::DownloadLogger(CLogger& device) {
  const LoggerParts parts(device);
  BeginPart(0, parts.configurationEnd, kExchangesAround);
  auto fresh = std::make_unique<CLogger>(device, CLogger::Borrow{});
  // Made after `fresh`, the levels close before it goes; moved to fresh_, it outlives
  // them, as fresh_ is handed over only once the task has finished.
  const OpenLevels levels(*fresh, kSearchReadLevels, m_access);
  if (!ReadConfiguration(device, *fresh)) return Code() != static_cast<int32_t>(VMAPI_ERR_DIFFERENT_DEVICE);
  // The readings' part of the progress follows the trip the logger holds now.
  BeginPart(parts.configurationEnd, parts.readingsEnd, ReadingsExchanges(*fresh));
  if (ReadReadings(*fresh)) {
    BeginPart(parts.readingsEnd, kPartsEnd, kExchangesAround);
    if (fresh->VerifySameDevice() == 0)
      SetCodeIfClear(ThreadFailureCode(*this, static_cast<int32_t>(fresh->RecordedError())));
  }
  // What the logger holds now, also when the readings did not all come: a failed
  // download keeps them as far as they came, and its times are theirs.
  fresh_ = std::move(fresh);
  return true;
}

void CDownloadTask::Run() {
  CLogger* device = Device();
  if (device == nullptr) {
    FinishWith(kCodeNothingDone);
    return;
  }
  if (!LeaseDevice(*device)) {
    Finish();
    return;
  }
  device->InitCallback(&WizardProgressCallback, CallbackData());

  if (device->IsReaderClass()) {
    // A reader's share goes to the stored loggers it reads, a part each: a logger's own
    // notices step through its part, and once it is read the position stands at the
    // part's end, so that the position says how many were read.
    m_step.store(held_.empty() ? DownloadStep(*device, m_stored) : 0);
    if (device->VerifySameDevice() == 0) {
      SetCodeIfClear(ThreadFailureCode(*this, static_cast<int32_t>(device->RecordedError())));
      End(*device);
      return;
    }
    if (Code() != 0) {
      End(*device);
      return;
    }
    DownloadHeld(*device);
    if (Code() == 0) SetCodeIfClear(device->GetLastError());
    Audit(Code() == 0);
    End(*device);
    return;
  }

  // The configuration, read from the device, is the same-device check too: another
  // logger at the port is not downloaded as this one, and was not downloaded at all (no
  // audit entry names it).
  if (DownloadLogger(*device)) Audit(Code() == 0);
  End(*device);
}

void HandOverDownload(CLogger& logger) {
  logger.SetModified(true);
  logger.CloseConnection();
}
