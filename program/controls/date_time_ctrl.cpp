/*
 * Shows a date and time as a row of text tokens and edits the one at current_. Typed digits gather
 * in typed_ until EndFieldEdit hands them to ApplyNumber, while Up and Down go through
 * StepCurrent. Both build a candidate for TakeValue, or for TakePartial when a date part is edited
 * in partial-date mode, which check it, store it and emit changed(). Painting, hit testing and
 * DisplayText share the strings from TokenTexts. Because current_ indexes tokens_, it has to be
 * chosen again when the tokens or the locks change. The derived control adds a pop-up calendar
 * whose pick takes the same two paths.
 */
#include "program/controls/date_time_ctrl.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleOptionComboBox>
#include <QStylePainter>

#include <algorithm>

#include "platform/clock.h"
#include "program/binding/app_settings.h"
#include "program/controls/month_cal_ctrl.h"

namespace {

// Without application settings the names come from a US English table, built once and kept for the
// life of the program, so the returned reference stays good in that case.
const plat::WinLocaleData& LocaleNames() {
  static const plat::WinLocaleData english = plat::EnglishUsLocaleData();
  const CAppSettings* settings = GetAppSettings();
  return settings != nullptr ? settings->m_localeInfo.names : english;
}

// The day of the week is left out, since it follows from the date and a candidate may carry a
// stale one.
bool SameTime(const plat::SYSTEMTIME& a, const plat::SYSTEMTIME& b) {
  return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay && a.wHour == b.wHour &&
         a.wMinute == b.wMinute && a.wSecond == b.wSecond && a.wMilliseconds == b.wMilliseconds;
}

// The largest number a numeric field takes while its digits are typed.
int FieldMaximum(const DtToken& token) {
  switch (token.field) {
    case DtField::kDay: return 31;
    case DtField::kMonth: return 12;
    // A year typed with two digits stops at 99; its century is added later, in ApplyNumber or
    // SetFieldNumber.
    case DtField::kYear: return TypedDigits(token) == 2 ? 99 : 9999;
    case DtField::kHour12: return 12;
    case DtField::kHour24: return 23;
    default: return 59;
  }
}

// Fields other than year, month and day give 0, the same answer as a part that is not set.
int PartOf(const SECDateTimeCtrl::PartialDate& date, DtField field) {
  switch (field) {
    case DtField::kYear: return date.year;
    case DtField::kMonth: return date.month;
    case DtField::kDay: return date.day;
    default: return 0;
  }
}

void SetPart(SECDateTimeCtrl::PartialDate& date, DtField field, int value) {
  switch (field) {
    case DtField::kYear: date.year = value; break;
    case DtField::kMonth: date.month = value; break;
    case DtField::kDay: date.day = value; break;
    default: break;
  }
}

}  // namespace

// ---- SECDateTimeCtrl ----------------------------------------------------------------

