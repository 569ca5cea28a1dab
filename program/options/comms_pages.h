// The Products and Communications pages of the option sheet: which product families the
// device search tries, and in which order (the identify order the wizards give the
// communications library); and which of the machine's ports is the preferred one.
#pragma once

#include <cstdint>
#include <vector>

#include "program/options/option_page.h"

class CCheckListCtrl;
class QToolButton;

class COptionsProductsPropPage : public COptionPage {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplate = 9160;
  static constexpr int kList = 9161;
  static constexpr int kUpButton = 9162;
  static constexpr int kDownButton = 9163;

  COptionsProductsPropPage();

  bool OnApply() override;
  intptr_t OnNotify(NotifyRecord& record) override;
  const std::vector<uint32_t>& Entries() const { return entries_; }

 protected:
  bool OnInitDialog() override;
  void LoadControls() override;
  bool SaveControls() override;

 private:
  void Move(int delta);
  void UpdateButtons();
  int CheckedRows() const;

  QToolButton* up_;
  QToolButton* down_;
  CCheckListCtrl* list_;
  // The working product list: offered entries in the rows' order, then the others.
  std::vector<uint32_t> entries_;
};

class COptionsCommsPropPage : public COptionPage {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplate = 9180;
  static constexpr int kList = 9181;
  // Port kinds.
  static constexpr uint32_t kSerial = 1;
  static constexpr uint32_t kUsb = 2;
  static constexpr uint32_t kInfrared = 4;

  COptionsCommsPropPage();

  bool OnApply() override;
  intptr_t OnNotify(NotifyRecord& record) override;
  const std::vector<uint32_t>& Entries() const { return entries_; }

 protected:
  bool OnInitDialog() override;
  void LoadControls() override;
  bool SaveControls() override;

 private:
  CCheckListCtrl* list_;
  std::vector<uint32_t> entries_;
  bool guard_ = false;  // the page itself changes check marks
};
