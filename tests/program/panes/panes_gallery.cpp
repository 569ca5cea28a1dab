// Shows the View Manager bar docked in a main window over a document of two loggers (a
// third logger shown by another document), each of its three tabs and a context menu of
// the Links and Analysis panes, the user's formula dialog, then the trip synchronisation wizard's pages and the Synchronisation
// Settings dialog, and saves what the display shows of each as a PNG for people to look
// at (run under Xvfb, at QT_SCALE_FACTOR=1 and 2).
//
//   panes_gallery <output folder> <program folder>
#include <QApplication>
#include <QMdiArea>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include <cmath>
#include <memory>
#include <vector>

#include "program/binding/app_settings.h"
#include "program/document/brenic_doc.h"
#include "program/document/logger_list.h"
#include "program/document_ui/edit_sync_dlg.h"
#include "program/document_ui/user_def_calcs_dlg.h"
#include "program/framework/doc_template.h"
#include "program/framework/frame_wnd.h"
#include "program/framework/message_box.h"
#include "program/framework/profile.h"
#include "program/controls/list_ctrl.h"
#include "program/framework/view.h"
#include "program/framework/win_app.h"
#include "program/panes/calc_wnd.h"
#include "program/panes/link_wnd.h"
#include "program/panes/view_manager.h"
#include "program/panes/view_wnd.h"
#include "program/wizards/sync_trip_pages.h"
#include "program/wizards/sync_trip_wizard.h"
#include "tests/program/gallery_support.h"
#include "tests/program/reports/trip_logger.h"
#include "tests/program/document/logger_edit.h"

namespace {

// Samples a sine curve, n values with `period` steps to a full turn, each rounded to one decimal.
// With base 5.0, swing 4.0 and period 144, value 0 is 5.0, value 36 peaks at 9.0 and value 108
// bottoms at 1.0. `period` must not be zero.
std::vector<double> Wave(int n, double base, double swing, int period) {
  std::vector<double> values;
  for (int i = 0; i < n; ++i) values.push_back(std::round((base + swing * std::sin(i * 6.2831853 / period)) * 10) / 10);
  return values;
}

// The main window's active view tells the bar, as the program's main window does.
class Frame : public fw::CMDIFrameWnd {
 public:
  // Stays null until main has loaded the frame and built the bar; view changes before that are
  // ignored.
  CViewManager* bar = nullptr;

