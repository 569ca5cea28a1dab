#include "program/shell/main_frame.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QDockWidget>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>

#include <algorithm>
#include <optional>

#include "program/framework/doc_template.h"
#include "program/framework/document.h"
#include "program/framework/recent_file_list.h"
#include "program/framework/screen_fit.h"
#include "program/framework/view.h"
#include "program/framework/win_app.h"
#include "program/binding/app_settings.h"
#include "program/shell/brenic_app.h"
#include "program/controls/command_ids.h"
#include "program/shell/no_float_bar.h"
#include "program/shell/frame_resources.h"
#include "program/shell/keyboard_locks.h"
#include "program/shell/program_icon.h"
#include "program/shell/select_window_dlg.h"
#include "program/binding/resource_module.h"

namespace {
// The View Manager's least opening width, and the share of the screen's width (a quarter)
// that it widens to at most to show its items whole.
constexpr int kViewManagerWidth = 250;
constexpr int kViewManagerScreenShare = 4;
constexpr int kStrFileMenu = 62200;
// The Window menu names this many windows; More Windows... offers them all.
constexpr int kListedWindows = cmd::kWindowLastChild - cmd::kWindowFirstChild + 1;

QString WithoutMnemonic(QString text) { return text.remove('&'); }

// A placement in the screen's own pixels, which the setting holds, and back.
QRect ToScreenPixels(const QRect& rect, qreal ratio) {
  return QRect(qRound(rect.x() * ratio), qRound(rect.y() * ratio), qRound(rect.width() * ratio),
               qRound(rect.height() * ratio));
}
QRect FromScreenPixels(const QRect& rect, qreal ratio) { return ToScreenPixels(rect, 1.0 / ratio); }
}  // namespace

CMainFrame::CMainFrame() {
  setObjectName(QString::number(cmd::kMainFrameResource));
  setWindowIcon(ProgramIcon());
  CreateCommands();
}

