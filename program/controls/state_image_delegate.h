// What the program's list and tree controls share: the state image drawn in front of an
// item's icon in the first column, the parts of an item a point hits, and the context
// menu that a control asks its dialog to fill.
#pragma once

#include <QStyledItemDelegate>

#include <cstdint>
#include <functional>

class QTreeWidget;
class QTreeWidgetItem;

// Item data roles of the first column.
inline constexpr int kItemDataRole = Qt::UserRole;          // the owner's value (intptr_t)
inline constexpr int kItemStateRole = Qt::UserRole + 1;     // state bits (state image 0xF000)

// Draws the state image of an item (its number from its state bits) in a box in front
// of the icon of the first column, when the view shows state images.
class CStateImageDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using ImageOf = int (*)(uint32_t bits);
  CStateImageDelegate(QTreeWidget* view, ImageOf imageOf);

  void SetStateImages(bool on) { stateImages_ = on; }
  bool StateImages() const { return stateImages_; }
  // The state image box of an item whose first-column rectangle is `cell`.
  QRect StateRect(const QRect& cell) const;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  int StateWidth() const;

  QTreeWidget* view_;
  ImageOf imageOf_;
  bool stateImages_ = false;
};

// The part of an item that a point in the viewport hits.
enum class ItemHit { kNowhere, kStateIcon, kIcon, kLabel, kRightOfLabel };

struct ItemHitTest {
  QTreeWidgetItem* item = nullptr;
  ItemHit part = ItemHit::kNowhere;
};
ItemHitTest HitTestItem(const QTreeWidget* view, const CStateImageDelegate* delegate, const QPoint& point);

// Tells the enclosing dialog about an item: a list names it by `index`, a tree by `item`.
// For a check change, `newState` is 1 (checked) or 0 and `oldState` the code before.
intptr_t NotifyItem(QTreeWidget* view, int code, int index, QTreeWidgetItem* item, int newState = 0,
                    int oldState = 0);
// Asks the enclosing dialog for a context menu for an item at `point` (viewport
// coordinates), handing it an empty menu; a menu that the dialog filled and answered 0
// to is shown there, and deleted afterwards.
void AskItemContextMenu(QTreeWidget* view, int code, int index, QTreeWidgetItem* item, const QPoint& point);

// The notification codes of a control's check changes.
struct CheckNotifyCodes {
  int checking;
  int unchecking;
  int changed;
};
// The user's toggle of an item whose check code is `code`: nothing for a fixed item;
// otherwise the dialog is asked (`notify` answers what it said; non-zero refuses), the
// new code is set, and the change is reported.
void ToggleCheck(int code, const CheckNotifyCodes& codes,
                 const std::function<intptr_t(int notifyCode, int newState)>& notify,
                 const std::function<void(int newCode)>& set);
