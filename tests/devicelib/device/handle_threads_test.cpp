// The program's worker threads call on handles that its GUI thread may reset or close,
// and read errors back while a worker still works. Whatever the interleaving, a device is
// deleted exactly once, nothing freed is touched, and a closed handle fails its checks.
// Run under AddressSanitizer (use after free, double free, leaks) and ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "devicelib/base/connection.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/device/device.h"
#include "vmapi.h"

namespace {

// A device that answers every probe and counts its answers and its own end.
class CountingDevice : public CDevice {
 public:
  CountingDevice(CConnection* connection, std::atomic<int>& answers, std::atomic<int>& destroyed)
      : CDevice(connection), answers_(answers), destroyed_(destroyed) {}
  ~CountingDevice() override { destroyed_.fetch_add(1); }
  int32_t GetVersionInfo(VERSION_INFO*, int32_t) override {
    answers_.fetch_add(1);
    SetError(connection_, VMAPI_ERR_NO_RESPONSE, 1, "COM1");  // something to read back
    return 1;
  }

 private:
  std::atomic<int>& answers_;
  std::atomic<int>& destroyed_;
};

// A handle holding data (no port) with a counting device attached.
DEVICE_HANDLE* HandleWithDevice(std::atomic<int>& answers, std::atomic<int>& destroyed) {
  DEVICE_HANDLE* handle = Velmora_CreateDevice();
  EXPECT_NE(handle, nullptr);
  EXPECT_EQ(Velmora_InitCallback(handle, nullptr, 0), 1);
  handle->device = new CountingDevice(handle->connection, answers, destroyed);
  return handle;
}

void WaitForAnswers(const std::atomic<int>& answers, int count) {
  while (answers.load() < count) std::this_thread::yield();
}

TEST(HandleThreads, ClosingWhileAnotherThreadCallsFreesTheDeviceOnce) {
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    std::atomic<int> answers{0};
    std::atomic<int> destroyed{0};
    DEVICE_HANDLE* handle = HandleWithDevice(answers, destroyed);
    std::atomic<bool> closed{false};

    std::thread worker([&] {
      // Calls until the handle is gone; every call after the close is refused.
      while (Velmora_GetVersionInfo(handle, nullptr) == 1) {
      }
      EXPECT_EQ(Velmora_GetVersionInfo(handle, nullptr), 0);
    });
    std::thread reader([&] {
      char context[32];
      while (!closed.load()) {
        Velmora_GetLastError(handle);
        Velmora_GetLastErrorEx(handle);
        Velmora_GetLastErrorContext(handle, context, sizeof context);
      }
    });
    WaitForAnswers(answers, 3 + round % 5);
    Velmora_CloseDevice(handle);
    closed.store(true);
    worker.join();
    reader.join();
    EXPECT_EQ(destroyed.load(), 1);
  }
}

TEST(HandleThreads, ResettingWhileAnotherThreadCallsDeletesTheDeviceOnce) {
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    std::atomic<int> answers{0};
    std::atomic<int> destroyed{0};
    DEVICE_HANDLE* handle = HandleWithDevice(answers, destroyed);

    std::thread worker([&] {
      // Without its device the handle answers no more device calls.
      while (Velmora_GetVersionInfo(handle, nullptr) == 1) {
      }
    });
    WaitForAnswers(answers, 2 + round % 3);
    std::thread resetters[2];
    for (std::thread& t : resetters) t = std::thread([&] { EXPECT_EQ(Velmora_ResetDevice(handle), 1); });
    for (std::thread& t : resetters) t.join();
    worker.join();
    EXPECT_EQ(destroyed.load(), 1);
    EXPECT_EQ(handle->device, nullptr);
    Velmora_CloseDevice(handle);
    EXPECT_EQ(destroyed.load(), 1);
  }
}

TEST(HandleThreads, TwoThreadsClosingOneHandleFreeItOnce) {
  for (int round = 0; round < 40; ++round) {
    std::atomic<int> answers{0};
    std::atomic<int> destroyed{0};
    DEVICE_HANDLE* handle = HandleWithDevice(answers, destroyed);
    std::atomic<bool> go{false};
    std::vector<std::thread> closers;
    for (int i = 0; i < 3; ++i) {
      closers.emplace_back([&] {
        while (!go.load()) std::this_thread::yield();
        Velmora_CloseDevice(handle);
      });
    }
    go.store(true);
    for (std::thread& t : closers) t.join();
    EXPECT_EQ(destroyed.load(), 1);
  }
}

}  // namespace
