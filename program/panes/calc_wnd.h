// CCalcWnd, the Analysis pane of the View Manager bar: a tree of the calculated values
// with tick boxes. With a document of loggers active a tick switches the value for that
// document, whose views then recompute; without one it switches the default that new
// documents start with. The active view may always show some values (their ticks greyed
// and ticked) or none of others (greyed and crossed). The pane also opens the user's own
// value, the refrigeration-index and shelf-life calculators and the help on a value.
#pragma once

#include <QPointer>

#include <cstdint>

#include "program/framework/view.h"
#include "program/panes/pane_tree.h"

class CBrenicDoc;

class CCalcWnd : public CPaneTree {
  Q_OBJECT

 public:
  static constexpr int kId = 8013;
  // Item data: a bit of the calculated-values word, or the user's own value.
  static constexpr uint32_t kMean = 0x0001;
  static constexpr uint32_t kHighest = 0x0002;
  static constexpr uint32_t kLowest = 0x0004;
  static constexpr uint32_t kDewPoint = 0x0010;
  static constexpr uint32_t kPhi = 0x0020;
  static constexpr uint32_t kMkt = 0x0040;
  static constexpr uint32_t kShelfLife = 0x0100;
  static constexpr uint32_t kRefrigeration = 0x0200;
  static constexpr uint32_t kCustom = 0x18000;
  // Item states (state images 1, 2, 3 and 6).
  static constexpr uint32_t kUnticked = 0x1000;
  static constexpr uint32_t kTicked = 0x2000;
  static constexpr uint32_t kFixed = 0x3000;
  static constexpr uint32_t kExcluded = 0x6000;

  explicit CCalcWnd(QWidget* parent = nullptr);

  // The first call: drops the refrigeration index from the defaults outside Australia,
  // ticks the items from the settings and enables the pane. Later calls change nothing.
  void Refresh();
  // The document and view whose flags and masks the ticks show (null: none).
  void SetDocumentView(CBrenicDoc* document, fw::CView* view);
  // Ticks (kTicked), unticks (kUnticked) or, with 0, toggles an item and switches its
  // value; the resulting state. Fixed and excluded items keep theirs.
  uint32_t SetItemCheck(QTreeWidgetItem* item, uint32_t state);
  // The dialog of the user's own value over the settings' definition.
  void EditCustomValue(QTreeWidgetItem* item);
  // The help on the item's value; nothing for a value without a topic.
  void ShowReferenceInfo(QTreeWidgetItem* item);
  void OpenRefrigerationIndex(QTreeWidgetItem* item);
  void OpenShelfLife(QTreeWidgetItem* item);
  // Switches the item's value in the settings' defaults only.
  void EnableAtStartup(QTreeWidgetItem* item);
  // What a double click on the item does.
  void OnDoubleClick(QTreeWidgetItem* item);

  static uint32_t ItemData(const QTreeWidgetItem* item);
  static uint32_t StateOf(const QTreeWidgetItem* item) { return ItemStateBits(item); }
  QTreeWidgetItem* FindData(uint32_t data) const;
  // Whether the settings' defaults have the item's value on.
  static bool IsOnAtStartup(const QTreeWidgetItem* item);
  CBrenicDoc* Document() const { return document_; }
  // The help topic last asked for (0: none).
  uint32_t LastHelpContext() const { return lastHelpContext_; }

 protected:
  void OnStateImageClicked(QTreeWidgetItem* item) override { SetItemCheck(item, 0); }
  void keyPressEvent(QKeyEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void Build();
  // The ticks from a word and a custom flag, greyed by the masks.
  void ShowTicks(uint16_t word, uint16_t custom, uint16_t fixed, uint16_t excluded);

  CBrenicDoc* document_ = nullptr;
  // Null once the view is gone, so that a later view at its address counts as new.
  QPointer<fw::CView> view_;
  bool countryAU_ = false;
  bool refreshed_ = false;
  uint32_t lastHelpContext_ = 0;
};
