// Paths of the user-database library: the database path a caller gives, and the
// profiles and audit-log paths the database names. File names are UTF-8 on this
// system, so UTF-16 paths are converted to UTF-8 (not to a Windows code page).
#pragma once

#include <string>
#include <string_view>

namespace userdb {

// Characters of a path, without its NUL.
inline constexpr size_t kMaxPathChars = 259;
// Bytes of an 8-bit path, without its NUL.
inline constexpr size_t kMaxPathBytes = 4095;

// The caller's NUL-terminated UTF-16 path as UTF-8. False for a null path or one with
// no NUL within 260 units (nothing beyond that is read).
bool PathFromCaller(const char16_t* path, std::string& out);
// The same for an 8-bit path (UTF-8 bytes), at most 4,095 bytes.
bool PathFromCallerA(const char* path, std::string& out);

// A path the database names, as UTF-8. A relative one is taken from the database's
// folder, so that what the files name never depends on the caller's working folder.
// An empty path stays empty.
std::string ResolveBesideDatabase(const std::string& databasePath, std::u16string_view stored);

// True when `path` names an existing file that may not be written: no write permission
// bit is set, or this process is refused write access.
bool IsReadOnlyFile(const std::string& path);

}  // namespace userdb
