/*
 * Lets the user style each plotted sensor while working on entries_, a copy of the view's plots
 * taken in the constructor. Selecting a tree entry loads it into the controls through
 * OnEntryShown, and a change to a control runs OnControlChanged and Store, which write the values
 * back into the copy. The line colour goes its own way, through GetItemColours and SetItemColours.
 * OnKillActive stores the controls into each selected entry, and OnApply then carries the copies'
 * look over to the view's plots. Tree entries are numbered from 1, vector elements from 0.
 */
#include "program/options/graph_line_page.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "program/document/logger.h"
#include "program/document/numeric_utils.h"
#include "program/document/sensor_record.h"
#include "program/graph/graph_view.h"
#include "program/options/colour_well.h"
#include "program/options/graph_style_combos.h"
#include "program/options/options_text_ids.h"
#include "program/controls/up_down_ctrl.h"
#include "program/binding/resource_module.h"
#include "program/controls/combo_box.h"
#include "program/controls/mask_edit.h"
#include "program/controls/tree_ctrl.h"

namespace {

// Digits, thousands separators, '+' and control characters.
constexpr uint16_t kWholeNumberChars = 0x2A1;

// The tree's text of an entry: the sensor's name and range, then its logger's serial
// number and description.
QString EntryText(const CGraphSensorPlot& entry) {
  // For a sensor with a range and a logger with a serial number the result reads "name (range)
  // serial (description)". Without a serial number the description stands alone, with no brackets.
  // The final trim removes the space left after the range when there is no logger.
  QString text = QString::fromStdString(entry.Name(true));
  if (entry.sensor != nullptr)
    text += QStringLiteral(" (") + QString::fromStdString(entry.sensor->FormatSensorRange(false, true)) +
            QStringLiteral(") ");
  if (const CLogger* logger = entry.Logger()) {
    const QString serial = QString::fromStdString(logger->GetSerialNumberText());
    const QString description =
        QString::fromStdString(LibraryText(logger->Info().description, sizeof logger->Info().description));
    text += serial.isEmpty() ? description : serial + QStringLiteral(" (") + description + QStringLiteral(")");
  }
  return text.trimmed();
}

// The whole number an edit holds, held to [low, high]; `fallback` for none.
int WholeNumber(const CNumberEdit* edit, int low, int high, int fallback) {
  double value = 0.0;
  if (edit->text().trimmed().isEmpty() || !edit->GetValue(value) || !std::isfinite(value)) return fallback;
  // The value is clamped while still a double, because converting one beyond the range of int
  // would be undefined. With limits 0 and 72, 500 gives 72 and 2.5 rounds to 3.
  return static_cast<int>(std::clamp(std::round(value), static_cast<double>(low), static_cast<double>(high)));
}

// The operators promote to int, hence the cast back to 16 bits.
void SetBit(uint16_t& flags, uint16_t bit, bool on) { flags = static_cast<uint16_t>(on ? flags | bit : flags & ~bit); }

}  // namespace

