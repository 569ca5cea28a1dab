/*
 * Keeps a two-level tree, loggers above their enabled sensors, in step with the live logger list,
 * and carries the user's ticks into the active document. News from another thread is posted to the
 * GUI thread before the tree is touched. A tick goes through IncludeLogger and SetTick to
 * HandOver, which passes the state of the whole tree to the document; if the loggers share no time
 * base, the old states return and are handed over again. In the other direction ShowTicksOf turns
 * the document's selection into ticks.
 */
#include "program/panes/link_wnd.h"

#include <QHeaderView>
#include <QKeyEvent>

#include <algorithm>
#include <cassert>
#include <vector>

#include "platform/named_mutex.h"
#include "program/binding/app_services.h"
#include "program/binding/app_settings.h"
#include "program/binding/resource_module.h"
#include "program/controls/state_image_delegate.h"
#include "program/document/brenic_doc.h"
#include "program/document/lang_text.h"
#include "program/document/logger.h"
#include "program/framework/frame_wnd.h"
#include "program/framework/gui_thread.h"
#include "program/framework/message_box.h"
#include "program/framework/view.h"
#include "program/framework/win_app.h"

namespace {

constexpr uint32_t kStrDescription = 14301;
constexpr uint32_t kStrDetails = 14319;
constexpr int kSensors = 16;
constexpr int kDefaultColumnWidth = 160;

QString LoggerText(const CLogger& logger) {
  const QString description =
      QString::fromStdString(LibraryText(logger.Info().description, sizeof logger.Info().description));
  const QString serial = QString::fromStdString(logger.GetSerialNumberText());
  return description.isEmpty() ? serial : description + QStringLiteral(" (") + serial + QLatin1Char(')');
}

// The sensor's own description wins; the language text of nameId stands in only when that is empty
// and nameId is not 0. With neither, the label stays empty.
QString SensorText(const SENSOR_RECORD& sensor) {
  const std::string name = LibraryText(sensor.Description, sizeof sensor.Description);
  return QString::fromStdString(name.empty() && sensor.nameId != 0 ? LoadLangText(sensor.nameId, true) : name);
}

// Only for sensor items, whose data is 1 shifted by the sensor's index: sensor 3 holds 8. A logger
// item keeps a pointer in the same role.
uint32_t SensorBit(const QTreeWidgetItem* item) {
  return static_cast<uint32_t>(item->data(0, kItemDataRole).toLongLong());
}


}  // namespace

CLinkWnd::CLinkWnd(QWidget* parent) : CPaneTree(parent), mutex_(MakeInstanceLock()) {
  setObjectName(QString::number(kId));
  delegate_->SetStateImages(true);
  setHeaderHidden(false);
  setColumnCount(2);
  setHeaderLabels({DisplayText(kStrDescription), DisplayText(kStrDetails)});
  // Both widths are the user's, kept from run to run.
  header()->setStretchLastSection(false);
  // Needs the labels set above, because without stored widths HeadingWidth measures their text.
  LoadColumnWidths();
  GetLoggerList().SetWatcher(this);
}

CLinkWnd::~CLinkWnd() {
  // Watching ends before the mutex is taken, which keeps to the lock order of logger lock first,
  // pane lock second.
  GetLoggerList().DropWatcher(this);
  plat::NamedMutexLock lock(*mutex_);
  clear();
}

void CLinkWnd::LoadColumnWidths() {
  int widths[2] = {0, 0};
  CAppSettings* settings = GetAppSettings();
  // Both widths must be stored and positive. If either is 0 both are dropped, and widthsKnown_
  // stays false so that the first show shares out the pane.
  if (settings != nullptr && settings->LoadLinkColumnWidths(widths[0], widths[1]) && widths[0] > 0 && widths[1] > 0) {
    setColumnWidth(0, widths[0]);
    setColumnWidth(1, widths[1]);
    widthsKnown_ = true;
    return;
  }
  // At least twice the width of each heading; the pane's first show shares out the rest.
  for (int column = 0; column < 2; ++column) setColumnWidth(column, HeadingWidth(column));
}

int CLinkWnd::HeadingWidth(int column) const {
  const int text = fontMetrics().horizontalAdvance(headerItem()->text(column));
  // A heading without any text would give a column of no width, hence the fixed fallback.
  return text > 0 ? 2 * text : kDefaultColumnWidth;
}

