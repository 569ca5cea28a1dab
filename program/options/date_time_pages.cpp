/*
 * Lets the user pick a date picture, a time picture and a time zone. The two picture pages share
 * CPatternPropPage, whose radios and edit call UpdateSample on user input; that asks the
 * subclass's MakeSample for text built from the controls as they stand. Choices pass from the
 * settings into members in OnInitDialog, to the controls in LoadControls, back in SaveControls and
 * out in OnApply. The time zone page reads its settings in the constructor instead, so that
 * SetZone can replace them before the page opens, and its OnApply also sends the choice to views.
 */
#include "program/options/date_time_pages.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cstring>

#include "platform/clock.h"
#include "platform/win_format.h"
#include "program/document/brenic_doc.h"
#include "program/document/time_zone_list.h"
#include "program/graph/graph_view.h"
#include "program/options/options_text_ids.h"
#include "program/binding/app_settings.h"
#include "program/controls/list_ctrl.h"
#include "program/controls/check_states.h"
#include "program/binding/locale_formats.h"
#include "program/binding/resource_module.h"

namespace {

// Gives the locale of the settings, or US English when there are none. The fallback is built once,
// on the first call, and lives until the program ends, so returning a reference to it is sound.
const LocaleInfo& Locale() {
  static const LocaleInfo english = [] {
    LocaleInfo info;
    info.names = plat::EnglishUsLocaleData();
    return info;
  }();
  const CAppSettings* settings = GetAppSettings();
  return settings != nullptr ? settings->m_localeInfo : english;
}

QLabel* MakeSampleBox(QWidget* parent, int id) {
  auto* sample = new QLabel(parent);
  sample->setObjectName(QString::number(id));
  sample->setFrameShape(QFrame::StyledPanel);
  sample->setFrameShadow(QFrame::Sunken);
  sample->setAlignment(Qt::AlignCenter);
  // Plain text keeps the label from reading markup in a typed picture: <b> is shown as typed and
  // does not turn the sample bold.
  sample->setTextFormat(Qt::PlainText);
  sample->setMinimumHeight(sample->fontMetrics().height() * 2);
  return sample;
}

// Stores the text as UTF-8 and fills the rest of the field with zeros, so nothing of a longer
// earlier picture remains. At most size - 1 bytes are copied, which leaves a closing zero: a field
// of 10 takes 9. The size must not be 0, or size - 1 would wrap round.
void CopyPattern(char* field, size_t size, const QString& text) {
  const std::string bytes = text.toStdString();
  std::memset(field, 0, size);
  std::memcpy(field, bytes.data(), std::min(bytes.size(), size - 1));
}

}  // namespace

// ---- Date and Time pages --------------------------------------------------------------

