/*
 * Draws an edge two pixels wide and returns the rectangle inside it, so 100 by 20 leaves 96 by 16,
 * while kNone draws nothing and returns the rectangle unchanged.
 */
#include "program/controls/draw_edge.h"

#include <QPainter>
#include <QPalette>
#include <qdrawutil.h>

QRect DrawEdge(QPainter& painter, const QRect& rect, EdgeKind kind, const QPalette& palette) {
  switch (kind) {
    case EdgeKind::kEtched:
      qDrawShadeRect(&painter, rect, palette, true, 1, 0);
      return rect.adjusted(2, 2, -2, -2);
    case EdgeKind::kRaised:
      qDrawWinPanel(&painter, rect, palette, false);
      return rect.adjusted(2, 2, -2, -2);
    case EdgeKind::kSunken:
      qDrawWinPanel(&painter, rect, palette, true);
      return rect.adjusted(2, 2, -2, -2);
    case EdgeKind::kNone:
      break;
  }
  return rect;
}
