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
// "You may click <the Next button's caption> when you are ready to continue."
inline constexpr int kClickNextToGoOn = 58614;

// Search pages.
inline constexpr int kSearchButton = 58620;
inline constexpr int kSearching = 58621;

// The download page.
inline constexpr int kDownloadAgain = 58630;

// What a page says once its work is done, in place of the text that asked the user to wait.
inline constexpr int kDownloadDone = 59120;
inline constexpr int kRestartDone = 59121;
inline constexpr int kUploadDone = 59122;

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
inline constexpr int kResultCode = 58665;

// The program wizard's pages.
inline constexpr int kProgPromptIntro = 58900;
inline constexpr int kProgPromptConnect = 58901;
inline constexpr int kProgPromptContinue = 58902;
inline constexpr int kProgDescription = 58910;
inline constexpr int kProgUpgradeFormat = 58911;
inline constexpr int kProgChangePassword = 58912;
inline constexpr int kProgInfoFormat = 58913;
inline constexpr int kProgSentBy = 58914;
inline constexpr int kProgConsignedTo = 58915;
inline constexpr int kProgItemLabel = 58916;  // five: name, company, address, city, country
inline constexpr int kProgAdditionalInfo = 58921;
// The logger password dialog's checks.
inline constexpr int kProgProtectProgram = 58922;
inline constexpr int kProgProtectReadings = 58923;
inline constexpr int kProgGroupBy = 58930;
inline constexpr int kProgConfigure = 58931;
inline constexpr int kProgClockKeep = 58940;
inline constexpr int kProgClockComputer = 58941;
inline constexpr int kProgClockSetTo = 58942;
inline constexpr int kProgDuration = 58950;
inline constexpr int kProgInterval = 58951;
inline constexpr int kProgIntervalDays = 58952;
inline constexpr int kProgStart = 58953;
inline constexpr int kProgStartIn = 58954;
inline constexpr int kProgStartAt = 58955;
inline constexpr int kProgFinish = 58956;
inline constexpr int kProgFinishAfter = 58957;
inline constexpr int kProgReadings = 58958;
inline constexpr int kProgFinishAfterTime = 58959;
inline constexpr int kProgFinishAt = 58960;
inline constexpr int kProgContinuous = 58961;
inline constexpr int kProgBeeper = 58962;
inline constexpr int kProgBattery = 58963;
inline constexpr int kProgNewBattery = 58964;
inline constexpr int kProgWarning = 58970;
inline constexpr int kProgAgain = 58971;
inline constexpr int kProgReminder = 58972;
// The specification and alarm pages.
inline constexpr int kProgSpecUpper = 58980;  // six labels: upper, lower, summary step, maximum, minimum, increment
inline constexpr int kProgSpecMode = 58986;
inline constexpr int kProgSpecShowOut = 58987;
inline constexpr int kProgSpecAboveUpper = 58988;
inline constexpr int kProgSpecBelowLower = 58989;
inline constexpr int kProgSpecBySwitch = 58990;
inline constexpr int kProgSpecAboveMaximum = 58991;
inline constexpr int kProgSpecBelowMinimum = 58992;
inline constexpr int kProgSpecUnits = 58993;
inline constexpr int kProgSpecBackInSpec = 58994;
inline constexpr int kProgSpecTotal = 58995;
inline constexpr int kProgSpecConsecutive = 58996;

// The live scan's prompt and display pages.
inline constexpr int kScanPromptWarning = 58680;
inline constexpr int kScanPromptConnect = 58681;
inline constexpr int kScanGroupBy = 58682;
inline constexpr int kScanFormat = 58683;
inline constexpr int kScanSaveAs = 58684;
inline constexpr int kScanDelay = 58685;
inline constexpr int kScanUpdated = 58686;

}  // namespace wiztext
