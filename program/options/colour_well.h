// CColourWell: a button that shows a colour and, when clicked, lets the user choose
// another from the colour dialog. The colour is kept as the settings keep colours
// (0x00BBGGRR).
#pragma once

#include <QPushButton>

#include <cstdint>
#include <functional>
#include <optional>

class CColourWell : public QPushButton {
  Q_OBJECT

 public:
  explicit CColourWell(QWidget* parent = nullptr);

  uint32_t Colour() const { return colour_; }
  // Shows `colour`; with `notify`, as if the user had chosen it.
  void SetColour(uint32_t colour, bool notify = false);

  // Asks the user for a colour, starting from the current one; none when cancelled. The
  // colour dialog unless a test replaces it.
  std::function<std::optional<uint32_t>(uint32_t current, QWidget* parent)> m_chooseColour;

 signals:
  // The user chose a new colour.
  void colourChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  QSize sizeHint() const override;

 private:
  void Choose();

  uint32_t colour_ = 0;
};
