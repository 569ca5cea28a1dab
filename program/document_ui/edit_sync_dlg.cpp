/*
 * Lets the user shift each trip of a selection by an offset in seconds. Load copies the offsets
 * into items_, the fields edit the copy of the current row through link_, and OnOK writes all
 * copies back, so Cancel leaves the selection as it was. Both passes over the selection hold its
 * lock. The copies keep pointers to the selection's entries, which must therefore stay in place
 * while the dialog is open.
 */
#include "program/document_ui/edit_sync_dlg.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QVBoxLayout>

#include <cstdint>

#include "platform/named_mutex.h"
#include "program/binding/app_settings.h"
#include "program/binding/resource_module.h"
#include "program/controls/date_time_ctrl.h"
#include "program/controls/list_ctrl.h"
#include "program/controls/mask_edit.h"
#include "program/controls/month_cal_ctrl.h"
#include "program/controls/state_image_delegate.h"
#include "program/controls/up_down_ctrl.h"
#include "program/document/lang_text.h"
#include "program/document/logger.h"
#include "program/document/logger_selection.h"
#include "program/document_ui/document_text_ids.h"
#include "program/document_ui/reading_time_link.h"

namespace {

QString TimeText(const plat::SYSTEMTIME& time) { return QString::fromStdString(FormatDateTime(time, true)); }

}  // namespace

// The link is given the three fields, so the class must declare them before link_: members are
// initialised in order of declaration. The selection is held by reference and must outlive the
// dialog.
CEditSyncDlg::CEditSyncDlg(CLoggerSelection& selection, QWidget* parent)
    : CDialogEx(kTemplate, parent),
      selection_(selection),
      list_(new CMyListCtrl(this)),
      reading_(new CNumberEdit(this)),
      spin_(new CUpDownCtrl(this)),
      dateTime_(new SECDateTimeCtrlEx(this)),
      link_(new CReadingTimeLink(reading_, spin_, dateTime_, this)) {
  setWindowTitle(DisplayText(doctext::kSyncCaption));
  SetControlId(list_, kIdList);
  SetControlId(reading_, kIdReading);
  SetControlId(spin_, kIdSpin);
  SetControlId(dateTime_, kIdDateTime);

  auto* layout = new QVBoxLayout(this);
  auto* text = new QLabel(DisplayText(doctext::kSyncText), this);
  text->setWordWrap(true);
  layout->addWidget(text);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setDragDropMode(QAbstractItemView::NoDragDrop);
  list_->header()->setSectionsMovable(true);
  list_->InsertColumn(0, DisplayText(14301));
  list_->InsertColumn(1, DisplayText(14302));
  list_->InsertColumn(2, DisplayText(14306));
  list_->InsertColumn(3, DisplayText(14318));
  for (int column : {2, 3}) list_->headerItem()->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
  layout->addWidget(list_, 1);

  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(DisplayText(doctext::kReadingNumberLabel), this));
  row->addWidget(reading_, 1);
  row->addWidget(spin_);
  row->addWidget(new QLabel(DisplayText(doctext::kSyncAt), this));
  CAppSettings* settings = GetAppSettings();
  const std::string date = settings != nullptr ? settings->GetDateFormatPattern() : "yyyy-MM-dd";
  const std::string time = settings != nullptr ? settings->GetTimeFormatPattern(true) : "HH:mm:ss";
  dateTime_->SetFormat(QString::fromStdString(date + "  " + time));
  row->addWidget(dateTime_);
  layout->addLayout(row);
  layout->addLayout(MakeButtonRow({kIdOk, kIdCancel}));

  // Store comes before show, since showing a row loads its trip into the same fields and would
  // lose the edit of the row being left. On the first selection `before` is null, RowOf gives -1
  // and nothing is stored.
  connect(list_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* now, QTreeWidgetItem* before) {
    StoreSelected(RowOf(before));
    ShowSelected(RowOf(now));
  });
  Load();
  resize(sizeHint().expandedTo(QSize(fontMetrics().averageCharWidth() * 90, fontMetrics().height() * 18)));
}

