/*
 * Edits the graph printout settings of several readers together: the y-axis range with its
 * increments and rounding step, the text orientation, and the compression as a ratio or a length.
 * The compression list and its number box drive each other, OnRowChanged from the list and
 * OnValueTyped from the box, with row_ remembering the row last in effect. UpdateData(false)
 * merges the readers' values into the controls; UpdateData(true) edits copies and commits them
 * only after the last reader has passed the checks, so a refused value changes nothing.
 */
#include "program/wizards/reader_graph_page.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "program/binding/resource_module.h"
#include "program/controls/combo_box.h"
#include "program/controls/mask_edit.h"
#include "program/controls/up_down_ctrl.h"
#include "program/wizards/reader_config_records.h"
#include "program/wizards/reader_layout.h"
#include "program/wizards/reader_multi_rule.h"
#include "program/wizards/reader_text_ids.h"

using namespace readerlayout;

// The members are the text id, whether the number is a length rather than a ratio, and the preset
// number. A number of 0 marks a row whose number the user types: row 3 for lengths, row 4 for
// ratios. IsCustom and the row numbers in UpdateData depend on this order.
const CWizPage_ProgReaderGraph::Row CWizPage_ProgReaderGraph::kRows[5] = {
    {14374, false, 1}, {14375, true, 40}, {14376, false, 2}, {14377, true, 0}, {14378, false, 0}};

namespace {

bool IsCustom(int row) { return row == 3 || row == 4; }

// The data of the rounding entry that shows a step the list does not offer: not a step
// to write.
constexpr intptr_t kHeldRounding = 0;

}  // namespace

CWizPage_ProgReaderGraph::CWizPage_ProgReaderGraph(CTaskCommWizData* list, QWidget* parent)
    : CWizardPage(kTemplate, parent), list_(list) {
  auto* layout = new QVBoxLayout(this);
  auto* range = new QGroupBox(DisplayText(readertext::kYAxisRange), this);
  auto* rangeLayout = new QVBoxLayout(range);
  full_ = new QRadioButton(DisplayText(readertext::kFullRange), this);
  spec_ = new QRadioButton(DisplayText(readertext::kSpecRange), this);
  SetControlId(full_, kIdFullRange);
  SetControlId(spec_, kIdSpecRange);
  increments_ = new CMaskEdit(this);
  increments_->SetAllowedClasses(CMaskEdit::kDigit | CMaskEdit::kControl);
  SetControlId(increments_, kIdIncrements);
  spin_ = new CUpDownCtrl(this);
  SetControlId(spin_, kIdIncrementsSpin);
  spin_->SetBuddy(increments_);
  spin_->m_onStep = [this](int delta) {
    const int64_t next = std::clamp<int64_t>(static_cast<int64_t>(EditNumber(increments_)) + delta, 0, incrementsMost_);
    increments_->setText(QString::number(next));
  };
  rangeLayout->addWidget(full_);
  auto* specRow = new QHBoxLayout;
  specRow->addWidget(spec_, 1);
  specRow->addWidget(increments_);
  specRow->addWidget(spin_);
  rangeLayout->addLayout(specRow);
  auto* roundRow = new QHBoxLayout;
  roundLabel_ = new QLabel(DisplayText(readertext::kRoundTo), this);
  SetControlId(roundLabel_, kIdRoundLabel);
  round_ = new CMyComboBox(this);
  SetControlId(round_, kIdRound);
  roundLabel_->setBuddy(round_);
  roundRow->addWidget(roundLabel_);
  roundRow->addWidget(round_);
  roundRow->addStretch(1);
  rangeLayout->addLayout(roundRow);
  layout->addWidget(range);

  auto* form = new QFormLayout;
  orientation_ = new CMyComboBox(this);
  SetControlId(orientation_, kIdOrientation);
  auto* orientationLabel = new QLabel(DisplayText(readertext::kTextOrientation), this);
  orientationLabel->setBuddy(orientation_);
  form->addRow(orientationLabel, orientation_);
  compression_ = new CMyComboBox(this);
  SetControlId(compression_, kIdCompression);
  value_ = new CMaskEdit(this);
  value_->SetAllowedClasses(CMaskEdit::kDigit | CMaskEdit::kControl);
  value_->setMaxLength(5);
  SetControlId(value_, kIdCompressionValue);
  ratioUnit_ = new QLabel(DisplayText(readertext::kRatioUnit), this);
  lengthUnit_ = new QLabel(DisplayText(readertext::kLengthUnit), this);
  SetControlId(ratioUnit_, kIdRatioUnit);
  SetControlId(lengthUnit_, kIdLengthUnit);
  ratioUnit_->setBuddy(value_);
  lengthUnit_->setBuddy(value_);
  auto* compressionRow = new QHBoxLayout;
  compressionRow->addWidget(compression_);
  compressionRow->addWidget(value_);
  compressionRow->addWidget(ratioUnit_);
  compressionRow->addWidget(lengthUnit_);
  compressionRow->addStretch(1);
  auto* compressionLabel = new QLabel(DisplayText(readertext::kCompression), this);
  compressionLabel->setBuddy(compression_);
  form->addRow(compressionLabel, compressionRow);
  layout->addLayout(form);
  layout->addStretch(1);

  for (int step : {2, 5, 10, 20, 25}) round_->AddString(QString::number(step), step);
  orientation_->AddString(DisplayText(14373), 0);
  orientation_->AddString(DisplayText(14372), kGraphLandscape);
  for (int row = 0; row < 5; ++row) compression_->AddString(DisplayText(static_cast<uint32_t>(kRows[row].text)), row);
  // The two buttons exclude each other, so once one is checked, changing the choice toggles full_
  // as well and one connection serves both.
  connect(full_, &QRadioButton::toggled, this, [this](bool) { OnRangeChanged(true); });
  connect(orientation_, &QComboBox::currentIndexChanged, this, [this] { OnOrientationChanged(); });
  // activated comes only from the user's choice. With currentIndexChanged, the setCurrentIndex in
  // OnValueTyped would run OnRowChanged and replace the number being typed. textEdited below is
  // likewise silent on setText.
  connect(compression_, &QComboBox::activated, this, [this] { OnRowChanged(); });
  connect(value_, &QLineEdit::textEdited, this, [this] { OnValueTyped(); });
}

