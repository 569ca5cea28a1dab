// What the program wizard's start-up page computes, apart from its controls: the limits
// the checked loggers share, the interval forms each product type takes, the readings,
// duration and finish time that follow from each other, the interval a trip duration
// asks for, and the checks made when the page is left. Every function takes the time
// "now" from its caller, so that tests give it.
#pragma once

#include <cstdint>
#include <vector>

#include "program/binding/sys_time.h"

class CLogger;

struct StartupLimits {
  uint32_t type = 0;
  uint32_t smallest = 1;          // seconds; the largest of the loggers' shortest intervals
  uint32_t largest = 0xFFFFFFFF;  // the smallest of their longest intervals
  uint32_t capacity = 0;          // readings of the smallest memory
  uint32_t minActivation = 0;     // the largest of the loggers' shortest activation delays
  uint32_t maxActivation = 0xFFFFFFFF;
  uint16_t startModes = 0xFFFF;   // supported by all
  bool continuous = true;         // every logger logs continuously
  bool beeper = true;             // every logger has a beeper
  bool beeperOn = false;          // the first logger's beeper is on (and the others agree)
  uint32_t interval = 0;          // the loggers' interval; 0 when they differ
  uint32_t readingsLimit = 0;     // the first logger's readings limit
};

StartupLimits GatherStartupLimits(const std::vector<const CLogger*>& loggers);

// The interval the page starts from: the remembered one, else the loggers' common one,
// else the smallest they allow; always within their range.
uint32_t InitialInterval(const StartupLimits& limits, uint32_t remembered);

// 0 when the loggers take `interval`, else the message that says why not.
uint32_t CheckInterval(const StartupLimits& limits, uint32_t interval);

// The interval for a trip of at least `seconds`, made a form the loggers take.
uint32_t IntervalForDuration(const StartupLimits& limits, uint32_t seconds);

// Readings, duration and finish time from each other (n readings span n - 1 intervals).
uint32_t DurationOfReadings(uint32_t readings, uint32_t interval);
uint32_t ReadingsOfDuration(uint32_t duration, uint32_t interval, uint32_t capacity);
uint32_t ReadingsUntil(const CSysTime& finish, const CSysTime& start, uint32_t interval);

// The start the user chose: a start code (0x07 trigger, 0x20 trigger then a delay, 0x10 after
// a delay, 0x08 at a time) with its delay or time.
struct StartChoice {
  uint16_t code = 0;
  uint32_t delay = 0;  // seconds: the activation delay (0x20) or the start delay (0x10)
  CSysTime time;       // 0x08
};
// 0 when the start can be programmed now (`offsets`: the checked loggers' clock offsets),
// else the message id (14382, 14383, 14393 or 14394).
uint32_t CheckStart(const StartupLimits& limits, const StartChoice& start, const CSysTime& now,
                    const std::vector<int32_t>& offsets);

// The finish the user chose: 1 readings, 2 duration, 4 at a time, 8 continuous.
struct FinishChoice {
  uint16_t code = 1;
  int64_t readings = 0;
  uint32_t duration = 0;
  CSysTime time;
};
struct FinishResult {
  uint32_t message = 0;  // 0, 14384, 14385, 14386 or 14387
  uint32_t readings = 0;  // the readings limit; the capacity for continuous logging
};
FinishResult ComputeFinish(const StartupLimits& limits, uint32_t interval, const StartChoice& start,
                           const FinishChoice& finish, const CSysTime& now);
