/*
 * Runs the range page and the resolution page over one shared data_, so that both edit the same
 * item list; CreatePage builds the page that belongs to a tab's index.
 */
#include "program/wizards/multibit_wizard.h"

#include <QPushButton>

#include "program/binding/resource_module.h"
#include "program/wizards/multibit_pages.h"

CMultibitWiz::CMultibitWiz(SENSOR_CONFIG_LIST* items, QWidget* parent) : CTaskWizard(kTemplate, parent) {
  data_.settings = &settings_;
  data_.items = items;
  if (QPushButton* restart = Button(kIdRestart)) restart->hide();
}

// The page goes while data_ and settings_ still exist.
CMultibitWiz::~CMultibitWiz() { DeleteCurrentPage(); }

void CMultibitWiz::InitTabs() {
  setWindowTitle(DisplayText(kCaption));
  InsertTab(0, 5944, 0);
  InsertTab(1, 5945, 1);
  if (QPushButton* next = Button(kIdNext)) next->setEnabled(true);
}

void CMultibitWiz::CreatePage(WIZ_PAGE_INFO& info, int16_t index) {
  switch (index) {
    case 0: info.page = new CWizPage_MultibitRange(data_, this); break;
    case 1: info.page = new CWizPage_MultibitResolution(data_, this); break;
    default: return;
  }
  // Template 9500 gives title 1950, and 9520 gives 1952.
  info.title = info.page->GetTemplateId() / 10 + 1000;
  info.bitmap = info.page->GetTemplateId();
}
