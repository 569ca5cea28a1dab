// The overview's rows of a logger by its product type, and the logger rows above the
// statistics: which rows appear, how the serial number is labelled, and the values the
// type's extended record gives (instrument id, trip number, label lines, electronics
// temperatures).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "program/reports/report_overview.h"
#include "tests/program/document/logger_edit.h"
#include "tests/program/reports/reports_test_support.h"

namespace {

using reporttest::MakeTripLogger;
using reporttest::SensorTrip;
using reporttest::TripDocument;

// A logger of a product type read from a device of that type, with the type's extended
// record filled by `fill`.
CLogger* LoggerOf(uint32_t type, const std::function<void(uint8_t*)>& fill) {
  // One probe is enough, because these tests look at the rows describing the logger and not at its
  // readings.
  SensorTrip probe;
  // Three readings at the 600 second interval fall at 08:00, 08:10 and 08:20, which is where the
  // finish time and the "every 10 Minutes" of the expected description come from. Changing their
  // number or the interval changes that sentence.
  probe.values = {4.0, 5.0, 6.0};
  CLogger* logger = MakeTripLogger(CSysTime(2024, 3, 1, 8, 0, 0), 600, {probe}, "A100", type);
  // Version 2 and 5 is expected as "2.5" for most types, as "2.50" for type 2 and as an empty
  // value for the reader, so one pair of numbers covers all three forms.
  doctest::EditVersion(*logger, [type](VERSION_INFO& v) {
    v.productType = type;
    v.firmwareMajor = 2;
    v.firmwareMinor = 5;
  });
  void* extended = nullptr;
  // A helper that returns a value cannot use ASSERT, so a failed allocation is only recorded here
  // and the null test below keeps fill from writing through a null pointer.
  EXPECT_EQ(CBrenic::AllocInfoRecord(&extended, type), 1);
  // The record is handed over before it is filled, so what fill writes reaches the reports only
  // while the logger holds this same block.
  logger->TakeExtended(static_cast<EXTENDED_INFO*>(extended));
  if (extended != nullptr) fill(static_cast<uint8_t*>(extended));
  return logger;
}

// Callers name T explicitly because it sets how many bytes are written: a plain 3 would be deduced
// as int and overwrite the two bytes after a 16-bit field.
template <typename T>
void Put(uint8_t* record, size_t at, T value) {
  // Copying bytes works at any offset, where a store through a cast pointer would need the field
  // to be aligned for T.
  std::memcpy(record + at, &value, sizeof value);
}

// Writes the terminating zero as well, so the text plus one byte has to fit its field; no length
// is checked here.
void PutText(uint8_t* record, size_t at, const char* text) { std::strcpy(reinterpret_cast<char*>(record + at), text); }

using Rows = std::vector<std::pair<std::string, std::string>>;

// The two row lists are held to different standards: rows may have others between them, while
// loggerRows must be the complete list.
struct Case {
  const char* name;
  uint32_t type;
  std::function<void(uint8_t*)> fill;
  // Compared for equality, so an extra bit fails as much as a missing one. This is what proves
  // that a row is absent, since a search through rows tolerates additional ones.
  uint16_t visibility;
  // Rows that must be there, label and value, in their order (others may come between); a
  // label "" is a row that continues the one before.
  Rows rows;
  // The logger rows above the statistics, label and value.
  Rows loggerRows;
};

class ReportOverview : public reporttest::ReportTest {};

TEST_F(ReportOverview, RowsFollowTheProductType) {
  // A logger's description tells its trip, finished with its third reading as the Finish
  // row says; a reader has none.
  const std::string trip =
      "Logger was started 2024-03-01  08:00:00, recorded readings every 10 Minutes, and finished logging "
      "2024-03-01  08:20:00.";
  const Case cases[] = {
      {"type 1 with both electronics temperatures",
       1,
       [](uint8_t* r) {
         Put<uint16_t>(r, EXTENDED_INFO_TYPE1_TRIP_OFFSET, 3);
         // Both low bits are set here and both temperatures are expected; the next case sets 0x02
         // alone and expects no kElectronics bit.
         Put<uint16_t>(r, EXTENDED_INFO_TYPE1_INTERNAL_FLAGS_OFFSET, 0x03);
         Put<uint16_t>(r, EXTENDED_INFO_TYPE1_INTERNAL_UNIT_OFFSET, 1);
         // The two values differ so that swapped rows would be noticed: 31.5 belongs to the
         // overall highest and 28.5 to this trip's.
         Put<double>(r, EXTENDED_INFO_TYPE1_INTERNAL_A_OFFSET, 31.5);
         Put<double>(r, EXTENDED_INFO_TYPE1_INTERNAL_B_OFFSET, 28.5);
       },
       CReportOverview::kTripNumber | CReportOverview::kElectronics,
       {{"Serial Number", "A100"},
        {"H/w version", "2.5"},
        {"Trip No.", "3"},
        {"Highest Electronics Temperature Recorded", "31.5 °C"},
        {"Highest Electronics Temperature Recorded This Trip", "28.5 °C"}},
       {{"Serial Number", "A100"}, {"Description", trip}}},
      {"type 1 with the trip's temperature alone",
       1,
       [](uint8_t* r) {
         // The trip field is left unwritten in this case, and "0" is expected for it.
         Put<uint16_t>(r, EXTENDED_INFO_TYPE1_INTERNAL_FLAGS_OFFSET, 0x02);
         Put<double>(r, EXTENDED_INFO_TYPE1_INTERNAL_B_OFFSET, 28.0);
       },
       CReportOverview::kTripNumber,
       {{"Serial Number", "A100"}, {"Trip No.", "0"}},
       {{"Serial Number", "A100"}, {"Description", trip}}},
      {"type 2 with its label lines",
       2,
       [](uint8_t* r) {
         Put<uint16_t>(r, EXTENDED_INFO_TYPE2_LABEL_COUNT_OFFSET, 10);
         // Ten numbered lines show where the block divides: 0 to 4 go under "Programmed by" and 5
         // to 9 under "Consigned to", with only the first of each five carrying the label.
         for (int line = 0; line < 10; ++line) {
           const std::string text = "Line " + std::to_string(line);
           PutText(r, EXTENDED_INFO_TYPE2_LABELS_OFFSET + line * EXTENDED_INFO_TYPE2_LABEL_SIZE +
                          EXTENDED_INFO_TYPE2_LABEL_TEXT_OFFSET,
                   text.c_str());
         }
       },
       CReportOverview::kProgrammedBy,
       {{"Serial Number", "A100"},
        {"H/w version", "2.50"},
        {"Description", trip},
        {"Programmed by", "Line 0"},
        {"", "Line 1"},
        {"", "Line 2"},
        {"", "Line 3"},
        {"", "Line 4"},
        {"Consigned to", "Line 5"},
        {"", "Line 6"},
        {"", "Line 7"},
        {"", "Line 8"},
        {"", "Line 9"}},
       {{"Serial Number", "A100"}, {"Description", trip}}},
      {"type 2 claiming more label lines than there are rows",
       2,
       [](uint8_t* r) {
         // Eleven is one more than the ten lines the previous case shows. The label rows are still
         // expected, but blank.
         Put<uint16_t>(r, EXTENDED_INFO_TYPE2_LABEL_COUNT_OFFSET, 11);
         // Real text is stored so that the blank value expected beside "Programmed by" comes from
         // the count and not from an empty record.
         PutText(r, EXTENDED_INFO_TYPE2_LABELS_OFFSET + EXTENDED_INFO_TYPE2_LABEL_TEXT_OFFSET, "Line 0");
       },
       CReportOverview::kProgrammedBy,
       {{"Description", trip}, {"Programmed by", ""}, {"", ""}},
       {{"Serial Number", "A100"}, {"Description", trip}}},
      {"type 3 without an instrument id",
       3,
       [](uint8_t* r) {
         Put<uint16_t>(r, EXTENDED_INFO_TYPE3_TRIP_OFFSET, 12);
         // The text is present but its count is left unset, and no instrument row or kInstrumentId
         // bit is expected. The next case differs only in setting the count to 8.
         PutText(r, EXTENDED_INFO_TYPE4_INSTRUMENT_OFFSET, "Lot 12");
       },
       CReportOverview::kTripNumber,
       {{"Serial Number", "A100"}, {"H/w version", "2.5"}, {"Trip No.", "12"}},
       {{"Serial Number", "A100"}, {"Description", trip}}},
      {"type 3 of the type 4 kind",
       3,
       [](uint8_t* r) {
         Put<uint16_t>(r, EXTENDED_INFO_TYPE3_TRIP_OFFSET, 12);
         Put<uint16_t>(r, EXTENDED_INFO_TYPE4_INSTRUMENT_COUNT_OFFSET, 8);
         PutText(r, EXTENDED_INFO_TYPE4_INSTRUMENT_OFFSET, "Lot 12");
       },
       CReportOverview::kTripNumber | CReportOverview::kInstrumentId,
       {{"Instrument ID", "Lot 12"}, {"Serial Number", "A100"}, {"H/w version", "2.5"}, {"Trip No.", "12"}},
       {{"Instrument ID", "Lot 12"}, {"Serial Number", "A100"}, {"Description", trip}}},
      {"type 4",
       4,
       [](uint8_t* r) {
         Put<uint16_t>(r, EXTENDED_INFO_TYPE4_TRIP_OFFSET, 7);
         // Unlike type 3, this type is expected to show the instrument id without a count being
         // written.
         PutText(r, EXTENDED_INFO_TYPE4_INSTRUMENT_OFFSET, "Lot 12");
       },
       CReportOverview::kInternalReference | CReportOverview::kInstrumentId | CReportOverview::kTripNumber,
       {{"Instrument ID", "Lot 12"}, {"Internal Reference", "A100"}, {"H/w version", "2.5"}, {"Trip No.", "7"}},
       {{"Instrument ID", "Lot 12"}, {"Internal Reference", "A100"}, {"Description", trip}}},
      {"type 13",
       13,
       [](uint8_t* r) { Put<uint16_t>(r, EXTENDED_INFO_TYPE12_TRIP_OFFSET, 7); },
       CReportOverview::kInternalReference | CReportOverview::kTripNumber,
       {{"Internal Reference", "A100"}, {"H/w version", "2.5"}, {"Trip No.", "7"}},
       {{"Internal Reference", "A100"}, {"Description", trip}}},
      {"type 14",
       14,
       [](uint8_t* r) { Put<uint16_t>(r, EXTENDED_INFO_TYPE12_TRIP_OFFSET, 9); },
       CReportOverview::kTripNumber,
       {{"Serial Number", "A100"}, {"H/w version", "2.5"}, {"Trip No.", "9"}},
       {{"Serial Number", "A100"}, {"Description", trip}}},
      {"a reader",
       5,
       [](uint8_t*) {},
       0,
       {{"Serial Number", "A100"}, {"H/w version", ""}, {"Description", ""}},
       {{"Serial Number", "A100"}, {"Description", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // From here trip is the document and hides the sentence of the same name, which the cases have
    // already copied.
    TripDocument trip({LoggerOf(c.type, c.fill)});
    CReportOverview overview;
    overview.Attach(&trip.doc, nullptr);
    overview.LoadLabels();
    overview.Build();
    EXPECT_EQ(overview.Visibility(), c.visibility);
    Rows shown;
    for (uint32_t row = 0; row < overview.rows; ++row) {
      shown.emplace_back(overview.CellText(0, static_cast<int>(row), true),
                         overview.CellText(1, static_cast<int>(row), true));
    }
    // The search only moves forward, so an expected row that appears above the previous match
    // counts as missing.
    auto at = shown.begin();
    for (const auto& expected : c.rows) {
      at = std::find(at, shown.end(), expected);
      EXPECT_NE(at, shown.end()) << expected.first << " " << expected.second << " in order in "
                                 << ::testing::PrintToString(shown);
      // Stops at the first missing row, since stepping past the end would be undefined.
      if (at == shown.end()) break;
      // Moves beyond the match so that one shown row cannot satisfy two expected ones, such as
      // repeated blank continuation rows.
      ++at;
    }

    // Built from the same document, so both reports are checked against one logger and one
    // extended record.
    CReportLoggerInfo info;
    info.Attach(&trip.doc, nullptr);
    info.LoadLabels();
    info.Build();
    Rows loggerRows;
    for (uint32_t row = 0; row < info.rows; ++row) {
      loggerRows.emplace_back(info.CellText(0, static_cast<int>(row), true), info.CellText(1, static_cast<int>(row), true));
    }
    // Whole lists are compared, so an unexpected row, a missing one or a changed order fails.
    EXPECT_EQ(loggerRows, c.loggerRows);
  }
}

}  // namespace
