// Reports of documents opened from data files the library wrote after simulated
// downloads of loggers of types 10, 13 and 14 (type 12 is the same logger, known only from
// a reader) and of the test product type: every reading cell and the statistics against
// values worked out here from the codes the simulator logged; every view copied and
// printed; and the library's export of a file naming and counting as its reports do.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "program/document/analysis_accumulators.h"
#include "program/reports/report_statistics.h"
#include "tests/devicelib/loggers/type10/type10_test_support.h"
#include "tests/devicelib/loggers/type12/type12_test_support.h"
#include "tests/devicelib/support/test_type_product.h"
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
    CReportView* list = trip.Open(0x101);
    ASSERT_EQ(list->Report().Rows(), 301) << "variant " << int(variant);
    const int first = list->Report().Columns() - 1;
    double sum = 0;
    double highest = -1e9;
    for (int i = 0; i < 300; ++i) {
      const double celsius = type12test::CelsiusOf(file.codes[static_cast<size_t>(i)]);
      sum += celsius;
      highest = std::max(highest, celsius);
      ASSERT_EQ(list->Report().GetCellText(first, i + 1, true), Tenths(celsius)) << i;
      ASSERT_EQ(list->Report().GetCellText(0, i + 1, true), std::to_string(i + 1));
    }
    // The reading report: overview, statistics, readings, out of specification.
    CReportView* report = trip.Open(0x102);
    std::map<std::string, std::string> values = reporttest::StatisticsRows(*report);
    EXPECT_EQ(values["Average"], Tenths(sum / 300)) << "variant " << int(variant);
    EXPECT_EQ(values["Highest"], Tenths(highest));
    EXPECT_GT(report->Report().Rows(), list->Report().Rows() + 3) << "the other sections above and below the readings";
  }
}

// The user's value and MKT switched on in a document from a file: the user's total against
// a sum worked out here for each time unit, with and without limits.
TEST_F(ReportFiles, TheUserValueAndMktOfATripFromItsFile) {
  doctest::Type13File file = doctest::ColdRoomTrip(0, 200);
  doctest::WriteType13File(file, kCom + 4, files_.File("user.lcf"));
  if (HasFatalFailure()) return;
  reporttest::TripDocument trip({});
  ASSERT_TRUE(trip.doc.OnOpenDocument(QString::fromStdString(file.path)));
  CReportView* report = trip.Open(0x102);
  EXPECT_EQ(reporttest::StatisticsRows(*report).count("Custom"), 0u) << "no row while the value is off";
  EXPECT_EQ(reporttest::StatisticsRows(*report).count("MKT"), 0u);

  settings_->m_UserCalc.SetFormula("($ + 50) * 2");
  ASSERT_TRUE(settings_->m_UserCalc.IsValid());
  trip.doc.SetDisplayFlags(0x8000, 1, true);
  trip.doc.SetDisplayFlags(0x0040, 1, true);
  CMktAccumulator mkt;
  for (size_t i = 0; i < file.codes.size(); ++i) mkt.AddReading(type12test::CelsiusOf(file.codes[i]), 1);
  const std::string shownMkt = reporttest::StatisticsRows(*report)["MKT"];
  ASSERT_FALSE(shownMkt.empty());
  EXPECT_NEAR(std::strtod(shownMkt.c_str(), nullptr), mkt.GetResult(1), 0.005) << shownMkt;

  struct Case {
    uint32_t interval;
    uint16_t limits;
    double low;
    double high;
  } cases[] = {{1, 0, 0, 0}, {60, 0, 0, 0}, {3600, 0, 0, 0}, {86400, 0, 0, 0},
               {60, CUserCalculation::kCheckLimitMin, 0.0, 0}, {3600, CUserCalculation::kCheckLimitMax, 0, 5.5},
               {60, CUserCalculation::kCheckLimitMin | CUserCalculation::kCheckLimitMax, -2.0, 10.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.interval);
    CUserCalculation& user = settings_->m_UserCalc;
    user.Interval = c.interval;
    user.flags = static_cast<uint16_t>((user.flags & CUserCalculation::kValid) | c.limits);
    user.LimitMin = c.low;
    user.LimitMax = c.high;
    double total = 0.0;
    for (size_t i = 1; i < file.codes.size(); ++i) {
      const double v = type12test::CelsiusOf(file.codes[i]);
      if ((c.limits & CUserCalculation::kCheckLimitMin) != 0 && v < c.low) continue;
      if ((c.limits & CUserCalculation::kCheckLimitMax) != 0 && v > c.high) continue;
      total += (v + 50) * 2 / c.interval * 15 * 60;
    }
    trip.doc.SetDisplayFlags(0x8000, 1, true);
    const std::string shown = reporttest::StatisticsRows(*report)["Custom"];
    ASSERT_FALSE(shown.empty());
    EXPECT_NEAR(std::strtod(shown.c_str(), nullptr), total, 0.005 + 1e-12 * std::fabs(total)) << shown;
  }

  // A formula that fails on a reading leaves the cell empty; a custom flag off, no row.
  settings_->m_UserCalc.SetFormula("1 / ($ - $)");
  trip.doc.SetDisplayFlags(0x8000, 1, true);
  EXPECT_EQ(reporttest::StatisticsRows(*report)["Custom"], "");
  trip.doc.SetDisplayFlags(0x8000, 0, true);
  EXPECT_EQ(reporttest::StatisticsRows(*report).count("Custom"), 0u);
}

