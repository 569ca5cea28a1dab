/*
 * Walks a reader's stored loggers by index on a worker thread, opening each as a CLogger of its
 * own and reading its configuration. A logger that was read is posted to the GUI thread, where
 * m_onHeld gets it if the task is still observed. The reader's lease, password levels and progress
 * callback span the whole walk.
 */
#include "program/tasks/held_loggers_task.h"

#include <algorithm>

#include "devicelib/include/vmapi.h"
#include "program/document/logger.h"
#include "program/framework/gui_thread.h"
#include "program/tasks/device_list.h"

namespace {

// A reader counts its stored loggers in 16 bits.
constexpr uint32_t kMostStoredLoggers = 0xFFFF;

}  // namespace

void CHeldLoggersTask::Run() {
  CLogger* reader = Device();
  if (reader == nullptr || !reader->IsReaderClass()) {
    SetDevice(nullptr, false);
    FinishWith(kCodeNothingDone);
    return;
  }
  if (Code() != 0 || !Lease(CDeviceLease::kLogger, reinterpret_cast<uintptr_t>(reader))) {
    Finish();
    return;
  }
  reader->InitCallback(&WizardProgressCallback, CallbackData());
  reader->SetPasswordState(0x1107, 1);
  // Readers that do not report their count end the walk by refusing the group beyond it.
  const uint32_t reported = ReportedStoredCount(*reader);
  const uint32_t held = reported != kStoredUnknown ? reported : kMostStoredLoggers;
  const uint32_t steps = reported != kStoredUnknown ? reported : 1;
  // Ten reported loggers give 1000 / 180 = 5 a notice; an unknown count is taken as one logger,
  // 1000 / 18 = 55.
  m_step.store(steps > 1000 ? 1 : static_cast<int32_t>(1000 / (18 * std::max<uint32_t>(steps, 1))));
  for (uint32_t i = 0; i < held && Code() == 0; ++i) {
    DEVICE_HANDLE* handle = nullptr;
    if (reader->GetDataGroup(&handle, i, 0, 0) == 0) {
      if (reader->GetLastError() == static_cast<int32_t>(VMAPI_ERR_UNSUPPORTED)) break;
      ++m_processed;
      continue;
    }
    if (Code() != 0) {
      // No CLogger has adopted the handle yet, so it is closed directly.
      LibCloseDevice(handle);
      SetCode(reader->GetLastError());
      break;
    }
    auto* child = new CLogger();
    child->AdoptHandle(handle, static_cast<int32_t>(i));
    child->AddRef();
    if (child->ReadConfiguration() == 0 || Code() != 0) {
      const bool stop = Code() != 0;
      child->CloseWhenUnused();
      child->Release();
      if (stop) {
        SetCode(reader->GetLastError());
        break;
      }
      continue;
    }
    const auto position = static_cast<uint16_t>(m_processed);
    ++m_processed;
    // The observer takes the logger on the GUI thread; without one it is closed there.
    std::shared_ptr<CWizPage_ThreadData> self = shared_from_this();
    // The posted call carries the child's reference and a shared one to the task, so both live
    // until it runs.
    const bool posted = fw::PostToGuiThread([self, child, position] {
      auto& task = static_cast<CHeldLoggersTask&>(*self);
      if (task.Observed() && task.m_onHeld) task.m_onHeld(child, position);
      child->CloseWhenUnused();
      child->Release();
    });
    if (!posted) {
      child->CloseWhenUnused();
      child->Release();
    }
  }
  reader->SetPasswordState(0x1107, 0);
  // The callback's user data is this task, so it is cleared before Finish ends the thread's hold
  // on it.
  reader->InitCallback(nullptr, 0);
  Finish();
}
