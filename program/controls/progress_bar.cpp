/*
 * Paints a progress bar either as a solid fill with a two-coloured percentage or as a row of
 * segments without text. Position and range sit in atomics, and their changes reach the screen
 * through UpdateText, which queues RepaintNow on the widget's thread. The setters for flags, edge,
 * segments, margins and colours write plain members and call update() directly, so they belong on
 * that thread. paintEvent works out the geometry anew each time: edge, margins, filled length,
 * then text or segments. The orientation follows the widget's shape at each resize unless a flag
 * holds it.
 */
#include "program/controls/progress_bar.h"

#include <QFontMetrics>
#include <QMetaObject>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "program/binding/app_settings.h"
#include "program/controls/draw_edge.h"
#include "program/binding/locale_formats.h"

namespace {

EdgeKind BarEdge(uint32_t style) {
  switch (style) {
    case CMyProgressBar::kEdgeSunken: return EdgeKind::kSunken;
    case CMyProgressBar::kEdgeRaised: return EdgeKind::kRaised;
    case CMyProgressBar::kEdgeEtched: return EdgeKind::kEtched;
    default: return EdgeKind::kNone;
  }
}

// The part of `area` from its start (left, or bottom when vertical) over [from, to)
// pixels along the bar.
QRect Span(const QRect& area, bool vertical, int from, int to) {
  // A vertical bar grows upwards, so offsets count from the bottom; QRect::bottom() is the last
  // row inside, hence the + 1. With top 0 and height 100, [0, 30) gives top 99 + 1 - 30 = 70 and
  // height 30.
  if (vertical) return QRect(area.left(), area.bottom() + 1 - to, area.width(), to - from);
  return QRect(area.left() + from, area.top(), to - from, area.height());
}

}  // namespace

double CMyProgressBar::Snapshot::Fraction() const {
  // Widening to double before subtracting keeps a range such as -2,000,000,000 to 2,000,000,000
  // from overflowing. The result is not clamped: position 30 in 0 to 20 gives 1.5, which
  // paintEvent limits to 1 for the fill.
  const double range = maximum > minimum ? static_cast<double>(maximum) - minimum : 1.0;
  return (static_cast<double>(position) - minimum) / range;
}

