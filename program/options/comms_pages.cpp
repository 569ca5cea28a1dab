/*
 * Runs two option pages that each edit a working copy of a settings list, entries_. OnInitDialog
 * copies the list and makes a row for each entry it can show, LoadControls sets the check marks
 * from the copy, and SaveControls rebuilds the copy from the rows. OnApply writes the copy, not
 * the controls, to the settings, so an edit counts only once SaveControls has run. OnNotify
 * answers the list's check notifications: 1 refuses a change that is about to happen, 0 lets it
 * through.
 */
#include "program/options/comms_pages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "program/document/lang_text.h"
#include "program/options/options_text_ids.h"
#include "program/binding/app_settings.h"
#include "program/controls/check_states.h"
#include "program/controls/list_ctrl.h"
#include "program/binding/resource_module.h"

namespace {

// Upper limit for the joined message text in OnNotify; anything beyond it is cut off.
constexpr int kMostMessageCharacters = 511;

CCheckListCtrl* MakeList(QWidget* parent) {
  auto* list = new CCheckListCtrl(parent);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  return list;
}

// Clears rows left from an earlier filling, so the callers' new rows start at 0. The heading names
// the column but stays unseen, as the header is hidden.
void OneColumn(CCheckListCtrl* list, const char* heading) {
  list->DeleteAllItems();
  list->setHeaderHidden(true);
  list->InsertColumn(0, QString::fromLatin1(heading));
  list->setHeaderHidden(true);
}

}  // namespace

// ---- Products page --------------------------------------------------------------------

COptionsProductsPropPage::COptionsProductsPropPage()
    : COptionPage(kTemplate, optstr::kProductsCaption),
      up_(Named(new QToolButton(this), kUpButton)),
      down_(Named(new QToolButton(this), kDownButton)),
      list_(Named(MakeList(this), kList)) {
  up_->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
  down_->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
  up_->setToolTip(DisplayText(optstr::kMoveUp));
  down_->setToolTip(DisplayText(optstr::kMoveDown));
  auto* intro = new QLabel(DisplayText(optstr::kProductsIntro), this);
  intro->setWordWrap(true);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(up_);
  buttons->addWidget(down_);
  buttons->addStretch(1);
  auto* row = new QHBoxLayout;
  row->addWidget(list_, 1);
  row->addLayout(buttons);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(intro);
  layout->addLayout(row, 1);

  connect(up_, &QToolButton::clicked, this, [this] { Move(-1); });
  connect(down_, &QToolButton::clicked, this, [this] { Move(1); });
  // The arrows depend on where the current row stands, so they are set again whenever another row
  // becomes current.
  connect(list_, &QTreeWidget::currentItemChanged, this, [this] { UpdateButtons(); });
}

// Only offered entries whose family has a name get a row. The row's item data is the product type,
// not an index into entries_, so a row still finds its entry after Move has changed the order.
bool COptionsProductsPropPage::OnInitDialog() {
  OneColumn(list_, "Products");
  if (const CAppSettings* settings = GetAppSettings()) entries_ = settings->m_products;
  for (uint32_t entry : entries_) {
    if ((entry & CAppSettings::kProductOffered) == 0) continue;
    const uint32_t type = CAppSettings::ProductTypeOf(entry);
    const QString name = DisplayText(GetProductFamilyNameId(type));
    if (name.isEmpty()) continue;
    const int row = list_->InsertItem(list_->GetItemCount(), name);
    list_->SetItemData(row, static_cast<intptr_t>(type));
  }
  return COptionPage::OnInitDialog();
}

// Matches each row to the first offered entry of its type; a row without a match is shown
// unchecked. The first row then becomes current, which gives the arrow buttons a row to act on.
void COptionsProductsPropPage::LoadControls() {
  for (int row = 0; row < list_->GetItemCount(); ++row) {
    const auto type = static_cast<uint32_t>(list_->GetItemData(row));
    auto entry = std::find_if(entries_.begin(), entries_.end(), [type](uint32_t e) {
      return (e & CAppSettings::kProductOffered) != 0 && CAppSettings::ProductTypeOf(e) == type;
    });
    const bool enabled = entry != entries_.end() && (*entry & CAppSettings::kProductEnabled) != 0;
    list_->SetCheckState(row, enabled ? kCheckChecked : kCheckUnchecked);
  }
  if (list_->GetItemCount() > 0) {
    list_->setCurrentItem(list_->GetItem(0));
    list_->SetItemState(0, CMyListCtrl::kStateSelected | CMyListCtrl::kStateFocused,
                        CMyListCtrl::kStateSelected | CMyListCtrl::kStateFocused);
  }
  UpdateButtons();
}

