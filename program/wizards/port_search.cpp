/*
 * Searches the active ports for devices, one worker thread to a port. StartPortSearches fills a
 * record and starts SearchPortThreadProc on it; the worker takes the port's lease, connects, reads
 * the configuration and leaves its result code in the record. The NoticeStep overrides choose a
 * progress step from the class of the device found so far.
 */
#include "program/wizards/port_search.h"

#include "program/document/logger.h"
#include "program/binding/app_settings.h"
#include "program/wizards/task_wizard.h"

int32_t CWizPage_GetLocate_Data::NoticeStep() {
  if (m_node != nullptr) return m_step.load();
  const CLogger* device = Device();
  // No device yet counts as class 0, and a class without a case of its own gets the smallest step,
  // 1.
  switch (device != nullptr ? device->DeviceClass() : 0) {
    case 0: return 20;
    case 1: case 3: case 4: return 117;
    case 2: return 57;
    case 5: case 9: case 11: case 15: return 55;
    case 10: return 68;
    case 13: case 14: return 40;
    default: return 1;
  }
}

int32_t CWizPage_Locate_Data::NoticeStep() {
  const CLogger* device = Device();
  switch (device != nullptr ? device->DeviceClass() : 0) {
    case 0: return 10;
    case 1: case 3: case 4: return 333;
    case 2: return 200;
    case 5: case 9: case 11: case 15: return 333;
    case 10: return 250;
    case 13: case 14: return 125;
    default: return 1;
  }
}

// The record must be a CWizPage_GetLocate_Data, as the cast is unchecked. Each way out calls
// Finish(), also when the lease or the device could not be had.
void SearchPortThreadProc(const std::shared_ptr<CWizPage_ThreadData>& base) {
  auto& record = static_cast<CWizPage_GetLocate_Data&>(*base);
  // An earlier, abandoned search may still hold the port: one thread at a time.
  if (!CDeviceLease::Instance().Acquire(CDeviceLease::kPort, record.m_port, record)) {
    record.Finish();
    return;
  }
  record.HoldLease(CDeviceLease::kPort, record.m_port);
  auto* device = new CLogger();
  record.SetDevice(device, true);
  if (device->Handle() == nullptr) {
    record.SetCode(kCodeNothingDone);
    record.Finish();
    return;
  }
  const auto userData = reinterpret_cast<intptr_t>(&record);
  if (record.m_portKind == CAppSettings::kPortSerial) {
    device->InitSerialConnection(record.m_port, &WizardProgressCallback, userData);
  } else {
    // No infrared connection exists on this system: any other kind does nothing.
    record.SetCode(kCodeNothingDone);
  }
  if (record.Code() == 0) {
    device->SetIdentifyOrder(record.m_order.data(), static_cast<uint32_t>(record.m_order.size()));
    device->SetPasswordState(3, 1);
    // A return of 0 counts as failure. A code that the record already holds is kept, so the first
    // cause is the one reported.
    if (device->ReadConfiguration() == 0 && record.Code() == 0)
      record.SetCode(ThreadFailureCode(record, static_cast<int32_t>(device->m_lastError)));
    // Takes back the state set before the read, whether or not the read succeeded.
    device->SetPasswordState(3, 0);
  }
  // The callback's user data is this record: it goes before the record can.
  device->InitCallback(nullptr, 0);
  record.Finish();
}

int InactivePorts(const CAppSettings& settings) {
  int inactive = 0;
  for (uint32_t port : settings.m_ports) inactive += CAppSettings::IsPreferredPort(port) ? 0 : 1;
  return inactive;
}

std::vector<std::shared_ptr<CWizPage_ThreadData>> StartPortSearches(
    const CAppSettings& settings, CTaskWizard* wizard,
    const std::function<std::shared_ptr<CWizPage_GetLocate_Data>()>& make) {
  std::vector<std::shared_ptr<CWizPage_ThreadData>> started;
  for (size_t i = 0; i < settings.m_ports.size(); ++i) {
    const uint32_t entry = settings.m_ports[i];
    if (!CAppSettings::IsPreferredPort(entry)) continue;
    std::shared_ptr<CWizPage_GetLocate_Data> record = make();
    // The index counts inactive entries too, so it leads back to the entry in settings.m_ports.
    record->m_portIndex = static_cast<int32_t>(i);
    record->m_port = CAppSettings::PortNumberOf(entry);
    record->m_portKind = CAppSettings::PortKindOf(entry);
    record->m_order = settings.m_identifyOrder;
    // The port and the order must be in the record by now, because the worker reads them from its
    // own thread once it runs.
    if (!record->Start(&SearchPortThreadProc)) continue;
    if (wizard != nullptr) wizard->SetBusy(true);
    started.push_back(std::move(record));
  }
  return started;
}