SECDateTimeCtrl::SECDateTimeCtrl(QWidget* parent)
    : QWidget(parent),
      minimum_(plat::kMinSystemTimeYear, 1, 1),
      maximum_(plat::kMaxSystemTimeYear, 12, 31, 23, 59, 59, 999) {
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled, false);
  plat::SYSTEMTIME now = plat::LocalNow();
  // The value starts at a whole second, as milliseconds have no field of their own.
  now.wMilliseconds = 0;
  value_ = CSysTime(now);
  SetFormat(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

// Digits still being typed are dropped, not applied, because they belong to a token of the old
// picture. The current field is chosen again for the same reason: its index may not exist in the
// new list.
void SECDateTimeCtrl::SetFormat(const QString& picture) {
  picture_ = picture;
  tokens_ = ParseDateTimePicture(picture.toStdString());
  dayInPicture_ = PictureHasDayNumber(tokens_);
  typed_.clear();
  current_ = FirstEditable();
  updateGeometry();
  update();
}

int SECDateTimeCtrl::FirstEditable() const {
  for (size_t i = 0; i < tokens_.size(); ++i) {
    if (IsEditableField(tokens_[i].field, lockMask_)) return static_cast<int>(i);
  }
  return -1;
}

// The route for the owner, not the user: it skips OnChanging, leaves the modified flag alone and
// emits no signal. Unfinished typing is discarded.
bool SECDateTimeCtrl::SetDateTime(const plat::SYSTEMTIME& value) {
  if (!plat::IsValidSystemTime(value) || !InRange(value)) return false;
  value_ = CSysTime(value);
  typed_.clear();
  update();
  return true;
}

// The stored value is not compared with the new ends; the range acts on values offered from here
// on.
void SECDateTimeCtrl::SetRange(const plat::SYSTEMTIME& minimum, const plat::SYSTEMTIME& maximum) {
  minimum_ = CSysTime(minimum);
  maximum_ = CSysTime(maximum);
}

bool SECDateTimeCtrl::InRange(const plat::SYSTEMTIME& value) const {
  const CSysTime v(value);
  // Each test asks for strictly before, so a value equal to either end is in the range.
  return v.IsBefore(minimum_) == 0 && maximum_.IsBefore(v) == 0;
}

void SECDateTimeCtrl::SetNoEditFields(uint32_t mask) {
  lockMask_ = mask;
  // Typing goes on undisturbed when the current field stays editable. If it has become locked, its
  // digits are dropped and the first editable field takes over; with none left, current_ is -1.
  if (current_ < 0 || !IsEditableField(tokens_[static_cast<size_t>(current_)].field, lockMask_)) {
    typed_.clear();
    current_ = FirstEditable();
  }
  update();
}

void SECDateTimeCtrl::SetPartialDateMode(bool on) {
  partialMode_ = on;
  update();
}

void SECDateTimeCtrl::SetPartialDate(const PartialDate& date) {
  partial_ = date;
  update();
}

bool SECDateTimeCtrl::OnChanging(const CSysTime& /*candidate*/) { return true; }

bool SECDateTimeCtrl::TakeValue(const plat::SYSTEMTIME& candidate) {
  // An unchanged value also returns false, so a caller that does not want to treat it as a refusal
  // has to compare first, as ApplyNumber does.
  if (!plat::IsValidSystemTime(candidate) || SameTime(candidate, value_) || !InRange(candidate)) return false;
  const CSysTime next(candidate);
  if (!OnChanging(next)) return false;
  // The value and the flag are set before the signal goes out, so that a slot reading the control
  // sees the new state.
  value_ = next;
  modified_ = true;
  update();
  emit changed();
  return true;
}

// Checks as much as the set parts allow. A year alone is compared with the years of the range; a
// whole date is tested together with the time of day in value_. With 14:30 in value_, the parts
// 2024, 5 and 6 are tested as 6 May 2024 14:30.
bool SECDateTimeCtrl::TakePartial(const PartialDate& candidate) {
  if (candidate == partial_) return false;
  if (candidate.year != 0 && (candidate.year < minimum_.wYear || candidate.year > maximum_.wYear)) return false;
  plat::SYSTEMTIME date = value_;
  if (candidate.year != 0) date.wYear = static_cast<plat::WORD>(candidate.year);
  if (candidate.month != 0) date.wMonth = static_cast<plat::WORD>(candidate.month);
  if (candidate.day != 0) date.wDay = static_cast<plat::WORD>(candidate.day);
  // A partial date that is a whole date is held to the range and the change check.
  if (candidate.year != 0 && candidate.month != 0 && candidate.day != 0) {
    if (!plat::IsValidSystemTime(date) || !InRange(date) || !OnChanging(CSysTime(date))) return false;
  }
  partial_ = candidate;
  modified_ = true;
  update();
  emit changed();
  return true;
}

bool SECDateTimeCtrl::IsFieldChanging(DtField field) const {
  return !typed_.isEmpty() && current_ >= 0 && tokens_[static_cast<size_t>(current_)].field == field;
}

// Does nothing when no digits are waiting, so it can be called before any move, step or loss of
// focus.
void SECDateTimeCtrl::EndFieldEdit() {
  if (typed_.isEmpty() || current_ < 0) return;
  const int number = typed_.toInt();
  // The digits are cleared before the number is applied, because ApplyNumber can emit changed()
  // and TokenText would still show the typed text to a slot. It also means a refused number falls
  // back to the old text.
  typed_.clear();
  ApplyNumber(current_, number);
  update();
}

void SECDateTimeCtrl::ApplyNumber(int tokenIndex, int number) {
  const DtToken& token = tokens_[static_cast<size_t>(tokenIndex)];
  bool taken = false;
  if (partialMode_ && IsDateField(token.field)) {
    bool fits = number >= 1 && number <= FieldMaximum(token);
    if (token.field == DtField::kYear) {
      if (TypedDigits(token) == 2) {
        // A two-digit year takes the century of the year already set, or of today when none is.
        // With 1998 set, typing 24 gives 1900 + 24 = 1924.
        const int base = partial_.year != 0 ? partial_.year : plat::LocalNow().wYear;
        number += base / 100 * 100;
      }
      // This replaces the first test for years, so a typed 00, which fails the lower limit of 1,
      // can still become a year such as 2000.
      fits = number >= plat::kMinSystemTimeYear && number <= plat::kMaxSystemTimeYear;
    }
    if (fits) {
      PartialDate candidate = partial_;
      SetPart(candidate, token.field, number);
      // Typing the number that is already there counts as taken; TakePartial would return false
      // for it and cause a beep.
      taken = candidate == partial_ || TakePartial(candidate);
    }
  } else {
    plat::SYSTEMTIME candidate = value_;
    // SetFieldNumber has to run first, since it fills the candidate that the two tests after it
    // look at.
    taken = SetFieldNumber(candidate, token, number) && (SameTime(candidate, value_) || TakeValue(candidate));
  }
  if (!taken) QApplication::beep();
}

QString SECDateTimeCtrl::TokenText(int index) const {
  const DtToken& token = tokens_[static_cast<size_t>(index)];
  if (token.field == DtField::kLiteral) return QString::fromStdString(token.picture);
  if (index == current_ && !typed_.isEmpty()) return typed_;
  if (partialMode_ && (IsDateField(token.field) || token.field == DtField::kDayName)) {
    plat::SYSTEMTIME sample{};
    sample.wYear = static_cast<plat::WORD>(partial_.year != 0 ? partial_.year : 2000);
    sample.wMonth = static_cast<plat::WORD>(partial_.month != 0 ? partial_.month : 1);
    sample.wDay = static_cast<plat::WORD>(partial_.day != 0 ? partial_.day : 1);
    // A day name depends on the whole date, so it needs all three parts; the other fields need
    // just their own.
    const bool set = token.field == DtField::kDayName ? partial_.year != 0 && partial_.month != 0 && partial_.day != 0
                                                        : PartOf(partial_, token.field) != 0;
    if (!set || !plat::IsValidSystemTime(sample)) {
      // An unset numeric part shows as many dashes as its picture has letters, but at least two:
      // "yyyy" gives four and "d" gives two. Names get three.
      return QString(IsNumericField(token) ? std::max<int>(2, static_cast<int>(token.picture.size())) : 3, u'-');
    }
    return QString::fromStdString(FieldText(token, sample, LocaleNames(), dayInPicture_));
  }
  return QString::fromStdString(FieldText(token, value_, LocaleNames(), dayInPicture_));
}

std::vector<QString> SECDateTimeCtrl::TokenTexts() const {
  std::vector<QString> texts;
  for (size_t i = 0; i < tokens_.size(); ++i) texts.push_back(TokenText(static_cast<int>(i)));
  return texts;
}

QString SECDateTimeCtrl::DisplayText() const {
  QString text;
  for (const QString& part : TokenTexts()) text += part;
  return text;
}

// Refuses literals, day names, locked fields and the -1 that TokenAt returns for a miss.
bool SECDateTimeCtrl::SelectField(int tokenIndex) {
  if (tokenIndex < 0 || tokenIndex >= static_cast<int>(tokens_.size()) ||
      !IsEditableField(tokens_[static_cast<size_t>(tokenIndex)].field, lockMask_)) {
    return false;
  }
  // The typing must end while current_ still points at the old field, or the digits would go into
  // the new one. Selecting the same field again keeps them.
  if (tokenIndex != current_) EndFieldEdit();
  current_ = tokenIndex;
  update();
  return true;
}

void SECDateTimeCtrl::MoveField(int direction) {
  EndFieldEdit();
  // Literals and locked fields are stepped over. There is no wrap: past the last editable field in
  // that direction, the current one stays.
  for (int i = current_ + direction; i >= 0 && i < static_cast<int>(tokens_.size()); i += direction) {
    if (IsEditableField(tokens_[static_cast<size_t>(i)].field, lockMask_)) {
      current_ = i;
      break;
    }
  }
  update();
}

void SECDateTimeCtrl::StepCurrent(int delta) {
  EndFieldEdit();
  if (current_ < 0) return;
  const DtField field = tokens_[static_cast<size_t>(current_)].field;
  bool taken = false;
  if (partialMode_ && IsDateField(field)) {
    const plat::SYSTEMTIME today = plat::LocalNow();
    PartialDate candidate = partial_;
    int part = PartOf(partial_, field);
    if (part == 0) {
      // The first step on an unset part brings in today's part and ignores the direction.
      part = field == DtField::kYear ? today.wYear : field == DtField::kMonth ? today.wMonth : today.wDay;
    } else if (field == DtField::kYear) {
      part += delta;
    } else {
      const int high = field == DtField::kMonth ? 12 : 31;
      // Months and days wrap inside their span. Adding high once more is needed because the
      // remainder of a negative number is negative: month 1 stepped down gives (-1 % 12 + 12) % 12
      // + 1 = 12.
      part = ((part - 1 + delta) % high + high) % high + 1;
    }
    SetPart(candidate, field, part);
    taken = TakePartial(candidate);
  } else {
    taken = TakeValue(StepField(value_, field, delta));
  }
  if (!taken) QApplication::beep();
}

void SECDateTimeCtrl::TypeDigit(int digit) {
  if (current_ < 0) return;
  const DtToken& token = tokens_[static_cast<size_t>(current_)];
  if (!IsNumericField(token)) {
    QApplication::beep();
    return;
  }
  typed_ += QChar(u'0' + digit);
  const int number = typed_.toInt();
  // The field ends once it is full or once no further digit could fit. For a day, 4 ends it at
  // once, as 40 is above 31, while 3 waits, as 30 is not. The cursor then moves to the next
  // editable field, if there is one.
  if (typed_.size() >= TypedDigits(token) || number * 10 > FieldMaximum(token)) {
    EndFieldEdit();
    MoveField(+1);
    return;
  }
  update();
}

void SECDateTimeCtrl::ClearCurrentPart() {
  if (current_ < 0) return;
  const DtField field = tokens_[static_cast<size_t>(current_)].field;
  // Outside partial-date mode a part cannot be unset, so the key has no effect there.
  if (!partialMode_ || !IsDateField(field) || PartOf(partial_, field) == 0) return;
  PartialDate candidate = partial_;
  SetPart(candidate, field, 0);
  // Stored directly, without TakePartial: a date missing a part is not a whole date, so the change
  // check does not apply to it.
  partial_ = candidate;
  modified_ = true;
  update();
  emit changed();
}

void SECDateTimeCtrl::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  // Tested before the switch, where Key_Down would step the field whatever the modifiers.
  if ((key == Qt::Key_Down && (event->modifiers() & Qt::AltModifier) != 0) || key == Qt::Key_F4) {
    OnDropDown();
    return;
  }
  switch (key) {
    case Qt::Key_Left: MoveField(-1); return;
    case Qt::Key_Right: MoveField(+1); return;
    case Qt::Key_Home:
      EndFieldEdit();
      current_ = FirstEditable();
      update();
      return;
    case Qt::Key_End:
      EndFieldEdit();
      for (int i = static_cast<int>(tokens_.size()) - 1; i >= 0; --i) {
        if (IsEditableField(tokens_[static_cast<size_t>(i)].field, lockMask_)) {
          current_ = i;
          break;
        }
      }
      update();
      return;
    case Qt::Key_Up: StepCurrent(+1); return;
    case Qt::Key_Down: StepCurrent(-1); return;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
      // With digits waiting, both keys take back the last one; otherwise they unset the whole
      // part.
      if (!typed_.isEmpty()) {
        typed_.chop(1);
        update();
      } else {
        ClearCurrentPart();
      }
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      EndFieldEdit();
      event->ignore();  // the dialog's default button
      return;
    default: break;
  }
  const QString text = event->text();
  if (text.size() == 1 && text[0].isDigit()) {
    TypeDigit(text[0].digitValue());
    return;
  }
  if (text.size() == 1 && text[0].isPrint() && current_ >= 0) {
    const DtToken& token = tokens_[static_cast<size_t>(current_)];
    if (token.field == DtField::kAmPm) {
      const plat::WinLocaleData& names = LocaleNames();
      const QString typed = text.toLower();
      const QString am = QString::fromStdString(names.am).toLower();
      const QString pm = QString::fromStdString(names.pm).toLower();
      const bool wantPm = !pm.isEmpty() && pm.startsWith(typed);
      const bool wantAm = !am.isEmpty() && am.startsWith(typed);
      // Steps just when the typed letter names one half of the day and the value lies in the
      // other. With AM and PM, p at 9:00 gives 21:00 and at 15:00 changes nothing. If both names
      // start with the letter, it decides nothing.
      if (wantAm != wantPm && (value_.wHour >= 12) != wantPm) StepCurrent(+1);
      return;
    }
    if (!text[0].isLetter()) {
      // A separator typed between fields moves on to the next one.
      MoveField(+1);
      return;
    }
  }
  QWidget::keyPressEvent(event);
}

