// Where each part of a graph goes on a device of a given size and dpi, decided before
// anything is drawn: the border, the title band, the information panel and its columns,
// the comment band, the label columns of the value axes, the time axis and the plot area.
// Text is measured through CGraphTextMeasure, so a layout needs no canvas and no widget.
#pragma once

#include <string>
#include <vector>

#include "program/graph/graph_canvas.h"
#include "program/graph/graph_data.h"
#include "program/graph/graph_time_base.h"

class CGraphModel;
class CGraphPanelModel;
struct CGraphDrawContext;

struct CGraphFont {
  std::string face;
  int pixelHeight = 0;
  int weight = 400;
};

// The information panel's place and the measures of its table.
struct CGraphPanelLayout {
  // Edges drawn on each cell.
  static constexpr int kEdgeLeft = 0x1;
  static constexpr int kEdgeTop = 0x2;
  static constexpr int kEdgeRight = 0x4;
  static constexpr int kEdgeBottom = 0x8;

  bool shown = false;
  GRect rect;
  int edges = 0;
  int margin = 0;       // inside a cell, before and after its text
  int labelWidth = 0;   // the column of labels
  int columnWidth = 0;  // each sensor's column
  int rowHeight = 0;
  int firstColumn = 0;  // the first sensor's column in view
  int visibleColumns = 0;
  // The line between the panel and the rest of the graph.
  GPoint separatorFrom;
  GPoint separatorTo;
  // A scroll bar over the panel's bottom when not every column fits.
  bool barShown = false;
  int barMaximum = 0;
  int barPosition = 0;
  GRect barRect;

  // The margin, row height and the widths of the label column and of every sensor's
  // column of `panel` at `dpi`, in the font set on `measure`. The panel beside a graph and
  // the panel printed on pages of its own are measured here alike.
  void MeasureTable(CGraphTextMeasure& measure, const CGraphPanelModel& panel, int dpi);
};

class CGraphLayout {
 public:
  // The layout of `model` in `area` of the device of `context` (its dpi, window and panel
  // scroll position), measuring text with `measure`, whose font it changes.
  static CGraphLayout Compute(CGraphTextMeasure& measure, const GRect& area, const CGraphModel& model,
                              const CGraphDrawContext& context, const CGraphPanelModel& panel);
  // The border, the fonts and the title band of `model` in `area`, with `content` the rest
  // inside the border; the font set on `measure` is the layout's text font afterwards.
  static CGraphLayout Frame(CGraphTextMeasure& measure, const GRect& area, const CGraphModel& model,
                            const CGraphDrawContext& context);
  // The settings' data-view font at `dpi`, `extraPoints` larger, of `weight`.
  static CGraphFont Font(int dpi, int extraPoints, int weight);

  // x of value axis k's line, y of the time axis's line.
  int YAxisX(int k) const;
  int XAxisY() const;

  GRect frame;              // the whole area: background and border
  bool hasContent = false;  // a document with a selection: more than the border
  CGraphFont font;          // every text but the title
  CGraphFont titleFont;
  std::vector<std::string> titleLines;  // empty without a title
  GRect title;
  int titleLineHeight = 0;
  CGraphPanelLayout panel;
  std::vector<std::string> commentLines;  // empty without a comment
  GRect comment;
  int commentLineHeight = 0;
  // Inside the border, less title, panel and comment: the legend, the axes and the plot.
  GRect content;
  GRect plot;  // empty when there is no room for one
  // The plot's margins inside `content`; the first value axis's label column is its left.
  int topMargin = 0;
  int bottomMargin = 0;
  int rightMargin = 0;
  int labelColumns = 0;  // value axes with plots
  int labelWidths[CGraphData::kAxes] = {};
  int xLabelWidth = 0;    // a time label and a blank either side
  int yLabelSpacing = 0;  // the least distance of two value labels
  CGraphTimeBase timeBase;

 private:
  // The label columns and margins around the plot, in the font set on `measure`.
  void MeasureMargins(CGraphTextMeasure& measure, const CGraphData& settings, const CGraphDrawContext& context);
  // The panel's place inside `area`, which loses it.
  void PlacePanel(CGraphTextMeasure& measure, GRect& area, const CGraphPanelModel& panel, const CGraphDrawContext& context);
};
