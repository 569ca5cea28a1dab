/*
 * Builds the wizard's three pages and moves values between their controls and one
 * SYNCTRIP_SETTINGS record, which the pages point to but do not own. UpdateData(false) ends each
 * constructor and fills the controls; UpdateData(true) stores them, and only the custom page can
 * answer false to keep the user there. The type page also stores a clicked type at once, because
 * the wizard's length depends on it. The custom page sums two parts into the stored align: the
 * move held by the reading link, and the days with a time of day. Its list previews the second
 * part alone.
 */
#include "program/wizards/sync_trip_pages.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

#include "program/binding/app_settings.h"
#include "program/binding/resource_module.h"
#include "program/controls/date_time_ctrl.h"
#include "program/controls/list_ctrl.h"
#include "program/controls/mask_edit.h"
#include "program/controls/month_cal_ctrl.h"
#include "program/controls/up_down_ctrl.h"
#include "program/document/lang_text.h"
#include "program/document/logger.h"
#include "program/document/logger_selection.h"
#include "program/document_ui/document_text_ids.h"
#include "program/document_ui/reading_time_link.h"
#include "program/wizards/sync_trip_wizard.h"
#include "program/wizards/wizard_pages_common.h"
#include "program/wizards/wizard_text_ids.h"

namespace {

// Texts around the controls.
constexpr uint32_t kStrTripAdded = 63404;
constexpr uint32_t kStrTripsShown = 63405;
constexpr uint32_t kStrOffsetLabel = 63406;
constexpr uint32_t kStrDays = 63407;
constexpr uint32_t kStrSuggest = 63408;
constexpr uint32_t kStrOffsetTooFar = 63409;
constexpr uint32_t kStrSerialLabel = doctext::kSerialLabel;
constexpr uint32_t kStrDescriptionLabel = doctext::kDescriptionLabel;
// The explanation of each type: its strings from the first on, joined while they exist.
constexpr uint32_t kExplanationActualTime = 8701;
constexpr uint32_t kExplanationElapsed = 8711;
constexpr uint32_t kExplanationCustom = 8721;
constexpr int kExplanationLimit = 2048;
constexpr int kPromptLimit = 1024;

// Strings `first`, `first` + 1, ... joined while they exist, at most `limit` characters.
QString JoinedTexts(uint32_t first, uint32_t last, int limit) {
  QString text;
  // `last` is included, so 8611 to 8614 tries four strings at most. The first empty one ends the
  // text, even if a later id has a string.
  for (uint32_t id = first; id <= last; ++id) {
    const QString part = DisplayText(id);
    if (part.isEmpty()) break;
    text += part;
  }
  return text.left(limit);
}

// Without application settings a fixed pattern is used, so the custom page can still be built;
// DatePattern does the same.
std::string TimePattern() {
  CAppSettings* settings = GetAppSettings();
  return settings != nullptr ? settings->GetTimeFormatPattern(true) : "HH:mm:ss";
}

std::string DatePattern() {
  CAppSettings* settings = GetAppSettings();
  return settings != nullptr ? settings->GetDateFormatPattern() : "yyyy-MM-dd";
}

QString Text(const std::string& text) { return QString::fromStdString(text); }

QString Description(const CLogger& logger) {
  // sizeof gives the field's length only while `description` is an array; a pointer there would
  // need its length passed separately.
  return Text(LibraryText(logger.Info().description, sizeof logger.Info().description));
}

}  // namespace

// ---- CSyncTrip_Prompt ------------------------------------------------------------------

CSyncTrip_Prompt::CSyncTrip_Prompt(SYNCTRIP_SETTINGS* settings, QWidget* parent)
    : CWizardPage(kTemplate, parent), settings_(settings) {
  auto* layout = new QVBoxLayout(this);
  auto* text = new QLabel(JoinedTexts(8611, 8614, kPromptLimit), this);
  SetControlId(text, kIdText);
  text->setWordWrap(true);
  layout->addWidget(text);
  layout->addStretch(1);
  auto* box = new QCheckBox(DisplayText(wiztext::kPromptDontRemind), this);
  SetControlId(box, kIdDontRemind);
  layout->addWidget(box);
  // Has to follow SetControlId: UpdateData finds the box by its id and does nothing when it finds
  // none.
  UpdateData(false);
}

