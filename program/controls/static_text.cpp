/*
 * Draws three kinds of text widget: an edged text placed by style bits, a blinking label and a
 * button face with a long message. The edged text turns its style into Qt flags once and mirrors
 * them for right-to-left layouts only when painting. The blinking label is driven by a timer whose
 * ticks count through shown and hidden phases, and stopping it leaves it hidden. The button joins
 * its message from consecutive string ids under a byte limit and asks for a height that fits the
 * wrapped result.
 */
#include "program/controls/static_text.h"

#include <QPainter>
#include <QStyle>
#include <QTimerEvent>

#include "program/controls/draw_edge.h"
#include "program/binding/resource_module.h"

namespace {

// The length of the longest prefix of `text` of at most `limit` bytes that ends between
// two characters.
size_t Utf8Prefix(const std::string& text, size_t limit) {
  // Past this test text[limit] exists. It is the first byte to be cut off: if it continues a
  // character, the cut moves back to that character's start. For the bytes 61 C3 A9 and limit 2,
  // A9 is a continuation, so the result is 1.
  if (text.size() <= limit) return text.size();
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return end;
}

}  // namespace

// ---- CStaticText --------------------------------------------------------------------

CStaticText::CStaticText(QWidget* parent) : QWidget(parent), textFlags_(TextFlagsFromStyle(0)) {}

// The first matching bit wins in each direction. 0x2100 gives top, word wrap and left; 0x2800
// gives bottom without word wrap, as the multi-line bit is then not looked at; 0 gives one centred
// line.
int CStaticText::TextFlagsFromStyle(uint32_t style) {
  int flags = 0;
  if ((style & kStyleBottom) != 0) {
    flags |= Qt::AlignBottom;
  } else if ((style & kStyleTop) != 0) {
    flags |= Qt::AlignTop;
  } else if ((style & kStyleMultiLine) != 0) {
    flags |= Qt::AlignTop | Qt::TextWordWrap;
  } else {
    flags |= Qt::AlignVCenter | Qt::TextSingleLine;
  }
  if ((style & (kStyleLeft | kStyleLeftText)) != 0) {
    flags |= Qt::AlignLeft;
  } else if ((style & kStyleRight) != 0) {
    flags |= Qt::AlignRight;
  } else {
    flags |= Qt::AlignHCenter;
  }
  return flags;
}

void CStaticText::SetText(const QString& text) {
  // The limit counts UTF-16 units, and the cut text is also what Text() returns.
  text_ = text.left(kMaxChars);
  updateGeometry();
  update();
}

void CStaticText::SetEdgeStyle(uint32_t style) {
  edge_ = style;
  update();
}

void CStaticText::SetTextStyle(uint32_t style, bool rightToLeft) {
  textFlags_ = TextFlagsFromStyle(style);
  setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
  update();
}

QSize CStaticText::sizeHint() const {
  const QFontMetrics metrics = fontMetrics();
  // Measures the text as a single line, even when the style wraps it.
  return QSize(metrics.horizontalAdvance(text_) + 12, metrics.height() + 8);
}

QSize CStaticText::minimumSizeHint() const { return QSize(fontMetrics().averageCharWidth() * 4, sizeHint().height()); }

void CStaticText::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  EdgeKind kind = EdgeKind::kNone;
  switch (edge_) {
    case kEdgeEtched: kind = EdgeKind::kEtched; break;
    case kEdgeRaised: kind = EdgeKind::kRaised; break;
    case kEdgeSunken: kind = EdgeKind::kSunken; break;
    default: break;
  }
  QRect inside = DrawEdge(painter, rect(), kind, palette());
  painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
  constexpr int kAlignment = Qt::AlignHorizontal_Mask | Qt::AlignVertical_Mask;
  const int flags =
      static_cast<int>(QStyle::visualAlignment(layoutDirection(), Qt::Alignment(textFlags_ & kAlignment))) |
      (textFlags_ & ~kAlignment);
  painter.drawText(inside.adjusted(2, 0, -2, 0), flags, text_);
}

// ---- CFlashStatic -------------------------------------------------------------------

CFlashStatic::CFlashStatic(QWidget* parent) : QLabel(parent) {}

void CFlashStatic::StartFlashing() {
  // A running timer is not restarted, but a second call still shows the text and begins a new
  // count.
  if (!timer_.isActive()) timer_.start(kTickMs, this);
  // The text keeps its room while it blinks, so that what lies below it stays put; once
  // it stops, its room goes.
  KeepRoomWhileHidden(true);
  show();
  // Starts at 1 because the text is already showing. The ticks at 500 and 1,000 ms raise the count
  // to 3, the one at 1,500 hides the text and the one at 2,000 shows it again with count 1.
  ticks_ = 1;
}

void CFlashStatic::StopFlashing() {
  timer_.stop();
  hide();
  KeepRoomWhileHidden(false);
  ticks_ = 0;
}

void CFlashStatic::KeepRoomWhileHidden(bool keep) {
  // sizePolicy() returns a copy, so the changed policy has to be set back to take effect.
  QSizePolicy policy = sizePolicy();
  policy.setRetainSizeWhenHidden(keep);
  setSizePolicy(policy);
}

void CFlashStatic::Tick() {
  if (ticks_ > 2) {
    hide();
    ticks_ = 0;
    return;
  }
  if (ticks_ == 0) show();
  ++ticks_;
}

void CFlashStatic::timerEvent(QTimerEvent* event) {
  // Timers that are not the flashing one are left to QLabel.
  if (event->timerId() == timer_.timerId()) {
    Tick();
    return;
  }
  QLabel::timerEvent(event);
}

// ---- CLocateMessageBtn --------------------------------------------------------------

CLocateMessageBtn::CLocateMessageBtn(QWidget* parent) : QAbstractButton(parent) {}

void CLocateMessageBtn::SetMessageId(uint32_t firstId) {
  std::string message;
  constexpr size_t kLimit = kMaxMessageBytes - 1;
  // String ids end at 0xFFFF, so a larger first id leaves the message empty, as does a first id
  // without text.
  for (uint32_t id = firstId; id <= 0xFFFF; ++id) {
    const std::string part = LoadDisplayString(id);
    if (part.empty()) break;
    message += part;
    if (message.size() >= kLimit) {
      // Cut while still in UTF-8, since the limit counts bytes: 2,040 bytes plus a part of 20 make
      // 2,060, which shrink to 2,047 or slightly less at a character boundary.
      message.resize(Utf8Prefix(message, kLimit));
      break;
    }
  }
  message_ = QString::fromStdString(message);
  updateGeometry();
  update();
}

QSize CLocateMessageBtn::sizeHint() const {
  const QFontMetrics metrics = fontMetrics();
  // Wraps at 360 pixels, a little narrower than the 368 that paintEvent has at the hinted width of
  // 380, so the drawn text should need no more lines than were measured.
  const QRect bounds = metrics.boundingRect(QRect(0, 0, 360, 10000), Qt::TextWordWrap | Qt::AlignCenter, message_);
  return QSize(380, bounds.height() + 20);
}

void CLocateMessageBtn::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Button));
  painter.setPen(palette().color(QPalette::ButtonText));
  painter.drawText(rect().adjusted(6, 4, -6, -4), Qt::AlignCenter | Qt::TextWordWrap, message_);
}
