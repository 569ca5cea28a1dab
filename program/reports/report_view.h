// CReportView: the base of every report view of a document. It shows its report (a
// CReportGrid) on screen, only the cells in sight, with a frozen heading row and heading
// column, laid out for the view's width (a text that would not fit beside the labels
// wraps, again whenever the width changes); scrolls by whole rows and columns, and through
// a row taller than the room below the heading row by lines, opens with its first values
// in sight, follows the mouse wheel and the keys of a list (arrows, Page Up and Down,
// Home and End with or without Ctrl), copies the grid as text, prints it from a print
// dialog, and builds the report again on the document's update hints.
#pragma once

#include <QAbstractScrollArea>

#include <cstdint>
#include <utility>
#include <vector>

#include "program/document_ui/calc_value_masks.h"
#include "program/framework/view.h"
#include "program/reports/report_grid.h"

class CBrenicDoc;
class QPainter;

class CReportView : public fw::CView, public CCalcValueMasks {
  Q_OBJECT

 public:
  // A view of the report of `viewType` (see CReportGrid).
  explicit CReportView(uint32_t viewType, QWidget* parent = nullptr);
  ~CReportView() override;

  void OnInitialUpdate() override;
  void OnUpdate(fw::CView* sender, long hint) override;
  // Coming or going, the view fits its scroll bars to the grid again.
  void OnActivateView(bool activate, fw::CView* activated, fw::CView* deactivated) override;

  CBrenicDoc* Doc() const;
  CReportGrid& Report() { return report_; }
  const CReportGrid& Report() const { return report_; }

  // The report built again from the document and measured for the screen.
  void BuildGrid();
  void Rebuild() { BuildGrid(); }
  // Paints the visible part of the grid into a widget of `size`.
  void PaintGrid(QPainter& painter, const QSize& size) const;
  // Where the cell is painted now, in the grid widget's viewport (a cell that spans further
  // columns with them); an empty rectangle for a cell scrolled out of sight or covered by
  // a span.
  QRect CellRect(int column, int row) const;
  // Where the cell's text is painted now, in the grid widget's viewport: within the part
  // of the cell in sight as far as it fits there. Empty as CellRect is, or for no text.
  QRect TextRect(int column, int row) const;

  // ---- scrolling ----
  // Sideways by whole columns: the columns scrolled out of sight beside the heading column.
  int HorizontalPosition() const;
  // Down by whole rows: the rows scrolled out of sight above the body, which shows from
  // row position + 1 on. The vertical bar also has a step for each line of a row taller
  // than the room below the heading row, so that its last lines come into sight too.
  int VerticalPosition() const;
  // How far the body's first row is scrolled up within itself, in pixels: 0 but in a row
  // taller than the room below the heading row.
  int VerticalOffset() const;
  // The body from row position + 1 on, that row from its top.
  void SetVerticalPosition(int position);
  void SetHorizontalPosition(int position);
  // The last vertical position.
  int VerticalMaximum() const;
  int VerticalPage() const;
  void UpdateScrollBars();
  // The grid widget's size changed: the report is measured again for its width.
  void OnGridResized();
  // The mouse wheel: `delta` in eighths of a degree (120 a notch).
  void OnMouseWheel(int delta);
  QAbstractScrollArea* GridWidget() const { return grid_; }

  // ---- commands ----
  void OnEditCopy();
  void OnFilePrint();
  void OnFilePrintPreview();
  void OnReportOptions();

 private:
  class Grid;
  int ScreenDpi() const;
  bool HasSensors() const;
  // The width the report is laid out for: the grid widget's, less a vertical scroll bar
  // (whether shown or not, so that showing it does not lay the report out again).
  int AvailableWidth() const;
  void MeasureForScreen();
  // The part of the viewport where the cells of the heading column (or of the others) and
  // of the heading row (or of the others) are painted.
  QRect PaintArea(bool headingColumn, bool headingRow) const;
  // A report opens scrolled sideways, when it must be, so that the texts of its first
  // value column in sight are whole.
  void BringFirstValuesIntoSight();
  // The vertical position and the step within the body's first row that the vertical
  // bar's `value` stands for, and the value of a position and step.
  std::pair<int, int> VerticalPlace(int value) const;
  int VerticalValue(int position, int step) const;

  // A row taller than the room below the heading row, with the steps after the one that
  // shows its top that scroll it up a line at a time until its bottom is in sight.
  struct TallRow {
    int row;
    int steps;
  };

  CReportGrid report_;
  QAbstractScrollArea* grid_;  // a Grid
  int wheelRemainder_ = 0;
  int measuredWidth_ = -1;       // the available width the report was measured for
  int lineHeight_ = 1;           // of a line of the report's text
  std::vector<TallRow> tallRows_;  // in order, those the vertical bar reaches
  bool placeFirstValues_ = false;  // until the report is first painted or scrolled sideways
};