CMainFrame::~CMainFrame() {
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

QSize CMainFrame::LeastSize() const {
  // A child window at its least size beside the View Manager, under the menus and the
  // toolbar and above the status bar; the whole toolbar in one row.
  const QSize child = LeastChildSize(fontMetrics());
  int width = child.width() + (viewManager_ != nullptr && !viewManager_->isHidden() ? viewManagerWidth_ : 0);
  int height = child.height() + menuBar()->sizeHint().height() + (statusBar()->isHidden() ? 0 : statusBar()->sizeHint().height());
  if (toolBar_ != nullptr) {
    width = std::max(width, toolBar_->sizeHint().width());
    height += toolBar_->sizeHint().height();
  }
  return QSize(width, height).expandedTo(minimumSizeHint());
}

void CMainFrame::PlaceWindow() {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect available = screen->availableGeometry();
  const QSize least = LeastSize();
  // Without a stored placement the window takes most of the screen, centred.
  QRect placement(QPoint(), QSize(available.width() * 4 / 5, available.height() * 4 / 5).expandedTo(least).boundedTo(available.size()));
  placement.moveCenter(available.center());
  CAppSettings* settings = GetAppSettings();
  const std::optional<QRect> stored = settings != nullptr ? settings->LoadMainWindowRect() : std::nullopt;
  if (stored && stored->isValid()) {
    // Stored in the screen's own pixels: a placement of a session at another scale is
    // read in the pixels it was made in, so that the window keeps its size on the screen.
    // Any size the window lets the user give it comes back, the whole free screen too;
    // one that lies off the screen, no longer fits it, or is below what the window can
    // be made (its own minimum, where a placement from another scale can fall), opens the
    // window as without one.
    const QRect wanted = FromScreenPixels(*stored, screen->devicePixelRatio());
    const bool reaches = screen->geometry().intersects(wanted);
    const bool fits = available.width() >= wanted.width() && available.height() >= wanted.height();
    const QSize smallest = minimumSizeHint();
    const bool makeable = wanted.width() >= smallest.width() && wanted.height() >= smallest.height();
    if (reaches && fits && makeable) placement = fw::KeptInside(wanted, available);
  }
  setGeometry(placement);
}

bool CMainFrame::OnCreate() {
  // The "File" toolbar, named like the File menu.
  toolBar_ = new QToolBar(WithoutMnemonic(DisplayText(kStrFileMenu)), this);
  toolBar_->setObjectName(QString::number(cmd::kToolbarFile));
  toolBar_->setIconSize(QSize(24, 24));  // large buttons
  toolBar_->setMovable(false);           // the bar stays docked
  toolBar_->setFloatable(false);
  for (int id : DefaultToolbarButtons()) {
    if (id == 0) {
      toolBar_->addSeparator();
      continue;
    }
    QAction* action = CommandAction(id);
    action->setIcon(ToolbarIcon(id));
    QString tip = DisplayText(static_cast<uint32_t>(id)).section('\n', 1);
    action->setToolTip(tip);
    action->setStatusTip(CommandPrompt(id));
    if (action->text().isEmpty()) action->setText(tip);
    toolBar_->addAction(action);
  }
  addToolBar(Qt::TopToolBarArea, toolBar_);

  CreateStatusBar();
  CreateViewManager();
  menuResource_ = 0;
  ShowMenuOf(GetActiveView());
  // F1 opens the help wherever the focus is, without an entry in the menus.
  QAction* help = CommandAction(cmd::kHelp);
  help->setShortcuts(CommandShortcut(cmd::kHelp));
  help->setShortcutContext(Qt::ApplicationShortcut);
  addAction(help);

  // The saved docking state, then the settings' word on the two bars.
  CAppSettings* settings = GetAppSettings();
  if (settings != nullptr) {
    QByteArray state = settings->LoadDockingState();
    if (!state.isEmpty() && restoreState(state)) RestoreViewManagerWidth(*settings);
  }
  uint16_t flags = settings != nullptr ? settings->m_wFlags
                                       : (CAppSettings::kStatusBar | CAppSettings::kViewManager);
  statusBar()->setVisible((flags & CAppSettings::kStatusBar) != 0);
  viewManager_->setVisible((flags & CAppSettings::kViewManager) != 0);
  toolBar_->setVisible(true);
  // With its parts in place the window knows its least size.
  PlaceWindow();
  return true;
}

void CMainFrame::CreateStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName(QString::number(cmd::kStatusBar));
  // The message pane: the idle message, which a command's prompt covers while it is shown.
  auto* message = new QLabel(DisplayText(cmd::kStrIdleMessage), bar);
  message->setObjectName(QString::number(cmd::kStrIdleMessage));
  bar->addWidget(message, 1);
  // The keyboard indicators: each shows its text while its lock key is on.
  for (int id : {cmd::kIndicatorCaps, cmd::kIndicatorNum, cmd::kIndicatorScroll}) {
    auto* pane = new QLabel(bar);
    pane->setObjectName(QString::number(id));
    pane->setFrameShape(QFrame::Panel);
    pane->setFrameShadow(QFrame::Sunken);
    pane->setAlignment(Qt::AlignCenter);
    pane->setMinimumWidth(pane->fontMetrics().horizontalAdvance(DisplayText(static_cast<uint32_t>(id))) + 12);
    bar->addPermanentWidget(pane);
  }
  UpdateLockIndicators();
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

void CMainFrame::UpdateLockIndicators() {
  const KeyboardLocks locks = QueryKeyboardLocks();
  const std::pair<int, bool> panes[] = {
      {cmd::kIndicatorCaps, locks.caps}, {cmd::kIndicatorNum, locks.num}, {cmd::kIndicatorScroll, locks.scroll}};
  for (const auto& [id, on] : panes) {
    if (auto* pane = statusBar()->findChild<QLabel*>(QString::number(id)))
      pane->setText(on ? DisplayText(static_cast<uint32_t>(id)) : QString());
  }
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ApplicationStateChange && watched == QCoreApplication::instance()) {
    UpdateLockIndicators();
  } else if (event->type() == QEvent::KeyRelease && watched->isWidgetType()) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_CapsLock || key == Qt::Key_NumLock || key == Qt::Key_ScrollLock) UpdateLockIndicators();
  }
  return fw::CMDIFrameWnd::eventFilter(watched, event);
}