CGraphLinePropPage::CGraphLinePropPage(bool markers, CGraphView* view)
    : CColoursPropPage(kTemplate, optstr::kGraphSensorsCaption, false),
      view_(view),
      markers_(markers),
      styleCombo_(Named(new CGraphFrameComboBox(this), kLineStyleCombo)),
      weightCombo_(Named(new CGraphWeightComboBox(this), kLineWeightCombo)),
      markerCombo_(Named(new CGraphWigetComboBox(this), kMarkerCombo)),
      sizeEdit_(Named(new CNumberEdit(this), kMarkerSizeEdit)),
      frequencyEdit_(Named(new CNumberEdit(this), kFrequencyEdit)),
      specCombo_(Named(new CMyComboBox(this), kSpecCombo)),
      aboveBox_(Named(new QCheckBox(DisplayText(optstr::kGraphSpecAbove), this), kAboveBox)),
      withinBox_(Named(new QCheckBox(DisplayText(optstr::kGraphSpecWithin), this), kWithinBox)),
      belowBox_(Named(new QCheckBox(DisplayText(optstr::kGraphSpecBelow), this), kBelowBox)),
      aboveWell_(Named(new CColourWell(this), kAboveWell)),
      withinWell_(Named(new CColourWell(this), kWithinWell)),
      belowWell_(Named(new CColourWell(this), kBelowWell)) {
  // The page's own copies: nothing reaches the graph before Apply.
  if (view_ != nullptr) entries_ = view_->Plots();
  Tree()->setSelectionMode(QAbstractItemView::ExtendedSelection);
  Tree()->setHeaderHidden(true);
  // The line group below gives the colour well a label of its own in its form row.
  ForegroundLabel()->hide();

  auto* sizeSpin = Named(new CUpDownCtrl(this), kMarkerSizeSpin);
  auto* frequencySpin = Named(new CUpDownCtrl(this), kFrequencySpin);
  for (auto [edit, spin, low, high] : {std::tuple{sizeEdit_, sizeSpin, 1, kLargestMarker},
                                       std::tuple{frequencyEdit_, frequencySpin, 0, kMostFrequency}}) {
    // The character filter limits what can be typed, but not how large the number is; WholeNumber
    // applies the limits again when the text is read.
    edit->SetAllowedClasses(kWholeNumberChars);
    edit->SetRange(low, high);
    edit->SetDecimals(0);
    spin->SetBuddy(edit);
    spin->setFixedHeight(edit->sizeHint().height());
    // The step's sign is turned round before it reaches the edit, so a delta of -1 raises the
    // value by one step. QLineEdit sends textEdited only for the user's own editing, so a step has
    // to report itself through OnControlChanged. The edit is captured by a named copy because it
    // comes from a structured binding.
    spin->m_onStep = [this, edit = edit](int delta) {
      edit->StepValue(-delta, 0, true);
      OnControlChanged();
    };
    connect(edit, &QLineEdit::textEdited, this, [this] { OnControlChanged(); });
  }
  // count() is read before the entry is added, so the three entries carry 0, 1 and 2. Store shifts
  // that number into the entry's flags, so the order of the ids matters.
  for (uint32_t id : {9422, 9423, 9424}) specCombo_->AddString(DisplayText(id), specCombo_->count());

  auto withSpin = [this](QFormLayout* form, uint32_t label, QWidget* edit, QWidget* spin) {
    auto* row = new QHBoxLayout;
    row->addWidget(edit, 1);
    row->addWidget(spin);
    auto* text = new QLabel(DisplayText(label), this);
    text->setBuddy(edit);
    form->addRow(text, row);
  };
  auto* line = new QGroupBox(DisplayText(optstr::kGraphLine), this);
  auto* lineForm = new QFormLayout(line);
  lineForm->addRow(DisplayText(optstr::kGraphLineStyle), styleCombo_);
  lineForm->addRow(DisplayText(optstr::kGraphLineColour), ForegroundWell());
  lineForm->addRow(DisplayText(optstr::kGraphLineWeight), weightCombo_);
  auto* marker = new QGroupBox(DisplayText(optstr::kGraphMarker), this);
  auto* markerForm = new QFormLayout(marker);
  markerForm->addRow(DisplayText(optstr::kGraphMarkerShape), markerCombo_);
  withSpin(markerForm, optstr::kGraphMarkerSize, sizeEdit_, sizeSpin);
  withSpin(markerForm, optstr::kGraphMarkerFrequency, frequencyEdit_, frequencySpin);
  auto* spec = new QGroupBox(DisplayText(optstr::kGraphSpecifications), this);
  auto* specLayout = new QGridLayout(spec);
  auto* showLabel = new QLabel(DisplayText(optstr::kGraphSpecShow), spec);
  showLabel->setBuddy(specCombo_);
  specLayout->addWidget(showLabel, 0, 0);
  specLayout->addWidget(specCombo_, 0, 1);
  int row = 1;
  for (auto [box, well] : {std::pair{aboveBox_, aboveWell_}, std::pair{withinBox_, withinWell_},
                           std::pair{belowBox_, belowWell_}}) {
    specLayout->addWidget(box, row, 0);
    specLayout->addWidget(well, row, 1, Qt::AlignLeft);
    ++row;
  }
  auto* side = new QVBoxLayout;
  side->addWidget(line);
  side->addWidget(marker);
  side->addWidget(spec);
  side->addStretch(1);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(Tree(), 1);
  layout->addLayout(side, 1);

  // These are also part of controls_. EnableControls handles this list second, to switch the
  // marker controls off again on a page built without markers.
  markerControls_ = {markerCombo_, sizeEdit_, sizeSpin, frequencyEdit_, frequencySpin};
  controls_ = {styleCombo_, weightCombo_, ForegroundWell(), specCombo_, aboveBox_,  withinBox_,
               belowBox_,   aboveWell_,   withinWell_,      belowWell_, line,       spec};
  controls_.insert(controls_.end(), markerControls_.begin(), markerControls_.end());
  // The group box goes into controls_ alone, so without markers its frame follows the entry while
  // the controls inside stay disabled.
  controls_.push_back(marker);
  // QComboBox::activated and QCheckBox::clicked answer the user and not code that sets a value.
  // The line colour's well is not connected here, since Store does not read it.
  for (CMyComboBox* combo : {static_cast<CMyComboBox*>(styleCombo_), static_cast<CMyComboBox*>(weightCombo_),
                             static_cast<CMyComboBox*>(markerCombo_), specCombo_})
    connect(combo, &QComboBox::activated, this, [this] { OnControlChanged(); });
  for (QCheckBox* box : {aboveBox_, withinBox_, belowBox_})
    connect(box, &QCheckBox::clicked, this, [this] { OnControlChanged(); });
  for (CColourWell* well : {aboveWell_, withinWell_, belowWell_})
    connect(well, &CColourWell::colourChanged, this, [this] { OnControlChanged(); });
}