void CLinkWnd::showEvent(QShowEvent* event) {
  CPaneTree::showEvent(event);
  if (widthsKnown_) return;
  // Set before the sharing out, so that hiding and showing the pane again keeps the widths the
  // user has dragged since.
  widthsKnown_ = true;
  // The descriptions take a little more than half of the pane, the first readings the rest.
  const int width = viewport()->width();
  // The first column gets 11/20: of 400 pixels 220, leaving 180 for the second. Where twice a
  // heading is wider than its share the heading wins, and the columns together may exceed the
  // viewport.
  const int first = std::max(HeadingWidth(0), width * 11 / 20);
  setColumnWidth(0, first);
  setColumnWidth(1, std::max(HeadingWidth(1), width - first));
}

void CLinkWnd::SaveColumnWidths() const {
  if (CAppSettings* settings = GetAppSettings()) settings->SaveLinkColumnWidths(columnWidth(0), columnWidth(1));
}

// ---- the list of loggers ------------------------------------------------------------------

void CLinkWnd::LoggerAdded(CLogger* logger) {
  // On the GUI thread the item exists when this returns; otherwise it comes later, and the
  // QPointer is null by then if the pane has been destroyed.
  if (fw::IsGuiThread()) {
    AddLogger(logger);
    return;
  }
  // Only a logger that is still listed when the GUI thread gets to it is alive.
  fw::PostToGuiThread([pane = QPointer<CLinkWnd>(this), logger] {
    if (pane != nullptr && GetLoggerList().Contains(logger)) pane->AddLogger(logger);
  });
}

void CLinkWnd::LoggerRemoved(CLogger* logger) {
  if (fw::IsGuiThread()) {
    RemoveLogger(logger);
    return;
  }
  // The pointer is only compared: the logger may be gone by then.
  fw::PostToGuiThread([pane = QPointer<CLinkWnd>(this), logger] {
    if (pane != nullptr) pane->RemoveLogger(logger);
  });
}

// Compares addresses and never reads the logger, so it also works for one that is already
// destroyed.
QTreeWidgetItem* CLinkWnd::FindLogger(const CLogger* logger) const {
  for (int i = 0; i < topLevelItemCount(); ++i) {
    if (LoggerOf(topLevelItem(i)) == logger) return topLevelItem(i);
  }
  return nullptr;
}

CLogger* CLinkWnd::LoggerOf(const QTreeWidgetItem* item) {
  if (item == nullptr) return nullptr;
  // A sensor's own data is a channel bit, not a pointer, so the logger is read from the parent
  // item.
  if (item->parent() != nullptr) item = item->parent();
  return reinterpret_cast<CLogger*>(static_cast<intptr_t>(item->data(0, kItemDataRole).toLongLong()));
}

void CLinkWnd::AddLogger(CLogger* logger) {
  assert(fw::IsGuiThread());
  if (logger == nullptr) return;
  {
    // The lock covers the duplicate check and the insertion together, so a logger announced twice
    // gets one item. Its scope ends before NotifyManager, whose callback therefore runs without
    // this lock.
    plat::NamedMutexLock lock(*mutex_);
    if (FindLogger(logger) != nullptr) return;
    auto* item = new QTreeWidgetItem(this);
    item->setText(0, LoggerText(*logger));
    item->setText(1, QString::fromStdString(FormatDateTime(logger->GetLocalFirstReadingTime(), true)));
    item->setData(0, kItemDataRole, static_cast<qlonglong>(reinterpret_cast<intptr_t>(logger)));
    CAppSettings* settings = GetAppSettings();
    if (settings != nullptr)
      item->setIcon(0, settings->m_productImages.Icon(settings->m_productImages.GetProductImageIndex(logger->ProductType())));
    // Disabled sensors get no row, but the bit still comes from the index: with sensors 0 and 2
    // enabled the second child holds 4. A child's position is therefore no channel number.
    for (int s = 0; s < kSensors; ++s) {
      const SENSOR_RECORD& sensor = logger->Sensor(s);
      if (!sensor.IsEnabled()) continue;
      auto* child = new QTreeWidgetItem(item);
      child->setText(0, SensorText(sensor));
      child->setText(1, QString::fromStdString(sensor.FormatSensorRange(false, true)));
      child->setData(0, kItemDataRole, static_cast<qlonglong>(1u << s));
    }
    // A logger that the active document shows already comes ticked.
    ShowTicksOf(item);
    item->setExpanded(true);
  }
  NotifyManager();
}

