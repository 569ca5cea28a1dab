/*
 * Shows the calculated values as a tree of tick items and passes each tick on to the active
 * document, or to the program settings when no document is active. Every item carries a flag in
 * its item data, which is tested against the 16-bit display words and the view's masks; headings
 * carry 0 and are skipped. Build creates the items, ShowTicks derives their states, and
 * SetItemCheck is the path for user changes from the keyboard and the custom value editor. Items
 * fixed or excluded by the view keep their state there.
 */
#include "program/panes/calc_wnd.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <cassert>

#include "program/binding/app_settings.h"
#include "program/binding/resource_module.h"
#include "program/controls/help_ids.h"
#include "program/controls/state_image_delegate.h"
#include "program/document/brenic_doc.h"
#include "program/document_ui/analysis_dialogs.h"
#include "program/document_ui/calc_value_masks.h"
#include "program/document_ui/user_def_calcs_dlg.h"
#include "program/framework/gui_thread.h"
#include "program/framework/view.h"
#include "program/framework/win_app.h"
#include "program/panes/pane_images.h"

namespace {

constexpr uint32_t kStrValues = 8150;
constexpr uint32_t kStrUser = 8159;

struct ItemRow {
  uint32_t text;
  // The value's bit in the display words; it must not be 0, which marks a heading.
  uint32_t data;
  CalcImage image;
};
// The calculated values in the pane's order. Shelf life has its item here, after MKT:
// without one it could never be switched on.
constexpr ItemRow kValueRows[] = {
    {8151, CCalcWnd::kMean, CalcImage::kValue},          {8152, CCalcWnd::kHighest, CalcImage::kValue},
    {8153, CCalcWnd::kLowest, CalcImage::kValue},        {8157, CCalcWnd::kDewPoint, CalcImage::kDewPoint},
    {8154, CCalcWnd::kPhi, CalcImage::kPhi},             {8155, CCalcWnd::kMkt, CalcImage::kMkt},
    {8156, CCalcWnd::kShelfLife, CalcImage::kValue},     {8251, CCalcWnd::kRefrigeration, CalcImage::kValue},
};

// The custom value's data is wider than 16 bits and includes 0x8000. So 0x18000 counts as custom,
// while a plain 0x8000 is an ordinary flag.
bool IsCustom(uint32_t data) { return (data & 0x8000) != 0 && data > 0xFFFF; }

// Marks the settings as changed without writing them.
void MarkChanged(CAppSettings& settings) { settings.m_wFlags |= CAppSettings::kChanged; }

}  // namespace

CCalcWnd::CCalcWnd(QWidget* parent) : CPaneTree(parent) {
  setObjectName(QString::number(kId));
  delegate_->SetStateImages(true);
  const CAppSettings* settings = GetAppSettings();
  // Must be set before Build, which leaves out the refrigeration item when it is false. Without
  // settings it is false.
  countryAU_ = settings != nullptr && settings->m_dwCountryFlag != 0;
  Build();
}

void CCalcWnd::Build() {
  auto add = [](QTreeWidgetItem* parent, uint32_t text, uint32_t data, CalcImage image) {
    auto* item = new QTreeWidgetItem(parent, QStringList(DisplayText(text)));
    item->setIcon(0, CalcTypeIcon(image));
    item->setData(0, kItemDataRole, static_cast<qlonglong>(data));
    // Headings get no state bits and so no tick box.
    if (data != 0) SetItemStateBits(item, kUnticked);
    return item;
  };
  // Created without a parent, so the tree takes ownership of both headings only at
  // addTopLevelItems; selecting and expanding have to come after that.
  auto* values = add(nullptr, kStrValues, 0, CalcImage::kValues);
  for (const ItemRow& row : kValueRows) {
    if (row.data == kRefrigeration && !countryAU_) continue;
    add(values, row.text, row.data, row.image);
  }
  auto* user = add(nullptr, kStrUser, 0, CalcImage::kUser);
  add(user, 8161, kCustom, CalcImage::kUser);
  addTopLevelItems({values, user});
  setCurrentItem(values);
  expandAll();
}

uint32_t CCalcWnd::ItemData(const QTreeWidgetItem* item) {
  // A null item gives the same 0 as a heading, so callers cover both with one test.
  return item != nullptr ? static_cast<uint32_t>(item->data(0, kItemDataRole).toLongLong()) : 0;
}

QTreeWidgetItem* CCalcWnd::FindData(uint32_t data) const {
  return ForEachItemUntil([data](QTreeWidgetItem* item) { return ItemData(item) == data; });
}

bool CCalcWnd::IsOnAtStartup(const QTreeWidgetItem* item) {
  const CAppSettings* settings = GetAppSettings();
  const uint32_t data = ItemData(item);
  if (settings == nullptr || data == 0) return false;
  // Reads the settings, not the active document, whose own display flags may differ. The custom
  // value has a word of its own and is on for any value but 0.
  return IsCustom(data) ? settings->m_wCustomValue != 0 : (settings->m_wCalculatedValues & data) != 0;
}

