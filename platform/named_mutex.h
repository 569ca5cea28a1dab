// Named mutexes within the process: every NamedMutex made with the same name shares one
// lock. The lock is re-entrant for the thread that owns it (each Lock needs its Unlock)
// and can be waited for with a timeout.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace plat {

class NamedMutex {
 public:
  // Wait without a time limit.
  static constexpr uint32_t kInfinite = 0xFFFFFFFF;

  // Opens the lock of that name, creating it when no NamedMutex holds it now. Names are
  // compared exactly. The lock lives as long as some NamedMutex of its name does; the last
  // one must not be destroyed while another thread holds the lock.
  explicit NamedMutex(std::string_view name);
  ~NamedMutex();
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  const std::string& Name() const;
  // True when the lock existed already when this object was made.
  bool AlreadyExisted() const { return alreadyExisted_; }

  // Takes the lock, waiting at most timeoutMs (0: only try; kInfinite: no limit). False on
  // timeout. Succeeds at once for the thread that already owns it.
  bool Lock(uint32_t timeoutMs = kInfinite);
  // Gives back one Lock; false (nothing changed) when the calling thread does not own it.
  bool Unlock();
  // True when the calling thread owns the lock.
  bool IsOwnedByCurrentThread() const;

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
  bool alreadyExisted_ = false;
};

// Holds one Lock of a NamedMutex for a scope.
class NamedMutexLock {
 public:
  explicit NamedMutexLock(NamedMutex& mutex, uint32_t timeoutMs = NamedMutex::kInfinite)
      : mutex_(mutex), locked_(mutex.Lock(timeoutMs)) {}
  ~NamedMutexLock() {
    if (locked_) mutex_.Unlock();
  }
  NamedMutexLock(const NamedMutexLock&) = delete;
  NamedMutexLock& operator=(const NamedMutexLock&) = delete;

  bool IsLocked() const { return locked_; }
  // Gives the lock back before the end of the scope.
  void Unlock() {
    if (locked_) mutex_.Unlock();
    locked_ = false;
  }

 private:
  NamedMutex& mutex_;
  bool locked_;
};

}  // namespace plat