void CMainFrame::CreateViewManager() {
  viewManager_ = new CViewManager(this);
  // The bar may be hidden but never floats.
  viewManager_->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
  viewManager_->setAllowedAreas(Qt::AllDockWidgetAreas);
  addDockWidget(Qt::LeftDockWidgetArea, viewManager_);
  new CNoFloatBar(viewManager_, this);
  // Wide enough for the items of its panes to show whole, within a share of the screen
  // (beyond it a pane scrolls sideways); a width the user left it at comes back with the
  // docking state.
  viewManager_->RefreshPanes();
  const QScreen* screen = QGuiApplication::primaryScreen();
  const int most = screen != nullptr ? screen->availableGeometry().width() / kViewManagerScreenShare : 0;
  viewManagerWidth_ = std::max(kViewManagerWidth, std::min(viewManager_->WidthForItems(), most));
  resizeDocks({viewManager_}, {viewManagerWidth_}, Qt::Horizontal);
}

void CMainFrame::RestoreViewManagerWidth(const CAppSettings& settings) {
  const uint32_t pixels = settings.LoadViewManagerWidth();
  const QScreen* screen = QGuiApplication::primaryScreen();
  viewManagerWidthKept_ = pixels != 0 && screen != nullptr;
  if (!viewManagerWidthKept_) {
    resizeDocks({viewManager_}, {viewManagerWidth_}, Qt::Horizontal);
    return;
  }
  resizeDocks({viewManager_}, {std::max(1, qRound(pixels / screen->devicePixelRatio()))}, Qt::Horizontal);
}

uint32_t CMainFrame::StoredViewManagerWidth() const {
  const int width = viewManager_->width();
  if (!viewManagerWidthKept_ && width == viewManagerWidth_) return 0;
  return static_cast<uint32_t>(qRound(width * devicePixelRatioF()));
}

QLabel* CMainFrame::MessagePane() const {
  return statusBar()->findChild<QLabel*>(QString::number(cmd::kStrIdleMessage));
}

void CMainFrame::OnActiveViewChanged(fw::CView* view) {
  if (QLabel* pane = MessagePane()) pane->setText(DisplayText(cmd::kStrIdleMessage));
  ShowMenuOf(view);
  if (viewManager_ != nullptr) viewManager_->SetActiveView(view);
}

void CMainFrame::CreateCommands() {
  OnCommand(cmd::kClose, [this] {
    if (fw::CMDIChildWnd* child = MDIGetActive()) child->close();
  });
  OnUpdateCommand(cmd::kClose, [this](fw::CCmdUI& ui) { ui.Enable(MDIGetActive() != nullptr); });
  OnCommand(cmd::kCloseAll, [this] { CloseAllChildren(); });
  OnUpdateCommand(cmd::kCloseAll, [this](fw::CCmdUI& ui) { ui.Enable(MDIGetActive() != nullptr); });
  OnCommand(cmd::kAppExit, [this] { close(); });

  OnCommand(cmd::kViewToolbar, [this] { toolBar_->setVisible(!toolBar_->isVisible()); });
  OnUpdateCommand(cmd::kViewToolbar, [this](fw::CCmdUI& ui) {
    ui.SetCheck(toolBar_ != nullptr && toolBar_->isVisible());
  });
  OnCommand(cmd::kViewStatusBar, [this] { statusBar()->setVisible(!statusBar()->isVisible()); });
  OnUpdateCommand(cmd::kViewStatusBar, [this](fw::CCmdUI& ui) { ui.SetCheck(statusBar()->isVisible()); });
  OnCommand(cmd::kViewManagerBar, [this] { viewManager_->setVisible(!viewManager_->isVisible()); });
  OnUpdateCommand(cmd::kViewManagerBar, [this](fw::CCmdUI& ui) {
    ui.SetCheck(viewManager_ != nullptr && viewManager_->isVisible());
  });

  OnCommand(cmd::kWindowNew, [this] { OnWindowNew(); });
  OnUpdateCommand(cmd::kWindowNew, [this](fw::CCmdUI& ui) {
    fw::CMDIChildWnd* child = MDIGetActive();
    ui.Enable(child != nullptr && child->GetActiveDocument() != nullptr);
  });
  OnCommand(cmd::kWindowCascade, [this] { CascadeChildren(); });
  OnCommand(cmd::kWindowTile, [this] { MdiArea()->tileSubWindows(); });
  OnCommand(cmd::kWindowArrange, [this] { MdiArea()->tileSubWindows(); });

  OnCommandRange(cmd::kFileMru1, cmd::kFileMru16, [](int id) {
    if (fw::AfxGetApp() != nullptr) fw::AfxGetApp()->OpenRecentFile(id - cmd::kFileMru1);
  });
  OnUpdateCommandRange(cmd::kFileMru1, cmd::kFileMru16, [this](fw::CCmdUI& ui) { UpdateRecentFiles(ui); });

  OnCommandRange(cmd::kWindowFirstChild, cmd::kWindowLastChild, [this](int id) {
    const QList<fw::CMDIChildWnd*> windows = ListedWindows();
    const int index = id - cmd::kWindowFirstChild;
    if (index < windows.size()) windows[index]->ActivateFrame();
  });
  OnUpdateCommandRange(cmd::kWindowFirstChild, cmd::kWindowMoreWindows, [this](fw::CCmdUI& ui) { UpdateWindowList(ui); });
  OnCommand(cmd::kWindowMoreWindows, [this] { OnMoreWindows(); });
}

