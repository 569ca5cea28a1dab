// Print Setup: the paper, its orientation and the margins of the application's printer,
// which every printout starts from. It serves a print queue of the system and a printer
// that writes PDF files alike.
#pragma once

#include <QPageLayout>
#include <QPageSize>

#include <vector>

#include "program/controls/dialog_ex.h"

class QComboBox;
class QDoubleSpinBox;
class QPrinter;
class QRadioButton;

class CPageSetupDlg : public CDialogEx {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplateId = 28681;
  static constexpr int kIdPaper = 1137;
  static constexpr int kIdPortrait = 1056;
  static constexpr int kIdLandscape = 1057;
  static constexpr int kIdLeft = 1155;
  static constexpr int kIdTop = 1156;
  static constexpr int kIdRight = 1157;
  static constexpr int kIdBottom = 1158;

  // The dialog shows `printer`'s page layout; OK gives the printer the one chosen.
  explicit CPageSetupDlg(QPrinter& printer, QWidget* parent = nullptr);

  // The layout the controls show.
  QPageLayout ChosenLayout() const;

 protected:
  void OnOK() override;

 private:
  // The margins may take at most two fifths of the paper's width and height.
  void LimitMargins();

  QPrinter& printer_;
  QPageLayout::Unit unit_;
  std::vector<QPageSize> sizes_;
  QComboBox* paper_;
  QRadioButton* portrait_;
  QRadioButton* landscape_;
  QDoubleSpinBox* left_;
  QDoubleSpinBox* top_;
  QDoubleSpinBox* right_;
  QDoubleSpinBox* bottom_;
};
