/*
 * Edits an in-memory list of paths that never grows past maxSize_, so a size of 0 keeps it empty.
 */
#include "program/framework/recent_file_list.h"

namespace fw {

CRecentFileList::CRecentFileList(unsigned maxSize) : maxSize_(maxSize) {}

void CRecentFileList::Add(const QString& path) {
  if (path.isEmpty() || maxSize_ == 0) return;
  files_.removeAll(path);
  files_.prepend(path);
  while (static_cast<unsigned>(files_.size()) > maxSize_) files_.removeLast();
}

void CRecentFileList::Remove(int index) {
  if (index >= 0 && index < files_.size()) files_.removeAt(index);
}

void CRecentFileList::Assign(const QStringList& files) {
  files_.clear();
  for (const QString& path : files) {
    // Empty paths take up no room: with size 2, the input "", a, b, c becomes a, b.
    if (static_cast<unsigned>(files_.size()) >= maxSize_) break;
    if (!path.isEmpty()) files_.append(path);
  }
}

}  // namespace fw