QList<fw::CMDIChildWnd*> CMainFrame::ListedWindows() const {
  QList<fw::CMDIChildWnd*> windows;
  for (QMdiSubWindow* window : MdiArea()->subWindowList(QMdiArea::CreationOrder)) {
    auto* child = dynamic_cast<fw::CMDIChildWnd*>(window);
    if (child != nullptr && child->isVisible() && child->GetActiveDocument() != nullptr) windows.append(child);
  }
  return windows;
}

void CMainFrame::UpdateWindowList(fw::CCmdUI& ui) {
  const QList<fw::CMDIChildWnd*> windows = ListedWindows();
  QAction* action = CommandAction(ui.Id());
  bool shown = false;
  if (ui.Id() == cmd::kWindowMoreWindows) {
    shown = windows.size() > kListedWindows;
    // The separator before the list shows with it (set once per update, here).
    for (QAction* separator : findChildren<QAction*>(QStringLiteral("windowListSeparator")))
      separator->setVisible(!windows.isEmpty());
  } else {
    const int index = ui.Id() - cmd::kWindowFirstChild;
    shown = index < windows.size();
    if (shown) {
      QString title = windows[index]->FrameTitle();
      action->setText(QStringLiteral("&%1 %2").arg(index + 1).arg(title.replace('&', QStringLiteral("&&"))));
      // Only the window in front carries a tick; the others no empty box.
      const bool front = windows[index] == dynamic_cast<fw::CMDIChildWnd*>(MdiArea()->currentSubWindow());
      action->setCheckable(front);
      action->setChecked(front);
    }
  }
  action->setVisible(shown);
  ui.Enable(shown);
}

void CMainFrame::OnMoreWindows() {
  const QList<fw::CMDIChildWnd*> windows = ListedWindows();
  QStringList titles;
  for (fw::CMDIChildWnd* window : windows) titles << window->FrameTitle();
  auto* current = dynamic_cast<fw::CMDIChildWnd*>(MdiArea()->currentSubWindow());
  CSelectWindowDlg dialog(titles, static_cast<int>(windows.indexOf(current)), this);
  if (dialog.DoModal() != QDialog::Accepted) return;
  const int chosen = dialog.Chosen();
  // A window may have closed while the user chose.
  const QList<fw::CMDIChildWnd*> now = ListedWindows();
  if (chosen >= 0 && chosen < windows.size() && now.contains(windows[chosen])) windows[chosen]->ActivateFrame();
}

void CMainFrame::UpdateRecentFiles(fw::CCmdUI& ui) {
  int index = ui.Id() - cmd::kFileMru1;
  fw::CRecentFileList* list = fw::AfxGetApp() != nullptr ? fw::AfxGetApp()->RecentFiles() : nullptr;
  bool shown = list != nullptr && index < list->Size();
  QAction* action = CommandAction(ui.Id());
  action->setVisible(shown);
  if (shown) {
    QString name = QFileInfo(list->At(index)).fileName();
    action->setText(QStringLiteral("&%1 %2").arg(index + 1).arg(name.replace('&', QStringLiteral("&&"))));
    action->setStatusTip(list->At(index));
  }
  for (QAction* separator : findChildren<QAction*>(QStringLiteral("mruSeparator")))
    separator->setVisible(list != nullptr && list->Size() > 0);
  ui.Enable(shown);
}

