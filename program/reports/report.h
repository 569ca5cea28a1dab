// CReport: one section of a report grid (report_grid.h). Each kind of section (readings,
// overview, statistics, out of specification) derives from it; the base knows the
// document and the report settings it is attached to, decides which readings a report
// covers (all, or the range the user chose) and where each selected sensor's readings
// fall on the document's common time grid.
//
// A report never stores its cells: its grid asks for the text of the cells it shows, so a
// trip of millions of readings costs no more memory than a short one.
#pragma once

#include <QRect>
#include <QSize>

#include <cstdint>
#include <string>
#include <vector>

#include "devicelib/include/vmapi_records.h"

class CBrenicDoc;
class CLogger;
class CReportData;
class QFontMetrics;
class QPainter;
struct SENSOR_RECORD;

// What every drawing operation of a report is given.
struct CReportDrawContext {
  static constexpr uint16_t kPrintSizes = 0x0001;  // print sizes and the print language
  static constexpr uint16_t kPrintLook = 0x0002;   // plain borders on every cell

  uint16_t flags = 0;
  uint16_t calculatedValues = 0;
  uint16_t userCalculation = 0;
  int dpi = 96;
  const CReportData* data = nullptr;

  bool Display() const { return (flags & kPrintSizes) == 0; }
};

// Where one selected sensor's readings fall on the common grid: reading j is at grid row
// baseRow + j x step. A logger whose first reading lies between two grid times has its
// readings shown at the grid time before each (at most one common interval early).
struct CSeriesTrack {
  CLogger* logger = nullptr;
  const SENSOR_RECORD* sensor = nullptr;
  const READINGS_REQUEST_KIND2* channel = nullptr;
  uint16_t sensorIndex = 0;
  int64_t baseRow = 0;
  uint32_t step = 1;
  uint32_t count = 0;     // readings the channel holds
  uint32_t interval = 0;  // the logger's interval in seconds

  // The reading at grid row `row`; -1 when the sensor has none there.
  int64_t ReadingAt(uint64_t row) const;
  // The readings whose rows lie in [firstRow, endRow): [lo, hi); lo == hi when none.
  void ReadingsIn(uint64_t firstRow, uint64_t endRow, uint32_t& lo, uint32_t& hi) const;
  const READING_ENTRY* Entry(uint32_t reading) const;
};

class CReport {
 public:
  CReport() = default;
  virtual ~CReport() = default;
  CReport(const CReport&) = delete;
  CReport& operator=(const CReport&) = delete;

  // The document the report shows and the report settings it follows (either may be null).
  void Attach(CBrenicDoc* document, const CReportData* settings) {
    document_ = document;
    settings_ = settings;
  }

  // Height of one text line ("8y^") in the metrics' font.
  virtual int GetLineHeight(const QFontMetrics& metrics) const;
  virtual void LoadLabels() {}
  // The flags and the range of readings, and the sensors' tracks; each kind then adds its
  // own rows.
  virtual void Build();

  // The text of a cell in grid column `column` (the grid's numbering) and report row `row`.
  virtual std::string CellText(int column, int row, bool display) const = 0;
  // Qt alignment flags of a cell (Qt::TextSingleLine included for one-line cells).
  virtual int CellAlignment(int column, int row) const;
  // Draws a cell: `cell` is its rectangle inside the margins, `text` the part of it where
  // its text goes (where the grid keeps the text in sight); a text wider than that wraps
  // at its words.
  virtual void DrawCell(QPainter& painter, const QRect& cell, const QRect& text, int column, int row,
                        const CReportDrawContext& context) const;
  // The width a column needs for this report's cells (no margins).
  virtual int ColumnWidth(const QFontMetrics& metrics, int column, bool display) const;
  // Rows that describe a logger rather than a sensor, merged across its columns.
  virtual bool IsMergedRow(int /*row*/) const { return false; }
  // Rows of two text lines.
  virtual bool IsDoubleRow(int /*row*/) const { return false; }

  uint32_t fixedColumns = 1;
  uint32_t rows = 0;
  uint32_t firstReading = 0;
  uint32_t readingsShown = 0;
  uint16_t displayFlags = 0;
  uint16_t userCalculation = 0;
  uint16_t forcedFlags = 0;
  // The grid column of the first sensor (the readings report's leading columns before it).
  uint32_t firstValueColumn = 1;

  const std::vector<CSeriesTrack>& Tracks() const { return tracks_; }
  // The track of grid column `column`; null for a label column.
  const CSeriesTrack* TrackOf(int column) const;

 protected:
  CBrenicDoc* Document() const { return document_; }
  const CReportData* Data() const { return settings_; }

  std::vector<CSeriesTrack> tracks_;

 private:
  CBrenicDoc* document_ = nullptr;
  const CReportData* settings_ = nullptr;
};

// The heading of a sensor column: its description (or default name), a line feed and
// its unit in brackets.
std::string SensorHeading(const SENSOR_RECORD& sensor, bool display);
// Text of string `id` in either language.
std::string LangText(uint32_t id, bool display);
// Pixel width and height of a text, several lines allowed.
QSize TextSize(const QFontMetrics& metrics, const std::string& text);
// Draws a text in `rect` with Qt `alignment`, wrapped at its words when it is wider.
void DrawCellText(QPainter& painter, const QRect& rect, int alignment, const std::string& text);
// Pixel height of a text wrapped at its words to lines of at most `width` pixels.
int WrappedTextHeight(const QFontMetrics& metrics, const std::string& text, int width);
