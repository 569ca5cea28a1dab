#include "program/framework/frame_wnd.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QMdiArea>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <vector>

#include "program/framework/document.h"
#include "program/framework/screen_fit.h"
#include "program/framework/view.h"
#include "program/framework/win_app.h"

namespace fw {

// ---- main frame ---------------------------------------------------------------------

CMDIFrameWnd::CMDIFrameWnd() : mdiArea_(new QMdiArea(this)), commandUpdate_(new QTimer(this)) {
  setCentralWidget(mdiArea_);
  mdiArea_->setObjectName(QStringLiteral("mdiArea"));
  commandUpdate_->setSingleShot(true);
  commandUpdate_->setInterval(0);
  connect(commandUpdate_, &QTimer::timeout, this, [this] { UpdateCommandUI(); });
  if (qApp != nullptr) qApp->installEventFilter(this);
  connect(mdiArea_, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow*) {
    SyncActiveView();
    OnUpdateFrameTitle();
    UpdateCommandUI();
  });
  // A click or a key into another pane of a child frame makes that pane's view active.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    for (QWidget* w = now; w != nullptr && w != this; w = w->parentWidget()) {
      auto* view = dynamic_cast<CView*>(w);
      if (view == nullptr) continue;
      CMDIChildWnd* frame = view->GetParentFrame();
      if (frame != nullptr && frame->GetMDIFrame() == this && frame->GetActiveDocument() != nullptr)
        frame->SetActiveView(view);
      return;
    }
  });
}

CMDIFrameWnd::~CMDIFrameWnd() {
  // The child windows go after this destructor, and the area announces each change of
  // the active child as they go: no longer to this frame, which is gone by then.
  QObject::disconnect(mdiArea_, nullptr, this, nullptr);
  if (qApp != nullptr) {
    QObject::disconnect(qApp, nullptr, this, nullptr);
    qApp->removeEventFilter(this);
  }
  if (activeView_ != nullptr) activeView_->activeIn_ = nullptr;
  activeView_ = nullptr;
  // A child deleted with this window may still renumber its document's other frames,
  // which then leave this window's caption alone.
  for (CMDIChildWnd* child : findChildren<CMDIChildWnd*>()) child->mainFrame_ = nullptr;
  if (AfxGetApp() != nullptr && AfxGetApp()->m_pMainWnd == this) AfxGetApp()->m_pMainWnd = nullptr;
}

bool CMDIFrameWnd::LoadFrame(uint32_t resourceId, uint32_t style) {
  resourceId_ = resourceId;
  CREATESTRUCT cs;
  cs.style = style;
  if (!PreCreateWindow(cs)) return false;
  style_ = cs.style;
  if (!OnCreate()) return false;
  OnUpdateFrameTitle();
  return true;
}

bool CMDIFrameWnd::PreCreateWindow(CREATESTRUCT& /*cs*/) { return true; }

CMDIChildWnd* CMDIFrameWnd::MDIGetActive() const {
  return dynamic_cast<CMDIChildWnd*>(mdiArea_->activeSubWindow());
}

void CMDIFrameWnd::SetActiveView(CView* view) {
  if (view == activeView_) return;
  CView* old = activeView_;
  // Set first: a view that reacts by changing the focus finds the change already made.
  activeView_ = view;
  if (old != nullptr) old->activeIn_ = nullptr;
  if (view != nullptr) view->activeIn_ = this;
  if (old != nullptr) old->OnActivateView(false, view, old);
  if (view != nullptr && activeView_ == view) view->OnActivateView(true, view, old);
  if (activeView_ == view) OnActiveViewChanged(view);
}

void CMDIFrameWnd::SyncActiveView() {
  // While another window (a dialog, another program) has the focus the area has no active
  // child, but its current one stays the child the user works in.
  auto* child = dynamic_cast<CMDIChildWnd*>(mdiArea_->currentSubWindow());
  SetActiveView(child != nullptr && child->GetActiveDocument() != nullptr ? child->GetActiveView() : nullptr);
}

void CMDIFrameWnd::ForgetView(CView* view) {
  if (view == nullptr || view != activeView_) return;
  view->activeIn_ = nullptr;
  activeView_ = nullptr;
  OnActiveViewChanged(nullptr);
}

CMDIChildWnd* CMDIFrameWnd::OnWindowNew() {
  CMDIChildWnd* child = MDIGetActive();
  if (child == nullptr) child = dynamic_cast<CMDIChildWnd*>(mdiArea_->currentSubWindow());
  CDocument* doc = child != nullptr ? child->GetActiveDocument() : nullptr;
  if (doc == nullptr) return nullptr;
  CDocTemplate* tmpl = child->GetDocTemplate() != nullptr ? child->GetDocTemplate() : doc->GetDocTemplate();
  return tmpl != nullptr ? tmpl->OpenFrame(doc) : nullptr;
}

