#include "devicelib/base/connection.h"

#include <mutex>
#include <unordered_set>

#include "devicelib/base/message_pump.h"

namespace {

// Live connections: validity is a lookup here, never a probe of the memory.
std::mutex g_liveMutex;
std::unordered_set<const CConnection*>& LiveConnections() {
  static std::unordered_set<const CConnection*> live;
  return live;
}

bool IsRegistered(const CConnection* connection) {
  std::lock_guard<std::mutex> lock(g_liveMutex);
  return LiveConnections().count(connection) != 0;
}

}  // namespace

bool CONNECTION_DESCRIPTOR::IsUsable() const {
  if (!IsDeviceConnection()) return true;
  return ((kind & 0xC) != 0 || port != 0) && mode != 0;
}

CConnection::CConnection(intptr_t owner) : owner_(owner) {
  std::lock_guard<std::mutex> lock(g_liveMutex);
  LiveConnections().insert(this);
}

CConnection::~CConnection() { Retire(); }

void CConnection::Retire() {
  {
    std::lock_guard<std::mutex> lock(g_liveMutex);
    LiveConnections().erase(this);
  }
  size_ = kDeadSize;
}

void CConnection::SetCallback(VMAPI_PROGRESS_CALLBACK callback, intptr_t userData) {
  callback_ = callback;
  userData_ = userData;
}

int32_t CConnection::Notify(uint32_t code, intptr_t value) {
  if (IsBadConnection(this)) return 1;
  if (callback_ == nullptr || code == VMAPI_NOTIFY_PUMP) {
    PumpMessages();
    return 0;
  }
  // Library calls the callback makes on this connection must not ride on a grant
  // that belongs to the operation it interrupts.
  bool temporary = passwords_.TemporaryActive();
  passwords_.SetTemporaryActive(false);
  // Nor on the library's access to a device's own tables.
  const uint32_t options = ActiveOptions();
  SetActiveOptions(options & ~kConnectionInternalAccess);
  int32_t answer = callback_(code, value, userData_);
  SetActiveOptions((ActiveOptions() & ~kConnectionInternalAccess) |
                   (options & kConnectionInternalAccess));
  passwords_.SetTemporaryActive(temporary);
  // The callback may have closed the handle or replaced its connection: the operation
  // it interrupted has nothing left to work for.
  if (IsBadConnection(this)) return 1;
  return answer;
}

bool IsBadConnection(const CConnection* connection) {
  if (connection == nullptr || !IsRegistered(connection)) return true;
  return connection->Size() != CConnection::kLiveSize;
}

CConnectionOptionScope::CConnectionOptionScope(CConnection* connection, uint32_t bits)
    : connection_(IsBadConnection(connection) ? nullptr : connection) {
  if (connection_ == nullptr) return;
  saved_ = connection_->ActiveOptions();
  connection_->SetActiveOptions(saved_ | bits);
}

CConnectionOptionScope::~CConnectionOptionScope() {
  if (connection_ != nullptr && !IsBadConnection(connection_)) connection_->SetActiveOptions(saved_);
}
