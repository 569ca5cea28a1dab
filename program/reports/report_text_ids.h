// String ids of the texts of the report views' dialogs and pages.
#pragma once

#include <cstdint>

namespace reporttext {

inline constexpr uint32_t kRefrigerationCaption = 64000;
inline constexpr uint32_t kRefrigerationProductGroup = 64001;
// First of six consecutive ids, 64002 + n for n from 0 to 5. The ids 64003 to 64007 have no names
// of their own but are taken; a seventh would collide with kRefrigerationStartGroup at 64008.
inline constexpr uint32_t kRefrigerationProduct0 = 64002;  // to 64007
inline constexpr uint32_t kRefrigerationStartGroup = 64008;
inline constexpr uint32_t kRefrigerationHotYes = 64009;
inline constexpr uint32_t kRefrigerationHotNo = 64010;

// This block starts at a new ten, which leaves 64011 to 64019 unnamed between it and the
// refrigeration ids.
inline constexpr uint32_t kRangeCaption = 64020;
inline constexpr uint32_t kRangeFirst = 64021;
inline constexpr uint32_t kRangeLast = 64022;
inline constexpr uint32_t kRangeValid = 64023;
inline constexpr uint32_t kRangeUpdateAll = 64024;

inline constexpr uint32_t kShelfCaption = 64030;
inline constexpr uint32_t kShelfStart = 64032;
inline constexpr uint32_t kShelfEnd = 64033;
inline constexpr uint32_t kShelfEstimated = 64034;
inline constexpr uint32_t kShelfOptimal = 64035;
inline constexpr uint32_t kShelfFreezing = 64036;
inline constexpr uint32_t kShelfMaximumDays = 64037;
inline constexpr uint32_t kShelfDayRange = 64038;
inline constexpr uint32_t kShelfTemperatureRange = 64039;
inline constexpr uint32_t kShelfTemperature = 64040;
// Base of three ids, 64041 + n for n from 0 to 2; n = 3 would already be kShelfFirstReading.
inline constexpr uint32_t kShelfGroup0 = 64041;  // to 64043
inline constexpr uint32_t kShelfFirstReading = 64044;
inline constexpr uint32_t kShelfLastReading = 64045;
inline constexpr uint32_t kShelfDaysLeft = 64046;

}  // namespace reporttext
