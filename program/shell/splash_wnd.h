// The window shown while the program starts: the product's picture with its name and
// version. It closes itself after kDisplayMs, and start-up closes it before every
// message, the logon, the tip of the day and at its end.
#pragma once

#include <QPixmap>
#include <QSplashScreen>

class CSplashWnd : public QSplashScreen {
  Q_OBJECT

 public:
  static constexpr int kDisplayMs = 30000;
  static constexpr uint32_t kLowColourBitmap = 151;
  static constexpr uint32_t kBitmap = 152;

  // Shows the picture for the screen's colour depth (see BitmapFor) at once.
  CSplashWnd();
  uint32_t BitmapId() const { return bitmapId_; }

  // 151 for a screen of fewer than 8 bits per pixel (or none), else 152.
  static uint32_t BitmapFor(int bitsPerPixel);
  // The display module's picture of that id, or the program's own drawing of it.
  static QPixmap Picture(uint32_t bitmapId);

 private:
  uint32_t bitmapId_;
};
