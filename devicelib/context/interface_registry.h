// The interface registry: the names of interfaces callers registered (the port layer
// opens a port by name only for a registered one), and the folder of the interface
// registration file, kept under "Software\Ombrelo\Interface". The file itself is only
// named, never read or written.
#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devicelib/base/lib_object.h"

class CInterfaceList : public CLibObject {
 public:
  // Appends {name, data} (a null data text stays absent); false for an empty name.
  bool Add(std::string_view name, const char* data);
  // True when the name is not empty and a registered name equals it exactly.
  bool IsRegistered(std::string_view name) const;

  // Builds the interface file name once at start; it has no further use.
  void BuildFileName();
  const std::string& FileName() const { return fileName_; }

 private:
  struct Entry {
    std::string name;
    std::optional<std::string> data;
  };
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
  std::string fileName_;
};

// IsRegistered on the library context's list.
bool IsInterfaceRegistered(std::string_view name);

// The folder of the registration file: "RegIFacePath" under "Interface", else the
// default folder.
std::string GetInterfaceFolder();
// "InstallDir" under "Interface", else the settings folder.
std::string GetDefaultInterfaceFolder();
// The folder with "VMIFACE.ifr" appended as it stands: no separator is put in between.
std::string BuildInterfaceFileName();

// Stores `folder` as "RegIFacePath"; true when it reached the store.
bool StoreInterfaceFolder(std::string_view folder);
