// The summary page of a data file's properties: the device's serial number, product code,
// hardware version and description, when its readings started and finished and how far
// apart they are. A product type 4 logger adds its instrument id (and calls its
// description the supplier); a product type 7 instrument shows its first and last
// reading, with seconds, and how many it took, instead.
#pragma once

#include <QWidget>

#include "devicelib/include/vmapi_files.h"

class CSummaryPage : public QWidget {
  Q_OBJECT

 public:
  // The fields' ids (their objectNames).
  static constexpr int kSerialNumber = 21;
  static constexpr int kProductCode = 22;
  static constexpr int kHardwareVersion = 23;
  static constexpr int kDescription = 24;
  static constexpr int kStarted = 25;
  static constexpr int kFinished = 26;
  static constexpr int kInterval = 27;
  static constexpr int kTotalTaken = 28;
  static constexpr int kInstrumentId = 29;

  explicit CSummaryPage(const FILE_SUMMARY& summary, QWidget* parent = nullptr);

  // The text of field `id`; empty for a field the page does not have.
  QString FieldText(int id) const;
  // The label in front of field `id`.
  QString LabelText(int id) const;
};
