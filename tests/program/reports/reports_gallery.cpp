// Shows every report view of a document of two loggers (one every 10 minutes with two
// sensors, one every 15 minutes with one), then the refrigeration-index and shelf-life
// dialogs, and saves what the display shows of each as a PNG for people to look at (run
// under Xvfb, at QT_SCALE_FACTOR=1 and 2).
//
//   reports_gallery <output folder> <program folder>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/module.h"
#include "program/document/brenic_doc.h"
#include "program/framework/message_box.h"
#include "program/controls/property_sheet_ex.h"
#include "program/reports/report_range_page.h"
#include "program/reports/refrigeration_index.h"
#include "program/reports/report_views.h"
#include "program/reports/shelf_life_dialog.h"
#include "program/binding/app_settings.h"
#include "program/binding/resource_module.h"
#include "tests/program/gallery_support.h"
#include "tests/program/reports/trip_logger.h"

namespace {

// Feeds invented sine-wave trips through the real document and report views and photographs the
// results. Settings are filled and registered first, then two in-memory loggers are selected into
// one document, whose display flags choose what the views show. Each view is attached to that
// document, shot and detached before the next one is made. The two dialogs at the end use no
// document, just the registered settings.
std::vector<double> Wave(int n, double base, double swing, int period) {
  std::vector<double> values;
  // Rounded to one decimal, the default of SensorTrip::decimals. With base 5, swing 4 and period
  // 144, i = 1 gives 5.174, stored as 5.2, and the crest at i = 36 is 9.0.
  for (int i = 0; i < n; ++i) values.push_back(std::round((base + swing * std::sin(i * 6.2831853 / period)) * 10) / 10);
  return values;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  gallery::Gallery g(argc, argv, "reports_gallery", true);
  if (g.ExitCode() != 0) return g.ExitCode();
  CAppSettings settings;
  settings.ReadLocaleFormats();
  settings.BuildDateSample();
  settings.BuildTimeSample();
  settings.m_wTempScale = 1;
  settings.m_nTimeZoneIndex = -1;
  settings.m_nShelfLifeSelection = 17;
  settings.m_shelfLifeMaxDays[17] = "30";
  std::snprintf(settings.m_szShelfLifeProduct, sizeof settings.m_szShelfLifeProduct, "Lemon");
  SetAppSettings(&settings);
  fw::SetMessageTitle("Velmora");

  reporttest::SensorTrip cold;
  // Runs from 1.0 to 9.0, so it leaves the default limits of 2 and 8 on both sides.
  cold.values = Wave(600, 5.0, 4.0, 144);
  cold.description = "Cold room";
  reporttest::SensorTrip dock;
  dock.values = Wave(600, 9.0, 3.0, 100);
  dock.description = "Loading dock";
  reporttest::SensorTrip humidity;
  // 400 readings at 900 seconds span the same 360000 seconds as the other logger's 600 at 600. The
  // crests reach 75, above the limit of 70 set below.
  humidity.values = Wave(400, 60.0, 15.0, 80);
  humidity.type = 0x02;
  humidity.specLow = 40;
  humidity.specHigh = 70;
  humidity.description = "Humidity";
  CBrenicDoc doc;
  for (CLogger* logger : {reporttest::MakeTripLogger(CSysTime(2024, 5, 2, 6, 0, 0), 600, {cold, dock}, "VT10044"),
                          reporttest::MakeTripLogger(CSysTime(2024, 5, 2, 6, 0, 0), 900, {humidity}, "VT20871")}) {
    SELECTION_ENTRY entry;
    entry.logger = logger;
    // All bits set, which selects every sensor of the logger.
    entry.channelMask = -1;
    doc.SelectLogger(entry, false);
    logger->SetAnalysisRange(0, static_cast<int32_t>(logger->ReadingCount()));
  }
  doc.SetDisplayFlags(0x0020 | 0x0040 | 0x0100 | 0x0200, 1, false);
  doc.Notify(nullptr, hint::kShelfLife, nullptr);  // the shelf-life rows of the whole trips
  // The user's own value: degree hours above 4.
  settings.m_UserCalc.SetFormula("$ - 4");
  settings.m_UserCalc.Interval = 3600;
  settings.m_UserCalc.flags |= CUserCalculation::kCheckLimitMin;
  settings.m_UserCalc.LimitMin = 4;
  // Comes after the formula and its limit are set, so that they are in place when this value is
  // switched on.
  doc.SetDisplayFlags(0x8000, 1, false);
  const struct {
    uint32_t type;
    const char* name;
  } views[] = {{0x101, "reading_list"},     {0x102, "reading_report"},   {0x800, "statistics_summary"},
               {0x801, "statistics"},       {0x802, "summary_analysis"}, {0x803, "out_of_specification"}};
  for (const auto& v : views) {
    // The pointer owns the view while the document merely refers to it, hence RemoveView before
    // the loop body ends and deletes it.
    std::unique_ptr<CReportView> view(static_cast<CReportView*>(NewReportView(v.type)));
    doc.AddView(view.get());
    view->resize(900, 560);
    view->show();
    view->OnInitialUpdate();
    g.Shoot(view.get(), v.name);
    if (v.type == 0x101) {
      view->SetVerticalPosition(view->VerticalMaximum());
      g.Shoot(view.get(), "reading_list_end");
    }
    if (v.type == 0x101) {
      // Built from the open view's report data, so it is shot, and destroyed, while that view
      // still exists.
      std::unique_ptr<CMyPropertySheet> sheet = MakeReportRangeSheet(view->Report().Data(), view.get());
      sheet->show();
      g.Shoot(sheet.get(), "report_range");
    }
    doc.RemoveView(view.get());
  }
  {
    CRefrigerationIndexDlg dialog;
    // show() returns at once, where exec() would wait for a user to close the dialog.
    dialog.show();
    g.Shoot(&dialog, "refrigeration_index");
  }
  {
    CShelfLifeDlg dialog;
    dialog.show();
    g.Shoot(&dialog, "shelf_life");
  }
  // The registered pointer refers to a local of main, so it is cleared before that goes.
  SetAppSettings(nullptr);
  SetDisplayModule(nullptr);
  SetPrintModule(nullptr);
  return 0;
}
