// The search of the ports, shared by both search pages: one worker thread per active port
// identifies the device on it and reads its configuration. The page takes the finished
// records on the GUI thread; the thread has let go of the library's callback by then.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "program/wizards/wizard_threads.h"

class CAppSettings;
class CTaskWizard;
class QTreeWidgetItem;

// The record of a port search, or (download search page) of a reader's walk through the
// loggers it holds.
class CWizPage_GetLocate_Data : public CWizPage_ThreadData {
 public:
  using CWizPage_ThreadData::CWizPage_ThreadData;
  QTreeWidgetItem* m_node = nullptr;  // the reader's entry (walks only)
  int32_t m_portIndex = 0;
  uint16_t m_port = 0;
  uint32_t m_portKind = 0;
  int32_t m_share = 0;  // the part of the bar this record fills
  std::vector<uint32_t> m_order;
  int32_t m_processed = 0;  // walks: held loggers processed

  // A port search steps by the class of the device it has identified so far (an estimate
  // of the notices a class sends); a walk keeps the step it set for its reader.
  int32_t NoticeStep() override;
};

// The record of the shared search page, whose port's share of the bar is smaller.
class CWizPage_Locate_Data : public CWizPage_GetLocate_Data {
 public:
  using CWizPage_GetLocate_Data::CWizPage_GetLocate_Data;
  int32_t NoticeStep() override;
};

void SearchPortThreadProc(const std::shared_ptr<CWizPage_ThreadData>& record);

// Port entries that are not active.
int InactivePorts(const CAppSettings& settings);

// Starts a record made by `make` (page link, completion and share set by the caller) for
// each active port, marking the wizard busy for each thread started; returns those that
// started.
std::vector<std::shared_ptr<CWizPage_ThreadData>> StartPortSearches(
    const CAppSettings& settings, CTaskWizard* wizard,
    const std::function<std::shared_ptr<CWizPage_GetLocate_Data>()>& make);