bool COptionsProductsPropPage::SaveControls() {
  // The rows in their order, then the offered entries that have no row (a family
  // without a name) and the entries that are not offered, each in their old order.
  std::vector<uint32_t> entries;
  // Marks the old entries that a row has already accounted for. Each row claims one entry at most,
  // so a second entry of the same type is still carried over below instead of being lost.
  std::vector<bool> placed(entries_.size(), false);
  for (int row = 0; row < list_->GetItemCount(); ++row) {
    const auto type = static_cast<uint32_t>(list_->GetItemData(row));
    entries.push_back(CAppSettings::MakeProductEntry(type, list_->GetCheckState(row) == kCheckChecked));
    for (size_t i = 0; i < entries_.size(); ++i) {
      if (!placed[i] && (entries_[i] & CAppSettings::kProductOffered) != 0 &&
          CAppSettings::ProductTypeOf(entries_[i]) == type) {
        placed[i] = true;
        break;
      }
    }
  }
  // Pass 0 appends offered entries without a row, pass 1 those not offered. With old entries A, B
  // (not offered), C (no name), D and rows now D, A, the result is D, A, C, B.
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t i = 0; i < entries_.size(); ++i) {
      const bool offered = (entries_[i] & CAppSettings::kProductOffered) != 0;
      if (!placed[i] && offered == (pass == 0)) entries.push_back(entries_[i]);
    }
  }
  entries_ = std::move(entries);
  return true;
}

int COptionsProductsPropPage::CheckedRows() const {
  int checked = 0;
  for (int row = 0; row < list_->GetItemCount(); ++row) checked += list_->GetCheckState(row) == kCheckChecked ? 1 : 0;
  return checked;
}

// The unchecking notice comes before the mark changes, so CheckedRows still counts the row in
// question. With two rows checked one remains and the change passes; with one checked it would
// leave none, so the user gets a message and the mark stays.
intptr_t COptionsProductsPropPage::OnNotify(NotifyRecord& record) {
  if (record.controlId != kList) return 0;
  switch (record.code) {
    case kNotifyListUnchecking:
      if (CheckedRows() >= 2) return 0;
      // The search needs at least one family.
      ShowMessage((DisplayText(optstr::kSelectProductsText) + DisplayText(optstr::kRefertoHelpText))
                      .left(kMostMessageCharacters),
                  fw::MsgIcon::None);
      return 1;
    case kNotifyListCheckChanged:
      MarkModified();
      return 0;
    default:
      return 0;
  }
}

// Moves the current row by one place, -1 for up and 1 for down. Without a current row, or at
// either end of the list, nothing happens and the page is not marked as modified.
void COptionsProductsPropPage::Move(int delta) {
  const int row = list_->indexOfTopLevelItem(list_->currentItem());
  const int target = row + delta;
  if (row < 0 || target < 0 || target >= list_->GetItemCount()) return;
  // The destination is a gap counted while the row is still in its old place, so moving down has
  // to skip the row itself and its neighbour. Row 1 moving down passes 3 and ends at 2; moving up
  // it passes 0 and ends at 0.
  list_->MoveItem(row, delta > 0 ? row + 2 : target);
  list_->setCurrentItem(list_->GetItem(target));
  MarkModified();
  // Called directly because the same item may stay current after the move, and then
  // currentItemChanged does not report its new position.
  UpdateButtons();
}

// Both arrows are off when there is no current row or fewer than two rows. Of three rows, row 0
// allows only down, row 1 both, and row 2 only up.
void COptionsProductsPropPage::UpdateButtons() {
  const int rows = list_->GetItemCount();
  const int row = list_->indexOfTopLevelItem(list_->currentItem());
  if (rows < 2 || row < 0) {
    up_->setEnabled(false);
    down_->setEnabled(false);
    return;
  }
  up_->setEnabled(row != 0);
  down_->setEnabled(row != rows - 1);
}

bool COptionsProductsPropPage::OnApply() {
  if (CAppSettings* settings = GetAppSettings()) {
    settings->SetCommProducts(static_cast<uint32_t>(entries_.size()), entries_.data());
    settings->m_wFlags |= CAppSettings::kChanged;
  }
  return EndApply();
}

// ---- Communications page --------------------------------------------------------------