// Every report view opens on a document from a file, copies its whole grid as text (one
// line per row, one tab between cells) and prints to PDF.
TEST_F(ReportFiles, EveryViewOfAFileCopiesAndPrints) {
  doctest::Type13File file = doctest::ColdRoomTrip(0, 120);
  doctest::WriteType13File(file, kCom + 7, files_.File("views.lcf"));
  if (HasFatalFailure()) return;
  reporttest::TripDocument trip({});
  ASSERT_TRUE(trip.doc.OnOpenDocument(QString::fromStdString(file.path)));
  for (uint32_t type : {0x101u, 0x102u, 0x800u, 0x801u, 0x802u, 0x803u}) {
    CReportView* view = trip.Open(type);
    ASSERT_GT(view->Report().Rows(), 1) << std::hex << type;
    const std::string text = view->Report().CopyText(0, view->Report().Rows());
    size_t lines = 0;
    size_t start = 0;
    for (size_t end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", start)) {
      const std::string line = text.substr(start, end - start);
      EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), view->Report().Columns() - 1)
          << std::hex << type << ": " << line;
      ++lines;
      start = end + 2;
    }
    EXPECT_EQ(start, text.size());
    EXPECT_EQ(lines, static_cast<size_t>(view->Report().Rows())) << std::hex << type;
    const std::string pdf = files_.File("view-" + std::to_string(type) + ".pdf");
    const int pages = reporttest::PrintToPdf(*view, pdf);
    EXPECT_GT(pages, 0) << std::hex << type;
    std::ifstream in(pdf, std::ios::binary);
    std::string head(5, '\0');
    in.read(head.data(), 5);
    EXPECT_EQ(head, "%PDF-") << std::hex << type;
  }
}

