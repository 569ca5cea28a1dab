/*
 * Asks for the product families in use and records the ticks as the enabled bits of the settings'
 * product list. OnInitDialog copies that list into products_ and adds a row for each offered
 * entry. Check changes arrive through OnNotify and lead to UpdateOk, which keeps OK enabled while
 * at least one row is checked. OnOK and OnCancel both go through Store, which pairs rows and
 * entries by product type, since the entries that are not offered make positions differ.
 */
#include "program/shell/product_support_dlg.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

#include "program/binding/app_settings.h"
#include "program/controls/check_states.h"
#include "program/controls/list_ctrl.h"
#include "program/binding/product_families.h"
#include "program/binding/resource_module.h"

namespace {

constexpr uint32_t kStrCaption = 62330;  // "Products support"
constexpr uint32_t kStrColumn = 62331;   // "Products"
// Counted in QString's UTF-16 units, not in bytes.
constexpr int kMaxExplanation = 511;

}  // namespace

CProductSupportDlg::CProductSupportDlg(QWidget* parent) : CDialogEx(kTemplateId, parent) {
  setWindowTitle(DisplayText(kStrCaption));
  auto* outer = new QVBoxLayout(this);
  auto* text = new QLabel(this);
  SetControlId(text, kIdText);
  text->setWordWrap(true);
  outer->addWidget(text);
  list_ = new CCheckListCtrl(this);
  SetControlId(list_, kIdList);
  list_->setIconSize(QSize(CBrenicImageList::kImageSize, CBrenicImageList::kImageSize));
  outer->addWidget(list_, 1);
  outer->addLayout(MakeButtonRow({kIdOk, kIdCancel}));
  // The buttons are looked up by id after MakeButtonRow has been called for them.
  ok_ = qobject_cast<QPushButton*>(GetDlgItem(kIdOk));
  cancel_ = qobject_cast<QPushButton*>(GetDlgItem(kIdCancel));
  setMinimumSize(fontMetrics().averageCharWidth() * 70, fontMetrics().lineSpacing() * 24);
}

QString CProductSupportDlg::Explanation() {
  return QString::fromStdString(LoadDisplayString(9402) + LoadDisplayString(9403) + LoadDisplayString(9404))
      .left(kMaxExplanation);
}

bool CProductSupportDlg::OnInitDialog() {
  CDialogEx::OnInitDialog();
  // Every row starts unchecked, so OK starts disabled; UpdateOk enables it with the first tick.
  ok_->setEnabled(false);
  cancel_->setEnabled(false);
  cancel_->setVisible(false);

  const int scroll = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  // Room for a vertical scroll bar is left free beside the column, and the column gets at least
  // 100 pixels even if the viewport is still narrow.
  list_->InsertColumn(0, DisplayText(kStrColumn), std::max(list_->viewport()->width() - scroll, 100));
  CAppSettings* settings = GetAppSettings();
  // A working copy of the whole list, hidden entries included, because Store hands back the
  // complete list and not just the rows.
  products_ = settings != nullptr ? settings->m_products : std::vector<uint32_t>();
  hidden_ = 0;
  for (uint32_t entry : products_) {
    if ((entry & CAppSettings::kProductOffered) == 0) {
      ++hidden_;
      continue;
    }
    const uint32_t type = CAppSettings::ProductTypeOf(entry);
    QIcon icon;
    if (settings != nullptr) icon = settings->m_productImages.Icon(settings->m_productImages.GetProductImageIndex(type));
    const int row = list_->InsertItem(list_->GetItemCount(), DisplayText(GetProductFamilyNameId(type)), icon);
    // The product type is the key by which Store finds this row again.
    list_->SetItemData(row, static_cast<intptr_t>(type));
    // The stored marks are not shown: the user chooses afresh.
    list_->SetCheckState(row, kCheckUnchecked);
  }
  SetItemText(kIdText, Explanation());
  if (list_->GetItemCount() > 0) {
    list_->SetItemState(0, CMyListCtrl::kStateSelected | CMyListCtrl::kStateFocused,
                        CMyListCtrl::kStateSelected | CMyListCtrl::kStateFocused);
  }
  list_->setFocus();
  return false;
}

int CProductSupportDlg::CheckedCount() const {
  int checked = 0;
  for (int i = 0; i < list_->GetItemCount(); ++i) checked += list_->GetCheckState(i) == kCheckChecked ? 1 : 0;
  return checked;
}

intptr_t CProductSupportDlg::OnNotify(NotifyRecord& record) {
  if (record.controlId == kIdList && record.code == kNotifyListCheckChanged) UpdateOk();
  return 0;
}

// firstTime_ stays true until a family has been checked, so a change that leaves nothing checked
// before then disables OK without a message.
void CProductSupportDlg::UpdateOk() {
  if (CheckedCount() == 0) {
    ok_->setEnabled(false);
    // Said once a family had been checked and the last one is unchecked again.
    if (list_->GetItemCount() > 0 && !firstTime_) ShowMessage(Explanation(), fw::MsgIcon::None);
    return;
  }
  firstTime_ = false;
  ok_->setEnabled(true);
}

// Changes just the enabled bit of each entry and keeps its other bits. The search stops at the
// first row of a type, so two entries of the same type both take that row's state.
void CProductSupportDlg::Store() {
  // Entries find their rows by product type; an entry without a row is not offered.
  for (uint32_t& entry : products_) {
    bool checked = false;
    for (int row = 0; row < list_->GetItemCount(); ++row) {
      if (static_cast<uint32_t>(list_->GetItemData(row)) == CAppSettings::ProductTypeOf(entry)) {
        checked = list_->GetCheckState(row) == kCheckChecked;
        break;
      }
    }
    entry = checked ? entry | CAppSettings::kProductEnabled : entry & ~CAppSettings::kProductEnabled;
  }
  if (CAppSettings* settings = GetAppSettings()) {
    settings->SetCommProducts(static_cast<uint32_t>(products_.size()), products_.data());
    settings->m_wFlags |= CAppSettings::kChanged;
  }
}

void CProductSupportDlg::OnOK() {
  // The count is checked here as well, so the rule does not depend on the button being disabled.
  if (CheckedCount() == 0) return;
  Store();
  CDialogEx::OnOK();
}

void CProductSupportDlg::OnCancel() {
  // With no family enabled every search would find nothing: the dialog stays until one
  // is checked.
  if (CheckedCount() == 0) {
    ShowMessage(Explanation(), fw::MsgIcon::None);
    return;
  }
  // Cancelling with a family checked stores the choice too, rather than discarding it.
  Store();
  CDialogEx::OnCancel();
}
