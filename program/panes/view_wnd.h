// CViewWnd, the Views pane of the View Manager bar: the fixed catalogue of the views a
// document can be shown in (reading list and report, line and step graphs, overview,
// statistics, summary analysis, out of specification). Enter or a double click on a view
// opens it on the active document, in a further window.
#pragma once

#include <cstdint>

#include "program/panes/pane_tree.h"

class CViewWnd : public CPaneTree {
  Q_OBJECT

 public:
  static constexpr int kId = 8011;

  explicit CViewWnd(QWidget* parent = nullptr);

  // Builds the catalogue when it waits to be built (the first call); its items are
  // available.
  void RefreshPane();
  bool RebuildPending() const { return rebuildPending_; }
  // Greys every item out (or back).
  void SetItemsAvailable(bool available);
  // The view type an item stands for; 0 for a group and for none.
  static uint32_t ViewType(const QTreeWidgetItem* item);
  // Opens the item's view on the active document; false when none opened (a group, no
  // document of loggers active).
  bool OpenItemView(QTreeWidgetItem* item);
  // The item of a view type; null when none.
  QTreeWidgetItem* FindViewItem(uint32_t viewType) const;

 private:
  void Rebuild();

  bool rebuildPending_ = true;
};
