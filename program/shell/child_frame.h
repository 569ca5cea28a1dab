// The frame of every document view: an MDI child with a dynamic splitter of at most two
// rows and two columns.
#pragma once

#include "program/framework/frame_wnd.h"

namespace fw {
class CSplitterWnd;
}

class CChildFrame : public fw::CMDIChildWnd {
  Q_OBJECT

 public:
  CChildFrame();
  fw::CSplitterWnd* Splitter() const { return splitter_; }

  // Deletes the second row when there are two, and the second column when there are two.
  void OnUnsplit();

 protected:
  bool OnCreateClient(fw::CCreateContext& context) override;

 private:
  fw::CSplitterWnd* splitter_ = nullptr;
};
