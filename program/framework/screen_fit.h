// Keeps a window on its screen: a dialog, sheet or wizard that would be larger than the
// part of the screen that panels leave free is made as large as that part (its contents
// scroll, wrap or shrink) and is moved inside it, so that every button can be reached on
// a small or scaled screen.
#pragma once

#include <QRect>

class QWidget;

namespace fw {

// Before `window` is first shown (or whenever its size was set): no larger than the free
// part of its screen, less the decoration the window manager adds; and, when it is
// already placed, inside that part. Does nothing to a widget that is not a window.
void FitToScreen(QWidget* window);

// `rect` moved (not resized) so that as much of it as fits lies in `room`: its left and
// top edges inside when it is the larger.
QRect KeptInside(QRect rect, const QRect& room);

}  // namespace fw
