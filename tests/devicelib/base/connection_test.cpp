// Connections: set-up exports, notifications and cancellation, and the device check.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <vector>

#include "devicelib/base/connection.h"
#include "devicelib/device/device_handle.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/device/handle_checks.h"
#include "devicelib/context/library_context.h"
#include "devicelib/base/message_pump.h"
#include "tests/devicelib/support/fake_device.h"
#include "vmapi.h"

namespace {

// One notification as the callback received it. The value is pointer-sized because some codes pass
// an address.
struct Call {
  uint32_t code;
  intptr_t value;
};

// Gives each test a new handle that has no connection yet, so a test sets one up first unless its
// absence is the point. The message pump is registered without a handle and would outlast the
// test, which is why TearDown removes it as well.
class ConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    handle_ = Velmora_CreateDeviceEx(3);
    ASSERT_NE(handle_, nullptr);
  }
  void TearDown() override {
    Velmora_CloseDevice(handle_);
    Velmora_SetMessagePump(nullptr);
  }

  // A callback that records what it is told and answers `answer` for code `stopOn`.
  CallbackAction Recorder(uint32_t stopOn = 0xFFFF, int32_t answer = 1) {
    // Records the call before choosing the answer, so a call that cancels is counted too. With the
    // default arguments the answer is 0 for each code but 0xFFFF.
    return [this, stopOn, answer](uint32_t code, intptr_t value) {
      calls_.push_back({code, value});
      return code == stopOn ? answer : 0;
    };
  }

  DEVICE_HANDLE* handle_ = nullptr;
  std::vector<Call> calls_;
};

// The pump takes no arguments, so its count has to be global, and tests set it to 0 before they
// use it. A plain int is enough because CountingPump is registered and run on the test's own
// thread.
int g_pumps = 0;
void VMAPI_CALL CountingPump() { ++g_pumps; }

TEST_F(ConnectionTest, NotifyPassesCodesValuesAndUserDataAndReturnsTheAnswer) {
  CallbackAction action = [this](uint32_t code, intptr_t value) {
    calls_.push_back({code, value});
    // An answer of 7 rather than 1 shows that Notify hands back the callback's own number and does
    // not reduce it to yes or no.
    return code == VMAPI_NOTIFY_TRANSFER ? 7 : 0;
  };
  ASSERT_EQ(Velmora_InitCallback(handle_, ForwardingCallback, ActionData(action)), 1);
  Velmora_SetMessagePump(CountingPump);
  g_pumps = 0;
  // Registering the callback is enough to give the handle a connection; no port has been set up at
  // this point.
  CConnection* connection = handle_->connection;

  // A pointer-sized value must arrive whole.
  const intptr_t address = reinterpret_cast<intptr_t>(&calls_);
  struct Case {
    uint32_t code;
    intptr_t value;
    int32_t answer;
    bool reachesCallback;
  };
  const Case cases[] = {
      {VMAPI_NOTIFY_PUMP, 0, 0, false},
      {VMAPI_NOTIFY_SENDING, 0, 0, true},
      {VMAPI_NOTIFY_RETRY, 3, 0, true},
      {VMAPI_NOTIFY_STEP, 1, 0, true},
      {VMAPI_NOTIFY_TRANSFER, 512, 7, true},
      {VMAPI_NOTIFY_START, 75, 0, true},
      {VMAPI_NOTIFY_STATISTICS, address, 0, true},
  };
  for (const Case& c : cases) {
    calls_.clear();
    // Taken anew for each row, so the check counts the pump calls of that row alone: one for the
    // pump code, none for codes that go to the callback.
    int pumpsBefore = g_pumps;
    EXPECT_EQ(connection->Notify(c.code, c.value), c.answer) << c.code;
    if (c.reachesCallback) {
      ASSERT_EQ(calls_.size(), 1u) << c.code;
      EXPECT_EQ(calls_[0].code, c.code);
      EXPECT_EQ(calls_[0].value, c.value);
      EXPECT_EQ(g_pumps, pumpsBefore) << c.code;
    } else {
      EXPECT_TRUE(calls_.empty()) << c.code;
      EXPECT_EQ(g_pumps, pumpsBefore + 1) << "code 0 pumps the host's messages";
    }
  }
}