CPatternPropPage::CPatternPropPage(uint32_t templateId, uint32_t captionId, uint32_t groupId,
                                   std::initializer_list<Radio> fixed, int customId, int editId, int sampleId)
    : COptionPage(templateId, captionId),
      customRadio_(Named(new QRadioButton(DisplayText(optstr::kCustom), this), customId)),
      patternEdit_(Named(new QLineEdit(this), editId)),
      sample_(MakeSampleBox(this, sampleId)) {
  auto* group = new QButtonGroup(this);
  auto* box = new QGroupBox(DisplayText(groupId), this);
  auto* inner = new QVBoxLayout(box);
  for (const Radio& radio : fixed) {
    auto* button = Named(new QRadioButton(DisplayText(radio.textId), this), radio.id);
    // Subclasses reach these buttons by index, so fixed_ has to keep the order of the list they
    // pass: on the date page 0 is short and 1 is long.
    fixed_.push_back(button);
    group->addButton(button);
    inner->addWidget(button);
    connect(button, &QRadioButton::clicked, this, [this] {
      UpdateSample();
      MarkModified();
    });
  }
  // The custom radio joins the same group as the fixed ones, so that checking one of them clears
  // the others.
  group->addButton(customRadio_);
  auto* custom = new QHBoxLayout;
  custom->addWidget(customRadio_);
  custom->addWidget(patternEdit_, 1);
  inner->addLayout(custom);
  auto* sampleBox = new QGroupBox(DisplayText(optstr::kSample), this);
  auto* sampleLayout = new QVBoxLayout(sampleBox);
  sampleLayout->addWidget(sample_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(box);
  layout->addWidget(sampleBox);
  layout->addStretch(1);

  // textEdited reports only the user's typing, not setText. ShowChoice can therefore fill the edit
  // while a fixed format is chosen without switching the page to custom or marking it modified.
  connect(patternEdit_, &QLineEdit::textEdited, this, [this] {
    customRadio_->setChecked(true);
    UpdateSample();
    MarkModified();
  });
  connect(customRadio_, &QRadioButton::clicked, this, [this] { OnCustomClicked(); });
}

bool CPatternPropPage::OnInitDialog() {
  const bool done = COptionPage::OnInitDialog();
  patternEdit_->setMaxLength(kPatternLength);
  return done;
}

// Puts the focus in the edit so that the user can type at once. busy_ turns away a nested call
// that arrives while the focus and the radio are being changed.
void CPatternPropPage::OnCustomClicked() {
  if (busy_) return;
  busy_ = true;
  patternEdit_->setFocus(Qt::OtherFocusReason);
  customRadio_->setChecked(true);
  UpdateSample();
  MarkModified();
  busy_ = false;
}

// With kPatternLength at 128, the first 127 characters are used.
std::string CPatternPropPage::TypedPattern() const {
  return patternEdit_->text().left(kPatternLength - 1).toStdString();
}

// The order matters: the sample is made from the edit and the radios, so both must be set before
// UpdateSample runs.
void CPatternPropPage::ShowChoice(QRadioButton* radio) {
  patternEdit_->setText(pattern_);
  radio->setChecked(true);
  UpdateSample();
}

void CPatternPropPage::UpdateSample() { sample_->setText(MakeSample()); }

COptionsDatePropPage::COptionsDatePropPage()
    : CPatternPropPage(kTemplate, optstr::kDateCaption, optstr::kDateFormat,
                       {{kShortRadio, optstr::kShortDate}, {kLongRadio, optstr::kLongDate}}, kCustomRadio,
                       kPatternEdit, kSample) {}

bool COptionsDatePropPage::OnInitDialog() {
  if (const CAppSettings* settings = GetAppSettings()) {
    pattern_ = QString::fromUtf8(settings->m_szCustomDateFormat);
    choice_ = settings->m_dwDateFormat;
  }
  return CPatternPropPage::OnInitDialog();
}

// The short bit is tested first and wins if both bits are set; with neither bit set the custom
// picture is chosen.
void COptionsDatePropPage::LoadControls() {
  if ((choice_ & kDateChoiceShort) != 0) {
    ShowChoice(fixed_[0]);
  } else if ((choice_ & kDateChoiceLong) != 0) {
    ShowChoice(fixed_[1]);
  } else {
    ShowChoice(customRadio_);
  }
}

// The typed picture is kept even when a fixed format is chosen, so it is still in the edit when
// the user comes back to custom.
bool COptionsDatePropPage::SaveControls() {
  choice_ = fixed_[0]->isChecked() ? kDateChoiceShort : fixed_[1]->isChecked() ? kDateChoiceLong : kDateChoiceCustom;
  pattern_ = patternEdit_->text();
  return true;
}

// Reads the radios rather than choice_, which changes only in SaveControls, so the sample follows
// each click. The typed picture is handed over only for the custom choice. If formatting yields no
// text, the sample is blank.
QString COptionsDatePropPage::MakeSample() const {
  const LocaleInfo& locale = Locale();
  uint32_t choice = kDateChoiceCustom;
  if (fixed_[0]->isChecked()) choice = kDateChoiceShort;
  if (fixed_[1]->isChecked()) choice = kDateChoiceLong;
  const std::string picture = GetDateFormatPattern(choice, choice == kDateChoiceCustom ? TypedPattern() : std::string(), locale);
  const std::optional<std::string> text = plat::FormatDate(plat::LocalNow(), picture, locale.names);
  return text ? QString::fromStdString(*text) : QString();
}

// BuildDateSample comes after the choice and the picture are stored, so that it runs with the new
// values in place.
bool COptionsDatePropPage::OnApply() {
  if (CAppSettings* settings = GetAppSettings()) {
    settings->m_dwDateFormat = choice_;
    CopyPattern(settings->m_szCustomDateFormat, sizeof settings->m_szCustomDateFormat, pattern_);
    settings->m_wFlags |= CAppSettings::kChanged;
    settings->BuildDateSample();
  }
  return EndApply();
}

COptionsTimePropPage::COptionsTimePropPage()
    : CPatternPropPage(kTemplate, optstr::kTimeCaption, optstr::kTimeFormat, {{kDefaultRadio, optstr::kDefaultTime}},
                       kCustomRadio, kPatternEdit, kSample) {}

bool COptionsTimePropPage::OnInitDialog() {
  if (const CAppSettings* settings = GetAppSettings()) {
    pattern_ = QString::fromUtf8(settings->m_szCustomTimeFormat);
    choice_ = settings->m_dwTimeFormat;
  }
  return CPatternPropPage::OnInitDialog();
}

// There is a single fixed format here, so one bit decides: set means custom, clear means the
// default format.
void COptionsTimePropPage::LoadControls() {
  ShowChoice((choice_ & kTimeChoiceCustom) != 0 ? customRadio_ : fixed_[0]);
}

bool COptionsTimePropPage::SaveControls() {
  choice_ = fixed_[0]->isChecked() ? 0 : kTimeChoiceCustom;
  pattern_ = patternEdit_->text();
  return true;
}

// Works like the date page's sample: it goes by the radio as shown now, leaves the typed picture
// out for the default format, and is blank if formatting fails.
QString COptionsTimePropPage::MakeSample() const {
  const LocaleInfo& locale = Locale();
  const bool custom = !fixed_[0]->isChecked();
  const std::string picture =
      GetTimeFormatPattern(custom ? kTimeChoiceCustom : 0, custom ? TypedPattern() : std::string(), true, locale);
  const std::optional<std::string> text = plat::FormatTime(plat::LocalNow(), picture, locale.names);
  return text ? QString::fromStdString(*text) : QString();
}

bool COptionsTimePropPage::OnApply() {
  if (CAppSettings* settings = GetAppSettings()) {
    settings->m_dwTimeFormat = choice_;
    CopyPattern(settings->m_szCustomTimeFormat, sizeof settings->m_szCustomTimeFormat, pattern_);
    settings->m_wFlags |= CAppSettings::kChanged;
    settings->BuildTimeSample();
  }
  return EndApply();
}

// ---- Time Zone page -------------------------------------------------------------------

COptionsTimeZonePropPage::COptionsTimeZonePropPage(QWidget* owner, CBrenicDoc* document)
    : COptionPage(kTemplate, optstr::kTimeZoneCaption),
      list_(Named(new CCheckListCtrl(this), kZoneList)),
      daylightBox_(Named(new QCheckBox(DisplayText(optstr::kUseDaylight), this), kDaylightBox)),
      defaultBox_(Named(new QCheckBox(DisplayText(optstr::kSetAsDefault), this), kSetAsDefaultBox)),
      updateAllBox_(Named(new QCheckBox(DisplayText(optstr::kUpdateAll), this), kUpdateAllBox)),
      owner_(owner),
      document_(document) {
  // Without a view and a document the page edits the program's own settings. This bit later
  // decides where OnApply writes and whom it tells.
  if (owner == nullptr && document == nullptr) state_ |= kOptionsMode;
  if (const CAppSettings* settings = GetAppSettings()) {
    if ((settings->m_wFlags & CAppSettings::kUseDaylightTime) != 0) state_ |= kDaylight;
    zoneIndex_ = settings->m_nTimeZoneIndex;
  }
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  auto* intro = new QLabel(DisplayText(optstr::kTimeZoneIntro), this);
  intro->setWordWrap(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(intro);
  layout->addWidget(list_, 1);
  layout->addWidget(daylightBox_);
  layout->addWidget(defaultBox_);
  layout->addWidget(updateAllBox_);

  // The handler works with row numbers; a missing item comes through as -1, for instance as the
  // previous row of the first selection.
  connect(list_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current, QTreeWidgetItem* previous) {
    OnCurrentRowChanged(list_->indexOfTopLevelItem(current), list_->indexOfTopLevelItem(previous));
  });
  for (QCheckBox* box : {daylightBox_, defaultBox_, updateAllBox_})
    connect(box, &QCheckBox::clicked, this, [this] { MarkModified(); });
}

// Changes only the members, not the controls, so it has to be called before LoadControls to be
// seen. The other state bits are kept.
void COptionsTimeZonePropPage::SetZone(int index, bool daylight) {
  zoneIndex_ = index;
  state_ = static_cast<uint8_t>(daylight ? state_ | kDaylight : state_ & ~kDaylight);
}

// Also answers false when there is no zone list or the index lies outside it, so callers can pass
// a stored index unchecked.
bool COptionsTimeZonePropPage::ZoneHasDaylight(int zone) const {
  const CTimeZoneList* zones = GetTimeZoneList();
  return zones != nullptr && zone >= 0 && zone < zones->Count() && zones->HasDaylightTime(zone);
}

bool COptionsTimeZonePropPage::OnInitDialog() {
  list_->DeleteAllItems();
  list_->InsertColumn(0, QStringLiteral("TimeZones"));
  list_->setHeaderHidden(true);
  if (const CTimeZoneList* zones = GetTimeZoneList()) {
    for (int i = 0; i < zones->Count(); ++i) {
      const int row = list_->InsertItem(list_->GetItemCount(), QString::fromStdString(zones->DisplayText(i)));
      // The item data is the index in the zone list, the same number that zoneIndex_ and the
      // settings hold.
      list_->SetItemData(row, i);
      list_->SetCheckState(row, kCheckUnchecked);
    }
  }
  // Making a zone the default is a choice only on a graph's sheet; in the option sheet OnApply
  // stores the zone in the settings anyway.
  defaultBox_->setVisible(owner_ != nullptr || document_ != nullptr);
  updateAllBox_->setVisible(false);
  return COptionPage::OnInitDialog();
}

// If no row carries zoneIndex_, no zone is checked here and the index stays as it was. Making the
// row current also runs OnCurrentRowChanged, which enables or disables the daylight box for that
// zone.
void COptionsTimeZonePropPage::LoadControls() {
  for (int row = 0; row < list_->GetItemCount(); ++row) {
    if (list_->GetItemData(row) != zoneIndex_) continue;
    list_->SetCheckState(row, kCheckChecked);
    list_->setCurrentItem(list_->GetItem(row));
    list_->EnsureVisible(row);
    break;
  }
  daylightBox_->setChecked((state_ & kDaylight) != 0);
  defaultBox_->setChecked((state_ & kSetAsDefault) != 0);
}

// With no checked row the earlier zone is kept. Daylight time is stored only if the chosen zone
// has it, so a tick left in a disabled box counts as off: state 0x06 then becomes 0x02, the
// options bit alone.
bool COptionsTimeZonePropPage::SaveControls() {
  const int checked = list_->FindNextWithState(0, kCheckChecked);
  if (checked >= 0) zoneIndex_ = static_cast<int>(list_->GetItemData(checked));
  const bool daylight = daylightBox_->isChecked() && ZoneHasDaylight(zoneIndex_);
  state_ = static_cast<uint8_t>(daylight ? state_ | kDaylight : state_ & ~kDaylight);
  state_ = static_cast<uint8_t>(defaultBox_->isChecked() ? state_ | kSetAsDefault : state_ & ~kSetAsDefault);
  return true;
}

// Keeps the check mark on the current row: it leaves the previous row and goes to the new one.
// When no row is current any more, only the old mark is removed and the page is not marked as
// modified.
void COptionsTimeZonePropPage::OnCurrentRowChanged(int current, int previous) {
  if (previous >= 0) list_->SetCheckState(previous, kCheckUnchecked);
  if (current < 0) return;
  MarkModified();
  list_->SetCheckState(current, kCheckChecked);
  daylightBox_->setEnabled(ZoneHasDaylight(static_cast<int>(list_->GetItemData(current))));
}

intptr_t COptionsTimeZonePropPage::OnNotify(NotifyRecord& record) {
  if (record.controlId != kZoneList) return 0;
  switch (record.code) {
    case kNotifyListChecking:
      // Checking a zone chooses it: the selection moves there and checks it.
      list_->setCurrentItem(list_->GetItem(record.item));
      // Moving the selection has set the mark through OnCurrentRowChanged, so the list's own
      // change is refused.
      return 1;
    case kNotifyListUnchecking:
      return 1;  // a zone is unchecked only by choosing another
    default:
      return 0;
  }
}

// An unmodified page writes nothing and tells no one. Otherwise the settings change only in the
// option sheet or when the zone is to be the default; a graph's sheet without that tick leaves
// them alone.
bool COptionsTimeZonePropPage::OnApply() {
  if (!IsModified()) return EndApply();
  CAppSettings* settings = GetAppSettings();
  if (settings != nullptr && ((state_ & kSetAsDefault) != 0 || (state_ & kOptionsMode) != 0)) {
    settings->m_nTimeZoneIndex = zoneIndex_;
    if ((state_ & kDaylight) != 0) {
      settings->m_wFlags |= CAppSettings::kUseDaylightTime;
    } else {
      settings->m_wFlags = static_cast<uint16_t>(settings->m_wFlags & ~CAppSettings::kUseDaylightTime);
    }
    settings->m_wFlags |= CAppSettings::kChanged;
  }
  CDocViewInfo info;
  // The cast selects the CTimeZoneChoice base, whose address can differ from the page's own as it
  // is the second base class. info is a local, so receivers may use it only during the call.
  info.pointer = static_cast<CTimeZoneChoice*>(this);
  if ((state_ & kOptionsMode) != 0) NotifyAllDocuments(nullptr, hint::kTimeZonePage, &info);
  // The cast gives null for a null owner or one that is not a graph view, so in the option sheet
  // this step is skipped and the documents are told above instead.
  if (auto* view = dynamic_cast<CGraphView*>(owner_)) view->OnUpdateHint(nullptr, hint::kTimeZonePage, &info);
  return EndApply();
}
