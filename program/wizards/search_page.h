// What both search pages share: the Search button, the progress bar that a timer moves
// from the threads' positions, the flashing "Searching COM port ..." text, the message
// shown when nothing was found in place of the page's tree or list, and the list of
// running search tasks, which the page abandons when it goes, searches anew or is told
// to stop.
#pragma once

#include <memory>
#include <vector>

#include "program/tasks/device_list.h"
#include "program/tasks/port_search_task.h"
#include "program/wizards/task_wizard.h"

class CAppSettings;
class CFlashStatic;
class CLocateMessageBtn;
class CMyProgressBar;
class QPushButton;
class QTimer;
class QVBoxLayout;

class CSearchPage : public CWizardPage {
  Q_OBJECT

 public:
  // The control ids of a page's message, progress bar, Search button and flashing text.
  struct Ids {
    int message;
    int progress;
    int search;
    int searching;
  };

  ~CSearchPage() override;

  virtual void StartSearch() = 0;
  // Whether the page's tree or list holds any find.
  virtual bool HasFinds() const = 0;
  // Abandons the running tasks; Search is available again.
  void StopSearch();
  bool Searching() const { return !running_.empty(); }
  // A search has ended (or was stopped) and none runs.
  bool SearchDone() const { return (state_ & 1) != 0; }
  CMyProgressBar* Bar() const { return bar_; }

  // Search (the page's button and command 1009), stop (1008), Cancel (to the wizard).
  bool OnCommand(int id) override;

 protected:
  CSearchPage(uint32_t templateId, const Ids& ids, QWidget* parent);
  // The tree or list of the finds, above the bar.
  void SetView(QWidget* view);
  // The settings of a search about to start, which it readies (tasks abandoned, the
  // message hidden, Search disabled, the bar at 0 of `range`); null when there is nothing
  // to search.
  const CAppSettings* BeginSearch();
  // Starts a search task made by `make` on each active port, each filling `share` of
  // the bar.
  void StartPortSearches(const CAppSettings& settings, int32_t share,
                         const std::function<std::shared_ptr<CPortSearchTask>()>& make);
  // After the tasks were started: the bar runs, or the search ends at once.
  void SearchStarted(int32_t range);
  // Lists a started task that fills `share` of the bar; the wizard is busy meanwhile.
  void Track(std::shared_ptr<CDeviceTask> task, int32_t share);
  bool Tracks(const CWizPage_ThreadData* task) const;
  // A finished task leaves the list (its share of the bar is done); false when the page
  // no longer lists it.
  bool TakeRecord(const std::shared_ptr<CWizPage_ThreadData>& record);
  // No task runs: the bar at its end, and the finds, or the message when there are none.
  void ShowResult();
  void AbandonTasks();

  CMyProgressBar* bar_;
  QPushButton* search_;
  CFlashStatic* searching_;
  CLocateMessageBtn* message_;
  QWidget* view_ = nullptr;
  uint16_t state_ = 0;  // bit 0: no task runs
  int32_t finishedBase_ = 0;

 private:
  struct Running {
    std::shared_ptr<CDeviceTask> task;
    int32_t share;  // of the bar
  };

  void OnProgressTimer();

  std::vector<Running> running_;

  QVBoxLayout* layout_;
  QTimer* progressTimer_;
  int searchId_;
};
