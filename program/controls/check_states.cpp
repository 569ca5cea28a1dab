/*
 * Translates check codes to state-image bits and back, and paints the images those bits select.
 * Both directions go through a code's position in kCodes, with an offset of 2 for lists and 1 for
 * trees. CheckStateImage is separate from that table: it takes the image number, which is the
 * position plus 1.
 */
#include "program/controls/check_states.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <iterator>

namespace {

// The order fixes the bits and the image of each code, so moving or inserting an entry shifts
// those after it. Codes 6 and 7 do not exist.
constexpr int kCodes[] = {0, 1, 2, 3, 4, 5, 8, 9, 10};

int IndexOfCode(int code) {
  for (int i = 0; i < static_cast<int>(std::size(kCodes)); ++i) {
    if (kCodes[i] == code) return i;
  }
  return -1;
}

void DrawBox(QPainter& p, const QColor& fill, const QColor& border) {
  // With a pen 1 wide, the half-unit coordinates put the straight edges on whole pixels at ratio
  // 1.
  p.setPen(QPen(border, 1.0));
  p.setBrush(fill);
  p.drawRoundedRect(QRectF(2.5, 2.5, 11, 11), 1.5, 1.5);
}

void DrawTick(QPainter& p, const QColor& colour) {
  QPainterPath tick;
  tick.moveTo(4.5, 8.0);
  tick.lineTo(7.0, 10.5);
  tick.lineTo(11.5, 5.0);
  p.setPen(QPen(colour, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(tick);
}

void DrawCross(QPainter& p, const QColor& colour) {
  p.setPen(QPen(colour, 1.8, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(5.0, 5.0), QPointF(11.0, 11.0));
  p.drawLine(QPointF(11.0, 5.0), QPointF(5.0, 11.0));
}

}  // namespace

uint32_t CheckStateToImageMask(int code) {
  int i = IndexOfCode(code);
  // Code 8 is at position 6, so it gives 8 << 12 = 0x8000, which ListStateImage turns into image
  // 7.
  return i < 0 ? 0 : static_cast<uint32_t>(i + 2) << 12;
}

int ImageMaskToCheckState(uint32_t bits) {
  // Bits 0 and 0x1000 give -2 and -1 here, so both read as unchecked.
  int i = static_cast<int>((bits & kStateImageMask) >> 12) - 2;
  return i >= 0 && i < static_cast<int>(std::size(kCodes)) ? kCodes[i] : 0;
}

uint32_t TreeCheckStateToMask(int code) {
  int i = IndexOfCode(code);
  // Code 8 gives 7 << 12 = 0x7000 here, again image 7.
  return i < 0 ? 0 : static_cast<uint32_t>(i + 1) << 12;
}

int TreeMaskToCheckState(uint32_t bits) {
  int i = static_cast<int>((bits & kStateImageMask) >> 12) - 1;
  return i >= 0 && i < static_cast<int>(std::size(kCodes)) ? kCodes[i] : 0;
}

QPixmap CheckStateImage(int number, qreal devicePixelRatio) {
  if (number < 1 || number > 9) return {};
  const int side = qRound(kStateImageSize * devicePixelRatio);
  QPixmap pixmap(side, side);
  // Set before the painter is opened, so the shapes keep their 16-unit coordinates on any screen;
  // at ratio 1.5 the pixmap is 24 pixels wide.
  pixmap.setDevicePixelRatio(devicePixelRatio);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);

  const QColor border(0x55, 0x5B, 0x66);
  const QColor greyBorder(0xA0, 0xA4, 0xAA);
  const QColor greyFill(0xE4, 0xE6, 0xE9);
  const QColor mark(0x1F, 0x2A, 0x38);
  const QColor greyMark(0x8A, 0x8F, 0x96);
  const QColor darkRed(0x9A, 0x1B, 0x1B);
  switch (number) {
    case 1: DrawBox(p, Qt::white, border); break;
    case 2: DrawBox(p, Qt::white, border); DrawTick(p, mark); break;
    case 3: DrawBox(p, greyFill, greyBorder); DrawTick(p, greyMark); break;
    case 4: DrawBox(p, Qt::white, border); DrawCross(p, mark); break;
    case 5: DrawBox(p, Qt::white, border); DrawCross(p, darkRed); break;
    case 6: DrawBox(p, greyFill, greyBorder); DrawCross(p, greyMark); break;
    case 7: {  // waiting: a clock face
      p.setPen(QPen(QColor(0x2F, 0x6F, 0xB5), 1.2));
      p.setBrush(Qt::white);
      p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
      p.drawLine(QPointF(8.0, 8.0), QPointF(8.0, 4.8));
      p.drawLine(QPointF(8.0, 8.0), QPointF(10.4, 9.4));
      break;
    }
    case 8: DrawBox(p, QColor(0x2E, 0x8B, 0x3E), QColor(0x1E, 0x6B, 0x2C)); DrawTick(p, Qt::white); break;
    case 9: DrawBox(p, QColor(0xC6, 0x28, 0x28), darkRed); DrawCross(p, Qt::white); break;
    default: break;
  }
  return pixmap;
}