COptionsCommsPropPage::COptionsCommsPropPage()
    : COptionPage(kTemplate, optstr::kCommsCaption), list_(Named(MakeList(this), kList)) {
  auto* intro = new QLabel(DisplayText(optstr::kCommsIntro), this);
  intro->setWordWrap(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(intro);
  layout->addWidget(list_, 1);
}

// Makes one row per port of a known kind; entries of other kinds are skipped. Only the serial text
// carries the port number.
bool COptionsCommsPropPage::OnInitDialog() {
  OneColumn(list_, "Ports");
  if (const CAppSettings* settings = GetAppSettings()) entries_ = settings->m_ports;
  for (uint32_t entry : entries_) {
    const uint32_t kind = CAppSettings::PortKindOf(entry);
    const uint16_t number = CAppSettings::PortNumberOf(entry);
    QString text;
    switch (kind) {
      case kSerial: text = FillPlaceholders(DisplayText(optstr::kSerialPort), {QString::number(number)}); break;
      case kUsb: text = DisplayText(optstr::kUsbPort); break;
      case kInfrared: text = DisplayText(optstr::kInfraredPort); break;
      default: continue;
    }
    const int row = list_->InsertItem(list_->GetItemCount(), text);
    // Packs the port's identity into the item data: the kind in the low bits, the number from bit
    // 16 up. Serial port 3 gives 1 | 3 << 16 = 0x30001, which LoadControls and SaveControls take
    // apart with & 0x7F and >> 16.
    list_->SetItemData(row, static_cast<intptr_t>(kind | static_cast<uint32_t>(number) << 16));
  }
  return COptionPage::OnInitDialog();
}

// A row is found again by kind and number together, since several serial ports share one kind.
void COptionsCommsPropPage::LoadControls() {
  for (int row = 0; row < list_->GetItemCount(); ++row) {
    const auto data = static_cast<uint32_t>(list_->GetItemData(row));
    auto entry = std::find_if(entries_.begin(), entries_.end(), [data](uint32_t e) {
      return CAppSettings::PortKindOf(e) == (data & 0x7F) && CAppSettings::PortNumberOf(e) == (data >> 16);
    });
    const bool preferred = entry != entries_.end() && CAppSettings::IsPreferredPort(*entry);
    list_->SetCheckState(row, preferred ? kCheckChecked : kCheckUnchecked);
  }
  if (list_->GetItemCount() > 0) list_->setCurrentItem(list_->GetItem(0));
}

// Rows keep their order on this page, so row n is written to entry n. The copy is first cut to the
// number of rows, which drops entries that got no row: serial 1, an unknown kind and USB become
// serial 1 and USB.
bool COptionsCommsPropPage::SaveControls() {
  const int rows = list_->GetItemCount();
  if (rows < static_cast<int>(entries_.size())) entries_.resize(static_cast<size_t>(rows));
  for (int row = 0; row < rows && row < static_cast<int>(entries_.size()); ++row) {
    const auto data = static_cast<uint32_t>(list_->GetItemData(row));
    entries_[static_cast<size_t>(row)] = CAppSettings::MakePortEntry(
        data & 0x7F, static_cast<uint16_t>(data >> 16), list_->GetCheckState(row) == kCheckChecked);
  }
  return true;
}

// Makes the check marks act like radio buttons. Checking a row first clears the mark of the
// others, with guard_ set so that those changes are let through. An unchecking that arrives
// without guard_ is refused, so the user can replace the preferred port but not clear it.
intptr_t COptionsCommsPropPage::OnNotify(NotifyRecord& record) {
  if (record.controlId != kList) return 0;
  switch (record.code) {
    case kNotifyListChecking:
      // One port is preferred: the one checked before gives way.
      guard_ = true;
      for (int row = 0; row < list_->GetItemCount(); ++row) {
        if (list_->GetCheckState(row) == kCheckChecked) list_->SetCheckState(row, kCheckUnchecked);
      }
      return 0;
    case kNotifyListUnchecking:
      return guard_ ? 0 : 1;
    case kNotifyListCheckChanged:
      guard_ = false;
      MarkModified();
      return 0;
    default:
      return 0;
  }
}

// The ports are written only where the settings already hold some; an empty list there is left
// empty and not flagged as changed. EndApply is called in either case.
bool COptionsCommsPropPage::OnApply() {
  CAppSettings* settings = GetAppSettings();
  if (settings != nullptr && !settings->m_ports.empty()) {
    settings->m_ports = entries_;
    settings->m_wFlags |= CAppSettings::kChanged;
  }
  return EndApply();
}
