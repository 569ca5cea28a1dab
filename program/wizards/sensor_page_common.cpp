/*
 * Gives the sensor pages their labelled controls and carries values between those controls and
 * numbers, tick states and formatted text. A page adds controls to its form under an id, and later
 * calls reach them through that id. Numbers follow the application settings when these exist and
 * plain C formatting otherwise.
 */
#include "program/wizards/sensor_page_common.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "program/binding/app_settings.h"
#include "program/binding/resource_module.h"

CSensorPage::CSensorPage(uint32_t templateId, const SENSOR_WIZ_DATA& data, QWidget* parent)
    : CWizardPage(templateId, parent), data_(data) {}

QLineEdit* CSensorPage::AddEdit(QFormLayout* form, int id, uint32_t labelId) {
  auto* edit = new QLineEdit(this);
  SetControlId(edit, id);
  form->addRow(labelId != 0 ? DisplayText(labelId) : QString(), edit);
  return edit;
}

QComboBox* CSensorPage::AddCombo(QFormLayout* form, int id, uint32_t labelId) {
  auto* combo = new QComboBox(this);
  SetControlId(combo, id);
  form->addRow(labelId != 0 ? DisplayText(labelId) : QString(), combo);
  return combo;
}

// QFormLayout makes the field the buddy of the label it creates, which is how the label is found
// and greyed with its control. An unknown id is ignored.
void CSensorPage::EnableRow(int id, bool enable) {
  QWidget* control = GetDlgItem(id);
  if (control == nullptr) return;
  control->setEnabled(enable);
  for (QLabel* label : findChildren<QLabel*>()) {
    if (label->buddy() == control) label->setEnabled(enable);
  }
}

CSensorCheck::CSensorCheck(const QString& text, QWidget* parent) : QCheckBox(text, parent) {}

// A click moves a partly checked box to checked and from then on switches between checked and
// unchecked, so the user cannot get back to the mixed state. When canToggle refuses, the state
// stays as it was.
void CSensorCheck::nextCheckState() {
  if (canToggle && !canToggle()) return;
  const bool tick = checkState() != Qt::Checked;
  setTristate(false);
  setCheckState(tick ? Qt::Checked : Qt::Unchecked);
}

CSensorCheck* CSensorPage::AddCheck(QFormLayout* form, int id, uint32_t textId) {
  auto* box = new CSensorCheck(DisplayText(textId), this);
  SetControlId(box, id);
  form->addRow(box);
  return box;
}

// The result is always false, so a page can return it directly from a failed check.
bool CSensorPage::Refuse(const QString& text, int focus, bool exclamation) {
  ShowMessage(text, exclamation ? fw::MsgIcon::Exclamation : fw::MsgIcon::Stop);
  if (QWidget* control = GetDlgItem(focus)) control->setFocus();
  return false;
}

// Empty text sets the value to 0 and returns false. Without settings, strtod must use up the whole
// text, so "12x" is refused.
bool CSensorPage::ReadNumber(int id, double& value) const {
  const std::string text = GetItemText(id).trimmed().toStdString();
  value = 0;
  if (text.empty()) return false;
  const CAppSettings* settings = GetAppSettings();
  if (settings != nullptr) return settings->ParseNumber(value, text);
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return end != nullptr && *end == '\0';
}

void CSensorPage::ShowNumber(int id, double value, int decimals) {
  const CAppSettings* settings = GetAppSettings();
  SetItemText(id, settings != nullptr ? QString::fromStdString(settings->FormatNumber(value, decimals < 0 ? 0 : decimals, false))
                                      : FixedText(value, decimals));
}

void CSensorPage::SetTriState(QCheckBox* box, int state) {
  if (box == nullptr) return;
  // Tristate is switched on for the mixed state only, so boxes with a definite state have just
  // two.
  box->setTristate(state == 2);
  box->setCheckState(state == 2 ? Qt::PartiallyChecked : (state == 1 ? Qt::Checked : Qt::Unchecked));
}

int CSensorPage::TriState(const QCheckBox* box) {
  if (box == nullptr) return 0;
  switch (box->checkState()) {
    case Qt::Checked: return 1;
    case Qt::PartiallyChecked: return 2;
    default: return 0;
  }
}

uint16_t CSensorPage::TemperatureScale() {
  const CAppSettings* settings = GetAppSettings();
  const uint16_t scale = settings != nullptr ? settings->m_wTempScale : 1;
  // Scales 2 and 8 pass through; any other value, or missing settings, gives 1.
  return scale == 2 || scale == 8 ? scale : 1;
}

QString FixedText(double value, int decimals) {
  // The largest double needs 309 digits before the point, so about 200 decimals still fit;
  // snprintf cuts anything longer.
  char text[512];
  std::snprintf(text, sizeof text, "%.*f", decimals < 0 ? 0 : decimals, value);
  return QString::fromLatin1(text);
}

QString FormatMessage(uint32_t id, ...) {
  const std::string pattern = DisplayText(id).toStdString();
  va_list args;
  va_start(args, id);
  va_list copy;
  // Measuring the length uses up an argument list, so the first pass works on a copy and the
  // second pass on the original. An error or an empty result gives an empty string.
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, pattern.c_str(), copy);
  va_end(copy);
  std::vector<char> text(n > 0 ? static_cast<size_t>(n) + 1 : 1);
  if (n > 0) std::vsnprintf(text.data(), text.size(), pattern.c_str(), args);
  va_end(args);
  return QString::fromUtf8(text.data());
}

QString DisplayUnitText(const DisplayUnitEntry& entry) {
  return DisplayText(entry.name) + " (" + DisplayText(entry.symbol) + ")";
}
