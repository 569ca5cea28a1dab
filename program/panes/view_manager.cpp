/*
 * Hosts the three panes as tabs of a dock bar and connects them with the rest of the program. A
 * change of the active view is passed on to the Links and Analysis panes, and a change in the
 * logger list enables or disables the items of the other two. A context menu is built for the item
 * under the pointer; the pane and point are remembered, and OnCommand uses them to find the item
 * again when an entry is chosen.
 */
#include "program/panes/view_manager.h"

#include <QAction>
#include <QMenu>
#include <QTabWidget>

#include <algorithm>
#include <cassert>

#include "program/binding/app_settings.h"
#include "program/binding/resource_module.h"
#include "program/document/brenic_doc.h"
#include "program/framework/frame_wnd.h"
#include "program/framework/gui_thread.h"
#include "program/framework/view.h"
#include "program/framework/win_app.h"
#include "program/panes/calc_wnd.h"
#include "program/panes/link_wnd.h"
#include "program/panes/pane_images.h"
#include "program/panes/view_wnd.h"

namespace {

constexpr uint32_t kStrCaption = 8001;
constexpr uint32_t kStrTabs[CViewManager::kTabCount] = {8021, 8022, 8023};
constexpr uint32_t kStrClose = 14082;
constexpr uint32_t kStrInclude = 14083;
constexpr uint32_t kStrExclude = 14084;
constexpr uint32_t kStrDefaultView = 14085;
constexpr uint32_t kStrEditLinks = 14087;
constexpr uint32_t kStrEditCustom = 14089;
constexpr uint32_t kStrReferenceInfo = 14090;
constexpr uint32_t kStrEnableAtStartup = 14091;


}  // namespace

CViewManager::CViewManager(QWidget* parent)
    : QDockWidget(DisplayText(kStrCaption), parent),
      tabs_(new QTabWidget(this)),
      views_(new CViewWnd(tabs_)),
      links_(new CLinkWnd(tabs_)),
      analysis_(new CCalcWnd(tabs_)) {
  setObjectName(QString::number(kBarId));
  tabs_->setObjectName(QString::number(kTabsId));
  tabs_->setTabPosition(QTabWidget::South);
  tabs_->setDocumentMode(true);
  // The order here fixes each tab's caption, icon and the index kept in the settings, so all of
  // them have to change together.
  QTreeWidget* panes[kTabCount] = {views_, links_, analysis_};
  for (int i = 0; i < kTabCount; ++i) tabs_->addTab(panes[i], PaneTabIcon(i), DisplayText(kStrTabs[i]));
  setWidget(tabs_);
  links_->m_onListChanged = [this](bool any) { OnLinksChanged(any); };

  CAppSettings* settings = GetAppSettings();
  const uint32_t tab = settings != nullptr ? settings->LoadViewManagerTab() : 0;
  // A stored index beyond the last tab falls back to the first.
  tabs_->setCurrentIndex(tab < kTabCount ? static_cast<int>(tab) : 0);
  // The callback was set only after the Links pane was built, so the starting state is passed on
  // once by hand.
  OnLinksChanged(links_->topLevelItemCount() > 0);
}

CViewManager::~CViewManager() = default;

void CViewManager::RefreshPanes() {
  assert(fw::IsGuiThread());
  views_->RefreshPane();
  links_->setEnabled(true);
  analysis_->Refresh();
}

int CViewManager::WidthForItems() const {
  // A docked bar is as wide as the pane it shows. (The Links pane's columns are the
  // user's.)
  return std::max(views_->WidthForItems(), analysis_->WidthForItems());
}

void CViewManager::SetActiveView(fw::CView* view) {
  assert(fw::IsGuiThread());
  fw::CDocument* doc = view != nullptr ? view->GetDocument() : nullptr;
  auto* brenic = dynamic_cast<CBrenicDoc*>(doc);
  // A document of another type leaves both panes as they are. Without a view, doc is null as well
  // and the panes are told that there is no document.
  if (doc != nullptr && brenic == nullptr) return;
  links_->SetDocument(brenic);
  analysis_->SetDocumentView(brenic, view);
}

void CViewManager::OnLinksChanged(bool any) {
  views_->SetItemsAvailable(any);
  analysis_->ForEachItem([any](QTreeWidgetItem* item) {
    item->setDisabled(!any);
    return false;
  });
  if (any) return;
  // Items that stand for nothing now keep no mark of the user's last pick.
  for (QTreeWidget* pane : {static_cast<QTreeWidget*>(views_), static_cast<QTreeWidget*>(analysis_)}) {
    pane->clearSelection();
    pane->setCurrentItem(nullptr);
  }
}

void CViewManager::SaveAndEmpty() {
  if (CAppSettings* settings = GetAppSettings()) settings->SaveViewManagerTab(static_cast<uint32_t>(tabs_->currentIndex()));
  links_->SaveColumnWidths();
  // Watching stops before the tree is emptied, or later news could fill it again. The clear does
  // not go through NotifyManager, so the other panes are not told.
  GetLoggerList().DropWatcher(links_);
  links_->clear();
}