CGraphSensorPlot* CGraphLinePropPage::EntryAt(int entry) {
  // Entry 0, negative numbers and numbers past the end give null, which callers take to mean that
  // no sensor is shown. With three entries, 1 to 3 are valid and 3 is entries_[2]. The pointer
  // stays good because entries_ is not resized after the constructor.
  return entry >= 1 && static_cast<size_t>(entry) <= entries_.size() ? &entries_[static_cast<size_t>(entry - 1)]
                                                                     : nullptr;
}

void CGraphLinePropPage::FillTree(CMyTreeCtrl& /*tree*/) {
  // The number given here is the one EntryAt expects, one more than the index.
  for (size_t i = 0; i < entries_.size(); ++i) AddEntry(nullptr, static_cast<int>(i + 1), EntryText(entries_[i]));
}

void CGraphLinePropPage::GetItemColours(int entry, bool& hasText, bool& hasBack, uint32_t& textColour,
                                        uint32_t& backColour) {
  // The base fills in all four values first; for a sensor only the text colour is then replaced,
  // so the background stays as the base left it.
  CColoursPropPage::GetItemColours(entry, hasText, hasBack, textColour, backColour);
  if (const CGraphSensorPlot* e = EntryAt(entry)) {
    hasText = true;
    textColour = e->sensorColour;
  }
}

void CGraphLinePropPage::SetItemColours(int entry, uint32_t textColour, uint32_t /*backColour*/) {
  CGraphSensorPlot* e = EntryAt(entry);
  // Leaving early on an equal colour keeps kUserStyle off an entry whose look has not changed.
  if (e == nullptr || e->sensorColour == textColour) return;
  e->sensorColour = textColour;
  e->flags |= CGraphSensorPlot::kUserStyle;
  // The combos draw their samples in the colour of the entry on show, so recolouring another
  // selected entry must not touch them.
  if (entry == ShownEntry()) {
    for (CGraphStyleComboBox* combo : {static_cast<CGraphStyleComboBox*>(styleCombo_),
                                       static_cast<CGraphStyleComboBox*>(weightCombo_),
                                       static_cast<CGraphStyleComboBox*>(markerCombo_)})
      combo->SetColour(textColour);
  }
}

void CGraphLinePropPage::EnableControls(bool enable) {
  // The order matters: enabling everything after the marker pass would bring the marker controls
  // back on a page without markers.
  for (QWidget* control : controls_) control->setEnabled(enable);
  if (!markers_) {
    for (QWidget* control : markerControls_) control->setEnabled(false);
  }
}

void CGraphLinePropPage::OnEntryShown(int entry) {
  const CGraphSensorPlot* e = EntryAt(entry);
  // With no entry the controls are disabled and keep their old values, which do no harm since
  // Store ignores an entry that EntryAt cannot find.
  EnableControls(e != nullptr);
  if (e == nullptr) return;
  // While this is set, OnControlChanged does nothing. A signal sent halfway through loading would
  // otherwise make Store write controls still showing the previous sensor into this one.
  loading_ = true;
  for (CGraphStyleComboBox* combo : {static_cast<CGraphStyleComboBox*>(styleCombo_),
                                     static_cast<CGraphStyleComboBox*>(weightCombo_),
                                     static_cast<CGraphStyleComboBox*>(markerCombo_)})
    combo->SetColour(e->sensorColour);
  styleCombo_->SelectData(e->lineStyle);
  weightCombo_->SelectData(e->lineWidth);
  markerCombo_->SelectData(e->markerStyle);
  sizeEdit_->SetValue(e->markerSize, 0, true);
  frequencyEdit_->SetValue(e->markerFrequency, 0, true);
  specCombo_->SelectData(e->SpecDisplay());
  aboveBox_->setChecked((e->flags & CGraphSensorPlot::kRegionAbove) != 0);
  withinBox_->setChecked((e->flags & CGraphSensorPlot::kRegionWithin) != 0);
  belowBox_->setChecked((e->flags & CGraphSensorPlot::kRegionBelow) != 0);
  aboveWell_->SetColour(e->aboveColour);
  withinWell_->SetColour(e->withinColour);
  belowWell_->SetColour(e->belowColour);
  loading_ = false;
}

