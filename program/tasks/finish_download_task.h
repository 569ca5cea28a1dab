// The end of a download for one device, on a worker thread: a logger gets its new start
// conditions (and, when chosen, the computer's clock), a base station whose every stored
// logger was downloaded empties its store. The task talks to the device through a
// connection of its own and checks first that it is still the device downloaded.
#pragma once

#include "platform/systemtime.h"
#include "program/tasks/device_task.h"

class CFinishDownloadTask : public CDeviceTask {
 public:
  // The progress of one device: its exchanges fill this many steps.
  static constexpr int32_t kShare = 1000;

  using CDeviceTask::CDeviceTask;

  // A copy of the wizard's choices: the thread never reads the wizard's record.
  int m_mode = 0;  // 0 none, 1 on its trigger, 2 after a delay, 3 at a time
  bool m_deleteBlock = false;
  bool m_setClock = false;
  uint32_t m_activateDelay = 0;
  uint32_t m_startDelay = 0;
  plat::SYSTEMTIME m_startTime{};
  // The reader's stored loggers were all downloaded (its blocks may go).
  bool m_allHeldDownloaded = false;
  // What was written (once finished).
  uint16_t m_startMode = 0;

 protected:
  void Run() override;
};

// A delay as the start-time field of a trip record: days, hours, minutes and seconds.
plat::SYSTEMTIME DelayAsTime(uint32_t seconds);
