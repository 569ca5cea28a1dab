// Every export refuses a handle that is not a live handle in order, with the code its
// check leaves, and touches nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "devicelib/base/connection.h"
#include "devicelib/device/device_handle.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/device/handle_checks.h"
#include "vmapi.h"

namespace {

// Puts a table of exports through one refusal check. Exports() pairs each call with the result and
// thread error code it must give, and ExpectRefused sets known error state, makes the call and
// compares both. The tests feed it null, foreign, damaged and closed handles, and compare the
// record's bytes where it may still be read. Two further tests cover handles with the template
// flag, which are valid but may not be connected, and the exact contents of a new handle.
constexpr int32_t kUnset = 0x5A5A5A5A;  // thread value before each call

struct Export {
  const char* name;
  // Results are widened to int64_t so that exports with different return types fit one table.
  // CloseDevice returns nothing, so its entry supplies a fixed -1 and only the thread code tests
  // it.
  std::function<int64_t(DEVICE_HANDLE*)> call;
  int64_t resultForInvalid;
  int32_t threadCodeForInvalid;
};

// Its address matters too: the template test checks that the connection still holds this callback
// after the refusals.
int32_t VMAPI_CALL NoCallback(uint32_t, intptr_t, intptr_t) { return 0; }

std::vector<Export> Exports() {
  // The lambda that uses this array captures it by copy, because the table outlives this function;
  // a reference would dangle.
  const uint32_t order[] = {4, 3};
  // Two entries differ from the rest: GetLastError returns the invalid-handle code as its result
  // as well, and the device check leaves the operating system's code in the thread instead of the
  // library's.
  return {
      {"CloseDevice", [](DEVICE_HANDLE* h) { Velmora_CloseDevice(h); return int64_t{-1}; }, -1,
       VMAPI_ERR_INVALID_HANDLE},
      {"ResetDevice", [](DEVICE_HANDLE* h) { return int64_t{Velmora_ResetDevice(h)}; }, 0,
       VMAPI_ERR_INVALID_HANDLE},
      {"GetLastError", [](DEVICE_HANDLE* h) { return int64_t{Velmora_GetLastError(h)}; },
       VMAPI_ERR_INVALID_HANDLE, VMAPI_ERR_INVALID_HANDLE},
      {"GetLastErrorEx", [](DEVICE_HANDLE* h) { return int64_t{Velmora_GetLastErrorEx(h)}; }, 0,
       VMAPI_ERR_INVALID_HANDLE},
      {"GetLastErrorContext",
       [](DEVICE_HANDLE* h) {
         // Without a valid handle the library-wide text comes back.
         char text[32];
         // Without a terminator written by the export, the comparison below could not match.
         std::memset(text, 'x', sizeof text);
         Velmora_GetLastErrorContext(h, text, sizeof text);
         // Must be the same text that ExpectRefused sets as the global context just before the
         // call.
         return int64_t{std::string(text) == "library-wide" ? 1 : 0};
       },
       1, VMAPI_ERR_INVALID_HANDLE},
      {"InitCallback",
       [](DEVICE_HANDLE* h) { return int64_t{Velmora_InitCallback(h, NoCallback, 7)}; }, 0,
       VMAPI_ERR_INVALID_HANDLE},
      {"InitSerialConnection",
       [](DEVICE_HANDLE* h) {
         return int64_t{Velmora_InitSerialConnection(h, 1, NoCallback, 7)};
       },
       0, VMAPI_ERR_INVALID_HANDLE},
      {"CloseConnection", [](DEVICE_HANDLE* h) { return int64_t{Velmora_CloseConnection(h)}; }, 0,
       VMAPI_ERR_INVALID_HANDLE},
      {"SetIdentifyOrder",
       [order](DEVICE_HANDLE* h) { return int64_t{Velmora_SetIdentifyOrder(h, order, 2)}; }, 0,
       VMAPI_ERR_INVALID_HANDLE},
      {"SetPasswordState",
       [](DEVICE_HANDLE* h) { return int64_t{Velmora_SetPasswordState(h, 1, 1)}; }, 0,
       VMAPI_ERR_INVALID_HANDLE},
      {"device check",
       [](DEVICE_HANDLE* h) { return int64_t{CheckDeviceHandle(h) != nullptr ? 1 : 0}; }, 0,
       VMAPI_OS_ERROR_INVALID_HANDLE},
  };
}

// A live handle whose record has been damaged in one field; the test restores it
// afterwards so that it can be closed.
struct Damage {
  const char* name;
  std::function<void(DEVICE_HANDLE*)> apply;
};

// Each entry spoils one field and leaves the others valid, so a refusal can be put down to that
// field. The template flag alone is accepted, as the template test shows, so in the last entry it
// is the added bit 2 that must be refused.
const Damage kDamages[] = {
    {"size 44", [](DEVICE_HANDLE* h) { h->size = 44; }},
    {"size 0", [](DEVICE_HANDLE* h) { h->size = 0; }},
    {"version 2", [](DEVICE_HANDLE* h) { h->version = 2; }},
    {"version 0", [](DEVICE_HANDLE* h) { h->version = 0; }},
    {"flags 4", [](DEVICE_HANDLE* h) { h->flags = 4; }},
    {"flags 0x8000", [](DEVICE_HANDLE* h) { h->flags = 0x8000; }},
    {"template flag with bit 2", [](DEVICE_HANDLE* h) { h->flags = DEVICE_HANDLE_FLAG_TEMPLATE | 4; }},
};

void ExpectRefused(const Export& e, DEVICE_HANDLE* handle, const std::string& what) {
  SetGlobalErrorContext("library-wide");
  // A code no export is expected to leave, so a call that sets nothing cannot pass on a value from
  // an earlier one.
  SetThreadLastError(kUnset);
  EXPECT_EQ(e.call(handle), e.resultForInvalid) << e.name << " on " << what;
  EXPECT_EQ(GetThreadLastError(), e.threadCodeForInvalid) << e.name << " on " << what;
}

TEST(HandleChecks, NullAndForeignPointersAreRefusedByEveryExport) {
  // A record that looks right but was never handed out by the library.
  DEVICE_HANDLE foreign;
  // Clears the padding as well, since the records are compared byte by byte with memcmp.
  std::memset(&foreign, 0, sizeof foreign);
  foreign.size = DEVICE_HANDLE_SIZE64;
  foreign.version = DEVICE_HANDLE_VERSION;
  DEVICE_HANDLE before;
  std::memcpy(&before, &foreign, sizeof before);
  for (const Export& e : Exports()) {
    ExpectRefused(e, nullptr, "null");
    ExpectRefused(e, &foreign, "foreign record");
    EXPECT_EQ(std::memcmp(&foreign, &before, sizeof foreign), 0) << e.name;
  }
}

TEST(HandleChecks, DamagedHandlesAreRefusedAndLeftAlone) {
  for (const Damage& damage : kDamages) {
    for (const Export& e : Exports()) {
      // A new handle for each pair of damage and export, 7 times 11 in all, so no export sees what
      // another one did.
      DEVICE_HANDLE* handle = Velmora_CreateDeviceEx(9);
      ASSERT_NE(handle, nullptr);
      damage.apply(handle);
      // Copied after the damage, so the comparison shows that the export neither repaired the
      // record nor wrote to it.
      DEVICE_HANDLE before;
      std::memcpy(&before, handle, sizeof before);
      ExpectRefused(e, handle, damage.name);
      EXPECT_EQ(std::memcmp(handle, &before, sizeof before), 0) << e.name << " on " << damage.name;
      // Being live and being valid are separate: a damaged handle is refused but stays registered
      // with the library.
      EXPECT_TRUE(IsLiveDeviceHandle(handle)) << e.name << " freed a refused handle";
      // CloseDevice refuses a damaged record like the other exports, so without this repair the
      // handle would not be freed.
      handle->size = DEVICE_HANDLE_SIZE64;
      handle->version = DEVICE_HANDLE_VERSION;
      handle->flags = 0;
      Velmora_CloseDevice(handle);
    }
  }
}

TEST(HandleChecks, ClosedHandlesAreRefusedByEveryExport) {
  for (const Export& e : Exports()) {
    DEVICE_HANDLE* handle = Velmora_CreateDevice();
    ASSERT_NE(handle, nullptr);
    // Gives the handle a connection, so that closing it has more than the bare record to release.
    ASSERT_EQ(Velmora_InitSerialConnection(handle, 1, nullptr, 0), 1);
    Velmora_CloseDevice(handle);
    // The pointer is dangling now; the checks must not read through it.
    ExpectRefused(e, handle, "closed handle");
  }
}

TEST(HandleChecks, TemplateHandlesCannotBeConnectedToAPort) {
  DEVICE_HANDLE* handle = Velmora_CreateDevice();
  ASSERT_NE(handle, nullptr);
  // Set directly in the record of an ordinary handle; the flag alone makes the checks treat it as
  // a template.
  handle->flags = DEVICE_HANDLE_FLAG_TEMPLATE;
  ASSERT_EQ(Velmora_InitCallback(handle, NoCallback, 1), 1);  // a template has a connection

  struct Case {
    const char* name;
    std::function<int32_t()> call;
    int32_t result;
    int32_t threadCode;
  };
  // The first two calls would change the port connection and are refused with the template code.
  // The other two succeed and must leave the thread value as it was set.
  const Case cases[] = {
      {"InitSerialConnection", [&] { return Velmora_InitSerialConnection(handle, 1, nullptr, 0); },
       0, VMAPI_ERR_TEMPLATE_CONNECTION},
      {"CloseConnection", [&] { return Velmora_CloseConnection(handle); }, 0,
       VMAPI_ERR_TEMPLATE_CONNECTION},
      {"SetPasswordState", [&] { return Velmora_SetPasswordState(handle, 1, 1); }, 1, kUnset},
      {"ResetDevice", [&] { return Velmora_ResetDevice(handle); }, 1, kUnset},
  };
  // Kept from before the calls, to show that none of them replaced the connection, ResetDevice
  // included.
  CConnection* connection = handle->connection;
  for (const Case& c : cases) {
    SetThreadLastError(kUnset);
    EXPECT_EQ(c.call(), c.result) << c.name;
    EXPECT_EQ(GetThreadLastError(), c.threadCode) << c.name;
  }
  // The refusals left the template's connection as it was.
  EXPECT_EQ(handle->connection, connection);
  EXPECT_EQ(connection->Descriptor().kind, 0u);
  // The refused InitSerialConnection was given a null callback, so finding NoCallback here proves
  // it stopped before storing its arguments.
  EXPECT_EQ(connection->Callback(), &NoCallback);
  Velmora_CloseDevice(handle);
}

TEST(HandleChecks, NewHandlesCarryTheirOwnerAndNothingElse) {
  // The owner may carry a pointer of the caller's (the program passes its logger).
  DEVICE_HANDLE expected;
  // The address only serves as a pointer-sized value that would show up if it were cut to 32 bits.
  const intptr_t owner = reinterpret_cast<intptr_t>(&expected);
  DEVICE_HANDLE* handle = Velmora_CreateDeviceEx(owner);
  ASSERT_NE(handle, nullptr);
  std::memset(&expected, 0, sizeof expected);
  expected.size = DEVICE_HANDLE_SIZE64;
  expected.version = DEVICE_HANDLE_VERSION;
  expected.owner = owner;
  // Compares the whole record, so a new handle must have no connection, no device and no flags,
  // and its padding must be zero too.
  EXPECT_EQ(std::memcmp(handle, &expected, sizeof expected), 0);
  EXPECT_FALSE(IsInvalidHandle(handle));
  Velmora_CloseDevice(handle);

  DEVICE_HANDLE* plain = Velmora_CreateDevice();
  ASSERT_NE(plain, nullptr);
  // Without an owner argument the field is 0.
  EXPECT_EQ(plain->owner, 0);
  Velmora_CloseDevice(plain);
}

}  // namespace
