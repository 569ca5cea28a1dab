// CGraphLinePropPage: the "Sensors" page of a graph's own sheet: for each plotted sensor
// its line (style, colour, weight), its markers (shape, size, how often) and how its
// specification shows (lines or shaded areas above, within and below it). The page works
// on copies of the graph's plot entries and gives them back when applied; with several
// sensors selected, leaving the page gives each of them what the controls show.
#pragma once

#include <cstdint>
#include <vector>

#include "program/graph/graph_sensor_plot.h"
#include "program/options/colours_page.h"

class CColourWell;
class CGraphFrameComboBox;
class CGraphView;
class CGraphWeightComboBox;
class CGraphWigetComboBox;
class CMyComboBox;
class CNumberEdit;
class QCheckBox;

class CGraphLinePropPage : public CColoursPropPage {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplate = 9440;
  static constexpr int kLineStyleCombo = 9441;
  static constexpr int kLineWeightCombo = 9442;
  static constexpr int kMarkerCombo = 9443;
  static constexpr int kMarkerSizeEdit = 9444;
  static constexpr int kMarkerSizeSpin = 9445;
  static constexpr int kFrequencyEdit = 9446;
  static constexpr int kFrequencySpin = 9447;
  static constexpr int kAboveBox = 9448;
  static constexpr int kWithinBox = 9449;
  static constexpr int kBelowBox = 9450;
  static constexpr int kAboveWell = 9451;
  static constexpr int kWithinWell = 9452;
  static constexpr int kBelowWell = 9453;
  static constexpr int kSpecCombo = 9454;
  static constexpr int kLargestMarker = 72;
  static constexpr int kMostFrequency = 100000;

  // `markers`: the marker controls may be used.
  CGraphLinePropPage(bool markers, CGraphView* view);

  bool OnApply() override;
  bool OnKillActive() override;
  // The page's copies of the plot entries.
  const std::vector<CGraphSensorPlot>& Entries() const { return entries_; }

 protected:
  void FillTree(CMyTreeCtrl& tree) override;
  void GetItemColours(int entry, bool& hasText, bool& hasBack, uint32_t& textColour, uint32_t& backColour) override;
  void SetItemColours(int entry, uint32_t textColour, uint32_t backColour) override;
  void OnEntryShown(int entry) override;

 private:
  CGraphSensorPlot* EntryAt(int entry);
  void EnableControls(bool enable);
  // The controls into entry `entry`; the entry and the page are marked changed when a
  // value changed.
  void Store(int entry);
  void OnControlChanged();

  CGraphView* view_;
  bool markers_;
  std::vector<CGraphSensorPlot> entries_;
  CGraphFrameComboBox* styleCombo_;
  CGraphWeightComboBox* weightCombo_;
  CGraphWigetComboBox* markerCombo_;
  CNumberEdit* sizeEdit_;
  CNumberEdit* frequencyEdit_;
  CMyComboBox* specCombo_;
  QCheckBox* aboveBox_;
  QCheckBox* withinBox_;
  QCheckBox* belowBox_;
  CColourWell* aboveWell_;
  CColourWell* withinWell_;
  CColourWell* belowWell_;
  std::vector<QWidget*> markerControls_;
  std::vector<QWidget*> controls_;
  bool loading_ = false;
};
