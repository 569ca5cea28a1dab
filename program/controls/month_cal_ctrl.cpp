/*
 * Keeps a chosen date as a SYSTEMTIME beside the calendar's own selection and sends its owner a
 * single message about the outcome. CreatePopup sets the owner and shows the stored date;
 * afterwards a pick, Esc or hiding ends in Report, where reported_ lets only the first one
 * through.
 */
#include "program/controls/month_cal_ctrl.h"

#include <QKeyEvent>
#include <QMetaObject>
#include <QTextCharFormat>

#include "platform/clock.h"

namespace {

QDate ToQDate(const plat::SYSTEMTIME& t) { return QDate(t.wYear, t.wMonth, t.wDay); }

}  // namespace

CMonthCalCtrlEx::CMonthCalCtrlEx(QWidget* parent) : QCalendarWidget(parent), selected_(plat::LocalNow()) {
  // One pick may raise both signals; Report drops the second message.
  connect(this, &QCalendarWidget::clicked, this, &CMonthCalCtrlEx::Pick);
  connect(this, &QCalendarWidget::activated, this, &CMonthCalCtrlEx::Pick);
}

bool CMonthCalCtrlEx::CreatePopup(bool visible, const QPoint& globalPoint, QObject* owner, int id,
                                  bool weekNumbers, bool showToday) {
  setWindowFlags(Qt::Popup);
  setObjectName(QString::number(id));
  owner_ = owner;
  setVerticalHeaderFormat(weekNumbers ? QCalendarWidget::ISOWeekNumbers : QCalendarWidget::NoVerticalHeader);
  if (showToday) {
    QTextCharFormat today;
    today.setFontWeight(QFont::Bold);
    today.setFontUnderline(true);
    setDateTextFormat(ToQDate(plat::LocalNow()), today);
  }
  // Must be set before SetDate, which selects the date in the calendar only once created_ is true.
  created_ = true;
  SetDate(selected_);
  adjustSize();
  if (size().isEmpty()) {
    created_ = false;
    return false;
  }
  move(globalPoint);
  if (visible) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    show();
  }
  setFocus(Qt::PopupFocusReason);
  return true;
}

void CMonthCalCtrlEx::SetDate(const plat::SYSTEMTIME& date) {
  selected_ = plat::IsValidSystemTime(date) ? date : plat::SYSTEMTIME{};
  if (created_ && plat::IsValidSystemTime(selected_)) setSelectedDate(ToQDate(selected_));
}

void CMonthCalCtrlEx::Pick(QDate date) {
  if (!date.isValid()) return;
  selected_ = plat::SYSTEMTIME{};
  selected_.wYear = static_cast<plat::WORD>(date.year());
  selected_.wMonth = static_cast<plat::WORD>(date.month());
  selected_.wDay = static_cast<plat::WORD>(date.day());
  // Qt numbers Monday 1 to Sunday 7, SYSTEMTIME Sunday 0 to Saturday 6; 7 % 7 gives 0.
  selected_.wDayOfWeek = static_cast<plat::WORD>(date.dayOfWeek() % 7);
  Report(kMsgPicked);
}

// reported_ is never reset, so an object serves one showing. The queued call lets the current
// event handler finish before the owner reacts.
void CMonthCalCtrlEx::Report(int message) {
  if (reported_) return;
  reported_ = true;
  if (!owner_.isNull()) {
    QMetaObject::invokeMethod(owner_, "OnCalendarMessage", Qt::QueuedConnection, Q_ARG(int, message));
  }
}

void CMonthCalCtrlEx::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape || (event->key() == Qt::Key_Cancel)) {
    event->accept();
    Report(kMsgDismissed);
    hide();
    return;
  }
  QCalendarWidget::keyPressEvent(event);
}

// Hiding after a pick or Esc reports nothing more.
void CMonthCalCtrlEx::hideEvent(QHideEvent* event) {
  QCalendarWidget::hideEvent(event);
  if (created_) Report(kMsgDismissed);
}
