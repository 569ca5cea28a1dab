// A picture of a window for people to look at: taken only in a run whose environment
// names a folder for the pictures (a run under Xvfb, or the offscreen platform).
#pragma once

#include <QCoreApplication>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <cstdlib>

namespace progtest {

// With `folderVariable` naming a folder, `window` as it shows once the waiting events are
// handled, saved there as `name`.png.
inline void SaveWindowShot(QWidget& window, const char* folderVariable, const QString& name) {
  const char* folder = std::getenv(folderVariable);
  if (folder == nullptr) return;
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  window.grab().save(QString::fromLocal8Bit(folder) + "/" + name + ".png");
}

}  // namespace progtest