 protected:
  void OnActiveViewChanged(fw::CView* view) override {
    if (bar != nullptr) bar->SetActiveView(view);
  }
};

// Clicks a wizard button by id, then runs the pending events so the page change has settled before
// the next lookup or shot.
void Press(CTaskWizard& wizard, int id) {
  wizard.Button(id)->click();
  QCoreApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication qt(argc, argv);
  gallery::Gallery g(argc, argv, "panes_gallery", false);
  if (g.ExitCode() != 0) return g.ExitCode();
  fw::SetProfileCompanyName("Ombrelo");
  CAppSettings settings;
  settings.ReadLocaleFormats();
  settings.BuildDateSample();
  settings.BuildTimeSample();
  settings.m_wTempScale = 1;
  settings.m_nTimeZoneIndex = -1;
  settings.m_wSyncTripSettings = CAppSettings::kRecordPrompt;
  // Hands out the address of a local, so it is set back to null before main returns.
  SetAppSettings(&settings);
  fw::SetMessageTitle("Velmora");

  fw::CWinApp app;
  auto* frame = new Frame();
  frame->LoadFrame(110, 0);
  app.m_pMainWnd = frame;
  frame->bar = new CViewManager(frame);
  // Docking makes the frame the bar's parent, so deleting the frame at the end deletes the bar
  // too.
  frame->addDockWidget(Qt::LeftDockWidgetArea, frame->bar);
  frame->resizeDocks({frame->bar}, {250}, Qt::Horizontal);
  frame->resize(900, 560);
  frame->show();
  // Documents are real CBrenicDoc objects, but their windows hold a plain fw::CView rather than a
  // report or graph.
  app.AddDocTemplate(std::make_unique<fw::CDocTemplate>(
      112, QStringLiteral("\nTrip"), [] { return std::make_unique<CBrenicDoc>(); }, nullptr,
      [] { return new fw::CView(); }));
  frame->bar->RefreshPanes();

  reporttest::SensorTrip cold;
  cold.values = Wave(600, 5.0, 4.0, 144);
  cold.description = "Cold room";
  reporttest::SensorTrip dock;
  dock.values = Wave(600, 9.0, 3.0, 100);
  dock.description = "Loading dock";
  reporttest::SensorTrip humidity;
  humidity.values = Wave(400, 60.0, 15.0, 80);
  humidity.type = 0x02;
  humidity.description = "Humidity";
  CLogger* first = reporttest::MakeTripLogger(CSysTime(2024, 5, 2, 6, 0, 0), 600, {cold, dock}, "VT10044");
  CLogger* second = reporttest::MakeTripLogger(CSysTime(2024, 5, 2, 6, 0, 0), 900, {humidity}, "VT20871");
  CLogger* third = reporttest::MakeTripLogger(CSysTime(2024, 6, 11, 14, 30, 0), 60, {cold}, "VT31207", 14);
  // snprintf cuts the text to the fixed array and always ends it with a null; sizeof gives the
  // full size because description is an array.
  doctest::EditInfo(*first, [](LOGGER_INFO& info) {
    std::snprintf(info.description, sizeof info.description, "Cold store B");
  });
  doctest::EditInfo(*third, [](LOGGER_INFO& info) { std::snprintf(info.description, sizeof info.description, "Van 12"); });
  fw::CDocTemplate* tmpl = app.DocTemplates()[0].get();
  auto* other = dynamic_cast<CBrenicDoc*>(tmpl->OpenDocumentFile(QString()));
  auto* doc = dynamic_cast<CBrenicDoc*>(tmpl->OpenDocumentFile(QString()));
  // Order matters: first, then second go into doc, so second is entry 1 of its selection, which
  // the offset step below relies on. A channelMask of -1 has every bit set.
  for (auto [target, logger] : {std::pair{doc, first}, std::pair{doc, second}, std::pair{other, third}}) {
    SELECTION_ENTRY entry;
    entry.logger = logger;
    entry.channelMask = -1;
    target->SelectLogger(entry, true);
  }
  frame->MdiArea()->tileSubWindows();
  // Making doc's frame active sends its view through OnActiveViewChanged to the bar, so the panes
  // show doc's loggers and not those of the other document.
  frame->MdiArea()->setActiveSubWindow(doc->Views()[0]->GetParentFrame());

  QTabWidget* tabs = frame->bar->Tabs();
  // Names follow the tab order: 0 is Views, 1 is Links, 2 is Analysis.
  const char* names[] = {"bar_views", "bar_links", "bar_analysis"};
  for (int tab = 0; tab < 3; ++tab) {
    tabs->setCurrentIndex(tab);
    g.Shoot(frame, names[tab]);
  }
  {
    tabs->setCurrentIndex(1);
    CLinkWnd* links = frame->bar->Links();
    QTreeWidgetItem* item = links->FindLogger(second);
    QMenu menu;
    // visualItemRect is in viewport coordinates, which FillContextMenu takes as they are; popup
    // needs the same point mapped to the screen.
    frame->bar->FillContextMenu(menu, links, links->visualItemRect(item).center());
    // popup returns at once, where exec would wait for a choice, so the shot is taken with the
    // menu still open.
    menu.popup(links->viewport()->mapToGlobal(links->visualItemRect(item).center()));
    g.Shoot(frame, "bar_links_menu", &menu);
    menu.close();
  }

  {
    // Values switched on for the document, and the user's own value.
    tabs->setCurrentIndex(2);
    CCalcWnd* calc = frame->bar->Analysis();
    // The formula is in place before the custom value is ticked below.
    settings.m_UserCalc.SetFormula("($ - 8) * 2");
    for (uint32_t data : {CCalcWnd::kPhi, CCalcWnd::kMkt, CCalcWnd::kCustom})
      calc->SetItemCheck(calc->FindData(data), CCalcWnd::kTicked);
    g.Shoot(frame, "bar_analysis_ticked");
    QTreeWidgetItem* item = calc->FindData(CCalcWnd::kCustom);
    QMenu menu;
    frame->bar->FillContextMenu(menu, calc, calc->visualItemRect(item).center());
    menu.popup(calc->viewport()->mapToGlobal(calc->visualItemRect(item).center()));
    g.Shoot(frame, "bar_analysis_menu", &menu);
    menu.close();
  }
  {
    settings.m_UserCalc.Name = "Degree hours above 8";
    settings.m_UserCalc.Interval = 3600;
    // Adds the minimum check to whatever flags are already set; LimitMin is the value that goes
    // with it.
    settings.m_UserCalc.flags |= CUserCalculation::kCheckLimitMin;
    settings.m_UserCalc.LimitMin = 8.1;
    CUserDefCalcsDlg dialog(settings.m_UserCalc, frame);
    // show does not block as a modal run would, so the code goes on to the shot; the dialog is
    // destroyed at the end of its block and stays out of later ones.
    dialog.show();
    g.Shoot(&dialog, "user_formula");
  }

  {
    // third belongs only to the other document, so it can play the trip that joins doc's two
    // loggers.
    CSyncTripWiz wizard(third, &doc->Selection(), frame);
    wizard.show();
    g.Shoot(&wizard, "sync_ready");
    Press(wizard, CTaskWizard::kIdNext);
    // The radio button is looked up on the current page, so Next must come first. Choosing custom
    // makes the following Next lead to the custom offset page.
    qobject_cast<QRadioButton*>(wizard.CurrentPage()->GetDlgItem(CSyncTrip_Type::kIdCustom))->click();
    QCoreApplication::processEvents();
    g.Shoot(&wizard, "sync_type");
    Press(wizard, CTaskWizard::kIdNext);
    g.Shoot(&wizard, "sync_custom");
    // Leaves by Cancel, not Finish, so third is not added and doc keeps its two loggers for the
    // next dialog.
    Press(wizard, CTaskWizard::kIdCancel);
  }
  {
    // Entry 1 is second, the humidity trip; its offset is written straight into the selection
    // before the dialog is built from it.
    doc->Selection().At(1)->offset = 150;
    CEditSyncDlg dialog(doc->Selection(), frame);
    dialog.show();
    g.Shoot(&dialog, "sync_settings");
    dialog.List()->setCurrentItem(dialog.List()->GetItem(1));
    g.Shoot(&dialog, "sync_settings_second");
  }

  // Documents close while the frame that holds their windows still exists, and the loggers are
  // released only after the documents that refer to them are gone.
  app.CloseAllDocuments();
  delete frame;
  GetLoggerList().ReleaseAll();
  SetAppSettings(nullptr);
  SetDisplayModule(nullptr);
  return 0;
}
