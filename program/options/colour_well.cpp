/*
 * A push button that paints a swatch of its current colour over its face. A click runs Choose,
 * which asks m_chooseColour for a colour and hands the answer to SetColour, the one place here
 * that stores it, repaints and may emit colourChanged.
 */
#include "program/options/colour_well.h"

#include <QColorDialog>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

#include "program/options/options_text_ids.h"
#include "program/controls/dialog_texture.h"
#include "program/binding/resource_module.h"

CColourWell::CColourWell(QWidget* parent) : QPushButton(parent) {
  m_chooseColour = [](uint32_t current, QWidget* owner) -> std::optional<uint32_t> {
    const QColor chosen = QColorDialog::getColor(QColor::fromRgb(ColourRefToRgb(current)), owner,
                                                 DisplayText(optstr::kChooseColour));
    if (!chosen.isValid()) return std::nullopt;
    // Red goes in the low byte: red 255, green 128, blue 0 gives 0x0080FF.
    return static_cast<uint32_t>(chosen.red()) | static_cast<uint32_t>(chosen.green()) << 8 |
           static_cast<uint32_t>(chosen.blue()) << 16;
  };
  connect(this, &QPushButton::clicked, this, &CColourWell::Choose);
}

void CColourWell::SetColour(uint32_t colour, bool notify) {
  // The top byte is dropped before comparing, so a value that differs only there is no change.
  colour &= 0xFFFFFF;
  const bool changed = colour != colour_;
  colour_ = colour;
  update();
  if (notify && changed) emit colourChanged();
}

void CColourWell::Choose() {
  if (!m_chooseColour) return;
  // Cancelling changes nothing, and picking the same colour again emits no signal.
  if (std::optional<uint32_t> chosen = m_chooseColour(colour_, this)) SetColour(*chosen, true);
}

QSize CColourWell::sizeHint() const {
  const int height = QPushButton::sizeHint().height();
  return {height * 3, height};
}

void CColourWell::paintEvent(QPaintEvent* event) {
  QPushButton::paintEvent(event);
  QPainter painter(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  const QRect contents = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
  const int inset = contents.height() / 5;
  const QRect swatch = contents.adjusted(inset, inset, -inset, -inset);
  if (!isEnabled()) return;  // a well without a colour to offer shows none
  painter.fillRect(swatch, QColor::fromRgb(ColourRefToRgb(colour_)));
  painter.setPen(palette().color(QPalette::ButtonText));
  // A one-pixel pen draws past the given width and height, so the outline is pulled in to stay on
  // the swatch.
  painter.drawRect(swatch.adjusted(0, 0, -1, -1));
}
