/*
 * Moves values between gathered multi-device values and Qt controls, showing disagreement as a
 * third state, an empty edit or no selection. The reading functions turn those states back into 2,
 * 0 or -1, which callers can tell apart from a definite choice or number where the control allows
 * it.
 */
#include "program/wizards/reader_multi_rule.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <algorithm>
#include <cmath>

#include "program/controls/combo_box.h"

bool SameTextIgnoringCase::operator()(const std::string& a, const std::string& b) const {
  return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

void ShowMultiFlag(QCheckBox* box, const CMultiFlag& flag) {
  if (box == nullptr) return;
  // Readers that agree give a plain two-state box, so the user can't click it into the
  // undetermined state.
  box->setTristate(flag.Differs());
  box->setCheckState(flag.Differs() ? Qt::PartiallyChecked : (flag.Common() ? Qt::Checked : Qt::Unchecked));
}

int CheckStateOf(const QCheckBox* box) {
  // A missing box counts as undetermined, so StoreOfferedBit leaves the word alone.
  if (box == nullptr) return 2;
  switch (box->checkState()) {
    case Qt::Checked: return 1;
    case Qt::PartiallyChecked: return 2;
    default: return 0;
  }
}

void ShowMultiNumber(QLineEdit* edit, const CMultiNumber& number) {
  if (edit == nullptr) return;
  // Halves round away from zero: 2.5 shows as 3.
  edit->setText(number.Any() && !number.Differs() ? QString::number(std::llround(number.Common())) : QString());
}

void ShowMultiText(QLineEdit* edit, const CMultiText& text) {
  if (edit != nullptr) edit->setText(QString::fromStdString(text.Common()));
}

void ShowMultiChoice(QComboBox* combo, const CMultiChoice& choice) {
  if (combo == nullptr) return;
  combo->setCurrentIndex(choice.Any() && !choice.Differs() ? FindComboData(combo, choice.Common()) : -1);
}

intptr_t ChosenData(const QComboBox* combo) {
  if (combo == nullptr || combo->currentIndex() < 0) return -1;
  return ComboDataAt(combo, combo->currentIndex());
}

uint32_t EditNumber(const QLineEdit* edit) {
  if (edit == nullptr) return 0;
  bool ok = false;
  // Parsing in 64 bits lets a large number be capped instead of wrapping: 5000000000 gives
  // 4294967295. Text such as "12 mm" fails to parse and gives 0.
  const qulonglong value = edit->text().trimmed().toULongLong(&ok);
  return ok ? static_cast<uint32_t>(std::min<qulonglong>(value, 0xFFFFFFFFull)) : 0;
}
