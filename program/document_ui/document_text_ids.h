// String ids of the texts of the document's dialogs, pages and windows.
#pragma once

#include <cstdint>

namespace doctext {

// These values are looked up with DisplayText and have to match the string table; renumbering one
// here alone would show another text or none.
inline constexpr uint32_t kFileAccessCaption = 63000;
inline constexpr uint32_t kFileAccessText = 63001;
inline constexpr uint32_t kPasswordLabel = 63002;
// MakeDialogButtons puts this and the next two on its buttons, so a new wording reaches every
// dialog that calls it.
inline constexpr uint32_t kOk = 63003;
inline constexpr uint32_t kCancel = 63004;
inline constexpr uint32_t kHelp = 63005;
// Two parallel runs of four follow, a caption and three labels each. An Auto id is its counterpart
// plus 5: 63010 becomes 63015 and 63013 becomes 63018.
inline constexpr uint32_t kAddSignatureCaption = 63010;
inline constexpr uint32_t kSignatureNameLabel = 63011;
inline constexpr uint32_t kSignaturePasswordLabel = 63012;
inline constexpr uint32_t kSignatureMeaningLabel = 63013;
inline constexpr uint32_t kAutoSignatureCaption = 63015;
inline constexpr uint32_t kAutoSignatureUserLabel = 63016;
inline constexpr uint32_t kAutoSignaturePasswordLabel = 63017;
inline constexpr uint32_t kAutoSignatureMeaningLabel = 63018;
inline constexpr uint32_t kSignatureListLabel = 63021;
inline constexpr uint32_t kSignatureAdd = 63022;
inline constexpr uint32_t kSignaturePrint = 63023;
inline constexpr uint32_t kPropertiesCaption = 63030;
inline constexpr uint32_t kSerialLabel = 63031;
inline constexpr uint32_t kInstrumentLabel = 63032;
inline constexpr uint32_t kDescriptionLabel = 63033;
inline constexpr uint32_t kProductCodeLabel = 63034;
inline constexpr uint32_t kBatteryLabel = 63035;
inline constexpr uint32_t kReadingsTakenLabel = 63036;
inline constexpr uint32_t kSensorsActiveLabel = 63037;
inline constexpr uint32_t kDataBlocksLabel = 63038;
inline constexpr uint32_t kFrequencyLabel = 63039;
inline constexpr uint32_t kFrequencyFormat = 63040;
inline constexpr uint32_t kSummaryCaption = 63045;
// The numbers have gaps (63047 is not used here), so never work out one id by counting on from
// another.
inline constexpr uint32_t kInstrumentNumberLabel = 63046;
inline constexpr uint32_t kHardwareLabel = 63048;
inline constexpr uint32_t kSupplierLabel = 63049;
inline constexpr uint32_t kStartedLabel = 63050;
inline constexpr uint32_t kFinishedLabel = 63051;
inline constexpr uint32_t kIntervalLabel = 63052;
inline constexpr uint32_t kOverheatNote = 63053;
inline constexpr uint32_t kLoggerViewText = 63060;
inline constexpr uint32_t kAllFiles = 63065;
// Synchronisation Settings.
inline constexpr uint32_t kSyncCaption = 63400;
// CEditSyncDlg shows this word-wrapped above its list, so it may be longer than a label.
inline constexpr uint32_t kSyncText = 63401;
inline constexpr uint32_t kReadingNumberLabel = 63402;
// Stands between the reading number's spin control and the time field, so it has to read as the
// link between the two.
inline constexpr uint32_t kSyncAt = 63403;

}  // namespace doctext
