// The program's MDI main window: menus, the "File" toolbar, the status bar and the docked
// view manager bar. It keeps its placement and its bars' docking state in the settings
// and shows the product title.
#pragma once

#include "program/framework/frame_wnd.h"
#include "program/panes/view_manager.h"

class QLabel;
class QToolBar;
class CAppSettings;

class CMainFrame : public fw::CMDIFrameWnd {
  Q_OBJECT

 public:
  // The repeating timer that refreshes the title.
  static constexpr int kTitleTimer = 1;
  static constexpr int kTitleTimerMs = 1800000;

  CMainFrame();
  ~CMainFrame() override;

  QToolBar* ToolBar() const { return toolBar_; }
  CViewManager* ViewManager() const { return viewManager_; }

  // Refreshes the view manager's panes, then loads the product title (string 138 and the
  // program's version) once and shows it.
  void UpdateTitle();
  void StartTimer();
  void OnUpdateFrameTitle(bool addToTitle = true) override;
  // Saves the docking state and the placement, then destroys the window.
  void DestroyWindow() override;
  // The menu set shown: 110 without an active view, else that of the template the active
  // view was made with.
  int MenuResourceShown() const { return menuResource_; }
  // The status bar's message pane: the idle message, or what a view put there.
  QLabel* MessagePane() const;
  // Shows "CAP", "NUM" and "SCRL" while the lock key is on.
  void UpdateLockIndicators();
  // The smallest size the window opens at without a placement of its own: the whole
  // toolbar, and a child window at its least size beside the View Manager.
  QSize LeastSize() const;

 protected:
  bool OnCreate() override;
  // The menus and the view manager follow the active view; what the view that was active
  // said in the status bar goes with it.
  void OnActiveViewChanged(fw::CView* view) override;
  void OnTimer(int id) override;
  // Data files dropped on the window open as documents.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  // The lock keys change with key presses and while the program is in the background.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Opens the window at its stored placement ("Window" of "Main") when that reaches the
  // screen, fits its free part and is no smaller than the window can be made; else at
  // most of the screen, centred, and no smaller than LeastSize.
  void PlaceWindow();
  void CreateStatusBar();
  void CreateViewManager();
  // The View Manager's width the user left it at, which the settings keep in the
  // screen's own pixels, back in this session's units: a session at another scale gives
  // the bar the width it had on the screen, as the window's placement does. Without one
  // the bar opens at its default width of this session, whatever the docking state says.
  void RestoreViewManagerWidth(const CAppSettings& settings);
  // What the settings keep of the View Manager's width: the screen's pixels of a width
  // the user gave it, 0 while it has its default (which is in this session's units).
  uint32_t StoredViewManagerWidth() const;
  void CreateCommands();
  void ShowMenuOf(fw::CView* view);
  void UpdateRecentFiles(fw::CCmdUI& ui);
  // The Window menu's list of the open windows, in the order they were opened.
  QList<fw::CMDIChildWnd*> ListedWindows() const;
  void UpdateWindowList(fw::CCmdUI& ui);
  // More Windows...: the user picks any open window to activate.
  void OnMoreWindows();

  QToolBar* toolBar_ = nullptr;
  CViewManager* viewManager_ = nullptr;
  int viewManagerWidth_ = 0;  // that the View Manager opens at by default
  bool viewManagerWidthKept_ = false;  // it opened at a width the user gave it
  int menuResource_ = 0;
  int titleStringId_ = 0;
};
