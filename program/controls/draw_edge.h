// The edges that the owner-drawn controls draw around themselves.
#pragma once

#include <QRect>

class QPainter;
class QPalette;

enum class EdgeKind { kNone, kEtched, kRaised, kSunken };

// Draws the edge along the inside of `rect`; returns what is left inside it.
QRect DrawEdge(QPainter& painter, const QRect& rect, EdgeKind kind, const QPalette& palette);
