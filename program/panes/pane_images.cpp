/*
 * Draws the icons with QPainter in a 16-unit square instead of loading pictures. Drawn runs one
 * drawing function at each of three scales and collects the results in a single QIcon, from which
 * Qt picks a fitting size. The public functions choose a drawing by number and build on the shared
 * backgrounds Sheet and Axes. These helpers leave their pen and brush set on the painter, so the
 * order of calls inside a drawing matters.
 */
#include "program/panes/pane_images.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

namespace {

const QColor kInk(0x33, 0x3d, 0x4a);
const QColor kPaper(0xfd, 0xfd, 0xfb);
const QColor kBlue(0x2f, 0x6f, 0xb6);
const QColor kGreen(0x2e, 0x8b, 0x57);
const QColor kRed(0xc0, 0x39, 0x2b);
const QColor kGrey(0x8a, 0x96, 0xa3);

// A 16-unit picture at 1, 2 and 3 times its size.
QIcon Drawn(const std::function<void(QPainter&)>& draw) {
  QIcon icon;
  for (int scale : {1, 2, 3}) {
    QPixmap pixmap(16 * scale, 16 * scale);
    // A new QPixmap has undefined content, so it is cleared before anything is drawn.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Pen widths and font sizes scale along with the coordinates: a pen of 1.0 is 3 pixels wide in
    // the 48-pixel picture.
    p.scale(scale, scale);
    p.setPen(QPen(kInk, 1.0));
    draw(p);
    // Painting must have ended before the pixmap is handed to the icon.
    p.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

// Outlines lie on half units so that a pen of width 1 centred on 2.5 covers exactly 2 to 3, a
// whole pixel at scale 1. The outline uses the painter's current pen, so the sheet comes before
// any change of pen.
void Sheet(QPainter& p) {
  QPainterPath page;
  page.moveTo(2.5, 1.5);
  page.lineTo(10.5, 1.5);
  page.lineTo(13.5, 4.5);
  page.lineTo(13.5, 14.5);
  page.lineTo(2.5, 14.5);
  page.closeSubpath();
  p.setBrush(kPaper);
  p.drawPath(page);
}

// Leaves the pen in the given colour; a drawing that goes on afterwards has to set its own.
void Rows(QPainter& p, QColor colour) {
  p.setPen(QPen(colour, 1.2));
  for (double y : {5.5, 8.0, 10.5, 13.0}) p.drawLine(QPointF(4.5, y), QPointF(11.5, y));
}

// Leaves the grey pen and the paper brush set, so callers choose their curve's pen after this
// call.
void Axes(QPainter& p) {
  p.setBrush(kPaper);
  p.drawRect(QRectF(1.5, 1.5, 13, 13));
  p.setPen(QPen(kGrey, 1.0));
  p.drawLine(QPointF(3.5, 3.0), QPointF(3.5, 12.5));
  p.drawLine(QPointF(3.5, 12.5), QPointF(13.0, 12.5));
}

}  // namespace

QIcon PaneTabIcon(int tab) {
  switch (tab) {
    case 0:  // Views: a window with a graph in it
      return Drawn([](QPainter& p) {
        p.setBrush(kBlue);
        p.drawRect(QRectF(1.5, 2.5, 13, 11));
        // The paper starts 3 units below the top of the blue frame, which leaves a blue strip as
        // the title bar.
        p.setBrush(kPaper);
        p.drawRect(QRectF(2.5, 5.5, 11, 7));
        p.setPen(QPen(kRed, 1.3));
        p.drawPolyline(QPolygonF({QPointF(3.5, 11), QPointF(6.5, 8), QPointF(9, 10), QPointF(12.5, 6.5)}));
      });
    case 1:  // Links: two chain links
      return Drawn([](QPainter& p) {
        // Without a fill the green link stays visible inside the blue one where the two overlap,
        // between 6.5 and 9.5 across.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(kGreen.darker(120), 2.0));
        p.drawRoundedRect(QRectF(1.5, 6.0, 8, 5), 2.5, 2.5);
        p.setPen(QPen(kBlue, 2.0));
        p.drawRoundedRect(QRectF(6.5, 5.0, 8, 5), 2.5, 2.5);
      });
    case 2:  // Analysis: a sum over a sheet
      return Drawn([](QPainter& p) {
        Sheet(p);
        QFont font = p.font();
        font.setPixelSize(10);
        font.setBold(true);
        p.setFont(font);
        p.setPen(kBlue);
        p.drawText(QRectF(2.5, 3, 11, 11), Qt::AlignCenter, QString(QChar(0x03A3)));
      });
    default:
      return {};
  }
}

QIcon ViewTypeIcon(ViewImage image) {
  switch (image) {
    case ViewImage::kList:
      return Drawn([](QPainter& p) {
        Sheet(p);
        Rows(p, kGrey);
      });
    case ViewImage::kGraphs:
      return Drawn([](QPainter& p) {
        Axes(p);
        p.setPen(QPen(kBlue, 1.3));
        p.drawPolyline(QPolygonF({QPointF(4.5, 10), QPointF(8, 6), QPointF(12.5, 8)}));
        p.setPen(QPen(kRed, 1.3));
        p.drawPolyline(QPolygonF({QPointF(4.5, 7), QPointF(8, 9), QPointF(12.5, 4)}));
      });
    case ViewImage::kLine:
      return Drawn([](QPainter& p) {
        Axes(p);
        p.setPen(QPen(kRed, 1.4));
        p.drawPolyline(QPolygonF({QPointF(4.5, 10.5), QPointF(7, 6), QPointF(9.5, 9), QPointF(12.5, 4)}));
      });
    case ViewImage::kStep:
      return Drawn([](QPainter& p) {
        Axes(p);
        p.setPen(QPen(kRed, 1.4));
        // Each level is held until the next x, where the same x is repeated with the new y: (7,
        // 10.5) then (7, 6) draws the upright edge.
        p.drawPolyline(QPolygonF({QPointF(4.5, 10.5), QPointF(7, 10.5), QPointF(7, 6), QPointF(9.5, 6),
                                  QPointF(9.5, 8.5), QPointF(12.5, 8.5), QPointF(12.5, 4)}));
      });
    case ViewImage::kReport:
      return Drawn([](QPainter& p) {
        Sheet(p);
        p.setPen(QPen(kBlue, 1.6));
        // The blue heading goes first, since Rows switches the pen to grey.
        p.drawLine(QPointF(4.5, 4.5), QPointF(9.5, 4.5));
        Rows(p, kGrey);
      });
  }
  // Reached only by a number outside the enumeration, which gets a null icon.
  return {};
}

QIcon CalcTypeIcon(CalcImage image) {
  // A letter or sign on a small sheet, as the values read in a report.
  auto sign = [](const QString& text, QColor colour, int pixels) {
    return Drawn([text, colour, pixels](QPainter& p) {
      Sheet(p);
      QFont font = p.font();
      // The size counts in units of the scaled painter, so 10 becomes 20 pixels in the 32-pixel
      // picture.
      font.setPixelSize(pixels);
      font.setBold(true);
      p.setFont(font);
      p.setPen(colour);
      p.drawText(QRectF(2.5, 2.5, 11, 12), Qt::AlignCenter, text);
    });
  };
  switch (image) {
    case CalcImage::kValues: return sign(QString(QChar(0x03A3)), kBlue, 10);
    case CalcImage::kValue: return sign(QString(QChar(0x00B5)), kInk, 9);
    case CalcImage::kDewPoint:
      return Drawn([](QPainter& p) {
        QPainterPath drop;
        drop.moveTo(8, 1.5);
        // The four curves mirror each other about x = 8 and end where they began, so the outline
        // is closed without closeSubpath.
        drop.cubicTo(11, 6, 13, 8.5, 13, 10.5);
        drop.cubicTo(13, 13.3, 10.8, 14.5, 8, 14.5);
        drop.cubicTo(5.2, 14.5, 3, 13.3, 3, 10.5);
        drop.cubicTo(3, 8.5, 5, 6, 8, 1.5);
        p.setBrush(kBlue.lighter(150));
        p.setPen(QPen(kBlue, 1.0));
        p.drawPath(drop);
      });
    case CalcImage::kPhi: return sign(QString(QChar(0x03A6)), kGreen, 10);
    case CalcImage::kMkt: return sign(QStringLiteral("K"), kRed, 9);
    case CalcImage::kUser: return sign(QStringLiteral("f"), kBlue, 10);
  }
  return {};
}
