// Printing: the pages cut from column and row sizes on their own, and whole reports
// printed to PDF, read back with pdfinfo and pdftotext.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tests/program/reports/reports_test_support.h"

namespace {

using reporttest::MakeTripLogger;
using reporttest::SensorTrip;
using reporttest::TripDocument;

CRowHeights Heights(const std::vector<int>& rows) {
  CRowHeights heights;
  heights.Reset(static_cast<int>(rows.size()));
  heights.SetRun(static_cast<int>(rows.size()), static_cast<int>(rows.size()), 0);
  for (size_t r = 0; r < rows.size(); ++r) heights.Set(static_cast<int>(r), rows[r]);
  return heights;
}

struct PageCase {
  const char* name;
  std::vector<int> columns;
  std::vector<int> rows;
  std::vector<CReportPage> pages;
};


TEST(Pagination, BandsOfColumnsThenRowsTopToBottom) {
  const PageCase cases[] = {
      {"fits", {30, 30}, {10, 10, 10}, {{0, 0, 2, 3, 0, 0}}},
      // Three bands of columns, each two pages tall: left band first, top then bottom.
      {"three by two",
       {60, 60, 60},
       {40, 40, 40},
       {{0, 0, 1, 2, 0, 0}, {0, 2, 1, 3, 0, 0}, {1, 0, 2, 2, 0, 0}, {1, 2, 2, 3, 0, 0}, {2, 0, 3, 2, 0, 0},
        {2, 2, 3, 3, 0, 0}}},
      // A column wider than the page continues shifted left by one page width.
      {"wide column", {30, 250}, {10}, {{0, 0, 1, 1, 0, 0}, {1, 0, 2, 1, 0, 0}, {1, 0, 2, 1, -100, 0}, {1, 0, 2, 1, -200, 0}}},
      // A row taller than the page is cut the same way.
      {"tall row", {50}, {30, 150}, {{0, 0, 1, 1, 0, 0}, {0, 1, 1, 2, 0, 0}, {0, 1, 1, 2, 0, -100}}},
  };
  for (const PageCase& c : cases) {
    EXPECT_EQ(PaginateGrid(c.columns, Heights(c.rows), 100, 100), c.pages) << c.name;
  }
}

std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

class ReportPrint : public reporttest::ReportTest {};

TEST_F(ReportPrint, EveryPageOfAPdfHasItsFooter) {
  doctest::TempFolder folder;
  SensorTrip a;
  for (int i = 0; i < 400; ++i) a.values.push_back(i * 0.25);
  TripDocument trip({MakeTripLogger(CSysTime(2024, 1, 1), 60, {a, a, a})});
  for (uint32_t type : {0x101u, 0x102u, 0x800u, 0x801u, 0x802u, 0x803u}) {
    CReportView* view = trip.Open(type);
    const std::string path = folder.File("report-" + std::to_string(type) + ".pdf");
    const int pages = reporttest::PrintToPdf(*view, path);
    ASSERT_GT(pages, 0) << std::hex << type;
    EXPECT_EQ(pages, static_cast<int>(view->Report().PrintedPages().size()));
    const std::string info = Shell("pdfinfo '" + path + "'");
    const size_t at = info.find("Pages:");
    ASSERT_NE(at, std::string::npos) << info;
    EXPECT_EQ(std::atoi(info.c_str() + at + 6), pages) << info;
    const std::string text = Shell("pdftotext -layout '" + path + "' -");
    const std::string last = "Page " + std::to_string(pages) + " of " + std::to_string(pages);
    EXPECT_NE(text.find("Page 1 of " + std::to_string(pages)), std::string::npos) << std::hex << type;
    EXPECT_NE(text.find(last), std::string::npos) << std::hex << type;
    if (type == 0x101) {
      EXPECT_GT(pages, 1) << "400 readings take more than a page";
      EXPECT_NE(text.find("99.8"), std::string::npos) << "the last reading (99.75 at one decimal) is printed";
    }
  }
}

}  // namespace
