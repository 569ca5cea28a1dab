// CMyComboBox: a combo box whose entries carry item data (an integer each), found,
// read and selected by that data.
#pragma once

#include <QComboBox>

#include <cstdint>

class CMyComboBox : public QComboBox {
  Q_OBJECT

 public:
  explicit CMyComboBox(QWidget* parent = nullptr);

  // Appends an entry; returns its index.
  int AddString(const QString& text, intptr_t data = 0);
  intptr_t GetItemDataAt(int index) const;
  // The index of the first entry whose data is `value`; -1 when none.
  int FindItemData(intptr_t value) const;
  // The data of the selected entry; of the first entry when none is selected; 0 when
  // the box is empty.
  intptr_t GetSelData() const;
  // Selects the entry with `value`, or entry 0 when none has it; true when found.
  bool SelectData(intptr_t value);
  // Saving: `value` becomes the selected entry's data and its index is returned (-1,
  // `value` unchanged, when nothing is selected). Loading: selects the entry with
  // `value` and returns its index (-1 and no change when none has it).
  int ExchangeData(bool saving, intptr_t& value);
  int ExchangeData(bool saving, uint16_t& value);
};

// The same for any combo box whose entries carry integer data, for the dialog bases.
intptr_t ComboDataAt(const QComboBox* combo, int index);
int FindComboData(const QComboBox* combo, intptr_t value);
int ExchangeComboData(QComboBox* combo, bool saving, intptr_t& value);
