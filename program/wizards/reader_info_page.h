// The reader information page of the program-and-configure wizard: the description, the
// asset number and the four printable message lines of every checked reader, and the way
// to the readers' password.
#pragma once

#include "program/wizards/task_wizard.h"

class CMaskEdit;
class CTaskCommWizData;

class CWizPage_ProgReaderInfo : public CWizardPage {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplate = 5560;
  static constexpr int kIdDescription = 5561;
  static constexpr int kIdAsset = 5562;
  static constexpr int kIdLine1 = 5563;  // to 5566
  static constexpr int kIdChangePassword = 5567;

  CWizPage_ProgReaderInfo(CTaskCommWizData* list, QWidget* parent = nullptr);
  bool UpdateData(bool save) override;

 protected:
  bool OnInitDialog() override;

 private:
  CTaskCommWizData* list_;
  CMaskEdit* description_;
  CMaskEdit* asset_;
  CMaskEdit* lines_[4];
};
