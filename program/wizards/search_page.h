// What both search pages share: the Search button, the progress bar that a timer moves
// from the threads' positions, the flashing "Searching COM port ..." text, the message
// shown when nothing was found in place of the page's tree or list, and the list of
// running search threads, which the page abandons when it goes, searches anew or is told
// to stop.
#pragma once

#include <memory>
#include <vector>

#include "program/wizards/port_search.h"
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
  // Abandons the running threads; Search is available again.
  void StopSearch();
  bool Searching() const { return !threads_.empty(); }
  // A search has ended (or was stopped) and none runs.
  bool SearchDone() const { return (state_ & 1) != 0; }
  CMyProgressBar* Bar() const { return bar_; }

  // Search (the page's button and command 1009), stop (1008), Cancel (to the wizard).
  bool OnCommand(int id) override;

 protected:
  CSearchPage(uint32_t templateId, const Ids& ids, QWidget* parent);
  // The tree or list of the finds, above the bar.
  void SetView(QWidget* view);
  // The settings of a search about to start, which it readies (threads abandoned, the
  // message hidden, Search disabled, the bar at 0 of `range`); null when there is nothing
  // to search.
  const CAppSettings* BeginSearch();
  // After the threads were started: the bar runs, or the search ends at once.
  void SearchStarted(int32_t range);
  // A finished record leaves the list (its share of the bar is done); false when the
  // page no longer lists it.
  bool TakeRecord(const std::shared_ptr<CWizPage_ThreadData>& record);
  // No thread runs: the bar at its end, and the finds, or the message when there are
  // none.
  void ShowResult();
  void AbandonThreads();

  CMyProgressBar* bar_;
  QPushButton* search_;
  CFlashStatic* searching_;
  CLocateMessageBtn* message_;
  QWidget* view_ = nullptr;
  std::vector<std::shared_ptr<CWizPage_ThreadData>> threads_;
  uint16_t state_ = 0;  // bit 0: no thread runs
  int32_t finishedBase_ = 0;

 private:
  void OnProgressTimer();

  QVBoxLayout* layout_;
  QTimer* progressTimer_;
  int searchId_;
};