void CEditSyncDlg::Load() {
  plat::NamedMutexLock lock(selection_.Lock());
  CAppSettings* settings = GetAppSettings();
  for (int i = 0; i < selection_.Count(); ++i) {
    SELECTION_ENTRY* entry = selection_.At(i);
    if (entry->logger == nullptr) continue;
    const CLogger& logger = *entry->logger;
    // An interval of 0 is kept for a trip without readings; a trip that has readings gets at least
    // 1, even if its logger reports 0.
    SyncItem item{entry, entry->offset, logger.GetLocalFirstReadingTime(),
                  logger.ReadingCount() > 0 ? std::max<uint32_t>(logger.Interval(), 1) : 0};
    const QIcon icon = settings != nullptr
                           ? settings->m_productImages.Icon(settings->m_productImages.GetProductImageIndex(logger.ProductType()))
                           : QIcon();
    const int row = list_->InsertItem(list_->GetItemCount(),
                                      QString::fromStdString(LibraryText(logger.Info().description,
                                                                         sizeof logger.Info().description)),
                                      icon);
    list_->SetItemText(row, 1, QString::fromStdString(logger.GetSerialNumberText()));
    list_->SetItemText(row, 2, TimeText(item.first));
    // Shifts a copy, as item.first must stay the unshifted base: a first reading at 10:00:00 with
    // offset 90 is shown as 10:01:30.
    CSysTime shown = item.first;
    shown.AddSeconds64(item.offset);
    list_->SetItemText(row, 3, TimeText(shown));
    for (int column : {2, 3}) list_->GetItem(row)->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
    // The size before push_back is the index this item is about to get, so this line must stay
    // above it. Entries without a logger are skipped, so the index can differ from the place in
    // the selection.
    list_->SetItemData(row, static_cast<intptr_t>(items_.size()));
    items_.push_back(item);
  }
}

bool CEditSyncDlg::OnInitDialog() {
  CDialogEx::OnInitDialog();
  SizeColumns();
  // Making a row current raises currentItemChanged, which fills the fields; an empty list raises
  // nothing, so they are cleared by hand.
  if (list_->GetItemCount() > 0) {
    list_->setCurrentItem(list_->GetItem(0));
  } else {
    ShowSelected(-1);
  }
  return true;
}

void CEditSyncDlg::resizeEvent(QResizeEvent* event) {
  CDialogEx::resizeEvent(event);
  SizeColumns();
}

void CEditSyncDlg::SizeColumns() {
  const int w = list_->viewport()->width();
  // Integer division rounds down, so the columns never exceed the viewport: a width of 503 gives
  // 100, 100, 150 and 150.
  const int widths[] = {w / 5, w / 5, w * 3 / 10, w * 3 / 10};
  for (int i = 0; i < 4; ++i) list_->setColumnWidth(i, widths[i]);
}

// Goes by the index stored in the item, not by its place in the list; -1 stands for no item or an
// index outside items_.
int CEditSyncDlg::RowOf(const QTreeWidgetItem* item) const {
  if (item == nullptr) return -1;
  const qlonglong index = item->data(0, kItemDataRole).toLongLong();
  return index >= 0 && index < static_cast<qlonglong>(items_.size()) ? static_cast<int>(index) : -1;
}

// An edit still in the fields is not seen here until StoreSelected has run.
int32_t CEditSyncDlg::RowOffset(int row) const {
  return row >= 0 && row < static_cast<int>(items_.size()) ? items_[static_cast<size_t>(row)].offset : 0;
}

// Expects -1 or a valid index, as RowOf gives; the upper bound is not checked. shown_ tells OnOK
// which row the fields belong to.
void CEditSyncDlg::ShowSelected(int row) {
  shown_ = row;
  if (row < 0) {
    link_->ClearTrip();
    return;
  }
  const SyncItem& item = items_[static_cast<size_t>(row)];
  link_->SetTrip(item.first, item.interval);
  link_->SetOffset(item.offset);
}

void CEditSyncDlg::StoreSelected(int row) {
  if (row < 0 || row >= static_cast<int>(items_.size()) || !link_->HasTrip()) return;
  // The link keeps the time within what an offset holds.
  items_[static_cast<size_t>(row)].offset = static_cast<int32_t>(link_->Offset());
}

// The row on show has not been left yet, so its edit is fetched first. The inner block releases
// the lock before the dialog closes.
void CEditSyncDlg::OnOK() {
  StoreSelected(shown_);
  {
    plat::NamedMutexLock lock(selection_.Lock());
    for (const SyncItem& item : items_) item.entry->offset = item.offset;
  }
  CDialogEx::OnOK();
}
