#include "program/wizards/task_wizard.h"

#include <QHBoxLayout>
#include <QLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>

#include <climits>

#include "program/binding/app_settings.h"
#include "program/document/logger.h"
#include "program/framework/message_box.h"
#include "program/framework/page_scroller.h"
#include "program/framework/screen_fit.h"
#include "program/framework/win_app.h"
#include "program/tasks/device_list.h"
#include "program/controls/dialog_string_ids.h"
#include "program/binding/resource_module.h"
#include "program/wizards/wizard_pictures.h"
#include "program/wizards/wizard_access.h"
#include "program/wizards/wizard_text_ids.h"

// ---- CWizardPage ---------------------------------------------------------------------

CWizardPage::CWizardPage(uint32_t templateId, QWidget* parent) : CDialogEx(templateId, parent) {}

bool CWizardPage::UpdateData(bool /*save*/) { return true; }

CTaskWizard* CWizardPage::Wizard() const { return qobject_cast<CTaskWizard*>(ParentWindow()); }

// ---- CTaskWizard ---------------------------------------------------------------------

QString TextOr(uint32_t id, const char* fallback) {
  QString text = DisplayText(id);
  return text.isEmpty() ? QString::fromLatin1(fallback) : text;
}


CTaskWizard::CTaskWizard(uint32_t templateId, QWidget* parent)
    : CDialogEx(templateId, parent),
      nextText_(TextOr(132, "&Next >")),
      finishText_(TextOr(131, "&Finish")) {
  m_askPassword = &AskPasswordDialog;
  m_askLogOn = &AskLogOnDialog;
  auto* outer = new QVBoxLayout(this);
  auto* header = new QHBoxLayout;
  title_ = new QLabel(this);
  SetControlId(title_, kIdTitle);
  title_->setWordWrap(true);
  title_->setTextFormat(Qt::RichText);
  title_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  bitmap_ = new QLabel(this);
  SetControlId(bitmap_, kIdBitmap);
  bitmap_->hide();
  header->addWidget(title_, 1);
  header->addWidget(bitmap_, 0, Qt::AlignRight | Qt::AlignTop);
  outer->addLayout(header);

  tabs_ = new QTabBar(this);
  SetControlId(tabs_, kIdTabs);
  tabs_->setExpanding(false);
  tabs_->setDrawBase(true);
  connect(tabs_, &QTabBar::currentChanged, this, &CTaskWizard::OnTabClicked);
  outer->addWidget(tabs_);

  // A page taller than the screen leaves room for scrolls inside the wizard, whose buttons
  // stay in reach.
  pageArea_ = new fw::CPageScroller(nullptr, this);
  outer->addWidget(pageArea_, 1);

  auto* buttons = new QHBoxLayout;
  struct Def {
    int id;
    QString text;
  };
  const bool restart = templateId == kTemplate;
  const Def defs[] = {{kIdRestart, TextOr(wiztext::kRestartButton, "|< &Restart")},
                      {kIdBack, TextOr(wiztext::kBackButton, "< &Back")},
                      {kIdNext, nextText_},
                      {kIdCancel, TextOr(dlgstr::kCancel, "Cancel")},
                      {kIdHelp, TextOr(dlgstr::kHelp, "&Help")}};
  for (const Def& def : defs) {
    if (def.id == kIdRestart && !restart) continue;
    auto* button = new QPushButton(def.text, this);
    SetControlId(button, def.id);
    button->setAutoDefault(false);
    if (def.id == kIdRestart) buttons->addWidget(button);
    if (def.id == kIdBack) buttons->addStretch(1);
    if (def.id != kIdRestart) buttons->addWidget(button);
    const int id = def.id;
    connect(button, &QPushButton::clicked, this, [this, id] { OnCommand(id); });
  }
  Button(kIdNext)->setDefault(true);
  Button(kIdBack)->setEnabled(false);
  if (QPushButton* r = Button(kIdRestart)) r->setEnabled(false);
  outer->addLayout(buttons);
  resize(fontMetrics().averageCharWidth() * 100, fontMetrics().height() * 30);
}

