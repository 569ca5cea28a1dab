// The first run's question: which product families the user works with. The families
// left unchecked are not tried when the ports are searched, so the search is shorter.
// The choice becomes the enabled marks of the settings' product list (and so the
// identify order) and marks the settings changed.
#pragma once

#include <cstdint>
#include <vector>

#include "program/controls/dialog_ex.h"

class CCheckListCtrl;
class QPushButton;

class CProductSupportDlg : public CDialogEx {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplateId = 30010;
  static constexpr int kIdList = 30135;
  static constexpr int kIdText = 30136;

  explicit CProductSupportDlg(QWidget* parent = nullptr);

  CCheckListCtrl* List() const { return list_; }
  // The entries of the settings' product list that have no row (not offered).
  uint32_t HiddenCount() const { return hidden_; }

  intptr_t OnNotify(NotifyRecord& record) override;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  // Escape and the close box end the dialog as OK does, once a family is checked.
  void OnCancel() override;

 private:
  // Strings 9402, 9403 and 9404 joined.
  static QString Explanation();
  int CheckedCount() const;
  void UpdateOk();
  void Store();

  CCheckListCtrl* list_;
  QPushButton* ok_;
  QPushButton* cancel_;
  std::vector<uint32_t> products_;
  uint32_t hidden_ = 0;
  bool firstTime_ = true;
};