QAction* CMDIFrameWnd::CommandAction(int id, const QString& text) {
  auto it = actions_.find(id);
  if (it != actions_.end()) {
    if (!text.isEmpty()) it->second->setText(text);
    return it->second;
  }
  QAction* action = MakeCommandAction(id, text, this);
  action->setEnabled(false);
  connect(action, &QAction::triggered, this, [this, id] {
    RouteCommand(id);
    UpdateCommandUI();
  });
  actions_[id] = action;
  return action;
}

bool CMDIFrameWnd::RouteCommand(int id) {
  if (CMDIChildWnd* child = MDIGetActive()) {
    if (child->RouteChildCommand(id)) return true;
  }
  if (OnCmdMsg(id)) return true;
  return AfxGetApp() != nullptr && AfxGetApp()->OnCmdMsg(id);
}

void CMDIFrameWnd::UpdateCommandUI() {
  CMDIChildWnd* child = MDIGetActive();
  for (auto& [id, action] : actions_) {
    CCmdUI ui(id);
    bool handled = (child != nullptr && child->RouteChildUpdate(ui)) || OnUpdateCmdMsg(ui) ||
                   (AfxGetApp() != nullptr && AfxGetApp()->OnUpdateCmdMsg(ui));
    action->setEnabled(handled && ui.IsEnabled());
    if (ui.IsCheckable()) {
      action->setCheckable(true);
      action->setChecked(ui.IsChecked());
    }
  }
}

void CMDIFrameWnd::UpdateCommandUILater() {
  if (!destroyed_) commandUpdate_->start();
}

bool CMDIFrameWnd::eventFilter(QObject* watched, QEvent* event) {
  // What the user did in this window may have changed what the commands can do.
  switch (event->type()) {
    case QEvent::MouseButtonRelease:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
      if (watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == this) UpdateCommandUILater();
      break;
    default:
      break;
  }
  return QMainWindow::eventFilter(watched, event);
}

void CMDIFrameWnd::OnUpdateFrameTitle(bool addToTitle) {
  if ((style_ & FWS_ADDTOTITLE) == 0) {
    setWindowTitle(m_strTitle);
    return;
  }
  (void)addToTitle;
  CMDIChildWnd* child = MDIGetActive();
  QString childTitle = child != nullptr ? child->FrameTitle() : QString();
  if (childTitle.isEmpty()) {
    setWindowTitle(m_strTitle);
  } else if (style_ & FWS_PREFIXTITLE) {
    setWindowTitle(childTitle + QStringLiteral(" - ") + m_strTitle);
  } else {
    setWindowTitle(m_strTitle + QStringLiteral(" - ") + childTitle);
  }
}

void CMDIFrameWnd::StartTimer(int id, int intervalMs) {
  QTimer*& timer = timers_[id];
  if (timer == nullptr) {
    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this, id] { OnTimer(id); });
  }
  timer->start(intervalMs);
}

void CMDIFrameWnd::KillTimer(int id) {
  auto it = timers_.find(id);
  if (it != timers_.end()) it->second->stop();
}

void CMDIFrameWnd::OnClose() {
  // The save questions run event loops in which the window may be told to close again
  // (its close button while a save pumps the events, a request to end the program): the
  // close under way answers for that one too.
  if (closeAsking_) return;
  CWinApp* app = AfxGetApp();
  if (app != nullptr) {
    closeAsking_ = true;
    const bool agreed = app->SaveAllModified();
    closeAsking_ = false;
    if (!agreed) return;
    app->CloseAllDocuments();
  }
  DestroyWindow();
}

void CMDIFrameWnd::DestroyWindow() {
  if (destroyed_) return;
  destroyed_ = true;
  for (auto& [id, timer] : timers_) timer->stop();
  hide();
  if (AfxGetApp() != nullptr && AfxGetApp()->m_pMainWnd == this) AfxGetApp()->m_pMainWnd = nullptr;
  deleteLater();
  if (qApp != nullptr) QApplication::quit();
}

void CMDIFrameWnd::closeEvent(QCloseEvent* event) {
  // The frame decides itself whether (and how) it goes.
  event->ignore();
  if (!destroyed_) OnClose();
}

bool CMDIFrameWnd::event(QEvent* e) {
  // Menus and the toolbar show fresh states whenever the window becomes active.
  if (e->type() == QEvent::WindowActivate) UpdateCommandUI();
  return QMainWindow::event(e);
}

