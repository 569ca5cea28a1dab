/*
 * Pins down that a NamedMutex is one lock per name, owned by a thread and not by the handle that
 * took it. The test thread holds the lock while OnOtherThread probes it, because a probe from the
 * owner would succeed by re-entry and prove nothing. Each test uses mutex names of its own, so
 * AlreadyExisted and ownership cannot carry over from one test to the next.
 */
#include "platform/named_mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace plat {
namespace {

// Runs fn on another thread and returns its result.
template <typename Fn>
auto OnOtherThread(Fn fn) {
  // get() blocks until fn has finished, so the lambdas may capture the test's locals by reference.
  return std::async(std::launch::async, fn).get();
}

TEST(NamedMutexTest, SameNameSharesOneLock) {
  NamedMutex a("Velmora test lock");
  NamedMutex b("Velmora test lock");
  NamedMutex other("Velmora test lock 2");
  NamedMutex differentCase("velmora test lock");
  EXPECT_FALSE(a.AlreadyExisted());
  EXPECT_TRUE(b.AlreadyExisted());
  EXPECT_FALSE(other.AlreadyExisted());
  EXPECT_FALSE(differentCase.AlreadyExisted());

  ASSERT_TRUE(a.Lock());
  EXPECT_TRUE(b.IsOwnedByCurrentThread());
  EXPECT_FALSE(OnOtherThread([&] { return b.Lock(0); }));
  EXPECT_TRUE(OnOtherThread([&] {
    // Both unlocks run on the thread that locked, since ownership belongs to the thread.
    const bool locked = other.Lock(0) && differentCase.Lock(0);
    other.Unlock();
    differentCase.Unlock();
    return locked;
  }));
  // Given back through the other handle of the same name.
  EXPECT_TRUE(b.Unlock());
  EXPECT_TRUE(OnOtherThread([&] { return a.Lock(0) && a.Unlock(); }));
}

TEST(NamedMutexTest, NameIsFreedWithItsLastHandle) {
  {
    NamedMutex first("Velmora short-lived");
    EXPECT_FALSE(first.AlreadyExisted());
    // Still held, twice, when its last handle goes.
    ASSERT_TRUE(first.Lock());
    ASSERT_TRUE(first.Lock());
  }
  NamedMutex again("Velmora short-lived");
  // False here means the state went with the last handle; had the two levels survived, the probe
  // below would time out.
  EXPECT_FALSE(again.AlreadyExisted());
  EXPECT_TRUE(OnOtherThread([&] { return again.Lock(0) && again.Unlock(); }));
}

TEST(NamedMutexTest, ReentrantForTheOwnerOnly) {
  NamedMutex m("Velmora reentrant");
  ASSERT_TRUE(m.Lock());
  ASSERT_TRUE(m.Lock(0));
  ASSERT_TRUE(m.Lock(10));

  // Another thread can neither take it nor give it back.
  EXPECT_FALSE(OnOtherThread([&] { return m.Lock(0); }));
  EXPECT_FALSE(OnOtherThread([&] { return m.Unlock(); }));

  // Three locks need three unlocks: after two of them one level is left and the probe fails, after
  // the third the lock is free and a fourth is refused.
  EXPECT_TRUE(m.Unlock());
  EXPECT_TRUE(m.Unlock());
  EXPECT_FALSE(OnOtherThread([&] { return m.Lock(0); }));  // one level still held
  EXPECT_TRUE(m.Unlock());
  EXPECT_FALSE(m.Unlock());  // not owned any more
  EXPECT_FALSE(m.IsOwnedByCurrentThread());
  EXPECT_TRUE(OnOtherThread([&] { return m.Lock(0) && m.Unlock(); }));
}

TEST(NamedMutexTest, WaitTimesOutWhileAnotherThreadHoldsIt) {
  NamedMutex m("Velmora timeout");
  ASSERT_TRUE(m.Lock());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(OnOtherThread([&] { return m.Lock(100); }));
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(90));
  m.Unlock();
}

TEST(NamedMutexTest, WaiterGetsTheLockWhenItIsGivenBack) {
  NamedMutex m("Velmora handover");
  ASSERT_TRUE(m.Lock());
  std::atomic<bool> waiting{false};
  std::atomic<bool> released{false};
  auto waiter = std::async(std::launch::async, [&] {
    NamedMutex own("Velmora handover");
    waiting = true;
    const bool locked = own.Lock();
    const bool afterRelease = released.load();
    return locked && afterRelease && own.Unlock();
  });
  while (!waiting) std::this_thread::yield();
  // Set before Unlock, so a waiter that gets the lock must read true; in the other order it could
  // get in and still read false.
  released = true;
  m.Unlock();
  EXPECT_TRUE(waiter.get());
}

TEST(NamedMutexTest, ScopedLock) {
  NamedMutex m("Velmora scoped");
  {
    NamedMutexLock lock(m);
    EXPECT_TRUE(lock.IsLocked());
    EXPECT_TRUE(m.IsOwnedByCurrentThread());
    // A guard that could not lock leaves the owner's lock alone.
    EXPECT_FALSE(OnOtherThread([&] {
      // The failed guard is destroyed on the other thread.
      NamedMutexLock failed(m, 0);
      return failed.IsLocked();
    }));
    EXPECT_TRUE(m.IsOwnedByCurrentThread());
  }
  EXPECT_FALSE(m.IsOwnedByCurrentThread());
  EXPECT_TRUE(OnOtherThread([&] { return m.Lock(0) && m.Unlock(); }));

  NamedMutexLock early(m);
  early.Unlock();
  EXPECT_FALSE(m.IsOwnedByCurrentThread());
}

}  // namespace
}  // namespace plat