void CMainFrame::ShowMenuOf(fw::CView* view) {
  // A document shows in views of several kinds (a download opens as a list, a graph of it
  // is another template's frame): the menus are those of the kind of view in front.
  int resource = cmd::kMainFrameResource;
  if (view != nullptr) {
    const fw::CMDIChildWnd* frame = view->GetParentFrame();
    const fw::CDocument* doc = view->GetDocument();
    if (frame != nullptr && frame->GetDocTemplate() != nullptr)
      resource = static_cast<int>(frame->GetDocTemplate()->ResourceId());
    else if (doc != nullptr && doc->GetDocTemplate() != nullptr)
      resource = static_cast<int>(doc->GetDocTemplate()->ResourceId());
  }
  // A template without a menu set of its own shows the main window's.
  int wanted = &MenuResource(resource) == &MenuResource(cmd::kMainFrameResource) ? cmd::kMainFrameResource
                                                                                   : (resource == 119 ? 118 : resource);
  if (wanted == menuResource_) return;
  menuResource_ = wanted;
  BuildMenuBar(menuBar(), wanted, this);
  UpdateCommandUI();
}

void CMainFrame::UpdateTitle() {
  if (viewManager_ != nullptr) viewManager_->RefreshPanes();
  if (titleStringId_ == cmd::kStrProductTitle) return;
  m_strTitle = DisplayText(cmd::kStrProductTitle) + QLatin1Char(' ') + QString::fromLatin1(ProgramVersionText());
  titleStringId_ = cmd::kStrProductTitle;
  OnUpdateFrameTitle(true);
}

void CMainFrame::StartTimer() { fw::CMDIFrameWnd::StartTimer(kTitleTimer, kTitleTimerMs); }

void CMainFrame::OnTimer(int /*id*/) {
  if (auto* app = GetBrenicApp()) app->CheckUserDatabase();
}

void CMainFrame::OnUpdateFrameTitle(bool addToTitle) {
  if ((Style() & fw::FWS_ADDTOTITLE) == 0) return;
  fw::CMDIChildWnd* child = MDIGetActive();
  // A child that is not maximised shows its document in its own caption.
  QString childTitle;
  if (child != nullptr && (!addToTitle || child->isMaximized())) childTitle = child->DocumentTitle();
  if (childTitle.isEmpty()) {
    setWindowTitle(m_strTitle);
    return;
  }
  int number = child->WindowNumber();
  QString numberText = number > 0 ? QStringLiteral(":%1").arg(number) : QString();
  if (Style() & fw::FWS_PREFIXTITLE)
    setWindowTitle(childTitle + numberText + QStringLiteral(" - ") + m_strTitle);
  else
    setWindowTitle(m_strTitle + QStringLiteral(" - ") + childTitle + numberText);
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData() != nullptr && event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event) {
  if (event->mimeData() == nullptr || fw::AfxGetApp() == nullptr) return;
  for (const QUrl& url : event->mimeData()->urls()) {
    if (url.isLocalFile()) fw::AfxGetApp()->OpenDocumentFile(url.toLocalFile());
  }
  event->acceptProposedAction();
}

void CMainFrame::DestroyWindow() {
  if (isVisible() || testAttribute(Qt::WA_WState_Created)) {
    if (CAppSettings* settings = GetAppSettings()) {
      settings->SaveDockingState(saveState());
      if (viewManager_ != nullptr) settings->SaveViewManagerWidth(StoredViewManagerWidth());
      bool maximised = isMaximized() || (isMinimized() && (windowState() & Qt::WindowMaximized) != 0);
      const QRect placement = normalGeometry().isValid() ? normalGeometry() : geometry();
      settings->SaveMainWindow(ToScreenPixels(placement, devicePixelRatioF()), maximised);
    }
    hide();
  }
  if (viewManager_ != nullptr) viewManager_->SaveAndEmpty();
  if (const auto& gone = CBrenicApp::GetDocumentClasses().mainWindowGone) gone();
  fw::CMDIFrameWnd::DestroyWindow();
}
