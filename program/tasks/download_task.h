// The download of one device on a worker thread: a logger's readings of every enabled
// sensor, or each chosen logger a reader stores, one after the other. The task checks
// first that the device on the port is still the one found, and writes its audit entry
// (downloaded or failed) when the user policy asks for it.
#pragma once

#include <mutex>
#include <utility>
#include <vector>

#include "program/tasks/device_task.h"

class CUserSession;

class CDownloadTask : public CDeviceTask {
 public:
  // The progress of one device: its notices fill this many steps.
  static constexpr int32_t kShare = 10000;

  using CDeviceTask::CDeviceTask;
  ~CDownloadTask() override;

  // Readers: a stored logger to download, with its position; the task keeps it alive (a
  // wizard that starts over may let go of its items while an abandoned task still reads).
  void AddHeld(CLogger* logger, uint16_t position);
  // Readers: the positions of the stored loggers read since the last call.
  std::vector<uint16_t> TakeHeldDone();
  // Whether a finished download succeeded: also when the device had no readings or
  // reported readings lost.
  static bool Succeeded(int32_t code);

  uint16_t m_unit = 1;                // the display's temperature unit
  uint32_t m_stored = 0;              // readers: the loggers the reader stores
  uint32_t m_auditBits = 0;           // the user's audit options
  CUserSession* m_session = nullptr;  // where the audit entry goes; null: nowhere

 protected:
  void Run() override;

 private:
  bool ReadLogger(CLogger& logger);
  void Audit(bool success) const;
  void End(CLogger& device);

  std::vector<std::pair<CLogger*, uint16_t>> held_;
  std::mutex heldMutex_;
  std::vector<uint16_t> heldDone_;
};

// A downloaded logger that its document now holds: not saved yet, and its port let go.
void HandOverDownload(CLogger& logger);
