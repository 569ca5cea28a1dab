// Exclusive opens of the user-database files. Callers in different processes are
// serialised only by these opens: a file is held under an exclusive lock while it is
// used, and an open that fails is tried three times with a 300 ms pause after each
// failure. While another caller holds the file, the pause is spent polling for it, so a
// busy file is taken as soon as it is free rather than after a fixed wait.
#pragma once

#include <cstdint>
#include <filesystem>

#include "platform/file_io.h"

namespace userdb {

inline constexpr int kOpenAttempts = 3;
inline constexpr uint32_t kOpenRetryPauseMs = 300;
// How often a file held by another caller is tried again during a pause.
inline constexpr uint32_t kLockPollMs = 10;

// Waits the given milliseconds. Tests install one that only records the waits.
using Sleeper = void (*)(uint32_t ms);
// nullptr puts the real sleeper back.
void SetSleeperForTesting(Sleeper sleeper);
void Sleep(uint32_t ms);

// Opens `path` for exclusive use with the retries above. The lock is taken on the file
// the path names when the lock is granted: a file that was replaced while we waited for
// its lock is opened again. Returns the last failure when every attempt failed.
plat::FileError OpenExclusive(const std::filesystem::path& path, plat::FileAccess access,
                              plat::FileCreate create, plat::ExclusiveFile& out);

}  // namespace userdb
