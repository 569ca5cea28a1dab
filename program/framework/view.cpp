#include "program/framework/view.h"

#include "program/framework/document.h"
#include "program/framework/frame_wnd.h"

namespace fw {

CView::CView(QWidget* parent) : QWidget(parent) {}

CView::~CView() {
  // A view that goes while it is active leaves the main window without one; nobody calls
  // into it any more.
  if (activeIn_ != nullptr) activeIn_->ForgetView(this);
  if (document_ != nullptr) document_->RemoveView(this);
}

CMDIChildWnd* CView::GetParentFrame() const {
  for (QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget()) {
    if (auto* frame = dynamic_cast<CMDIChildWnd*>(w)) return frame;
  }
  return nullptr;
}

}  // namespace fw
