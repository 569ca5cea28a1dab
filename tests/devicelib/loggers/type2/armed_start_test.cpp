// A type-2 logger armed to start at a time stays armed through a programming that asks no
// start of it: a new description, or a new password.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "tests/devicelib/loggers/type2/type2_test_support.h"

namespace {

using namespace type2test;

class Type2ArmedStart : public Type2Fixture {};

TEST_F(Type2ArmedStart, StaysArmedThroughAProgrammingWithoutAStart) {
  const std::function<int32_t(DEVICE_HANDLE*)> programmings[] = {
      [](DEVICE_HANDLE* h) {
        GENERAL_INFO g{};
        g.size = GENERAL_INFO_SIZE;
        if (Velmora_GetInfo(h, &g, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 1) != 1) return 0;
        std::strcpy(g.description, "Dock 3");
        return Velmora_SetInfo(h, &g, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 1);
      },
      [](DEVICE_HANDLE* h) { return Velmora_SetPassword(h, "Key 9", 5, 0x1, 1); },
  };
  for (const auto& program : programmings) {
    sim_.Reset(Type2Logger::kF302L301);
    sim_.SetChannels({Linear()});
    // Armed: the logging state's pending bit, the start a week after the clock.
    sim_.SetRecord(2, {0, 1});
    sim_.SetRecord(6, ClockBytes(2024, 3, 8, 6, 0, 0));
    Open();
    Confirm();
    ASSERT_EQ(program(handle_), 1) << std::hex << Error();
    EXPECT_EQ(sim_.Record(2), (std::vector<uint8_t>{0, 1}));
    EXPECT_EQ(sim_.Record(6), ClockBytes(2024, 3, 8, 6, 0, 0));
  }
}

}  // namespace
