// Property sheets: a modal dialog of pages behind tabs, with OK, Cancel, Apply and Help.
//
// A page exchanges its controls with its data in DoDataExchange. It is created (its
// OnInitDialog runs) when it is first shown; leaving it runs OnKillActive, whose false
// keeps the user on the page (the tab does not change, OK and Apply do nothing), so a
// page validates what the user typed there before anything is applied. OK and Apply
// give every page that was shown its OnApply; Cancel gives them OnCancel. A page that
// calls SetModified enables Apply until the next Apply. A page asks its siblings a
// question through QuerySiblings: every page that was shown hears it, in order, until
// one answers with something other than 0.
//
// Pages and buttons are named by their ids (objectName), like dialog controls.
// The framework has no texts of its own: the buttons get theirs from the program's sheet
// class, the one place that names them, so a sheet is made only through a derived class.
#pragma once

#include <QDialog>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <map>
#include <vector>

class QPushButton;
class QTabWidget;

namespace fw {

class CPropertySheet;

class CPropertyPage : public QWidget {
  Q_OBJECT

 public:
  explicit CPropertyPage(uint32_t templateId, const QString& caption = {});

  uint32_t TemplateId() const { return templateId_; }
  QString Caption() const { return caption_; }
  void SetCaption(const QString& caption);
  CPropertySheet* GetParentSheet() const { return sheet_; }
  // The control with id `id`, or null.
  QWidget* GetDlgItem(int id) const;

  // Marks the page as changed (Apply becomes available) or unchanged.
  void SetModified(bool changed = true);
  bool IsModified() const { return modified_; }
  // Whether the page was shown at least once (only those are applied or cancelled).
  bool IsCreated() const { return created_; }

  // Runs DoDataExchange: true reads and checks the controls, false fills them.
  bool UpdateData(bool saveAndValidate = true);

  // The page becomes the shown one. The first time only clears the first-time mark;
  // later activations fill the controls from the data again.
  virtual bool OnSetActive();
  // The page is about to be left (another page, OK or Apply): false keeps it.
  virtual bool OnKillActive() { return UpdateData(true); }
  // OK or Apply: the page's data takes effect. False keeps the sheet open on this page.
  virtual bool OnApply();
  virtual void OnOK() {}
  virtual void OnCancel() {}

  // Asks the other pages of the sheet (and this one): the first answer that is not 0,
  // or 0 when no page answers or the page is in no sheet.
  intptr_t QuerySiblings(intptr_t code, void* data);
  // A sibling's question; 0 leaves it to the next page.
  virtual intptr_t OnQuerySiblings(intptr_t /*code*/, void* /*data*/) { return 0; }

 protected:
  // Once, before the page is first shown: fills the controls.
  virtual bool OnInitDialog() { return UpdateData(false); }
  virtual bool DoDataExchange(bool /*saveAndValidate*/) { return true; }

 private:
  friend class CPropertySheet;
  void Create();

  uint32_t templateId_;
  QString caption_;
  CPropertySheet* sheet_ = nullptr;
  bool created_ = false;
  bool firstSetActive_ = true;
  bool modified_ = false;
};

class CPropertySheet : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kIdOk = 1;
  static constexpr int kIdCancel = 2;
  static constexpr int kIdHelp = 9;
  static constexpr int kIdApply = 0x3021;

  // The sheet takes the page over (it becomes the page's parent).
  void AddPage(CPropertyPage* page);
  int GetPageCount() const { return static_cast<int>(pages_.size()); }
  CPropertyPage* GetPage(int index) const;
  int GetPageIndex(const CPropertyPage* page) const;
  CPropertyPage* GetActivePage() const;
  int GetActiveIndex() const { return active_; }
  // Shows page `index`, leaving the current one first; false when the current page
  // refuses to be left or the index is out of range.
  bool SetActivePage(int index);

  // Runs the sheet modally: QDialog::Accepted (1) after OK, Rejected (0) after Cancel.
  int DoModal();
  // What the Apply button does; false when a page refused.
  bool Apply();

  QPushButton* Button(int id) const;
  void SetButtonText(int id, const QString& text);
  void ShowHelpButton(bool show);
  // A page's caption changed.
  void UpdatePageCaption(CPropertyPage* page);
  // A page's modified mark changed: Apply is available while any page is modified.
  void OnPageModified();
  // Puts the question to every page that was shown, in order, until one answers with
  // something other than 0; that answer, or 0.
  intptr_t QuerySiblings(intptr_t code, void* data);

 protected:
  // Made through a derived class, which gives the buttons their texts.
  explicit CPropertySheet(const QString& caption = {}, QWidget* parent = nullptr);

  virtual void OnHelp() {}
  void accept() override;
  void reject() override;
  void showEvent(QShowEvent* event) override;

 private:
  bool Activate(int index);
  bool ApplyPages();
  void OnTabChanged(int index);

  QTabWidget* tabs_;
  std::vector<CPropertyPage*> pages_;
  std::map<int, QPushButton*> buttons_;
  int active_ = -1;
  bool switching_ = false;
  // The size has been fitted to the screen (on the first showing).
  bool sized_ = false;
};

}  // namespace fw
