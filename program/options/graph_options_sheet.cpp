/*
 * Builds and runs the modal sheet for one graph view. AddGraphOptionPages gives the pages the
 * view, and most of them its settings object too, so they all work on the same graph;
 * RunGraphOptionsSheet shows them and then saves changed settings.
 */
#include "program/options/graph_options_sheet.h"

#include "program/document/brenic_doc.h"
#include "program/graph/graph_data.h"
#include "program/graph/graph_view.h"
#include "program/options/date_time_pages.h"
#include "program/options/graph_2d_page.h"
#include "program/options/graph_colour_page.h"
#include "program/options/graph_data_page.h"
#include "program/options/graph_legend_page.h"
#include "program/options/graph_line_page.h"
#include "program/options/graph_zoom_page.h"
#include "program/options/options_sheet.h"
#include "program/options/options_text_ids.h"
#include "program/controls/property_sheet_ex.h"

void AddGraphOptionPages(CMyPropertySheet& sheet, CGraph2DView& view) {
  CGraphData* graph = view.Settings();
  sheet.SetGraphHelp();
  sheet.AddPage(new CGraphDataPropPage(graph, &view));
  sheet.AddPage(new CGraphLinePropPage(true, &view));
  sheet.AddPage(new CGraph2DPropPage(graph, &view));
  sheet.AddPage(new COptionsGraphZoomPropPage(&view, 0));
  sheet.AddPage(new CGraphLegendPropPage(graph, &view, nullptr));
  // The zone of the graph's loggers, when they keep one.
  if ((graph->flags & CGraphData::kTimeZonePage) != 0) {
    auto* zone = new COptionsTimeZonePropPage(&view, nullptr);
    // A view may have no document; the page then gets no zone from here.
    if (CBrenicDoc* doc = view.Document()) zone->SetZone(doc->ZoneIndex(), doc->Daylight());
    sheet.AddPage(zone);
  }
  sheet.AddPage(new CGraphColourPropPage(graph, &view));
}

bool RunGraphOptionsSheet(CGraph2DView& view) {
  bool accepted = false;
  {
    // The inner block destroys the sheet and its pages before the settings are saved.
    CMyPropertySheet sheet(optstr::kGraphSheetCaption, &view);
    AddGraphOptionPages(sheet, view);
    accepted = sheet.DoModal() == QDialog::Accepted;
  }
  // Runs whatever the result, since pages may have been applied before the sheet was cancelled.
  SaveChangedSettings();
  return accepted;
}
