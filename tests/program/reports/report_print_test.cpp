// Printing: the pages cut from column and row sizes on their own, and whole reports
// printed to PDF, from their views and from the report and a printer alone, read back
// with pdfinfo and pdftotext; a usual trip's statistics readable on their first page, and
// every kind of report with each value beside its label.
#include <QApplication>
#include <QPrinter>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "program/reports/report_grid.h"
#include "program/reports/report_readings.h"
#include "tests/program/reports/reports_test_support.h"
#include "tests/program/shell_command.h"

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
    EXPECT_EQ(PaginateBands(BandColumns(c.columns, 100), Heights(c.rows), 100), c.pages) << c.name;
  }
}

// Title columns are printed on every page, and the bands of the others fill the room
// beside them; a logger's columns go on one band while they fit there.
TEST(Pagination, BandsBesideTheTitleColumnsKeepALoggersColumnsTogether) {
  const struct {
    const char* name;
    std::vector<int> columns;
    int titles;
    std::vector<bool> keep;
    std::vector<CReportBand> bands;
  } cases[] = {
      {"no titles", {60, 60, 60}, 0, {}, {{0, 1, 0, -1}, {1, 2, 0, -1}, {2, 3, 0, -1}}},
      {"beside one title", {30, 40, 25, 25}, 1, {}, {{1, 3, 0, -1}, {3, 4, 0, -1}}},
      {"a logger's two columns together", {30, 40, 25, 25}, 1, {false, false, false, true}, {{1, 2, 0, -1}, {2, 4, 0, -1}}},
      {"a logger wider than the room", {30, 40, 40}, 1, {false, false, true}, {{1, 2, 0, -1}, {2, 3, 0, -1}}},
      {"a column wider than the room", {30, 150}, 1, {}, {{1, 2, 0, -1}, {1, 2, -70, -1}, {1, 2, -140, -1}}},
  };
  for (const auto& c : cases) EXPECT_EQ(BandColumns(c.columns, 100, c.titles, c.keep), c.bands) << c.name;
  // The title row on every page: each band's rows in the height left below it, to the
  // band's last row.
  const std::vector<CReportPage> pages =
      PaginateBands({{1, 2, 0, -1}, {2, 3, 0, 3}}, Heights({10, 50, 50, 50}), 100, 1, 1);
  const std::vector<CReportPage> expected = {
      {1, 1, 2, 2, 0, 0, 1, 1}, {1, 2, 2, 3, 0, 0, 1, 1}, {1, 3, 2, 4, 0, 0, 1, 1},
      {2, 1, 3, 2, 0, 0, 1, 1}, {2, 2, 3, 3, 0, 0, 1, 1}};
  EXPECT_EQ(pages, expected);
}

using progtest::Shell;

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

// Sets `printer` to print A4 portrait pages into the PDF file at `path`.
void PrintOnA4(QPrinter& printer, const std::string& path) {
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setPageSize(QPageSize(QPageSize::A4));
  printer.setPageOrientation(QPageLayout::Portrait);
  printer.setOutputFileName(QString::fromStdString(path));
}