void CGraphLinePropPage::Store(int entry) {
  CGraphSensorPlot* e = EntryAt(entry);
  if (e == nullptr) return;
  // Kept to tell at the end whether any value really changed.
  CGraphSensorPlot before = *e;
  // An empty or unreadable frequency keeps the entry's present one, and 0 is a valid value. The
  // size below differs: empty text and 0 both become 1, and 500 becomes 72.
  e->markerFrequency = WholeNumber(frequencyEdit_, 0, kMostFrequency, e->markerFrequency);
  // A marker has a size: nothing (or 0) is the smallest.
  e->markerSize = std::max(1, WholeNumber(sizeEdit_, 0, kLargestMarker, 1));
  e->lineStyle = static_cast<int32_t>(styleCombo_->GetSelData());
  e->lineWidth = static_cast<int32_t>(weightCombo_->GetSelData());
  e->markerStyle = static_cast<int32_t>(markerCombo_->GetSelData());
  // The old choice is cleared before the new one is put in from bit 2 upwards; without that, going
  // from 1 to 2 would leave both bits set. Choice 2 becomes 0x8. The 0xF keeps the choice to four
  // bits, so it cannot spill into higher flags.
  e->flags = static_cast<uint16_t>((e->flags & ~CGraphSensorPlot::kSpecMask) |
                                   ((static_cast<uint16_t>(specCombo_->GetSelData()) & 0xF) << 2));
  SetBit(e->flags, CGraphSensorPlot::kRegionAbove, aboveBox_->isChecked());
  SetBit(e->flags, CGraphSensorPlot::kRegionWithin, withinBox_->isChecked());
  SetBit(e->flags, CGraphSensorPlot::kRegionBelow, belowBox_->isChecked());
  e->aboveColour = aboveWell_->Colour();
  e->withinColour = withinWell_->Colour();
  e->belowColour = belowWell_->Colour();
  // The comparison comes before kUserStyle is set, as flags are part of it: setting the bit first
  // would make an untouched entry look changed. A control used without altering a value therefore
  // marks neither the entry nor the page.
  const bool changed = e->markerFrequency != before.markerFrequency || e->markerSize != before.markerSize ||
                       e->lineStyle != before.lineStyle || e->lineWidth != before.lineWidth ||
                       e->markerStyle != before.markerStyle || e->flags != before.flags ||
                       e->aboveColour != before.aboveColour || e->withinColour != before.withinColour ||
                       e->belowColour != before.belowColour;
  if (!changed) return;
  e->flags |= CGraphSensorPlot::kUserStyle;
  MarkModified();
}

void CGraphLinePropPage::OnControlChanged() {
  // Filling() covers the time the tree is being built, loading_ the time an entry is being shown.
  if (loading_ || Filling()) return;
  Store(ShownEntry());
}

bool CGraphLinePropPage::OnKillActive() {
  // Until now only the shown entry followed the controls. Here every selected entry takes all the
  // values Store reads, including those the user did not touch, but not the line colour. OnApply
  // reads only entries_, so this has to happen before it for the other selected sensors to be
  // included.
  for (QTreeWidgetItem* item : Tree()->selectedItems()) Store(EntryOf(item));
  return CColoursPropPage::OnKillActive();
}

bool CGraphLinePropPage::OnApply() {
  if (!IsModified() || view_ == nullptr) return EndApply();
  std::vector<CGraphSensorPlot>& plots = view_->Plots();
  // The graph's entries are those the page copied unless the document changed them
  // meanwhile: then only the sensors found again take their look.
  for (CGraphSensorPlot& plot : plots) {
    // Entries are matched by sensor pointer, not by position, and the first match is used. A plot
    // whose sensor is not among the copies keeps its look, and a copy without a plot is passed
    // over.
    for (const CGraphSensorPlot& entry : entries_) {
      if (entry.sensor == plot.sensor) {
        plot.TakeAppearance(entry);
        break;
      }
    }
  }
  const bool done = EndApply();
  // The view hears of the change only after its plots have taken the new look.
  view_->OnPageApplied(this);
  return done;
}
