#include "program/framework/recent_file_list.h"

#include "platform/registry.h"
#include "program/framework/profile.h"

namespace fw {

namespace {
std::string SectionPath() {
  std::string root = ProfileRootPath();
  return root.empty() ? std::string() : root + "\\Recent File List";
}
std::string EntryName(int index) { return "File" + std::to_string(index + 1); }
}  // namespace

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

void CRecentFileList::ReadList() {
  files_.clear();
  std::string path = SectionPath();
  plat::RegistryKey key;
  if (path.empty() || plat::RegistryKey::Open(plat::RegHive::CurrentUser, path, key) != plat::RegStatus::Ok)
    return;
  for (unsigned i = 0; i < maxSize_; ++i) {
    std::string file;
    if (key.QueryString(EntryName(static_cast<int>(i)), file) == plat::RegStatus::Ok && !file.empty())
      files_.append(QString::fromStdString(file));
  }
}

void CRecentFileList::WriteList() const {
  std::string path = SectionPath();
  plat::RegistryKey key;
  if (path.empty() || plat::RegistryKey::Create(plat::RegHive::CurrentUser, path, key) != plat::RegStatus::Ok)
    return;
  for (unsigned i = 0; i < maxSize_; ++i) {
    std::string name = EntryName(static_cast<int>(i));
    if (static_cast<int>(i) < files_.size())
      key.SetString(name, files_[static_cast<int>(i)].toStdString());
    else
      key.DeleteValue(name);
  }
}

}  // namespace fw
