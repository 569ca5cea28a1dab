#include "program/tasks/port_search_task.h"

#include "program/binding/app_settings.h"
#include "program/binding/product_type_facts.h"
#include "program/document/logger.h"

int32_t CPortSearchTask::NoticeStep() {
  const CLogger* device = Device();
  const bool shared = pace_ == Pace::kSharedSearch;
  // Before a device answers, the search's own notices fill the bar.
  const uint32_t type = device != nullptr ? device->DeviceClass() : 0;
  if (type == 0) return shared ? 10 : 20;
  const ProductTypeFacts& facts = ProductTypeFacts::Of(type);
  return shared ? facts.sharedSearchStep : facts.searchStep;
}

void CPortSearchTask::Run() {
  // An earlier, abandoned search may still hold the port: one thread at a time.
  if (!Lease(CDeviceLease::kPort, m_port)) {
    Finish();
    return;
  }
  auto* device = new CLogger();
  SetDevice(device, true);
  if (device->Handle() == nullptr) {
    FinishWith(kCodeNothingDone);
    return;
  }
  if (m_portKind == CAppSettings::kPortSerial) {
    device->InitSerialConnection(m_port, &WizardProgressCallback, CallbackData());
  } else {
    // No infrared connection exists on this system: any other kind does nothing.
    SetCode(kCodeNothingDone);
  }
  if (Code() == 0) {
    device->SetIdentifyOrder(m_order.data(), static_cast<uint32_t>(m_order.size()));
    device->SetPasswordState(3, 1);
    if (device->ReadConfiguration() == 0 && Code() == 0)
      SetCode(ThreadFailureCode(*this, static_cast<int32_t>(device->RecordedError())));
    device->SetPasswordState(3, 0);
  }
  // The callback's user data is this task: it goes before the task can.
  device->InitCallback(nullptr, 0);
  Finish();
}

int InactivePorts(const CAppSettings& settings) {
  int inactive = 0;
  for (uint32_t port : settings.m_ports) inactive += CAppSettings::IsPreferredPort(port) ? 0 : 1;
  return inactive;
}

std::vector<std::shared_ptr<CPortSearchTask>> StartPortSearches(
    const CAppSettings& settings, const std::function<std::shared_ptr<CPortSearchTask>()>& make) {
  std::vector<std::shared_ptr<CPortSearchTask>> started;
  for (size_t i = 0; i < settings.m_ports.size(); ++i) {
    const uint32_t entry = settings.m_ports[i];
    if (!CAppSettings::IsPreferredPort(entry)) continue;
    std::shared_ptr<CPortSearchTask> task = make();
    task->m_portIndex = static_cast<int32_t>(i);
    task->m_port = CAppSettings::PortNumberOf(entry);
    task->m_portKind = CAppSettings::PortKindOf(entry);
    task->m_order = settings.m_identifyOrder;
    if (task->Start()) started.push_back(std::move(task));
  }
  return started;
}
