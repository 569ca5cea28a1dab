/*
 * Builds the option sheet, runs it and carries its results to the stored settings and the open
 * documents. The pages write the shared settings objects when applied; once the sheet is gone,
 * FinishOptionsSheet calls SaveChangedSettings, which looks at the change marks on those objects,
 * and then sends the notifications. InstallOptions hooks the sheets and the save dialog into the
 * program and has to run before any command asks for them.
 */
#include "program/options/options_sheet.h"

#include <memory>
#include <string>

#include "program/document/brenic_doc.h"
#include "program/document_ui/save_as_prompt.h"
#include "program/document/time_zone_list.h"
#include "program/framework/frame_wnd.h"
#include "program/framework/win_app.h"
#include "program/graph/graph_data.h"
#include "program/graph/graph_view.h"
#include "program/options/colours_page.h"
#include "program/options/comms_pages.h"
#include "program/options/date_time_pages.h"
#include "program/options/general_pages.h"
#include "program/options/graph_2d_page.h"
#include "program/options/graph_legend_page.h"
#include "program/options/graph_options_sheet.h"
#include "program/options/language_pages.h"
#include "program/options/options_text_ids.h"
#include "program/options/save_file_dialog.h"
#include "program/reports/report_data.h"
#include "program/binding/app_settings.h"
#include "program/binding/app_services.h"
#include "program/controls/property_sheet_ex.h"
#include "program/binding/registry_key.h"
#include "program/wizards/download_wizard.h"

void AddOptionPages(CMyPropertySheet& sheet) {
  sheet.AddPage(new COptionsGeneralPropPage);
  sheet.AddPage(new COptionsFilePropPage);
  sheet.AddPage(new COptionsDatePropPage);
  sheet.AddPage(new COptionsTimePropPage);
  sheet.AddPage(new COptionsTimeZonePropPage);
  // The default of every line and step graph.
  sheet.AddPage(new CGraph2DPropPage(&GetDefaultGraphData2D(), nullptr));
  // Takes the same default graph record as the 2D graph page before it, so both pages edit one
  // object and its kModified flag covers them both.
  sheet.AddPage(new CGraphLegendPropPage(&GetDefaultGraphData2D(), nullptr, nullptr));
  sheet.AddPage(new COptionsProductsPropPage);
  sheet.AddPage(new COptionsCommsPropPage);
  sheet.AddPage(new COptionsLanguagePropPage);
  sheet.AddPage(new COptionsColoursPropPage);
  sheet.AddPage(new COptionsAdvancedPropPage);
}

int RunOptionsSheet(QWidget* parent) {
  int result = 0;
  {
    // The inner block destroys the sheet before FinishOptionsSheet runs. The finish does not
    // depend on `result`: changes applied with Apply and followed by Cancel still need saving.
    CMyPropertySheet sheet(optstr::kSheetCaption, parent);
    AddOptionPages(sheet);
    result = sheet.DoModal();
  }
  FinishOptionsSheet();
  return result;
}

bool SaveChangedSettings() {
  CAppSettings* settings = GetAppSettings();
  REARM_SETTINGS& download = RememberedDownloadSettings();
  CReportData& report = GetSettingsReportData();
  CGraphData& graph = GetDefaultGraphData2D();
  // Read before graph.Save, so the return value does not depend on what saving does to the flags.
  const bool graphChanged = (graph.flags & CGraphData::kModified) != 0;
  const bool anyMark = (settings != nullptr && settings->AnyChangeMark()) ||
                       (download.flags & REARM_SETTINGS::kChanged) != 0 ||
                       (report.flags & CReportData::kModified) != 0 || graphChanged;
  // One mark saves all four records: if just the report is modified, the settings, download and
  // graph records are written too.
  if (anyMark) {
    if (settings != nullptr) settings->Save();
    SaveDownloadSettings(download);
    report.Save();
    CRegistryKey key;
    graph.Save(key, "Graph.2D");
  }
  return graphChanged;
}

void FinishOptionsSheet() {
  if (SaveChangedSettings()) {
    // Open graphs take the new default graph settings, as they do when the graph page
    // of a sheet without a view applies.
    CDocViewInfo info;
    NotifyAllDocuments(nullptr, hint::kGraphSettings, &info);
  }
  // Sent even when nothing was marked as changed.
  NotifyAllDocuments(nullptr, hint::kSettings, nullptr);
}

void InstallOptions() {
  // The main window is looked up when the command runs, because it need not exist yet at
  // installation.
  SetOptionsSheet([] {
    fw::CWinApp* app = fw::AfxGetApp();
    RunOptionsSheet(app != nullptr ? app->m_pMainWnd : nullptr);
  });
  SetGraphOptionsSheet(RunGraphOptionsSheet);
  // Static because its address is handed over and used after this function returns.
  static CSaveFileDialogPrompt prompt;
  SetSaveAsPrompt(&prompt);
}

