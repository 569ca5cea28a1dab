// The temperature scale a locale measures in, for channels whose caller and display unit
// leave it open.
#pragma once

#include <cstdint>
#include <string_view>

// 1 (Celsius) when the locale's measurement system is metric, else 2 (Fahrenheit); also
// 2 when the locale cannot be told. The name is an ICU or POSIX locale name ("de_DE",
// "en-US", "en_GB.UTF-8"); an empty name stands for the process's default locale. The
// library context passes the name of its own locale.
uint16_t GetDefaultTempScale(std::string_view localeName);