void CLinkWnd::RemoveLogger(CLogger* logger) {
  assert(fw::IsGuiThread());
  // After CloseLogger has deleted the last item there is nothing to find and no news to pass on.
  if (topLevelItemCount() == 0) return;
  {
    plat::NamedMutexLock lock(*mutex_);
    while (QTreeWidgetItem* item = FindLogger(logger)) delete item;
  }
  NotifyManager();
}

void CLinkWnd::NotifyManager() {
  // Forgetting the document with the last logger makes the next SetDocument call count as a
  // change, even for the same document, so the ticks are set afresh.
  if (topLevelItemCount() == 0) document_ = nullptr;
  if (m_onListChanged) m_onListChanged(topLevelItemCount() > 0);
}

// ---- ticks ---------------------------------------------------------------------------------

void CLinkWnd::SetDocument(CBrenicDoc* document) {
  assert(fw::IsGuiThread());
  if (document == document_) return;
  document_ = document;
  // The ticks stay as they are, but a logger added while document_ is null starts unticked.
  if (document_ == nullptr) return;
  plat::NamedMutexLock lock(*mutex_);
  ShowTicks();
}

void CLinkWnd::ShowTicks() {
  for (int i = 0; i < topLevelItemCount(); ++i) ShowTicksOf(topLevelItem(i));
  viewport()->update();
}

// The logger's state follows from its sensors: with bits 1, 2 and 4 and a channelMask of 5, two of
// three are ticked and the logger is partly ticked. A mask of -1 ticks them all; a logger without
// enabled sensors shows unticked.
void CLinkWnd::ShowTicksOf(QTreeWidgetItem* item) {
  const SELECTION_ENTRY* entry = document_ != nullptr ? document_->Selection().Find(LoggerOf(item)) : nullptr;
  int ticked = 0;
  for (int c = 0; c < item->childCount(); ++c) {
    QTreeWidgetItem* sensor = item->child(c);
    const bool on = entry != nullptr && (static_cast<uint32_t>(entry->channelMask) & SensorBit(sensor)) != 0;
    SetItemStateBits(sensor, on ? kTicked : kUnticked);
    ticked += on ? 1 : 0;
  }
  const int all = item->childCount();
  SetItemStateBits(item, all > 0 && ticked == all ? kTicked : (ticked > 0 ? kPartlyTicked : kUnticked));
}

void CLinkWnd::SetTick(QTreeWidgetItem* item, uint32_t state) {
  SetItemStateBits(item, state);
  if (QTreeWidgetItem* parent = item->parent()) {
    bool differs = false;
    // The parent takes the new state only if every sibling has it too; a single different one
    // makes it partly ticked.
    for (int c = 0; c < parent->childCount(); ++c) differs = differs || StateOf(parent->child(c)) != state;
    SetItemStateBits(parent, differs ? kPartlyTicked : state);
  } else {
    for (int c = 0; c < item->childCount(); ++c) SetItemStateBits(item->child(c), state);
  }
  viewport()->update();
}

bool CLinkWnd::HandOver(CBrenicDoc& document) {
  // A hand-over that changes the selection starts the walk again from the first logger;
  // the walk starts again at most once for each logger, so that it always ends.
  int restarts = 0;
  for (int i = 0; i < topLevelItemCount();) {
    QTreeWidgetItem* item = topLevelItem(i);
    SELECTION_ENTRY entry;
    entry.logger = LoggerOf(item);
    switch (StateOf(item)) {
      // -1 has every bit set, so a fully ticked logger needs no walk over its sensors. A partly
      // ticked one adds up the bits of its ticked sensors, 1 and 4 giving 5, and an unticked one
      // is still handed over, with mask 0, so that the document learns of the untick.
      case kTicked: entry.channelMask = -1; break;
      case kPartlyTicked:
        for (int c = 0; c < item->childCount(); ++c) {
          if (StateOf(item->child(c)) == kTicked) entry.channelMask |= static_cast<int32_t>(SensorBit(item->child(c)));
        }
        break;
      default: entry.channelMask = 0; break;
    }
    // With three loggers the walk restarts at most three times; after that a changed selection no
    // longer sends it back and i moves on to the end.
    if (document.SelectLogger(entry, false) != 0 && restarts < topLevelItemCount()) {
      ++restarts;
      i = 0;
      continue;
    }
    ++i;
  }
  return document.CommitSelection() != CBrenicDoc::kNoCommonTimeBase;
}

