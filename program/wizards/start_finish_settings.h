// START_FINISH_SETTINGS: how the user last started and finished a logger trip, kept as a
// pair (the current choice and the one before it) and proposed again, moved to the
// present, the next time a logger is programmed. Also three small time-record helpers
// of the wizards.
#pragma once

#include <cstdint>
#include <string>

#include "program/binding/sys_time.h"

class CRegistryKey;

struct START_FINISH_SETTINGS {
  uint16_t startMethod = 0;   // 0x07 trigger bits, 0x08 at a time, 0x10 after a delay, 0x20 trigger + delay
  uint16_t finishMethod = 0;  // 1 after a count, 2 after a duration, 4 at a time, 8 never
  uint32_t startDelay = 0;    // seconds
  uint32_t finishDelay = 0;   // seconds
  uint32_t finishCount = 0;
  uint32_t interval = 0;      // seconds
  CSysTime startTime;         // year 0: none
  CSysTime finishTime;
  CSysTime definedAt;         // local time the record was remembered
};

int StartFinishDiffers(const START_FINISH_SETTINGS& a, const START_FINISH_SETTINGS& b);
void CopyStartFinish(START_FINISH_SETTINGS& dst, const START_FINISH_SETTINGS& src);
void LoadStartFinish(const CRegistryKey& key, const std::string& prefix, START_FINISH_SETTINGS& record);
void SaveStartFinish(CRegistryKey& key, const std::string& prefix, const START_FINISH_SETTINGS& record);
void LoadStartFinishPair(const CRegistryKey& key, const std::string& prefix, START_FINISH_SETTINGS pair[2]);
void SaveStartFinishPair(CRegistryKey& key, const std::string& prefix, const START_FINISH_SETTINGS pair[2]);
int StartFinishPairEqual(const START_FINISH_SETTINGS a[2], const START_FINISH_SETTINGS b[2]);
void CopyStartFinishPair(START_FINISH_SETTINGS dst[2], const START_FINISH_SETTINGS src[2]);
// [1] = [0]; [0] = `record`, defined now (local time).
void RememberStartFinish(START_FINISH_SETTINGS pair[2], const START_FINISH_SETTINGS& record);
// The proposal of the remembered choice for loggers that allow these methods.
void ResolveStartFinish(const START_FINISH_SETTINGS pair[2], START_FINISH_SETTINGS& out, uint16_t allowedStart,
                        uint16_t allowedFinish);

// The registry forms of a time record's date and time parts.
uint32_t PackDate(const plat::SYSTEMTIME& time);
uint32_t PackTime(const plat::SYSTEMTIME& time);
void UnpackDate(uint32_t value, plat::SYSTEMTIME& time);
void UnpackTime(uint32_t value, plat::SYSTEMTIME& time);

void CopyDateTimeClearWeekday(plat::SYSTEMTIME& dst, const plat::SYSTEMTIME& src);