void CCalcWnd::Refresh() {
  assert(fw::IsGuiThread());
  // Later calls do nothing, so ticks that SetDocumentView has shown since are not overwritten by
  // the settings.
  if (refreshed_) return;
  refreshed_ = true;
  CAppSettings* settings = GetAppSettings();
  if (settings == nullptr) return;
  // Without its item the user could not switch this value off, so the bit is cleared. The settings
  // are not marked as changed for it.
  if (!countryAU_) settings->m_wCalculatedValues &= static_cast<uint16_t>(~kRefrigeration);
  ShowTicks(settings->m_wCalculatedValues, settings->m_wCustomValue, 0, 0);
  setEnabled(true);
}

void CCalcWnd::ShowTicks(uint16_t word, uint16_t custom, uint16_t fixed, uint16_t excluded) {
  ForEachItem([&](QTreeWidgetItem* item) {
    const uint32_t data = ItemData(item);
    if (data == 0) return false;
    // The user's value meets a mask by its 0x8000 bit; the excluded mask wins.
    uint32_t state = kUnticked;
    // Tested in order of precedence. With data 0x0004 set in the word and in `fixed`, the item is
    // kFixed; if `excluded` has the bit too, it becomes kExcluded. The tick itself counts only
    // when neither mask applies.
    if ((excluded & data) != 0) {
      state = kExcluded;
    } else if ((fixed & data) != 0) {
      state = kFixed;
    } else if (IsCustom(data) ? custom != 0 : (word & data) != 0) {
      state = kTicked;
    }
    SetItemStateBits(item, state);
    return false;
  });
}

void CCalcWnd::SetDocumentView(CBrenicDoc* document, fw::CView* view) {
  assert(fw::IsGuiThread());
  // The same pair is ignored, so ticks are not read again from a document whose flags changed in
  // the meantime.
  if (document == document_ && view == view_) return;
  document_ = document;
  view_ = view;
  // With no view the pair is still remembered, but the ticks stay as they were.
  if (view == nullptr) return;
  const CAppSettings* settings = GetAppSettings();
  uint16_t word = 0;
  uint16_t custom = 0;
  if (document != nullptr) {
    // An open document has its own flags; the settings supply them just for a view without a
    // document.
    word = document->DataSet().displayFlags;
    custom = document->DataSet().secondDisplayFlags;
  } else if (settings != nullptr) {
    word = settings->m_wCalculatedValues;
    custom = settings->m_wCustomValue;
  }
  // Fixed and excluded values come from views that also implement CCalcValueMasks. For other views
  // both masks are 0 and every item can be ticked.
  const auto* masks = dynamic_cast<const CCalcValueMasks*>(view);
  ShowTicks(word, custom, masks != nullptr ? masks->m_wFixedCalcs : 0, masks != nullptr ? masks->m_wExcludedCalcs : 0);
}

uint32_t CCalcWnd::SetItemCheck(QTreeWidgetItem* item, uint32_t state) {
  const uint32_t data = ItemData(item);
  if (item == nullptr || data == 0) return 0;
  const uint32_t current = StateOf(item);
  // Fixed and excluded items refuse the change, and the caller gets their present state back.
  if (current != kTicked && current != kUnticked) return current;
  // State 0 asks for a toggle, as the Space key does.
  if (state == 0) state = current == kTicked ? kUnticked : kTicked;
  const bool on = state == kTicked;
  CBrenicDoc* doc = ActiveDocument();
  if (doc == nullptr) {
    if (state == current) return current;
    if (CAppSettings* settings = GetAppSettings()) {
      if (IsCustom(data)) {
        settings->m_wCustomValue = on ? 1 : 0;
      } else if (on) {
        // With data 0x0004, a word of 0x0013 becomes 0x0017 here, and the branch below turns it
        // back into 0x0013. Other values keep their bits.
        settings->m_wCalculatedValues |= static_cast<uint16_t>(data);
      } else {
        settings->m_wCalculatedValues &= static_cast<uint16_t>(~data);
      }
      MarkChanged(*settings);
    }
    SetItemStateBits(item, state);
    return state;
  }
  SetItemStateBits(item, state);
  // The document's views recompute (hint 2), also when the tick did not change.
  doc->SetDisplayFlags(IsCustom(data) ? 0x8000 : static_cast<uint16_t>(data), on ? 1 : 0, true);
  return state;
}

