// The graph's commands in the running program, as a user reaches them: a data file the real
// library wrote, open as a line graph; Copy, Print, Print Preview and Print Setup from the
// main window's commands, with their dialogs answered; Customise Graph's sheet and the
// option sheet's graph pages changing the graph and the default of every graph. Printouts
// go to PDF and are read back with pdfinfo. (One program start per test.)
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <string>

#include "program/document/brenic_doc.h"
#include "program/document_ui/document_classes.h"
#include "program/framework/app_printer.h"
#include "program/framework/doc_template.h"
#include "program/graph/graph_data.h"
#include "program/graph/graph_view.h"
#include "program/options/graph_2d_page.h"
#include "program/options/graph_data_page.h"
#include "program/options/graph_legend_page.h"
#include "program/options/options_sheet.h"
#include "program/reports/report_view.h"
#include "program/reports/report_views.h"
#include "program/shell/brenic_app.h"
#include "program/shell/main_frame.h"
#include "program/controls/command_ids.h"
#include "program/controls/combo_box.h"
#include "program/controls/property_sheet_ex.h"
#include "tests/program/document/document_test_support.h"
#include "tests/program/options/running_trip.h"
#include "tests/program/qt_messages.h"
#include "tests/program/shell_command.h"

namespace {

using progtest::Shell;

// The first page of a PDF: its size in points and the number of pages.
struct PdfPage {
  double width = 0;
  double height = 0;
  int pages = 0;
};

PdfPage ReadPdf(const std::string& path) {
  PdfPage page;
  const std::string info = Shell("pdfinfo '" + path + "'");
  std::smatch match;
  if (std::regex_search(info, match, std::regex("Page size:\\s+([0-9.]+) x ([0-9.]+)"))) {
    page.width = std::stod(match[1]);
    page.height = std::stod(match[2]);
  }
  if (std::regex_search(info, match, std::regex("Pages:\\s+(\\d+)"))) page.pages = std::stoi(match[1]);
  return page;
}

// Answers the next modal dialog of type T with `act` (once).
template <typename T>
void WhenModal(std::function<void(T&)> act) {
  auto* poll = new QTimer;
  poll->setInterval(10);
  QObject::connect(poll, &QTimer::timeout, [poll, act] {
    auto* modal = dynamic_cast<T*>(QApplication::activeModalWidget());
    if (modal == nullptr || !modal->isVisible()) return;
    poll->stop();
    poll->deleteLater();
    act(*modal);
  });
  poll->start();
}

template <typename W>
W* Item(QWidget* parent, int id) {
  return parent->findChild<W*>(QString::number(id));
}

template <typename Page>
Page* ShowPage(CMyPropertySheet& sheet) {
  for (int i = 0; i < sheet.GetPageCount(); ++i) {
    if (auto* page = dynamic_cast<Page*>(sheet.GetPage(i))) {
      sheet.SetActivePage(i);
      return page;
    }
  }
  return nullptr;
}

class GraphProgram : public ::testing::Test, protected opttest::RunningTrip {
 protected:
  void SetUp() override {
    doctest::App();
    StartWithTrip();
    if (HasFatalFailure()) return;
    // The file opened as a line graph, with the line graph's menus.
    doc_ = OpenTrip(kLineGraphViewType);
    ASSERT_NE(doc_, nullptr);
    graph_ = ActiveView<CGraph2DView>();
    ASSERT_NE(graph_, nullptr);
    graph_->resize(640, 480);
    QApplication::processEvents();
  }
  void TearDown() override { StopProgram(); }

  template <typename View>
  View* ActiveView() {
    QMdiSubWindow* child = frame_->MdiArea()->activeSubWindow();
    auto* frame = dynamic_cast<fw::CMDIChildWnd*>(child);
    return frame != nullptr ? dynamic_cast<View*>(frame->GetActiveView()) : nullptr;
  }
  bool Enabled(int id) {
    frame_->UpdateCommandUI();
    return frame_->CommandAction(id)->isEnabled();
  }
  // Prints through command `id` of the main window, the print dialog accepted, into `name`.
  PdfPage PrintThroughTheMenu(const std::string& name) {
    const std::string path = data_.File(name);
    QPrinter& printer = fw::AppPrinter();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(path));
    WhenModal<QPrintDialog>([](QPrintDialog& dialog) { dialog.accept(); });
    EXPECT_TRUE(Enabled(cmd::kFilePrint));
    frame_->CommandAction(cmd::kFilePrint)->trigger();
    return ReadPdf(path);
  }

  CBrenicDoc* doc_ = nullptr;
  CGraph2DView* graph_ = nullptr;
};

TEST_F(GraphProgram, CopyPutsTheGraphAtTwiceItsWindowOnTheClipboard) {
  ASSERT_TRUE(Enabled(cmd::kEditCopy));
  QApplication::clipboard()->clear();
  frame_->CommandAction(cmd::kEditCopy)->trigger();
  const QImage copy = QApplication::clipboard()->image();
  const QRect client = graph_->rect();
  EXPECT_EQ(copy.width(), 2 * (client.width() - (graph_->VerticalBar()->isVisible() ? graph_->VerticalBar()->width() : 0)));
  EXPECT_EQ(copy.height(),
            2 * (client.height() - (graph_->HorizontalBar()->isVisible() ? graph_->HorizontalBar()->height() : 0)));
}

