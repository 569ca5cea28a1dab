#include "program/tasks/device_task.h"

bool CDeviceTask::Start() { return CWizPage_ThreadData::Start(&RunTask); }

void CDeviceTask::RunTask(const std::shared_ptr<CWizPage_ThreadData>& record) {
  static_cast<CDeviceTask&>(*record).Run();
}

bool CDeviceTask::Lease(int kind, uintptr_t key) {
  if (!CDeviceLease::Instance().Acquire(kind, key, *this)) return false;
  HoldLease(kind, key);
  return true;
}

void CDeviceTask::FinishWith(int32_t code) {
  SetCode(code);
  Finish();
}
