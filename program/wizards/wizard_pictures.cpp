/*
 * Paints the header pictures onto a transparent pixmap. WizardPictureOf turns a template id into a
 * picture, and DrawWizardPicture prepares one painter and passes it to the matching drawing
 * function. All coordinates lie in a 48 by 48 unit square that the pixmap's device pixel ratio
 * scales to real pixels. The drawing functions set their own pen and brush, since the shape before
 * leaves its own in the painter.
 */
#include "program/wizards/wizard_pictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cmath>

namespace {

// The program's blue and the colours the pictures share.
const QColor kBlue(0x1F, 0x5F, 0xA8);
const QColor kLightBlue(0xCF, 0xE2, 0xF6);
const QColor kGreen(0x2E, 0x8B, 0x3C);
const QColor kOrange(0xE0, 0x7A, 0x1F);
const QColor kGrey(0x5A, 0x5A, 0x5A);

// A logger: a rounded body with a small display and a sensor tip, in a 48-unit square.
void DrawLogger(QPainter& p, const QRectF& body) {
  QLinearGradient fill(body.topLeft(), body.bottomRight());
  fill.setColorAt(0, kLightBlue);
  fill.setColorAt(1, QColor(0x8F, 0xB8, 0xE6));
  p.setPen(QPen(kBlue, 1.6));
  p.setBrush(fill);
  p.drawRoundedRect(body, 4, 4);
  // The display follows the body's size: a body of 22 by 30 gets a display 16 wide and 9.6 high.
  const QRectF display(body.left() + 3, body.top() + 4, body.width() - 6, body.height() * 0.32);
  p.setPen(QPen(kGrey, 1));
  p.setBrush(QColor(0xE8, 0xF5, 0xE0));
  p.drawRect(display);
  // A small reading on the display.
  QPainterPath trace;
  trace.moveTo(display.left() + 2, display.bottom() - 3);
  trace.lineTo(display.left() + display.width() * 0.35, display.top() + 4);
  trace.lineTo(display.left() + display.width() * 0.6, display.bottom() - 5);
  trace.lineTo(display.right() - 2, display.top() + 3);
  p.setPen(QPen(kGreen, 1.2));
  // Filling an open path closes it, so without this the area under the trace would be painted too.
  p.setBrush(Qt::NoBrush);
  p.drawPath(trace);
  // The sensor tip below the body.
  p.setPen(QPen(kBlue, 1.6));
  p.setBrush(kBlue);
  // The tip reaches 6 units below the body, so a body has to end at 42 or higher up to stay inside
  // the picture.
  p.drawRoundedRect(QRectF(body.center().x() - 2, body.bottom(), 4, 6), 1.5, 1.5);
}

// The shaft is 7 wide and the head 16 wide and 7 high, so the length must be more than 7. From y =
// 6 with length 20 the head starts at 19 and the point is at 26.
void DrawArrowDown(QPainter& p, QPointF top, qreal length) {
  p.setPen(Qt::NoPen);
  p.setBrush(kGreen);
  const qreal x = top.x();
  const qreal y = top.y();
  p.drawPolygon(QPolygonF({QPointF(x - 3.5, y), QPointF(x + 3.5, y), QPointF(x + 3.5, y + length - 7),
                           QPointF(x + 8, y + length - 7), QPointF(x, y + length), QPointF(x - 8, y + length - 7),
                           QPointF(x - 3.5, y + length - 7)}));
}

void DrawDownload(QPainter& p) {
  DrawLogger(p, QRectF(4, 4, 22, 30));
  DrawArrowDown(p, QPointF(36, 6), 20);
  // The computer's document that takes the readings.
  p.setPen(QPen(kGrey, 1.4));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(26, 28, 18, 16));
  p.setPen(QPen(kBlue, 1.2));
  for (int i = 0; i < 3; ++i) p.drawLine(QPointF(29, 33 + 4 * i), QPointF(41, 33 + 4 * i));
}

void DrawProgram(QPainter& p) {
  DrawLogger(p, QRectF(4, 8, 22, 30));
  // A gear: the settings going into the logger.
  const QPointF c(35, 18);
  QPainterPath gear;
  constexpr int kTeeth = 8;
  // Sixteen points, 22.5 degrees apart, alternate between the outer radius 10.5 and the inner 7.5,
  // which makes eight teeth.
  for (int i = 0; i < kTeeth * 2; ++i) {
    const qreal angle = M_PI * i / kTeeth;
    const qreal r = (i % 2 == 0) ? 10.5 : 7.5;
    const QPointF point(c.x() + r * std::cos(angle), c.y() + r * std::sin(angle));
    if (i == 0) {
      gear.moveTo(point);
    } else {
      gear.lineTo(point);
    }
  }
  gear.closeSubpath();
  gear.addEllipse(c, 3.2, 3.2);
  // Odd-even filling leaves the inner circle as a hole whichever way the two outlines run.
  gear.setFillRule(Qt::OddEvenFill);
  p.setPen(QPen(kGrey, 1));
  p.setBrush(kOrange);
  p.drawPath(gear);
  p.setPen(QPen(kGreen, 2.2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(32, 32), QPointF(28, 36));
  p.drawLine(QPointF(28, 36), QPointF(32, 40));
}

void DrawMultipleTrips(QPainter& p) {
  p.setPen(QPen(kGrey, 1.4));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(4, 6, 40, 36));
  p.setPen(QPen(kGrey, 1));
  p.drawLine(QPointF(9, 36), QPointF(40, 36));
  p.drawLine(QPointF(9, 10), QPointF(9, 36));
  QPainterPath one;
  one.moveTo(10, 30);
  one.cubicTo(16, 14, 22, 32, 28, 20);
  one.cubicTo(32, 12, 36, 22, 40, 16);
  QPainterPath two;
  two.moveTo(10, 24);
  two.cubicTo(18, 30, 24, 12, 30, 26);
  two.cubicTo(34, 32, 37, 26, 40, 28);
  // The white brush of the frame is still set here and would fill the areas the curves enclose.
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(kBlue, 2));
  p.drawPath(one);
  p.setPen(QPen(kOrange, 2));
  p.drawPath(two);
}

void DrawGeneral(QPainter& p) {
  DrawLogger(p, QRectF(13, 6, 22, 30));
}

}  // namespace

// The ranges include their lower end and exclude their upper one: 5720 is a program page, 6100 a
// download page, and 6050 falls through to the general picture.
WizardPicture WizardPictureOf(uint32_t templateId) {
  if (templateId >= 6100 && templateId < 6200) return WizardPicture::kDownload;
  if (templateId >= 8600 && templateId < 8700) return WizardPicture::kMultipleTrips;
  if (templateId >= 5000 && templateId < 6000) return WizardPicture::kProgram;
  return WizardPicture::kGeneral;
}

QPixmap DrawWizardPicture(WizardPicture picture, qreal devicePixelRatio) {
  // A ratio of zero or less counts as 1. Rounding up keeps the last partial pixel: a ratio of 1.5
  // gives 72 pixels, 1.1 gives 53.
  const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
  const int side = static_cast<int>(std::ceil(kHeaderPictureSize * ratio));
  QPixmap pixmap(side, side);
  pixmap.setDevicePixelRatio(ratio);
  // A new pixmap has undefined contents, so it is cleared before anything is drawn.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  switch (picture) {
    case WizardPicture::kDownload: DrawDownload(p); break;
    case WizardPicture::kProgram: DrawProgram(p); break;
    case WizardPicture::kMultipleTrips: DrawMultipleTrips(p); break;
    case WizardPicture::kGeneral: DrawGeneral(p); break;
  }
  return pixmap;
}
