// What the sensor configuration pages share: building their rows of controls, reading
// and writing numbers in the user's format, "%.*f" texts, the three states of a check box
// over several sensors, and the refusal that keeps the user on a page.
#pragma once

#include <QCheckBox>
#include <QString>

#include <functional>

#include <cstdint>
#include <string>

#include "program/wizards/sensor_config_item.h"
#include "program/wizards/task_wizard.h"

class QComboBox;
class QFormLayout;
class QLineEdit;

// A check box's state over the listed sensors: 0 none has the bit, 1 all have it, 2 they
// differ. Whatever the order, sensors that differ give 2.
class CTriState {
 public:
  void Add(bool has) {
    if (!seen_) state_ = has ? 1 : 0;
    else if ((state_ == 1) != has) state_ = 2;
    seen_ = true;
  }
  int State() const { return state_; }

 private:
  bool seen_ = false;
  int state_ = 0;
};

// A check box the page toggles itself: a click leaves the third state for ticked, and is
// ignored while `canToggle` says no.
class CSensorCheck : public QCheckBox {
  Q_OBJECT

 public:
  explicit CSensorCheck(const QString& text, QWidget* parent = nullptr);
  std::function<bool()> canToggle;

 protected:
  void nextCheckState() override;
};

// A page of the sensor configuration wizard: its page data and helpers.
class CSensorPage : public CWizardPage {
  Q_OBJECT

 public:
  CSensorPage(uint32_t templateId, const SENSOR_WIZ_DATA& data, QWidget* parent);
  const SENSOR_CONFIG_LIST& Items() const { return data_.List(); }
  uint16_t Settings() const { return data_.settings != nullptr ? *data_.settings : 0; }

 protected:
  QLineEdit* AddEdit(QFormLayout* form, int id, uint32_t labelId);
  QComboBox* AddCombo(QFormLayout* form, int id, uint32_t labelId);
  CSensorCheck* AddCheck(QFormLayout* form, int id, uint32_t textId);
  // Enables or disables control `id` with the label beside it: a label left enabled
  // beside a disabled control keeps its Alt key, which then does nothing, or only moves
  // the focus where another control underlines the same letter.
  void EnableRow(int id, bool enable);
  // Shows the message box with the stop icon, puts the focus on `focus`; false.
  bool Refuse(const QString& text, int focus, bool exclamation = false);
  // The number typed in edit `id`; false when the text is not one.
  bool ReadNumber(int id, double& value) const;
  // The number in the user's format with `decimals` places.
  void ShowNumber(int id, double value, int decimals);
  // Sets a check box to state 0, 1 or 2.
  static void SetTriState(QCheckBox* box, int state);
  static int TriState(const QCheckBox* box);
  // The settings' temperature scale (1, 2 or 8).
  static uint16_t TemperatureScale();

  SENSOR_WIZ_DATA data_;
};

// "%.*f" of a value.
QString FixedText(double value, int decimals);
// A message of string `id` with printf arguments.
QString FormatMessage(uint32_t id, ...);

// The units a logger's display can show, in the order the pages list them: the unit code
// (Celsius 1, Fahrenheit 2, Kelvin 8, humidity 4) with the strings of its name and symbol.
struct DisplayUnitEntry {
  uint16_t unit;
  uint32_t name, symbol;
};
inline constexpr DisplayUnitEntry kDisplayUnits[] = {{1, 14010, 14020}, {2, 14011, 14021}, {8, 14012, 14022}, {4, 14013, 14023}};
// "Celsius (°C)": the entry's name and symbol.
QString DisplayUnitText(const DisplayUnitEntry& entry);
