// More Windows...: the list of every open window, to bring one to the front when the
// Window menu names only the first few.
#pragma once

#include <QStringList>

#include "program/controls/dialog_ex.h"

class QListWidget;

class CSelectWindowDlg : public CDialogEx {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplateId = 62351;
  static constexpr int kIdList = 1000;

  // `titles` in the order the windows were opened; `current` is the active one's index
  // (-1 for none).
  CSelectWindowDlg(const QStringList& titles, int current, QWidget* parent = nullptr);

  // The window chosen: its index in the titles, -1 for none.
  int Chosen() const { return chosen_; }

 protected:
  void OnOK() override;

 private:
  QListWidget* list_;
  int chosen_ = -1;
};
