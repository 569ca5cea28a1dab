// CReportReadings: one row per reading of the covered range, leading columns for the
// reading's number, elapsed time and (when the loggers share one time base) date and
// time, and one column per selected sensor with its value at that time, coloured by the
// reading's flags.
#pragma once

#include <string>

#include "program/document/lang_text.h"
#include "program/reports/report.h"
#include "program/binding/sys_time.h"

class CReportReadings : public CReport {
 public:
  // Reading flag bits as the report reads them.
  static constexpr uint16_t kAboveSpec = 0x0002;
  static constexpr uint16_t kBelowSpec = 0x0008;
  static constexpr uint16_t kAboveCalibration = 0x0020;
  static constexpr uint16_t kBelowCalibration = 0x0040;
  static constexpr uint16_t kDewPoint = 0x0080;
  static constexpr uint16_t kMarked = 0x0100;

  CReportReadings();

  void LoadLabels() override;
  void Build() override;
  // Column 0 to fixed columns - 1: index, elapsed time, date, time; then the sensors.
  std::string CellText(int column, int row, bool display) const override;
  int CellAlignment(int column, int row) const override;
  void DrawCell(QPainter& painter, const QRect& cell, const QRect& text, int column, int row,
                const CReportDrawContext& context) const override;
  // From the widest text a column can hold, never from every reading (the heading is the
  // grid's to measure).
  int ColumnWidth(const QFontMetrics& metrics, int column, bool display) const override;
  // The heading of a leading column.
  const CLangTextPair& Label(int column) const { return labels_[column & 3]; }

  // The time of grid reading k, in the document's zone.
  CSysTime ReadingTime(uint64_t k) const;

 private:
  const READING_ENTRY* EntryAt(int column, int row) const;

  CLangTextPair labels_[4];
  CSysTime start_;
  std::string datePicture_;
  std::string timePicture_;
  uint32_t interval_ = 1;
  uint32_t unit_ = 1;
};
