// The program's icon at its drawn sizes (the same pictures the desktop entry installs).
#pragma once

#include <QIcon>
#include <QPixmap>

QIcon ProgramIcon();
// The icon's picture closest to `size` pixels, scaled to it.
QPixmap ProgramPixmap(int size);
