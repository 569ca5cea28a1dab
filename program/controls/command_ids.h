// Command, resource and control ids of the shell. A command's number is also the string id
// of its status-bar prompt ("prompt\ntooltip"), so the numbers cannot move.
#pragma once

namespace cmd {

// Resources.
inline constexpr int kMainFrameResource = 110;
inline constexpr int kViewManagerBar = 8000;
inline constexpr int kToolbarFile = 0xE800;
inline constexpr int kStatusBar = 0xE801;
inline constexpr int kFirstPane = 0xE900;

// Strings.
inline constexpr int kStrAboutMenu = 101;
inline constexpr int kStrSystemMenuExtra = 102;
inline constexpr int kStrProductTitle = 138;
inline constexpr int kStrAppTitle = 57344;

// Commands.
inline constexpr int kAbout = 57664;
inline constexpr int kSysAbout = 16;
inline constexpr int kFileProperties = 801;
inline constexpr int kDigitalSignatures = 802;
inline constexpr int kOptions = 819;
inline constexpr int kProgram = 821;
inline constexpr int kRestart = 822;
inline constexpr int kDownload = 823;
inline constexpr int kCurrentReadings = 824;
inline constexpr int kCustomiseReport = 814;
inline constexpr int kCustomiseGraph = 815;
inline constexpr int kClose = 831;
inline constexpr int kCloseAll = 832;
inline constexpr int kUnsplit = 833;
inline constexpr int kTipOfDay = 841;
inline constexpr int kCheckNewVersion = 851;
inline constexpr int kHomePage = 852;
inline constexpr int kLogOn = 861;
inline constexpr int kLogOff = 862;
inline constexpr int kChangeDetails = 863;
inline constexpr int kUnzoom = 53506;
inline constexpr int kFileNew = 57600;
inline constexpr int kFileOpen = 57601;
inline constexpr int kFileSave = 57603;
inline constexpr int kFileSaveAs = 57604;
inline constexpr int kPrintSetup = 57606;
inline constexpr int kFilePrint = 57607;
inline constexpr int kFilePrintPreview = 57609;
inline constexpr int kFileMru1 = 57616;
inline constexpr int kFileMru16 = 57631;
inline constexpr int kFileSendMail = 57612;
inline constexpr int kEditCopy = 57634;
inline constexpr int kWindowNew = 57648;
inline constexpr int kWindowArrange = 57649;
inline constexpr int kWindowCascade = 57650;
inline constexpr int kWindowTile = 57651;
inline constexpr int kWindowSplit = 57653;
inline constexpr int kAppExit = 57665;
inline constexpr int kHelpFinder = 57667;  // the help's topics
inline constexpr int kContextHelp = 57669;
inline constexpr int kHelp = 57670;         // F1
inline constexpr int kDefaultHelp = 57671;
// The Window menu's open windows, the first nine, and More Windows... for the rest.
inline constexpr int kWindowFirstChild = 0xFF00;
inline constexpr int kWindowLastChild = 0xFF08;
inline constexpr int kWindowMoreWindows = 0xFF09;
inline constexpr int kViewToolbar = 59392;
inline constexpr int kViewStatusBar = 59393;
// The status bar's message pane when no command prompt is shown.
inline constexpr int kStrIdleMessage = 57345;
inline constexpr int kIndicatorCaps = 59137;
inline constexpr int kIndicatorNum = 59138;
inline constexpr int kIndicatorScroll = 59139;

}  // namespace cmd
