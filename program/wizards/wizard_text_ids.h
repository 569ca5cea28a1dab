// String ids of the texts the task wizards show around their controls: button captions,
// labels and the static texts of their pages.
#pragma once

namespace wiztext {

inline constexpr int kBackButton = 58600;
inline constexpr int kRestartButton = 58601;

// The download wizard's prompt page.
inline constexpr int kPromptIntro = 58610;
inline constexpr int kPromptConnect = 58611;
inline constexpr int kPromptContinue = 58612;
inline constexpr int kPromptDontRemind = 58613;

// Search pages.
inline constexpr int kSearchButton = 58620;
inline constexpr int kSearching = 58621;

// The download page.
inline constexpr int kDownloadAgain = 58630;

// Restart options.
inline constexpr int kResetNone = 58640;
inline constexpr int kResetWait = 58641;
inline constexpr int kResetAfterTrigger = 58642;
inline constexpr int kResetStartIn = 58643;
inline constexpr int kResetStartAt = 58644;
inline constexpr int kResetSetClock = 58645;
inline constexpr int kResetDeleteBlocks = 58646;

// Restart results.
inline constexpr int kPleaseWait = 58650;
inline constexpr int kRunAgain = 58651;
inline constexpr int kRememberTrigger = 58652;

// The results dialog.
inline constexpr int kResultSerial = 58660;
inline constexpr int kResultDescription = 58661;
inline constexpr int kResultProductCode = 58662;
inline constexpr int kResultBattery = 58663;
inline constexpr int kResultReason = 58664;

// The live scan's prompt and display pages.
inline constexpr int kScanPromptWarning = 58680;
inline constexpr int kScanPromptConnect = 58681;
inline constexpr int kScanGroupBy = 58682;
inline constexpr int kScanFormat = 58683;
inline constexpr int kScanSaveAs = 58684;
inline constexpr int kScanDelay = 58685;
inline constexpr int kScanUpdated = 58686;

}  // namespace wiztext
