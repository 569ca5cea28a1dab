// The sensors page of the program wizard: every sensor of every checked logger in a tree
// with check boxes, grouped by sensor port, range or type; a check enables the sensor for
// the next trip. Configure opens the sensor configuration wizard on copies of the selected
// sensors; its result is taken only when it ends with OK.
#pragma once

#include "program/wizards/task_wizard.h"

class CCheckTreeCtrl;
class CTaskCommWizData;
class QTreeWidgetItem;
struct PROGRAM_SETTINGS;

class CWizPage_ProgLoggerSensors : public CWizardPage {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplate = 5180;
  static constexpr int kIdTree = 5181;
  static constexpr int kIdConfigure = 5182;
  static constexpr int kIdGroupBy = 5183;

  CWizPage_ProgLoggerSensors(CTaskCommWizData* list, PROGRAM_SETTINGS* settings, QWidget* parent = nullptr);
  bool UpdateData(bool save) override;
  intptr_t OnNotify(NotifyRecord& record) override;
  CCheckTreeCtrl* Tree() const { return tree_; }
  // Rebuilds the tree with grouping `groupBy` (0 none, 1 port, 2 range, 3 type).
  void Build(int groupBy);
  // Whether the selection can be configured together: at least one sensor, of one type
  // (temperature and thermocouple count as one), none that must be configured alone
  // among several.
  bool CanConfigure() const;
  // Runs the sensor configuration wizard on the selected sensors; true when it ended with OK.
  bool Configure();

 private:
  void StoreChecks();
  void UpdateConfigure();

  CTaskCommWizData* list_;
  PROGRAM_SETTINGS* settings_;
  CCheckTreeCtrl* tree_;
  int groupBy_ = 0;
};
