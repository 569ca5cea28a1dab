/*
 * The time a sensor spent outside its specification, one rule wherever it is shown: the
 * program's out-of-specification report and the graph's rows of the time above and below
 * the specification, on screen and on paper, and the library's exports.
 *
 * A reading outside the specification stands for one interval, except the first and the
 * last reading of the range, which stand for half of one (whole seconds; an interval of one
 * second is not halved): n readings span n - 1 intervals, so a trip that never met its
 * specification was out of it for as long as it lasted, not one interval longer. A reading
 * the logger marks absent (status bits 14 and 15) stands for no time.
 *
 * The time is listed in bands one increment of the sensor wide, counted from the nearer
 * limit; a sensor without an increment is listed in bands of 0.5.
 *
 * The statistics report's rows of the intervals whose mean of two neighbouring readings
 * lies beyond a limit are another figure, named as such, and follow no rule of this file.
 */
#ifndef VELMORA_VMAPI_OUT_OF_SPEC_H
#define VELMORA_VMAPI_OUT_OF_SPEC_H

#include <math.h>
#include <stdint.h>

/* The seconds a reading outside its specification adds, of a trip `interval` seconds
 * apart; `rangeEnd` is nonzero for the first and the last reading of the range. */
static inline uint32_t VMAPI_OutOfSpecSeconds(uint32_t interval, int rangeEnd) {
  return rangeEnd && interval > 1 ? interval / 2 : interval;
}

/* The width of the bands of a sensor whose increment is `increment`. */
static inline double VMAPI_OutOfSpecBandWidth(double increment) {
  return increment != 0.0 ? fabs(increment) : 0.5;
}

#endif /* VELMORA_VMAPI_OUT_OF_SPEC_H */
