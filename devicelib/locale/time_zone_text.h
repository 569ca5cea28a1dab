// Names of the time zones that share a standard offset, for the time-zone lines of
// exports. The zones and their names come from the ICU time-zone data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The display texts of the zones whose standard offset from UTC is -bias minutes (bias
// with the system sign: UTC = local + bias), each "(UTC+01:00) " followed by a zone name,
// in the language of the primary language id (0 or an unknown one: English) and in that
// language's report code page. One text per distinct name, sorted by name, so the result
// never depends on the order of the zone data. Empty when no zone has that offset.
std::vector<std::string> GetTimeZoneDisplayTexts(int32_t bias, uint32_t language);

// Joins display texts into text (size bytes, NUL included): the first text whole, each
// further one as a comma followed by its part from its first blank on, so the offset
// prefix they share stands once. A text that does not fit in what is left is skipped.
// Returns the length; writes nothing for size 0.
size_t JoinTimeZoneDisplayTexts(const std::vector<std::string>& texts, char* text, size_t size);
