/*
 * Edits a printer's page layout. The constructor reads the layout once and fills the paper list,
 * the orientation buttons and the margin boxes from it; OnOK writes the result of ChosenLayout
 * back to the printer. The rows of the paper box run parallel to sizes_, so the box's index is
 * also the index into that vector. A new paper or orientation goes through LimitMargins, which
 * resets the ranges of the margin boxes. One unit, picked at construction, serves for reading,
 * limiting and writing the margins.
 */
#include "program/shell/page_setup_dlg.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

#include "program/binding/resource_module.h"

namespace {

constexpr uint32_t kStrCaption = 62355;      // "Print Setup"
constexpr uint32_t kStrPaper = 62356;        // "Paper"
constexpr uint32_t kStrSize = 62357;         // "Si&ze:"
constexpr uint32_t kStrOrientation = 62358;  // "Orientation"
constexpr uint32_t kStrPortrait = 62359;
constexpr uint32_t kStrLandscape = 62360;
constexpr uint32_t kStrMargins = 62361;
constexpr uint32_t kStrLeft = 62362;
constexpr uint32_t kStrRight = 62363;
constexpr uint32_t kStrTop = 62364;
constexpr uint32_t kStrBottom = 62365;
constexpr uint32_t kStrMillimetres = 62366;  // " mm"
constexpr uint32_t kStrInches = 62367;       // " in"

// The papers a printer without a list of its own (a PDF file) offers.
const QPageSize::PageSizeId kCommonSizes[] = {QPageSize::A3,     QPageSize::A4,    QPageSize::A5,
                                              QPageSize::B5,     QPageSize::Letter, QPageSize::Legal,
                                              QPageSize::Executive, QPageSize::Tabloid};

}  // namespace

