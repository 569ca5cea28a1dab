// CGraphDataPropPage: the "Data" page of a graph's own sheet: the graph's title and
// comment, each either the user's text or the document's (the first logger's custom
// texts). Applied, the texts become every logger's custom texts too.
#pragma once

#include <QString>

#include <cstdint>

#include "program/options/option_page.h"

class CGraphData;
class CGraphView;
class QCheckBox;
class QPlainTextEdit;

class CGraphDataPropPage : public COptionPage {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplate = 9430;
  static constexpr int kTitleEdit = 9431;
  static constexpr int kCommentEdit = 9432;
  static constexpr int kUseDefaultsBox = 9433;

  CGraphDataPropPage(CGraphData* graph, CGraphView* view);

  bool OnApply() override;

 protected:
  bool OnInitDialog() override;
  void LoadControls() override;
  bool SaveControls() override;

 private:
  // The box shows both flags: ticked, partly (one of them) or not at all.
  void ShowFlags();
  void OnTyped(bool title);
  void OnUseDefaults();

  CGraphData* graph_;
  CGraphView* view_;
  QPlainTextEdit* titleEdit_;
  QPlainTextEdit* commentEdit_;
  QCheckBox* defaultsBox_;
  QString title_;
  QString comment_;
  bool autoTitle_ = false;
  bool autoComment_ = false;
};
