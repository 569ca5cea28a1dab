// The clock of the loggers that count UTC plus an offset of their own (types 10 and 12 to
// 14): the offset a programming sets by the caller's clock mode. The time the logger shows
// by it is CProductModel::ClockNow.
#pragma once

#include <cstdint>

#include "platform/systemtime.h"

// The seconds a logger's clock runs ahead of UTC once it is set in clockMode
// (GENERAL_CLOCK_*): the local time's lead for GENERAL_CLOCK_LOCAL, 0 for GENERAL_CLOCK_UTC,
// and the lead of the time the caller gave for any other mode.
int32_t ClockOffsetForMode(uint16_t clockMode, const plat::SYSTEMTIME& given);