bool CSyncTrip_Prompt::UpdateData(bool save) {
  auto* box = qobject_cast<QCheckBox*>(GetDlgItem(kIdDontRemind));
  if (settings_ == nullptr || box == nullptr) return true;
  ExchangeDontRemind(box, settings_->flags, SYNCTRIP_SETTINGS::kPrompt, save);
  return true;
}

// ---- CSyncTrip_Type --------------------------------------------------------------------

CSyncTrip_Type::CSyncTrip_Type(SYNCTRIP_SETTINGS* settings, QWidget* parent)
    : CWizardPage(kTemplate, parent), settings_(settings), explanation_(new QLabel(this)) {
  auto* layout = new QVBoxLayout(this);
  const std::pair<int, int> radios[] = {{kIdActualTime, SYNCTRIP_SETTINGS::kActualTime},
                                        {kIdElapsed, SYNCTRIP_SETTINGS::kElapsed},
                                        {kIdCustom, SYNCTRIP_SETTINGS::kCustom}};
  for (const auto& [id, type] : radios) {
    auto* radio = new QRadioButton(DisplayText(static_cast<uint32_t>(id)), this);
    SetControlId(radio, id);
    // The init capture copies the type, since a C++17 lambda cannot capture a structured binding
    // by name. setChecked does not raise clicked, so filling the page in UpdateData does not run
    // OnType.
    connect(radio, &QRadioButton::clicked, this, [this, type = type] { OnType(type); });
    layout->addWidget(radio);
  }
  SetControlId(explanation_, kIdExplanation);
  explanation_->setWordWrap(true);
  explanation_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  explanation_->setFrameShape(QFrame::StyledPanel);
  explanation_->setMargin(6);
  layout->addSpacing(6);
  layout->addWidget(explanation_, 1);
  // Comes last because UpdateData looks the radios up by id and needs them to exist.
  UpdateData(false);
}

// The type field has four bits and can hold 0 to 15; kCustom and the values without a name all end
// at the custom radio.
QRadioButton* CSyncTrip_Type::Radio(int type) const {
  switch (type) {
    case SYNCTRIP_SETTINGS::kActualTime: return qobject_cast<QRadioButton*>(GetDlgItem(kIdActualTime));
    case SYNCTRIP_SETTINGS::kElapsed: return qobject_cast<QRadioButton*>(GetDlgItem(kIdElapsed));
    default: return qobject_cast<QRadioButton*>(GetDlgItem(kIdCustom));
  }
}

bool CSyncTrip_Type::UpdateData(bool save) {
  if (settings_ == nullptr) return true;
  if (!save) {
    // Any type but the two named ones is the user's own offset.
    const int type = settings_->Type();
    Radio(type)->setChecked(true);
    ShowExplanation(type);
    return true;
  }
  // A stored type without a name, say 5, was shown as the custom radio and is therefore saved as
  // kCustom.
  for (int type : {SYNCTRIP_SETTINGS::kActualTime, SYNCTRIP_SETTINGS::kElapsed, SYNCTRIP_SETTINGS::kCustom}) {
    if (Radio(type)->isChecked()) {
      settings_->SetType(type);
      break;
    }
  }
  return true;
}

void CSyncTrip_Type::OnType(int type) {
  if (settings_ == nullptr) return;
  // Stored before PostTaskComplete, because the wizard works out from the type whether the custom
  // page belongs to it.
  settings_->SetType(type);
  ShowExplanation(type);
  PostTaskComplete();
}

void CSyncTrip_Type::ShowExplanation(int type) {
  uint32_t first = 0;
  switch (type) {
    case SYNCTRIP_SETTINGS::kActualTime: first = kExplanationActualTime; break;
    case SYNCTRIP_SETTINGS::kElapsed: first = kExplanationElapsed; break;
    case SYNCTRIP_SETTINGS::kCustom: first = kExplanationCustom; break;
    default: break;
  }
  // Each type has room for ten ids, 8701 to 8710 for the actual time, and the next type's begin
  // right after. `first` + 9 keeps one explanation from running into the next; a type without a
  // name clears the label.
  explanation_->setText(first != 0 ? JoinedTexts(first, first + 9, kExplanationLimit) : QString());
}

