// A view: a widget that shows a document inside a child frame.
#pragma once

#include <QWidget>

#include "program/framework/cmd_target.h"

namespace fw {

class CDocument;
class CMDIChildWnd;
class CMDIFrameWnd;

class CView : public QWidget, public CCmdTarget {
  Q_OBJECT

 public:
  explicit CView(QWidget* parent = nullptr);
  ~CView() override;

  CDocument* GetDocument() const { return document_; }
  // The child frame that holds the view; null while it has none.
  CMDIChildWnd* GetParentFrame() const;
  // Whether the view is the main window's active view.
  bool IsActiveView() const { return activeIn_ != nullptr; }

  // After the frame is built: the first update.
  virtual void OnInitialUpdate() { OnUpdate(nullptr, 0); }
  virtual void OnUpdate(CView* /*sender*/, long /*hint*/) { update(); }
  // The main window's active view changes: the view that goes hears it first (activate
  // false), then the one that comes (activate true). Either may be null.
  virtual void OnActivateView(bool /*activate*/, CView* /*activated*/, CView* /*deactivated*/) {}

 private:
  friend class CDocument;
  friend class CMDIFrameWnd;
  CDocument* document_ = nullptr;
  // The main window whose active view this is; null while it is none's.
  CMDIFrameWnd* activeIn_ = nullptr;
};

}  // namespace fw
