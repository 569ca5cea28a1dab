// A logger that answers every request later than the reply window: its late answer to one
// attempt must never be taken for the answer to a later request. Nothing in these
// loggers' frames says which request a reply answers, so the download gives the logger's
// own readings or fails with an error, never readings of the wrong address.
#include <gtest/gtest.h>

#include <vector>

#include "tests/devicelib/loggers/type12/type12_test_support.h"
#include "tests/devices/type13_logger.h"
#include "vmapi.h"

namespace {

using simdev::Type13Config;
using simdev::Type13Logger;
using type12test::CelsiusOf;
using type12test::SecondsOf;

constexpr unsigned kCom = 44;
constexpr uint16_t kWindowMs = 100;  // the reply window's fixed part for a read
constexpr uint16_t kWakeMs = 150;    // the wake-up wait in front of every retry

COMM_PROFILE LateProfile() {
  COMM_PROFILE p = type12test::QuickProfile(4);
  std::fill(std::begin(p.Tx2RxDelay), std::end(p.Tx2RxDelay), kWindowMs);
  p.WakeupDelay = kWakeMs;
  return p;
}

TEST(LateReplies, AreNeverTakenForTheAnswerToAnotherRequest) {
  ASSERT_EQ(SetStoredProfile(LateProfile(), 12, COMM_KIND_SERIAL), 1);
  Type13Config config;
  config.intervalMinutes = 5;
  config.startMinutes = static_cast<uint32_t>(Type13Logger::SecondsSince2000(2024, 6, 1, 0, 0) / 60);
  std::vector<uint8_t> codes(60);
  for (size_t i = 0; i < codes.size(); ++i) codes[i] = static_cast<uint8_t>(40 + 3 * i);
  std::vector<uint8_t> memory = Type13Logger::MakeMemory(config);
  Type13Logger::LogReadings(memory, codes);

  // Late by less than the wake-up wait of the retry (the late reply comes in before the
  // retry goes out), and by more (it comes in while the retry waits for its answer).
  const struct {
    const char* name;
    uint32_t lateMs;
  } cases[] = {{"late before the retry", 100}, {"late into the retry", 300}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Type13Logger sim(kCom);
    sim.SetLineRate(0);
    sim.SetMemory(memory);
    sim.Start();
    DEVICE_HANDLE* handle = Velmora_CreateDevice();
    ASSERT_EQ(Velmora_InitSerialConnection(handle, kCom, nullptr, 0), 1);
    const uint32_t order[] = {13};
    ASSERT_EQ(Velmora_SetIdentifyOrder(handle, order, 1), 1);
    ASSERT_EQ(Velmora_ConfirmPassword(handle, "", 0, 0x3), 1);  // found while still prompt

    // Only the ring reads come late, so that the rest of the download goes on and every
    // reading is at stake.
    sim.SetRingReadDelay(kWindowMs + c.lateMs);
    std::vector<READING_ENTRY> entries(codes.size() + 1);
    READINGS_REQUEST_KIND2 request{};
    request.size = READINGS_REQUEST_KIND2_SIZE64;
    request.unit = 1;
    request.entries = entries.data();
    const int32_t ok =
        Velmora_GetReadingsEx(handle, READING_KIND_TIMED, &request, 0, 0, 0xFFFFFFFFu, 1);
    if (ok == 1) {
      ASSERT_EQ(request.count, codes.size());
      for (size_t i = 0; i < codes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(entries[i].value, CelsiusOf(codes[i]));
        EXPECT_EQ(SecondsOf(entries[i].time), int64_t{config.startMinutes} * 60 + int64_t(i) * 300);
      }
    } else {
      EXPECT_NE(Velmora_GetLastError(handle), 0);
    }
    Velmora_CloseDevice(handle);
  }
}

}  // namespace
