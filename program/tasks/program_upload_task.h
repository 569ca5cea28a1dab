// The upload of new program settings into one device, on a worker thread: the device's
// configuration (or, when programming further devices with the same settings, a copy of
// the first device's) is written with the device's own identity, its clock set as the
// wizard chose, and the device checked before and after to be the one found.
//
// The task programs from a copy of its own, made on the GUI thread before it starts: two
// tasks never write one record, and a device programmed from another's settings keeps its
// own serial number, description and battery count.
#pragma once

#include <cstdint>

#include "program/tasks/device_task.h"

class CUserSession;

class CProgramUploadTask : public CDeviceTask {
 public:
  // The progress of one device: its notices fill this many steps.
  static constexpr int32_t kShare = 1000;

  explicit CProgramUploadTask(QObject* observer);
  ~CProgramUploadTask() override;

  // The device to program and the configuration to give it (null: the device's own).
  // Both are read here, on the GUI thread; the task keeps its own copy of `source`.
  bool Prepare(CLogger* device, const CLogger* source);

  // The new-battery answer the wizard holds for this device (remote-start types).
  uint32_t m_newBattery = 0;
  uint32_t m_auditBits = 0;           // the user's audit options
  CUserSession* m_session = nullptr;  // where the audit entry goes; null: nowhere
  // What was written (once finished, for the reminder of manual starts).
  uint16_t m_startMode = 0;

  // The step of one progress notice for a device class, and for the loggers whose
  // sensors' intervals are out of step, the sensor count.
  static int32_t UploadStep(uint32_t deviceClass, uint16_t sensorCount, bool unsynced);
  // The copy the device is programmed from (tests).
  const CLogger* Copy() const { return copy_; }

 protected:
  void Run() override;

 private:
  void SettleClock(CLogger& device, uint32_t type);
  void Audit() const;
  void End(CLogger& device);

  CLogger* copy_ = nullptr;
};
