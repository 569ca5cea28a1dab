// What the device pages of the wizards share: the tree entry of a found device, the
// widths of the device columns and the pace at which they show their tasks' progress.
#pragma once

#include <QAbstractButton>

#include <cstdint>
#include <initializer_list>
#include <vector>

class CLogger;
class CTaskCommWizData;
class QTreeWidget;
class QTreeWidgetItem;

// How often a page brings the progress of its tasks to its bar and rows.
inline constexpr int kProgressTickMs = 100;

// Gives the columns of `tree` their shares (in tenths) of its width less a vertical scroll
// bar, each at least as wide as its heading and its entries.
void ShareListColumns(QTreeWidget* tree, std::initializer_list<int> tenths);

// An entry for `device` beneath `parent` (null: at the top): description, serial number
// and, for a logger, the first reading's local date and time (or "0 Readings") and,
// with `interval`, the reading interval. A reader shows only the first two.
QTreeWidgetItem* MakeDeviceEntry(QTreeWidget* tree, QTreeWidgetItem* parent, CLogger* device, uint16_t position,
                                 bool interval);
// Writes those columns of an entry again from `device` as it is now.
void FillDeviceEntry(QTreeWidgetItem* entry, CLogger* device, bool interval);
// The loggers of the checked items (check state 1), in list order.
std::vector<CLogger*> CheckedLoggers(const CTaskCommWizData* list);
// Column widths of w = the client width less the scroll bar less 52: 3w/10 + 52, w/5,
// 3w/10, w/5.
void SizeDeviceColumns(QTreeWidget* tree, int columns);
// Once the list is laid out: its first column half the width less the scroll bar (at
// least 200), the second a fifth.
void FitListColumns(QTreeWidget* tree);

// The "Do not remind me" box of a wizard's prompt page against the wizard's prompt bit:
// shown ticked while the prompt is off; stored back when `save`.
template <typename Flags>
void ExchangeDontRemind(QAbstractButton* box, Flags& flags, Flags promptBit, bool save) {
  if (!save) {
    box->setChecked((flags & promptBit) == 0);
  } else if (box->isChecked()) {
    flags = static_cast<Flags>(flags & ~promptBit);
  } else {
    flags = static_cast<Flags>(flags | promptBit);
  }
}