void SECDateTimeCtrl::InitStyleOption(QStyleOptionComboBox* option) const {
  option->initFrom(this);
  // An editable combo box has an edit field and an arrow, the two rectangles that TextRect and
  // ButtonRect ask the style for.
  option->editable = true;
  option->frame = true;
  option->subControls = QStyle::SC_All;
  option->activeSubControls = buttonDown_ ? QStyle::SC_ComboBoxArrow : QStyle::SC_None;
  if (buttonDown_) option->state |= QStyle::State_Sunken;
}

QRect SECDateTimeCtrl::ButtonRect() const {
  QStyleOptionComboBox option;
  InitStyleOption(&option);
  return style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, this);
}

QRect SECDateTimeCtrl::TextRect() const {
  QStyleOptionComboBox option;
  InitStyleOption(&option);
  return style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
}

int SECDateTimeCtrl::TokenAt(const QPoint& point) const {
  const QFontMetrics metrics = fontMetrics();
  // The inset of 2 and the summed widths have to match paintEvent, or a click would select a
  // neighbour of the field under the mouse.
  int x = TextRect().left() + 2;
  const std::vector<QString> texts = TokenTexts();
  for (size_t i = 0; i < texts.size(); ++i) {
    const int width = metrics.horizontalAdvance(texts[i]);
    if (point.x() >= x && point.x() < x + width) return static_cast<int>(i);
    x += width;
  }
  return -1;
}

