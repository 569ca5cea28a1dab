// CGraphLegendPropPage: the "Legend" page: where a graph's information panel sits and
// which rows it shows. In a graph's own sheet the rows offered are those its loggers can
// fill; in the option sheet it edits the default and every open graph follows.
#pragma once

#include <cstdint>

#include "program/options/option_page.h"

class CBrenicDoc;
class CCheckListCtrl;
class CGraphData;
class CGraphView;
class CMyComboBox;
class QCheckBox;

class CGraphLegendPropPage : public COptionPage {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplate = 9460;
  static constexpr int kPositionCombo = 9461;
  static constexpr int kRowList = 9462;
  static constexpr int kSetAsDefaultBox = 9463;
  static constexpr int kUpdateAllBox = 9464;

  CGraphLegendPropPage(CGraphData* graph, CGraphView* view, CBrenicDoc* document);

  bool OnApply() override;
  intptr_t OnNotify(NotifyRecord& record) override;

 protected:
  bool OnInitDialog() override;
  void LoadControls() override;
  bool SaveControls() override;

 private:
  CGraphData* graph_;
  CGraphView* view_;
  CBrenicDoc* document_;
  CMyComboBox* positionCombo_;
  CCheckListCtrl* rowList_;
  QCheckBox* defaultBox_;
  QCheckBox* updateAllBox_;
  intptr_t position_ = 0;
  uint32_t items_ = 0;
  bool setAsDefault_ = false;
  bool updateAll_ = false;
};
