// Reports of documents opened from data files the library wrote after simulated
// downloads of loggers of types 13 and 14: every reading cell and the statistics
// against values worked out here from the codes the simulator logged.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "program/reports/report_statistics.h"
#include "tests/devicelib/loggers/type12/type12_test_support.h"
#include "tests/program/reports/reports_test_support.h"

namespace {

constexpr unsigned kCom = 74;

class ReportFiles : public reporttest::ReportTest {
 protected:
  doctest::TempFolder files_;
  doctest::BoundLibrary library_;
};

std::string Tenths(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", v);
  return text;
}

TEST_F(ReportFiles, ReadingListAndStatisticsOfDownloadedTrips) {
  for (uint8_t variant : {0, 1}) {
    doctest::Type13File file = doctest::ColdRoomTrip(variant, 300);
    doctest::WriteType13File(file, kCom + variant, files_.File("trip" + std::to_string(variant) + ".lcf"));
    if (HasFatalFailure()) return;
    reporttest::TripDocument trip({});
    ASSERT_TRUE(trip.doc.OnOpenDocument(QString::fromStdString(file.path)));
    CReportGridView* list = trip.Open(0x101);
    ASSERT_EQ(list->Rows(), 301) << "variant " << int(variant);
    const int first = list->Columns() - 1;
    double sum = 0;
    double highest = -1e9;
    for (int i = 0; i < 300; ++i) {
      const double celsius = type12test::CelsiusOf(file.codes[static_cast<size_t>(i)]);
      sum += celsius;
      highest = std::max(highest, celsius);
      ASSERT_EQ(list->GetCellText(first, i + 1, true), Tenths(celsius)) << i;
      ASSERT_EQ(list->GetCellText(0, i + 1, true), std::to_string(i + 1));
    }
    // The reading report: overview, statistics, readings, out of specification.
    CReportGridView* report = trip.Open(0x102);
    std::map<std::string, std::string> values;
    for (int r = 1; r < report->Rows(); ++r) {
      int row = 0;
      if (dynamic_cast<const CReportStatistics*>(report->ReportOfRow(r, row)) != nullptr)
        values[report->GetCellText(0, r, true)] = report->GetCellText(report->LeadingColumns(), r, true);
    }
    EXPECT_EQ(values["Average"], Tenths(sum / 300)) << "variant " << int(variant);
    EXPECT_EQ(values["Highest"], Tenths(highest));
    EXPECT_GT(report->Rows(), list->Rows() + 3) << "the other sections above and below the readings";
  }
}

}  // namespace
