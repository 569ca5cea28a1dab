/*
 * Shows a start-up picture as soon as the window is constructed. The constructor turns the primary
 * screen's depth into a bitmap id, and Picture takes the display module's bitmap of that id or,
 * failing that, has DrawPicture paint one. The window deletes itself when it closes, so it must be
 * created with new, and a plain pointer to it dangles afterwards.
 */
#include "program/shell/splash_wnd.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include "program/shell/brenic_app.h"
#include "program/shell/program_icon.h"
#include "program/binding/resource_module.h"

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 260;
// The program's description under its name (a text of the language library).
constexpr uint32_t kStrDescription = 62300;
constexpr uint32_t kStrProductName = 110;

QPixmap DrawPicture(bool lowColour) {
  const qreal ratio = qApp != nullptr ? qApp->devicePixelRatio() : 1.0;
  // The pixmap is sized in device pixels while the drawing below keeps to 480 by 260 units: at a
  // ratio of 2 it holds 960 by 520 pixels.
  QPixmap pixmap(QSize(kWidth, kHeight) * ratio);
  pixmap.setDevicePixelRatio(ratio);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing, !lowColour);
  const QRectF area(0, 0, kWidth, kHeight);
  if (lowColour) {
    p.fillRect(area, QColor(0x1f, 0x4e, 0x8c));
  } else {
    QLinearGradient sky(area.topLeft(), area.bottomRight());
    sky.setColorAt(0, QColor(0x2f, 0x6f, 0xb6));
    sky.setColorAt(1, QColor(0x14, 0x35, 0x63));
    p.fillRect(area, sky);
  }
  // The empty source rectangle stands for the whole picture. Its 256 pixels drawn into 128 units
  // keep it sharp up to a ratio of 2.
  p.drawPixmap(QRectF(32, 66, 128, 128), ProgramPixmap(256), QRectF());
  p.setPen(Qt::white);
  QFont name = p.font();
  name.setPixelSize(44);
  name.setBold(true);
  p.setFont(name);
  p.drawText(QRectF(184, 60, kWidth - 200, 60), Qt::AlignLeft | Qt::AlignVCenter, DisplayText(kStrProductName));
  QFont small = p.font();
  small.setPixelSize(16);
  small.setBold(false);
  p.setFont(small);
  p.drawText(QRectF(186, 122, kWidth - 202, 50), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
             DisplayText(kStrDescription));
  p.drawText(QRectF(186, 176, kWidth - 202, 24), Qt::AlignLeft | Qt::AlignVCenter,
             QString::fromLatin1(ProgramVersionText()));
  p.end();
  return pixmap;
}

}  // namespace

uint32_t CSplashWnd::BitmapFor(int bitsPerPixel) { return bitsPerPixel < 8 ? kLowColourBitmap : kBitmap; }

QPixmap CSplashWnd::Picture(uint32_t bitmapId) {
  if (CResourceModule* module = GetDisplayModule()) {
    QImage image = module->FindBitmap(bitmapId);
    if (!image.isNull()) return QPixmap::fromImage(image);
  }
  return DrawPicture(bitmapId == kLowColourBitmap);
}

CSplashWnd::CSplashWnd() {
  QScreen* screen = QGuiApplication::primaryScreen();
  // Without a screen the depth counts as 0, which selects the low-colour picture.
  bitmapId_ = BitmapFor(screen != nullptr ? screen->depth() : 0);
  setObjectName(QStringLiteral("splash"));
  setAttribute(Qt::WA_DeleteOnClose);
  setPixmap(Picture(bitmapId_));
  show();
  // Paints at once instead of waiting for the event loop, which start-up may not have entered yet.
  repaint();
  // With this as the context object, the timer's call is dropped if the window has been closed and
  // deleted earlier.
  QTimer::singleShot(kDisplayMs, this, [this] { close(); });
}
