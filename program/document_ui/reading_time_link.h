// A trip's reading number and the date and time of that reading, kept in step: typing a
// number (whole or not) moves the date and time to the first reading plus that many
// intervals, cut to whole seconds; a new date and time shows its reading number, with one
// decimal when it lies between two readings; the spin steps the number by one.
//
// The date and time stay within a signed 32-bit count of seconds of the first reading,
// the most an offset can hold: a number whose time lies beyond it is not taken (the time
// stays). A trip without readings has no interval to count by: it offers no number.
#pragma once

#include <QObject>

#include <cstdint>

#include "program/binding/sys_time.h"

class CNumberEdit;
class CUpDownCtrl;
class SECDateTimeCtrlEx;

class CReadingTimeLink : public QObject {
  Q_OBJECT

 public:
  CReadingTimeLink(CNumberEdit* reading, CUpDownCtrl* spin, SECDateTimeCtrlEx* dateTime, QObject* parent = nullptr);

  // The trip the controls show: its first reading and its interval in seconds (0: no
  // readings). Enables the controls it offers.
  void SetTrip(const CSysTime& first, uint32_t interval);
  // No trip: both controls disabled.
  void ClearTrip();
  bool HasTrip() const { return hasTrip_; }
  // Shows the time `offset` seconds after the first reading, and its reading number.
  void SetOffset(int64_t offset);
  // The time shown minus the first reading, in seconds.
  int64_t Offset() const;
  const CSysTime& First() const { return first_; }

 signals:
  // The time shown changed through either control (not through SetOffset).
  void changed();

 private:
  void OnReadingChanged();
  void OnDateTimeChanged();
  void OnSpin(int delta);
  void ShowReadingNumber();
  void Enable();

  CNumberEdit* reading_;
  CUpDownCtrl* spin_;
  SECDateTimeCtrlEx* dateTime_;
  CSysTime first_;
  uint32_t interval_ = 0;
  bool hasTrip_ = false;
  // Set while the link itself writes a control, whose change it then ignores.
  bool writing_ = false;
};
