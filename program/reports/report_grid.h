// CReportGrid: one kind of report of a document as a grid, apart from any widget. Its
// sections (readings, overview, statistics, out of specification, logger information)
// are stacked under one heading row, with leading label columns and one column per
// selected sensor; it gives each cell's text, measures the columns and rows for the screen
// and for paper (a text that would not fit beside the labels wraps), draws any range of
// cells on a painter (the one cell drawer of screen and printer, which keeps the text of
// a cell partly out of sight in the part in sight), copies rows as text and prints itself
// in pages that each repeat the labels and headings beside and above their values.
//
// The grid keeps no cells: the columns (a few) have records; the rows have heights, and
// a run of rows of one height (the readings) is held as one entry, so memory does not
// grow with the number of readings.
#pragma once

#include <QFont>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "program/reports/report.h"
#include "program/reports/report_data.h"

class CBrenicDoc;
class CLogger;
class CReportReadings;
class QFontMetrics;
class QPainter;
class QPrinter;
class QRect;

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
  // The rows from `first` on that are taller than `height`, in order; the rows of the run
  // are left out (they are one line each, and a view lower than a line shows no row whole).
  std::vector<int> RowsTallerThan(int first, int height) const;

 private:
  int Index(int row) const { return row < runFirst_ ? row : row - (runEnd_ - runFirst_); }
  int rows_ = 0;
  int runFirst_ = 0;
  int runEnd_ = 0;
  int runHeight_ = 0;
  std::vector<int> heights_;  // rows outside the run
};

// One band of a printout: the columns [first, end) printed side by side beside the title
// columns, shifted by xOffset (0, or less for the further parts of a column wider than the
// room, each shifted left by the room once more), down to row rowEnd (exclusive; -1:
// every row).
struct CReportBand {
  int first = 0;
  int end = 0;
  int xOffset = 0;
  int rowEnd = -1;
  friend bool operator==(const CReportBand&, const CReportBand&) = default;
};

// One printed page: the columns and rows it shows and how far the first cell is cut; the
// title columns [0, titleColumns) and title rows [0, titleRows) are printed on it too, at
// its left and top.
struct CReportPage {
  int firstColumn = 0;
  int firstRow = 0;
  int endColumn = 0;
  int endRow = 0;
  int xOffset = 0;
  int yOffset = 0;
  int titleColumns = 0;
  int titleRows = 0;
  friend bool operator==(const CReportPage&, const CReportPage&) = default;
};

// Cuts the columns after the title columns [0, titleColumns) into bands that fit beside
// them on a page `pageWidth` wide, from left to right. A column marked in
// `keepWithPrevious` goes on the band of the column before it while their group fits on
// one band; a column wider than the room continues on the next band shifted by the room.
std::vector<CReportBand> BandColumns(const std::vector<int>& columnWidths, int pageWidth, int titleColumns = 0,
                                     const std::vector<bool>& keepWithPrevious = {});
// The pages of the bands, each band's rows (after the title rows [0, titleRows)) from top
// to bottom in the height left below the title rows; a row taller than that continues on
// the next page shifted by that height.
std::vector<CReportPage> PaginateBands(const std::vector<CReportBand>& bands, const CRowHeights& rowHeights,
                                       int pageHeight, int titleColumns = 0, int titleRows = 0);

class CReportGrid {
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

  // The report of a report view type: 0x101 the readings alone; 0x102 overview,
  // statistics, readings and out of specification; 0x800 the overview; 0x801 logger
  // information and statistics; 0x802 overview, statistics and out of specification;
  // 0x803 logger information and out of specification. Any other type has no sections.
  explicit CReportGrid(uint32_t viewType);
  ~CReportGrid();
  CReportGrid(const CReportGrid&) = delete;
  CReportGrid& operator=(const CReportGrid&) = delete;

  // The document the report shows (null for none).
  void SetDocument(CBrenicDoc* document);
  CBrenicDoc* Document() const { return document_; }
  // The readings shown and the colours of the cells.
  CReportData& Data() { return data_; }
  const CReportData& Data() const { return data_; }
  bool HasSensors() const;

  // The sections' labels in both languages (once, before the first build).
  void LoadLabels();
  // The sections, columns and rows from the document: an empty grid without a document,
  // a sensor or a section. The sizes are measured apart.
  void Build();
  // Stores the display or print width of every column and height of every row, for a
  // grid shown `availableWidth` wide (0: as wide as it needs) of which the title columns
  // [0, titleColumns) stay in sight: a text of a sensor column wider than the room beside
  // them wraps at its words, and narrower still (down to a least room) when the sensor
  // columns then fit on fewer widths of the grid beside the leading columns. On screen
  // the labels wrap as well when the whole grid then fits `availableWidth`.
  void Measure(const QFontMetrics& metrics, int dpi, bool display, int availableWidth = 0, int titleColumns = 1);

