#include "program/shell/program_icon.h"

#include <QFile>

// The pictures are compiled into the shell library; a static library's resources are
// registered by hand.
static void InitProgramIcons() { Q_INIT_RESOURCE(program_icons); }

QIcon ProgramIcon() {
  static bool registered = (InitProgramIcons(), true);
  (void)registered;
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128, 256})
    icon.addFile(QStringLiteral(":/velmora/velmora-%1.png").arg(size), QSize(size, size));
  return icon;
}

QPixmap ProgramPixmap(int size) { return ProgramIcon().pixmap(size, size); }
