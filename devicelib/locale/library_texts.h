// Durations in words, in the report languages: "2 minutes", "1 day".
#pragma once

#include <cstddef>
#include <cstdint>

// The largest of day, hour, minute (in seconds) that divides `seconds` evenly, else 1.
// 0 counts as days.
uint32_t GetDurationUnit(uint32_t seconds);

// The name of the unit of `seconds` in `language` (0: the library's default), singular
// when seconds / unit is below 2, else plural. Copies at most size - 1 bytes and a NUL
// and returns the bytes copied.
size_t GetDurationUnitText(uint32_t seconds, char* buffer, size_t size, uint32_t language);

// "<seconds / unit> <unit text>", copied as GetDurationUnitText copies.
size_t FormatDuration(uint32_t seconds, char* buffer, size_t size, uint32_t language);