void CTaskWizard::GrowToFit() {
  if (QLayout* own = layout()) own->activate();
  // What the header, the tabs as they stand, the page and the buttons want together (the
  // page area asks for the page's own size).
  QSize wanted = layout() != nullptr ? layout()->sizeHint() : sizeHint();
  // The header's text wraps: what it wants is its height at the width the wizard will
  // have, not the height of its hint (which wraps it at a width of its own choosing).
  if (layout() != nullptr && layout()->hasHeightForWidth()) {
    const int width = std::max(wanted.width(), this->width());
    wanted.setHeight(layout()->totalHeightForWidth(width));
  }
  // Never smaller than it is: a wizard that shrank on the next page would move its
  // buttons under the pointer. FitToScreen keeps it within the free part of the screen.
  const QSize size = this->size().expandedTo(wanted);
  if (size == this->size()) return;
  resize(size);
  fw::FitToScreen(this);
}

CTaskWizard::~CTaskWizard() {
  // The page goes before the wizard's own parts; it abandons its threads on the way.
  DeleteCurrentPage();
  WipeAccess();
}

// ---- the access exchange ----------------------------------------------------------------

void CTaskWizard::WipeAccess() {
  WipePasswords(passwords_);
  WipeLogOns(logOns_);
}

int CTaskWizard::ExchangeAccess(uint16_t wanted, CTaskCommWizDataItem* item, int baseMask) {
  if (item == nullptr) return 0;
  const auto base = static_cast<uint16_t>(baseMask >= 0 ? baseMask : BaseAccessMask(item->GetProductType()));
  if (item->LogsUsersOn())
    return RequestDeviceLogOn(static_cast<uint16_t>(wanted | base), *item, logOns_, m_askLogOn, this);
  return RequestDeviceAccess(wanted, base, item, passwords_, m_askPassword, this);
}

QPushButton* CTaskWizard::Button(int id) const { return qobject_cast<QPushButton*>(GetDlgItem(id)); }

QString CTaskWizard::GetNextButtonText(int16_t index) const {
  return index < GetLastPageIndex() ? nextText_ : finishText_;
}

void CTaskWizard::UpdateNextButton() {
  const QString text = GetNextButtonText(current_);
  if (!text.isEmpty()) {
    if (QPushButton* next = Button(kIdNext)) next->setText(text);
  }
  UpdateHeader();
}

bool CTaskWizard::OnInitDialog() {
  InitTabs();
  UpdateTabs();
  SetActivePage(first_, current_);
  CDialogEx::OnInitDialog();
  return true;
}

bool CTaskWizard::OnCommand(int id) {
  switch (id) {
    case kIdNext:
      if (QPushButton* b = Button(kIdNext); b != nullptr && !b->isEnabled()) return false;
      SetActivePage(static_cast<int16_t>(current_ + 1), current_);
      return true;
    case kIdBack:
      if (QPushButton* b = Button(kIdBack); b != nullptr && !b->isEnabled()) return false;
      SetActivePage(current_ > first_ ? static_cast<int16_t>(current_ - 1) : first_, current_);
      return true;
    case kIdRestart:
      if (Button(kIdRestart) == nullptr || !Button(kIdRestart)->isEnabled()) return false;
      ResetTask();
      current_ = -1;
      SetActivePage(1, -1);
      return true;
    case kCmdUpdateNextText:
      UpdateNextButton();
      return true;
    case kCmdTaskComplete:
      UpdateTabs();
      return true;
    case kIdCancel:
      OnCancel();
      return true;
    case kIdHelp:
      if (GetHelpId() != 0) {
        if (fw::CWinApp* app = fw::AfxGetApp()) app->WinHelp(GetHelpId());
      }
      return true;
    default:
      return false;
  }
}

