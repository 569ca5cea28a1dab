// Temperature units of sensor values: conversion of values and of differences between the
// scale codes 1 (Celsius), 2 (Fahrenheit) and 8 (Kelvin), the unit symbols and their
// parsing, and the unit positions of the program's unit lists. Code 4 is %RH and 0x8000 a
// custom unit text; neither is ever converted.
#pragma once

#include <cstdint>
#include <string>

inline constexpr uint16_t kUnitCelsius = 1;
inline constexpr uint16_t kUnitFahrenheit = 2;
inline constexpr uint16_t kUnitHumidity = 4;
inline constexpr uint16_t kUnitKelvin = 8;
inline constexpr uint16_t kUnitCustom = 0x8000;

// A temperature value from `source` to `target`; any other code leaves it unchanged.
double ConvertTemperatureUnits(double value, uint16_t target, uint16_t source);
// A temperature difference: only the size of a degree changes.
double ConvertTemperatureSpan(double value, uint16_t target, uint16_t source);
// 14020 "°C", 14021 "°F", 14023 "%RH", 14022 "K"; -1 for any other unit.
int32_t GetUnitStringId(uint16_t unit);
// 1, 2 or 8 when the text (compared upper-cased with the display language's symbols)
// names a temperature unit; else 0x8000 when `notFound` is set, 0 otherwise.
uint16_t ParseTemperatureUnit(const std::string& text, bool notFound);
// The 1-based position of a unit bit in the unit lists: 1 -> 3, 2 -> 2, 4 -> 5, 8 -> 1,
// 16 -> 4; 0 for any other.
int UnitBitToListPosition(uint16_t unitBit);
