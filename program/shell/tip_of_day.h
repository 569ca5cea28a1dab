// The tip of the day: one short hint about the program at a time, from the tips file of
// the display language ("libVelmora0409.tod" beside its library). The file is UTF-8
// text, one tip a line; blank lines and lines that begin with '#' are skipped, and "\n"
// in a tip is a line break.
#pragma once

#include <QString>

#include <string>
#include <vector>

#include "program/controls/dialog_ex.h"

class QCheckBox;
class QLabel;

// The tips of a tips file; none when it cannot be read.
std::vector<QString> ReadTipsFile(const std::string& path);

class CTipOfDay : public CDialogEx {
  Q_OBJECT

 public:
  static constexpr uint32_t kTemplateId = 380;
  static constexpr int kIdClose = 43056;
  static constexpr int kIdNextTip = 43057;
  static constexpr int kIdShowAtStartup = 43060;
  static constexpr int kIdTip = 43061;

  // Shows tip number `tipNumber` (counted from 1; a number past the last tip starts
  // again at the first).
  CTipOfDay(const std::string& tipsFile, int tipNumber, bool showAtStartup, QWidget* parent = nullptr);

  // The number of the tip shown last, and the state of the show-at-start-up box.
  int LastTipShown() const { return shown_ + 1; }
  bool ShowAtStartup() const;

  void ShowNextTip();

 private:
  void ShowTip(int index);

  std::vector<QString> tips_;
  int shown_ = 0;
  QLabel* tip_;
  QCheckBox* showAtStartup_;
};
