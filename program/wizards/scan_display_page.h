// The live scan's display page: one scan task per checked logger while the page lives,
// their readings in a tree grouped by the chosen mode, the interval typed by the user
// applied 3.5 s after the last keystroke or when the edit loses the focus.
#pragma once

#include <QString>

#include <memory>
#include <vector>

#include "program/tasks/scan_task.h"
#include "program/wizards/task_wizard.h"

class CMyTreeCtrl;
class CNumberEdit;
class CTaskCommWizData;
class CTaskCommWizDataItem;
class QComboBox;
class QLineEdit;
class QTimer;
class QTreeWidgetItem;
struct SCAN_SETTINGS;

class CWizPage_ScanDisplay : public CWizardPage {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplate = 6500;
  static constexpr int kIdTree = 6501;
  static constexpr int kIdFormat = 6502;
  static constexpr int kIdSaveAs = 6503;
  static constexpr int kIdDelay = 6504;
  static constexpr int kIdUpdated = 6505;
  static constexpr int kIdGroupBy = 6506;
  // A typed interval applies this long after the last keystroke.
  static constexpr int kDelayApplyMs = 3500;
  // The group-by modes.
  enum GroupBy { kNone = 0, kPort = 1, kRange = 2, kKind = 3, kLogger = 4, kDescription = 5 };

  CWizPage_ScanDisplay(CTaskCommWizData* list, SCAN_SETTINGS* settings, QWidget* parent = nullptr);
  ~CWizPage_ScanDisplay() override;

  bool UpdateData(bool save) override;
  bool OnCommand(int id) override;

  // The tree, rebuilt for the combo's mode.
  void BuildTree();
  CMyTreeCtrl* Tree() const { return tree_; }
  uint32_t Interval() const { return interval_; }
  int RunningCount() const { return static_cast<int>(scans_.size()); }
  // The question asked while another logger answers: true looks again. A message box
  // unless a test replaces it.
  std::function<bool(const QString& serial)> m_askOtherLogger;
  // Applies the typed interval now (the timer's end, or the edit losing the focus).
  void ApplyDelay();

 protected:
  bool OnInitDialog() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Scan {
    std::shared_ptr<CScanTask> task;
    CTaskCommWizDataItem* item;
  };
  void StartScans();
  void OnReadings(const CScanTask* task, const CScanTask::Readings& readings);
  void OnScanDone(const std::shared_ptr<CWizPage_ThreadData>& record);
  // The root row of that text, made (with the product image list's picture `image`, none
  // when negative) when there is none.
  QTreeWidgetItem* RootFor(const QString& text, int image = -1);
  // The product image list's picture `image` in the row's name column (none when negative).
  static void SetImage(QTreeWidgetItem* row, int image);
  QString ValueText(const CLogger& logger, int sensor, const CURRENT_READING& entry) const;

  CTaskCommWizData* list_;
  SCAN_SETTINGS* settings_;
  uint32_t interval_ = 1000;
  std::vector<Scan> scans_;
  CMyTreeCtrl* tree_;
  QComboBox* groupBy_;
  QComboBox* format_;
  CNumberEdit* delay_;
  QLineEdit* updated_;
  QTimer* delayTimer_;
};
