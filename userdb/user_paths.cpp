/*
 * Turns paths from callers and from the database into UTF-8 strings and tests whether a file
 * refuses writing; the functions share no state, and a refused path leaves `out` untouched.
 */
#include "userdb/user_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/text_codec.h"

namespace userdb {

bool PathFromCaller(const char16_t* path, std::string& out) {
  if (path == nullptr) return false;
  size_t n = 0;
  while (n <= kMaxPathChars && path[n] != u'\0') ++n;
  // A 259-character path stops at its NUL with n = 259 and passes; n = 260 means units 0 to 259
  // held none.
  if (n > kMaxPathChars) return false;
  out = plat::Utf16ToUtf8(std::u16string_view(path, n));
  return true;
}

bool PathFromCallerA(const char* path, std::string& out) {
  if (path == nullptr) return false;
  size_t n = 0;
  while (n <= kMaxPathBytes && path[n] != '\0') ++n;
  if (n > kMaxPathBytes) return false;
  out.assign(path, n);
  return true;
}

std::string ResolveBesideDatabase(const std::string& databasePath, std::u16string_view stored) {
  // The path ends at a NUL, as it ends for every reader of the file.
  stored = stored.substr(0, stored.find(u'\0'));
  if (stored.empty()) return {};
  const std::filesystem::path named(plat::Utf16ToUtf8(stored));
  if (named.is_absolute()) return named.string();
  return (std::filesystem::path(databasePath).parent_path() / named).string();
}

bool IsReadOnlyFile(const std::string& path) {
  if (path.empty()) return false;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  // The mode bits count separately because access() can grant a privileged process writing to a
  // 0444 file.
  return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path.c_str(), W_OK) != 0;
}

}  // namespace userdb
