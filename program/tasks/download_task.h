// The download of one device on a worker thread: a logger's readings of every enabled
// sensor, or each chosen logger a reader stores, one after the other. The task checks
// first that the device on the port is still the one found, and writes its audit entry
// (downloaded or failed) when the user policy asks for it.
//
// Every download reads the logger's configuration and readings afresh over the connection
// it downloads over, from the logger itself rather than from what the library kept of an
// earlier read, and builds the trip from that reading alone: a logger restarted since the
// search or an earlier download is downloaded as it is now, never with the times, count
// or readings of the trip it held then.
// The fresh reading goes into an object of the task's own and is handed to the logger on
// the GUI thread (Deliver, and TakeHeldDone for a reader's loggers), so that nothing the
// wizard's pages look at changes under them while the download runs.
#pragma once

#include <memory>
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
  // Readers: the positions of the stored loggers read since the last call, each logger
  // given what was read of it (GUI thread).
  std::vector<uint16_t> TakeHeldDone();
  // Whether a finished download succeeded: also when the device had no readings or
  // reported readings lost.
  static bool Succeeded(int32_t code);

  uint16_t m_unit = 1;                // the display's temperature unit
  uint32_t m_stored = 0;              // readers: the loggers the reader stores
  uint16_t m_access = 0;              // the levels the user unlocked on the device
  uint32_t m_auditBits = 0;           // the user's audit options
  CUserSession* m_session = nullptr;  // where the audit entry goes; null: nowhere

  // The device gets what was read of it, and the code as its last error.
  void Deliver() override;

 protected:
  void Run() override;

 private:
  // Reads `logger`'s configuration afresh into `fresh`, then its readings; each false,
  // with the task's code set, when that failed (a different logger among the reasons).
  bool ReadConfiguration(CLogger& logger, CLogger& fresh);
  bool ReadReadings(CLogger& fresh);
  // The object a reader's stored logger is read into: the logger opened once more from
  // the reader, at the place the search found it (null, with the task's code set, when the
  // reader refuses it); one borrowing the logger's handle where it has no place.
  // `fromReader`: from the reader itself, else from what the reader's handle read of it.
  std::unique_ptr<CLogger> OpenHeldAgain(CLogger& reader, const CLogger& held, bool fromReader);
  // The download of a reader's stored loggers, and of a logger into fresh_ (false when
  // another logger answers in its place: it was not downloaded at all). Each reads with
  // the levels open that the search reads with, and leaves the device with the access the
  // user unlocked (m_access) when it ends.
  void DownloadHeld(CLogger& reader);
  bool DownloadLogger(CLogger& device);
  void Audit(bool success) const;
  void End(CLogger& device);
  // Gives each stored logger read so far what was read of it (GUI thread).
  void HandOverHeld();

  std::vector<std::pair<CLogger*, uint16_t>> held_;
  std::mutex heldMutex_;
  std::vector<uint16_t> heldDone_;
  // Stored loggers read and not yet handed over: the logger and what was read of it.
  std::vector<std::pair<CLogger*, std::unique_ptr<CLogger>>> heldRead_;
  // What was read of a logger, once its configuration was read.
  std::unique_ptr<CLogger> fresh_;
};

// A downloaded logger that its document now holds: not saved yet, and its port let go.
void HandOverDownload(CLogger& logger);
