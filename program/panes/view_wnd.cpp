/*
 * Turns a fixed table into a two-level tree of groups and views, and opens the chosen view on the
 * active document. The view type stored on an item ties the steps together: it is written while
 * the tree is built, then read back to find an item or open its view. The tree stays empty until
 * the first refresh, so that call comes before any lookup or greying out.
 */
#include "program/panes/view_wnd.h"

#include <cassert>

#include "program/binding/resource_module.h"
#include "program/controls/state_image_delegate.h"
#include "program/document/brenic_doc.h"
#include "program/framework/frame_wnd.h"
#include "program/framework/gui_thread.h"
#include "program/framework/view.h"
#include "program/framework/win_app.h"
#include "program/panes/pane_images.h"

namespace {

// A group row has viewType 0; a view row goes under the nearest group row above it, so the table's
// order decides the nesting.
struct CatalogueRow {
  bool group;
  uint32_t textId;
  uint32_t viewType;
  ViewImage image;
};

// In the order the pane lists them.
constexpr CatalogueRow kCatalogue[] = {
    {true, 8101, 0, ViewImage::kReport},     {false, 8102, 0x101, ViewImage::kList},
    {false, 8103, 0x102, ViewImage::kReport}, {true, 8104, 0, ViewImage::kGraphs},
    {false, 8106, 0x201, ViewImage::kLine},   {false, 8107, 0x202, ViewImage::kStep},
    {true, 8109, 0, ViewImage::kReport},     {false, 8110, 0x800, ViewImage::kReport},
    {false, 8111, 0x801, ViewImage::kReport}, {false, 8112, 0x802, ViewImage::kReport},
    {false, 8113, 0x803, ViewImage::kReport},
};

}  // namespace

CViewWnd::CViewWnd(QWidget* parent) : CPaneTree(parent) { setObjectName(QString::number(kId)); }

// The flag drops after the first build, so later calls return at once and keep the items with
// their selection and greyed state.
void CViewWnd::RefreshPane() {
  assert(fw::IsGuiThread());
  if (!rebuildPending_) return;
  Rebuild();
  rebuildPending_ = false;
}

void CViewWnd::Rebuild() {
  clear();
  QTreeWidgetItem* group = nullptr;
  for (const CatalogueRow& row : kCatalogue) {
    // 0x101 follows group 8101 and becomes its child; a view row ahead of any group would become a
    // top-level item.
    auto* item = row.group || group == nullptr ? new QTreeWidgetItem(this) : new QTreeWidgetItem(group);
    if (row.group) group = item;
    item->setText(0, DisplayText(row.textId));
    item->setIcon(0, ViewTypeIcon(row.image));
    item->setData(0, kItemDataRole, static_cast<qlonglong>(row.viewType));
  }
  if (topLevelItemCount() > 0) setCurrentItem(topLevelItem(0));
  expandAll();
}

void CViewWnd::SetItemsAvailable(bool available) {
  ForEachItem([available](QTreeWidgetItem* item) {
    item->setDisabled(!available);
    return false;
  });
}

uint32_t CViewWnd::ViewType(const QTreeWidgetItem* item) {
  return item != nullptr ? static_cast<uint32_t>(item->data(0, kItemDataRole).toLongLong()) : 0;
}

// Type 0 is refused because group items carry it, and a search for it would stop at a group.
QTreeWidgetItem* CViewWnd::FindViewItem(uint32_t viewType) const {
  if (viewType == 0) return nullptr;
  return ForEachItemUntil([viewType](QTreeWidgetItem* item) { return ViewType(item) == viewType; });
}

bool CViewWnd::OpenItemView(QTreeWidgetItem* item) {
  assert(fw::IsGuiThread());
  const uint32_t type = ViewType(item);
  // Groups and greyed items stop here, before the document is asked for.
  if (type == 0 || item->isDisabled()) return false;
  CBrenicDoc* doc = ActiveDocument();
  return doc != nullptr && doc->OpenView(type);
}