void CTaskWizard::UpdateHeader() {
  // Until the page's work is done (also before it starts) the texts that tell of it.
  const bool done = worked_ && !busy_;
  const uint32_t titleId = !done && shown_.busyTitle != 0 ? shown_.busyTitle : shown_.title;
  const uint32_t subtitleId = !done && shown_.busySubtitle != 0 ? shown_.busySubtitle : shown_.subtitle;
  const QString heading = titleId != 0 ? DisplayText(titleId) : QString();
  QString sub = subtitleId != 0 ? DisplayText(subtitleId) : QString();
  if (sub.contains(QLatin1String("%s"))) {
    QString caption = Button(kIdNext) != nullptr ? Button(kIdNext)->text() : QString();
    caption.remove(QLatin1Char('&')).remove(QLatin1Char('<')).remove(QLatin1Char('>'));
    sub.replace(QLatin1String("%s"), caption.trimmed());
  }
  QString text;
  if (!heading.isEmpty()) text = QStringLiteral("<b>") + heading.left(512).toHtmlEscaped() + QStringLiteral("</b>");
  if (!sub.isEmpty()) {
    if (!text.isEmpty()) text += QStringLiteral("<br>");
    text += sub.left(512 - heading.size()).toHtmlEscaped();
  }
  title_->setText(text);
  title_->setProperty("plainTitle", heading.isEmpty() ? sub : (sub.isEmpty() ? heading : heading + "\n" + sub));
  // A longer text (the page's work done) takes its room from the wizard, not the page.
  if (page_ != nullptr) GrowToFit();
}

void CTaskWizard::SetBusy(bool busy) {
  busy_ = busy;
  worked_ = worked_ || busy;
  UpdateHeader();
  const bool enable = !busy && current_ > first_;
  if (QPushButton* b = Button(kIdBack)) b->setEnabled(enable);
  if (QPushButton* r = Button(kIdRestart)) r->setEnabled(enable);
}

void CTaskWizard::SetHeaderBitmap(uint32_t id) {
  if (id == bitmapId_) return;
  bitmapId_ = id;
  bitmap_->clear();
  QImage image;
  if (id != 0) {
    ++bitmapLoads_;
    if (CResourceModule* module = GetDisplayModule()) image = module->FindBitmap(id);
  }
  if (id == 0) {
    bitmap_->hide();
    return;
  }
  // Without a picture of the language library's the wizard draws its own, sharp at the
  // window's scale.
  bitmap_->setPixmap(image.isNull() ? DrawWizardPicture(WizardPictureOf(id), devicePixelRatioF())
                                    : QPixmap::fromImage(image));
  bitmap_->show();
}

int CTaskWizard::InsertTab(int position, uint32_t textId, int16_t page) {
  position = std::clamp(position, 0, tabs_->count());
  changingTab_ = true;
  const int at = tabs_->insertTab(position, DisplayText(textId));
  tabs_->setTabData(at, static_cast<int>(page));
  // Every tab whole: a tab strip that scrolls hides the tabs at its ends.
  if (page_ != nullptr) GrowToFit();
  // The selection stays on the current page's tab.
  for (int i = 0; i < tabs_->count(); ++i) {
    if (tabs_->tabData(i).toInt() == current_) tabs_->setCurrentIndex(i);
  }
  changingTab_ = false;
  return at;
}

void CTaskWizard::DeleteTab(int position) {
  if (position < 0 || position >= tabs_->count()) return;
  changingTab_ = true;
  tabs_->removeTab(position);
  for (int i = 0; i < tabs_->count(); ++i) {
    if (tabs_->tabData(i).toInt() == current_) tabs_->setCurrentIndex(i);
  }
  changingTab_ = false;
}

int CTaskWizard::TabCount() const { return tabs_->count(); }

int16_t CTaskWizard::GetTabPageIndex(int position) const {
  if (position < 0 || position >= tabs_->count()) return -1;
  return static_cast<int16_t>(tabs_->tabData(position).toInt());
}

