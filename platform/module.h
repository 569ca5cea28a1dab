// Loading the suite's shared libraries by their Windows-style names.
//
// A module is always looked up beside its loader (the program's folder, or the folder
// of the library that loads another) and opened by absolute path, so that no search
// path of the environment can put a different library in its place.
#pragma once

#include <string>
#include <string_view>

#include "platform/module_version.h"

namespace plat {

// "VMAPI32A.DLL" -> "libVMAPI32A.so": a ".dll" extension (any case) is dropped, "lib"
// and ".so" are added. An empty result means the text is not a plain module name
// (empty, or holding a folder part).
std::string ModuleFileName(std::string_view windowsName);

// The absolute folder of the executable or shared library that holds `address`, without
// a trailing slash; empty when the address belongs to no loaded module.
std::string ModuleFolderOf(const void* address);

// The absolute folder of the running program (from /proc/self/exe); empty on failure.
std::string ExecutableFolder();

enum class ModuleStatus {
  kOk,
  kBadName,     // not a plain module name, or a folder that is not absolute
  kNotFound,    // no such file in the folder
  kLoadFailed,  // the file exists but could not be loaded (see ErrorText)
};

class Module {
 public:
  Module() = default;
  ~Module();
  Module(Module&& other) noexcept;
  Module& operator=(Module&& other) noexcept;
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  // Loads ModuleFileName(windowsName) from `folder` (absolute). A module already held
  // is unloaded first.
  ModuleStatus Load(std::string_view windowsName, const std::string& folder);
  // Loads the file at an absolute path.
  ModuleStatus LoadFile(const std::string& path);
  void Unload();

  bool IsLoaded() const { return handle_ != nullptr; }
  // The absolute path of the loaded file; empty when nothing is loaded.
  const std::string& Path() const { return path_; }

  // The address of an exported symbol; nullptr (and an error text) when it is missing.
  void* Symbol(const char* name);

  // Reads the module's version record. False when the module exports no version
  // function or the record it gives is not of our size; `record` is then zeroed.
  // The text fields of a record read are always NUL-terminated.
  bool ReadVersion(ModuleVersionRecord& record);

  // Why the last call failed (the loader's own message where there is one).
  const std::string& ErrorText() const { return error_; }

 private:
  void* handle_ = nullptr;
  std::string path_;
  std::string error_;
};

// Loads the module at `path`, reads its version record and unloads it.
bool ReadModuleVersion(const std::string& path, ModuleVersionRecord& record);

}  // namespace plat
