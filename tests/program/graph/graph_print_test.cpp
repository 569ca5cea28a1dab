// A graph on paper and on the clipboard: the page count and the pages come from one set of
// measures, so every plotted sensor of the panel lands once on the counted pages; paper is
// white with black border and text, in the print language; a copy is the window at twice
// its size and leaves the window as it was. Printed to PDF offscreen and read back with
// pdfinfo, pdftotext and pdftoppm.
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QPrinter>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/module.h"
#include "program/binding/resource_module.h"
#include "program/controls/command_ids.h"
#include "program/graph/graph_print_plan.h"
#include "program/graph/graph_view.h"
#include "tests/program/graph/graph_test_support.h"
#include "tests/program/shell_command.h"

namespace {

using progtest::Shell;

// Loggers of 10 sensors each, "Shelf 01" up on the first and "Rack 01" up on the second.
std::vector<graphtest::LoggerSpec> Loggers(int sensors) {
  std::vector<graphtest::LoggerSpec> loggers;
  const char* prefixes[] = {"Shelf", "Rack", "Bay"};
  for (int i = 0; sensors > 0; ++i) {
    const int here = std::min(sensors, 10);
    loggers.push_back(graphtest::ManySensorLogger(here, prefixes[i], "S" + std::to_string(100 * (i + 1))));
    sensors -= here;
  }
  return loggers;
}

std::vector<std::string> SensorNames(int sensors) {
  std::vector<std::string> names;
  for (const graphtest::LoggerSpec& logger : Loggers(sensors))
    for (const graphtest::SensorSpec& sensor : logger.sensors) names.push_back(sensor.name);
  return names;
}

int Occurrences(const std::string& text, const std::string& word) {
  int n = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size())) ++n;
  return n;
}

int PdfPages(const std::string& path) {
  std::smatch match;
  const std::string info = Shell("pdfinfo '" + path + "'");
  return std::regex_search(info, match, std::regex("Pages:\\s+(\\d+)")) ? std::stoi(match[1]) : -1;
}

class GraphPrint : public graphtest::GraphFixture {
 protected:
  void Open(int sensors, int position) {
    Close();
    doc_ = std::make_unique<CBrenicDoc>();
    for (const graphtest::LoggerSpec& logger : Loggers(sensors))
      graphtest::AddLogger(*doc_, graphtest::MakeLogger(logger));
    view_ = std::make_unique<CGraph2DLineView>();
    doc_->AddView(view_.get());
    view_->resize(800, 600);
    view_->OnInitialUpdate();
    view_->Settings()->SetPanelPosition(position);
  }
  void Close() {
    if (view_) doc_->RemoveView(view_.get());
    view_.reset();
    doc_.reset();
  }
  void TearDown() override { Close(); }
  std::unique_ptr<QPrinter> PdfPrinter(const std::string& name) {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setPageSize(QPageSize(QPageSize::A4));
    printer->setOutputFileName(QString::fromStdString(folder_.File(name)));
    return printer;
  }

  std::unique_ptr<CBrenicDoc> doc_;
  std::unique_ptr<CGraph2DLineView> view_;
};

