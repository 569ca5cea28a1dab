/*
 * Filters text entry by character class and, on top of that, reads and writes numbers in locale
 * format. Typed keys, pastes, drops and input-method commits each have an override here that asks
 * IsAllowed before QLineEdit changes the text; GetCharClass is virtual, so CNumberEdit widens the
 * test for all of them. Text set by the program through setText or ReplaceSel is not tested. In
 * CNumberEdit, GetValue takes the number out of the text, SetValue clamps and formats it, and
 * stepping and loss of focus chain the two.
 */
#include "program/controls/mask_edit.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>

#include <memory>

#include "program/binding/app_settings.h"
#include "program/controls/control_notify.h"
#include "program/binding/locale_formats.h"
#include "program/binding/resource_module.h"

namespace {

constexpr int kMaxSeparatorChars = 5;

// Cuts the separator to kMaxSeparatorChars and uses the fallback when the setting is empty.
QString SeparatorOf(const std::string& text, const char* fallback) {
  QString separator = QString::fromStdString(text).left(kMaxSeparatorChars);
  return separator.isEmpty() ? QString::fromLatin1(fallback) : separator;
}

const QString kFileNameBadChars = QStringLiteral("\\/:*?\"<>|");

}  // namespace

// ---- CMaskEdit ----------------------------------------------------------------------

CMaskEdit::CMaskEdit(QWidget* parent) : QLineEdit(parent) {
  // The separators are read once, here; an existing edit keeps them when the settings change
  // later.
  const CAppSettings* settings = GetAppSettings();
  decimal_ = SeparatorOf(settings != nullptr ? settings->m_localeFormats.decimalSeparator : std::string(), ".");
  thousand_ = SeparatorOf(settings != nullptr ? settings->m_localeFormats.thousandSeparator : std::string(), ",");
}

// Gives one basic class and adds bits for special roles. With "." as decimal separator, a point is
// kOther | kDecimal, 0x0042. IsAllowed needs just one bit in common with the mask, so a mask
// holding kOther admits the point even without kDecimal.
uint16_t CMaskEdit::GetCharClass(QChar c) const {
  const char16_t u = c.unicode();
  uint16_t cls;
  // Everything outside ASCII counts as kControl, accented letters included. A no-break space used
  // as thousands separator therefore gets 0x0081 and passes a mask that has kThousands.
  if (u < 32 || u >= 128) {
    cls = kControl;
  } else if (u >= u'0' && u <= u'9') {
    cls = kDigit;
  } else if (u == u'-') {
    cls = kMinus;
  } else if (u == u'+') {
    cls = kPlus;
  } else if (u >= u'A' && u <= u'Z') {
    cls = kUpper;
  } else if (u >= u'a' && u <= u'z') {
    cls = kLower;
  } else if (u == u' ') {
    cls = kWhiteSpace;
  } else {
    cls = kOther;
  }
  if (decimal_.contains(c)) cls |= kDecimal;
  if (thousand_.contains(c)) cls |= kThousands;
  if (kFileNameBadChars.contains(c)) cls |= kFileNameBad;
  return cls;
}

void CMaskEdit::Refuse() {
  NotifyRecord record;
  record.code = kNotifyCharRefused;
  if (NotifyParent(this, record) != -1) QApplication::beep();
}

// Checks the whole text before inserting, so a refused paste leaves both text and selection as
// they were. It does not call Refuse, so nothing is reported and no beep sounds.
bool CMaskEdit::PasteText(const QString& text) {
  for (QChar c : text) {
    if (!IsAllowed(c)) return false;
  }
  insert(text);
  return true;
}

void CMaskEdit::Paste() {
  const QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard == nullptr) return;
  const QMimeData* data = clipboard->mimeData();
  if (data == nullptr || !data->hasText()) return;
  PasteText(data->text());
}

void CMaskEdit::keyPressEvent(QKeyEvent* event) {
  // Caught before the base class sees it, because QLineEdit's own paste would insert without
  // asking IsAllowed. In a read-only edit the key is swallowed.
  if (event->matches(QKeySequence::Paste)) {
    if (!isReadOnly()) Paste();
    event->accept();
    return;
  }
  const QString text = event->text();
  // Keys that type nothing (or a control code, such as backspace) edit or move.
  bool typed = !text.isEmpty();
  // One unprintable character makes the whole key text count as not typed, so Ctrl+C, which yields
  // a control code, reaches QLineEdit whatever the mask.
  for (QChar c : text) typed = typed && c.isPrint();
  if (typed && !isReadOnly()) {
    for (QChar c : text) {
      if (!IsAllowed(c)) {
        Refuse();
        event->accept();
        return;
      }
    }
  }
  QLineEdit::keyPressEvent(event);
}

void CMaskEdit::mouseReleaseEvent(QMouseEvent* event) {
  // The middle button pastes the selection where the system keeps one.
  const QClipboard* clipboard = QGuiApplication::clipboard();
  if (event->button() == Qt::MiddleButton && clipboard != nullptr && clipboard->supportsSelection()) {
    if (!isReadOnly()) {
      // Moving the cursor to the click also drops the edit's selection, so the text goes in there
      // and replaces nothing.
      setCursorPosition(cursorPositionAt(event->position().toPoint()));
      PasteText(clipboard->text(QClipboard::Selection));
    }
    event->accept();
    return;
  }
  QLineEdit::mouseReleaseEvent(event);
}