// ---- CSyncTrip_Custom ------------------------------------------------------------------

CSyncTrip_Custom::CSyncTrip_Custom(CLogger* logger, CLoggerSelection* selection, SYNCTRIP_SETTINGS* settings,
                                   QWidget* parent)
    : CWizardPage(kTemplate, parent),
      logger_(logger),
      selection_(selection),
      settings_(settings),
      reading_(new CNumberEdit(this)),
      readingSpin_(new CUpDownCtrl(this)),
      readingTime_(new SECDateTimeCtrlEx(this)),
      link_(new CReadingTimeLink(reading_, readingSpin_, readingTime_, this)),
      list_(new CMyListCtrl(this)),
      days_(new CNumberEdit(this)),
      daysSpin_(new CUpDownCtrl(this)),
      timeOfDay_(new SECDateTimeCtrl(this)) {
  // The link was given the three reading controls in the initialiser list. Members are initialised
  // in the order of their declaration, so those controls must stay declared before link_.
  auto* layout = new QVBoxLayout(this);

  // The trip being added.
  auto* added = new QGroupBox(DisplayText(kStrTripAdded), this);
  auto* form = new QFormLayout(added);
  form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  auto* serial = new QLabel(added);
  SetControlId(serial, kIdSerial);
  auto* description = new QLabel(added);
  SetControlId(description, kIdDescription);
  form->addRow(DisplayText(kStrSerialLabel), serial);
  form->addRow(DisplayText(kStrDescriptionLabel), description);
  SetControlId(reading_, kIdReading);
  SetControlId(readingSpin_, kIdReadingSpin);
  SetControlId(readingTime_, kIdReadingTime);
  readingTime_->SetFormat(Text(DatePattern() + "  " + TimePattern()));
  auto* readingRow = new QHBoxLayout;
  readingRow->addWidget(reading_, 1);
  readingRow->addWidget(readingSpin_);
  readingRow->addWidget(new QLabel(DisplayText(doctext::kSyncAt), added));
  readingRow->addWidget(readingTime_);
  form->addRow(DisplayText(doctext::kReadingNumberLabel), readingRow);
  layout->addWidget(added);

  // The trips the document shows already.
  auto* shown = new QGroupBox(DisplayText(kStrTripsShown), this);
  auto* shownLayout = new QVBoxLayout(shown);
  SetControlId(list_, kIdList);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  // The order of the headings fixes the column numbers used elsewhere: UpdateData fills 0
  // (description), 1 (serial number) and 3 (interval), ShowFirstReadings fills 2.
  for (uint32_t heading : {14301u, 14302u, 14306u, 14307u}) list_->InsertColumn(list_->columnCount(), DisplayText(heading));
  shownLayout->addWidget(list_);
  layout->addWidget(shown, 1);

  // The further offset, in days and a time of day.
  auto* offsetRow = new QHBoxLayout;
  offsetRow->addWidget(new QLabel(DisplayText(kStrOffsetLabel), this));
  SetControlId(days_, kIdDays);
  days_->SetDecimals(0);
  days_->SetRange(kMinDays, kMaxDays);
  days_->SetAllowedClasses(CMaskEdit::kDigit | CMaskEdit::kMinus | CMaskEdit::kPlus | CMaskEdit::kControl);
  // Six characters are enough for the longest number in range, -32768.
  days_->setMaxLength(6);
  days_->setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("-888888")) + 12);
  SetControlId(daysSpin_, kIdDaysSpin);
  daysSpin_->SetBuddy(days_);
  // A step starts from the number now in the box and stops at the limits: 32767 plus 1 stays
  // 32767. Text that is no number is left alone.
  daysSpin_->m_onStep = [this](int delta) {
    double days = 0.0;
    if (days_->GetValue(days)) days_->SetValue(std::clamp(days + delta, double{kMinDays}, double{kMaxDays}), 0, true);
  };
  offsetRow->addWidget(days_);
  offsetRow->addWidget(daysSpin_);
  offsetRow->addWidget(new QLabel(DisplayText(kStrDays), this));
  SetControlId(timeOfDay_, kIdTimeOfDay);
  timeOfDay_->SetFormat(Text(TimePattern()));
  offsetRow->addWidget(timeOfDay_);
  offsetRow->addStretch(1);
  // textChanged also fires when code changes the text, so steps of the spin control refresh the
  // preview too. The reading and its time are not connected, as the preview leaves their move out.
  connect(days_, &QLineEdit::textChanged, this, [this] { ShowFirstReadings(); });
  connect(timeOfDay_, &SECDateTimeCtrl::changed, this, [this] { ShowFirstReadings(); });
  auto* suggest = new QPushButton(DisplayText(kStrSuggest), this);
  SetControlId(suggest, kIdSuggest);
  suggest->setEnabled(logger_ != nullptr && selection_ != nullptr);
  connect(suggest, &QPushButton::clicked, this, [this] { OnSuggest(); });
  offsetRow->addWidget(suggest);
  layout->addLayout(offsetRow);

  UpdateData(false);
}