QSize CMDIFrameWnd::LeastChildSize(const QFontMetrics& metrics) {
  return QSize(metrics.averageCharWidth() * kLeastChildColumns, metrics.height() * kLeastChildLines);
}

QSize CMDIFrameWnd::LeastChildSize(const CMDIChildWnd* child) {
  return LeastChildSize(child->fontMetrics()).expandedTo(child->minimumSizeHint());
}

void CMDIFrameWnd::PlaceNewChild(CMDIChildWnd* child) {
  const QMdiSubWindow* active = mdiArea_->activeSubWindow();
  if (active != nullptr && active != child && active->isMaximized()) {
    child->showMaximized();
    return;
  }
  const QRect room = mdiArea_->viewport()->rect();
  const bool fill = !lastChildSize_.isValid();
  QSize size = (fill ? room.size() : lastChildSize_).expandedTo(LeastChildSize(child));
  // A workspace smaller than the least size still shows the whole frame.
  size = size.boundedTo(room.size());
  QRect placed(child->pos(), size);
  if (fill) placed.moveTopLeft(room.topLeft());
  child->setGeometry(KeptInside(placed, room));
}

void CMDIFrameWnd::CascadeChildren() {
  // The area places the frames, but at the size their contents ask for, which for a view in
  // a splitter is far too small to work in: each gets the room that the last one's place
  // leaves, and never less than a new frame's least size.
  mdiArea_->cascadeSubWindows();
  const QRect room = mdiArea_->viewport()->rect();
  QList<CMDIChildWnd*> cascaded;
  QPoint last = room.topLeft();
  for (QMdiSubWindow* window : mdiArea_->subWindowList()) {
    auto* child = dynamic_cast<CMDIChildWnd*>(window);
    if (child == nullptr || !child->isVisible() || child->isMinimized() || child->isMaximized()) continue;
    cascaded.append(child);
    last.setX(std::max(last.x(), child->x()));
    last.setY(std::max(last.y(), child->y()));
  }
  const QSize left(room.right() - last.x() + 1, room.bottom() - last.y() + 1);
  for (CMDIChildWnd* child : cascaded) {
    const QSize size = left.expandedTo(LeastChildSize(child)).boundedTo(room.size());
    child->setGeometry(KeptInside(QRect(child->pos(), size), room));
  }
}

QList<CMDIChildWnd*> CMDIFrameWnd::ChildrenFrontFirst() const {
  QList<CMDIChildWnd*> children;
  const QList<QMdiSubWindow*> order = mdiArea_->subWindowList(QMdiArea::ActivationHistoryOrder);
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    if (auto* child = dynamic_cast<CMDIChildWnd*>(*it)) children.append(child);
  }
  return children;
}

bool CMDIFrameWnd::CloseAllChildren() {
  QList<QPointer<CMDIChildWnd>> children;
  for (CMDIChildWnd* child : ChildrenFrontFirst()) children.append(child);
  for (const QPointer<CMDIChildWnd>& child : children) {
    // A frame closed with its document's earlier frame waits only for its deletion.
    if (child.isNull() || child->closing_) continue;
    CDocument* doc = child->GetActiveDocument();
    if (doc == nullptr) {
      child->close();
      continue;
    }
    bool stillOpen = true;
    if (!doc->AskSaveModified(&stillOpen)) return false;
    if (stillOpen) doc->OnCloseDocument();
  }
  return true;
}

void CMDIFrameWnd::ActivateNextChild(CMDIChildWnd* closing) {
  if (destroyed_ || mdiArea_->currentSubWindow() != closing) return;
  for (CMDIChildWnd* child : ChildrenFrontFirst()) {
    if (child != closing && !child->closing_ && child->isVisible()) {
      mdiArea_->setActiveSubWindow(child);
      return;
    }
  }
}

// ---- child frame --------------------------------------------------------------------

CMDIChildWnd::CMDIChildWnd() {
  setAttribute(Qt::WA_DeleteOnClose);
  // The frame's own menu would close it with the keys of the main window's Close command,
  // which closes the active frame: two actions on one key, so that the key did nothing.
  for (QAction* action : actions()) action->setShortcuts({});
}

CMDIChildWnd::~CMDIChildWnd() { DetachViews(); }

bool CMDIChildWnd::LoadFrame(uint32_t /*resourceId*/, CMDIFrameWnd* mainFrame, CCreateContext& context) {
  if (mainFrame == nullptr) return false;
  mainFrame_ = mainFrame;
  template_ = context.docTemplate;
  if (!OnCreateClient(context)) return false;
  mainFrame->MdiArea()->addSubWindow(this);
  return true;
}

