// The clock of the loggers that count UTC plus an offset of their own (types 10 and 12 to
// 14): the offset a programming sets by the caller's clock mode, and the time the logger
// shows by it.
#pragma once

#include <cstdint>

#include "platform/systemtime.h"

// The seconds a logger's clock runs ahead of UTC once it is set in clockMode
// (GENERAL_CLOCK_*): the local time's lead for GENERAL_CLOCK_LOCAL, 0 for GENERAL_CLOCK_UTC,
// and the lead of the time the caller gave for any other mode.
int32_t ClockOffsetForMode(uint16_t clockMode, const plat::SYSTEMTIME& given);

// The time a logger's clock shows now when it was set in clockMode (GENERAL_CLOCK_*) and
// runs clockOffset seconds ahead of UTC: the local time for GENERAL_CLOCK_LOCAL, UTC for
// GENERAL_CLOCK_UTC, UTC plus the offset for a time given or kept. False, out untouched,
// for any other mode.
bool LoggerTimeForMode(uint16_t clockMode, int32_t clockOffset, plat::SYSTEMTIME& out);
