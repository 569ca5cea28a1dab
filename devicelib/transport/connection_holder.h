// The holder of a device object's port. Its use count keeps the port open across the
// exchanges of one operation: the first Acquire opens it, the last Release closes it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "devicelib/base/lib_object.h"

class CConnection;
class CPort;

// Kinds of holder (the connection descriptor's mode).
inline constexpr uint32_t kHolderPlain = 1;   // no port: a device rebuilt from a data file
inline constexpr uint32_t kHolderSerial = 2;  // a COM port

class CConnectionHolder : public CLibObject {
 public:
  // portText: a port name for holders that open by name; null for none.
  CConnectionHolder(CConnection* owner, const char* portText);
  // Shuts down.
  ~CConnectionHolder() override;

  // Raises the use count. 0 without a port, 1 when the port is open, else the result
  // of opening it.
  virtual int Acquire();
  // A new port for this holder, or null for a holder without one.
  virtual CPort* CreatePort();
  // Closes and frees the port, sets the use count to 0 and forgets the port text.
  virtual void Shutdown();

  // Lowers the use count (not below 0); closes the port when it reaches 0.
  void Release();
  // Closes the port whatever the use count: the call that used it ended.
  void ReleaseAll();

  CConnection* Owner() const { return owner_; }
  CPort* Port() const { return port_.get(); }
  uint32_t UseCount() const { return useCount_; }
  // Null when the holder has no port text.
  const char* PortText() const { return hasPortText_ ? portText_.c_str() : nullptr; }

 protected:
  CConnection* owner_;
  std::string portText_;
  bool hasPortText_ = false;
  std::unique_ptr<CPort> port_;
  uint32_t useCount_ = 0;
};

// A holder with a serial port for its owner connection, made closed.
class CSerialConnectionHolder : public CConnectionHolder {
 public:
  CSerialConnectionHolder(CConnection* owner, const char* portText);
  CPort* CreatePort() override;
};

// A holder of the kind (kHolderPlain or kHolderSerial) for a connection. Null without
// a connection or when memory runs out; any other kind is VMAPI_ERR_INTERFACE on the
// connection and null.
CConnectionHolder* CreateConnectionHolder(CConnection* connection, uint32_t kind,
                                          const char* portText);