TEST_F(ConnectionTest, WithoutCallbackNotifyPumpsAndNeverStops) {
  ASSERT_EQ(Velmora_InitSerialConnection(handle_, 1, nullptr, 0), 1);
  Velmora_SetMessagePump(CountingPump);
  g_pumps = 0;
  // With no callback to ask, each code pumps once and answers 0, even 0x1000, which makes seven
  // pump calls for seven codes. With a callback, only code 0 pumps.
  for (uint32_t code : {0u, 1u, 2u, 3u, 4u, 5u, 0x1000u}) {
    EXPECT_EQ(handle_->connection->Notify(code, 1), 0) << code;
  }
  EXPECT_EQ(g_pumps, 7);
}

TEST_F(ConnectionTest, CallbackDoesNotSeeTemporaryGrants) {
  CConnection* connection = nullptr;
  // Starts as true so that a callback that is not reached fails the test. The connection pointer
  // above is captured by reference because it exists only after Velmora_InitCallback; it must be
  // set before Notify, since the callback reads through it.
  bool activeInside = true;
  CallbackAction action = [&](uint32_t, intptr_t) {
    activeInside = connection->Passwords().TemporaryActive();
    return 0;
  };
  ASSERT_EQ(Velmora_InitCallback(handle_, ForwardingCallback, ActionData(action)), 1);
  connection = handle_->connection;
  connection->Passwords().Grant(0xFFFF, "A", 4);
  connection->Notify(VMAPI_NOTIFY_STEP, 1);
  // The grant is hidden only while the callback runs: the same query gives false inside it and
  // true again once Notify has returned.
  EXPECT_FALSE(activeInside);
  EXPECT_TRUE(connection->Passwords().TemporaryActive());
}

TEST_F(ConnectionTest, SerialConnectionKeepsEarlierCallbackAndOrderButNotPasswords) {
  CallbackAction first = Recorder();
  // Reports a failure if it is ever called, which would mean that the arguments of the serial
  // set-up had replaced the callback already registered.
  CallbackAction second = [](uint32_t, intptr_t) { ADD_FAILURE() << "second callback used"; return 0; };
  ASSERT_EQ(Velmora_InitCallback(handle_, ForwardingCallback, ActionData(first)), 1);
  const uint32_t order[] = {4, 3, 0x10001};
  ASSERT_EQ(Velmora_SetIdentifyOrder(handle_, order, 3), 1);
  // The password state and the error are planted here so that the empty cache and the code 0
  // further down show that neither is carried into the serial connection.
  ASSERT_EQ(Velmora_SetPasswordState(handle_, 1, 1), 1);
  SetError(handle_->connection, VMAPI_ERR_NO_RESPONSE, 0, "COM1");

  // The port number has bits set above the low 16 on purpose: 0x00050007 & 0xFFFF = 7.
  ASSERT_EQ(Velmora_InitSerialConnection(handle_, 0x00050007, ForwardingCallback,
                                         ActionData(second)), 1);
  CConnection* connection = handle_->connection;
  const CONNECTION_DESCRIPTOR& descriptor = connection->Descriptor();
  EXPECT_EQ(descriptor.kind, kConnectionSerial);
  EXPECT_EQ(descriptor.port, 7u);  // low 16 bits
  EXPECT_EQ(descriptor.mode, kConnectionModeSerial);
  EXPECT_EQ(descriptor.order, (std::vector<uint32_t>{4, 3, 0x10001}));
  EXPECT_TRUE(descriptor.portText.empty());
  EXPECT_EQ(connection->Owner(), 3);
  EXPECT_TRUE(connection->Passwords().Entries().empty());
  EXPECT_EQ(Velmora_GetLastError(handle_), 0);

  connection->Notify(VMAPI_NOTIFY_STEP, 1);
  EXPECT_EQ(calls_.size(), 1u);  // the first callback still answers
}

// Counterpart of the test before: with no callback registered earlier, the ones passed to the
// serial set-up are used.
TEST_F(ConnectionTest, SerialConnectionWithoutEarlierConnectionTakesTheArguments) {
  CallbackAction action = Recorder();
  ASSERT_EQ(Velmora_InitSerialConnection(handle_, 2, ForwardingCallback, ActionData(action)), 1);
  EXPECT_EQ(handle_->connection->Callback(), &ForwardingCallback);
  EXPECT_EQ(handle_->connection->UserData(), ActionData(action));
}

TEST_F(ConnectionTest, PortZeroGivesAConnectionThatDeviceFunctionsRefuse) {
  EXPECT_EQ(Velmora_InitSerialConnection(handle_, 0, nullptr, 0), 0);
  // The set-up fails but still leaves a connection object on the handle, so a non-null connection
  // does not prove that the handle can be used.
  ASSERT_NE(handle_->connection, nullptr);
  // Cleared first, so the code read afterwards can only come from this check.
  SetThreadLastError(0);
  EXPECT_EQ(CheckDeviceHandle(handle_), nullptr);
  EXPECT_EQ(GetThreadLastError(), VMAPI_ERR_INVALID_HANDLE);
}

