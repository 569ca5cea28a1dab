// Shows the option sheet page by page, the save-file dialog and the folder picker, and
// saves what the display shows of each as a PNG, so that people can look at them (run
// under Xvfb, at QT_SCALE_FACTOR=1 and 2).
//
//   options_gallery <output folder> <program folder>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QPixmap>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScreen>
#include <QTimer>
#include <QTreeWidget>

#include <clocale>
#include <cstdio>

#include "options_test_support.h"
#include "platform/module.h"
#include "program/framework/app_printer.h"
#include "program/framework/message_box.h"
#include "program/graph/graph_view.h"
#include "program/options/colours_page.h"
#include "program/options/graph_options_sheet.h"
#include "program/options/graph_zoom_page.h"
#include "program/options/language_pages.h"
#include "program/options/options_sheet.h"
#include "program/options/save_file_dialog.h"
#include "program/binding/language_table.h"
#include "program/controls/property_sheet_ex.h"
#include "program/binding/resource_module.h"
#include "program/controls/tree_ctrl.h"
#include "tests/program/gallery_support.h"

namespace {

const char* const kPageNames[] = {"general",  "file",           "date",      "time",    "time_zone", "graph_2d",
                                  "legend",   "products",       "communications", "languages", "colours",
                                  "advanced"};
const char* const kGraphPageNames[] = {"graph_data", "graph_sensors", "graph_2d", "graph_zoom", "graph_legend",
                                       "graph_time_zone", "graph_colours"};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  gallery::Gallery g(argc, argv, "options_gallery", true);
  if (g.ExitCode() != 0) return g.ExitCode();
  fw::SetMessageTitle("Velmora");
  opttest::InstalledZones zones;
  opttest::Settings settings({1, 3, 4, 10});
  settings->m_nTimeZoneIndex = 3;

  {
    CMyPropertySheet sheet(9001);
    AddOptionPages(sheet);
    const std::string folder = argv[2];
    for (int i = 0; i < sheet.GetPageCount(); ++i) {
      if (auto* languages = dynamic_cast<COptionsLanguagePropPage*>(sheet.GetPage(i))) {
        languages->m_libraryPath = [folder](uint16_t id) {
          char name[32];
          std::snprintf(name, sizeof name, "/libVelmora%04hX.so", LibraryLanguageOf(id));
          return folder + name;
        };
      }
    }
    sheet.show();
    for (int i = 0; i < sheet.GetPageCount(); ++i) {
      sheet.SetActivePage(i);
      if (auto* colours = dynamic_cast<CColoursPropPage*>(sheet.GetPage(i))) {
        // An entry with both colours shows both wells and the sample.
        QTreeWidget* tree = colours->Tree();
        tree->setCurrentItem(tree->topLevelItem(0)->child(6));
      }
      g.Shoot(&sheet, kPageNames[i]);
    }
    sheet.hide();
  }
  {
    // A graph of one day of readings at ten minutes, and its own sheet page by page.
    CBrenicDoc doc;
    graphtest::LoggerSpec trip = opttest::OneDayTrip();
    trip.productType = 10;  // a logger that keeps its zone: the sheet has its Time Zone page
    graphtest::AddLogger(doc, graphtest::MakeLogger(trip));
    CGraph2DLineView view;
    doc.AddView(&view);
    view.resize(800, 600);
    view.OnInitialUpdate();
    CMyPropertySheet sheet(9400);
    AddGraphOptionPages(sheet, view);
    sheet.show();
    for (int i = 0; i < sheet.GetPageCount() && i < static_cast<int>(std::size(kGraphPageNames)); ++i) {
      sheet.SetActivePage(i);
      if (auto* colours = dynamic_cast<CColoursPropPage*>(sheet.GetPage(i))) {
        QTreeWidget* tree = colours->Tree();
        QTreeWidgetItem* first = tree->topLevelItem(0);
        tree->setCurrentItem(first->childCount() > 0 ? first->child(0) : first);
      }
      g.Shoot(&sheet, kGraphPageNames[i]);
    }
    sheet.hide();

    doc.RemoveView(&view);
  }
  {
    // A printout as the preview shows it: twenty sensors, whose panel needs a page of its
    // own after the graph's.
    CBrenicDoc doc;
    graphtest::AddLogger(doc, graphtest::MakeLogger(graphtest::ManySensorLogger(10, "Shelf", "S100")));
    graphtest::AddLogger(doc, graphtest::MakeLogger(graphtest::ManySensorLogger(10, "Rack", "S200")));
    CGraph2DLineView view;
    doc.AddView(&view);
    view.resize(800, 600);
    view.OnInitialUpdate();
    QPrintPreviewDialog preview(&fw::AppPrinter());
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested,
                     [&view](QPrinter* printer) { view.PrintTo(*printer); });
    preview.resize(1000, 720);
    preview.show();
    g.Shoot(&preview, "graph_print_preview");
    if (auto* pages = preview.findChild<QPrintPreviewWidget*>()) {
      pages->setViewMode(QPrintPreviewWidget::FacingPagesView);
      pages->setCurrentPage(2);
      g.Shoot(&preview, "graph_print_preview_panel");
    }
    preview.hide();
    doc.RemoveView(&view);
  }
  {
    std::vector<SaveAsFilter> filters = {{DisplayText(214), "*.lcf"}, {DisplayText(215), "*.csv"},
                                         {DisplayText(218), "*.txt"}, {DisplayText(216), "*.slk"},
                                         {DisplayText(217), "*.txt"}};
    CSaveFileDialog dialog("Cold room 3.lcf", filters);
    dialog.SetLanguageQuery([](uint32_t primary) { return primary == 9 || primary == 7 || primary == 12 ? 1 : 0; });
    dialog.setDirectory(QDir::tempPath());
    dialog.show();
    g.Shoot(&dialog, "save_as_compact");
    dialog.selectNameFilter(dialog.nameFilters().at(1));
    dialog.OnTypeChange(2);
    g.Shoot(&dialog, "save_as_csv");
    dialog.hide();
  }
  {
    CPathDialog dialog;
    dialog.setDirectory(QDir::tempPath());
    dialog.show();
    g.Shoot(&dialog, "browse_folder");
    dialog.hide();
  }
  return 0;
}
