// SECDateTimeCtrl: the program's field-wise date-and-time edit. Its text follows a
// Windows picture (the settings' date and time patterns) drawn through the platform's
// picture formatter, so that it reads exactly as the program's other dates do. The user
// moves between fields with the arrow keys or the mouse, steps a field with Up and Down
// and types its digits; fields in the lock mask cannot be edited. A value outside the
// range, or one the change check refuses, is never taken. In the partial-date mode the
// year, month and day are held apart, each possibly unset.
//
// SECDateTimeCtrlEx drops a month calendar (CMonthCalCtrlEx) down from the control's
// button; a picked date replaces the unlocked parts of the date.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <vector>

#include "platform/systemtime.h"
#include "program/controls/date_time_fields.h"
#include "program/binding/sys_time.h"

class CMonthCalCtrlEx;
class QStyleOptionComboBox;

class SECDateTimeCtrl : public QWidget {
  Q_OBJECT

 public:
  // Year, month and day held apart (0: not set).
  struct PartialDate {
    int year = 0;
    int month = 0;
    int day = 0;
    friend bool operator==(const PartialDate&, const PartialDate&) = default;
  };
  // Calendar options: bit 0 marks today in the drop-down calendar.
  static constexpr uint32_t kCalendarShowToday = 0x1;

  explicit SECDateTimeCtrl(QWidget* parent = nullptr);

  // The picture (a date picture, a blank and a time picture, or either alone).
  void SetFormat(const QString& picture);
  QString Format() const { return picture_; }
  // False (nothing changed) for a value that is not a time or lies outside the range.
  bool SetDateTime(const plat::SYSTEMTIME& value);
  const CSysTime& GetDateTime() const { return value_; }
  // Both ends are part of the range.
  void SetRange(const plat::SYSTEMTIME& minimum, const plat::SYSTEMTIME& maximum);
  bool InRange(const plat::SYSTEMTIME& value) const;
  // The fields the user may not edit (kDtLock* bits).
  void SetNoEditFields(uint32_t mask);
  uint32_t NoEditFields() const { return lockMask_; }
  void SetPartialDateMode(bool on);
  bool IsPartialDateMode() const { return partialMode_; }
  void SetPartialDate(const PartialDate& date);
  const PartialDate& GetPartialDate() const { return partial_; }
  bool IsModified() const { return modified_; }
  void SetModified(bool modified) { modified_ = modified; }
  void SetCalendarOptions(uint32_t options) { calendarOptions_ = options; }
  uint32_t CalendarOptions() const { return calendarOptions_; }

  // The text as shown (typed digits of the field being edited included).
  QString DisplayText() const;
  // The token index of the field being edited; -1 when none can be.
  int CurrentField() const { return current_; }
  bool SelectField(int tokenIndex);
  const std::vector<DtToken>& Tokens() const { return tokens_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 signals:
  // The user changed the value (or a part of a partial date).
  void changed();

 protected:
  // The change check: false refuses `candidate`. The base accepts every value.
  virtual bool OnChanging(const CSysTime& candidate);
  // The drop-down button was pressed (also Alt+Down and F4).
  virtual void OnDropDown() {}
  // Takes `candidate` when it is valid, differs from the value, lies in the range and
  // the change check accepts it; then marks the control modified and tells the owner.
  bool TakeValue(const plat::SYSTEMTIME& candidate);
  // Stores a partial date (in range and accepted as a date with the value's time).
  bool TakePartial(const PartialDate& candidate);
  // Ends the typing in the current field: typed digits become its value.
  void EndFieldEdit();
  // Whether the date part `field` is being typed right now.
  bool IsFieldChanging(DtField field) const;

  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void InitStyleOption(QStyleOptionComboBox* option) const;
  QRect ButtonRect() const;
  QRect TextRect() const;
  // The text of each token, in order.
  std::vector<QString> TokenTexts() const;
  QString TokenText(int index) const;
  int TokenAt(const QPoint& point) const;
  void MoveField(int direction);
  void StepCurrent(int delta);
  void TypeDigit(int digit);
  void ClearCurrentPart();
  void ApplyNumber(int tokenIndex, int number);
  int FirstEditable() const;

  QString picture_;
  std::vector<DtToken> tokens_;
  bool dayInPicture_ = false;
  CSysTime value_;
  CSysTime minimum_;
  CSysTime maximum_;
  uint32_t lockMask_ = 0;
  bool partialMode_ = false;
  PartialDate partial_;
  bool modified_ = false;
  uint32_t calendarOptions_ = kCalendarShowToday;
  int current_ = -1;
  QString typed_;  // digits typed into the current field and not yet taken
  bool buttonDown_ = false;
};

class SECDateTimeCtrlEx : public SECDateTimeCtrl {
  Q_OBJECT

 public:
  explicit SECDateTimeCtrlEx(QWidget* parent = nullptr);
  ~SECDateTimeCtrlEx() override;

  // Opens the calendar below the control.
  void DropDown();
  // Deletes the calendar when one is open.
  void CloseDropDown();
  CMonthCalCtrlEx* Calendar() const { return calendar_; }
  // What the calendar reports (CMonthCalCtrlEx::kMsgPicked or kMsgDismissed).
  Q_INVOKABLE void OnCalendarMessage(int message);

 protected:
  void OnDropDown() override { DropDown(); }

 private:
  void OnPicked();

  QPointer<CMonthCalCtrlEx> calendar_;
};
