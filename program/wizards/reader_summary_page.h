// The summary page of the reader and base-station chains: the devices about to be
// configured, the battery of the one selected, and, for the devices that delete their
// data blocks, the request to delete them with the upload.
#pragma once

#include "program/wizards/task_wizard.h"

class CMyListCtrl;
class CTaskCommWizData;
class QCheckBox;
class QLabel;

class CWizPage_ProgReaderSummary : public CWizardPage {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplate = 5640;
  static constexpr int kIdList = 5641;
  static constexpr int kIdDeleteBlocks = 5644;
  static constexpr int kIdBattery = 5645;

  CWizPage_ProgReaderSummary(CTaskCommWizData* list, QWidget* parent = nullptr);
  bool UpdateData(bool save) override;
  CMyListCtrl* List() const { return rows_; }

 protected:
  bool OnInitDialog() override;

 private:
  void ShowBattery();

  CTaskCommWizData* list_;
  CMyListCtrl* rows_;
  QLabel* battery_;
  QCheckBox* deleteBlocks_;
};