bool CWizPage_ProgReaderGraph::OnInitDialog() {
  CWizardPage::OnInitDialog();
  if (list_ == nullptr) {
    for (QWidget* w : findChildren<QWidget*>()) w->setEnabled(false);
    return true;
  }
  bool anyFull = false;
  uint32_t most = 0xFFFF;
  for (CLogger* device : ConfiguredDevices(list_)) {
    const CConfigRecords records(device);
    anyFull = anyFull || (records.U32(kRangeOffered) & kRangeFull) != 0;
    if ((records.U32(kRangeOffered) & kRangeSpec) != 0) {
      anySpec_ = true;
      most = std::min<uint32_t>(most, records.U16(kIncrementsMost));
    }
    anyLandscape_ = anyLandscape_ || (records.U16(kGraphOffered) & kGraphLandscape) != 0;
  }
  incrementsMost_ = most;
  full_->setEnabled(anyFull);
  for (QWidget* w : std::initializer_list<QWidget*>{spec_, round_, roundLabel_, spin_}) w->setEnabled(anySpec_);
  // Nine digits stay below 2^32, so the number fits before it is compared with a reader's maximum.
  increments_->setMaxLength(9);
  for (QWidget* w : std::initializer_list<QWidget*>{orientation_, compression_, value_, ratioUnit_, lengthUnit_})
    w->setEnabled(anyLandscape_);
  UpdateData(false);
  return true;
}

// focus is false while loading, so that filling the page does not pull the focus to the rounding
// list.
void CWizPage_ProgReaderGraph::OnRangeChanged(bool focus) {
  const bool spec = spec_->isChecked() && anySpec_;
  for (QWidget* w : std::initializer_list<QWidget*>{increments_, round_, roundLabel_}) w->setEnabled(spec);
  if (spec && focus) round_->setFocus();
}

// Compression is editable only with landscape chosen. UpdateData reads the enabled state, so
// disabling the list here also keeps its row and number from being written.
void CWizPage_ProgReaderGraph::OnOrientationChanged() {
  const bool landscape = anyLandscape_ && ChosenData(orientation_) == kGraphLandscape;
  for (QWidget* w : std::initializer_list<QWidget*>{compression_, value_, ratioUnit_, lengthUnit_}) w->setEnabled(landscape);
}

