/*
 * Draws graph primitives in integer pixel coordinates, either through a QPainter or into a list of
 * recorded calls. On the painter side SetPen turns the pen width into a drawing mode, wide_ and
 * stroked_, which Line, Polyline and Lines then follow. The recording side keeps pen and brush as
 * plain values, and Base copies them into each call, so an entry shows the state at the moment of
 * drawing. Both hand SetFont on to text_, whose measurements also place aligned text.
 */
#include "program/graph/graph_canvas.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cstdlib>

namespace {

// COLORREF keeps red in the lowest byte: 0xFF8000 gives red 0, green 128, blue 255.
QColor ToQColor(COLORREF c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

Qt::PenStyle ToQtStyle(int style) {
  switch (style) {
    case kPenDash: return Qt::DashLine;
    case kPenDot: return Qt::DotLine;
    case kPenDashDot: return Qt::DashDotLine;
    case kPenDashDotDot: return Qt::DashDotDotLine;
    case kPenNull: return Qt::NoPen;
    default: return Qt::SolidLine;
  }
}

QPolygon ToPolygon(const GPoint* points, size_t count) {
  QPolygon polygon(static_cast<int>(count));
  for (size_t i = 0; i < count; ++i) polygon.setPoint(static_cast<int>(i), points[i].x, points[i].y);
  return polygon;
}

}  // namespace

// Rounds to the nearest pixel, halves away from zero, because 36 is half of 72. 10 points at 96
// dpi: (960 + 36) / 72 = 13; -10 points give -13. The product is taken in long long so that it
// cannot overflow an int.
int PointsToPixels(int points, int dpi) {
  const long long product = static_cast<long long>(points) * dpi;
  return static_cast<int>((product >= 0 ? product + 36 : product - 36) / 72);
}

// ---- QPainter -------------------------------------------------------------------------

CPainterCanvas::CPainterCanvas(QPainter& painter, int dpi) : painter_(painter), dpi_(dpi), text_(painter.device()) {
  painter_.setRenderHint(QPainter::Antialiasing, false);
  painter_.setBrush(Qt::NoBrush);
  // The raster engine draws one-pixel lines several times faster inside a rectangular
  // clip than with none; the painter's own window clips nothing away.
  if (!painter_.hasClipping()) {
    painter_.setClipRect(painter_.window());
    clipped_ = true;
  }
}

// Removes only the clip the constructor set; one that the caller had on the painter stays.
CPainterCanvas::~CPainterCanvas() {
  if (clipped_) painter_.setClipping(false);
}

void CPainterCanvas::SetPen(int style, int width, COLORREF colour) {
  QPen pen(ToQColor(colour));
  pen.setStyle(ToQtStyle(style));
  // A line a few pixels wide is the one-pixel line drawn at each offset of a square of
  // that size: the fast one-pixel rasteriser, and the same pixels whether a series is
  // drawn reading by reading or column by column. Wider lines are stroked.
  wide_ = width >= 2 && width <= kMaxSquarePen ? width : 1;
  // Three cases result: a width up to 1 draws once with a one-pixel pen; from 2 to kMaxSquarePen
  // it draws width times width copies with a one-pixel pen; above that it draws once with a pen of
  // the real width. wide_ is thus 1 whenever stroked_ holds, and the offset loops run a single
  // time.
  stroked_ = wide_ == 1 && width > 1;
  pen.setWidth(stroked_ ? width : 1);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  painter_.setPen(pen);
}

void CPainterCanvas::SetBrush(COLORREF colour) { painter_.setBrush(ToQColor(colour)); }

void CPainterCanvas::SetNullBrush() { painter_.setBrush(Qt::NoBrush); }

void CPainterCanvas::SetFont(const std::string& face, int pixelHeight, int weight) {
  text_.SetFont(face, pixelHeight, weight);
  // The painter takes the very font that text_ measures with, so widths and drawn text agree.
  painter_.setFont(text_.Font());
}

void CPainterCanvas::FillRect(const GRect& rect, COLORREF colour) {
  if (rect.IsEmpty()) return;
  painter_.fillRect(QRect(rect.left, rect.top, rect.Width(), rect.Height()), ToQColor(colour));
}

void CPainterCanvas::FrameRect(const GRect& rect, COLORREF colour) {
  if (rect.IsEmpty()) return;
  // The pen and brush chosen through SetPen and SetBrush must survive this call, so both are put
  // back at the end.
  const QPen saved = painter_.pen();
  const QBrush brush = painter_.brush();
  painter_.setPen(QPen(ToQColor(colour), 1));
  painter_.setBrush(Qt::NoBrush);
  // An outline drawn with a one-pixel pen covers one pixel more than the size given to drawRect.
  // With left 0 and width 10, passing 9 marks columns 0 to 9 and stays inside the rectangle.
  painter_.drawRect(QRect(rect.left, rect.top, rect.Width() - 1, rect.Height() - 1));
  painter_.setPen(saved);
  painter_.setBrush(brush);
}

// The copies go right and down from the given points, so the line is not centred on them: with
// wide_ 3 the offsets are 0, 1 and 2 each way, nine lines in all.
void CPainterCanvas::Line(GPoint from, GPoint to) {
  for (int dy = 0; dy < wide_; ++dy)
    for (int dx = 0; dx < wide_; ++dx) painter_.drawLine(from.x + dx, from.y + dy, to.x + dx, to.y + dy);
}

void CPainterCanvas::Polyline(const GPoint* points, size_t count) {
  if (count < 2) return;
  if (!stroked_) {
    // One-pixel lines cost what their pixels cost: the whole path in one call.
    const QPolygon path = ToPolygon(points, count);
    for (int dy = 0; dy < wide_; ++dy)
      for (int dx = 0; dx < wide_; ++dx) painter_.drawPolyline(dx == 0 && dy == 0 ? path : path.translated(dx, dy));
    return;
  }
  // A wide pen strokes the whole path as one outline, which costs far more than its
  // length for long paths: pieces sharing their end points cover the same pixels.
  constexpr size_t kPiece = 32;
  // Steps by 31 so that each piece starts on the last point of the one before. For 70 points the
  // pieces are 0-31, 31-62 and 62-69. The loop condition leaves at least two points for the last
  // piece.
  for (size_t first = 0; first + 1 < count; first += kPiece - 1) {
    const size_t n = std::min(kPiece, count - first);
    painter_.drawPolyline(ToPolygon(points + first, n));
  }
}

void CPainterCanvas::Lines(const GPoint* ends, size_t segments) {
  if (segments == 0) return;
  // ends holds two points per segment, 2 * segments in all; the segments are not joined to each
  // other.
  QVector<QLine> lines(static_cast<qsizetype>(segments));
  for (size_t i = 0; i < segments; ++i)
    lines[static_cast<qsizetype>(i)] = QLine(ends[2 * i].x, ends[2 * i].y, ends[2 * i + 1].x, ends[2 * i + 1].y);
  for (int dy = 0; dy < wide_; ++dy) {
    for (int dx = 0; dx < wide_; ++dx) {
      if (dx == 0 && dy == 0) {
        painter_.drawLines(lines);
        continue;
      }
      QVector<QLine> moved = lines;
      for (QLine& line : moved) line.translate(dx, dy);
      painter_.drawLines(moved);
    }
  }
}

void CPainterCanvas::FillRects(const GRect* rects, size_t count, COLORREF colour) {
  QVector<QRect> filled;
  filled.reserve(static_cast<qsizetype>(count));
  for (size_t i = 0; i < count; ++i) {
    if (!rects[i].IsEmpty()) filled.append(QRect(rects[i].left, rects[i].top, rects[i].Width(), rects[i].Height()));
  }
  if (filled.isEmpty()) return;
  const QPen pen = painter_.pen();
  const QBrush brush = painter_.brush();
  // Without a pen drawRects fills just width by height pixels; an outline would add to that.
  painter_.setPen(Qt::NoPen);
  painter_.setBrush(ToQColor(colour));
  painter_.drawRects(filled);
  painter_.setPen(pen);
  painter_.setBrush(brush);
}

void CPainterCanvas::Polygon(const GPoint* points, size_t count) {
  if (count >= 2) painter_.drawPolygon(ToPolygon(points, count));
}

void CPainterCanvas::Ellipse(const GRect& rect) {
  painter_.drawEllipse(QRect(rect.left, rect.top, rect.Width(), rect.Height()));
}

void CPainterCanvas::Rectangle(const GRect& rect) {
  painter_.drawRect(QRect(rect.left, rect.top, rect.Width() - 1, rect.Height() - 1));
}

// x is the left edge, middle or right edge of the text according to align, and y is its top. A
// centred text 41 pixels wide at x 100 starts at 80.
void CPainterCanvas::Text(int x, int y, const std::string& text, TextAlign align, const GRect* clip) {
  const QString q = QString::fromStdString(text);
  const QFontMetrics metrics(text_.Font(), painter_.device());
  const int width = metrics.horizontalAdvance(q);
  if (align == TextAlign::kCentre) x -= width / 2;
  if (align == TextAlign::kRight) x -= width;
  // The clip below replaces the current one, and the text colour replaces the pen; restore brings
  // both back.
  painter_.save();
  if (clip != nullptr) painter_.setClipRect(QRect(clip->left, clip->top, clip->Width(), clip->Height()));
  painter_.setPen(ToQColor(textColour_));
  // drawText expects the baseline, so the ascent is added to the top.
  painter_.drawText(x, y + metrics.ascent(), q);
  painter_.restore();
}

int CPainterCanvas::TextWidth(const std::string& text) { return text_.TextWidth(text); }

int CPainterCanvas::TextHeight() { return text_.TextHeight(); }

int CPainterCanvas::AverageCharWidth() { return text_.AverageCharWidth(); }

// ---- device text ----------------------------------------------------------------------

void CDeviceTextMeasure::SetFont(const std::string& face, int pixelHeight, int weight) {
  // An empty face selects the application's default font.
  QFont font = face.empty() ? QFont() : QFont(QString::fromStdString(face));
  // Qt accepts only pixel sizes above 0, hence the floor of 1.
  font.setPixelSize(pixelHeight < 1 ? 1 : pixelHeight);
  // Just two weights come out: 700 and up is bold, and 600 still gives normal.
  font.setWeight(weight >= 700 ? QFont::Bold : QFont::Normal);
  font_ = font;
}

int CDeviceTextMeasure::TextWidth(const std::string& text) {
  return QFontMetrics(font_, device_).horizontalAdvance(QString::fromStdString(text));
}

int CDeviceTextMeasure::TextHeight() { return QFontMetrics(font_, device_).height(); }

int CDeviceTextMeasure::AverageCharWidth() { return QFontMetrics(font_, device_).averageCharWidth(); }

// ---- recording ------------------------------------------------------------------------

CRecordingCanvas::Call CRecordingCanvas::Base(Op op) const {
  // Callers whose colour is an argument or the text colour overwrite call.colour afterwards; the
  // others keep the pen's.
  Call call;
  call.op = op;
  call.colour = penColour_;
  call.penStyle = penStyle_;
  call.penWidth = penWidth_;
  call.brush = brush_;
  call.brushColour = brushColour_;
  return call;
}

void CRecordingCanvas::SetPen(int style, int width, COLORREF colour) {
  penStyle_ = style;
  penWidth_ = width;
  penColour_ = colour;
}

void CRecordingCanvas::SetBrush(COLORREF colour) {
  brush_ = true;
  brushColour_ = colour;
}

void CRecordingCanvas::SetFont(const std::string& face, int pixelHeight, int weight) {
  text_.SetFont(face, pixelHeight, weight);
}

void CRecordingCanvas::FillRect(const GRect& rect, COLORREF colour) {
  Call call = Base(Op::kFill);
  // The corners are stored as given, and an empty rectangle is recorded too, although the painter
  // canvas skips it.
  call.points = {{rect.left, rect.top}, {rect.right, rect.bottom}};
  call.colour = colour;
  calls.push_back(std::move(call));
}

void CRecordingCanvas::FrameRect(const GRect& rect, COLORREF colour) {
  Call call = Base(Op::kFrame);
  call.points = {{rect.left, rect.top}, {rect.right, rect.bottom}};
  call.colour = colour;
  calls.push_back(std::move(call));
}

void CRecordingCanvas::Line(GPoint from, GPoint to) {
  Call call = Base(Op::kLine);
  call.points = {from, to};
  calls.push_back(std::move(call));
}

void CRecordingCanvas::Polyline(const GPoint* points, size_t count) {
  Call call = Base(Op::kPolyline);
  // Copied, so the caller's array may go after the call. Paths of fewer than two points are
  // recorded as well.
  call.points.assign(points, points + count);
  calls.push_back(std::move(call));
}

void CRecordingCanvas::Polygon(const GPoint* points, size_t count) {
  Call call = Base(Op::kPolygon);
  call.points.assign(points, points + count);
  calls.push_back(std::move(call));
}

void CRecordingCanvas::Ellipse(const GRect& rect) {
  Call call = Base(Op::kEllipse);
  call.points = {{rect.left, rect.top}, {rect.right, rect.bottom}};
  calls.push_back(std::move(call));
}

void CRecordingCanvas::Rectangle(const GRect& rect) {
  Call call = Base(Op::kRectangle);
  call.points = {{rect.left, rect.top}, {rect.right, rect.bottom}};
  calls.push_back(std::move(call));
}

void CRecordingCanvas::Text(int x, int y, const std::string& text, TextAlign align, const GRect* /*clip*/) {
  const int width = TextWidth(text);
  if (align == TextAlign::kCentre) x -= width / 2;
  if (align == TextAlign::kRight) x -= width;
  Call call = Base(Op::kText);
  // The recorded x is the left edge after alignment, not the x passed in; the clip is not
  // recorded.
  call.points = {{x, y}};
  call.text = text;
  call.colour = textColour_;
  calls.push_back(std::move(call));
}

// ---- fixed pitch ----------------------------------------------------------------------

void CFixedPitchMeasure::SetFont(const std::string& /*face*/, int pixelHeight, int /*weight*/) {
  fontHeight_ = pixelHeight < 1 ? 1 : pixelHeight;
}

int CFixedPitchMeasure::TextWidth(const std::string& text) {
  // Counts bytes, not characters, at half the font height rounded down: "abc" at height 13 is 3 *
  // 6 = 18 wide, and at height 1 the width is 0.
  return static_cast<int>(text.size()) * (fontHeight_ / 2);
}
