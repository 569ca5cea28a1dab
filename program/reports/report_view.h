// CReportView: the base of every report view of a document. It lays out a grid of
// columns and rows whose cells its subclass produces on demand, draws the cells on
// screen (only those in sight) with a frozen heading row and heading column, scrolls by
// whole rows and columns, follows the mouse wheel, copies the grid as text, prints it in
// pages, and rebuilds itself on the document's update hints.
//
// The grid keeps no cells: the columns (a few) have records; the rows have heights, and
// a run of rows of one height (the readings) is held as one entry, so memory does not
// grow with the number of readings.
#pragma once

#include <QAbstractScrollArea>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "program/framework/view.h"
#include "program/reports/report.h"
#include "program/reports/report_data.h"

class CBrenicDoc;
class CLogger;
class QPainter;
class QPrinter;

// The heights of a grid's rows: one height per row, except for one run of rows that share
// a height.
class CRowHeights {
 public:
  void Reset(int rows);
  int Count() const { return rows_; }
  void Set(int row, int height);
  // Rows [first, end) all take `height` (the run replaces any earlier one).
  void SetRun(int first, int end, int height);
  int Get(int row) const;
  // Sum of the heights of rows [first, end).
  int64_t Sum(int first, int end) const;

 private:
  int Index(int row) const { return row < runFirst_ ? row : row - (runEnd_ - runFirst_); }
  int rows_ = 0;
  int runFirst_ = 0;
  int runEnd_ = 0;
  int runHeight_ = 0;
  std::vector<int> heights_;  // rows outside the run
};

// One printed page: the columns and rows it shows and how far the first cell is cut.
struct CReportPage {
  int firstColumn = 0;
  int firstRow = 0;
  int endColumn = 0;
  int endRow = 0;
  int xOffset = 0;
  int yOffset = 0;
  friend bool operator==(const CReportPage&, const CReportPage&) = default;
};

// Cuts a grid into pages of width `pageWidth` and height `pageHeight`: bands of whole
// columns from left to right, each band's rows from top to bottom; a column or row larger
// than a page continues on the next page shifted by one page.
std::vector<CReportPage> PaginateGrid(const std::vector<int>& columnWidths, const CRowHeights& rowHeights,
                                      int pageWidth, int pageHeight);

class CReportView : public fw::CView {
  Q_OBJECT

 public:

  struct ColumnRecord {
    static constexpr uint8_t kRunStart = 0x02;
    uint8_t flags = 0;
    uint16_t sensorIndex = 0;
    CLogger* logger = nullptr;
    int run = 1;  // columns of the run this column starts (1: none)
    bool covered = false;  // inside a run, not its first column
    int displayWidth = 0;
    int printWidth = 0;
    std::string heading;
  };

  explicit CReportView(QWidget* parent = nullptr);
  ~CReportView() override;

  void OnInitialUpdate() override;
  void OnUpdate(fw::CView* sender, long hint) override;

  CBrenicDoc* Doc() const;
  CReportData* Data() const { return data_.get(); }
  virtual std::unique_ptr<CReportData> CreateReportData() const { return std::make_unique<CReportData>(); }

  // ---- the grid ----
  int Columns() const { return columns_; }
  int Rows() const { return rows_; }
  virtual void BuildGrid();
  void Rebuild() { BuildGrid(); }
  // The text of a cell ("" when none).
  virtual std::string GetCellText(int column, int row, bool display) const;
  // Draws one cell in `rect`: the base draws its borders and its text.
  virtual void DrawCell(QPainter& painter, const QRect& rect, int column, int row,
                        const CReportDrawContext& context) const;
  virtual int MeasureColumn(const QFontMetrics& metrics, int column, int dpi, bool display);
  virtual int MeasureRow(const QFontMetrics& metrics, int row, int dpi, bool display);
  // Rows merged across a logger's columns.
  virtual bool IsMergedRow(int /*row*/) const { return false; }
  static int GetCellMargin(int dpi) { return (2 * dpi + 36) / 72; }
  int GetColumnWidth(int column, bool display) const;
  int GetRowHeight(int row, bool display) const;
  void SetColumnWidth(int column, int width, bool display);
  void SetRowHeight(int row, int height, bool display);
  void SetRowRunHeight(int first, int end, int height, bool display);
  int64_t GetTotalHeight() const;
  int64_t GetTotalWidth() const;
  const ColumnRecord& Column(int column) const { return columnRecords_[static_cast<size_t>(column)]; }
  // The span of a cell: further columns it covers (0 for none); -1 for a covered cell.
  int CellSpan(int column, int row) const;

  // Draws the cells [firstColumn, endColumn) x [firstRow, endRow) with the top left cell at
  // the origin's corner, while they fall inside the origin rectangle.
  void DrawCellRange(QPainter& painter, const QRect& origin, int firstColumn, int firstRow, int endColumn,
                     int endRow, const CReportDrawContext& context) const;
  // Paints the visible part of the grid into a widget of `size`.
  void PaintGrid(QPainter& painter, const QSize& size) const;

  // ---- scrolling ----
  int HorizontalPosition() const;
  int VerticalPosition() const;
  void SetVerticalPosition(int position);
  void SetHorizontalPosition(int position);
  int VerticalMaximum() const;
  int VerticalPage() const;
  void UpdateScrollBars();
  // The mouse wheel: `delta` in eighths of a degree (120 a notch).
  void OnMouseWheel(int delta);
  QAbstractScrollArea* GridWidget() const { return grid_; }

  // ---- copying ----
  // Rows [firstRow, endRow) as text: TAB between cells, CR LF after each row, every
  // control character of a cell a blank.
  std::string CopyText(int firstRow, int endRow) const;
  void OnEditCopy();

  // ---- printing ----
  // Measures for the printer, cuts the pages and prints them (pages `from` to `to`, all for
  // 0). The page count; 0 when nothing could be printed.
  int PrintTo(QPrinter& printer, int from = 0, int to = 0);
  void OnFilePrint();
  void OnFilePrintPreview();
  // The pages of the printer's page size, after PrintTo measured them.
  const std::vector<CReportPage>& PrintedPages() const { return pages_; }

  void OnReportOptions();

  uint16_t forcedStatisticFlags = 0;

 protected:
  void SetGridSize(int columns, int rows);
  ColumnRecord& ColumnAt(int column) { return columnRecords_[static_cast<size_t>(column)]; }
  // Marks runs of adjacent sensor columns (from `firstSensorColumn`) of the same logger.
  void MarkLoggerRuns(int firstSensorColumn);
  // Measures the display sizes with the view's own font.
  void MeasureDisplay();
  // Stores the display or print width of every column and height of every row; the base
  // measures each column (last to first), then each row.
  virtual void MeasureGrid(const QFontMetrics& metrics, int dpi, bool display);
  // The font of the report's texts at `dpi`.
  static QFont ReportFont(int dpi);
  int ScreenDpi() const;
  bool HasSensors() const;

 private:
  class Grid;
  void DrawOneCell(QPainter& painter, const QRect& rect, int column, int row,
                   const CReportDrawContext& context) const;

  std::unique_ptr<CReportData> data_;
  QAbstractScrollArea* grid_;  // a Grid
  int columns_ = 0;
  int rows_ = 0;
  std::vector<ColumnRecord> columnRecords_;
  CRowHeights displayHeights_;
  CRowHeights printHeights_;
  std::vector<CReportPage> pages_;
  int wheelRemainder_ = 0;
};
