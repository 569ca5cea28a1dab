#include "platform/named_mutex.h"

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

namespace plat {

struct NamedMutex::Shared {
  std::string name;
  std::timed_mutex mutex;
  // Written only by the owning thread while it holds `mutex`; read by others only to see
  // that they are not the owner.
  std::atomic<std::thread::id> owner{};
  uint32_t depth = 0;
};

namespace {

std::mutex g_registryMutex;
std::map<std::string, std::weak_ptr<NamedMutex::Shared>, std::less<>>& Registry() {
  static auto* registry = new std::map<std::string, std::weak_ptr<NamedMutex::Shared>, std::less<>>;
  return *registry;
}

}  // namespace

NamedMutex::NamedMutex(std::string_view name) {
  std::lock_guard<std::mutex> guard(g_registryMutex);
  auto& registry = Registry();
  auto it = registry.find(name);
  if (it != registry.end()) {
    shared_ = it->second.lock();
    if (shared_) {
      alreadyExisted_ = true;
      return;
    }
  }
  // The last holder of a name takes it out of the registry, unless a new lock of the same
  // name has replaced it there in the meantime.
  shared_ = std::shared_ptr<Shared>(new Shared, [](Shared* s) {
    {
      std::lock_guard<std::mutex> g(g_registryMutex);
      auto& reg = Registry();
      auto found = reg.find(s->name);
      if (found != reg.end() && found->second.expired()) reg.erase(found);
    }
    delete s;
  });
  shared_->name = std::string(name);
  registry[shared_->name] = shared_;
}

NamedMutex::~NamedMutex() {
  // The last handle of a name must not leave its lock held: the lock goes away with it.
  // While other handles remain, a lock held through this one stays held, as the owner may
  // still give it back through them.
  if (shared_.use_count() == 1 && IsOwnedByCurrentThread()) {
    shared_->depth = 1;
    Unlock();
  }
}

const std::string& NamedMutex::Name() const { return shared_->name; }

bool NamedMutex::IsOwnedByCurrentThread() const {
  return shared_->owner.load() == std::this_thread::get_id();
}

bool NamedMutex::Lock(uint32_t timeoutMs) {
  if (IsOwnedByCurrentThread()) {
    ++shared_->depth;
    return true;
  }
  bool locked = false;
  if (timeoutMs == kInfinite) {
    shared_->mutex.lock();
    locked = true;
  } else if (timeoutMs == 0) {
    locked = shared_->mutex.try_lock();
  } else {
    locked = shared_->mutex.try_lock_for(std::chrono::milliseconds(timeoutMs));
  }
  if (!locked) return false;
  shared_->owner.store(std::this_thread::get_id());
  shared_->depth = 1;
  return true;
}

bool NamedMutex::Unlock() {
  if (!IsOwnedByCurrentThread()) return false;
  if (--shared_->depth == 0) {
    shared_->owner.store(std::thread::id{});
    shared_->mutex.unlock();
  }
  return true;
}

}  // namespace plat
