// The search of one port, shared by every search page: a worker thread identifies the
// device on the port and reads its configuration. The observer takes the finished task
// (its device) on the GUI thread; the thread has let go of the library's callback by then.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "program/tasks/device_task.h"

class CAppSettings;

class CPortSearchTask : public CDeviceTask {
 public:
  // The steps of the progress notices, which follow the class of the device identified
  // so far: those of the download wizard's search page, or those of the search page the
  // other wizards share.
  enum class Pace { kDownloadSearch, kSharedSearch };

  CPortSearchTask(QObject* observer, Pace pace) : CDeviceTask(observer), pace_(pace) {}

  int32_t m_portIndex = 0;  // in the settings' port list
  uint16_t m_port = 0;
  uint32_t m_portKind = 0;
  std::vector<uint32_t> m_order;  // the identify order

  int32_t NoticeStep() override;

 protected:
  void Run() override;

 private:
  Pace pace_;
};

// Port entries that are not active.
int InactivePorts(const CAppSettings& settings);

// Starts a task made by `make` (observer and completion set by the caller) for each
// active port; returns those that started.
std::vector<std::shared_ptr<CPortSearchTask>> StartPortSearches(
    const CAppSettings& settings, const std::function<std::shared_ptr<CPortSearchTask>()>& make);