int32_t CTaskWizard::FindTab(int16_t index, int direction) const {
  int32_t below = INT32_MIN;
  int32_t above = INT32_MAX;
  bool haveBelow = false, haveAbove = false;
  for (int i = 0; i < tabs_->count(); ++i) {
    const int32_t page = GetTabPageIndex(i);
    if (page == index) return index;
    if (page < index && (!haveBelow || page > below)) {
      below = page;
      haveBelow = true;
    }
    if (page > index && (!haveAbove || page < above)) {
      above = page;
      haveAbove = true;
    }
  }
  if (direction > 0) return haveAbove ? above : INT32_MAX;
  if (direction < 0) return haveBelow ? below : INT32_MIN;
  return tabs_->count() > 0 ? GetTabPageIndex(0) : -1;
}

bool CTaskWizard::SelectTab(int16_t index) {
  for (int i = 0; i < tabs_->count(); ++i) {
    if (GetTabPageIndex(i) == index) {
      changingTab_ = true;
      tabs_->setCurrentIndex(i);
      changingTab_ = false;
      return true;
    }
  }
  current_ = -1;
  return false;
}

void CTaskWizard::OnTabClicked(int position) {
  if (changingTab_ || position < 0) return;
  const int16_t target = GetTabPageIndex(position);
  if (target == current_) return;
  // The page validates before the tab may move; a refusal puts the tab back.
  if (page_ != nullptr && !page_->UpdateData(true)) {
    SelectTab(current_);
    return;
  }
  SetActivePage(target, current_);
}

void CTaskWizard::DeleteCurrentPage() {
  if (page_ == nullptr) return;
  CWizardPage* page = page_;
  page_ = nullptr;
  page->hide();
  delete page;
}

void CTaskWizard::SetActivePage(int16_t index, int16_t from) {
  const int direction = index < from ? -1 : (index > from ? 1 : 0);
  const auto target = static_cast<int16_t>(FindTab(index, direction));
  if (target == current_ && page_ != nullptr) return;
  if (page_ != nullptr) {
    if (!page_->UpdateData(true)) {
      SelectTab(current_);
      return;
    }
    OnLeavePage(page_, from);
    DeleteCurrentPage();
  }
  current_ = target;
  SelectTab(target);
  UpdateTabs();
  if (target > GetLastPageIndex()) current_ = -1;
  WIZ_PAGE_INFO info;
  CreatePage(info, current_ < 0 ? -1 : target);
  if (info.page == nullptr) {
    OnOK();
    return;
  }
  ShowPage(info);
}

void CTaskWizard::ShowPage(const WIZ_PAGE_INFO& info) {
  page_ = info.page;
  // The threads of the page before were given up with it.
  busy_ = false;
  worked_ = false;
  // Every page takes the wizard's width (its texts wrap), and the wizard grows to what
  // the page wants where the screen has room, so that the page needs no scroll bar for
  // its own controls; never off the screen.
  pageArea_->SetPage(page_);
  page_->show();
  shown_ = info;
  SetHeaderBitmap(info.bitmap);
  UpdateNextButton();
  // SetBusy writes the page's own header and then fits the wizard to it: with the header
  // of the page before, the wizard would make room for that page's text.
  SetBusy(busy_);
  SetHelpId(page_->GetHelpId());
  if (QPushButton* help = Button(kIdHelp)) help->setEnabled(GetHelpId() != 0);
  setWindowTitle(windowTitle());
  update();
}

void CTaskWizard::InitPromptAndSearchTabs(const QString& caption) {
  setWindowTitle(caption);
  if (FirstIndex() == 0) InsertTab(0, 5931, 0);
  InsertTab(TabCount(), 5932, 1);
}

void WIZ_PAGE_INFO::ShowWhileBusy(uint32_t doneTitle, uint32_t doneSubtitle) {
  busyTitle = title;
  busySubtitle = subtitle;
  title = doneTitle;
  subtitle = doneSubtitle;
}

void WIZ_PAGE_INFO::TakeDefaultTexts() {
  if (page == nullptr) return;
  bitmap = page->GetTemplateId();
  title = bitmap / 10 + 1000;
  subtitle = title + 1;
}
