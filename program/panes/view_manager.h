// CViewManager, the View Manager bar of the main window (bar 8000, docked at the left):
// a tabbed window with the Views pane (the views a document can be shown in), the Links
// pane (the live loggers and which of their sensors the active document shows) and the
// Analysis pane. It follows the main window's active view, keeps its active tab in
// "Main", and holds the context menus of the panes and their commands.
#pragma once

#include <QDockWidget>
#include <QPoint>
#include <QPointer>

#include "program/controls/control_notify.h"

class CCalcWnd;
class CLinkWnd;
class CPaneTree;
class CViewWnd;
class QMenu;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
namespace fw {
class CView;
}

class CViewManager : public QDockWidget, public INotifyTarget {
  Q_OBJECT

 public:
  static constexpr int kBarId = 8000;
  static constexpr int kTabsId = 0xE900;
  static constexpr int kAnalysisId = 8013;
  static constexpr int kTabCount = 3;
  // Commands of the panes' context menus.
  static constexpr int kCmdClose = 1007;
  static constexpr int kCmdDefaultView = 1021;
  static constexpr int kCmdInclude = 1023;
  static constexpr int kCmdExclude = 1024;
  static constexpr int kCmdEditLinks = 1025;
  static constexpr int kCmdEditCustom = 1027;
  static constexpr int kCmdReferenceInfo = 1028;
  static constexpr int kCmdEnableAtStartup = 1029;

  explicit CViewManager(QWidget* parent = nullptr);
  ~CViewManager() override;

  QTabWidget* Tabs() const { return tabs_; }
  CViewWnd* Views() const { return views_; }
  CLinkWnd* Links() const { return links_; }
  CCalcWnd* Analysis() const { return analysis_; }

  // The Views pane's catalogue when it waits to be built, the Links pane enabled and the
  // Analysis pane's ticks from the settings.
  void RefreshPanes();
  // The width at which the bar shows every item of its Views and Analysis panes whole.
  int WidthForItems() const;
  // The active view changed (null: none): the Links and Analysis panes follow its
  // document of loggers; a view of another document is ignored.
  void SetActiveView(fw::CView* view);
  // The Links pane holds loggers, or none: the other panes' items are available, or not.
  void OnLinksChanged(bool any);
  // The main window goes: the active tab and the Links pane's column widths are kept,
  // and the Links pane is emptied.
  void SaveAndEmpty();

  // The entries the context menu of `pane`'s item at `point` (viewport coordinates) gets;
  // nothing without an item there. Its commands act on the item found there again.
  void FillContextMenu(QMenu& menu, QTreeWidget* pane, const QPoint& point);
  // A command of the context menu last filled.
  bool OnCommand(int id);

  intptr_t OnNotify(NotifyRecord& record) override;

 private:
  QTreeWidgetItem* ContextItem() const;
  void OnDefaultView(QTreeWidgetItem* item);

  QTabWidget* tabs_;
  CViewWnd* views_;
  CLinkWnd* links_;
  CCalcWnd* analysis_;
  QPointer<QTreeWidget> contextPane_;
  QPoint contextPoint_;
};
