// The one drawing routine of the line and step graphs: border, title, information panel,
// comment, legend, axes, specification bands and limits, and the series, drawn on any
// canvas from a graph model, a draw context and a layout. The screen's cached bitmap, a
// clipboard bitmap and a printed page all come from here; none needs a view.
#pragma once

#include <QImage>
#include <QSize>

#include <vector>

#include "program/graph/graph_canvas.h"
#include "program/graph/graph_draw_context.h"
#include "program/graph/graph_layout.h"
#include "program/graph/graph_model.h"
#include "program/graph/graph_panel_model.h"

// Draws the graph as `layout` places it (a layout of the same model, context and panel).
void DrawGraph(CGraphCanvas& canvas, const CGraphModel& model, const CGraphDrawContext& context,
               const CGraphPanelModel& panel, const CGraphLayout& layout);

// A page of the information panel alone: the border and title of `page` (a frame layout,
// CGraphLayout::Frame) and the panel's `blocks`, each a few of its columns.
void DrawPanelPage(CGraphCanvas& canvas, const CGraphModel& model, const CGraphDrawContext& context,
                   const CGraphPanelModel& panel, const CGraphLayout& page, const std::vector<CGraphPanelLayout>& blocks);

// Lays out and draws the graph inside `area`; the plot area (empty when there is none).
// The layout drawn comes back in `layout` when asked for.
GRect RenderGraph(CGraphCanvas& canvas, const GRect& area, const CGraphModel& model, const CGraphDrawContext& context,
                  CGraphLayout* layout = nullptr);

// The graph drawn into an image of `size` device-independent pixels at `pixelRatio`
// image pixels each.
QImage RenderGraphImage(const CGraphModel& model, const CGraphDrawContext& context, const QSize& size,
                        qreal pixelRatio = 1.0);

// The markers of a series, `points` in size at `dpi`, at most `limit` pixels from the
// centre: shapes 0 to 12 (a brush fills the closed ones), and the dew-point star (line
// shape 1).
void DrawShapeMarker(CGraphCanvas& canvas, GPoint centre, int points, int shape, int dpi, unsigned limit);
void DrawLineMarker(CGraphCanvas& canvas, GPoint centre, int points, int shape, int dpi, unsigned limit);
