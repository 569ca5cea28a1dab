// CUpDownCtrl: a pair of small arrow buttons beside an edit (its buddy) that step a value
// up or down. The control knows no value of its own: each step (a click, a held arrow, or
// the Up and Down keys in the buddy) is handed to its owner, who decides what it does.
#pragma once

#include <QWidget>

#include <functional>

class QToolButton;

class CUpDownCtrl : public QWidget {
  Q_OBJECT

 public:
  explicit CUpDownCtrl(QWidget* parent = nullptr);

  // The edit whose Up and Down keys step too; the arrows take its height.
  void SetBuddy(QWidget* buddy);
  // One step: +1 up, -1 down.
  void Step(int delta);

  std::function<void(int delta)> m_onStep;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QToolButton* up_;
  QToolButton* down_;
};