void CSyncTrip_Custom::showEvent(QShowEvent* event) {
  CWizardPage::showEvent(event);
  // The list gets its real width only when the page is laid out, so the columns are sized at the
  // first show and not in the constructor. The flag keeps a later show from undoing widths the
  // user has dragged.
  if (!columnsSized_) {
    columnsSized_ = true;
    SizeColumns();
  }
}

void CSyncTrip_Custom::SizeColumns() {
  const int w = list_->viewport()->width();
  // Without remembered widths the columns take 30, 20, 30 and 20 percent: a list 500 pixels wide
  // gives 150, 100, 150 and 100.
  const int shares[] = {w * 3 / 10, w / 5, w * 3 / 10, w / 5};
  const bool remembered = settings_ != nullptr && (RememberedSyncTripSettings().flags & SYNCTRIP_SETTINGS::kColumnWidths) != 0;
  for (int i = 0; i < 4; ++i) {
    // The fallback works column by column: a stored width of 0 or less takes its share, so that no
    // column comes up invisible.
    const int stored = remembered ? RememberedSyncTripSettings().widths[i] : 0;
    list_->setColumnWidth(i, stored > 0 ? stored : shares[i]);
  }
}

bool CSyncTrip_Custom::OffsetSeconds(int64_t& seconds) const {
  double days = 0.0;
  // Cleared before the number is read, because ShowFirstReadings ignores the result and relies on
  // 0 after a failure.
  seconds = 0;
  if (days_->text().trimmed().isEmpty() || !days_->GetValue(days)) return false;
  // A fraction of a day is dropped, and the clamp comes before the cast so that the value always
  // fits.
  const auto whole = static_cast<int64_t>(std::clamp(std::trunc(days), double{kMinDays}, double{kMaxDays}));
  const CSysTime& t = timeOfDay_->GetDateTime();
  // The time of day is added even to negative days: -1 day with 06:00:00 is -86400 + 21600 =
  // -64800, a move of 18 hours back. The date in the control plays no part.
  seconds = whole * 86400 + t.wHour * 3600 + t.wMinute * 60 + t.wSecond;
  return true;
}

void CSyncTrip_Custom::OnSuggest() {
  if (logger_ == nullptr || selection_ == nullptr) return;
  int32_t offset = 0;
  // The proposed offset goes into the link whole. Days and time of day are then set to zero, so
  // that the sum made in UpdateData is not moved a second time.
  selection_->AlignStartTimes(offset, logger_);
  link_->SetOffset(offset);
  days_->SetValue(0, 0, true);
  // The time of day goes to midnight; its date stays.
  CSysTime midnight = timeOfDay_->GetDateTime();
  midnight.wHour = midnight.wMinute = midnight.wSecond = midnight.wMilliseconds = 0;
  timeOfDay_->SetDateTime(midnight);
  ShowFirstReadings();
}

