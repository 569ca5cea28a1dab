// How a graph goes onto paper: in black on white with the print-language texts, on one
// page when the information panel fits beside the graph there, else the graph alone on
// the first page and the panel on the pages after it, cut into blocks of as many sensor
// columns as a page is wide, stacked down each page. The page count and the printed
// pages come from the same measures (one font, one margin, one block pitch), so every
// plotted sensor lands on a counted page.
#pragma once

#include <vector>

#include "program/graph/graph_canvas.h"
#include "program/graph/graph_data.h"
#include "program/graph/graph_draw_context.h"
#include "program/graph/graph_layout.h"
#include "program/graph/graph_panel_model.h"

class CGraphModel;

class CGraphPrintPlan {
 public:
  // Space kept free below the panel on its own pages.
  static constexpr int kPanelPageFoot = 51;

  // The plan of `model` drawn as `context` asks (its window, dpi and scroll), on pages of
  // `page` device pixels (the printable area: width HORZRES, height VERTRES), measured
  // with `measure` (the printer's canvas; its font changes).
  CGraphPrintPlan(CGraphTextMeasure& measure, const GRect& page, const CGraphModel& model,
                  const CGraphDrawContext& context);
  CGraphPrintPlan(const CGraphPrintPlan&) = delete;
  CGraphPrintPlan& operator=(const CGraphPrintPlan&) = delete;

  // Settings as paper shows them: no screen colours, a white border background and black
  // border and text.
  static CGraphData PrintSettings(const CGraphData& screen);

  // At least 1.
  int PageCount() const { return pages_; }
  // Draws page `page` (1 to PageCount) with its origin at the page's top left.
  void PrintPage(CGraphCanvas& canvas, int page) const;

  // The measures behind the count.
  bool PanelOnGraphPage() const { return pages_ == 1; }
  int ColumnsPerBlock() const { return perBlock_; }
  int BlocksPerPage() const { return perPage_; }
  int Blocks() const { return blocks_; }
  // The panel's blocks of page `page` (2 and up), laid out from the top of its panel area.
  std::vector<CGraphPanelLayout> BlocksOfPage(int page) const;

 private:
  GRect page_;
  const CGraphModel& model_;
  CGraphData settings_;
  CGraphDrawContext context_;
  CGraphPanelModel panel_;
  CGraphLayout panelPage_;  // border, fonts and title of a panel page; the table's measures
  CGraphPanelLayout table_;
  int pitch_ = 1;  // from one block's top to the next one's
  int perBlock_ = 1;
  int perPage_ = 1;
  int blocks_ = 0;
  int pages_ = 1;
};