intptr_t CViewManager::OnNotify(NotifyRecord& record) {
  // Null when the notifying control is not a tree; the menu branch then does nothing.
  auto* pane = qobject_cast<QTreeWidget*>(record.control);
  switch (record.code) {
    case kNotifyTreeActivate:
      if (pane == views_) views_->OpenItemView(record.treeItem);
      return 0;
    case kNotifyTreeContextMenu:
      if (record.menu != nullptr && pane != nullptr) FillContextMenu(*record.menu, pane, record.point);
      return 0;
    default:
      return 0;
  }
}

// The item is looked up anew for each use instead of being kept, since a logger's item can be
// deleted while the menu is open. The result may be null, for instance when the point is below the
// last row.
QTreeWidgetItem* CViewManager::ContextItem() const {
  return contextPane_ != nullptr ? contextPane_->itemAt(contextPoint_) : nullptr;
}

void CViewManager::FillContextMenu(QMenu& menu, QTreeWidget* pane, const QPoint& point) {
  // Both must be set before ContextItem is called, and they stay set for the command that follows.
  contextPane_ = pane;
  contextPoint_ = point;
  QTreeWidgetItem* item = ContextItem();
  if (item == nullptr || !pane->isEnabled()) return;
  // The id serves as the action's object name and as the command that OnCommand receives when the
  // entry is triggered.
  auto add = [this, &menu](int id, uint32_t text) {
    QAction* action = menu.addAction(DisplayText(text));
    action->setObjectName(QString::number(id));
    connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
    return action;
  };
  if (pane == views_) {
    const uint32_t type = CViewWnd::ViewType(item);
    if (type == 0) return;
    menu.addSeparator();
    QAction* action = add(kCmdDefaultView, kStrDefaultView);
    action->setCheckable(true);
    CAppSettings* settings = GetAppSettings();
    action->setChecked(settings != nullptr && settings->m_dwDefaultDocViewType == type);
  } else if (pane == links_) {
    menu.addSeparator();
    const uint32_t state = CLinkWnd::StateOf(item);
    // A partly ticked logger is offered both entries, a ticked item only the exclusion and an
    // unticked one only the inclusion.
    if (state != CLinkWnd::kUnticked) add(kCmdExclude, kStrExclude);
    if (state != CLinkWnd::kTicked) add(kCmdInclude, kStrInclude);
    if (CLinkWnd::IsLoggerItem(item)) add(kCmdClose, kStrClose);
    // Lining up trips takes at least two loggers, so the entry is missing for a document with one.
    if (CBrenicDoc* doc = ActiveDocument(); doc != nullptr && doc->LoggerCount() > 1) add(kCmdEditLinks, kStrEditLinks);
  } else if (pane == analysis_) {
    const uint32_t data = CCalcWnd::ItemData(item);
    // An item without a value gets no entries of its own.
    if (data == 0) return;
    menu.addSeparator();
    // The user's own value gets the edit entry in the place where the other values have the help
    // entry.
    add(data == CCalcWnd::kCustom ? kCmdEditCustom : kCmdReferenceInfo,
        data == CCalcWnd::kCustom ? kStrEditCustom : kStrReferenceInfo);
    QAction* startup = add(kCmdEnableAtStartup, kStrEnableAtStartup);
    startup->setCheckable(true);
    startup->setChecked(CCalcWnd::IsOnAtStartup(item));
  }
}

// True means that the id is known, even if nothing was done because the item is gone or the menu
// belonged to another pane. The comparison with contextPane_ keeps the Links and Analysis panes
// from reading an item of another tree, whose data means something else.
bool CViewManager::OnCommand(int id) {
  assert(fw::IsGuiThread());
  QTreeWidgetItem* item = ContextItem();
  switch (id) {
    case kCmdDefaultView:
      OnDefaultView(item);
      return true;
    case kCmdInclude:
      if (contextPane_ == links_) links_->IncludeLogger(item, CLinkWnd::kTicked);
      return true;
    case kCmdExclude:
      if (contextPane_ == links_) links_->IncludeLogger(item, CLinkWnd::kUnticked);
      return true;
    case kCmdClose:
      if (contextPane_ == links_) links_->CloseLogger(item);
      return true;
    case kCmdEditCustom:
      if (contextPane_ == analysis_) analysis_->EditCustomValue(item);
      return true;
    case kCmdReferenceInfo:
      if (contextPane_ == analysis_) analysis_->ShowReferenceInfo(item);
      return true;
    case kCmdEnableAtStartup:
      if (contextPane_ == analysis_) analysis_->EnableAtStartup(item);
      return true;
    case kCmdEditLinks:
      if (CBrenicDoc* doc = ActiveDocument()) doc->EditSynchronisation();
      return true;
    default:
      return false;
  }
}

void CViewManager::OnDefaultView(QTreeWidgetItem* item) {
  const uint32_t type = CViewWnd::ViewType(item);
  CAppSettings* settings = GetAppSettings();
  // Picking the present default again changes nothing, so the settings are not marked as changed
  // for it.
  if (type == 0 || settings == nullptr || settings->m_dwDefaultDocViewType == type) return;
  settings->m_dwDefaultDocViewType = type;
  // Only this bit is added; the other flags in the word keep their values.
  settings->m_wFlags |= CAppSettings::kChanged;
}
