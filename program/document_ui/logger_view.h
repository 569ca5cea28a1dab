// The window a document opens with until its reading list exists: it names the loggers
// the document holds, one line each.
#pragma once

#include "program/framework/view.h"

class QLabel;

class CLoggerView : public fw::CView {
  Q_OBJECT

 public:
  explicit CLoggerView(QWidget* parent = nullptr);
  void OnUpdate(fw::CView* sender, long hint) override;
  QString Text() const;
  // Room for a line per logger in a new window.
  QSize sizeHint() const override { return QSize(560, 240); }

 private:
  QLabel* label_;
};
