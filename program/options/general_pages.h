// The General and File pages of the option sheet: temperature scale, dialog background,
// the status bar, the view manager and the tip of the day; the recent-file count and the
// default folder of data files.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>

#include "program/options/option_page.h"

class QCheckBox;
class QLineEdit;
class CMyComboBox;
class CUpDownCtrl;

class COptionsGeneralPropPage : public COptionPage {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplate = 9100;
  static constexpr int kScaleCombo = 9101;
  static constexpr int kTextureCombo = 9102;
  static constexpr int kStatusBarBox = 9103;
  static constexpr int kViewManagerBox = 9104;
  static constexpr int kTipBox = 9106;
  // The main window's bars.
  static constexpr int kStatusBarId = 59393;
  static constexpr int kViewManagerId = 8000;

  // `frame` holds the status bar and the view manager (by their ids); the program's main
  // window when null.
  explicit COptionsGeneralPropPage(QWidget* frame = nullptr);

  bool OnApply() override;

 protected:
  bool OnInitDialog() override;
  void LoadControls() override;
  bool SaveControls() override;

 private:
  QWidget* Bar(int id) const;
  void OnTextureChosen();

  QWidget* frame_;
  CMyComboBox* scaleCombo_;
  CMyComboBox* textureCombo_;
  QCheckBox* statusBarBox_;
  QCheckBox* viewManagerBox_;
  QCheckBox* tipBox_;

  uint32_t texture_ = 0;
  uint16_t scale_ = 1;
  bool statusBar_ = false;
  bool viewManager_ = false;
  bool tip_ = false;
  bool noTipThisStart_ = false;
};

class COptionsFilePropPage : public COptionPage {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplate = 9120;
  static constexpr int kRecentBox = 9121;
  static constexpr int kCountEdit = 9122;
  static constexpr int kCountUpDown = 9123;
  static constexpr int kFolderEdit = 9124;
  static constexpr int kBrowseButton = 9125;
  static constexpr int kMostRecentFiles = 9;
  static constexpr int kFolderLength = 260;

  COptionsFilePropPage();

  bool OnApply() override;
  uint16_t Count() const { return count_; }
  const QString& Folder() const { return folder_; }

  // Asks for a folder, starting in the given one (empty: anywhere); empty after Cancel.
  // The folder picker unless a test replaces it.
  std::function<QString(QWidget* parent, const QString& initialFolder)> m_browseFolder;

 protected:
  bool OnInitDialog() override;
  void LoadControls() override;
  bool SaveControls() override;

 private:
  void OnRecentBox();
  void OnCountEdited();
  void OnCountStep(int delta);
  void OnBrowse();
  int EditNumber() const;

  QCheckBox* recentBox_;
  QLineEdit* countEdit_;
  CUpDownCtrl* upDown_;
  QLineEdit* folderEdit_;

  uint16_t count_ = 0;
  QString folder_;
  bool busy_ = false;  // a handler is running: the changes it makes are its own
};
