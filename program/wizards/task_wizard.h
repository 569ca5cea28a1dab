// CTaskWizard: the modal dialog every task wizard runs in. A header (title and picture),
// a row of tabs, one page at a time and the buttons Back, Next (or Finish), Restart,
// Cancel and Help. The subclass decides which pages exist, which tabs show and what
// Finish does; the base owns navigation, the page's life, the header, tabs and buttons.
//
// A page validates before any move (a button or a tab click); when it refuses, the page
// and its tab stay. A page whose tab is absent is skipped: Next and Back go to the
// nearest page that has one, and Next past the last tab finishes the wizard.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "program/controls/dialog_ex.h"
#include "program/wizards/wizard_access.h"

class QLabel;
class QPushButton;
class QTabBar;
namespace fw {
class CPageScroller;
}
class CTaskWizard;
class CTaskCommWizDataItem;
class CLogger;

// A text of the string table, or `fallback` when the table lacks it.
QString TextOr(uint32_t id, const char* fallback);

// A page of a task wizard: a dialog shown inside the wizard.
class CWizardPage : public CDialogEx {
  Q_OBJECT

 public:
  explicit CWizardPage(uint32_t templateId, QWidget* parent = nullptr);
  // Takes (save) the controls' values; false keeps the user on the page, which has said
  // why. The base accepts.
  virtual bool UpdateData(bool save);
  CTaskWizard* Wizard() const;

 protected:
  // A page is a part of its wizard's window, not a dialog of its own: Escape (which
  // rejects a dialog) does what the wizard's Cancel does, where a page that rejected
  // itself would only hide and leave the wizard blank until Next or Back.
  void OnCancel() override;
};

struct WIZ_PAGE_INFO {
  CWizardPage* page = nullptr;  // null: no page for the index, the wizard ends
  uint32_t title = 0;
  uint32_t subtitle = 0;
  uint32_t bitmap = 0;
  // Texts that tell what the page's task is doing ("... are now being checked", "Please
  // wait ..."): until the page's work is done they stand in place of the title and the
  // subtitle (0: that text stays), which say what the page is once it is.
  uint32_t busyTitle = 0;
  uint32_t busySubtitle = 0;

  // The texts a page has unless its wizard says otherwise: the heading strings follow its
  // template (title = template / 10 + 1000, subtitle the string after it), and so does the
  // header picture.
  void TakeDefaultTexts();
  // The title and subtitle tell of the work going on: they show until the page's work is
  // done, and `doneTitle` and `doneSubtitle` after it.
  void ShowWhileBusy(uint32_t doneTitle, uint32_t doneSubtitle);
};

class CTaskWizard : public CDialogEx {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplate = 5000;
  static constexpr int kIdBitmap = 5011;
  static constexpr int kIdTitle = 5012;
  static constexpr int kIdTabs = 5013;
  static constexpr int kIdNext = 1004;
  static constexpr int kIdBack = 1005;
  static constexpr int kIdRestart = 1006;
  static constexpr int kIdCancel = 2;
  static constexpr int kIdHelp = 57670;
  static constexpr int kCmdStopSearch = 1008;
  static constexpr int kCmdStartSearch = 1009;

  explicit CTaskWizard(uint32_t templateId = kTemplate, QWidget* parent = nullptr);
  ~CTaskWizard() override;

  // ---- what a wizard decides ----
  // The page's data are taken here, after the page validated them.
  virtual void OnLeavePage(CWizardPage* /*page*/, int16_t /*from*/) {}
  // Fills `info` for page `index`; index -1: the wizard is finished (its final work
  // happens here and no page comes back).
  virtual void CreatePage(WIZ_PAGE_INFO& /*info*/, int16_t /*index*/) {}
  virtual int16_t GetLastPageIndex() const { return 0; }
  virtual QString GetNextButtonText(int16_t index) const;
  virtual void InitTabs() {}
  virtual void UpdateNextButton();
  virtual void UpdateTabs() {}
  virtual void ResetTask() {}
  // The device wizards' questions of their pages: does a candidate's product type suit
  // the devices already chosen (0: yes), and may the user use an item's device (0:
  // granted; `mask` 0 asks for the wizard's own mask).
  virtual int KindsDiffer(uint32_t /*firstType*/, uint32_t /*candidateType*/) { return 0; }
  virtual int OnRequestAccess(uint16_t /*mask*/, CTaskCommWizDataItem* /*item*/) { return 0; }
  // A search page has found or the user has checked devices; the wizard looks at its
  // device list (posted, so that it runs after the page's own work).
  virtual void OnLocated() {}

