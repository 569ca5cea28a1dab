// A view: a widget that shows a document inside a child frame.
#pragma once

#include <QWidget>

#include "program/framework/cmd_target.h"

namespace fw {

class CDocument;
class CMDIChildWnd;

class CView : public QWidget, public CCmdTarget {
  Q_OBJECT

 public:
  explicit CView(QWidget* parent = nullptr);
  ~CView() override;

  CDocument* GetDocument() const { return document_; }
  // The child frame that holds the view; null while it has none.
  CMDIChildWnd* GetParentFrame() const;

  // After the frame is built: the first update.
  virtual void OnInitialUpdate() { OnUpdate(nullptr, 0); }
  virtual void OnUpdate(CView* /*sender*/, long /*hint*/) { update(); }

 private:
  friend class CDocument;
  CDocument* document_ = nullptr;
};

}  // namespace fw
