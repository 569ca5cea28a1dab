// COptionsGraphZoomPropPage: the "Zoom" page of a graph's own sheet. The user types the
// visible part of a line or step graph: a start and an end on the X axis (dates and
// times on a time axis, elapsed units otherwise) and a maximum and minimum on one chosen
// Y axis. The page turns them into the view's zoom window (fractions 0 to 1 of the X
// span and of the chosen axis's sensor range) and pushes it onto the view's zoom stack
// when applied.
#pragma once

#include <QString>

#include <cstdint>

#include "program/graph/graph_zoom.h"
#include "program/options/option_page.h"
#include "program/binding/sys_time.h"

class CGraphView;
class CGraphViewAxisY;
class CMyComboBox;
class CNumberEdit;
class CUpDownCtrl;
class QGridLayout;
class QLabel;
class SECDateTimeCtrlEx;

class COptionsGraphZoomPropPage : public COptionPage {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplate = 9480;
  static constexpr int kAxisCombo = 9481;
  static constexpr int kYMaxEdit = 9482;
  static constexpr int kYMaxUpDown = 9483;
  static constexpr int kYMinEdit = 9484;
  static constexpr int kYMinUpDown = 9485;
  static constexpr int kYMaxNote = 9486;
  static constexpr int kYMinNote = 9487;
  static constexpr int kXStart = 9488;
  static constexpr int kXStartUpDown = 9489;
  static constexpr int kXEnd = 9490;
  static constexpr int kXEndUpDown = 9491;
  static constexpr int kRangeText = 9492;
  // Characters of the reading-axis edits: digits, thousands separators, '+' and control.
  static constexpr uint16_t kReadingChars = 0x2A1;

  COptionsGraphZoomPropPage(CGraphView* owner, int value = 0);

  bool OnApply() override;
  const CGraphZoomRect& Zoom() const { return zoom_; }
  bool TimeAxis() const { return timeAxis_; }
  const CSysTime& StartTime() const { return xStart_; }
  const CSysTime& EndTime() const { return xEnd_; }

 protected:
  bool OnInitDialog() override;
  void LoadControls() override;
  bool SaveControls() override;

 private:
  const CGraphViewAxisY* AxisAt(int axis) const;
  void OnAxisSelected();
  void OnTimeChanged(bool start);
  // The extent of a reading axis: n intervals in units of the index divisor.
  uint32_t ReadingExtent() const;

  CGraphView* owner_;
  QGridLayout* xGrid_ = nullptr;
  QLabel* startLabel_ = nullptr;
  QLabel* endLabel_ = nullptr;
  CMyComboBox* axisCombo_;
  CNumberEdit* yMax_;
  CNumberEdit* yMin_;
  QLabel* yMaxNote_;
  QLabel* yMinNote_;
  QLabel* rangeText_;
  SECDateTimeCtrlEx* startTime_ = nullptr;
  SECDateTimeCtrlEx* endTime_ = nullptr;
  CNumberEdit* startEdit_ = nullptr;
  CNumberEdit* endEdit_ = nullptr;

  int selectedAxis_ = -1;
  int axisDecimals_ = 0;
  bool timeAxis_ = false;
  uint32_t interval_ = 1;
  uint32_t intervals_ = 0;  // n: the X span in intervals
  uint32_t divisor_ = 1;
  CSysTime xStart_;
  CSysTime xEnd_;
  CSysTime first_;
  CSysTime last_;
  CGraphZoomRect zoom_;
  QString maxNoteTemplate_;
  QString minNoteTemplate_;
  // The Y fractions are of the sensor ranges (the page converted them); until then they
  // are the view's, of the display ranges while the view uses those.
  bool sensorFractions_ = false;
  bool busy_ = false;
};
