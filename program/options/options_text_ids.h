// String ids of the texts the option sheet, its pages and the save-file and folder
// dialogs show around their controls.
#pragma once

namespace optstr {

// The ids are plain numbers that code such as the save dialog passes to DisplayText. The compiler
// cannot tell whether a number has a text, so a new or changed id must be matched in the string
// table.
inline constexpr int kSheetCaption = 9001;  // "Options"

// Page captions.
inline constexpr int kGeneralCaption = 62500;
inline constexpr int kFileCaption = 62501;
inline constexpr int kDateCaption = 62502;
inline constexpr int kTimeCaption = 62503;
inline constexpr int kTimeZoneCaption = 62504;
// The captions do not follow the sheet's page positions from here on. The sheet puts the two graph
// pages between Time Zone and Products, so Products is the eighth page but has the sixth id,
// 62505. Computing a caption as kGeneralCaption plus the page index would go wrong after the fifth
// page.
inline constexpr int kProductsCaption = 62505;
inline constexpr int kCommsCaption = 62506;
inline constexpr int kLanguagesCaption = 62507;
inline constexpr int kColoursCaption = 62508;
inline constexpr int kAdvancedCaption = 62509;
// AddOptionPages adds no zoom page, so this caption does not belong to the option sheet's own run
// of pages.
inline constexpr int kZoomCaption = 62510;

// General page.
inline constexpr int kScaleLabel = 62520;
inline constexpr int kTextureLabel = 62521;
inline constexpr int kShowStatusBar = 62522;
inline constexpr int kShowViewManager = 62523;
inline constexpr int kShowTipOfDay = 62524;
inline constexpr int kTextureStandard = 900;
// Takes two texts, and their order matters. Filled by FillPlaceholders with "A" and "B" it gives
// "A (B)"; with "A" alone the second placeholder is dropped and "A ()" remains.
inline constexpr int kScaleFormat = 62525;  // "%s (%s)"

// File page.
inline constexpr int kRecentFiles = 62530;
inline constexpr int kEntries = 62531;
inline constexpr int kDefaultFolder = 62532;
inline constexpr int kBrowse = 62533;
inline constexpr int kFolderMissingAsk = 14031;
inline constexpr int kFolderMissing = 14032;
// CPathDialog sets this as its window title.
inline constexpr int kBrowseTitle = 14030;

// Date and time pages.
inline constexpr int kShortDate = 62540;
inline constexpr int kLongDate = 62541;
inline constexpr int kCustom = 62542;
inline constexpr int kSample = 62543;
inline constexpr int kDateFormat = 62544;
inline constexpr int kDefaultTime = 62545;
inline constexpr int kTimeFormat = 62546;

// Time-zone page.
inline constexpr int kUseDaylight = 62550;
inline constexpr int kSetAsDefault = 62551;
inline constexpr int kUpdateAll = 62552;
inline constexpr int kTimeZoneIntro = 62553;

// Products and communications pages.
inline constexpr int kProductsIntro = 62555;
inline constexpr int kMoveUp = 62556;
inline constexpr int kMoveDown = 62557;
inline constexpr int kCommsIntro = 62560;
inline constexpr int kSelectProductsText = 9402;
inline constexpr int kRefertoHelpText = 9404;
inline constexpr int kSerialPort = 14271;
inline constexpr int kUsbPort = 14272;
inline constexpr int kInfraredPort = 14273;

// Languages and advanced pages.
inline constexpr int kDisplayLanguage = 62565;
inline constexpr int kPrintLanguage = 62566;
inline constexpr int kRestartNote = 62567;
inline constexpr int kAdvancedIntro = 62570;

// Colours page.
inline constexpr int kForeground = 62575;
inline constexpr int kBackground = 62576;
inline constexpr int kSampleText = 62577;
inline constexpr int kChooseColour = 62578;

// Save-file dialog.
inline constexpr int kLanguage = 62580;
// This text and the next label the two time column boxes of CSaveFileDialog, which are enabled
// together for the comma delimited, formatted text and SYLK types.
inline constexpr int kElapsedTime = 62581;
inline constexpr int kDateAndTime = 62582;
inline constexpr int kUnicode = 62583;

// Zoom page.
inline constexpr int kZoomXAxis = 62590;
inline constexpr int kZoomYAxis = 62591;
inline constexpr int kZoomStart = 62592;
inline constexpr int kZoomEnd = 62593;
inline constexpr int kZoomAxis = 62594;
inline constexpr int kZoomMaximum = 62595;
inline constexpr int kZoomMinimum = 62596;
inline constexpr int kZoomMaximumNote = 62597;
inline constexpr int kZoomMinimumNote = 62598;
// The zoom texts use up 62590 to 62599, so a further one needs a number outside this run of ten.
inline constexpr int kZoomValidRange = 62599;

// The graph's pages (the graph's own sheet and the option sheet's graph pages).
inline constexpr int kGraphSheetCaption = 9400;  // "Graph Options"
// The two graph captions are 13030 and 13033, not neighbours, so neither can be derived from the
// other by adding one.
inline constexpr int kGraph2DCaption = 13030;    // "2D Graphs"
inline constexpr int kGraphLegendCaption = 13033;
inline constexpr int kGraphDataCaption = 62700;
inline constexpr int kGraphSensorsCaption = 62701;
inline constexpr int kGraphComment = 62702;
inline constexpr int kGraphTitle = 62703;
inline constexpr int kGraphXGrid = 62704;
inline constexpr int kGraphYGrid = 62705;
inline constexpr int kGraphAxisMode = 62706;
inline constexpr int kGraphBorderColours = 62707;
inline constexpr int kGraphTitleText = 62710;
inline constexpr int kGraphCommentText = 62711;
inline constexpr int kGraphUseDefaults = 62712;
inline constexpr int kGraphLegendPosition = 62715;
inline constexpr int kGraphLegendOptions = 62716;
inline constexpr int kGraphLine = 62720;
inline constexpr int kGraphLineStyle = 62721;
inline constexpr int kGraphLineColour = 62722;
inline constexpr int kGraphLineWeight = 62723;
inline constexpr int kGraphMarker = 62724;
inline constexpr int kGraphMarkerShape = 62725;
inline constexpr int kGraphMarkerSize = 62726;
inline constexpr int kGraphMarkerFrequency = 62727;
inline constexpr int kGraphSpecifications = 62728;
inline constexpr int kGraphSpecShow = 62729;
inline constexpr int kGraphSpecAbove = 62730;
inline constexpr int kGraphSpecWithin = 62731;
// The highest id in this list. Before taking the next number, check that the string table does not
// use it already.
inline constexpr int kGraphSpecBelow = 62732;

}  // namespace optstr