// The statistics of a trip of one to four sensors, printed on A4 as a user prints them: on
// the first page each statistic's label shares its line with every sensor's value.
TEST_F(ReportPrint, StatisticsPrintWithTheirLabelsBesideTheirValues) {
  doctest::TempFolder folder;
  const char* names[] = {"Air", "Product", "Door", "Floor"};
  for (size_t sensors = 1; sensors <= 4; ++sensors) {
    SCOPED_TRACE(std::to_string(sensors) + " sensors");
    std::vector<SensorTrip> trips(sensors);
    for (size_t s = 0; s < sensors; ++s) {
      trips[s].description = names[s];
      for (int i = 0; i < 96; ++i) trips[s].values.push_back(2.0 + s + 3.0 * std::sin(i / 9.0));
    }
    TripDocument trip({reporttest::AsDownloaded(MakeTripLogger(CSysTime(2024, 3, 1, 8, 0, 0), 900, trips, "ST-204517"))});
    CReportView* view = trip.Open(0x801);
    const std::string path = folder.File("statistics-" + std::to_string(sensors) + ".pdf");
    QPrinter printer(QPrinter::HighResolution);
    PrintOnA4(printer, path);
    ASSERT_GT(view->Report().PrintTo(printer), 0);
    const std::string page = Shell("pdftotext -f 1 -l 1 -layout '" + path + "' -");
    const CReportGrid& grid = view->Report();
    for (const char* label : {"Average", "Highest", "Lowest"}) {
      int row = 0;
      for (int r = 1; r < grid.Rows() && row == 0; ++r) row = grid.GetCellText(0, r, false) == label ? r : 0;
      ASSERT_GT(row, 0) << label;
      // The line of the page that holds the label.
      size_t at = page.find(label);
      ASSERT_NE(at, std::string::npos) << label << " is not on the first page:\n" << page;
      const size_t begin = page.rfind('\n', at) == std::string::npos ? 0 : page.rfind('\n', at) + 1;
      const std::string line = page.substr(begin, page.find('\n', at) - begin);
      size_t from = line.find(label);
      for (size_t s = 0; s < sensors; ++s) {
        const std::string value = grid.GetCellText(grid.LeadingColumns() + static_cast<int>(s), row, false);
        ASSERT_FALSE(value.empty());
        const size_t found = line.find(value, from + 1);
        EXPECT_NE(found, std::string::npos) << label << " of " << names[s] << " (" << value << ") in \"" << line
                                            << "\"";
        if (found != std::string::npos) from = found;
      }
    }
  }
}

// Runs of blanks and line ends as one blank and the ligatures of "fi" and "fl" as their
// letters, so that a line of a cell is found in the columns pdftotext lays out.
std::string Collapse(const std::string& text) {
  std::string out;
  for (char c : text) {
    const bool blank = c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f';
    if (blank && (out.empty() || out.back() == ' ')) continue;
    out += blank ? ' ' : c;
  }
  for (const auto& [ligature, letters] : {std::pair{"\xEF\xAC\x81", "fi"}, std::pair{"\xEF\xAC\x82", "fl"}}) {
    for (size_t at = out.find(ligature); at != std::string::npos; at = out.find(ligature, at))
      out.replace(at, 3, letters);
  }
  return out;
}

// The lines of a cell's text.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = std::min(text.find('\n', start), text.size());
    const std::string line = Collapse(text.substr(start, end - start));
    if (!line.empty() && line != " ") lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// A word of a printed page and where it lies, in points from the page's top left corner.
struct PrintedWord {
  std::string text;
  double left, top, right, bottom;
  double Middle() const { return (top + bottom) / 2; }
};

// The words of every page of a PDF, as pdftotext places them (in reading order), with the
// ligatures of "fi" and "fl" as their letters.
std::vector<std::vector<PrintedWord>> PrintedWords(const std::string& path) {
  const std::string xml = Shell("pdftotext -bbox '" + path + "' -");
  std::vector<std::vector<PrintedWord>> pages;
  const std::regex word(R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
  size_t at = 0;
  while ((at = xml.find("<page ", at)) != std::string::npos) {
    const size_t end = std::min(xml.find("</page>", at), xml.size());
    pages.emplace_back();
    const std::string page = xml.substr(at, end - at);
    for (std::sregex_iterator i(page.begin(), page.end(), word), last; i != last; ++i) {
      std::string text = Collapse((*i)[5].str());
      for (const auto& [entity, letter] : {std::pair{"&amp;", "&"}, std::pair{"&lt;", "<"}, std::pair{"&gt;", ">"},
                                           std::pair{"&quot;", "\""}, std::pair{"&apos;", "'"}}) {
        for (size_t e = text.find(entity); e != std::string::npos; e = text.find(entity, e))
          text.replace(e, std::strlen(entity), letter);
      }
      pages.back().push_back({text, std::stod((*i)[1]), std::stod((*i)[2]), std::stod((*i)[3]), std::stod((*i)[4])});
    }
    at = end;
  }
  return pages;
}

// The words of a cell's text.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text + " ") {
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  return words;
}