void CMaskEdit::contextMenuEvent(QContextMenuEvent* event) {
  // The caller owns the standard menu; exec blocks until it closes, after which the pointer
  // deletes it.
  std::unique_ptr<QMenu> menu(createStandardContextMenu());
  // The menu's Paste goes through the classes like every other paste.
  for (QAction* action : menu->actions()) {
    if (action->objectName() == QLatin1String("edit-paste")) {
      // Without removing the built-in connection, the action would also run QLineEdit's unchecked
      // paste.
      action->disconnect(this);
      connect(action, &QAction::triggered, this, &CMaskEdit::Paste);
    }
  }
  menu->exec(event->globalPos());
}

void CMaskEdit::dropEvent(QDropEvent* event) {
  const QMimeData* data = event->mimeData();
  if (data != nullptr && data->hasText()) {
    // One refused character turns the whole drop away; data without text is left to the base
    // class.
    for (QChar c : data->text()) {
      if (!IsAllowed(c)) {
        event->ignore();
        return;
      }
    }
  }
  QLineEdit::dropEvent(event);
}

void CMaskEdit::inputMethodEvent(QInputMethodEvent* event) {
  // Only committed text is tested; text still being composed passes through.
  for (QChar c : event->commitString()) {
    if (!IsAllowed(c)) {
      Refuse();
      // An empty event ends the composition, so the refused text does not stay on display as
      // preedit.
      QInputMethodEvent empty(QString(), {});
      QLineEdit::inputMethodEvent(&empty);
      return;
    }
  }
  QLineEdit::inputMethodEvent(event);
}

// ---- CNumberEdit --------------------------------------------------------------------

CNumberEdit::CNumberEdit(QWidget* parent) : CMaskEdit(parent) {}

// Takes effect at the next SetValue; the text already shown is not clamped.
void CNumberEdit::SetRange(double minimum, double maximum) {
  minimum_ = minimum;
  maximum_ = maximum;
  flags_ |= kRangeApplies;
}

uint16_t CNumberEdit::GetCharClass(QChar c) const {
  uint16_t cls = CMaskEdit::GetCharClass(c);
  // The extra characters are accepted through this bit only if the allowed mask contains kExtra.
  if (extra_.contains(c)) cls |= kExtra;
  return cls;
}

// Walks text and format together up to "%s", forgiving spaces that only one of them has. With "ca.
// %s min", the text "ca. 12.5 min" matches four characters and yields "12.5"; "ca.12.5 min" gives
// the same. A bare "12.5" fails at the first character, so the scan starts at 0 and still finds
// the number.
QString CNumberEdit::NumberInUnitText(const QString& text, const QString& format, const QString& decimal,
                                      const QString& thousand) {
  qsizetype i = 0;
  qsizetype j = 0;
  while (j < format.size()) {
    if (format.mid(j, 2) == QLatin1String("%s")) {
      while (i < text.size() && text[i] == u' ') ++i;
      break;
    }
    if (i < text.size() && text[i] == format[j]) {
      ++i;
      ++j;
    } else if (format[j] == u' ') {
      ++j;
    } else if (i < text.size() && text[i] == u' ') {
      ++i;
    } else {
      break;
    }
  }
  // Collects digits and separator characters and stops at the first other one, which leaves the
  // unit out.
  qsizetype end = i;
  while (end < text.size()) {
    const QChar c = text[end];
    if (!(c >= u'0' && c <= u'9') && !decimal.contains(c) && !thousand.contains(c)) break;
    ++end;
  }
  return text.mid(i, end - i);
}

// `result` is 0 from the start, so an empty edit succeeds with 0.
bool CNumberEdit::GetValue(double& result) const {
  result = 0.0;
  const QString current = text();
  if (current.isEmpty()) return true;
  const QString number =
      unitFormat_.isEmpty() ? current : NumberInUnitText(current, unitFormat_, DecimalSeparator(), ThousandSeparator());
  return ParseLocaleNumber(number.toStdString(), DecimalSeparator().toStdString(),
                           ThousandSeparator().toStdString(), result);
}

// With a range of 0 to 60, 75 becomes 60 and -3 becomes 0; without kRangeApplies the value passes
// unchanged.
double CNumberEdit::Clamp(double value) const {
  if ((flags_ & kRangeApplies) == 0) return value;
  if (value > maximum_) return maximum_;
  if (value < minimum_) return minimum_;
  return value;
}

void CNumberEdit::SetValue(double value, int decimals, bool trim) {
  value = Clamp(value);
  std::string number;
  if (const CAppSettings* settings = GetAppSettings()) {
    number = settings->FormatNumber(value, decimals, trim);
  } else {
    plat::WinNumberFormat format;
    format.decimalSeparator = DecimalSeparator().toStdString();
    format.thousandSeparator = ThousandSeparator().toStdString();
    number = FormatLocaleNumber(value, decimals, trim, format);
  }
  QString shown = QString::fromStdString(number);
  if (!unitFormat_.isEmpty()) shown = FormatOneText(unitFormat_, shown);
  // setText resets the modified flag, so a value written here is not reformatted again when the
  // focus leaves.
  setText(shown);
}

// The step is subtracted: from 10, a step of 1 gives 9 and a step of -1 gives 11. An empty edit
// counts as 0.
void CNumberEdit::StepValue(double step, int decimals, bool trim) {
  double value = 0.0;
  if (GetValue(value)) SetValue(value - step, decimals, trim);
}

void CNumberEdit::focusOutEvent(QFocusEvent* event) {
  CMaskEdit::focusOutEvent(event);
  // Only a text the user changed, in an edit with a unit format, is rewritten; one that holds no
  // number stays as typed.
  if (unitFormat_.isEmpty() || !isModified()) return;
  double value = 0.0;
  if (!GetValue(value)) return;
  // setText signals the change while SetValue runs, so handlers can tell this rewrite from typing
  // by the bit in Flags().
  flags_ |= kReformatting;
  SetValue(value, decimals_, true);
  flags_ &= static_cast<uint16_t>(~kReformatting);
}