TEST_F(ConnectionTest, IdentifyOrderIsCopiedAndReplaced) {
  // The fourth entry lies beyond the count of 3 passed below and must not turn up in the stored
  // order.
  std::vector<uint32_t> list = {4, 3, 2, 99};
  ASSERT_EQ(Velmora_SetIdentifyOrder(handle_, list.data(), 3), 1);
  list[0] = 77;  // the library keeps its own copy
  EXPECT_EQ(handle_->connection->Descriptor().order, (std::vector<uint32_t>{4, 3, 2}));
  const uint32_t other[] = {10};
  ASSERT_EQ(Velmora_SetIdentifyOrder(handle_, other, 1), 1);
  EXPECT_EQ(handle_->connection->Descriptor().order, (std::vector<uint32_t>{10}));
  ASSERT_EQ(Velmora_SetIdentifyOrder(handle_, other, 0), 1);
  EXPECT_TRUE(handle_->connection->Descriptor().order.empty());
  ASSERT_EQ(Velmora_SetIdentifyOrder(handle_, other, 1), 1);
  // A null list empties the order whatever the count says, just as a count of 0 does with a valid
  // list.
  ASSERT_EQ(Velmora_SetIdentifyOrder(handle_, nullptr, 5), 1);
  EXPECT_TRUE(handle_->connection->Descriptor().order.empty());
  // More entries than the order can count is refused without touching the order.
  ASSERT_EQ(Velmora_SetIdentifyOrder(handle_, other, 1), 1);
  // The count is one more than 16 bits can hold, while the array has a single element, so it must
  // be refused before the list is read.
  EXPECT_EQ(Velmora_SetIdentifyOrder(handle_, other, 0x10000), 0);
  EXPECT_EQ(Velmora_GetLastError(handle_), VMAPI_ERR_PARAMETER);
  EXPECT_EQ(handle_->connection->Descriptor().order, (std::vector<uint32_t>{10}));
}

TEST_F(ConnectionTest, PasswordStateReachesTheFirstEntry) {
  SetThreadLastError(0);
  EXPECT_EQ(Velmora_SetPasswordState(handle_, 1, 1), 0);  // no connection yet
  EXPECT_EQ(GetThreadLastError(), VMAPI_ERR_PARAMETER);

  ASSERT_EQ(Velmora_InitSerialConnection(handle_, 1, nullptr, 0), 1);
  CPasswordCache& cache = handle_->connection->Passwords();
  cache.Add(1, "SERIAL", 4);
  cache.Add(2, "OTHER", 4);
  // Switching 4 on adds it to the first entry: 1 | 4 = 5. Switching 5 off clears both bits, and an
  // entry without levels is removed, so OTHER moves to the front; switching 2 off then removes
  // that one as well.
  EXPECT_EQ(Velmora_SetPasswordState(handle_, 4, 1), 1);
  EXPECT_EQ(cache.Entries()[0].levels, 5u);
  EXPECT_EQ(Velmora_SetPasswordState(handle_, 5, 0), 1);
  ASSERT_EQ(cache.Entries().size(), 1u);
  EXPECT_STREQ(cache.Entries()[0].serial.data(), "OTHER");
  EXPECT_EQ(Velmora_SetPasswordState(handle_, 2, 0), 1);
  EXPECT_EQ(Velmora_SetPasswordState(handle_, 2, 0), 0);  // nothing left to match
}

TEST_F(ConnectionTest, CloseConnectionDetachesTheCallbackAndStopsDeviceFunctions) {
  EXPECT_EQ(Velmora_CloseConnection(handle_), 0);  // nothing to close
  CallbackAction action = Recorder();
  ASSERT_EQ(Velmora_InitSerialConnection(handle_, 1, ForwardingCallback, ActionData(action)), 1);
  int destroyed = 0;
  handle_->device = new FakeDevice(handle_->connection, &destroyed);
  // Closing does not remove the connection from the handle. It only clears the callback and marks
  // the descriptor as detached, so the object can still be read below.
  EXPECT_EQ(Velmora_CloseConnection(handle_), 1);
  EXPECT_EQ(handle_->connection->Callback(), nullptr);
  EXPECT_EQ(handle_->connection->Descriptor().kind, kConnectionDetached);
  EXPECT_NE(handle_->device, nullptr);  // the device object stays
  EXPECT_EQ(destroyed, 0);
  // A detached handle is answered from its device object alone, without the callback.
  EXPECT_EQ(CheckDeviceHandle(handle_), handle_);
  EXPECT_TRUE(calls_.empty());
}

