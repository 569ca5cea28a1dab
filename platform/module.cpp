/*
 * Turns Windows-style library names into absolute paths of .so files, opens them through the
 * dynamic loader and holds the handle. Load builds a path from folder and name and hands it to
 * LoadFile, which does the checks and the dlopen; Symbol, and ReadVersion through it, work on the
 * handle this leaves behind. handle_ and path_ are set together on success and reset together by
 * Unload, which runs on destruction, on move assignment and before a new load. A failure leaves
 * its text in error_, but not every success clears it, so read it right after a failed call.
 */
#include "platform/module.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

namespace plat {

namespace {

// Folds A to Z by hand, so the answer does not depend on the locale.
bool EndsWithDll(std::string_view name) {
  constexpr std::string_view kExtension = ".dll";
  if (name.size() < kExtension.size()) return false;
  std::string_view tail = name.substr(name.size() - kExtension.size());
  for (std::size_t i = 0; i < tail.size(); ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kExtension[i]) return false;
  }
  return true;
}

// canonical() follows symbolic links, so this is the folder of the real file, not of a link to it,
// and the file must exist.
std::string FolderOfFile(const std::filesystem::path& file) {
  std::error_code ec;
  std::filesystem::path canonical = std::filesystem::canonical(file, ec);
  if (ec) return {};
  return canonical.parent_path().string();
}

// dlerror() hands out its message once and then forgets it, so call this a single time per
// failure.
std::string LastLoaderError(const char* fallback) {
  const char* text = dlerror();
  return text != nullptr ? std::string(text) : std::string(fallback);
}

}  // namespace

std::string ModuleFileName(std::string_view windowsName) {
  // Drops one extension: "A.dll.dll" gives "libA.dll.so", while ".dll" alone becomes empty and is
  // refused next.
  if (EndsWithDll(windowsName)) windowsName.remove_suffix(4);
  if (windowsName.empty()) return {};
  for (char c : windowsName) {
    // A folder part would let the name reach outside the loader's folder.
    if (c == '/' || c == '\\' || c == ':' || c == '\0') return {};
  }
  if (windowsName == "." || windowsName == "..") return {};
  std::string file = "lib";
  file.append(windowsName);
  file.append(".so");
  return file;
}

std::string ModuleFolderOf(const void* address) {
  Dl_info info{};
  link_map* map = nullptr;
  // RTLD_DL_LINKMAP asks for the loader's own entry, whose l_name is the path the file was loaded
  // from.
  if (dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0) return {};
  // The main program's entry has no name of its own (the loader reports argv[0] in its
  // place, which may be relative to a folder we have since left).
  if (map == nullptr || map->l_name == nullptr || map->l_name[0] == '\0') return ExecutableFolder();
  return FolderOfFile(map->l_name);
}

std::string ExecutableFolder() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || !exe.is_absolute()) return {};
  return exe.parent_path().string();
}

Module::~Module() { Unload(); }

Module::Module(Module&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      path_(std::move(other.path_)),
      error_(std::move(other.error_)) {
  // A moved-from string has unspecified content; clearing it keeps Path() empty for an object that
  // holds nothing.
  other.path_.clear();
}

Module& Module::operator=(Module&& other) noexcept {
  if (this != &other) {
    // The module held so far must be closed before its handle is overwritten, or it could never be
    // closed.
    Unload();
    handle_ = std::exchange(other.handle_, nullptr);
    path_ = std::move(other.path_);
    error_ = std::move(other.error_);
    other.path_.clear();
  }
  return *this;
}

ModuleStatus Module::Load(std::string_view windowsName, const std::string& folder) {
  Unload();
  std::string file = ModuleFileName(windowsName);
  if (file.empty()) {
    error_ = "not a module name: \"" + std::string(windowsName) + "\"";
    return ModuleStatus::kBadName;
  }
  if (folder.empty() || folder.front() != '/') {
    error_ = "module folder is not absolute: \"" + folder + "\"";
    return ModuleStatus::kBadName;
  }
  std::string path = folder;
  // "/opt/app" with "A.DLL" gives "/opt/app/libA.so"; a folder of "/" gets no second slash.
  if (path.back() != '/') path += '/';
  path += file;
  return LoadFile(path);
}

ModuleStatus Module::LoadFile(const std::string& path) {
  Unload();
  // A path with a slash is never searched for; insisting on an absolute one also keeps
  // the result independent of the current folder.
  if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) {
    error_ = "module path is not absolute: \"" + path + "\"";
    return ModuleStatus::kBadName;
  }
  struct stat st {};
  // Checked ahead of dlopen so that a missing file is told apart from one that fails to load. stat
  // follows links, so a link to a regular file passes.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    error_ = "module not found: " + path;
    return ModuleStatus::kNotFound;
  }
  // Discards any older message, so that the text read after a failure belongs to this dlopen.
  dlerror();
  // RTLD_NOW makes an unresolved function fail here instead of at its first call; RTLD_LOCAL keeps
  // the module's symbols from resolving references of libraries loaded later.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    error_ = LastLoaderError("module could not be loaded");
    return ModuleStatus::kLoadFailed;
  }
  handle_ = handle;
  path_ = path;
  error_.clear();
  return ModuleStatus::kOk;
}

// May be called repeatedly. Addresses obtained from Symbol must not be used afterwards, as dlclose
// may unmap the code. error_ is left as it was.
void Module::Unload() {
  if (handle_ != nullptr) {
    dlclose(handle_);
    handle_ = nullptr;
  }
  path_.clear();
}

void* Module::Symbol(const char* name) {
  if (handle_ == nullptr) {
    error_ = "no module loaded";
    return nullptr;
  }
  if (name == nullptr || name[0] == '\0') {
    error_ = "no symbol name";
    return nullptr;
  }
  dlerror();
  void* address = dlsym(handle_, name);
  // A symbol whose address is null also counts as missing; dlerror() then has no message and the
  // fallback text is used.
  if (address == nullptr) {
    error_ = LastLoaderError("symbol not found");
    return nullptr;
  }
  return address;
}

bool Module::ReadVersion(ModuleVersionRecord& record) {
  // Zeroed first, so each failing return below leaves the caller a zeroed record.
  std::memset(&record, 0, sizeof record);
  auto function = reinterpret_cast<ModuleVersionFunction>(Symbol(kModuleVersionSymbol));
  if (function == nullptr) return false;
  // The module fills a local record, so a refused answer never reaches the caller.
  ModuleVersionRecord read{};
  read.size = sizeof read;
  if (function(&read) == 0 || read.size != sizeof read) {
    error_ = "module version record of another size: " + path_;
    return false;
  }
  // The last byte of each text is forced to NUL, so a module that filled a field completely cannot
  // make readers run past it.
  read.company[sizeof read.company - 1] = '\0';
  read.product[sizeof read.product - 1] = '\0';
  read.description[sizeof read.description - 1] = '\0';
  read.copyright[sizeof read.copyright - 1] = '\0';
  record = read;
  return true;
}

bool ReadModuleVersion(const std::string& path, ModuleVersionRecord& record) {
  // The destructor unloads the module on return; the record stays valid because it holds plain
  // bytes and no pointers into the library.
  Module module;
  if (module.LoadFile(path) != ModuleStatus::kOk) {
    std::memset(&record, 0, sizeof record);
    return false;
  }
  return module.ReadVersion(record);
}

}  // namespace plat