// The printer is held by reference and must outlive the dialog. The unit follows the default
// locale: millimetres for the metric system, inches for the others.
CPageSetupDlg::CPageSetupDlg(QPrinter& printer, QWidget* parent)
    : CDialogEx(kTemplateId, parent),
      printer_(printer),
      unit_(QLocale().measurementSystem() == QLocale::MetricSystem ? QPageLayout::Millimeter : QPageLayout::Inch),
      paper_(new QComboBox(this)),
      portrait_(new QRadioButton(DisplayText(kStrPortrait), this)),
      landscape_(new QRadioButton(DisplayText(kStrLandscape), this)),
      left_(new QDoubleSpinBox(this)),
      top_(new QDoubleSpinBox(this)),
      right_(new QDoubleSpinBox(this)),
      bottom_(new QDoubleSpinBox(this)) {
  setWindowTitle(DisplayText(kStrCaption));
  const QPageLayout layout = printer_.pageLayout();

  // A print queue names the papers it takes; the current paper is always offered.
  if (printer_.outputFormat() == QPrinter::NativeFormat) {
    for (const QPageSize& size : QPrinterInfo(printer_).supportedPageSizes()) sizes_.push_back(size);
  }
  // Reached for a PDF printer and also for a queue that reports no papers. From here on sizes_
  // holds at least one paper, which ChosenLayout relies on.
  if (sizes_.empty()) {
    for (QPageSize::PageSizeId id : kCommonSizes) sizes_.emplace_back(id);
  }
  // The comparison goes by dimensions and ignores the name, so a queue's own A4 matches the
  // layout's A4 even if the two are named differently.
  auto current = std::find_if(sizes_.begin(), sizes_.end(),
                              [&](const QPageSize& size) { return size.isEquivalentTo(layout.pageSize()); });
  if (current == sizes_.end() && layout.pageSize().isValid()) {
    sizes_.push_back(layout.pageSize());
    // push_back may move the vector's storage, so the iterator is taken anew from the end.
    current = sizes_.end() - 1;
  }
  for (const QPageSize& size : sizes_) paper_->addItem(size.name());
  paper_->setCurrentIndex(current != sizes_.end() ? static_cast<int>(current - sizes_.begin()) : 0);

  auto* outer = new QVBoxLayout(this);
  auto* paperBox = new QGroupBox(DisplayText(kStrPaper), this);
  auto* paperForm = new QFormLayout(paperBox);
  SetControlId(paper_, kIdPaper);
  paperForm->addRow(DisplayText(kStrSize), paper_);
  outer->addWidget(paperBox);

  auto* orientationBox = new QGroupBox(DisplayText(kStrOrientation), this);
  auto* orientationRow = new QHBoxLayout(orientationBox);
  SetControlId(portrait_, kIdPortrait);
  SetControlId(landscape_, kIdLandscape);
  orientationRow->addWidget(portrait_);
  orientationRow->addWidget(landscape_);
  orientationRow->addStretch(1);
  (layout.orientation() == QPageLayout::Landscape ? landscape_ : portrait_)->setChecked(true);
  outer->addWidget(orientationBox);

  auto* marginBox = new QGroupBox(DisplayText(kStrMargins), this);
  auto* margins = new QGridLayout(marginBox);
  const QMarginsF now = layout.margins(unit_);
  const struct {
    QDoubleSpinBox* edit;
    int id;
    uint32_t label;
    double value;
    int row, column;
  } edits[] = {{left_, kIdLeft, kStrLeft, now.left(), 0, 0},
               {right_, kIdRight, kStrRight, now.right(), 0, 2},
               {top_, kIdTop, kStrTop, now.top(), 1, 0},
               {bottom_, kIdBottom, kStrBottom, now.bottom(), 1, 2}};
  const bool metric = unit_ == QPageLayout::Millimeter;
  for (const auto& e : edits) {
    SetControlId(e.edit, e.id);
    // The decimals come before the range and the value, because a spin box rounds both to the
    // decimals it has at that moment.
    e.edit->setDecimals(metric ? 1 : 2);
    e.edit->setSingleStep(metric ? 1.0 : 0.1);
    e.edit->setSuffix(DisplayText(metric ? kStrMillimetres : kStrInches));
    auto* label = new QLabel(DisplayText(e.label), marginBox);
    label->setBuddy(e.edit);
    margins->addWidget(label, e.row, e.column);
    margins->addWidget(e.edit, e.row, e.column + 1);
  }
  // The ranges must be set before the values: a spin box starts with a maximum of 99.99 and clips
  // what it is given. On A3 landscape, 420 mm wide, the limit is 168 mm, and a stored left margin
  // of 120 mm would otherwise be cut.
  LimitMargins();
  for (const auto& e : edits) e.edit->setValue(e.value);
  outer->addWidget(marginBox);
  outer->addLayout(MakeButtonRow({kIdOk, kIdCancel}));

  connect(paper_, &QComboBox::currentIndexChanged, this, [this] { LimitMargins(); });
  // The two buttons exclude each other, so a click on portrait also toggles landscape, and one
  // connection covers both directions.
  connect(landscape_, &QRadioButton::toggled, this, [this] { LimitMargins(); });
}

// setRange pulls a value that no longer fits down to the new limit. When A4 turns from portrait to
// landscape, the limit for top and bottom falls from 118.8 to 84 mm; a top margin of 100 becomes
// 84 and stays 84 when the paper is turned back.
void CPageSetupDlg::LimitMargins() {
  const int index = paper_->currentIndex();
  if (index < 0 || index >= static_cast<int>(sizes_.size())) return;
  QSizeF paper = sizes_[static_cast<size_t>(index)].size(unit_ == QPageLayout::Millimeter ? QPageSize::Millimeter
                                                                                           : QPageSize::Inch);
  if (landscape_->isChecked()) paper.transpose();
  for (QDoubleSpinBox* edit : {left_, right_}) edit->setRange(0.0, paper.width() * 0.4);
  for (QDoubleSpinBox* edit : {top_, bottom_}) edit->setRange(0.0, paper.height() * 0.4);
}

QPageLayout CPageSetupDlg::ChosenLayout() const {
  // A box without a selection reports -1, which is taken as the first paper.
  const int index = std::max(0, paper_->currentIndex());
  return QPageLayout(sizes_[static_cast<size_t>(index)],
                     landscape_->isChecked() ? QPageLayout::Landscape : QPageLayout::Portrait,
                     QMarginsF(left_->value(), top_->value(), right_->value(), bottom_->value()), unit_);
}

void CPageSetupDlg::OnOK() {
  printer_.setPageLayout(ChosenLayout());
  CDialogEx::OnOK();
}
