// The identify loop tells the two product types behind lead byte 0xA5 apart by the firmware
// their version reply reports: each generation of type 1 and each layout of type 3 is found
// as its own type, whatever the order, and not at all when its type is not in the order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/devicelib/loggers/type1/a5_test_support.h"

namespace {

using namespace a5test;

constexpr unsigned kCom = 44;

struct Generation {
  const char* name;
  simdev::A5Layout layout;
  uint32_t type;
};

// Memory of the layout with a configuration the decoding takes: the capacity code of the
// majors with a 96-byte header, a thermistor sensor, a description.
Bytes MemoryOf(const simdev::A5Layout& l, uint16_t capacityCode) {
  Bytes m(l.memorySize, 0);
  if (l.major >= 2 && l.major <= 4) {
    PutBE(m, 61, 2, capacityCode);
    m[16] = 0x99;  // sensor code 9 on both channels
    m[64] = 0xFF;  // no configurable inputs
    m[63] = Sum8(Bytes(m.begin() + 64, m.begin() + 96));  // the calibration area's sum
  } else if (l.major == 5) {
    m[l.minor == 0 ? 16 : 32] = 9;
  } else {
    m[l.major == 9 ? 20 : 16] = 9;
  }
  return m;
}

TEST(A5Identify, EachGenerationAndLayoutIsFoundAsItsOwnTypeOnly) {
  ASSERT_TRUE(UseQuickProfiles(1));
  COMM_PROFILE other = QuickProfile(12, 1);
  ASSERT_EQ(SetStoredProfile(other, 12, COMM_KIND_SERIAL), 1);
  const Generation generations[] = {
      {"1.0", simdev::A5Type1Layout(1, 0), 1},
      {"1.2", simdev::A5Type1Layout(1, 2), 1},
      {"2.1 8 KB", simdev::A5Type1Layout(2, 1, 0, 8192, 0x1F00), 1},
      {"3.3", simdev::A5Type1Layout(3, 3, 0, 8192, 0x1F00), 1},
      {"4.0", simdev::A5Type1Layout(4, 0, 0, 8192, 0x1F00), 1},
      {"9.1", simdev::A5Type1Layout(9, 1), 1},
      {"5.0", simdev::A5Type3Layout(0), 3},
      {"5.1", simdev::A5Type3Layout(1), 3},
      {"5.2", simdev::A5Type3Layout(2), 3},
  };
  const std::vector<std::vector<uint32_t>> orders = {{1}, {3}, {1, 3}, {3, 1}, {13, 14, 1, 3}};
  simdev::A5Logger sim(kCom, generations[0].layout);
  sim.SetLineRate(0);
  sim.Start();
  for (const Generation& g : generations) {
    sim.SetLayout(g.layout);
    sim.SetMemory(MemoryOf(g.layout, 0x1F00));
    for (const std::vector<uint32_t>& order : orders) {
      std::string text;
      for (uint32_t t : order) text += std::to_string(t) + " ";
      SCOPED_TRACE(std::string(g.name) + " order " + text);
      DEVICE_HANDLE* h = Velmora_CreateDevice();
      ASSERT_NE(h, nullptr);
      ASSERT_EQ(Velmora_InitSerialConnection(h, kCom, nullptr, 0), 1);
      ASSERT_EQ(Velmora_SetIdentifyOrder(h, const_cast<uint32_t*>(order.data()),
                                         static_cast<uint32_t>(order.size())),
                1);
      const bool listed = std::find(order.begin(), order.end(), g.type) != order.end();
      VERSION_INFO v{};
      v.size = VERSION_INFO_SIZE;
      const int32_t found = Velmora_GetVersionInfo(h, &v);
      EXPECT_EQ(found, listed ? 1 : 0) << std::hex << Velmora_GetLastError(h);
      if (found == 1) {
        EXPECT_EQ(v.productType, g.type);
        EXPECT_EQ(v.firmwareMajor, g.layout.major);
        EXPECT_EQ(v.firmwareMinor, g.layout.minor);
        GENERAL_INFO general{};
        general.size = GENERAL_INFO_SIZE;
        EXPECT_EQ(Velmora_GetInfo(h, &general, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0), 1)
            << std::hex << Velmora_GetLastError(h);
        EXPECT_EQ(general.productType, g.type);
      } else {
        EXPECT_NE(Velmora_GetLastError(h), 0);
      }
      Velmora_CloseDevice(h);
    }
  }
  // The probe is the version command, framed with its sum.
  const auto frames = sim.Log().Frames(simdev::Direction::ToDevice);
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(testsupport::Hex(frames.front().bytes), "A5 A0 45");
}

}  // namespace
