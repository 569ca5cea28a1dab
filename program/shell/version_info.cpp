/*
 * Loads a module's version record through the platform layer and answers lookups by name from it;
 * before a successful Load each lookup gives an empty text.
 */
#include "program/shell/version_info.h"

#include "platform/module.h"

namespace {

std::string NumberText(const plat::ModuleVersionNumber& v) {
  return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.build);
}

}  // namespace

void CVersionInfo::Load(const std::string& path) {
  // Cleared first, so a failed load cannot leave the previous module's texts behind.
  record_.reset();
  auto record = std::make_unique<plat::ModuleVersionRecord>();
  if (path.empty() || !plat::ReadModuleVersion(path, *record)) return;
  record_ = std::move(record);
}

std::string CVersionInfo::GetString(const std::string& name) const {
  if (!record_) return {};
  // Names must match exactly, including case.
  if (name == "FileDescription") return record_->description;
  if (name == "FileVersion") return NumberText(record_->fileVersion);
  if (name == "ProductVersion") return NumberText(record_->productVersion);
  if (name == "ProductName") return record_->product;
  if (name == "CompanyName") return record_->company;
  if (name == "LegalCopyright") return record_->copyright;
  return {};
}
