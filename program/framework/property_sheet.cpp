/*
 * Runs a dialog of tabbed pages in which each page is set up only when first shown. Tab clicks and
 * SetActivePage ask the current page for leave and then go through Activate, which creates the
 * page, switches the tab and tells the page it is active. OK and Apply share ApplyPages, which
 * checks the current page and then applies the created ones in order. The tab widget and active_
 * must agree, and switching_ marks the tab changes the sheet makes itself so that OnTabChanged
 * ignores them.
 */
#include "program/framework/property_sheet.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "program/framework/context_help.h"
#include "program/framework/page_scroller.h"
#include "program/framework/screen_fit.h"

namespace fw {

// ---- CPropertyPage ------------------------------------------------------------------

CPropertyPage::CPropertyPage(uint32_t templateId, const QString& caption)
    : templateId_(templateId), caption_(caption) {
  setObjectName(QString::number(templateId));
  SetHelpId(this, templateId);
}

void CPropertyPage::SetCaption(const QString& caption) {
  caption_ = caption;
  if (sheet_ != nullptr) sheet_->UpdatePageCaption(this);
}

QWidget* CPropertyPage::GetDlgItem(int id) const {
  // The search goes through nested widgets too, by the id in decimal: control 101 must have the
  // object name "101".
  return findChild<QWidget*>(QString::number(id));
}

void CPropertyPage::SetModified(bool changed) {
  modified_ = changed;
  // The sheet looks at all its pages again, so clearing this mark leaves Apply enabled while
  // another page is still modified.
  if (sheet_ != nullptr) sheet_->OnPageModified();
}

bool CPropertyPage::UpdateData(bool saveAndValidate) { return DoDataExchange(saveAndValidate); }

bool CPropertyPage::OnSetActive() {
  // Create has just run OnInitDialog, which fills the controls, so the first activation does not
  // fill them a second time.
  if (firstSetActive_) {
    firstSetActive_ = false;
  } else {
    UpdateData(false);
  }
  return true;
}

intptr_t CPropertyPage::QuerySiblings(intptr_t code, void* data) {
  return sheet_ != nullptr ? sheet_->QuerySiblings(code, data) : 0;
}

bool CPropertyPage::OnApply() {
  OnOK();
  return true;
}

void CPropertyPage::Create() {
  if (created_) return;
  // Set before OnInitDialog, so a page that queries its siblings from there is already among those
  // asked.
  created_ = true;
  OnInitDialog();
}

// ---- CPropertySheet -----------------------------------------------------------------

CPropertySheet::CPropertySheet(const QString& caption, QWidget* parent)
    : QDialog(parent), tabs_(new QTabWidget(this)) {
  setWindowTitle(caption);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  for (int id : {kIdOk, kIdCancel, kIdApply, kIdHelp}) {
    auto* button = new QPushButton(this);
    button->setObjectName(QString::number(id));
    // Only OK may take Enter; the other buttons do not become the default when they get the focus.
    button->setAutoDefault(id == kIdOk);
    button->setDefault(id == kIdOk);
    buttons->addWidget(button);
    buttons_[id] = button;
  }
  buttons_[kIdApply]->setEnabled(false);
  buttons_[kIdHelp]->hide();
  connect(buttons_[kIdOk], &QPushButton::clicked, this, &CPropertySheet::accept);
  connect(buttons_[kIdCancel], &QPushButton::clicked, this, &CPropertySheet::reject);
  connect(buttons_[kIdApply], &QPushButton::clicked, this, [this] { Apply(); });
  connect(buttons_[kIdHelp], &QPushButton::clicked, this, [this] { OnHelp(); });
  connect(tabs_, &QTabWidget::currentChanged, this, &CPropertySheet::OnTabChanged);
  // Tabs that do not fit beside each other scroll, with arrows, rather than widening the
  // sheet past the screen; each keeps its whole caption.
  tabs_->setUsesScrollButtons(true);
  tabs_->setElideMode(Qt::ElideNone);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_, 1);
  layout->addLayout(buttons);
}

void CPropertySheet::AddPage(CPropertyPage* page) {
  // Null and a page already in the sheet are ignored, so a page never has two tabs.
  if (page == nullptr || GetPageIndex(page) >= 0) return;
  page->sheet_ = this;
  pages_.push_back(page);
  // Adding the first tab makes it current and emits currentChanged; unguarded, that would create
  // the page while the sheet is still being put together.
  switching_ = true;
  // A page taller or wider than the screen allows scrolls inside its tab.
  tabs_->addTab(new CPageScroller(page), page->Caption());
  switching_ = false;
}

CPropertyPage* CPropertySheet::GetPage(int index) const {
  return index >= 0 && index < GetPageCount() ? pages_[static_cast<size_t>(index)] : nullptr;
}

int CPropertySheet::GetPageIndex(const CPropertyPage* page) const {
  for (size_t i = 0; i < pages_.size(); ++i) {
    if (pages_[i] == page) return static_cast<int>(i);
  }
  return -1;
}

CPropertyPage* CPropertySheet::GetActivePage() const { return GetPage(active_); }

