// Exclusive opens of the user-database files. Callers in different processes are
// serialised only by these opens: a file is held under an exclusive lock while it is
// used, and an open that fails is tried three times with a 300 ms pause after each
// failure. While another caller holds the file, the pause is spent polling for it, so a
// busy file is taken as soon as it is free rather than after a fixed wait; since a call
// holds the profiles file from its load to its end (a password compared and a failure
// counted in one step), a busy file is waited for up to kBusyWaitMs in each attempt, so
// that callers queue behind one another rather than fail.
#pragma once

#include <cstdint>
#include <filesystem>

#include "platform/file_io.h"

namespace userdb {

inline constexpr int kOpenAttempts = 3;
inline constexpr uint32_t kOpenRetryPauseMs = 300;
// How often a file held by another caller is tried again during a pause.
inline constexpr uint32_t kLockPollMs = 2;
// How long one attempt waits for a file that another caller holds.
inline constexpr uint32_t kBusyWaitMs = 10000;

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