bool CMDIChildWnd::OnCreateClient(CCreateContext& context) {
  if (!context.newView) return false;
  CView* view = context.newView();
  if (view == nullptr) return false;
  if (context.document != nullptr) context.document->AddView(view);
  setWidget(view);
  activeView_ = view;
  return true;
}

CView* CMDIChildWnd::GetActiveView() const {
  if (activeView_ != nullptr) return activeView_;
  return findChild<CView*>();
}

void CMDIChildWnd::SetActiveView(CView* view) {
  activeView_ = view;
  if (mainFrame_ == nullptr) return;
  if (mainFrame_->MdiArea()->currentSubWindow() == this) mainFrame_->SetActiveView(view);
  mainFrame_->OnUpdateFrameTitle();
}

CDocument* CMDIChildWnd::GetActiveDocument() const {
  CView* view = GetActiveView();
  return view != nullptr ? view->GetDocument() : nullptr;
}

void CMDIChildWnd::mousePressEvent(QMouseEvent* event) {
  pressedSize_ = size();
  QMdiSubWindow::mousePressEvent(event);
}

void CMDIChildWnd::mouseReleaseEvent(QMouseEvent* event) {
  QMdiSubWindow::mouseReleaseEvent(event);
  if (mainFrame_ != nullptr && pressedSize_.isValid() && size() != pressedSize_ && !isMaximized() && !isMinimized())
    mainFrame_->SetLastChildSize(size());
  pressedSize_ = QSize();
}

void CMDIChildWnd::ActivateFrame() {
  if (!placed_ && mainFrame_ != nullptr) {
    placed_ = true;
    mainFrame_->PlaceNewChild(this);
  }
  show();
  if (mainFrame_ != nullptr) mainFrame_->MdiArea()->setActiveSubWindow(this);
}

void CMDIChildWnd::DetachViews() {
  for (CView* view : findChildren<CView*>()) {
    if (CDocument* doc = view->GetDocument()) doc->RemoveView(view);
  }
  activeView_ = nullptr;
}

void CMDIChildWnd::DestroyFrame() {
  destroying_ = true;
  DetachViews();
  close();
}

QString CMDIChildWnd::DocumentTitle() const {
  CDocument* doc = GetActiveDocument();
  return doc != nullptr ? doc->GetTitle() : QString();
}

QString CMDIChildWnd::FrameTitle() const {
  if (GetActiveDocument() == nullptr) return windowTitle();
  int number = WindowNumber();
  return number > 0 ? DocumentTitle() + QStringLiteral(":%1").arg(number) : DocumentTitle();
}

int CMDIChildWnd::WindowNumber() const {
  CDocument* doc = GetActiveDocument();
  if (doc == nullptr) return 0;
  const std::vector<CMDIChildWnd*> frames = doc->Frames();
  if (frames.size() < 2) return 0;
  auto it = std::find(frames.begin(), frames.end(), this);
  return static_cast<int>(it - frames.begin()) + 1;
}

void CMDIChildWnd::OnUpdateFrameTitle() {
  setWindowTitle(FrameTitle());
  if (mainFrame_ != nullptr) mainFrame_->OnUpdateFrameTitle();
}

bool CMDIChildWnd::RouteChildCommand(int id) {
  if (CView* view = GetActiveView()) {
    if (view->OnCmdMsg(id)) return true;
    if (CDocument* doc = view->GetDocument(); doc != nullptr && doc->OnCmdMsg(id)) return true;
  }
  return OnCmdMsg(id);
}

bool CMDIChildWnd::RouteChildUpdate(CCmdUI& ui) {
  if (CView* view = GetActiveView()) {
    if (view->OnUpdateCmdMsg(ui)) return true;
    if (CDocument* doc = view->GetDocument(); doc != nullptr && doc->OnUpdateCmdMsg(ui)) return true;
  }
  return OnUpdateCmdMsg(ui);
}

void CMDIChildWnd::closeEvent(QCloseEvent* event) {
  if (closing_) {
    event->accept();
    return;
  }
  CDocument* doc = destroying_ ? nullptr : GetActiveDocument();
  const bool agreed = doc == nullptr || doc->CanCloseFrame(this);
  if (destroying_) {
    // The document closed while it was asked, and this frame with it.
    doc = nullptr;
  } else if (!agreed) {
    event->ignore();
    return;
  }
  closing_ = true;
  // The user goes on in the frame that was in front before this one.
  if (mainFrame_ != nullptr) mainFrame_->ActivateNextChild(this);
  DetachViews();
  event->accept();
  if (doc != nullptr && doc->Views().empty()) doc->OnCloseDocument();
}

}  // namespace fw
