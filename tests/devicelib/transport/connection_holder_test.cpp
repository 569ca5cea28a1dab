// Connection holders: the kinds the factory makes, and the use count that keeps a COM
// port (a pseudo-terminal of the test device) open across the exchanges of an operation.
#include <gtest/gtest.h>

#include <memory>

#include "devicelib/base/connection.h"
#include "devicelib/transport/connection_holder.h"
#include "devicelib/transport/lib_serial_port.h"
#include "tests/devicelib/support/port_test_support.h"
#include "tests/devices/port_test_device.h"
#include "vmapi.h"

namespace {

using namespace porttest;

// Drives holders through the factory and checks them from outside: the returned pointer, the port
// behind it, the use count and the error left on the owning connection. A serial holder's port
// gets its number and profile first, since the first acquire opens it. A second holder on the same
// number then shows that the port is exclusive until the first one shuts down.
constexpr unsigned kCom = 8;

TEST(ConnectionHolderTest, TheFactoryMakesAHolderOfEachKnownKind) {
  // Kinds 0 and 3 give a null holder and leave VMAPI_ERR_INTERFACE on the connection; the two
  // known kinds leave its code at 0.
  const struct {
    const char* name;
    uint32_t kind;
    bool made;
    bool hasPort;
    int32_t code;
  } cases[] = {
      {"plain", kHolderPlain, true, false, 0},
      {"serial", kHolderSerial, true, true, 0},
      {"none", 0, false, false, VMAPI_ERR_INTERFACE},
      {"unknown", 3, false, false, VMAPI_ERR_INTERFACE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh connection for each row keeps one row's error out of the next. It is declared before
    // the holder, which keeps a pointer to it, so it is destroyed last.
    CConnection connection(0);
    std::unique_ptr<CConnectionHolder> holder(
        CreateConnectionHolder(&connection, c.kind, "COMX"));
    EXPECT_EQ(holder != nullptr, c.made);
    EXPECT_EQ(connection.Error().Code(), c.code);
    EXPECT_STREQ(connection.Error().Context(), "");
    if (!holder) continue;
    EXPECT_EQ(holder->Owner(), &connection);
    EXPECT_STREQ(holder->PortText(), "COMX");
    EXPECT_EQ(holder->Port() != nullptr, c.hasPort);
    if (c.hasPort) {
      EXPECT_NE(dynamic_cast<CSerialPort*>(holder->Port()), nullptr);
      EXPECT_EQ(holder->Port()->Owner(), &connection);
      EXPECT_EQ(holder->Port()->IsOpen(), 0) << "made closed";
    }
  }
  // With no connection there is nowhere to record an error, so null is the only sign of failure,
  // even for a known kind.
  EXPECT_EQ(CreateConnectionHolder(nullptr, kHolderSerial, nullptr), nullptr);
}

TEST(ConnectionHolderTest, ThePortStaysOpenWhileTheHolderIsInUse) {
  StoreProfile(QuickProfile());
  simdev::PortTestDevice device(kCom);
  device.Start();
  CConnection connection(0);
  std::unique_ptr<CConnectionHolder> holder(
      CreateConnectionHolder(&connection, kHolderSerial, nullptr));
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(holder->PortText(), nullptr);
  CPort* port = holder->Port();
  port->SetPortNumber(kCom);
  ASSERT_EQ(port->SelectProfile(kType, 0), 1);

  // The rows share one holder, so their order matters: the count runs 1, 2, 1, 0, 0, 1. A release
  // at 0 must leave the unsigned count at 0 instead of wrapping. The result column is compared for
  // acquire rows only.
  const struct {
    const char* step;
    bool acquire;  // else release
    int result;
    uint32_t count;
    bool open;
  } steps[] = {
      {"first acquire opens", true, 1, 1, true},
      {"second acquire", true, 1, 2, true},
      {"first release", false, 0, 1, true},
      {"last release closes", false, 0, 0, false},
      {"release at 0", false, 0, 0, false},
      {"acquire opens again", true, 1, 1, true},
  };
  for (const auto& s : steps) {
    if (s.acquire) {
      EXPECT_EQ(holder->Acquire(), s.result) << s.step;
    } else {
      holder->Release();
    }
    EXPECT_EQ(holder->UseCount(), s.count) << s.step;
    EXPECT_EQ(port->IsOpen() != 0, s.open) << s.step;
  }

  // While it is held, no other holder can have the port.
  CConnection other(0);
  std::unique_ptr<CConnectionHolder> second(
      CreateConnectionHolder(&other, kHolderSerial, nullptr));
  second->Port()->SetPortNumber(kCom);
  ASSERT_EQ(second->Port()->SelectProfile(kType, 0), 1);
  // The last table row left the first holder at count 1 with its port open, so this acquire fails,
  // and the error lands on the second holder's own connection.
  EXPECT_EQ(second->Acquire(), 0);
  EXPECT_EQ(other.Error().Code(), VMAPI_ERR_PORT_IN_USE);

  // One call ends the use still counted, without a matching release, and Port() gives null
  // afterwards, so the earlier port pointer is not used again.
  holder->Shutdown();
  EXPECT_EQ(holder->Port(), nullptr);
  EXPECT_EQ(holder->UseCount(), 0u);
  EXPECT_EQ(second->Acquire(), 1) << "free once the first holder shut down";
}

TEST(ConnectionHolderTest, APlainHolderCountsUsesButHasNoPortToOpen) {
  CConnection connection(0);
  std::unique_ptr<CConnectionHolder> holder(
      CreateConnectionHolder(&connection, kHolderPlain, nullptr));
  ASSERT_NE(holder, nullptr);
  // The result is 0 because no port was opened, yet the use is counted, so a release is still
  // needed to return to 0.
  EXPECT_EQ(holder->Acquire(), 0);
  EXPECT_EQ(holder->UseCount(), 1u);
  holder->Release();
  EXPECT_EQ(holder->UseCount(), 0u);
}

}  // namespace
