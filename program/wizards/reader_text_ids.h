// String ids of the labels of the reader and base-station configuration pages and of the
// device password dialogs.
#pragma once

namespace readertext {

// Reader information.
inline constexpr int kDescription = 58800;
inline constexpr int kAssetNumber = 58801;
inline constexpr int kPrintableMessages = 58802;
// The four lines take 58803, 58804, 58805 and 58806, so a label line n (0 to 3) is kLine1 + n and
// no other id may be put in that range.
inline constexpr int kLine1 = 58803;  // to kLine1 + 3
inline constexpr int kChangePassword = 58807;
// Reader general options.
inline constexpr int kBeeper = 58810;
inline constexpr int kCanRearm = 58811;
inline constexpr int kMultipleDownloads = 58812;
inline constexpr int kTurnOffAfter = 58813;
inline constexpr int kMinutes = 58814;
inline constexpr int kTemperatureUnits = 58815;
// The general options end here; 58817 to 58819 are free before the print options start at 58820.
inline constexpr int kDateFormat = 58816;
// Reader print options.
inline constexpr int kListOptions = 58820;
inline constexpr int kOnlyOutOfSpec = 58821;
inline constexpr int kListLogCycle = 58822;
inline constexpr int kGraphOptions = 58823;
inline constexpr int kReferenceLine = 58824;
inline constexpr int kSpecLines = 58825;
inline constexpr int kSensorLabels = 58826;
inline constexpr int kYAxisEachSection = 58827;
// The print options run without a gap from 58820 to here, which leaves only 58829 before the graph
// options.
inline constexpr int kGraphLogCycle = 58828;
// Reader graph options.
inline constexpr int kYAxisRange = 58830;
inline constexpr int kFullRange = 58831;
inline constexpr int kSpecRange = 58832;
inline constexpr int kRoundTo = 58833;
inline constexpr int kTextOrientation = 58834;
inline constexpr int kCompression = 58835;
inline constexpr int kRatioUnit = 58836;
inline constexpr int kLengthUnit = 58837;
// Base station.
inline constexpr int kStationDescription = 58840;
// Separate from kDateFormat (58816), so the station's label can be worded apart from the reader's.
inline constexpr int kStationDateFormat = 58841;
inline constexpr int kTimeFormat = 58842;
inline constexpr int kAutoOff = 58843;
inline constexpr int kBacklight = 58844;
inline constexpr int kContrast = 58845;
inline constexpr int kRechargeable = 58846;
// The station's own id again, beside the reader's kChangePassword (58807).
inline constexpr int kStationChangePassword = 58847;
// Only 58849 is left before the password dialogs begin at 58850.
inline constexpr int kStationDeleteBlocks = 58848;
// Password dialogs.
inline constexpr int kPasswordTitle = 58850;
inline constexpr int kPassword = 58851;
inline constexpr int kConfirmation = 58852;
inline constexpr int kRestrictAccess = 58853;

}  // namespace readertext
