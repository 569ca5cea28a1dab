/*
 * Fills the rows of the wizards' device trees and works out column widths from the tree's current
 * viewport. MakeDeviceEntry only creates a row and leaves its contents to FillDeviceEntry, which
 * can therefore rewrite the row later.
 */
#include "program/wizards/wizard_pages_common.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTimer>
#include <QTreeWidget>

#include "program/binding/app_settings.h"
#include "program/document/lang_text.h"
#include "program/document/logger.h"
#include "program/binding/resource_module.h"
#include "program/tasks/device_list.h"

QTreeWidgetItem* MakeDeviceEntry(QTreeWidget* tree, QTreeWidgetItem* parent, CLogger* device, uint16_t /*position*/,
                                 bool interval) {
  auto* entry = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
  FillDeviceEntry(entry, device, interval);
  return entry;
}

void FillDeviceEntry(QTreeWidgetItem* entry, CLogger* device, bool interval) {
  // A null device leaves the row as it is; MakeDeviceEntry still returns it, blank.
  if (device == nullptr) return;
  entry->setText(0, QString::fromStdString(LibraryText(device->Info().description, sizeof device->Info().description)));
  entry->setText(1, QString::fromStdString(device->GetSerialNumberText()));
  // The picture of the product's family, after the check box.
  if (const CAppSettings* settings = GetAppSettings()) {
    const CBrenicImageList& images = settings->m_productImages;
    entry->setIcon(0, images.Icon(images.GetProductImageIndex(device->ProductType())));
  }
  if (device->IsReaderClass()) return;
  if (device->ReadingCount() == 0) {
    entry->setText(2, QStringLiteral("0 ") + DisplayText(8224));
  } else {
    entry->setText(2, QString::fromStdString(FormatDateTime(device->GetLocalFirstReadingTime(), true)));
  }
  if (interval) entry->setText(3, QString::fromStdString(FormatIntervalText(device->Interval(), true)));
}

void SizeDeviceColumns(QTreeWidget* tree, int columns) {
  const int scroll = tree->verticalScrollBar() != nullptr ? tree->verticalScrollBar()->sizeHint().width() : 0;
  // The 52 held back here is given to the first column again. A viewport of 500 with a scroll bar
  // of 17 gives w = 431 and widths of 181, 86, 129 and 86.
  const int w = std::max(tree->viewport()->width() - scroll - 52, 200);
  const int widths[] = {3 * w / 10 + 52, w / 5, 3 * w / 10, w / 5};
  for (int i = 0; i < columns && i < 4; ++i) tree->setColumnWidth(i, widths[i]);
}

void ShareListColumns(QTreeWidget* tree, std::initializer_list<int> tenths) {
  if (tree == nullptr) return;
  const int scroll = tree->verticalScrollBar() != nullptr ? tree->verticalScrollBar()->sizeHint().width() : 0;
  const int w = std::max(tree->viewport()->width() - scroll, 200);
  // QTreeView makes sizeHintForColumn protected while QAbstractItemView has it public, hence the
  // call through the base class.
  const auto* view = static_cast<const QAbstractItemView*>(tree);
  int column = 0;
  for (int share : tenths) {
    const int needed = std::max(view->sizeHintForColumn(column), tree->header()->sectionSizeHint(column));
    // With w = 400 a share of 3 gives 120, but an entry needing 150 gets 150, so the columns can
    // add up to more than w.
    tree->setColumnWidth(column, std::max(w * share / 10, needed));
    ++column;
  }
}

void FitListColumns(QTreeWidget* tree) {
  // The tree is the timer's context object, so the call is dropped if the tree is destroyed first.
  QTimer::singleShot(0, tree, [tree] {
    const int scroll = tree->verticalScrollBar() != nullptr ? tree->verticalScrollBar()->sizeHint().width() : 0;
    const int w = std::max(tree->viewport()->width() - scroll, 200);
    tree->setColumnWidth(0, w / 2);
    tree->setColumnWidth(1, w / 5);
  });
}

// The pointers carry no reference of their own and rely on the list to keep the devices alive.
// Children of the items are not searched.
std::vector<CLogger*> CheckedLoggers(const CTaskCommWizData* list) {
  std::vector<CLogger*> out;
  if (list == nullptr) return out;
  for (const CTaskCommWizDataItem& item : list->Items()) {
    if (item.CheckState() == 1 && item.Device() != nullptr && item.Device()->IsLoggerClass()) out.push_back(item.Device());
  }
  return out;
}
