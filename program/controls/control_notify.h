// How the program's controls tell their dialog what happened, and how a dialog or page
// reaches commands of the window it sits in.
//
// A control names itself by its id (objectName) and hands a NotifyRecord to the nearest
// enclosing widget that is an INotifyTarget (its dialog, page or sheet). The target's
// answer matters for the questions among the notifications: a non-zero answer to "about
// to check" or "about to uncheck" refuses the change, and -1 to a refused character
// keeps the edit quiet.
//
// Commands travel as calls of an invokable OnCommand(int) on the target window, made at
// once (SendCommand) or after the current event (PostCommand).
#pragma once

#include <QPoint>

#include <cstdint>

class QMenu;
class QObject;
class QTreeWidgetItem;
class QWidget;

// Notification codes of the list and tree controls.
inline constexpr int kNotifyListCheckChanged = 1074;
inline constexpr int kNotifyListChecking = 1075;
inline constexpr int kNotifyListUnchecking = 1076;
inline constexpr int kNotifyListActivate = 1077;
inline constexpr int kNotifyListContextMenu = 1078;
inline constexpr int kNotifyTreeCheckChanged = 1084;
inline constexpr int kNotifyTreeChecking = 1085;
inline constexpr int kNotifyTreeUnchecking = 1086;
inline constexpr int kNotifyTreeActivate = 1087;
inline constexpr int kNotifyTreeContextMenu = 1088;
// An edit refused a character.
inline constexpr int kNotifyCharRefused = 0x8000;

struct NotifyRecord {
  int code = 0;
  int controlId = 0;
  QWidget* control = nullptr;
  // Lists: the item's index. Trees: the item.
  int item = -1;
  QTreeWidgetItem* treeItem = nullptr;
  // Check changes: the new state (1 checked, 0 unchecked) and the old check code.
  int newState = 0;
  int oldState = 0;
  // Context menus: the point in the control's coordinates and an empty menu that the
  // target may fill (it is shown when the target answers 0 and it holds items).
  QPoint point;
  QMenu* menu = nullptr;
};

class INotifyTarget {
 public:
  virtual ~INotifyTarget() = default;
  virtual intptr_t OnNotify(NotifyRecord& record) = 0;
};

// The control's id: its objectName as a number (0 when it is none).
int ControlId(const QWidget* control);
// Hands the record (with the control and its id filled in) to the nearest enclosing
// INotifyTarget; 0 when there is none.
intptr_t NotifyParent(QWidget* control, NotifyRecord& record);

// Calls `target`'s OnCommand(id); false when it has none (or said it did not handle it).
bool SendCommand(QObject* target, int id);
// The same once the current event is over.
void PostCommand(QObject* target, int id);