// Two loggers started together, one reading every 10 minutes and one every 15, each
// downloaded and saved by the library and loaded back: the list runs every 5 minutes with
// each value at its own time, and each average is over that logger's own readings.
TEST_F(ReportFiles, TwoLoggersOfDifferentIntervalsFromTheirFiles) {
  struct Trip {
    uint8_t variant;
    uint8_t minutes;
    size_t readings;
  };
  const Trip trips[] = {{0, 10, 7}, {1, 15, 5}};
  std::vector<doctest::Type13File> files;
  std::vector<CLogger*> loggers;
  for (const Trip& t : trips) {
    doctest::Type13File file = doctest::ColdRoomTrip(t.variant, t.readings);
    file.config.intervalMinutes = t.minutes;
    doctest::WriteType13File(file, kCom + 5 + t.variant, files_.File("trip" + std::to_string(t.minutes) + ".lcf"));
    if (HasFatalFailure()) return;
    auto* logger = new CLogger();
    ASSERT_EQ(logger->LoadFile(file.path.c_str(), nullptr, 0), 1) << file.path;
    ASSERT_EQ(logger->LoadReadings(), 1);
    ASSERT_EQ(logger->Interval(), t.minutes * 60u);
    files.push_back(file);
    loggers.push_back(logger);
  }
  reporttest::TripDocument trip(loggers);
  CReportView* list = trip.Open(0x101);
  ASSERT_EQ(list->Report().Rows(), 1 + 13) << "an hour on a grid of 5 minutes";
  const int columnA = list->Report().Columns() - 2;
  const int columnB = list->Report().Columns() - 1;
  for (int row = 1; row < list->Report().Rows(); ++row) {
    const int minutes = (row - 1) * 5;
    auto expected = [&](size_t i, int every) {
      const size_t k = static_cast<size_t>(minutes / every);
      if (minutes % every != 0 || k >= files[i].codes.size()) return std::string();
      return Tenths(type12test::CelsiusOf(files[i].codes[k]));
    };
    EXPECT_EQ(list->Report().GetCellText(1, row, true), std::to_string(minutes)) << "elapsed minutes";
    EXPECT_EQ(list->Report().GetCellText(columnA, row, true), expected(0, 10)) << "row " << row;
    EXPECT_EQ(list->Report().GetCellText(columnB, row, true), expected(1, 15)) << "row " << row;
  }
  CReportView* stats = trip.Open(0x801);
  bool averaged = false;
  for (int r = 1; r < stats->Report().Rows(); ++r) {
    if (stats->Report().GetCellText(0, r, true) != "Average") continue;
    averaged = true;
    for (size_t i = 0; i < 2; ++i) {
      double sum = 0;
      for (uint8_t code : files[i].codes) sum += type12test::CelsiusOf(code);
      EXPECT_EQ(stats->Report().GetCellText(stats->Report().Columns() - 2 + static_cast<int>(i), r, true),
                Tenths(sum / static_cast<double>(files[i].codes.size())))
          << "logger " << i << ": divided by its own readings";
    }
  }
  EXPECT_TRUE(averaged);
}

TEST_F(ReportFiles, TheTestProductTypesReadingsAndOutOfSpecification) {
  testtype::RegisterTestTypes types;
  std::vector<uint8_t> memory = testtype::Sim::MakeMemory("TT000042", "", 50);
  testtype::Sim sim(testtype::kLeadA, kCom + 3);
  sim.SetMemory(memory);
  sim.Start();
  DEVICE_HANDLE* live = Velmora_CreateDevice();
  ASSERT_EQ(Velmora_InitSerialConnection(live, kCom + 3, nullptr, 0), 1);
  uint32_t order[] = {testtype::kTypeA};
  ASSERT_EQ(Velmora_SetIdentifyOrder(live, order, 1), 1);
  ASSERT_EQ(Velmora_ConfirmPassword(live, "", 0, 0x3), 1);
  FILE_SAVE_INFO save{};
  save.size = FILE_SAVE_INFO_SIZE;
  save.fileType = VMAPI_FILE_COMPACT;
  const std::string path = files_.File("unit.lcf");
  ASSERT_EQ(Velmora_SaveFileEx(live, path.c_str(), nullptr, &save), 1) << std::hex << Velmora_GetLastError(live);
  Velmora_CloseDevice(live);
  sim.Stop();

  reporttest::TripDocument trip({});
  doctest::CapturedMessages messages;
  ASSERT_TRUE(trip.doc.OnOpenDocument(QString::fromStdString(path)));
  CReportView* list = trip.Open(0x101);
  ASSERT_EQ(list->Report().Rows(), 51);
  const SENSOR_RECORD& sensor = trip.doc.Logger(0)->Sensor(0);
  const int decimals = std::max<int>(0, sensor.Decimals);
  for (int n = 0; n < 50; ++n) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, static_cast<double>(n));
    ASSERT_EQ(list->Report().GetCellText(list->Report().Columns() - 1, n + 1, true), text) << n;
  }
  // Every value above the specification's high limit counts, the ends a half interval.
  const SENSOR_UNIT_BLOCK* block = sensor.UnitBlock();
  ASSERT_NE(block, nullptr);
  uint32_t outside = 0;
  for (int n = 0; n < 50; ++n) {
    if (n < block->SpecLow || n > block->SpecHigh) outside += (n == 0 || n == 49) ? 30 : 60;
  }
  CReportView* oos = trip.Open(0x803);
  std::string total;
  for (int r = 1; r < oos->Report().Rows(); ++r) {
    if (oos->Report().GetCellText(0, r, true) == "Out Of Specification") total = oos->Report().GetCellText(1, r, true);
  }
  EXPECT_EQ(total, outside == 0 ? std::string("None") : FormatIntervalText(outside, true));
}

