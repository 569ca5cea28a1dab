// The calculators that the Analysis pane opens but whose dialogs live with the reports:
// the report layer registers them before start-up, and the pane runs them through here.
// Without a registration the pane's items that would open them do nothing.
#pragma once

#include <functional>

class QWidget;

struct CAnalysisDialogs {
  // Each runs its dialog modally over `parent`; true when it closed with OK.
  std::function<bool(QWidget* parent)> refrigerationIndex;
  std::function<bool(QWidget* parent)> shelfLife;
};

void SetAnalysisDialogs(CAnalysisDialogs dialogs);
const CAnalysisDialogs& GetAnalysisDialogs();
