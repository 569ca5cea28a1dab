#include "userdb/exclusive_open.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace userdb {
namespace {

void RealSleep(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::atomic<Sleeper> g_sleeper{nullptr};

// One try. The platform's open makes sure the locked file is still the one the path
// names (a writer that replaced it has released the old one to us).
plat::FileError TryOpen(const std::filesystem::path& path, plat::FileAccess access,
                        plat::FileCreate create, plat::ExclusiveFile& out) {
  return plat::ExclusiveFile::Open(path, access, create, out, plat::LockWait::Fail);
}

}  // namespace

void SetSleeperForTesting(Sleeper sleeper) { g_sleeper.store(sleeper); }

void Sleep(uint32_t ms) {
  const Sleeper sleeper = g_sleeper.load();
  (sleeper != nullptr ? sleeper : RealSleep)(ms);
}

plat::FileError OpenExclusive(const std::filesystem::path& path, plat::FileAccess access,
                              plat::FileCreate create, plat::ExclusiveFile& out) {
  plat::FileError last = plat::FileError::IoError;
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    last = TryOpen(path, access, create, out);
    if (last == plat::FileError::Ok) return last;
    uint32_t waited = 0;
    while (last == plat::FileError::InUse && waited < kBusyWaitMs) {
      Sleep(kLockPollMs);
      waited += kLockPollMs;
      last = TryOpen(path, access, create, out);
      if (last == plat::FileError::Ok) return last;
    }
    if (waited < kOpenRetryPauseMs) Sleep(kOpenRetryPauseMs - waited);
  }
  return last;
}

}  // namespace userdb
