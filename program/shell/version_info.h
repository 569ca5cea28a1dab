// A module's version record read for its texts: the About box shows the descriptions,
// versions and copyright of the language library (which carries the program's version)
// and of the communications library.
#pragma once

#include <memory>
#include <string>

#include "platform/module_version.h"

class CVersionInfo {
 public:
  // Reads the record of the module at `path`; the object stays empty when the module has
  // none (or cannot be loaded).
  void Load(const std::string& path);
  bool IsEmpty() const { return !record_; }

  // The value of a version text by its name: "FileDescription", "FileVersion",
  // "ProductVersion", "ProductName", "CompanyName" or "LegalCopyright". Empty when the
  // object is empty, the name is not one of these or the module gave no text.
  std::string GetString(const std::string& name) const;

 private:
  std::unique_ptr<plat::ModuleVersionRecord> record_;
};
