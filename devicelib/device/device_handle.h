// Device handles: creation, the registry of live handles, and the rule that keeps a
// handle's memory alive while a call on it runs.
//
// A progress callback may close the handle it is called for, reset its device or give
// it a new connection, while the operation that called it still uses those objects;
// and the program's worker threads call on handles that its GUI thread may close. So
// every export that works with a handle holds a CApiCall on it:
// - calls on one handle run one thread at a time (a callback re-enters on its thread);
// - while any call or pin is held, closing the handle only takes it out of the registry
//   (every later check on it fails at once), and the objects it drops are kept until the
//   last call on the handle returns, which frees them together with a closed handle. A
//   close from another thread than the running call's never waits and touches nothing
//   that call uses.
#pragma once

#include <cstdint>

#include "vmapi.h"

// Creates and registers a handle (size, version and owner set, everything else 0).
// Null when memory runs out.
DEVICE_HANDLE* CreateDeviceHandle(intptr_t owner);

// True while handle is registered: created and not yet closed.
bool IsLiveDeviceHandle(const DEVICE_HANDLE* handle);

// Takes a live handle out of the registry and frees it with its device, connection
// and item block, at once or, inside a call on the handle, when the outermost call
// returns. Ignores a handle that is not live.
void CloseDeviceHandle(DEVICE_HANDLE* handle);

// Drops the handle's device object (the device field becomes null).
void DropDevice(DEVICE_HANDLE* handle);
// Drops the handle's connection (the connection field becomes null); the connection
// fails IsBadConnection from now on.
void DropConnection(DEVICE_HANDLE* handle);

// Replaces the handle's connection by a new, empty one for the handle's owner (owner,
// when non-null, first replaces the handle's owner). False when memory runs out; the
// handle then has no connection.
bool CreateConnection(DEVICE_HANDLE* handle, const intptr_t* owner = nullptr);

// The handle's connection (may be null).
CConnection* ConnectionOf(const DEVICE_HANDLE* handle);

// Records an error of an export on a handle: into its connection's record when it has
// a valid one (empty context), else into the thread's last-error value with an empty
// library-wide context.
void RecordHandleError(DEVICE_HANDLE* handle, int32_t code, uint32_t extended = 0);

// Holds a call on a handle (see above). Pointers that are not live handles are
// ignored, so an export can open one before it checks the handle. A pin only keeps the
// handle's memory (for the error read-backs, which must not wait for a long call).
class CApiCall {
 public:
  enum class Kind { kCall, kPin };
  explicit CApiCall(DEVICE_HANDLE* handle, Kind kind = Kind::kCall);
  ~CApiCall();
  CApiCall(const CApiCall&) = delete;
  CApiCall& operator=(const CApiCall&) = delete;

 private:
  DEVICE_HANDLE* handle_ = nullptr;  // null when the handle was not live
  bool serialized_ = false;
};
