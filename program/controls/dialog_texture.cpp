/*
 * Holds a picture and its text colour and puts both to use in a dialog. Set must come first; after
 * it, Paint draws the picture in the stored mode, and ApplyToControls adapts the labels and
 * sliders that exist at that moment, so it is called again after each change of texture.
 */
#include "program/controls/dialog_texture.h"

#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QRect>
#include <QSlider>
#include <QWidget>

#include "program/binding/app_settings.h"
#include "program/binding/resource_module.h"

// Red sits in the lowest byte, the reverse of QRgb: 0x00FF8000 gives red 0, green 128, blue 255.
QRgb ColourRefToRgb(uint32_t colour) {
  return qRgb(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
              static_cast<int>((colour >> 16) & 0xFF));
}

uint32_t CDialogTexture::SettingsTexture() {
  const CAppSettings* settings = GetAppSettings();
  return settings != nullptr ? settings->m_dwDialogTexture : 0;
}

bool CDialogTexture::Set(uint32_t texture, int mode) {
  texture_ = texture;
  mode_ = mode;
  textColour_ = CAppSettings::GetTextureTextColour(texture);
  image_ = texture != 0 ? GetDisplayModule()->FindBitmap(texture) : QImage();
  return HasImage();
}

void CDialogTexture::Paint(QPainter& painter, const QRect& client) const {
  if (image_.isNull() || client.isEmpty()) return;
  switch (mode_) {
    case kCentred: {
      QRect target(QPoint(0, 0), image_.size());
      // A picture larger than the client area hangs over evenly on both sides.
      target.moveCenter(client.center());
      painter.drawImage(target.topLeft(), image_);
      break;
    }
    case kStretched:
      painter.drawImage(client, image_);
      break;
    default:
      // Tiles start at the top left corner and the last ones may hang over: a 100 pixel picture in
      // a width of 250 is drawn at 0, 100 and 200.
      for (int y = client.top(); y <= client.bottom(); y += image_.height()) {
        for (int x = client.left(); x <= client.right(); x += image_.width()) {
          painter.drawImage(QPoint(x, y), image_);
        }
      }
      break;
  }
}

void CDialogTexture::ApplyToControls(QWidget* root) const {
  if (root == nullptr) return;
  for (QLabel* label : root->findChildren<QLabel*>()) {
    if (HasImage()) {
      QPalette palette = label->palette();
      palette.setColor(QPalette::WindowText, QColor(ColourRefToRgb(textColour_)));
      label->setPalette(palette);
      label->setAutoFillBackground(false);
    } else {
      // An empty palette makes the label inherit its colours again.
      label->setPalette(QPalette());
    }
  }
  // A trackbar would otherwise show the picture through its groove.
  for (QSlider* slider : root->findChildren<QSlider*>()) slider->setAutoFillBackground(HasImage());
}
