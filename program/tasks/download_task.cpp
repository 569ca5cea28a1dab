#include "program/tasks/download_task.h"

#include <algorithm>

#include "devicelib/include/vmapi_errors.h"
#include "program/binding/product_type_facts.h"
#include "program/binding/user_session.h"
#include "program/document/logger.h"
#include "program/tasks/device_list.h"

namespace {

constexpr uint32_t kAuditDeviceDownloads = 0x10;

// The step of one progress notice of a download, from the notices the device's type
// gives; `stored`: a reader's count of stored loggers.
int32_t DownloadStep(const CLogger& device, uint32_t stored) {
  const DownloadNotices& notices = ProductTypeFacts::Of(device.DeviceClass()).downloadNotices;
  const uint64_t n = device.ReadingCount();
  uint64_t counted = 0;
  switch (notices.count) {
    case DownloadNotices::kNothing: return 1;
    case DownloadNotices::kReadings: counted = n; break;
    case DownloadNotices::kChannelReadings: counted = uint64_t{device.Readings().enabledChannels} * n; break;
    case DownloadNotices::kStoredLoggers: counted = std::min<uint32_t>(stored, 0xFFFF); break;
  }
  const auto divisor = static_cast<uint32_t>(counted / notices.per + notices.fixed);
  return static_cast<int32_t>(std::max<uint32_t>(1, CDownloadTask::kShare / std::max<uint32_t>(divisor, 1)));
}

}  // namespace

CDownloadTask::~CDownloadTask() {
  for (auto& held : held_) held.first->Release();
  held_.clear();
}

void CDownloadTask::AddHeld(CLogger* logger, uint16_t position) {
  if (logger == nullptr) return;
  logger->AddRef();
  held_.emplace_back(logger, position);
}

std::vector<uint16_t> CDownloadTask::TakeHeldDone() {
  std::vector<uint16_t> done;
  std::lock_guard<std::mutex> lock(heldMutex_);
  done.swap(heldDone_);
  return done;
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

bool CDownloadTask::ReadLogger(CLogger& logger) {
  if (logger.ReadingCount() == 0) {
    SetCodeIfClear(static_cast<int32_t>(kErrNoReadings));
    return false;
  }
  if (logger.DownloadReadings(m_unit) == 0) {
    // A silent logger is named as such, not as a download the user cancelled.
    logger.RecordError(static_cast<uint32_t>(ThreadFailureCode(*this, static_cast<int32_t>(logger.RecordedError()))));
    SetCodeIfClear(static_cast<int32_t>(logger.RecordedError()));
    return false;
  }
  return true;
}

void CDownloadTask::End(CLogger& device) {
  // The callback's user data is this task: it goes before the task can.
  device.InitCallback(nullptr, 0);
  Finish();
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
  m_step.store(DownloadStep(*device, m_stored));
  device->InitCallback(&WizardProgressCallback, CallbackData());

  if (device->VerifySameDevice() == 0) {
    SetCodeIfClear(ThreadFailureCode(*this, static_cast<int32_t>(device->RecordedError())));
    End(*device);
    return;
  }
  if (Code() != 0) {
    End(*device);
    return;
  }

  if (device->IsReaderClass()) {
    if (!held_.empty()) m_step.store(static_cast<int32_t>(kShare / held_.size()));
    bool ok = true;
    for (const auto& [held, position] : held_) {
      if (!ReadLogger(*held)) {
        ok = false;
        break;
      }
      if (Code() != 0) {
        SetCode(ThreadFailureCode(*this, static_cast<int32_t>(held->RecordedError())));
        ok = false;
        break;
      }
      std::lock_guard<std::mutex> lock(heldMutex_);
      heldDone_.push_back(position);
    }
    if (ok && Code() == 0) SetCodeIfClear(device->GetLastError());
    Audit(Code() == 0);
    End(*device);
    return;
  }

  const bool read = ReadLogger(*device);
  if (read && Code() == 0) {
    if (device->VerifySameDevice() == 0)
      SetCodeIfClear(ThreadFailureCode(*this, static_cast<int32_t>(device->RecordedError())));
  }
  Audit(Code() == 0);
  End(*device);
}

void HandOverDownload(CLogger& logger) {
  logger.SetModified(true);
  logger.CloseConnection();
}