TEST_F(ConnectionTest, ResetDropsTheDeviceAndKeepsTheConnection) {
  CallbackAction action = Recorder();
  ASSERT_EQ(Velmora_InitSerialConnection(handle_, 1, ForwardingCallback, ActionData(action)), 1);
  int destroyed = 0;
  handle_->device = new FakeDevice(handle_->connection, &destroyed);
  handle_->productType = 4;
  // Remembered to show that the reset keeps this very object, callback included, and does not
  // build a new one; only the device and the product type are cleared.
  CConnection* connection = handle_->connection;
  EXPECT_EQ(Velmora_ResetDevice(handle_), 1);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(handle_->device, nullptr);
  EXPECT_EQ(handle_->productType, 0);
  EXPECT_EQ(handle_->connection, connection);
  EXPECT_EQ(connection->Callback(), &ForwardingCallback);
}

// The device check on a serial handle with and without a device object.
TEST_F(ConnectionTest, DeviceCheckProbesAnExistingDeviceEveryTime) {
  CallbackAction action = Recorder();
  ASSERT_EQ(Velmora_InitSerialConnection(handle_, 1, ForwardingCallback, ActionData(action)), 1);
  // The typed pointer stays at hand because the test reads the fake's counter and changes its
  // answer after the handle has been given the device.
  auto* device = new FakeDevice(handle_->connection);
  handle_->device = device;
  EXPECT_EQ(CheckDeviceHandle(handle_), handle_);
  EXPECT_EQ(CheckDeviceHandle(handle_), handle_);
  // Two checks cost two reads: an earlier success is not remembered, so a device that stops
  // answering is noticed at the next check.
  EXPECT_EQ(device->reads, 2);

  device->answers = false;
  EXPECT_EQ(CheckDeviceHandle(handle_), nullptr);
  EXPECT_EQ(Velmora_GetLastError(handle_), VMAPI_ERR_NO_RESPONSE);
  char context[16];
  Velmora_GetLastErrorContext(handle_, context, sizeof context);
  EXPECT_STREQ(context, "COM1");
}

TEST_F(ConnectionTest, DeviceCheckWithoutAConnectionFailsSilently) {
  SetThreadLastError(0);
  EXPECT_EQ(CheckDeviceHandle(handle_), nullptr);
  // Unlike the port 0 case, the thread's code stays untouched here; only asking the handle for its
  // last error tells that it is invalid.
  EXPECT_EQ(GetThreadLastError(), 0);
  EXPECT_EQ(Velmora_GetLastError(handle_), VMAPI_ERR_INVALID_HANDLE);
}

TEST_F(ConnectionTest, FailedIdentificationAlwaysCarriesACode) {
  // With no search pass to run, the search ends without a code of its own, and the
  // check must still leave one for the caller, on the thread and on the connection.
  ChangeLibraryOptions([](LIBRARY_OPTIONS& options) { options.api.ProductIdRetryCount = 0; });
  CallbackAction action = Recorder();
  ASSERT_EQ(Velmora_InitSerialConnection(handle_, 1, ForwardingCallback, ActionData(action)), 1);
  SetThreadLastError(0);
  EXPECT_EQ(CheckDeviceHandle(handle_), nullptr);
  EXPECT_EQ(GetThreadLastError(), VMAPI_ERR_NO_DEVICE);
  EXPECT_EQ(Velmora_GetLastError(handle_), VMAPI_ERR_NO_DEVICE);
  // The start notification is sent even though there is no pass to run.
  ASSERT_FALSE(calls_.empty());
  EXPECT_EQ(calls_[0].code, static_cast<uint32_t>(VMAPI_NOTIFY_START));
  // The options belong to the library and not to the handle, so a count of 0 would carry over to
  // later tests; the next one expects five passes.
  ChangeLibraryOptions([](LIBRARY_OPTIONS& options) {
    options.api.ProductIdRetryCount = kDefaultProductIdRetryCount;
  });
}

