/*
 * Keeps a reading number and a date and time in step, with the date and time as the one stored
 * truth: Offset is computed from that control, and the number is derived from the offset. A change
 * in either control updates the other under the writing_ flag, so the answering change signal is
 * ignored and no loop arises. SetTrip must come before SetOffset, which does nothing without a
 * trip.
 */
#include "program/document_ui/reading_time_link.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "program/controls/date_time_ctrl.h"
#include "program/controls/mask_edit.h"
#include "program/controls/month_cal_ctrl.h"
#include "program/controls/up_down_ctrl.h"

namespace {

constexpr int64_t kLatest = std::numeric_limits<int32_t>::max();
constexpr int64_t kEarliest = std::numeric_limits<int32_t>::min();

// Works on its own copy, so first_ stays put as the origin.
CSysTime Moved(CSysTime time, int64_t seconds) {
  time.AddSeconds64(seconds);
  return time;
}

// Writes a control without hearing its change.
class Writing {
 public:
  explicit Writing(bool& flag) : flag_(flag), before_(flag) { flag_ = true; }
  // Restores the earlier value instead of false, so a guard inside another does not end the outer
  // one early.
  ~Writing() { flag_ = before_; }
  Writing(const Writing&) = delete;
  Writing& operator=(const Writing&) = delete;

 private:
  bool& flag_;
  bool before_;
};

}  // namespace

CReadingTimeLink::CReadingTimeLink(CNumberEdit* reading, CUpDownCtrl* spin, SECDateTimeCtrlEx* dateTime,
                                   QObject* parent)
    : QObject(parent), reading_(reading), spin_(spin), dateTime_(dateTime) {
  // Digits, signs, separators and editing keys; at most 32 characters.
  reading_->SetAllowedClasses(CMaskEdit::kDigit | CMaskEdit::kThousands | CMaskEdit::kDecimal | CMaskEdit::kPlus |
                              CMaskEdit::kMinus | CMaskEdit::kControl);
  reading_->setMaxLength(32);
  spin_->SetBuddy(reading_);
  connect(reading_, &QLineEdit::textChanged, this, [this] { OnReadingChanged(); });
  connect(dateTime_, &SECDateTimeCtrl::changed, this, [this] { OnDateTimeChanged(); });
  spin_->m_onStep = [this](int delta) { OnSpin(delta); };
  Enable();
}

void CReadingTimeLink::SetTrip(const CSysTime& first, uint32_t interval) {
  first_ = first;
  interval_ = interval;
  hasTrip_ = true;
  {
    Writing writing(writing_);
    // The control cannot leave the range an offset can express.
    dateTime_->SetRange(Moved(first_, kEarliest), Moved(first_, kLatest));
  }
  Enable();
}

void CReadingTimeLink::ClearTrip() {
  hasTrip_ = false;
  interval_ = 0;
  Enable();
}

void CReadingTimeLink::SetOffset(int64_t offset) {
  if (!hasTrip_) return;
  {
    Writing writing(writing_);
    // An offset out of range is clamped, not refused: 3000000000 becomes 2147483647.
    dateTime_->SetDateTime(Moved(first_, std::clamp(offset, kEarliest, kLatest)));
  }
  ShowReadingNumber();
}

int64_t CReadingTimeLink::Offset() const { return hasTrip_ ? dateTime_->GetDateTime().DiffSeconds64(first_) : 0; }

void CReadingTimeLink::Enable() {
  dateTime_->setEnabled(hasTrip_);
  reading_->setEnabled(hasTrip_ && interval_ > 0);
  spin_->setEnabled(hasTrip_ && interval_ > 0);
}

void CReadingTimeLink::ShowReadingNumber() {
  Writing writing(writing_);
  if (!hasTrip_ || interval_ == 0) {
    reading_->clear();
    return;
  }
  const int64_t d = Offset();
  const int64_t n = interval_;
  // With an interval of 600, an offset of 1200 shows 2, while 900 leaves a remainder and shows
  // 1.5. The decimal is for display; the exact offset stays in the date and time.
  reading_->SetValue(static_cast<double>(d) / static_cast<double>(n), d % n != 0 ? 1 : 0, false);
}

void CReadingTimeLink::OnDateTimeChanged() {
  if (writing_ || !hasTrip_) return;
  // The number is refreshed before the signal, so listeners find both controls in step.
  ShowReadingNumber();
  emit changed();
}

void CReadingTimeLink::OnReadingChanged() {
  if (writing_ || !hasTrip_ || interval_ == 0) return;
  double number = 0.0;
  // An empty or unreadable entry, as while typing, leaves the time where it was.
  if (reading_->text().trimmed().isEmpty() || !reading_->GetValue(number)) return;
  // Cuts towards zero: 0.55 at an interval of 90 is 49.5 and gives 49 seconds, and -0.55 gives
  // -49.
  const double seconds = std::trunc(number * interval_);
  // Checked while still a double, because converting a value that int64_t cannot hold is
  // undefined.
  if (!std::isfinite(seconds) || seconds < static_cast<double>(kEarliest) || seconds > static_cast<double>(kLatest))
    return;
  {
    Writing writing(writing_);
    dateTime_->SetDateTime(Moved(first_, static_cast<int64_t>(seconds)));
  }
  // The number is not rewritten here, so the user's text stays as typed.
  emit changed();
}

// Writes the number without the guard on purpose: the edit's change must reach OnReadingChanged,
// which moves the time and emits changed. A fraction survives the step, so 1.5 goes to 2.5.
void CReadingTimeLink::OnSpin(int delta) {
  double number = 0.0;
  if (!hasTrip_ || interval_ == 0 || !reading_->GetValue(number)) return;
  number += delta;
  // The edit's change then moves the date and time.
  reading_->SetValue(number, number != std::floor(number) ? 1 : 0, false);
}