// The lines of a comma-delimited export (code page text, CR LF), each split at the commas
// that stand outside quotes and unquoted.
std::vector<std::vector<std::string>> CsvRows(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        rows.back().back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        rows.back().back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      rows.back().emplace_back();
    } else if (c == '\n') {
      rows.emplace_back(1);
    } else if (c != '\r') {
      rows.back().back() += c;
    }
  }
  return rows;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A type-10 logger whose one sensor is an external probe, two seconds between readings,
// out of its specification at the first and the last reading and between: the export
// names the sensor as the reading list, the graph and the printed reports do (by its
// label when it has one), and counts its time out of specification as the
// out-of-specification report does and as worked out here from the words the logger
// holds, the first and the last reading standing for half an interval each; its list of
// periods has the report's bands, of the sensor's increment or, without one, of half a
// degree.
TEST_F(ReportFiles, TheExportNamesAndCountsAsTheReports) {
  ASSERT_EQ(SetStoredProfile(type10test::QuickProfile(10), 10, COMM_KIND_SERIAL), 1);
  std::vector<uint16_t> words;
  for (int i = 0; i < 120; ++i) words.push_back(static_cast<uint16_t>(300 + (i * 53) % 400));
  auto tenthsOf = [&words] {
    std::vector<long> tenths;
    for (uint16_t w : words) tenths.push_back(std::lround(type10test::Celsius(w, 10) * 10));
    return tenths;
  };
  std::vector<long> tenths = tenthsOf();
  // The first reading the warmest, the last the coldest.
  std::swap(words.front(), words[static_cast<size_t>(std::max_element(tenths.begin(), tenths.end()) - tenths.begin())]);
  tenths = tenthsOf();
  std::swap(words.back(), words[static_cast<size_t>(std::min_element(tenths.begin(), tenths.end()) - tenths.begin())]);
  tenths = tenthsOf();
  // A specification of tenths that no reading meets exactly, the first and the last
  // reading outside it.
  std::vector<long> sorted = tenths;
  std::sort(sorted.begin(), sorted.end());
  long low = sorted[30];
  long high = sorted[90];
  while (std::count(tenths.begin(), tenths.end(), low) != 0) ++low;
  while (std::count(tenths.begin(), tenths.end(), high) != 0) --high;
  ASSERT_GT(tenths.front(), high);
  ASSERT_LT(tenths.back(), low);
  unsigned long outside = 0;
  uint32_t seconds = 0;
  for (size_t i = 0; i < tenths.size(); ++i) {
    if (tenths[i] >= low && tenths[i] <= high) continue;
    ++outside;
    seconds += i == 0 || i + 1 == tenths.size() ? 1 : 2;
  }

  const struct {
    const char* label;
    const char* name;
    uint16_t increment;  // tenths; 0: none, the bands are half a degree wide
  } cases[] = {{"", "External", 10}, {"Probe A", "Probe A", 0}};
  unsigned com = kCom + 5;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    simdev::Type10Config config;
    config.intervalUnit = 1;  // seconds
    config.intervalCount = 2;
    config.newestTime = simdev::Type10Logger::Packed(2024, 5, 30, 23, 50, 0);
    std::vector<uint8_t> m = type10test::MemoryWith(config, {});
    simdev::Type10Logger::Put16(m, 134, static_cast<uint16_t>(high));
    simdev::Type10Logger::Put16(m, 136, static_cast<uint16_t>(low));
    simdev::Type10Logger::Put16(m, 138, c.increment);
    std::copy(c.label, c.label + std::strlen(c.label), m.begin() + 200);
    simdev::Type10Logger::LogWords(m, words);
    simdev::Type10Logger sim(com);
    sim.SetLineRate(0);
    sim.SetMemory(m);
    sim.Start();
    const std::string path = files_.File(std::string("probe") + std::to_string(com) + ".lcf");
    doctest::SaveLoggerOnPort(com++, {10}, path);
    sim.Stop();
    if (HasFatalFailure()) return;

    reporttest::TripDocument trip({});
    ASSERT_TRUE(trip.doc.OnOpenDocument(QString::fromStdString(path)));
    const CLogger& logger = *trip.doc.Logger(0);
    ASSERT_EQ(logger.Readings().readingCount, words.size());
    const std::string heading = SensorHeading(logger.Sensor(0), true);
    EXPECT_EQ(heading.substr(0, heading.find('\n')), c.name);
    CReportView* oos = trip.Open(0x803);
    std::string total;
    std::vector<std::string> bands;  // "seconds from low to high", in order
    for (int r = 1; r < oos->Report().Rows(); ++r) {
      const std::string cell = oos->Report().GetCellText(1, r, true);
      if (oos->Report().GetCellText(0, r, true) == "Out Of Specification") {
        total = cell;
      } else if (!total.empty() && cell.find(" from ") != std::string::npos) {
        bands.push_back(cell.substr(0, cell.find(' ')) + cell.substr(cell.find(" from ")));
      }
    }
    EXPECT_EQ(total, FormatIntervalText(seconds, true));
    EXPECT_FALSE(bands.empty());

    DEVICE_HANDLE* file = Velmora_CreateDevice();
    ASSERT_EQ(Velmora_LoadFile(file, path.c_str(), nullptr, 0), 1);
    FILE_SAVE_INFO save{};
    save.size = FILE_SAVE_INFO_SIZE;
    save.fileType = 2;  // comma-delimited
    save.exportUnit = 1;
    save.language = 0x0409;
    const std::string csv = files_.File("probe.csv");
    ASSERT_EQ(Velmora_SaveFileEx(file, csv.c_str(), nullptr, &save), 1) << std::hex << Velmora_GetLastError(file);
    Velmora_CloseDevice(file);
    const std::vector<std::vector<std::string>> rows = CsvRows(csv);
    bool captioned = false;
    bool counted = false;
    std::vector<std::string> listed;
    bool listing = false;
    for (const std::vector<std::string>& row : rows) {
      if (!row.empty() && row[0] == "List of periods out-of-specification") listing = true;
      if (listing && row.size() == 2 && row[1].find(" from ") != std::string::npos) {
        const std::string& line = row[1];
        listed.push_back(line.substr(0, line.find(' ')) + line.substr(line.find(" from "), line.rfind(' ') - line.find(" from ")));
      }
      if (row.size() == 5 && row[0] == "Reading") {
        captioned = true;
        EXPECT_EQ(row[4], std::string(c.name) + " (\xB0" "C)");
      }
      if (row.size() == 2 && row[0] == "Spec.") {
        counted = true;
        EXPECT_EQ(row[1].rfind(std::string(c.name) + " ", 0), 0u) << row[1];
        char count[128];
        std::snprintf(count, sizeof count, ", Out of Spec = %lu ( %s )", outside, Lower(total).c_str());
        EXPECT_NE(row[1].find(count), std::string::npos) << row[1];
      }
    }
    EXPECT_TRUE(captioned);
    EXPECT_TRUE(counted);
    // The same bands with the same times.
    EXPECT_EQ(listed, bands);
  }
}

}  // namespace