TEST_F(GraphPrint, ThePanelPagesHoldEverySensorOnce) {
  struct Case {
    const char* name;
    int sensors;
    int position;
    bool onePage;
  };
  const Case cases[] = {
      {"three sensors below the graph", 3, 1, true},
      {"twenty sensors below the graph", 20, 1, false},
      {"twenty sensors left of the graph", 20, 3, false},
      {"thirty sensors above the graph", 30, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open(c.sensors, c.position);
    const std::string path = folder_.File(std::string(c.name) + ".pdf");
    auto printer = PdfPrinter(std::string(c.name) + ".pdf");
    const int counted = view_->CountPrintPages(*printer);
    EXPECT_EQ(counted == 1, c.onePage) << counted;
    EXPECT_EQ(view_->PrintTo(*printer), counted);
    ASSERT_EQ(PdfPages(path), counted);
    // Every sensor on the counted pages, once on the pages of the panel.
    const std::string panel = Shell("pdftotext " + std::string(c.onePage ? "" : "-f 2 ") + "'" + path + "' -");
    for (const std::string& name : SensorNames(c.sensors)) {
      if (c.onePage) {
        EXPECT_GE(Occurrences(panel, name), 1) << name;
      } else {
        EXPECT_EQ(Occurrences(panel, name), 1) << name;
      }
    }
  }
}

// The plan on its own: every column of the panel goes into exactly one block of one
// counted page, in order, whatever the page and the panel.
TEST_F(GraphPrint, ThePlanCountsThePagesItPrints) {
  struct Case {
    const char* name;
    int sensors;
    int position;
    GRect page;
    int dpi;
  };
  const Case cases[] = {
      {"a narrow page", 20, 1, {0, 0, 500, 2000}, 96},
      {"a short page", 30, 1, {0, 0, 1200, 260}, 96},
      {"a printer's page", 30, 4, {0, 0, 9000, 12000}, 1200},
      {"a page narrower than one column", 12, 2, {0, 0, 120, 900}, 96},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open(c.sensors, c.position);
    CRecordingCanvas canvas(c.dpi);
    const CGraphPrintPlan plan(canvas, c.page, view_->Model(), view_->DrawContext(c.dpi));
    ASSERT_GT(plan.PageCount(), 1);
    EXPECT_EQ(plan.PageCount(), 1 + (plan.Blocks() + plan.BlocksPerPage() - 1) / plan.BlocksPerPage());
    int next = 0;
    for (int page = 2; page <= plan.PageCount(); ++page) {
      const std::vector<CGraphPanelLayout> blocks = plan.BlocksOfPage(page);
      ASSERT_FALSE(blocks.empty()) << "page " << page;
      int top = c.page.top;
      for (const CGraphPanelLayout& block : blocks) {
        EXPECT_EQ(block.firstColumn, next);
        EXPECT_GE(block.rect.top, top) << "blocks of a page do not overlap";
        top = block.rect.bottom;
        next += block.visibleColumns;
      }
      // Drawing the page draws those columns' names and nothing past the page's end.
      canvas.calls.clear();
      plan.PrintPage(canvas, page);
      for (const CRecordingCanvas::Call& call : canvas.calls) {
        if (call.op == CRecordingCanvas::Op::kText) {
          EXPECT_LT(call.points[0].y, c.page.bottom) << call.text;
        }
      }
    }
    EXPECT_EQ(next, c.sensors);
  }
}

TEST_F(GraphPrint, APanelWithNothingToShowOrNoPanelNeedsOnePage) {
  Open(20, 1);
  CRecordingCanvas canvas(96);
  const GRect page{0, 0, 500, 700};
  // No panel at all.
  view_->Settings()->SetPanelPosition(0);
  EXPECT_EQ(CGraphPrintPlan(canvas, page, view_->Model(), view_->DrawContext(96)).PageCount(), 1);
  // A panel whose every sensor is hidden has no column to measure.
  view_->Settings()->SetPanelPosition(1);
  for (CGraphSensorPlot& plot : view_->Plots()) plot.flags &= static_cast<uint16_t>(~CGraphSensorPlot::kPlotted);
  const CGraphPrintPlan plan(canvas, page, view_->Model(), view_->DrawContext(96));
  EXPECT_EQ(plan.PageCount(), 1);
  plan.PrintPage(canvas, 1);
}

// Whatever the screen's colours, paper is white with a black border.
TEST_F(GraphPrint, PaperIsWhiteWithABlackBorder) {
  Open(3, 1);
  CGraphData& screen = *view_->Settings();
  screen.flags |= CGraphData::kSystemColours;
  screen.borderBackground = 0x404040;
  screen.borderForeground = 0x0000FF;
  const std::string path = folder_.File("colours.pdf");
  auto printer = PdfPrinter("colours.pdf");
  ASSERT_EQ(view_->PrintTo(*printer), 1);
  const std::string picture = folder_.File("colours");
  Shell("pdftoppm -r 60 -aa no -aaVector no -singlefile '" + path + "' '" + picture + "'");
  const QImage page(QString::fromStdString(picture + ".ppm"));
  ASSERT_FALSE(page.isNull());
  // Across the middle of the page: paper, then the border, then the graph's white.
  const int y = page.height() / 2;
  int x = 0;
  while (x < page.width() && page.pixelColor(x, y) == Qt::white) ++x;
  ASSERT_LT(x, page.width() / 4) << "the border is near the page's edge";
  EXPECT_EQ(page.pixelColor(x, y), QColor(Qt::black));
  EXPECT_EQ(page.pixelColor(x + 3, y), QColor(Qt::white));
  // The screen's settings are the screen's still.
  EXPECT_EQ(screen.borderBackground, 0x404040u);
  EXPECT_NE(screen.flags & CGraphData::kSystemColours, 0);
}

TEST_F(GraphPrint, PrintedTextsComeFromThePrintLanguage) {
  // The print language is there before the graph, as the program loads it at its start.
  plat::Module library;
  ASSERT_EQ(library.LoadFile(GRAPH_PRINT_LANGUAGE), plat::ModuleStatus::kOk);
  CResourceModule print(std::move(library));
  SetPrintModule(&print);
  Open(3, 1);
  const std::string path = folder_.File("language.pdf");
  auto printer = PdfPrinter("language.pdf");
  const int pages = view_->PrintTo(*printer);
  SetPrintModule(GetDisplayModule());
  ASSERT_EQ(pages, 1);
  const std::string text = Shell("pdftotext '" + path + "' -");
  for (const char* label : {"Fuehlername", "Legende", "Beschreibung", "Seriennummer"})
    EXPECT_NE(text.find(label), std::string::npos) << label;
  EXPECT_EQ(text.find("Sensor Name"), std::string::npos);
}

TEST_F(GraphPrint, ACopyIsTheWindowAtTwiceItsSizeAndLeavesTheWindowAlone) {
  Open(3, 1);
  view_->resize(400, 300);
  view_->show();
  QApplication::processEvents();
  const QImage before = view_->grab().toImage();
  const uint16_t flags = view_->ViewFlags();
  QApplication::clipboard()->clear();
  ASSERT_TRUE(view_->OnCmdMsg(cmd::kEditCopy));
  const QImage copy = QApplication::clipboard()->image();
  EXPECT_EQ(copy.size(), QSize(800, 600));
  int drawn = 0;
  for (int y = 0; y < copy.height(); y += 3)
    for (int x = 0; x < copy.width(); x += 3) drawn += copy.pixelColor(x, y) != Qt::white ? 1 : 0;
  EXPECT_GT(drawn, 100) << "the graph is drawn";
  EXPECT_EQ(view_->ViewFlags(), flags);
  EXPECT_EQ(view_->grab().toImage(), before);
}

}  // namespace