// Whether a page prints a value's words in order on the row of its title (its label, or a
// reading's number, elapsed time, date and time), right of the title: the title's words
// at the left of a line, and the value's words within half the row's height of the
// title's middle. A row without a title is looked for from each place of the value's
// first word, its words within a cell's width of it.
bool PrintedBeside(const std::vector<PrintedWord>& page, const std::vector<std::string>& title,
                   const std::vector<std::string>& words, double halfRow, double cellWidth) {
  for (size_t i = 0; i < page.size(); ++i) {
    double middle = page[i].Middle();
    double right = 0;
    double end = 1e9;
    if (title.empty()) {
      if (page[i].text != words.front()) continue;
      middle = page[i].top + halfRow - 1;  // the text starts no higher than its row
      right = page[i].left - cellWidth;
      end = page[i].right + cellWidth;
    } else {
      if (page[i].text != title.front() || i + title.size() > page.size()) continue;
      bool first = true;
      for (const PrintedWord& other : page) {
        if (other.right <= page[i].left && std::abs(other.Middle() - middle) < 2) first = false;
      }
      for (size_t w = 1; w < title.size() && first; ++w) first = page[i + w].text == title[w];
      if (!first) continue;
      right = page[i + title.size() - 1].right;
    }
    size_t next = 0;
    for (const PrintedWord& word : page) {
      if (next < words.size() && word.left >= right && word.right <= end && std::abs(word.Middle() - middle) <= halfRow &&
          word.text == words[next])
        ++next;
    }
    if (next == words.size()) return true;
  }
  return false;
}

// Every report kind of a trip of one to four sensors, printed on A4 as a user prints it:
// each value is printed whole on a page that shows its row's title on the same row to its
// left (a logger's sentence included, never split between pages), and no page is an empty
// grid.
TEST_F(ReportPrint, EveryReportPrintsEachLabelBesideItsValues) {
  doctest::TempFolder folder;
  const char* names[] = {"Air", "Product", "Door", "Floor"};
  for (size_t sensors = 1; sensors <= 4; ++sensors) {
    std::vector<SensorTrip> trips(sensors);
    for (size_t s = 0; s < sensors; ++s) {
      trips[s].description = names[s];
      // A day of readings every 10 minutes that leave the specification, up and down.
      for (int i = 0; i < 150; ++i) trips[s].values.push_back(2.0 + s + 7.0 * std::sin(i / 9.0));
    }
    TripDocument trip({reporttest::AsDownloaded(MakeTripLogger(CSysTime(2024, 3, 1, 8, 0, 0), 600, trips, "ST-204517"))});
    trip.doc.SetDisplayFlags(0x0060, 1, false);  // PHI and MKT too
    for (uint32_t type : {0x101u, 0x102u, 0x800u, 0x801u, 0x802u, 0x803u}) {
      SCOPED_TRACE(std::to_string(sensors) + " sensors, report " + QString::number(type, 16).toStdString());
      CReportView* view = trip.Open(type);
      // With VELMORA_REPORT_PRINTS naming a folder (a run for people to look at), the
      // printouts are kept there.
      const char* kept = std::getenv("VELMORA_REPORT_PRINTS");
      const std::string name = "report-" + QString::number(type, 16).toStdString() + "-" + std::to_string(sensors) + ".pdf";
      const std::string path = kept != nullptr ? std::string(kept) + "/" + name : folder.File(name);
      QPrinter printer(QPrinter::HighResolution);
      PrintOnA4(printer, path);
      CReportGrid& grid = view->Report();
      ASSERT_GT(grid.PrintTo(printer), 0);
      const std::vector<std::vector<PrintedWord>> pages = PrintedWords(path);
      ASSERT_EQ(pages.size(), grid.PrintedPages().size());
      const double points = 72.0 / printer.resolution();
      const int lead = grid.LeadingColumns();
      for (int r = 1; r < grid.Rows(); ++r) {
        int reportRow = 0;
        const CReport* report = grid.ReportOfRow(r, reportRow);
        const bool reading = dynamic_cast<const CReportReadings*>(report) != nullptr;
        if (reading && reportRow >= 2 && reportRow < static_cast<int>(report->rows) - 2) continue;
        std::vector<std::string> title;
        for (int c = 0; c < (reading ? lead : 1); ++c) {
          for (const std::string& w : Words(grid.GetCellText(c, r, false))) title.push_back(Collapse(w));
        }
        const double band = grid.GetRowHeight(r, false) * points / 2;
        for (int c = lead; c < grid.Columns(); ++c) {
          const std::string value = grid.GetCellText(c, r, false);
          if (grid.CellSpan(c, r) < 0 || value.empty()) continue;
          const std::vector<std::string> words = Words(Collapse(value));
          bool beside = false;
          int width = 0;
          for (int o = c; o <= c + grid.CellSpan(c, r); ++o) width += grid.GetColumnWidth(o, false);
          for (const std::vector<PrintedWord>& page : pages)
            beside = beside || PrintedBeside(page, title, words, band, width * points);
          EXPECT_TRUE(beside) << "\"" << value << "\" of column " << c << " is not printed whole beside \""
                              << grid.GetCellText(0, r, false) << "\"";
        }
      }
      // Every page shows a value.
      for (size_t n = 0; n < grid.PrintedPages().size(); ++n) {
        const CReportPage& page = grid.PrintedPages()[n];
        bool value = false;
        for (int r = page.firstRow; r < page.endRow && !value; ++r) {
          for (int c = std::max(page.firstColumn, lead); c < page.endColumn && !value; ++c)
            value = !grid.GetCellText(c, r, false).empty();
        }
        EXPECT_TRUE(value) << "page " << n + 1 << " is an empty grid";
      }
    }
  }
}