void SECDateTimeCtrl::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  setFocus(Qt::MouseFocusReason);
  const QPoint point = event->position().toPoint();
  if (ButtonRect().contains(point)) {
    // repaint() draws at once, while the flag is set; update() would paint later and miss the
    // pressed look. The flag is cleared before OnDropDown, so painting during the drop-down shows
    // the button released.
    buttonDown_ = true;
    repaint();
    buttonDown_ = false;
    OnDropDown();
    update();
    return;
  }
  SelectField(TokenAt(point));
}

void SECDateTimeCtrl::focusInEvent(QFocusEvent* event) {
  if (current_ < 0) current_ = FirstEditable();
  update();
  QWidget::focusInEvent(event);
}

void SECDateTimeCtrl::focusOutEvent(QFocusEvent* event) {
  // Leaving the control takes the typed digits, so changed() can be emitted from here.
  EndFieldEdit();
  update();
  QWidget::focusOutEvent(event);
}

bool SECDateTimeCtrl::event(QEvent* event) {
  // Left and Right move between fields; they do not leave the control.
  if (event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Accepting the override makes Qt deliver the arrow as a key press instead of giving it to a
    // shortcut.
    if (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right) event->accept();
  }
  return QWidget::event(event);
}

QSize SECDateTimeCtrl::sizeHint() const {
  // Wide enough for the widest month (day 28 of each month, late in the day).
  const QFontMetrics metrics = fontMetrics();
  int width = 0;
  for (int month = 1; month <= 12; ++month) {
    plat::SYSTEMTIME sample = value_;
    sample.wMonth = static_cast<plat::WORD>(month);
    // Day 28 exists in all months, so each sample stays a real date whatever day value_ holds.
    sample.wDay = 28;
    sample.wHour = 20;
    sample.wMinute = 58;
    sample.wSecond = 58;
    QString text;
    for (const DtToken& token : tokens_) text += QString::fromStdString(FieldText(token, sample, LocaleNames(), dayInPicture_));
    width = std::max(width, metrics.horizontalAdvance(text));
  }
  QStyleOptionComboBox option;
  InitStyleOption(&option);
  // The extra 6 pixels cover the inset of 2 at which the text starts and leave 4 spare.
  return style()->sizeFromContents(QStyle::CT_ComboBox, &option, QSize(width + 6, metrics.height()), this);
}

