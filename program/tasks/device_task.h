// CDeviceTask: one device job of the task wizards (a port search, the walk through a
// reader's stored loggers, a download, a restart), run on a worker thread of its own.
// A task is its own thread record: whoever starts it keeps one reference, watches its
// progress, hears m_onDone on the GUI thread and gives it up with Abandon; the thread
// holds the other reference until the task has finished. A task holds the leases of
// the port and device it drives until it finishes, and needs no page: a test starts,
// watches and abandons it the same way.
#pragma once

#include <cstdint>

#include "program/tasks/wizard_threads.h"

class CLogger;

class CDeviceTask : public CWizPage_ThreadData {
 public:
  using CWizPage_ThreadData::CWizPage_ThreadData;

  // Runs the task on a worker of the registry; false when no thread could start.
  bool Start();

 protected:
  // The job, on the worker thread; it ends through Finish or FinishWith on every path.
  virtual void Run() = 0;
  // Waits until the port or device `key` is free, then holds it until the task finishes;
  // false (nothing held) when the task was abandoned meanwhile.
  bool Lease(int kind, uintptr_t key);
  // Leases `device` and its port (when it has one): one thread drives a device and its
  // port at a time, so a task of an earlier visit that still works on it is waited for.
  bool LeaseDevice(CLogger& device);
  // Ends the task with `code` (an abandoned task keeps its own).
  void FinishWith(int32_t code);
  // What the progress callback gets to know the task by.
  intptr_t CallbackData() { return reinterpret_cast<intptr_t>(static_cast<CWizPage_ThreadData*>(this)); }

 private:
  static void RunTask(const std::shared_ptr<CWizPage_ThreadData>& record);
};
