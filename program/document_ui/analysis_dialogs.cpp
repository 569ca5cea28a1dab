/*
 * Keeps one set of dialog functions in a function-local static, created on first use; registering
 * again replaces the whole set.
 */
#include "program/document_ui/analysis_dialogs.h"

#include <utility>

namespace {

CAnalysisDialogs& Registered() {
  static CAnalysisDialogs dialogs;
  return dialogs;
}

}  // namespace

void SetAnalysisDialogs(CAnalysisDialogs dialogs) { Registered() = std::move(dialogs); }

const CAnalysisDialogs& GetAnalysisDialogs() { return Registered(); }
