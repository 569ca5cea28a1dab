// The background texture of a dialog, page or sheet: a picture of the display language
// chosen in the options, drawn tiled, centred or stretched behind the controls, with the
// text colour that suits it for the static texts drawn over it.
#pragma once

#include <QImage>
#include <QRgb>

#include <cstdint>

class QPainter;
class QRect;
class QWidget;

class CDialogTexture {
 public:
  enum Mode { kTiled = 0, kCentred = 1, kStretched = 2 };

  // Texture `texture` (0: none) drawn in `mode`. The text colour follows the texture
  // even when its picture cannot be loaded. True when a picture is now set.
  bool Set(uint32_t texture, int mode = kTiled);
  uint32_t Texture() const { return texture_; }
  int Mode() const { return mode_; }
  bool HasImage() const { return !image_.isNull(); }
  // 0x00BBGGRR, as the settings keep colours.
  uint32_t TextColour() const { return textColour_; }

  // Draws the picture over `client`; nothing without one.
  void Paint(QPainter& painter, const QRect& client) const;
  // With a picture, the static texts below `root` draw in the texture's text colour on
  // the picture; sliders keep their normal look. Without one, every control has its
  // normal colours again.
  void ApplyToControls(QWidget* root) const;

  // The settings' dialog texture (0 without settings).
  static uint32_t SettingsTexture();

 private:
  uint32_t texture_ = 0;
  int mode_ = kTiled;
  uint32_t textColour_ = 0;
  QImage image_;
};

// A colour kept as 0x00BBGGRR.
QRgb ColourRefToRgb(uint32_t colour);