TEST_F(GraphProgram, PrintAndPreviewShowTheCountedPages) {
  const PdfPage printed = PrintThroughTheMenu("graph.pdf");
  EXPECT_EQ(printed.pages, graph_->CountPrintPages(fw::AppPrinter()));
  EXPECT_GE(printed.pages, 1);
  int previewed = 0;
  WhenModal<QPrintPreviewDialog>([&previewed](QPrintPreviewDialog& preview) {
    if (auto* pages = preview.findChild<QPrintPreviewWidget*>()) previewed = pages->pageCount();
    preview.reject();
  });
  ASSERT_TRUE(Enabled(cmd::kFilePrintPreview));
  frame_->CommandAction(cmd::kFilePrintPreview)->trigger();
  EXPECT_EQ(previewed, printed.pages);
}

// A paper size and orientation chosen once with Print Setup hold for the next printouts,
// of a graph and of a report. The printer writes PDF files, and Qt has nothing to say.
TEST_F(GraphProgram, PrintSetupHoldsForTheNextPrintouts) {
  fw::AppPrinter().setOutputFormat(QPrinter::PdfFormat);
  progtest::QtMessages qt;
  WhenModal<QDialog>([](QDialog& dialog) {
    auto* sizes = Item<QComboBox>(&dialog, 1137);
    auto* landscape = Item<QRadioButton>(&dialog, 1057);
    const int a5 = sizes != nullptr ? sizes->findText(QStringLiteral("A5"), Qt::MatchStartsWith) : -1;
    if (a5 < 0 || landscape == nullptr) {
      ADD_FAILURE() << "no paper sizes or orientation in " << dialog.metaObject()->className();
      dialog.reject();
      return;
    }
    sizes->setCurrentIndex(a5);
    landscape->click();
    dialog.accept();
  });
  ASSERT_TRUE(Enabled(cmd::kPrintSetup));
  frame_->CommandAction(cmd::kPrintSetup)->trigger();
  EXPECT_TRUE(qt.said.isEmpty()) << qt.said.join('\n').toStdString();

  // A5 across: 595 by 420 points.
  const PdfPage graph = PrintThroughTheMenu("graph-a5.pdf");
  EXPECT_NEAR(graph.width, 595.3, 1.0);
  EXPECT_NEAR(graph.height, 419.5, 1.0);
  ASSERT_TRUE(doc_->OpenView(0x102));
  ASSERT_NE(ActiveView<CReportView>(), nullptr);
  const PdfPage report = PrintThroughTheMenu("report-a5.pdf");
  EXPECT_GE(report.pages, 1);
  EXPECT_NEAR(report.width, 595.3, 1.0);
  EXPECT_NEAR(report.height, 419.5, 1.0);
}

TEST_F(GraphProgram, CustomiseGraphChangesTheGraph) {
  ASSERT_TRUE(Enabled(cmd::kCustomiseGraph));
  WhenModal<CMyPropertySheet>([](CMyPropertySheet& sheet) {
    auto* twoD = ShowPage<CGraph2DPropPage>(sheet);
    ASSERT_NE(twoD, nullptr);
    Item<QCheckBox>(twoD, CGraph2DPropPage::kTitleBox)->click();
    auto* data = ShowPage<CGraphDataPropPage>(sheet);
    ASSERT_NE(data, nullptr);
    Item<QPlainTextEdit>(data, CGraphDataPropPage::kTitleEdit)->setPlainText(QStringLiteral("Freezer 9"));
    sheet.Button(fw::CPropertySheet::kIdOk)->click();
  });
  frame_->CommandAction(cmd::kCustomiseGraph)->trigger();
  const CGraphData& settings = *graph_->Settings();
  EXPECT_NE(settings.flags & CGraphData::kTitle, 0);
  EXPECT_EQ(settings.title, "Freezer 9");
  EXPECT_EQ(settings.flags & CGraphData::kModified, 0) << "the graph took the change";
  // The graph's title is its loggers' text now, to be saved with them.
  EXPECT_EQ(doc_->GetFirstCustomText(0), "Freezer 9");
  EXPECT_TRUE(doc_->IsModified());
  // The default of new graphs is the default still.
  EXPECT_EQ(GetDefaultGraphData2D().flags & CGraphData::kTitle, 0);
}

TEST_F(GraphProgram, TheOptionSheetsGraphPagesChangeEveryGraphAndTheDefault) {
  WhenModal<CMyPropertySheet>([](CMyPropertySheet& sheet) {
    auto* twoD = ShowPage<CGraph2DPropPage>(sheet);
    ASSERT_NE(twoD, nullptr);
    EXPECT_FALSE(Item<QCheckBox>(twoD, CGraph2DPropPage::kSetAsDefaultBox)->isVisibleTo(twoD));
    Item<QCheckBox>(twoD, CGraph2DPropPage::kXGridBox)->click();
    auto* legend = ShowPage<CGraphLegendPropPage>(sheet);
    ASSERT_NE(legend, nullptr);
    auto* position = Item<CMyComboBox>(legend, CGraphLegendPropPage::kPositionCombo);
    position->setCurrentIndex(position->FindItemData(2));
    emit position->activated(position->currentIndex());
    sheet.Button(fw::CPropertySheet::kIdOk)->click();
  });
  ASSERT_TRUE(Enabled(cmd::kOptions));
  frame_->CommandAction(cmd::kOptions)->trigger();
  // The open graph follows, and the default reads back from the registry as applied.
  EXPECT_EQ(graph_->Settings()->PanelPosition(), 2);
  EXPECT_EQ(graph_->Settings()->axisX.flags & CGraphViewAxis::kGrid, 0);
  ReloadDefaultGraphData2D();
  EXPECT_EQ(GetDefaultGraphData2D().PanelPosition(), 2);
  EXPECT_EQ(GetDefaultGraphData2D().axisX.flags & CGraphViewAxis::kGrid, 0);
}

}  // namespace