  // ---- navigation ----
  virtual void SetActivePage(int16_t index, int16_t from);
  virtual bool SelectTab(int16_t index);
  // The page index a move in `direction` lands on (see the .cpp); 32 bits, so that "past
  // the last tab" and "before the first" can be told apart before the 16-bit cut.
  virtual int32_t FindTab(int16_t index, int direction) const;
  virtual int16_t GetTabPageIndex(int position) const;

  // Back and Restart while worker threads run.
  void SetBusy(bool busy);
  // The heading in bold with the page's own text beneath it; a "%s" in that text is the
  // caption of the Next button as it stands.
  void UpdateHeader();
  // The header picture of a resource id (0: none); the same id again loads nothing.
  void SetHeaderBitmap(uint32_t id);
  uint32_t HeaderBitmap() const { return bitmapId_; }
  int HeaderLoads() const { return bitmapLoads_; }

  // Tabs: `textId`'s text standing for `page`, inserted at `position` (clamped).
  int InsertTab(int position, uint32_t textId, int16_t page);
  void DeleteTab(int position);
  int TabCount() const;
  // The caption and the first tabs of a wizard that searches the ports: "Ready" for its
  // prompt page (unless the prompt is skipped) and "Search".
  void InitPromptAndSearchTabs(const QString& caption);

  int16_t CurrentIndex() const { return current_; }
  int16_t FirstIndex() const { return first_; }
  void SetFirstIndex(int16_t first) { first_ = first; }
  CWizardPage* CurrentPage() const { return page_; }
  QTabBar* Tabs() const { return tabs_; }
  QPushButton* Button(int id) const;

  // Commands of the buttons and of the pages (1045 Next text, 1047 tabs, 2 cancel).
  bool OnCommand(int id) override;

  // Asks the user for the password of `device`'s protection entry `level` into `buffer`
  // (`size` bytes); false on Cancel. The password dialog unless a test replaces it.
  AskDevicePassword m_askPassword;
  // Asks the user for the name and password of one of `device`'s own users into the two
  // buffers; false on Cancel. The logon dialog unless a test replaces it.
  AskDeviceLogOn m_askLogOn;
  int PasswordCount() const { return static_cast<int>(passwords_.size()); }

 protected:
  // The access exchange of the device wizards: a device's password is asked at most
  // three times, and a password typed once is tried on the next devices of the same run
  // unless individual passwords are on; an instrument that keeps its own users asks for
  // a user's name and password and logs that user on, under the same rules. 0: granted.
  // The device's base mask joins `wanted`; a wizard that guards more gives its own.
  int ExchangeAccess(uint16_t wanted, CTaskCommWizDataItem* item, int baseMask = -1);
  // Wipes what the run typed (also when the wizard ends).
  void WipeAccess();

  bool OnInitDialog() override;
  // The page goes at once (ResetTask and the end of the wizard).
  void DeleteCurrentPage();
  QString nextText_;
  QString finishText_;

 private:
  void OnTabClicked(int position);
  void ShowPage(const WIZ_PAGE_INFO& info);
  // Grows the wizard (within the free part of its screen) to what its page and its tabs
  // want; never shrinks it.
  void GrowToFit();

  int16_t current_ = -1;
  int16_t first_ = 0;
  CWizardPage* page_ = nullptr;
  uint32_t bitmapId_ = 0;
  int bitmapLoads_ = 0;
  bool busy_ = false;
  // The shown page has been busy: its work is under way or done.
  bool worked_ = false;
  WIZ_PAGE_INFO shown_;
  bool changingTab_ = false;
  QLabel* bitmap_ = nullptr;
  QLabel* title_ = nullptr;
  QTabBar* tabs_ = nullptr;
  fw::CPageScroller* pageArea_ = nullptr;
  // Typed in this run, in memory only: passwords, and the users logged on (name, password).
  std::vector<std::string> passwords_;
  AcceptedLogOns logOns_;
};

inline void CWizardPage::OnCancel() {
  if (CTaskWizard* wizard = Wizard()) {
    PostCommand(wizard, CTaskWizard::kIdCancel);
  } else {
    CDialogEx::OnCancel();
  }
}
