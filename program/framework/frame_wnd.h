// The MDI main window and its child frames over QMdiArea.
//
// A command triggered anywhere (menu, toolbar, shortcut) goes to the main frame, which
// offers it to the active child frame (its active view, the view's document, the frame
// itself), then to itself, then to the application. The enabled and checked states of
// every command action are asked along the same chain.
#pragma once

#include <QList>
#include <QMainWindow>
#include <QMdiSubWindow>
#include <QSize>

#include <cstdint>
#include <map>

#include "program/framework/cmd_target.h"
#include "program/framework/doc_template.h"

class QFontMetrics;
class QMdiArea;
class QTimer;

namespace fw {

class CDocument;
class CView;

// Title styles of a frame.
inline constexpr uint32_t FWS_PREFIXTITLE = 0x4000;
inline constexpr uint32_t FWS_ADDTOTITLE = 0x8000;

// What PreCreateWindow may change before the window is shown.
struct CREATESTRUCT {
  uint32_t style = 0;
};

class CMDIChildWnd;

class CMDIFrameWnd : public QMainWindow, public CCmdTarget {
  Q_OBJECT

 public:
  CMDIFrameWnd();
  ~CMDIFrameWnd() override;

  // Prepares (PreCreateWindow) and builds (OnCreate) the window; false when either fails.
  bool LoadFrame(uint32_t resourceId, uint32_t style);
  uint32_t ResourceId() const { return resourceId_; }
  uint32_t Style() const { return style_; }

  QMdiArea* MdiArea() const { return mdiArea_; }
  CMDIChildWnd* MDIGetActive() const;

  // The active view: the active view of the child frame that is active (or was, while
  // another window has the focus). Null when there is none.
  CView* GetActiveView() const { return activeView_; }
  // Makes `view` the active view: the view that was active hears OnActivateView first,
  // then `view`, then OnActiveViewChanged tells the window's own parts.
  void SetActiveView(CView* view);
  // Takes the active view of the current child frame (none without one).
  void SyncActiveView();
  // The view is going: it is no longer the active view, and it is not called again.
  void ForgetView(CView* view);
  // Shows a new child frame at a useful size: maximised when the active child is, else at
  // the last size the user gave a child, else filling the workspace; never smaller than
  // LeastChildSize, nor larger than the workspace.
  void PlaceNewChild(CMDIChildWnd* child);
  static constexpr int kLeastChildColumns = 60;
  static constexpr int kLeastChildLines = 16;
  // The smallest size a child frame is given: kLeastChildColumns by kLeastChildLines
  // characters of its font, and no less than what its own parts need.
  static QSize LeastChildSize(const CMDIChildWnd* child);
  // kLeastChildColumns by kLeastChildLines characters of `metrics`' font.
  static QSize LeastChildSize(const QFontMetrics& metrics);
  // Window > Cascade: the children overlap from the top left, as large as the workspace
  // lets the last of them be, and each at least LeastChildSize (as far as the workspace
  // allows).
  void CascadeChildren();
  // The child frames in the order the user last had them in front, the frontmost first.
  QList<CMDIChildWnd*> ChildrenFrontFirst() const;
  // File > Close All: closes every child frame, frontmost first. Each document is asked
  // once whether it may close (SaveModified) and then closes with all its frames; when one
  // refuses the command stops there. False when a document refused.
  bool CloseAllChildren();
  // The size the user last gave a child frame by hand (invalid while there is none).
  QSize LastChildSize() const { return lastChildSize_; }
  void SetLastChildSize(const QSize& size) { lastChildSize_ = size; }

  // Window > New Window: another frame of the active child's document with the view of
  // the active child's template; null when there is no active document.
  CMDIChildWnd* OnWindowNew();

  // The action of a command (made on first use, with `text` when given).
  QAction* CommandAction(int id, const QString& text = {});
  // Runs a command along the chain; false when nobody handles it.
  bool RouteCommand(int id);
  // Refreshes the enabled and checked state of every command action.
  void UpdateCommandUI();
  // The same once the events now waiting are handled, however often it is asked for: what
  // a click, a key or a turn of the wheel changed shows on the toolbar without waiting for
  // a menu to open.
  void UpdateCommandUILater();

  // The caption: "<title text> - <document>" (see OnUpdateFrameTitle).
  virtual void OnUpdateFrameTitle(bool addToTitle = true);
  // The text the caption is built around.
  QString m_strTitle;

  // Starts (or restarts) a repeating timer that calls OnTimer(id).
  void StartTimer(int id, int intervalMs);
  void KillTimer(int id);

  // Saves what the frame keeps and destroys the window.
  virtual void DestroyWindow();

 protected:
  virtual bool PreCreateWindow(CREATESTRUCT& cs);
  virtual bool OnCreate() { return true; }
  // The active view changed (null: there is none); after the views heard it.
  virtual void OnActiveViewChanged(CView* /*view*/) {}
  virtual void OnClose();
  virtual void OnTimer(int /*id*/) {}
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class CMDIChildWnd;
  // A child frame closes: the one the user had in front before it takes its place.
  void ActivateNextChild(CMDIChildWnd* closing);

  QMdiArea* mdiArea_;
  QTimer* commandUpdate_ = nullptr;
  QSize lastChildSize_;
  uint32_t resourceId_ = 0;
  uint32_t style_ = 0;
  bool destroyed_ = false;
  bool closeAsking_ = false;  // OnClose is asking the documents
  std::map<int, QAction*> actions_;
  std::map<int, QTimer*> timers_;
  CView* activeView_ = nullptr;
};

class CMDIChildWnd : public QMdiSubWindow, public CCmdTarget {
  Q_OBJECT

 public:
  CMDIChildWnd();
  ~CMDIChildWnd() override;

  // Builds the client (OnCreateClient) and adds the frame to the main window's MDI area.
  bool LoadFrame(uint32_t resourceId, CMDIFrameWnd* mainFrame, CCreateContext& context);

  CView* GetActiveView() const;
  // The frame's active view; the main window's too while this frame is its current one.
  void SetActiveView(CView* view);
  CDocument* GetActiveDocument() const;
  CMDIFrameWnd* GetMDIFrame() const { return mainFrame_; }
  // The template whose view this frame was made with; null for a frame made otherwise.
  CDocTemplate* GetDocTemplate() const { return template_; }

  // Shows the frame and makes it the active child.
  void ActivateFrame();
  // Closes the frame without asking its document (the document is closing).
  void DestroyFrame();

  // The frame's own caption: the document title, with ":n" when the document has several
  // frames.
  virtual void OnUpdateFrameTitle();
  QString FrameTitle() const;
  // The document's title alone, and the frame's number among the document's frames (0 when
  // it has only one).
  QString DocumentTitle() const;
  int WindowNumber() const;

  // Offers a command to the active view, its document, then the frame itself.
  bool RouteChildCommand(int id);
  bool RouteChildUpdate(CCmdUI& ui);

 protected:
  // The default client is one view of the template's class.
  virtual bool OnCreateClient(CCreateContext& context);
  void closeEvent(QCloseEvent* event) override;
  // A size the user gives the frame with the mouse becomes the size of the next new one.
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  friend class CMDIFrameWnd;
  void DetachViews();

  CMDIFrameWnd* mainFrame_ = nullptr;
  CDocTemplate* template_ = nullptr;
  CView* activeView_ = nullptr;
  bool destroying_ = false;
  bool closing_ = false;  // accepted its close; goes once the events are handled
  bool placed_ = false;
  QSize pressedSize_;
};

}  // namespace fw
