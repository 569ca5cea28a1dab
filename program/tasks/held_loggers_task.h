// The walk through the loggers a reader stores: a worker thread opens each stored logger
// as a device of its own and reads its configuration. Each logger read reaches the
// observer on the GUI thread while it still waits (m_onHeld); the count of records the
// walk went through is known once the task has finished.
#pragma once

#include <functional>

#include "program/tasks/device_task.h"

class CHeldLoggersTask : public CDeviceTask {
 public:
  using CDeviceTask::CDeviceTask;

  // A stored logger read (GUI thread, observer waiting): the observer takes its own
  // reference; `position` is the logger's place in the reader.
  std::function<void(CLogger* logger, uint16_t position)> m_onHeld;
  // The records the walk went through, a damaged one included (worker thread until
  // the task has finished).
  int32_t m_processed = 0;

 protected:
  void Run() override;
};