void CWizPage_ProgReaderGraph::ShowUnit(int row) {
  const bool length = row >= 0 && kRows[row].length;
  ratioUnit_->setVisible(row < 0 || !length);
  lengthUnit_->setVisible(length);
}

void CWizPage_ProgReaderGraph::OnRowChanged() {
  const int row = compression_->currentIndex();
  // row_ still names the row being left and the box still holds its number, so this must run
  // before setText. Typing 30 in row 3 and choosing row 1 stores 30 in custom_[0] and then shows
  // 40; a typed 0 is kept as 1.
  if (IsCustom(row_)) {
    const uint32_t typed = EditNumber(value_);
    custom_[row_ == 3 ? 0 : 1] = typed != 0 ? typed : 1;
  }
  if (row >= 0) value_->setText(QString::number(kRows[row].value != 0 ? kRows[row].value : CustomValue(row)));
  row_ = row;
  ShowUnit(row);
}

// Moves the list to the row that fits the typed number without changing between ratio and length.
// On the ratio rows, typing 25 into an empty box selects row 2 at the digit 2, then row 4 at 25,
// as no ratio preset has that number; among the lengths, 40 selects row 1. Both kinds have a
// custom row, so a pick is always found.
void CWizPage_ProgReaderGraph::OnValueTyped() {
  const int shown = compression_->currentIndex();
  if (shown < 0) return;
  const bool length = kRows[shown].length;
  const uint32_t number = EditNumber(value_);
  int pick = -1;
  for (int row = 0; row < 5 && pick < 0; ++row) {
    if (kRows[row].length == length && kRows[row].value != 0 && kRows[row].value == number) pick = row;
  }
  for (int row = 0; row < 5 && pick < 0; ++row) {
    if (kRows[row].length == length && IsCustom(row)) pick = row;
  }
  compression_->setCurrentIndex(pick);
  row_ = pick;
  ShowUnit(pick);
}