std::vector<const CLogger*> CSyncTrip_Custom::ListedLoggers() const {
  std::vector<const CLogger*> listed;
  // Entries without a logger are skipped, so a row number is an index into this result and not
  // into the selection. UpdateData and ShowFirstReadings both go through here to keep the two in
  // step.
  for (int i = 0; selection_ != nullptr && i < selection_->Count(); ++i) {
    if (const CLogger* other = selection_->At(i)->logger) listed.push_back(other);
  }
  return listed;
}

void CSyncTrip_Custom::ShowFirstReadings() {
  // A day count that is no number moves nothing.
  int64_t offset = 0;
  OffsetSeconds(offset);
  const std::vector<const CLogger*> listed = ListedLoggers();
  // Both bounds are needed: the change signals can run this while UpdateData has not yet filled
  // the list, when there are loggers but no rows.
  for (int row = 0; row < list_->GetItemCount() && row < static_cast<int>(listed.size()); ++row) {
    CSysTime first(listed[static_cast<size_t>(row)]->GetLocalFirstReadingTime());
    first.AddSeconds64(offset);
    list_->SetItemText(row, 2, Text(FormatDateTime(first, true)));
  }
}

bool CSyncTrip_Custom::UpdateData(bool save) {
  if (settings_ == nullptr || logger_ == nullptr) return true;
  if (!save) {
    if (auto* serial = qobject_cast<QLabel*>(GetDlgItem(kIdSerial))) serial->setText(Text(logger_->GetSerialNumberText()));
    if (auto* description = qobject_cast<QLabel*>(GetDlgItem(kIdDescription))) description->setText(Description(*logger_));
    // The date is arbitrary, as OffsetSeconds reads only hours, minutes and seconds; midnight
    // makes this part 0.
    timeOfDay_->SetDateTime(CSysTime(2000, 1, 1));
    days_->SetValue(0, 0, true);
    list_->DeleteAllItems();
    CAppSettings* appSettings = GetAppSettings();
    for (const CLogger* other : ListedLoggers()) {
      const QIcon icon = appSettings != nullptr ? appSettings->m_productImages.Icon(
                                                      appSettings->m_productImages.GetProductImageIndex(other->ProductType()))
                                                : QIcon();
      const int row = list_->InsertItem(list_->GetItemCount(), Description(*other), icon);
      list_->SetItemText(row, 1, Text(other->GetSerialNumberText()));
      list_->SetItemText(row, 3, Text(FormatIntervalText(other->Interval(), true)));
    }
    ShowFirstReadings();
    // A trip without readings is passed with interval 0; one with readings gets at least 1, even
    // if its logger reports 0.
    link_->SetTrip(logger_->GetLocalFirstReadingTime(), logger_->ReadingCount() > 0 ? std::max<uint32_t>(logger_->Interval(), 1) : 0);
    // The stored align comes back through the link alone. An earlier split is not restored: one
    // day plus an hour returns as a move of 90000 seconds with the days at 0.
    link_->SetOffset(settings_->align);
    return true;
  }

  int64_t offset = 0;
  // Without a number of days the page can still be left; align and the remembered widths stay as
  // they were.
  if (!OffsetSeconds(offset)) return true;
  int64_t align = 0;
  // With no trips to line up against, the stored align becomes 0.
  if (selection_ != nullptr && !selection_->IsEmpty()) {
    // Summed in 64 bits, because 32767 days alone are 2831068800 seconds, more than an int32_t
    // holds. When the check fails, the settings are still untouched.
    align = offset + link_->Offset();
    if (align < std::numeric_limits<int32_t>::min() || align > std::numeric_limits<int32_t>::max()) {
      ShowMessage(DisplayText(kStrOffsetTooFar), fw::MsgIcon::Exclamation);
      days_->setFocus();
      return false;
    }
  }
  settings_->align = static_cast<int32_t>(align);
  // The widths go straight to the remembered record, not to the wizard's copy. kChanged makes
  // SaveSyncTripSettings write them even when type and align are the same as before.
  SYNCTRIP_SETTINGS& remembered = RememberedSyncTripSettings();
  for (int i = 0; i < 4; ++i) remembered.widths[i] = list_->columnWidth(i);
  remembered.flags |= SYNCTRIP_SETTINGS::kColumnWidths | SYNCTRIP_SETTINGS::kChanged;
  return true;
}