void CLinkWnd::IncludeLogger(QTreeWidgetItem* item, uint32_t state) {
  assert(fw::IsGuiThread());
  if (item == nullptr) return;
  plat::NamedMutexLock lock(*mutex_);
  const uint32_t current = StateOf(item);
  // A toggle request (0) passes this test, because the items of the tree carry one of the three
  // non-zero states.
  if (state == current) return;
  CBrenicDoc* doc = ActiveDocument();
  if (doc == nullptr) return;
  QTreeWidgetItem* loggerItem = item->parent() != nullptr ? item->parent() : item;
  CLogger* logger = LoggerOf(loggerItem);
  // A logger the document does not show yet joins it first; the user may cancel that.
  if (StateOf(loggerItem) == kUnticked && doc->LinkLogger(logger) == 0) return;
  // The ticks may still show another document. They are reloaded before the snapshot and the
  // hand-over, or that document's ticks would be carried into this one.
  if (document_ != doc) {
    document_ = doc;
    ShowTicks();
  }

  // What the logger's items showed, to go back to.
  std::vector<uint32_t> before{StateOf(loggerItem)};
  for (int c = 0; c < loggerItem->childCount(); ++c) before.push_back(StateOf(loggerItem->child(c)));

  // A toggle unticks only a fully ticked item; a partly ticked logger becomes fully ticked.
  SetTick(item, state != 0 ? state : (current == kTicked ? kUnticked : kTicked));
  if (HandOver(*doc)) return;

  // The loggers' times fit no common time base: the ticks go back as they were.
  SetItemStateBits(loggerItem, before[0]);
  // before[0] is the logger itself, so child c is found at c + 1.
  for (int c = 0; c < loggerItem->childCount(); ++c) SetItemStateBits(loggerItem->child(c), before[static_cast<size_t>(c) + 1]);
  viewport()->update();
  // The failed hand-over has already changed the document's selection; handing over the restored
  // ticks takes that back before the message appears.
  HandOver(*doc);
  fw::ShowMessage(DisplayText(CBrenicDoc::kStrNoCommonTimeBase), fw::MsgIcon::Exclamation);
}

void CLinkWnd::CloseLogger(QTreeWidgetItem* item) {
  assert(fw::IsGuiThread());
  if (item == nullptr) return;
  CLogger* logger = nullptr;
  {
    // The logger's address is read before its item is deleted, and the lock ends before the
    // documents are told, so their handlers do not run under it.
    plat::NamedMutexLock lock(*mutex_);
    QTreeWidgetItem* loggerItem = item->parent() != nullptr ? item->parent() : item;
    logger = LoggerOf(loggerItem);
    delete loggerItem;
  }
  // Every document lets the logger go; it closes now, or when its last user is done.
  CDocViewInfo info;
  info.second = logger;
  NotifyAllDocuments(nullptr, hint::kLoggerClosing, &info);
  if (logger != nullptr) logger->CloseWhenUnused();
  NotifyManager();
}

// ---- the user's clicks and keys --------------------------------------------------------------

void CLinkWnd::keyPressEvent(QKeyEvent* event) {
  pressed_.Press(*event);
  CPaneTree::keyPressEvent(event);
}

void CLinkWnd::keyReleaseEvent(QKeyEvent* event) {
  CPaneTree::keyReleaseEvent(event);
  // The 0 asks for a toggle; without a current item IncludeLogger gets null and does nothing.
  if (pressed_.Release(*event) && event->key() == Qt::Key_Space) IncludeLogger(currentItem(), 0);
}

void CLinkWnd::focusOutEvent(QFocusEvent* event) {
  // Once the focus is gone, the release of a held key goes to another widget, so its press must
  // not stay on record here.
  pressed_.Forget();
  CPaneTree::focusOutEvent(event);
}
