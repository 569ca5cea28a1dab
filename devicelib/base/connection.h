// The connection of a device handle: how the device is reached (the descriptor), the
// caller's progress callback, the password levels given so far and the last error.
// Every object working for a handle keeps a pointer to its connection and reports
// progress and errors through it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "devicelib/base/error_record.h"
#include "devicelib/base/lib_object.h"
#include "devicelib/base/password_cache.h"
#include "vmapi.h"

// Descriptor kinds.
inline constexpr uint32_t kConnectionDeviceBit = 0x10000000;  // identification applies
inline constexpr uint32_t kConnectionSerial = 0x10000001;
inline constexpr uint32_t kConnectionDataGroup = 0x20000000;
inline constexpr uint32_t kConnectionDetached = 0x20001000;  // closed, or a file operation runs
// Option bits of the active option word.
// The library reads a device's own protected table for itself (a logon reading the user
// table of its device). Raised only around that read and never while the caller's
// progress callback runs; only the device's own user checks look at it, never the
// password levels.
inline constexpr uint32_t kConnectionInternalAccess = 0x0800;
// Connection modes (the kind of connection holder the port layer creates).
inline constexpr uint16_t kConnectionModeSerial = 2;

struct CONNECTION_DESCRIPTOR {
  uint32_t kind = 0;
  uint32_t port = 0;              // 1 = COM1
  uint16_t mode = 0;
  std::vector<uint32_t> order;    // identify order: product types in the low 16 bits
  std::string portText;           // port name for holders that open by name; empty if none

  bool IsDeviceConnection() const { return (kind & kConnectionDeviceBit) != 0; }
  // A device connection needs a port (or a kind that names its own) and a mode.
  bool IsUsable() const;
};

class CConnection : public CLibObject {
 public:
  // The size field of a live connection; a destroyed one holds kDeadSize.
  static constexpr uint32_t kLiveSize = 560;
  static constexpr uint32_t kDeadSize = 0xFFFFFFFF;

  // Registers the connection as live. Throws std::bad_alloc when memory runs out.
  explicit CConnection(intptr_t owner);
  ~CConnection() override;

  uint32_t Size() const { return size_; }
  intptr_t Owner() const { return owner_; }

  VMAPI_PROGRESS_CALLBACK Callback() const { return callback_; }
  intptr_t UserData() const { return userData_; }
  void SetCallback(VMAPI_PROGRESS_CALLBACK callback, intptr_t userData);

  CErrorRecord& Error() { return error_; }
  const CErrorRecord& Error() const { return error_; }
  CONNECTION_DESCRIPTOR& Descriptor() { return descriptor_; }
  const CONNECTION_DESCRIPTOR& Descriptor() const { return descriptor_; }
  CPasswordCache& Passwords() { return passwords_; }

  // Reports progress (codes VMAPI_NOTIFY_*) and asks whether to go on; nonzero means
  // stop. Without a callback, and for code 0, it pumps the host's messages and answers
  // 0. The callback does not see temporary password grants. A connection that has been
  // retired (its handle closed or given a new connection) answers "stop".
  int32_t Notify(uint32_t code, intptr_t value);

  // Takes the connection out of use while its memory must stay (an operation may
  // still be running on it): every later IsBadConnection on it holds.
  void Retire();

  // Two option words, of which bit 0 of the flags makes the second the active one. Code
  // that needs an option for one operation adds it to the active word and restores it
  // afterwards (CConnectionOptionScope).
  uint32_t ActiveOptions() const { return options_[flags_ & 1]; }
  void SetActiveOptions(uint32_t options) { options_[flags_ & 1] = options; }
  void SelectSecondOptions(bool second) {
    flags_ = static_cast<uint16_t>(second ? flags_ | 1 : flags_ & ~1);
  }

 private:
  uint32_t size_ = kLiveSize;
  intptr_t owner_;
  VMAPI_PROGRESS_CALLBACK callback_ = nullptr;
  intptr_t userData_ = 0;
  CErrorRecord error_;
  CONNECTION_DESCRIPTOR descriptor_;
  CPasswordCache passwords_;
  uint32_t options_[2] = {0, 0};
  uint16_t flags_ = 0;
};

// Adds option bits to a connection's active option word for the life of the scope.
class CConnectionOptionScope {
 public:
  CConnectionOptionScope(CConnection* connection, uint32_t bits);
  ~CConnectionOptionScope();
  CConnectionOptionScope(const CConnectionOptionScope&) = delete;
  CConnectionOptionScope& operator=(const CConnectionOptionScope&) = delete;

 private:
  CConnection* connection_;
  uint32_t saved_ = 0;
};

// True for null, for a pointer that is not a live connection, and for a connection
// whose size field is not kLiveSize.
bool IsBadConnection(const CConnection* connection);
