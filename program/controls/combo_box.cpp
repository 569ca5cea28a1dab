/*
 * Finds and selects combo box entries by the integer kept as their item data. The free functions
 * do the work for any QComboBox, and CMyComboBox mostly forwards to them. Searches run from the
 * top, so of entries with equal data the first wins.
 */
#include "program/controls/combo_box.h"

intptr_t ComboDataAt(const QComboBox* combo, int index) {
  // An index out of range yields an invalid QVariant and so 0, the same as an entry whose data is
  // 0.
  return combo != nullptr ? static_cast<intptr_t>(combo->itemData(index).toLongLong()) : 0;
}

int FindComboData(const QComboBox* combo, intptr_t value) {
  if (combo == nullptr) return -1;
  for (int i = 0; i < combo->count(); ++i) {
    if (ComboDataAt(combo, i) == value) return i;
  }
  return -1;
}

int ExchangeComboData(QComboBox* combo, bool saving, intptr_t& value) {
  if (combo == nullptr) return -1;
  if (saving) {
    const int index = combo->currentIndex();
    if (index >= 0) value = ComboDataAt(combo, index);
    return index;
  }
  const int index = FindComboData(combo, value);
  if (index >= 0) combo->setCurrentIndex(index);
  return index;
}

CMyComboBox::CMyComboBox(QWidget* parent) : QComboBox(parent) {}

int CMyComboBox::AddString(const QString& text, intptr_t data) {
  addItem(text, static_cast<qlonglong>(data));
  return count() - 1;
}

intptr_t CMyComboBox::GetItemDataAt(int index) const { return ComboDataAt(this, index); }

int CMyComboBox::FindItemData(intptr_t value) const { return FindComboData(this, value); }

intptr_t CMyComboBox::GetSelData() const {
  if (count() == 0) return 0;
  return GetItemDataAt(currentIndex() >= 0 ? currentIndex() : 0);
}

bool CMyComboBox::SelectData(intptr_t value) {
  const int index = FindItemData(value);
  setCurrentIndex(index >= 0 ? index : 0);
  return index >= 0;
}

int CMyComboBox::ExchangeData(bool saving, intptr_t& value) { return ExchangeComboData(this, saving, value); }

int CMyComboBox::ExchangeData(bool saving, uint16_t& value) {
  // Widened without a sign, so 0xFFFF searches for 65535 and not -1. Loading never writes `value`
  // back.
  intptr_t wide = value;
  const int index = ExchangeData(saving, wide);
  if (saving && index >= 0) value = static_cast<uint16_t>(wide);
  return index;
}