void SECDateTimeCtrl::paintEvent(QPaintEvent* /*event*/) {
  QStylePainter painter(this);
  QStyleOptionComboBox option;
  InitStyleOption(&option);
  painter.drawComplexControl(QStyle::CC_ComboBox, option);

  const QRect area = TextRect();
  const QFontMetrics metrics = fontMetrics();
  const std::vector<QString> texts = TokenTexts();
  // Set after the frame and button are drawn, which lie outside this area; it keeps long text off
  // the button.
  painter.setClipRect(area);
  int x = area.left() + 2;
  const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
  for (size_t i = 0; i < texts.size(); ++i) {
    const int width = metrics.horizontalAdvance(texts[i]);
    const QRect cell(x, area.top(), width, area.height());
    if (static_cast<int>(i) == current_ && hasFocus()) {
      painter.fillRect(cell.adjusted(0, 2, 0, -2), palette().color(group, QPalette::Highlight));
      painter.setPen(palette().color(group, QPalette::HighlightedText));
    } else {
      painter.setPen(palette().color(group, QPalette::Text));
    }
    painter.drawText(cell, Qt::AlignLeft | Qt::AlignVCenter, texts[i]);
    x += width;
  }
}

// ---- SECDateTimeCtrlEx --------------------------------------------------------------

