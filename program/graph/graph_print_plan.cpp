/*
 * Decides how a graph and its information panel are spread over printed pages, and draws them. The
 * constructor fixes the print settings, builds the panel and tries the graph's own layout. If some
 * columns do not fit there, the panel is cut into blocks of columns that go on pages of their own
 * after the graph. PrintPage then draws any page from the stored plan, using BlocksOfPage for the
 * panel pages.
 */
#include "program/graph/graph_print_plan.h"

#include <algorithm>

#include "program/graph/graph_drawing.h"
#include "program/graph/graph_model.h"

namespace {

// Rounds up: 7 by 3 gives 3. A divisor of zero or less gives 0.
int CeilDiv(int a, int b) { return b <= 0 ? 0 : (a + b - 1) / b; }

}  // namespace

CGraphData CGraphPrintPlan::PrintSettings(const CGraphData& screen) {
  CGraphData paper = screen;
  // The system colours are switched off along with setting a white background and black foreground
  // for the border.
  paper.flags = static_cast<uint16_t>(paper.flags & ~CGraphData::kSystemColours);
  paper.borderBackground = 0xFFFFFF;
  paper.borderForeground = 0;
  return paper;
}

CGraphPrintPlan::CGraphPrintPlan(CGraphTextMeasure& measure, const GRect& page, const CGraphModel& model,
                                 const CGraphDrawContext& context)
    : page_(page), model_(model), settings_(PrintSettings(model.DrawnSettings(context))), context_(context) {
  context_.flags |= CGraphDrawContext::kPrinting;
  // The context points at this object's own settings_, so it is good just as long as this object
  // lives. It has to be set before the panel and layouts below, which read the settings through
  // it.
  context_.settings = &settings_;
  context_.panel = true;
  panel_ = CGraphPanelModel::Build(model, context_);
  const int columns = static_cast<int>(panel_.Columns().size());
  if (panel_.Empty() || columns == 0) return;
  // The panel stays on the graph's page when the graph's own layout shows every column.
  const GRect graphArea{page.left, page.top, page.right - 1, page.bottom - 1};
  const CGraphLayout graphPage = CGraphLayout::Compute(measure, graphArea, model, context_, panel_);
  if (!graphPage.hasContent || graphPage.panel.visibleColumns >= columns) return;

  const GRect panelArea{page.left, page.top, page.right - 1, page.bottom - kPanelPageFoot};
  panelPage_ = CGraphLayout::Frame(measure, panelArea, model, context_);
  table_.MeasureTable(measure, panel_, context_.dpi);
  const GRect& area = panelPage_.content;
  const int rows = static_cast<int>(panel_.Rows().size());
  // A blank line and a little more between two blocks.
  const int gap = table_.rowHeight + 4;
  // With 10 rows of 12 pixels the gap is 16 and the pitch 136. The minimum of 1 keeps the later
  // divisions from dividing by zero.
  pitch_ = std::max(1, rows * table_.rowHeight + gap);
  perBlock_ = std::max(1, (area.Width() - table_.labelWidth) / std::max(1, table_.columnWidth));
  // The gap is added because the last block needs none after it: at a height of 392 and a pitch of
  // 136, (392 + 16) / 136 gives 3 blocks.
  perPage_ = std::max(1, (area.Height() + gap) / pitch_);
  blocks_ = CeilDiv(columns, perBlock_);
  // The leading 1 is the graph's page. Twelve columns at five per block make 3 blocks, and at
  // three blocks per page that is 2 pages in all.
  pages_ = 1 + CeilDiv(blocks_, perPage_);
}

std::vector<CGraphPanelLayout> CGraphPrintPlan::BlocksOfPage(int page) const {
  std::vector<CGraphPanelLayout> blocks;
  // Pages count from 1 and the first belongs to the graph, so it has no blocks, nor has a page
  // past the end.
  if (page < 2 || page > pages_) return blocks;
  const int columns = static_cast<int>(panel_.Columns().size());
  const int rows = static_cast<int>(panel_.Rows().size());
  const GRect& area = panelPage_.content;
  const int first = (page - 2) * perPage_;
  const int last = std::min(blocks_, first + perPage_);
  for (int j = first; j < last; ++j) {
    CGraphPanelLayout block = table_;
    block.shown = true;
    block.firstColumn = j * perBlock_;
    // The last block takes what is left: of 12 columns at five per block, block 2 starts at column
    // 10 and shows 2.
    block.visibleColumns = std::min(perBlock_, columns - block.firstColumn);
    const int top = area.top + (j - first) * pitch_;
    block.rect = {area.left, top, area.left + block.labelWidth + block.visibleColumns * block.columnWidth,
                  top + rows * block.rowHeight};
    // The page's first block hangs from the border or the title's line; the others carry
    // a top edge of their own.
    block.edges = CGraphPanelLayout::kEdgeRight | CGraphPanelLayout::kEdgeBottom |
                  (j == first ? 0 : CGraphPanelLayout::kEdgeTop);
    blocks.push_back(block);
  }
  return blocks;
}

void CGraphPrintPlan::PrintPage(CGraphCanvas& canvas, int page) const {
  const GRect graphArea{page_.left, page_.top, page_.right - 1, page_.bottom - 1};
  if (pages_ == 1) {
    RenderGraph(canvas, graphArea, model_, context_);
    return;
  }
  if (page <= 1) {
    // A copy, because the panel is switched off for this page alone; the panel pages still use
    // context_ as it is.
    CGraphDrawContext alone = context_;
    alone.panel = false;
    RenderGraph(canvas, graphArea, model_, alone);
    return;
  }
  DrawPanelPage(canvas, model_, context_, panel_, panelPage_, BlocksOfPage(page));
}