QPushButton* CPropertySheet::Button(int id) const {
  auto it = buttons_.find(id);
  return it != buttons_.end() ? it->second : nullptr;
}

void CPropertySheet::SetButtonText(int id, const QString& text) {
  if (QPushButton* button = Button(id)) button->setText(text);
}

void CPropertySheet::ShowHelpButton(bool show) { buttons_[kIdHelp]->setVisible(show); }

void CPropertySheet::UpdatePageCaption(CPropertyPage* page) {
  int index = GetPageIndex(page);
  // Pages and tabs are added together at the end, so a page's index is also its tab's.
  if (index >= 0) tabs_->setTabText(index, page->Caption());
}

void CPropertySheet::OnPageModified() {
  bool any = false;
  for (const CPropertyPage* page : pages_) any = any || page->IsModified();
  buttons_[kIdApply]->setEnabled(any);
}

intptr_t CPropertySheet::QuerySiblings(intptr_t code, void* data) {
  for (CPropertyPage* page : pages_) {
    if (!page->IsCreated()) continue;
    if (intptr_t answer = page->OnQuerySiblings(code, data); answer != 0) return answer;
  }
  return 0;
}

// Does not ask the page being left; SetActivePage does that before calling here. The page is
// created before its tab is switched to, so its controls are filled by the time it appears.
bool CPropertySheet::Activate(int index) {
  CPropertyPage* page = GetPage(index);
  if (page == nullptr) return false;
  page->Create();
  active_ = index;
  // The sheet's own parts (its tabs and buttons) ask for the shown page's topic.
  SetHelpId(this, HelpIdOf(page));
  switching_ = true;
  tabs_->setCurrentIndex(index);
  switching_ = false;
  page->OnSetActive();
  return true;
}

bool CPropertySheet::SetActivePage(int index) {
  if (GetPage(index) == nullptr) return false;
  // Choosing the page already shown succeeds without validating it or filling it again.
  if (index == active_) return true;
  if (CPropertyPage* current = GetActivePage(); current != nullptr && !current->OnKillActive()) {
    return false;
  }
  return Activate(index);
}

void CPropertySheet::OnTabChanged(int index) {
  if (switching_) return;
  if (!SetActivePage(index)) {
    // The page refused to be left: the tab goes back to it.
    switching_ = true;
    // The tab widget has already moved when its signal arrives. If page 0 refuses a click on tab
    // 2, the widget stands at 2 while active_ is still 0, so it is set back to 0 under the guard.
    tabs_->setCurrentIndex(active_);
    switching_ = false;
  }
}

void CPropertySheet::showEvent(QShowEvent* event) {
  // A page chosen through SetActivePage before the showing is kept; otherwise the first one opens.
  if (active_ < 0 && !pages_.empty()) Activate(0);
  if (!sized_) {
    sized_ = true;
    // Wide enough for every tab where the screen has room (no arrows then), and never
    // larger than the screen.
    if (QLayout* sheetLayout = layout()) sheetLayout->activate();
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, tabs_);
    // The tab bar's wish plus the frame and whatever the sheet adds around the tabs. With a bar of
    // 700, a frame of 2, and a sheet of 520 around tabs of 500, this is 700 + 4 + 20 = 724, so the
    // sheet grows to 724.
    const int allTabs = tabs_->tabBar()->sizeHint().width() + 2 * frame + (width() - tabs_->width());
    if (allTabs > width()) resize(allTabs, height());
    FitToScreen(this);
  }
  QDialog::showEvent(event);
}

int CPropertySheet::DoModal() { return exec(); }

bool CPropertySheet::ApplyPages() {
  // Only the current page needs checking here, since the others were checked when they were left.
  if (CPropertyPage* current = GetActivePage(); current != nullptr && !current->OnKillActive()) {
    return false;
  }
  for (size_t i = 0; i < pages_.size(); ++i) {
    CPropertyPage* page = pages_[i];
    if (!page->IsCreated()) continue;
    if (!page->OnApply()) {
      // The refusing page is brought forward. Pages before it have already taken effect and those
      // after it are not reached: if page 1 of 0 to 2 refuses, page 0 is applied and page 2 is
      // not.
      Activate(static_cast<int>(i));
      return false;
    }
  }
  return true;
}

bool CPropertySheet::Apply() {
  if (!ApplyPages()) return false;
  // Marks are cleared only after every created page has accepted. Writing the field directly
  // leaves a single OnPageModified call to disable Apply.
  for (CPropertyPage* page : pages_) page->modified_ = false;
  OnPageModified();
  return true;
}

void CPropertySheet::accept() {
  // Returning without the base call keeps the dialog open when a page refuses.
  if (!ApplyPages()) return;
  QDialog::accept();
}

void CPropertySheet::reject() {
  // Escape and closing the window come here too, so the created pages hear OnCancel in those cases
  // as well.
  for (CPropertyPage* page : pages_) {
    if (page->IsCreated()) page->OnCancel();
  }
  QDialog::reject();
}

}  // namespace fw
