// CLinkWnd, the Links pane of the View Manager bar: every live logger of the program with
// its enabled sensors, ticked where the active document shows them. Ticking a logger or a
// sensor links it into the active document (a logger joining other loggers first has its
// trip lined up by the user, who may cancel), unticking takes it out, and Close takes a
// logger out of every document and closes it.
//
// The live loggers reach the pane through the live logger list, which tells it under the
// logger lock; the pane guards its tree with a lock of its own, taken after the logger
// lock and before a document's selection lock. The tree is touched on the GUI thread
// only: a change that a worker thread makes to the list is handed over.
#pragma once

#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>

#include "program/controls/key_presses.h"
#include "program/document/logger_list.h"
#include "program/panes/pane_tree.h"

class CBrenicDoc;
class CLogger;
namespace plat {
class NamedMutex;
}

class CLinkWnd : public CPaneTree, public CLoggerListWatcher {
  Q_OBJECT

 public:
  static constexpr int kId = 8012;
  // Item states (state images 1 to 3).
  static constexpr uint32_t kUnticked = 0x1000;
  static constexpr uint32_t kTicked = 0x2000;
  static constexpr uint32_t kPartlyTicked = 0x3000;

  explicit CLinkWnd(QWidget* parent = nullptr);
  ~CLinkWnd() override;

  // A logger item with its sensors, ticked as the document the ticks show has them;
  // nothing when the logger is listed already.
  void AddLogger(CLogger* logger);
  void RemoveLogger(CLogger* logger);
  // The document whose links the ticks show; a new one sets the ticks (null keeps them).
  void SetDocument(CBrenicDoc* document);
  CBrenicDoc* Document() const { return document_; }
  // Ticks (kTicked), unticks (kUnticked) or, with 0, toggles an item, and carries the
  // change into the active document.
  void IncludeLogger(QTreeWidgetItem* item, uint32_t state);
  // Takes the item's logger out of every document and closes it.
  void CloseLogger(QTreeWidgetItem* item);

  // The logger item of a logger; null when it is not listed.
  QTreeWidgetItem* FindLogger(const CLogger* logger) const;
  static CLogger* LoggerOf(const QTreeWidgetItem* item);
  static uint32_t StateOf(const QTreeWidgetItem* item) { return ItemStateBits(item); }
  // Whether an item is a logger (not a sensor).
  static bool IsLoggerItem(const QTreeWidgetItem* item) { return item != nullptr && item->parent() == nullptr; }

  // Told after each change of the list: whether it holds loggers.
  std::function<void(bool any)> m_onListChanged;

  // The column widths, as the pane keeps them in "Main".
  void SaveColumnWidths() const;

  // The live logger list's news, on whatever thread it changed.
  void LoggerAdded(CLogger* logger) override;
  void LoggerRemoved(CLogger* logger) override;

 protected:
  // A click on a tick box, or Space let go in the pane, toggles the item.
  void OnStateImageClicked(QTreeWidgetItem* item) override { IncludeLogger(item, 0); }
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void NotifyManager();
  // The ticks of every item, or of one logger's items, from the document's selection.
  void ShowTicks();
  void ShowTicksOf(QTreeWidgetItem* item);
  // Sets an item's state and carries it to its parent or children.
  void SetTick(QTreeWidgetItem* item, uint32_t state);
  // Hands every logger's sensors to the document, then lets it build its data set; false
  // when the loggers' times fit no common time base.
  bool HandOver(CBrenicDoc& document);
  void LoadColumnWidths();
  int HeadingWidth(int column) const;

  std::unique_ptr<plat::NamedMutex> mutex_;
  CKeyPresses pressed_;
  CBrenicDoc* document_ = nullptr;
  // Whether the column widths are the user's (stored), or wait for the pane's first show.
  bool widthsKnown_ = false;
};
