// How a page that configures several devices at once shows and takes one control's value.
// The first device gives the value; where a later device differs the control shows it
// undetermined: a check box in its third state, an empty edit, a combo box without a
// selection. Storing writes only what the user made definite, and a bit only to a device
// that offers it.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <string>

class QCheckBox;
class QComboBox;
class QLineEdit;

// One control's value gathered over the devices.
template <typename T, typename Same = std::equal_to<T>>
class CMultiValue {
 public:
  void Add(const T& value) {
    if (!any_) {
      value_ = value;
      any_ = true;
    } else if (!Same()(value_, value)) {
      differs_ = true;
    }
  }
  bool Any() const { return any_; }
  bool Differs() const { return differs_; }
  // The value all devices share; T{} when they differ or there is none.
  T Common() const { return any_ && !differs_ ? value_ : T{}; }

 private:
  T value_{};
  bool any_ = false;
  bool differs_ = false;
};

// Texts compare without regard to letter case.
struct SameTextIgnoringCase {
  bool operator()(const std::string& a, const std::string& b) const;
};
using CMultiText = CMultiValue<std::string, SameTextIgnoringCase>;
using CMultiFlag = CMultiValue<bool>;
using CMultiNumber = CMultiValue<double>;
using CMultiChoice = CMultiValue<intptr_t>;

// A check box's state: 0, 1, or 2 when the devices differ (the box becomes tristate).
void ShowMultiFlag(QCheckBox* box, const CMultiFlag& flag);
// 0 unchecked, 1 checked, 2 undetermined.
int CheckStateOf(const QCheckBox* box);
// An edit shows the common number (whole) or text, or nothing.
void ShowMultiNumber(QLineEdit* edit, const CMultiNumber& number);
void ShowMultiText(QLineEdit* edit, const CMultiText& text);
// A combo box selects the entry of the common item data, or none.
void ShowMultiChoice(QComboBox* combo, const CMultiChoice& choice);
// The item data of the selected entry; -1 without a selection.
intptr_t ChosenData(const QComboBox* combo);
// The whole number an edit holds: 0 when it is empty or holds none.
uint32_t EditNumber(const QLineEdit* edit);

// Writes `bit` of `word` from a check box's state: nothing in the third state, nothing
// when the device does not offer the bit.
template <typename W>
void StoreOfferedBit(W& word, W offered, W bit, int checkState) {
  if (checkState == 2 || (offered & bit) == 0) return;
  word = static_cast<W>(checkState != 0 ? word | bit : word & ~bit);
}
