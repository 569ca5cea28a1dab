// The Languages and Advanced pages of the option sheet. The Languages page chooses the
// language of the screen and of printouts among the installed language libraries (the
// print language changes at once, the display language at the next start); the
// Advanced page is a list of yes/no options kept in the settings' flags and in the task
// wizards' remembered records.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "program/options/option_page.h"

class CCheckTreeCtrl;
class CMyComboBox;
class QLabel;

class COptionsLanguagePropPage : public COptionPage {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplate = 9960;
  static constexpr int kDisplayCombo = 9961;
  static constexpr int kPrintCombo = 9962;
  static constexpr int kRestartNote = 9963;

  COptionsLanguagePropPage();

  bool OnApply() override;
  uint16_t DisplayLanguage() const { return display_; }
  uint16_t PrintLanguage() const { return print_; }

  // The path of a language's library (the application's rule unless replaced).
  std::function<std::string(uint16_t languageId)> m_libraryPath;
  // Makes printouts use the settings' print language (the application's step unless
  // replaced).
  std::function<void()> m_loadPrintLanguage;

 protected:
  bool OnInitDialog() override;
  void LoadControls() override;
  bool SaveControls() override;

 private:
  void FillLanguages();

  CMyComboBox* displayCombo_;
  CMyComboBox* printCombo_;
  QLabel* note_;
  uint16_t displayAtStart_ = 0;
  uint16_t display_ = 0;
  uint16_t print_ = 0;
};

class COptionsAdvancedPropPage : public COptionPage {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplate = 9220;
  static constexpr int kTree = 9221;
  static constexpr int kOptionCount = 10;

  COptionsAdvancedPropPage();

  bool OnApply() override;
  intptr_t OnNotify(NotifyRecord& record) override;
  bool Option(int option) const { return options_[option]; }

 protected:
  bool OnInitDialog() override;
  void LoadControls() override;
  bool SaveControls() override;

 private:
  CCheckTreeCtrl* tree_;
  bool options_[kOptionCount] = {};
};
