// CGraph2DPropPage: the "2D Graphs" page: whether a graph draws its comment, its title and
// its grid lines, how the value axes share the sides, and which border colours it uses.
// In a graph's own sheet it edits that graph (and, with "Set as default", the default of
// new graphs too); in the option sheet it edits the default, and every open graph
// follows it. It tells its siblings its working values: the Colours pages offer the
// border colours only while they are user defined.
#pragma once

#include <cstdint>

#include "program/options/option_page.h"

class CGraphData;
class CGraphView;
class CMyComboBox;
class QCheckBox;

class CGraph2DPropPage : public COptionPage {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplate = 9400;
  static constexpr int kCommentBox = 9401;
  static constexpr int kTitleBox = 9402;
  static constexpr int kXGridBox = 9403;
  static constexpr int kYGridBox = 9404;
  static constexpr int kAxisModeCombo = 9405;
  static constexpr int kBorderCombo = 9406;
  static constexpr int kSetAsDefaultBox = 9407;

  // The page edits `graph`; `view` is the graph it belongs to, or null for the default.
  CGraph2DPropPage(CGraphData* graph, CGraphView* view);

  bool OnApply() override;
  // Sibling question 11: the working values go into the given settings (answer 1).
  intptr_t OnQuerySiblings(intptr_t code, void* data) override;

 protected:
  bool OnInitDialog() override;
  void LoadControls() override;
  bool SaveControls() override;

 private:
  // The working values written into `graph`.
  void WriteInto(CGraphData& graph) const;
  void OnBorderChanged();

  CGraphData* graph_;
  CGraphView* view_;
  QCheckBox* commentBox_;
  QCheckBox* titleBox_;
  QCheckBox* xGridBox_;
  QCheckBox* yGridBox_;
  CMyComboBox* axisModeCombo_;
  CMyComboBox* borderCombo_;
  QCheckBox* defaultBox_;

  bool comment_ = false;
  bool title_ = false;
  bool xGrid_ = false;
  bool yGrid_ = false;
  intptr_t axisMode_ = 0;
  intptr_t axisColoured_ = 0;
  bool setAsDefault_ = false;
};
