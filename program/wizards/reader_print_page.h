// The reader print options page: what the readers' printed lists and graphs show.
#pragma once

#include "program/wizards/task_wizard.h"

class CTaskCommWizData;
class QCheckBox;

class CWizPage_ProgReaderPrint : public CWizardPage {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplate = 5600;
  static constexpr int kIdOutOfSpec = 5601;  // the seven check boxes: 5601 to 5607
  static constexpr int kBoxes = 7;

  CWizPage_ProgReaderPrint(CTaskCommWizData* list, QWidget* parent = nullptr);
  bool UpdateData(bool save) override;

 protected:
  bool OnInitDialog() override;

 private:
  CTaskCommWizData* list_;
  QCheckBox* boxes_[kBoxes];
};
