/*
 * Counts nested Acquire and Release calls so that one port stays open until the last user is done,
 * and builds the holder that a kind asks for. A plain holder has no port, so its Acquire only
 * counts and returns 0. Shutdown frees the port and nothing here makes another, so an Acquire
 * after it also returns 0.
 */
#include "devicelib/transport/connection_holder.h"

#include <new>

#include "devicelib/base/connection.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/transport/lib_serial_port.h"
#include "devicelib/transport/port.h"
#include "vmapi.h"

CConnectionHolder::CConnectionHolder(CConnection* owner, const char* portText) : owner_(owner) {
  if (portText != nullptr) {
    portText_ = portText;
    hasPortText_ = true;
  }
}

CConnectionHolder::~CConnectionHolder() { CConnectionHolder::Shutdown(); }

int CConnectionHolder::Acquire() {
  // The count rises even when the open below fails, so a failed Acquire still needs its Release.
  ++useCount_;
  if (!port_) return 0;
  if (port_->IsOpen()) return 1;
  return port_->Open();
}

CPort* CConnectionHolder::CreatePort() { return nullptr; }

void CConnectionHolder::Shutdown() {
  if (port_) {
    port_->Close();
    port_.reset();
  }
  useCount_ = 0;
  portText_.clear();
  portText_.shrink_to_fit();
  hasPortText_ = false;
}

void CConnectionHolder::Release() {
  if (useCount_ != 0) --useCount_;
  if (useCount_ == 0 && port_) port_->Close();
}

void CConnectionHolder::ReleaseAll() {
  useCount_ = 0;
  if (port_ && port_->IsOpen()) port_->Close();
}

CSerialConnectionHolder::CSerialConnectionHolder(CConnection* owner, const char* portText)
    : CConnectionHolder(owner, portText) {
  // Made here because a virtual call in the base constructor would reach the base CreatePort,
  // which returns null.
  port_.reset(CSerialConnectionHolder::CreatePort());
}

CPort* CSerialConnectionHolder::CreatePort() { return new (std::nothrow) CSerialPort(owner_); }

CConnectionHolder* CreateConnectionHolder(CConnection* connection, uint32_t kind,
                                          const char* portText) {
  if (connection == nullptr) return nullptr;
  try {
    switch (kind) {
      case kHolderPlain: return new CConnectionHolder(connection, portText);
      case kHolderSerial: {
        auto* holder = new CSerialConnectionHolder(connection, portText);
        // CreatePort allocates with nothrow, so running out of memory there leaves a null port
        // instead of throwing.
        if (holder->Port() == nullptr) {
          delete holder;
          return nullptr;
        }
        return holder;
      }
      default:
        SetError(connection, VMAPI_ERR_INTERFACE, 0, nullptr);
        return nullptr;
    }
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
