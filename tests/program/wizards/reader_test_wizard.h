// A small wizard that hosts the reader and base-station configuration pages the way the
// program-and-configure wizard chains them, over a device list of the test's own: the
// readers' information, general, print, graph and summary pages, or the station's page
// and the summary.
#pragma once

#include <QTabBar>

#include "program/tasks/device_list.h"
#include "program/wizards/reader_general_page.h"
#include "program/wizards/reader_graph_page.h"
#include "program/wizards/reader_info_page.h"
#include "program/wizards/reader_print_page.h"
#include "program/wizards/reader_summary_page.h"
#include "program/wizards/task_wizard.h"
#include "program/wizards/tesk_general_page.h"

namespace wiztest {

class CReaderTestWiz : public CTaskWizard {
 public:
  explicit CReaderTestWiz(bool station) : station_(station) {}
  CTaskCommWizData& List() { return list_; }
  bool Finished() const { return finished_; }

  void InitTabs() override {
    const uint32_t readerTabs[5] = {5941, 5942, 5940, 5943, 5938};
    const uint32_t stationTabs[2] = {5941, 5938};
    const int count = GetLastPageIndex() + 1;
    for (int i = 0; i < count; ++i) InsertTab(i, station_ ? stationTabs[i] : readerTabs[i], static_cast<int16_t>(i));
  }
  int16_t GetLastPageIndex() const override { return station_ ? 1 : 4; }
  void CreatePage(WIZ_PAGE_INFO& info, int16_t index) override {
    if (index < 0) {
      finished_ = true;
      return;
    }
    if (station_) {
      if (index == 0) info.page = new CWizPage_ProgTeskGeneral(&list_, this);
      if (index == 1) info.page = new CWizPage_ProgReaderSummary(&list_, this);
    } else {
      switch (index) {
        case 0: info.page = new CWizPage_ProgReaderInfo(&list_, this); break;
        case 1: info.page = new CWizPage_ProgReaderGeneral(&list_, this); break;
        case 2: info.page = new CWizPage_ProgReaderPrint(&list_, this); break;
        case 3: info.page = new CWizPage_ProgReaderGraph(&list_, this); break;
        case 4: info.page = new CWizPage_ProgReaderSummary(&list_, this); break;
        default: break;
      }
    }
    if (info.page == nullptr) return;
    const uint32_t templateId = info.page->GetTemplateId();
    info.title = templateId / 10 + 1000;
    info.subtitle = info.title + 1;
    info.bitmap = templateId;
  }
  // Moves to page `index` (the current page stores first); false when it refused.
  bool GoTo(int16_t index) {
    SetActivePage(index, CurrentIndex());
    return CurrentIndex() == index;
  }

 private:
  bool station_;
  bool finished_ = false;
  CTaskCommWizData list_;
};

}  // namespace wiztest
