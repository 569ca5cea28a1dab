#include "devicelib/device/device_handle.h"

#include <cstdlib>
#include <mutex>
#include <new>
#include <thread>
#include <unordered_set>
#include <vector>

#include "devicelib/base/connection.h"
#include "devicelib/device/device.h"
#include "devicelib/base/error_reporting.h"

namespace {

// The public record followed by what the library keeps about calls on the handle.
struct HandleBlock : DEVICE_HANDLE {
  unsigned depth = 0;   // calls and pins on the handle now running, on every thread
  bool closed = false;  // closed while a call ran; freed when depth returns to 0
  std::vector<CLibObject*> droppedObjects;
  std::vector<CConnection*> droppedConnections;
  // One thread's calls at a time: a call holds it from start to end (its callbacks
  // re-enter on the same thread). Who holds it, and how deeply, is kept under g_mutex.
  std::recursive_mutex serial;
  std::thread::id holder;
  unsigned holds = 0;
};

std::mutex g_mutex;  // guards the registry and every block's call state

std::unordered_set<const DEVICE_HANDLE*>& LiveHandles() {
  static std::unordered_set<const DEVICE_HANDLE*> live;
  return live;
}

// Only for pointers that are, or were until a running call closed them, registered.
HandleBlock* BlockOf(DEVICE_HANDLE* handle) { return static_cast<HandleBlock*>(handle); }

// Devices go before connections: a device may still refer to its connection.
void DeleteObjects(std::vector<CLibObject*>& objects, std::vector<CConnection*>& connections) {
  for (CLibObject* object : objects) delete object;
  for (CConnection* connection : connections) delete connection;
  objects.clear();
  connections.clear();
}

void FreeBlock(HandleBlock* block) {
  DeleteObjects(block->droppedObjects, block->droppedConnections);
  delete block->device;
  delete block->connection;
  std::free(block->itemBlock);
  std::free(block->itemTime);
  delete block;
}

// Keeps object until the outermost call on the handle returns; false when no call
// runs and it may go now.
template <typename T>
bool KeepWhileInCall(HandleBlock* block, std::vector<T*>& list, T* object) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (block->depth == 0) return false;
  try {
    list.push_back(object);
  } catch (const std::bad_alloc&) {
    // Leaking the object is the safe side: the running call may still use it.
  }
  return true;
}

}  // namespace

DEVICE_HANDLE* CreateDeviceHandle(intptr_t owner) {
  HandleBlock* block = new (std::nothrow) HandleBlock{};
  if (block == nullptr) return nullptr;
  block->size = DEVICE_HANDLE_SIZE64;
  block->version = DEVICE_HANDLE_VERSION;
  block->owner = owner;
  try {
    std::lock_guard<std::mutex> lock(g_mutex);
    LiveHandles().insert(block);
  } catch (const std::bad_alloc&) {
    delete block;
    return nullptr;
  }
  return block;
}

bool IsLiveDeviceHandle(const DEVICE_HANDLE* handle) {
  if (handle == nullptr) return false;
  std::lock_guard<std::mutex> lock(g_mutex);
  return LiveHandles().count(handle) != 0;
}

void CloseDeviceHandle(DEVICE_HANDLE* handle) {
  HandleBlock* block = nullptr;
  bool fromCallback = false;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (handle == nullptr || LiveHandles().erase(handle) == 0) return;
    block = BlockOf(handle);
    fromCallback = block->holds > 0 && block->holder == std::this_thread::get_id();
    if (!fromCallback && block->depth > 0) {
      // A call of another thread still works with the handle's objects: leave them in
      // place (that call sees the handle closed at its next check) and let the last
      // call out free everything.
      block->closed = true;
      return;
    }
    block->closed = fromCallback;
  }
  if (fromCallback) {
    // Called back from inside a call on this thread: the call below still runs with
    // the objects; they go when it returns.
    DropDevice(handle);
    DropConnection(handle);
    return;
  }
  FreeBlock(block);
}

void DropDevice(DEVICE_HANDLE* handle) {
  HandleBlock* block = BlockOf(handle);
  CDevice* device = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    device = handle->device;
    if (device == nullptr) return;
    handle->device = nullptr;
  }
  if (!KeepWhileInCall<CLibObject>(block, block->droppedObjects, device)) delete device;
}

void DropConnection(DEVICE_HANDLE* handle) {
  HandleBlock* block = BlockOf(handle);
  CConnection* connection = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    connection = handle->connection;
    if (connection == nullptr) return;
    handle->connection = nullptr;
  }
  connection->Retire();
  if (!KeepWhileInCall(block, block->droppedConnections, connection)) delete connection;
}

bool CreateConnection(DEVICE_HANDLE* handle, const intptr_t* owner) {
  DropConnection(handle);
  if (owner != nullptr) handle->owner = *owner;
  CConnection* connection = nullptr;
  try {
    connection = new CConnection(handle->owner);
  } catch (const std::bad_alloc&) {
    return false;
  }
  std::lock_guard<std::mutex> lock(g_mutex);
  handle->connection = connection;
  return true;
}

CConnection* ConnectionOf(const DEVICE_HANDLE* handle) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return handle->connection;
}

void RecordHandleError(DEVICE_HANDLE* handle, int32_t code, uint32_t extended) {
  SetError(handle != nullptr ? handle->connection : nullptr, code, extended, nullptr);
}

CApiCall::CApiCall(DEVICE_HANDLE* handle, Kind kind) {
  if (handle == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (LiveHandles().count(handle) == 0) return;
    ++BlockOf(handle)->depth;
  }
  handle_ = handle;
  if (kind == Kind::kPin) return;
  // Waits while another thread's call runs on the handle. The handle cannot be freed
  // meanwhile (it is pinned); if it was closed, the call's own checks find that out.
  HandleBlock* block = BlockOf(handle);
  block->serial.lock();
  std::lock_guard<std::mutex> lock(g_mutex);
  block->holder = std::this_thread::get_id();
  ++block->holds;
  serialized_ = true;
}

CApiCall::~CApiCall() {
  if (handle_ == nullptr) return;
  HandleBlock* block = BlockOf(handle_);
  if (serialized_) {
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      if (--block->holds == 0) block->holder = std::thread::id();
    }
    block->serial.unlock();
  }
  std::vector<CLibObject*> objects;
  std::vector<CConnection*> connections;
  bool freeBlock = false;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (--block->depth != 0) return;
    // The outermost call on the handle ended: nothing it opened stays open for the next.
    if (serialized_ && !block->closed && handle_->device != nullptr) handle_->device->EndCall();
    objects.swap(block->droppedObjects);
    connections.swap(block->droppedConnections);
    freeBlock = block->closed;
  }
  DeleteObjects(objects, connections);
  if (freeBlock) FreeBlock(block);
}
