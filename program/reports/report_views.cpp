/*
 * Makes the report view for a view type, registers that maker for the six types, and hands over
 * the two calculator dialogs as functions that run them modally and answer true for OK alone.
 */
#include "program/reports/report_views.h"

#include "program/document_ui/analysis_dialogs.h"
#include "program/document_ui/document_classes.h"
#include "program/reports/refrigeration_index.h"
#include "program/reports/shelf_life_dialog.h"

fw::CView* NewReportView(uint32_t viewType) {
  switch (viewType) {
    case 0x101: return new CReadingListView();
    case 0x102: return new CReadingReportView();
    case 0x800: return new CStatsSummaryView();
    case 0x801: return new CStatsView();
    case 0x802: return new CSummaryAnalysisView();
    case 0x803: return new CStatsOOSView();
    default: return nullptr;
  }
}

void InstallReportViews() {
  // A type listed here needs its case in NewReportView, or its function would return null. The
  // type is captured by value, as the loop variable is gone when the function runs.
  for (uint32_t type : {0x101u, 0x102u, 0x800u, 0x801u, 0x802u, 0x803u})
    RegisterViewClass(type, [type] { return NewReportView(type); });
  // The Analysis pane opens the calculators.
  CAnalysisDialogs dialogs;
  dialogs.refrigerationIndex = [](QWidget* parent) {
    CRefrigerationIndexDlg dialog(parent);
    return dialog.DoModal() == CDialogEx::kIdOk;
  };
  dialogs.shelfLife = [](QWidget* parent) {
    CShelfLifeDlg dialog(parent);
    return dialog.DoModal() == CDialogEx::kIdOk;
  };
  SetAnalysisDialogs(std::move(dialogs));
}