bool CWizPage_ProgReaderGraph::UpdateData(bool save) {
  if (list_ == nullptr) return true;
  const std::vector<CLogger*> devices = ConfiguredDevices(list_);
  if (!save) {
    bool specSet = false;
    CMultiNumber increments;
    CMultiChoice rounding, orientation, kind;
    CMultiNumber value;
    // The step the readers hold, when they all hold the same one.
    double heldStep = 0;
    bool oneStep = true, anyStep = false;
    for (CLogger* device : devices) {
      const CConfigRecords records(device);
      if ((records.U32(kRangeOffered) & kRangeSpec) != 0) {
        specSet = specSet || (records.U32(kRange) & kRangeSpec) != 0;
        increments.Add(records.U16(kIncrements));
        // Entry data are whole numbers, so a held 2.5 is looked up as 3, which is not listed and
        // leads to the extra entry below.
        rounding.Add(static_cast<intptr_t>(std::llround(records.F64(kRounding))));
        oneStep = oneStep && (!anyStep || records.F64(kRounding) == heldStep);
        heldStep = records.F64(kRounding);
        anyStep = true;
      }
      if ((records.U16(kGraphOffered) & kGraphLandscape) != 0) {
        const uint16_t flags = records.U16(kGraphFlags);
        orientation.Add(flags & kGraphLandscape);
        kind.Add((flags & kGraphLength) != 0 ? 1 : 0);
        value.Add(records.U32(kCompression));
      }
    }
    (specSet ? spec_ : full_)->setChecked(true);
    // On a first load, checking spec_ does not toggle full_, so no signal comes and the fields
    // must be enabled here.
    OnRangeChanged(false);
    ShowMultiNumber(increments_, increments);
    ShowMultiChoice(round_, rounding);
    // A step the list does not offer (a reader set to 2.5) shows as it is held, and stays
    // as it is unless another is chosen (its entry writes nothing).
    if (const int held = FindComboData(round_, kHeldRounding); held >= 0) round_->removeItem(held);
    // Only one positive step shared by the readers that offer the range can be shown this way. The
    // entry from an earlier load was removed just above, so it does not appear twice.
    if (round_->currentIndex() < 0 && anyStep && oneStep && heldStep > 0) {
      round_->AddString(QString::number(heldStep), kHeldRounding);
      round_->setCurrentIndex(round_->count() - 1);
    }
    ShowMultiChoice(orientation_, orientation);
    OnOrientationChanged();
    // The row of the kind all share; when their values differ too, no value is shown and
    // none is written unless the user types one.
    if (kind.Any() && !kind.Differs()) {
      // Starts from the custom row of the kind; OnValueTyped then moves to a preset when the
      // number matches one. A shared ratio of 2 starts at row 4 and ends at row 2.
      const int row = kind.Common() != 0 ? 3 : 4;
      compression_->setCurrentIndex(row);
      row_ = row;
      ShowMultiNumber(value_, value);
      if (!value.Differs()) OnValueTyped();
      ShowUnit(compression_->currentIndex());
    } else {
      compression_->setCurrentIndex(-1);
      row_ = -1;
      value_->clear();
      ShowUnit(-1);
    }
    return true;
  }
  const uint32_t range = full_->isChecked() ? kRangeFull : spec_->isChecked() ? kRangeSpec : 0;
  // An increment of 0 can be stored, so the empty text, not the number, tells that nothing was
  // entered.
  const bool incrementsGiven = !increments_->text().trimmed().isEmpty();
  const uint32_t incrementsValue = EditNumber(increments_);
  const intptr_t rounding = ChosenData(round_);
  const intptr_t orientation = ChosenData(orientation_);
  // Without landscape chosen the list is disabled; the -1 here and the 0 below then leave the
  // readers' compression as it is.
  const int row = compression_->isEnabled() ? compression_->currentIndex() : -1;
  const uint32_t compressionValue = compression_->isEnabled() ? EditNumber(value_) : 0;
  std::vector<CConfigRecords> edited;
  for (CLogger* device : devices) {
    CConfigRecords records(device);
    const uint32_t offeredRanges = records.U32(kRangeOffered);
    // Swaps the two range bits for the chosen one and keeps the rest of the word; a reader that
    // does not offer this range keeps its own.
    if (range != 0 && (offeredRanges & range) != 0) records.SetU32(kRange, (records.U32(kRange) & ~(kRangeFull | kRangeSpec)) | range);
    if ((offeredRanges & kRangeSpec) != 0) {
      if (incrementsGiven && incrementsValue > records.U16(kIncrementsMost)) {
        increments_->setFocus();
        return false;
      }
      if (incrementsGiven) records.SetU16(kIncrements, static_cast<uint16_t>(incrementsValue));
      if (rounding > 0) records.SetF64(kRounding, static_cast<double>(rounding));
    }
    if ((records.U16(kGraphOffered) & kGraphLandscape) != 0) {
      uint16_t flags = records.U16(kGraphFlags);
      if (orientation >= 0) flags = static_cast<uint16_t>(orientation != 0 ? flags | kGraphLandscape : flags & ~kGraphLandscape);
      // One kind bit is set while the other is cleared, so choosing a row never leaves both on;
      // without a row the reader's own kind stays.
      if (row >= 0)
        flags = static_cast<uint16_t>(kRows[row].length ? (flags | kGraphLength) & ~kGraphRatio
                                                        : (flags | kGraphRatio) & ~kGraphLength);
      records.SetU16(kGraphFlags, flags);
      if (compressionValue != 0) {
        // The kind comes from the flags as just edited. A number typed with no row chosen is
        // therefore judged by each reader's own kind and limits.
        const bool length = (flags & kGraphLength) != 0;
        const uint16_t least = records.U16(length ? kLengthLeast : kRatioLeast);
        const uint16_t largest = records.U16(length ? kLengthMost : kRatioMost);
        // A largest value of 0 stores 0 whatever number was typed, and skips the range check.
        if (largest == 0) {
          records.SetU32(kCompression, 0);
        } else if (compressionValue < least || compressionValue > largest) {
          value_->setFocus();
          QString text = DisplayText(15001);
          // Each pass replaces the first %hu still left, so the lower bound fills the first and
          // the upper bound the second.
          for (uint16_t bound : {least, largest}) {
            const auto at = text.indexOf(QStringLiteral("%hu"));
            if (at >= 0) text.replace(at, 3, QString::number(bound));
          }
          ShowMessage(text, fw::MsgIcon::Stop);
          return false;
        } else {
          records.SetU32(kCompression, compressionValue);
        }
      }
    }
    edited.push_back(records);
  }
  // Every reader takes its settings only once all of them were accepted.
  for (CConfigRecords& records : edited) records.Commit();
  return true;
}
