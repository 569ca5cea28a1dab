// The most recently opened files, newest first. The application keeps the list between
// runs (see CWinApp::LoadStdProfileSettings).
#pragma once

#include <QString>
#include <QStringList>

namespace fw {

class CRecentFileList {
 public:
  explicit CRecentFileList(unsigned maxSize);

  int Size() const { return static_cast<int>(files_.size()); }
  unsigned MaxSize() const { return maxSize_; }
  QString At(int index) const { return files_.value(index); }
  const QStringList& Files() const { return files_; }

  // Puts the path first (moving it when listed already; paths compare exactly) and drops
  // the oldest entry beyond the size.
  void Add(const QString& path);
  void Remove(int index);
  // Replaces the list by `files` as far as the size allows (empty paths are dropped).
  void Assign(const QStringList& files);

 private:
  unsigned maxSize_;
  QStringList files_;
};

}  // namespace fw
