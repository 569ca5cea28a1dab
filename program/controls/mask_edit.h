// CMaskEdit: a one-line edit that takes only the characters of the classes its owner
// allows, typed, pasted or dropped alike. A refused typed character is reported to the
// dialog (kNotifyCharRefused) and sounds a beep unless the dialog answers -1; refused
// pasted text is not pasted at all. Editing keys (backspace, delete, arrows) and
// shortcuts always work.
//
// CNumberEdit holds a number in the user's number format, optionally inside a unit text
// ("%s min"), clamped to a range and written back in that format when the focus leaves.
#pragma once

#include <QLineEdit>
#include <QString>

#include <cstdint>

class CMaskEdit : public QLineEdit {
  Q_OBJECT

 public:
  // Character classes.
  static constexpr uint16_t kControl = 0x0001;       // codes below 32 and from 128 on
  static constexpr uint16_t kOther = 0x0002;
  static constexpr uint16_t kMinus = 0x0010;
  static constexpr uint16_t kPlus = 0x0020;
  static constexpr uint16_t kDecimal = 0x0040;       // added: the decimal separator
  static constexpr uint16_t kThousands = 0x0080;     // added: the thousands separator
  static constexpr uint16_t kWhiteSpace = 0x0100;
  static constexpr uint16_t kDigit = 0x0200;
  static constexpr uint16_t kLower = 0x0400;
  static constexpr uint16_t kUpper = 0x0800;
  static constexpr uint16_t kFileNameBad = 0x1000;   // added: \ / : * ? " < > |
  static constexpr uint16_t kExtra = 0x2000;         // added: CNumberEdit's extra characters
  static constexpr uint16_t kAll = 0x7FFF;

  explicit CMaskEdit(QWidget* parent = nullptr);

  void SetAllowedClasses(uint16_t mask) { allowed_ = mask; }
  uint16_t AllowedClasses() const { return allowed_; }
  const QString& DecimalSeparator() const { return decimal_; }
  const QString& ThousandSeparator() const { return thousand_; }

  virtual uint16_t GetCharClass(QChar c) const;
  bool IsAllowed(QChar c) const { return (GetCharClass(c) & allowed_) != 0; }
  // Replaces the selection by `text` (undoable).
  void ReplaceSel(const QString& text) { insert(text); }
  // Pastes `text` when every character of it is allowed; true when it did.
  bool PasteText(const QString& text);
  // Pastes the clipboard's text that way.
  void Paste();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;

 private:
  void Refuse();

  uint16_t allowed_ = kAll;
  QString decimal_;
  QString thousand_;
};

class CNumberEdit : public CMaskEdit {
  Q_OBJECT

 public:
  static constexpr uint16_t kRangeApplies = 0x1;
  static constexpr uint16_t kReformatting = 0x2;

  explicit CNumberEdit(QWidget* parent = nullptr);

  // A text with one "%s" for the number ("%s min"); empty for none.
  void SetUnitFormat(const QString& format) { unitFormat_ = format; }
  const QString& UnitFormat() const { return unitFormat_; }
  void SetExtraChars(const QString& chars) { extra_ = chars; }
  void SetDecimals(int decimals) { decimals_ = decimals; }
  int Decimals() const { return decimals_; }
  void SetRange(double minimum, double maximum);
  void ClearRange() { flags_ &= static_cast<uint16_t>(~kRangeApplies); }
  uint16_t Flags() const { return flags_; }

  uint16_t GetCharClass(QChar c) const override;
  // The number the edit holds: an empty edit gives 0; false for a text without one.
  bool GetValue(double& result) const;
  // Writes `value` (clamped to the range when it applies) in the user's number format,
  // zero decimals at the end dropped with `trim`, inside the unit text when there is one.
  void SetValue(double value, int decimals, bool trim);
  // Writes the current value minus `step`; nothing when the current text holds none.
  void StepValue(double step, int decimals, bool trim);
  // Whether the user changed the text since it was last set.
  bool GetModify() const { return isModified(); }

  // The number's text inside a unit-formatted text: what follows the format's text up
  // to its "%s", as far as digits and separators go.
  static QString NumberInUnitText(const QString& text, const QString& format, const QString& decimal,
                                  const QString& thousand);

 protected:
  void focusOutEvent(QFocusEvent* event) override;

 private:
  double Clamp(double value) const;

  uint16_t flags_ = 0;
  QString unitFormat_;
  QString extra_;
  int decimals_ = 1;
  double minimum_ = 0.0;
  double maximum_ = 0.0;
};
