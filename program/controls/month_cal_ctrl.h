// CMonthCalCtrlEx: a month calendar shown as a pop-up below a date-time control. It
// tells its owner what happened with one queued call of the owner's invokable
// OnCalendarMessage(int): kMsgPicked when the user picked a date (a click on a day, or
// Enter), kMsgDismissed when the calendar went away without one (Esc, a click elsewhere,
// losing the activation). The owner then deletes the calendar.
#pragma once

#include <QCalendarWidget>
#include <QPointer>

#include "platform/systemtime.h"

class CMonthCalCtrlEx : public QCalendarWidget {
  Q_OBJECT

 public:
  static constexpr int kMsgPicked = 1538;
  static constexpr int kMsgDismissed = 1539;

  // The selected date starts as the local date and time now.
  explicit CMonthCalCtrlEx(QWidget* parent = nullptr);

  // Makes the pop-up at `globalPoint` (its top-left corner) for `owner` and selects the
  // stored date; shown at once when `visible`. `weekNumbers` shows the week numbers;
  // `showToday` marks today's date. False when it cannot be made.
  bool CreatePopup(bool visible, const QPoint& globalPoint, QObject* owner, int id, bool weekNumbers,
                   bool showToday);
  // Stores the date (a date that is not valid stores a zeroed record) and selects it
  // when the pop-up exists.
  void SetDate(const plat::SYSTEMTIME& date);
  // The stored date: the picked one, at midnight, after a pick.
  const plat::SYSTEMTIME& SelectedDate() const { return selected_; }
  bool IsCreated() const { return created_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void Pick(QDate date);
  void Report(int message);

  plat::SYSTEMTIME selected_;
  QPointer<QObject> owner_;
  bool created_ = false;
  bool reported_ = false;
};
