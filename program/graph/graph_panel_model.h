// The information panel of a graph as rows and cells of text, decided without a canvas:
// a row of labels and, per plotted sensor, its name, a legend sample, its logger's and
// trip's data and the statistics of the readings in view, then the shelf-life block of
// the product chosen in the settings. Which rows exist follows the panel items of the
// settings, the rows the loggers' kinds add, and the document's calculated values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "program/document/lang_text.h"
#include "program/graph/graph_canvas.h"

class CGraphModel;
class CGraphSensorPlot;
struct CGraphDrawContext;

// The panel's row labels in both languages, loaded once by whoever keeps a graph.
class CGraphPanelLabels {
 public:
  CGraphPanelLabels();
  const std::string& Get(int index, bool display) const { return texts_[index].Get(display); }

 private:
  CLangTextPair texts_[24];
};

class CGraphPanelModel {
 public:
  enum class CellKind {
    kText,
    kHeader,  // the sensors' names
    kLegend,  // a sample of the line and marker, no text
    kZone,    // one text across every column, in the label colour
  };

  struct Row {
    std::string label;
    TextAlign labelAlign = TextAlign::kLeft;
    CellKind kind = CellKind::kText;
    TextAlign align = TextAlign::kRight;
    std::vector<std::string> cells;  // one per column
  };

  // The panel of `model` as `context` draws it (display or print language); empty when
  // the graph has no panel.
  static CGraphPanelModel Build(const CGraphModel& model, const CGraphDrawContext& context);

  bool Empty() const { return rows_.empty(); }
  // The place the settings give it: 1 bottom, 2 top, 3 left, 4 right.
  int Position() const { return position_; }
  const std::vector<Row>& Rows() const { return rows_; }
  // The plotted entries, one column each.
  const std::vector<const CGraphSensorPlot*>& Columns() const { return columns_; }

 private:
  int position_ = 0;
  std::vector<Row> rows_;
  std::vector<const CGraphSensorPlot*> columns_;
};
