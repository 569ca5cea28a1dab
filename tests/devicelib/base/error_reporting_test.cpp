// Reading errors back: where a code goes, how context texts are cut and copied, and
// that last-error values belong to their thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <latch>
#include <string>
#include <thread>

#include "devicelib/base/connection.h"
#include "devicelib/device/device_handle.h"
#include "devicelib/base/error_reporting.h"
#include "vmapi.h"

namespace {

// A text of n characters that shows where a cut happened.
std::string Text(size_t n) {
  std::string text;
  // Character i is 'a' + i % 26, so text that starts at the wrong place or stops early shows up in
  // the comparison. Position 127, the first one the store drops, would hold 'x' (127 % 26 = 23).
  for (size_t i = 0; i < n; ++i) text.push_back(static_cast<char>('a' + i % 26));
  return text;
}

// textLength is the length handed to the store, before any cut. size is what the reader is told
// about its buffer, not the real buffer size.
struct CopyCase {
  size_t textLength;
  uint32_t size;
};

// Stored texts keep 127 characters; a copy takes min(size - 1, stored length) of them
// and a NUL right after; nothing beyond is written, nothing at all for size 0.
void ExpectCopies(const std::function<void(const char*)>& store,
                  const std::function<void(char*, uint32_t)>& read, const char* where) {
  // The pairs sit on both sides of two limits. For the buffer, text 10 with size 10 yields 9
  // characters and with size 11 all 10. For the store, text 128 with size 129 has room for
  // everything but yields only 127.
  const CopyCase cases[] = {
      {0, 1},    {0, 10},   {10, 0},    {10, 1},    {10, 100},  {10, 11},   {10, 10},
      {126, 127}, {127, 127}, {127, 128}, {128, 128}, {128, 129}, {200, 128}, {200, 300},
  };
  for (const CopyCase& c : cases) {
    std::string text = Text(c.textLength);
    store(text.c_str());
    // 400 bytes exceed the largest size used (300), so a write past the announced size lands on a
    // '#' inside the string, where the last check finds it.
    std::string buffer(400, '#');
    read(buffer.data(), c.size);
    std::string label = std::string(where) + ": text " + std::to_string(c.textLength) +
                        ", size " + std::to_string(c.size);
    // Size 0 must leave the loop here: size - 1 is unsigned and would wrap to 4294967295, so the
    // lines below would expect the whole stored text.
    if (c.size == 0) {
      EXPECT_EQ(buffer, std::string(400, '#')) << label;
      continue;
    }
    size_t stored = std::min<size_t>(c.textLength, 127);
    size_t copied = std::min<size_t>(c.size - 1, stored);
    EXPECT_EQ(buffer.substr(0, copied), text.substr(0, copied)) << label;
    EXPECT_EQ(buffer[copied], '\0') << label;
    // For text 200 and size 300, 127 characters are copied, the NUL sits at index 127 and the 272
    // bytes after it must still be '#'.
    EXPECT_EQ(buffer.substr(copied + 1), std::string(400 - copied - 1, '#')) << label;
  }
}

TEST(ErrorContext, ConnectionTextIsCutAndCopiedAtItsBoundaries) {
  DEVICE_HANDLE* handle = Velmora_CreateDevice();
  // The store callback below goes through handle->connection, so the test has to stop here if no
  // connection was made.
  ASSERT_EQ(Velmora_InitSerialConnection(handle, 3, nullptr, 0), 1);
  ExpectCopies([&](const char* text) { handle->connection->Error().Set(0x20000028, 0, text); },
               [&](char* buffer, uint32_t size) { Velmora_GetLastErrorContext(handle, buffer, size); },
               "connection");
  Velmora_CloseDevice(handle);
}

TEST(ErrorContext, LibraryWideTextIsCutAndCopiedAtItsBoundaries) {
  DEVICE_HANDLE* noConnection = Velmora_CreateDevice();
  // With a null connection SetError puts the text into the library-wide place, and a handle that
  // has no connection reads from there.
  ExpectCopies([](const char* text) { SetError(nullptr, VMAPI_ERR_FILE_CORRUPT, 0, text); },
               [&](char* buffer, uint32_t size) {
                 Velmora_GetLastErrorContext(noConnection, buffer, size);
               },
               "library-wide, handle without connection");
  ExpectCopies([](const char* text) { SetGlobalErrorContext(text); },
               [](char* buffer, uint32_t size) { Velmora_GetLastErrorContext(nullptr, buffer, size); },
               "library-wide, null handle");
  Velmora_CloseDevice(noConnection);
}

TEST(ErrorContext, NullContextStoresAnEmptyText) {
  CErrorRecord record;
  // A text is stored first, so the empty one read below proves that the null context replaced it.
  record.Set(1, 2, "COM4");
  record.Set(VMAPI_ERR_NO_RESPONSE, 0, nullptr);
  EXPECT_STREQ(record.Context(), "");
  // SetContext changes the text alone; the code from the last Set has to survive it.
  record.SetContext("file.lcf");
  EXPECT_EQ(record.Code(), VMAPI_ERR_NO_RESPONSE);
  EXPECT_STREQ(record.Context(), "file.lcf");
  SetGlobalErrorContext("something");
  SetGlobalErrorContext(nullptr);
  // The x's fill the buffer up to its own NUL, so an empty result means that the call wrote a NUL
  // at index 0.
  char text[8] = "xxxxxxx";
  Velmora_GetLastErrorContext(nullptr, text, sizeof text);
  EXPECT_STREQ(text, "");
}

TEST(GetLastError, FollowsTheHandleItsConnectionAndTheThread) {
  DEVICE_HANDLE* handle = Velmora_CreateDevice();

  // Null handle: the check's own code, whatever the thread held before.
  SetThreadLastError(VMAPI_ERR_PORT_IN_USE);
  EXPECT_EQ(Velmora_GetLastError(nullptr), VMAPI_ERR_INVALID_HANDLE);

  // No connection: the thread's value, or the invalid-handle code when it is 0.
  SetThreadLastError(VMAPI_ERR_FILE_FORMAT);
  EXPECT_EQ(Velmora_GetLastError(handle), VMAPI_ERR_FILE_FORMAT);
  SetThreadLastError(0);
  EXPECT_EQ(Velmora_GetLastError(handle), VMAPI_ERR_INVALID_HANDLE);
  EXPECT_EQ(Velmora_GetLastErrorEx(handle), 0u);

  // With a connection: its record, 0 included, and not the thread's value.
  ASSERT_EQ(Velmora_InitCallback(handle, nullptr, 0), 1);
  // The thread gets a nonzero code, so the 0 expected next can only come from the connection's
  // record.
  SetThreadLastError(VMAPI_ERR_FILE_FORMAT);
  EXPECT_EQ(Velmora_GetLastError(handle), 0);
  SetError(handle->connection, VMAPI_ERR_OUT_OF_MEMORY, 64, "ctx");
  EXPECT_EQ(Velmora_GetLastError(handle), VMAPI_ERR_OUT_OF_MEMORY);
  EXPECT_EQ(Velmora_GetLastErrorEx(handle), 64u);
  // An error stored on a live connection leaves the thread's earlier code as it was.
  EXPECT_EQ(GetThreadLastError(), VMAPI_ERR_FILE_FORMAT);
  Velmora_CloseDevice(handle);
}

TEST(SetError, GoesToTheThreadWhenTheConnectionIsNotLive) {
  DEVICE_HANDLE* handle = Velmora_CreateDevice();
  ASSERT_EQ(Velmora_InitCallback(handle, nullptr, 0), 1);
  CConnection* live = handle->connection;
  // This connection is never attached to the handle, so the handle's own stays live and can be
  // watched while errors are sent to the retired one.
  CConnection retired(0);
  retired.Retire();

  // toRecord tells whether the error should land in the live connection's record or in the
  // thread's value and the library-wide text.
  struct Case {
    const char* name;
    CConnection* connection;
    bool toRecord;
  };
  const Case cases[] = {
      {"live", live, true},
      {"null", nullptr, false},
      {"retired", &retired, false},
  };
  for (const Case& c : cases) {
    // All three places are cleared for each case. Otherwise the code left in the record by the
    // "live" case would fail the check for 0 in the cases after it.
    live->Error().Set(0, 0, nullptr);
    SetThreadLastError(0);
    SetGlobalErrorContext(nullptr);
    SetError(c.connection, VMAPI_ERR_CHECKSUM, 5, "COM2");
    int32_t threadCode = GetThreadLastError();
    char global[16];
    CopyGlobalErrorContext(global, sizeof global);
    if (c.toRecord) {
      EXPECT_EQ(live->Error().Code(), VMAPI_ERR_CHECKSUM) << c.name;
      EXPECT_EQ(live->Error().Extended(), 5u) << c.name;
      EXPECT_STREQ(live->Error().Context(), "COM2") << c.name;
      EXPECT_EQ(threadCode, 0) << c.name;
      EXPECT_STREQ(global, "") << c.name;
    } else {
      // The live record is checked for the retired case too: the error must not stray to another
      // connection.
      EXPECT_EQ(live->Error().Code(), 0) << c.name;
      EXPECT_EQ(threadCode, VMAPI_ERR_CHECKSUM) << c.name;
      EXPECT_STREQ(global, "COM2") << c.name;
    }
  }
  Velmora_CloseDevice(handle);
}

TEST(LastError, EachThreadKeepsItsOwnValue) {
  // Both threads store their code before either reads it back.
  std::latch stored(2);
  // Each thread writes only its own index, and the main thread reads after both joins, so the
  // arrays need no lock.
  int32_t seen[2] = {0, 0};
  int32_t seenThroughExport[2] = {0, 0};
  auto run = [&](int index, int32_t code) {
    DEVICE_HANDLE* handle = Velmora_CreateDevice();  // no connection: the thread's value
    SetError(nullptr, code, 0, nullptr);
    // Were the value shared, the later store would replace the earlier one, and after this wait
    // one thread would read the other's code. Without the wait, one thread could finish before the
    // other starts and hide that.
    stored.arrive_and_wait();
    seen[index] = GetThreadLastError();
    seenThroughExport[index] = Velmora_GetLastError(handle);
    Velmora_CloseDevice(handle);
  };
  std::thread first(run, 0, VMAPI_ERR_PORT_IN_USE);
  std::thread second(run, 1, VMAPI_ERR_NO_DEVICE);
  first.join();
  second.join();
  EXPECT_EQ(seen[0], VMAPI_ERR_PORT_IN_USE);
  EXPECT_EQ(seen[1], VMAPI_ERR_NO_DEVICE);
  EXPECT_EQ(seenThroughExport[0], VMAPI_ERR_PORT_IN_USE);
  EXPECT_EQ(seenThroughExport[1], VMAPI_ERR_NO_DEVICE);
}

}  // namespace