SECDateTimeCtrlEx::SECDateTimeCtrlEx(QWidget* parent) : SECDateTimeCtrl(parent) {}

// Deletes an open calendar at once; with none open the pointer is null and the delete does
// nothing.
SECDateTimeCtrlEx::~SECDateTimeCtrlEx() { delete calendar_.data(); }

void SECDateTimeCtrlEx::DropDown() {
  if (!calendar_.isNull()) return;
  // Typed digits are taken first, so the calendar opens on the date they give.
  EndFieldEdit();

  plat::SYSTEMTIME start = GetDateTime();
  if (IsPartialDateMode()) {
    const plat::SYSTEMTIME today = plat::LocalNow();
    // In partial-date mode today fills the unset parts. If the mixture is no date, such as day 31
    // in April, the calendar opens on today.
    start = today;
    const PartialDate& parts = GetPartialDate();
    if (parts.year != 0 && !IsFieldChanging(DtField::kYear)) start.wYear = static_cast<plat::WORD>(parts.year);
    if (parts.month != 0 && !IsFieldChanging(DtField::kMonth)) start.wMonth = static_cast<plat::WORD>(parts.month);
    if (parts.day != 0 && !IsFieldChanging(DtField::kDay)) start.wDay = static_cast<plat::WORD>(parts.day);
    if (!plat::IsValidSystemTime(start)) start = today;
  }

  calendar_ = new CMonthCalCtrlEx(this);
  calendar_->SetDate(start);
  if (!calendar_->CreatePopup(true, mapToGlobal(rect().bottomLeft()), this, objectName().toInt(), true,
                              (CalendarOptions() & kCalendarShowToday) != 0)) {
    // Deleting the object also resets the QPointer, so a later DropDown can try again.
    delete calendar_.data();
  }
}

void SECDateTimeCtrlEx::CloseDropDown() {
  if (calendar_.isNull()) return;
  CMonthCalCtrlEx* calendar = calendar_.data();
  // The pointer is cleared before hiding, so a dismissal reported during hide() finds it null and
  // returns. deleteLater() waits for the event loop, as the calendar may itself be the caller.
  calendar_.clear();
  calendar->hide();
  calendar->deleteLater();
}

void SECDateTimeCtrlEx::OnCalendarMessage(int message) {
  // The pick is read before the close, because OnPicked needs the calendar that CloseDropDown lets
  // go.
  if (message == CMonthCalCtrlEx::kMsgPicked) OnPicked();
  if (message == CMonthCalCtrlEx::kMsgPicked || message == CMonthCalCtrlEx::kMsgDismissed) CloseDropDown();
}

void SECDateTimeCtrlEx::OnPicked() {
  if (calendar_.isNull()) return;
  const plat::SYSTEMTIME picked = calendar_->SelectedDate();
  if (!plat::IsValidSystemTime(picked)) return;
  const uint32_t locks = NoEditFields() & (kDtLockYear | kDtLockMonth | kDtLockDay);
  if (locks == (kDtLockYear | kDtLockMonth | kDtLockDay)) return;
  if (!IsPartialDateMode()) {
    // Starting from the present value keeps its time of day and any locked parts. A mixture that
    // is no date, such as a locked day 31 with April picked, is refused by TakeValue.
    plat::SYSTEMTIME candidate = GetDateTime();
    if ((locks & kDtLockYear) == 0) candidate.wYear = picked.wYear;
    if ((locks & kDtLockMonth) == 0) candidate.wMonth = picked.wMonth;
    if ((locks & kDtLockDay) == 0) candidate.wDay = picked.wDay;
    TakeValue(candidate);
  } else {
    TakePartial(PartialDate{picked.wYear, picked.wMonth, picked.wDay});
  }
}
