// CReportOverview: the loggers and sensors of a document in labelled rows: identity,
// description, battery, time zones, start and finish, sampling, number of readings, and
// each sensor's range and specification. Most rows describe the logger and are merged
// across its columns; the last two describe the sensor.
//
// CReportLoggerInfo: the instrument id, serial number and description rows that the
// statistics and out-of-specification views put above their reports.
#pragma once

#include <string>

#include "program/document/lang_text.h"
#include "program/reports/report.h"

class CReportOverview : public CReport {
 public:
  // Visibility flags.
  static constexpr uint16_t kInternalReference = 0x01;
  static constexpr uint16_t kInstrumentId = 0x02;
  static constexpr uint16_t kProgrammedBy = 0x04;
  static constexpr uint16_t kTimeZones = 0x08;
  static constexpr uint16_t kTripNumber = 0x10;
  static constexpr uint16_t kElectronics = 0x20;

  void LoadLabels() override;
  void Build() override;
  std::string CellText(int column, int row, bool display) const override;
  int CellAlignment(int column, int row) const override;
  bool IsMergedRow(int row) const override { return RowType(row) <= 23; }

  int RowType(int row) const;
  uint16_t Visibility() const { return visibility_; }

 private:
  std::string Value(const CSeriesTrack& track, int type, bool display) const;

  uint16_t visibility_ = 0;
  CLangTextPair labels_[26];
};

class CReportLoggerInfo : public CReport {
 public:
  void LoadLabels() override;
  void Build() override;
  std::string CellText(int column, int row, bool display) const override;
  int CellAlignment(int column, int row) const override;
  bool IsMergedRow(int /*row*/) const override { return true; }

 private:
  uint16_t flags_ = 0;  // bit 0 internal reference, bit 1 instrument id
  CLangTextPair instrument_, serial_, description_;
};

// Whether a logger is of a kind whose serial row is called "Internal Reference", and whose
// instrument id is shown.
bool UsesInternalReference(const CLogger& logger);
bool ShowsInstrumentId(const CLogger& logger);
