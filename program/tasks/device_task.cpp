/*
 * Ties a device job to its worker thread and leases: Start passes RunTask to the thread base, and
 * RunTask casts the record back to reach the virtual Run.
 */
#include "program/tasks/device_task.h"

#include "program/document/logger.h"

bool CDeviceTask::Start() { return CWizPage_ThreadData::Start(&RunTask); }

void CDeviceTask::RunTask(const std::shared_ptr<CWizPage_ThreadData>& record) {
  static_cast<CDeviceTask&>(*record).Run();
}

bool CDeviceTask::Lease(int kind, uintptr_t key) {
  if (!CDeviceLease::Instance().Acquire(kind, key, *this)) return false;
  HoldLease(kind, key);
  return true;
}

bool CDeviceTask::LeaseDevice(CLogger& device) {
  // The logger is leased before its port; port 0 needs no second lease.
  return Lease(CDeviceLease::kLogger, reinterpret_cast<uintptr_t>(&device)) &&
         (device.Port() == 0 || Lease(CDeviceLease::kPort, device.Port()));
}

void CDeviceTask::FinishWith(int32_t code) {
  SetCode(code);
  Finish();
}