CMyProgressBar::CMyProgressBar(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

CMyProgressBar::Snapshot CMyProgressBar::Read() const {
  return Snapshot{position_.load(), minimum_.load(), maximum_.load()};
}

void CMyProgressBar::SetRange(int32_t minimum, int32_t maximum) {
  minimum_.store(minimum);
  maximum_.store(maximum);
  UpdateText();
}

void CMyProgressBar::SetPos(int32_t position) {
  position_.store(position);
  UpdateText();
}

void CMyProgressBar::StepBy(int32_t delta) {
  if (delta == 0) return;
  int32_t old = position_.load();
  // A failed exchange loads the current position into `old`, so the next round adds `delta` to the
  // newest value and no other thread's step is lost.
  for (;;) {
    // The sum is taken in 64 bits so that it cannot wrap before it is limited: in 0 to 20,
    // position 18 plus 5 gives 23, stored as 20.
    int64_t next = static_cast<int64_t>(old) + delta;
    next = std::min<int64_t>(next, maximum_.load());
    next = std::max<int64_t>(next, minimum_.load());
    if (position_.compare_exchange_weak(old, static_cast<int32_t>(next))) break;
  }
  UpdateText();
}

void CMyProgressBar::UpdateText() {
  // Only the caller that turns the flag from false to true queues a call, so a burst of steps
  // costs one event. The method is looked up by name at run time, so RepaintNow must stay
  // Q_INVOKABLE and keep its name.
  if (!repaintAsked_.exchange(true)) QMetaObject::invokeMethod(this, "RepaintNow", Qt::QueuedConnection);
}

void CMyProgressBar::RepaintNow() {
  // Cleared before update(), so that a change arriving from here on queues a new repaint instead
  // of relying on this one.
  repaintAsked_.store(false);
  update();
}

void CMyProgressBar::SetFlags(uint16_t flags) {
  // Replaces the whole set, including the bits that the colour setters and resizeEvent maintain:
  // without kOwnBarColour, a colour given earlier is no longer used.
  flags_ = flags;
  update();
}

void CMyProgressBar::SetEdgeStyle(uint32_t style) {
  edge_ = style;
  update();
}

void CMyProgressBar::SetSegments(uint16_t size, uint16_t fill) {
  segmentSize_ = size;
  // At most 100 percent, so that the coloured part never runs into the next segment.
  segmentFill_ = std::min<uint16_t>(fill, 100);
  update();
}

void CMyProgressBar::SetDecimals(uint16_t decimals) {
  decimals_ = decimals;
  update();
}

void CMyProgressBar::SetMargins(uint16_t horizontal, uint16_t vertical) {
  marginH_ = horizontal;
  marginV_ = vertical;
  update();
}

void CMyProgressBar::SetBarColour(const QColor& colour) {
  bar_ = colour;
  flags_ |= kOwnBarColour;
  update();
}

void CMyProgressBar::SetBackColour(const QColor& colour) {
  back_ = colour;
  flags_ |= kOwnBackColour;
  update();
}

QString CMyProgressBar::PercentText(const Snapshot& snapshot) const {
  const double percent = snapshot.Fraction() * 100.0;
  std::string number;
  if (const CAppSettings* settings = GetAppSettings()) {
    number = settings->FormatNumber(percent, decimals_, false);
  } else {
    number = FormatLocaleNumber(percent, decimals_, false, plat::WinNumberFormat{});
  }
  return QString::fromStdString(number) + QLatin1Char('%');
}

QSize CMyProgressBar::sizeHint() const {
  const QFontMetrics metrics = fontMetrics();
  return QSize(metrics.horizontalAdvance(QStringLiteral("100%")) * 4, metrics.height() + 8);
}

QSize CMyProgressBar::minimumSizeHint() const {
  const int thickness = fontMetrics().height() + 6;
  return QSize(thickness, thickness);
}

void CMyProgressBar::resizeEvent(QResizeEvent* event) {
  if ((flags_ & kKeepOrientation) == 0) {
    // A square widget counts as horizontal.
    if (height() > width()) {
      flags_ |= kVertical;
    } else {
      flags_ &= static_cast<uint16_t>(~kVertical);
    }
  }
  QWidget::resizeEvent(event);
}

void CMyProgressBar::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  const QColor face = palette().color(QPalette::Button);
  // With WA_OpaquePaintEvent set, Qt does not clear the background first, so the whole widget is
  // filled even when kDrawNothing ends the painting here.
  painter.fillRect(rect(), face);
  if ((flags_ & kDrawNothing) != 0) return;

  QRect area = DrawEdge(painter, rect(), BarEdge(edge_), palette());
  area.adjust(marginH_, marginV_, -marginH_, -marginV_);
  if (area.isEmpty()) return;

  const QColor bar = (flags_ & kOwnBarColour) != 0 ? bar_ : palette().color(QPalette::Highlight);
  const QColor back = (flags_ & kOwnBackColour) != 0 ? back_ : face;
  const Snapshot snapshot = Read();
  const double fraction = std::clamp(snapshot.Fraction(), 0.0, 1.0);
  const bool vertical = IsVertical();
  const int length = vertical ? area.height() : area.width();
  const int filled = static_cast<int>(std::lround(fraction * length));

  painter.fillRect(area, back);
  if (segmentSize_ == 0) {
    const QRect done = Span(area, vertical, 0, filled);
    painter.fillRect(done, bar);
    if ((flags_ & kNoText) == 0) {
      const QString text = PercentText(snapshot);
      painter.save();
      // The text is drawn twice at the same place, each time clipped to one part of the bar: in
      // the back colour over the fill, in the bar colour over the rest. It stays readable where
      // the fill's end cuts through a digit.
      painter.setClipRect(done);
      painter.setPen(back);
      painter.drawText(area, Qt::AlignCenter, text);
      painter.setClipRect(Span(area, vertical, filled, length));
      painter.setPen(bar);
      painter.drawText(area, Qt::AlignCenter, text);
      painter.restore();
    }
    return;
  }

  const double range = snapshot.maximum > snapshot.minimum
                           ? static_cast<double>(snapshot.maximum) - snapshot.minimum
                           : 1.0;
  // A segment is at least one pixel, so that a huge range cannot make the loop endless.
  const double segment = std::max(1.0, segmentSize_ * static_cast<double>(length) / range);
  // A segment is drawn whole as soon as the fill passes its start. With range 20, length 200, size
  // 2 and fill 75, a segment takes 20 pixels, 15 of them coloured; position 5 reaches pixel 50, so
  // segments start at 0, 20 and 40 and the last colour ends at 55.
  for (double start = 0.0; start < fraction * length && start < length; start += segment) {
    const int from = static_cast<int>(std::floor(start));
    const int to = std::min(length, static_cast<int>(std::floor(start + segment)));
    const int barEnd = from + static_cast<int>(std::lround((to - from) * segmentFill_ / 100.0));
    painter.fillRect(Span(area, vertical, from, barEnd), bar);
  }
}