void CCalcWnd::EditCustomValue(QTreeWidgetItem* item) {
  CAppSettings* settings = GetAppSettings();
  if (item == nullptr || settings == nullptr) return;
  CUserDefCalcsDlg dialog(settings->m_UserCalc, window());
  // Anything but OK leaves before the settings are marked or saved.
  if (dialog.DoModal() != CDialogEx::kIdOk) return;
  MarkChanged(*settings);
  // The definition lives apart from the other settings: kept at once, it survives a run
  // that does not end normally.
  settings->m_UserCalc.Save();
  const bool valid = settings->m_UserCalc.IsValid();
  // A usable formula switches the value on and an unusable one switches it off. The check skips
  // fixed and excluded items, whose state belongs to the view.
  if (StateOf(item) == kTicked || StateOf(item) == kUnticked) SetItemCheck(item, valid ? kTicked : kUnticked);
  // Every document showing the value computes it with the new formula.
  NotifyAllDocuments(nullptr, hint::kStatistics, nullptr);
}

void CCalcWnd::ShowReferenceInfo(QTreeWidgetItem* item) {
  uint32_t context = 0;
  switch (ItemData(item)) {
    case kDewPoint: context = helpid::kHelpIdDewPoint; break;
    case kPhi: context = helpid::kHelpIdPhi; break;
    case kMkt: context = helpid::kHelpIdMkt; break;
    // Other values have no reference topic, so nothing opens and lastHelpContext_ keeps its value.
    default: return;
  }
  // The help opens at the value's topic, as the program's Help commands open theirs.
  lastHelpContext_ = context;
  if (fw::CWinApp* app = fw::AfxGetApp()) app->WinHelp(context);
}

void CCalcWnd::OpenRefrigerationIndex(QTreeWidgetItem* item) {
  const auto& open = GetAnalysisDialogs().refrigerationIndex;
  // The dialog is a replaceable function and may be unset. If it is, or if it returns false, the
  // document is left alone.
  if (item == nullptr || !open || !open(window())) return;
  // Sends the present tick again rather than a new one, so that the document recomputes with what
  // the dialog changed.
  if (CBrenicDoc* doc = ActiveDocument()) doc->SetDisplayFlags(kRefrigeration, StateOf(item) == kTicked ? 1 : 0, true);
}

void CCalcWnd::OpenShelfLife(QTreeWidgetItem* item) {
  const auto& open = GetAnalysisDialogs().shelfLife;
  if (item == nullptr || !open || !open(window())) return;
  if (CBrenicDoc* doc = ActiveDocument()) doc->SetDisplayFlags(kShelfLife, StateOf(item) == kTicked ? 1 : 0, true);
}

void CCalcWnd::EnableAtStartup(QTreeWidgetItem* item) {
  CAppSettings* settings = GetAppSettings();
  const uint32_t data = ItemData(item);
  if (settings == nullptr || data == 0) return;
  if (IsCustom(data)) {
    settings->m_wCustomValue = settings->m_wCustomValue != 0 ? 0 : 1;
  } else {
    // Exclusive or flips just this bit: 0x0013 with data 0x0004 gives 0x0017, and a second call
    // gives 0x0013 again. The active document's flags are not touched.
    settings->m_wCalculatedValues ^= static_cast<uint16_t>(data);
  }
  MarkChanged(*settings);
  const uint32_t current = StateOf(item);
  if (current == kTicked || current == kUnticked) SetItemStateBits(item, IsOnAtStartup(item) ? kTicked : kUnticked);
}

void CCalcWnd::OnDoubleClick(QTreeWidgetItem* item) {
  const uint32_t data = ItemData(item);
  if (data == 0) return;
  const uint32_t state = StateOf(item);
  if (IsCustom(data)) {
    // A ticked custom value does not open its editor on a double click; the Enter key opens it in
    // either state.
    if (state == kUnticked) EditCustomValue(item);
  } else if (data == kRefrigeration) {
    if (state == kTicked || state == kUnticked) OpenRefrigerationIndex(item);
  } else if (data == kShelfLife) {
    if (state == kTicked || state == kUnticked) OpenShelfLife(item);
  } else {
    // Reached by the remaining values in any state, since showing help changes nothing.
    ShowReferenceInfo(item);
  }
}

void CCalcWnd::keyPressEvent(QKeyEvent* event) {
  QTreeWidgetItem* item = currentItem();
  if (event->key() == Qt::Key_Space && item != nullptr) {
    // Returns without the base class, so the tree's own handling of Space does not run as well.
    SetItemCheck(item, 0);
    return;
  }
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && item != nullptr) {
    if (IsCustom(ItemData(item))) EditCustomValue(item);
    // Enter is used up for every item, although it opens an editor for the custom value alone.
    return;
  }
  QTreeWidget::keyPressEvent(event);
}

void CCalcWnd::mouseDoubleClickEvent(QMouseEvent* event) {
  QTreeWidget::mouseDoubleClickEvent(event);
  const ItemHitTest hit = HitTestItem(this, delegate_, event->position().toPoint());
  // The tick box is left out, so double-clicking it opens no dialog or help. A heading may pass
  // this test but has data 0, at which OnDoubleClick stops.
  if (hit.item != nullptr &&
      (hit.part == ItemHit::kIcon || hit.part == ItemHit::kLabel || hit.part == ItemHit::kRightOfLabel))
    OnDoubleClick(hit.item);
}