TEST_F(ConnectionTest, CancellingAtTheStartOfIdentificationStopsWithCancelled) {
  CallbackAction action = Recorder(VMAPI_NOTIFY_START, 1);
  ASSERT_EQ(Velmora_InitSerialConnection(handle_, 1, ForwardingCallback, ActionData(action)), 1);
  const uint32_t order[] = {4, 3};
  ASSERT_EQ(Velmora_SetIdentifyOrder(handle_, order, 2), 1);
  EXPECT_EQ(CheckDeviceHandle(handle_), nullptr);
  EXPECT_EQ(GetThreadLastError(), VMAPI_ERR_CANCELLED);
  EXPECT_EQ(Velmora_GetLastError(handle_), VMAPI_ERR_CANCELLED);
  // A nonzero answer to the start notification ends the search before any step is reported, so the
  // recorder holds this one call.
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].value, 2 * 5);  // two types, five passes
}

TEST_F(ConnectionTest, CancellingDuringTheProbeStopsTheDevice) {
  CallbackAction action = Recorder(VMAPI_NOTIFY_STEP, 1);
  ASSERT_EQ(Velmora_InitSerialConnection(handle_, 1, ForwardingCallback, ActionData(action)), 1);
  // With a device object present the check probes it instead of searching for a type, so the code
  // to stop on is the step and not the start.
  handle_->device = new FakeDevice(handle_->connection);
  EXPECT_EQ(CheckDeviceHandle(handle_), nullptr);
  // Cancelling has to stay distinct from a silent device, for which the probe leaves
  // VMAPI_ERR_NO_RESPONSE.
  EXPECT_EQ(Velmora_GetLastError(handle_), VMAPI_ERR_CANCELLED);
}

}  // namespace

namespace {

TEST(ConnectionOptions, AScopeAddsBitsToTheActiveWordAndRestoresIt) {
  CConnection connection(0);
  connection.SetActiveOptions(0x2);
  {
    // Bits are added to those already set, 0x2 | 0x441 = 0x443, and the old word returns when the
    // block ends.
    CConnectionOptionScope scope(&connection, 0x441);
    EXPECT_EQ(connection.ActiveOptions(), 0x443u);
  }
  EXPECT_EQ(connection.ActiveOptions(), 0x2u);

  // The second word is active only while selected; the first keeps its value.
  connection.SelectSecondOptions(true);
  EXPECT_EQ(connection.ActiveOptions(), 0u);
  {
    // Works on the second word, since that is the one selected now. The block closes before the
    // selection goes back, so the added 0x800 is gone from the second word and the first still
    // reads 0x2.
    CConnectionOptionScope scope(&connection, 0x800);
    EXPECT_EQ(connection.ActiveOptions(), 0x800u);
  }
  EXPECT_EQ(connection.ActiveOptions(), 0u);
  connection.SelectSecondOptions(false);
  EXPECT_EQ(connection.ActiveOptions(), 0x2u);

  // A connection that is no longer in use is left alone.
  CConnectionOptionScope none(nullptr, 0x441);
}

}  // namespace

namespace {

// Atomic because a pump running on the worker would change it outside the test's thread. The owner
// id needs no such care: it is written before the worker starts and only read after that.
std::atomic<int> g_pumpsOnWorkers{0};
std::thread::id g_pumpOwner;
void VMAPI_CALL ThreadCheckingPump() {
  if (std::this_thread::get_id() != g_pumpOwner) g_pumpsOnWorkers.fetch_add(1);
}

// The host's pump belongs to the thread that registered it: waits and reports on worker
// threads never run it there.
TEST_F(ConnectionTest, ThePumpRunsOnlyOnTheThreadThatRegisteredIt) {
  ASSERT_EQ(Velmora_InitSerialConnection(handle_, 1, nullptr, 0), 1);
  g_pumpOwner = std::this_thread::get_id();
  Velmora_SetMessagePump(ThreadCheckingPump);
  g_pumpsOnWorkers = 0;
  g_pumps = 0;
  CConnection* connection = handle_->connection;
  // There is no callback and the code is the pump code, so on the registering thread each of these
  // 50 calls would pump. A count of 0 is therefore due to the thread alone, and the join makes
  // sure that all calls are over before it is read.
  std::thread worker([connection] {
    for (int i = 0; i < 50; ++i) connection->Notify(VMAPI_NOTIFY_PUMP, 0);
  });
  worker.join();
  EXPECT_EQ(g_pumpsOnWorkers.load(), 0);
  // On the registering thread it still runs.
  Velmora_SetMessagePump(CountingPump);
  // Shows that the worker's calls have not switched pumping off for good.
  connection->Notify(VMAPI_NOTIFY_PUMP, 0);
  EXPECT_EQ(g_pumps, 1);
}

}  // namespace