  // ---- the grid ----
  int Columns() const { return columns_; }
  int Rows() const { return rows_; }
  // The text of a cell ("" when none).
  std::string GetCellText(int column, int row, bool display) const;
  // Rows merged across a logger's columns.
  bool IsMergedRow(int row) const;
  // The span of a cell: further columns it covers (0 for none); -1 for a covered cell.
  int CellSpan(int column, int row) const;
  // The report and its row that grid row `row` (1 and below) shows; null for row 0.
  const CReport* ReportOfRow(int row, int& reportRow) const;
  // The number of leading label columns.
  int LeadingColumns() const { return lead_; }
  const ColumnRecord& Column(int column) const { return columnRecords_[static_cast<size_t>(column)]; }
  static int GetCellMargin(int dpi) { return (2 * dpi + 36) / 72; }
  int GetColumnWidth(int column, bool display) const;
  int GetRowHeight(int row, bool display) const;
  // The Qt alignment of a cell's text.
  int CellAlignment(int column, int row) const;
  // The rectangle inside a cell's borders that its content takes, for the cell's rectangle
  // `rect` as drawn in `context`.
  static QRect CellInner(const QRect& rect, int column, int row, const CReportDrawContext& context);
  // Where a cell's text goes in `inner` (its rectangle inside its borders): as wide as the
  // text, or as the widest a text of its column is laid out (it wraps there), placed as
  // the cell aligns it and moved, within the cell, into `visible` (the part of the cell in
  // sight) as far as it fits, as drawn in `context`. Empty for a cell without text.
  QRect TextBox(const QFontMetrics& metrics, const QRect& inner, const QRect& visible, int column, int row,
                const CReportDrawContext& context) const;
  // Widths of columns [first, end) as measured.
  int64_t ColumnsWidth(int first, int end, bool display) const;
  // Heights of rows [first, end) as measured, without the heading row's frame.
  int64_t RowsHeight(int first, int end, bool display) const;
  // The rows below the heading row taller than `height` on screen (see
  // CRowHeights::RowsTallerThan).
  std::vector<int> RowsTallerThan(int height) const { return displayHeights_.RowsTallerThan(1, height); }
  int64_t GetTotalHeight() const;
  int64_t GetTotalWidth() const;
  // The font of the report's texts at `dpi`.
  static QFont ReportFont(int dpi);

  // ---- drawing ----
  // Draws one cell in `rect`: its borders (raised headings on screen, plain lines on
  // paper) and the section's content, its text kept within `bounds` (the area in sight)
  // as far as the cell allows. On paper only the part of the cell within `bounds` is drawn,
  // as a cell of its own.
  void DrawCell(QPainter& painter, const QRect& rect, const QRect& bounds, int column, int row,
                const CReportDrawContext& context) const;
  // Draws the cells [firstColumn, endColumn) x [firstRow, endRow) with the top left cell at
  // the origin's corner, while they fall inside the origin rectangle (and the painter's
  // clip, which bounds the area in sight).
  void DrawCellRange(QPainter& painter, const QRect& origin, int firstColumn, int firstRow, int endColumn,
                     int endRow, const CReportDrawContext& context) const;

  // ---- copying and printing ----
  // Rows [firstRow, endRow) as text: TAB between cells, CR LF after each row, every
  // control character of a cell a blank.
  std::string CopyText(int firstRow, int endRow) const;
  // Measures for the printer, cuts the pages and prints them (pages `from` to `to`, all for
  // 0). The page count; 0 when nothing could be printed.
  int PrintTo(QPrinter& printer, int from = 0, int to = 0);
  // The pages of the printer's page size, after PrintTo measured them.
  const std::vector<CReportPage>& PrintedPages() const { return pages_; }

 private:
  // Sections in grid order.
  void AddSection(std::unique_ptr<CReport> report);
  void SetGridSize(int columns, int rows);
  ColumnRecord& ColumnAt(int column) { return columnRecords_[static_cast<size_t>(column)]; }
  // Marks runs of adjacent sensor columns (from `firstSensorColumn`) of the same logger.
  void MarkLoggerRuns(int firstSensorColumn);
  // The widest a text of a sensor column is laid out (0: as wide as it is), as measured.
  int Room(bool display) const { return display ? displayRoom_ : printRoom_; }
  // `wrapLabels`: the labels wrap (at the least room) however wide the grid is shown.
  void MeasureColumns(const QFontMetrics& metrics, int dpi, bool display, int availableWidth, int titleColumns,
                      bool wrapLabels);
  void MeasureRows(const QFontMetrics& metrics, int dpi, bool display);
  // The widest the text of the cell at `column` spanning `span` further columns is laid
  // out: its width inside the cells' `margin`, within the room, and on paper within the
  // part of it on each band.
  int TextLimit(int column, int span, bool display, int margin) const;
  // The columns inside a logger's run (not its first), which stay with the column before.
  std::vector<bool> CoveredColumns() const;
  // The bands of a printout on pages `pageWidth` wide with `titleColumns` title columns,
  // each to its last row with a text in its or the title columns.
  std::vector<CReportBand> PrintBands(int pageWidth, int titleColumns) const;
  void SetColumnWidth(int column, int width, bool display);
  void SetRowHeight(int row, int height, bool display);
  void SetRowRunHeight(int first, int end, int height, bool display);
  void DrawOneCell(QPainter& painter, const QRect& rect, const QRect& bounds, int column, int row,
                   const CReportDrawContext& context) const;

  CBrenicDoc* document_ = nullptr;
  CReportData data_;
  // Statistic rows the report always has (average, highest, lowest for some kinds).
  uint16_t forcedStatisticFlags_ = 0;
  std::vector<std::unique_ptr<CReport>> sections_;
  std::vector<int> sectionFirst_;  // grid row of each section's first row
  CReportReadings* readings_ = nullptr;
  int lead_ = 1;
  int columns_ = 0;
  int rows_ = 0;
  std::vector<ColumnRecord> columnRecords_;
  CRowHeights displayHeights_;
  CRowHeights printHeights_;
  std::vector<CReportPage> pages_;
  int displayRoom_ = 0;
  int printRoom_ = 0;
  std::vector<CReportBand> printBands_;  // of the last printout, while it is measured
};
