// Help topics the program names besides the ids of its windows (every dialog, wizard page
// and property page has its template id as its help id).
#pragma once

#include <cstdint>

namespace helpid {

// The search pages of the wizards that program loggers and show current readings.
inline constexpr uint32_t kHelpIdProgramSearch = 5021;
inline constexpr uint32_t kHelpIdScanSearch = 5022;
// The reference pages of the calculated values: dew point, PHI and MKT.
inline constexpr uint32_t kHelpIdDewPoint = 119045;
inline constexpr uint32_t kHelpIdPhi = 119046;
inline constexpr uint32_t kHelpIdMkt = 119047;

}  // namespace helpid