TEST_F(ReportPrint, AReportPrintsFromTheReportAndAPrinterAlone) {
  doctest::TempFolder folder;
  SensorTrip probe;
  for (int i = 0; i < 60; ++i) probe.values.push_back(4 + 6 * std::sin(i / 6.0));
  probe.values[7] = 12.5;
  TripDocument trip({MakeTripLogger(CSysTime(2024, 3, 1, 8, 0, 0), 60, {probe}, "NOVIEW1")});
  trip.doc.SetDisplayFlags(0x07, 1, false);
  struct Case {
    uint32_t type;
    std::vector<std::string> cells;  // cells known to be on paper
  };
  const Case cases[] = {
      {0x101, {"Index", "Date", "Time", "2024-03-01", "08:07:00", "12.5"}},
      {0x102, {"NOVIEW1", "Average", "Highest", "Lowest", "12.5"}},
      {0x803, {"NOVIEW1"}},
  };
  const qsizetype widgets = QApplication::allWidgets().size();
  for (const Case& c : cases) {
    CReportGrid report(c.type);
    report.SetDocument(&trip.doc);
    report.LoadLabels();
    report.Build();
    ASSERT_GT(report.Rows(), 1) << std::hex << c.type;
    const std::string path = folder.File("alone-" + std::to_string(c.type) + ".pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(path));
    const int pages = report.PrintTo(printer);
    ASSERT_GT(pages, 0) << std::hex << c.type;
    EXPECT_EQ(pages, static_cast<int>(report.PrintedPages().size()));
    const std::string text = Collapse(Shell("pdftotext -layout '" + path + "' -"));
    for (const std::string& cell : c.cells)
      EXPECT_NE(text.find(cell), std::string::npos) << std::hex << c.type << " " << cell;
    // Every cell of the first page, as the report gives it in the print language.
    const CReportPage& first = report.PrintedPages().front();
    for (int r = first.firstRow; r < first.endRow; ++r) {
      for (int col = first.firstColumn; col < first.endColumn; ++col) {
        if (report.CellSpan(col, r) < 0) continue;
        for (const std::string& line : Lines(report.GetCellText(col, r, false)))
          EXPECT_NE(text.find(line), std::string::npos) << std::hex << c.type << " " << line;
      }
    }
  }
  EXPECT_EQ(QApplication::allWidgets().size(), widgets) << "printing made no widget";
}

}  // namespace

