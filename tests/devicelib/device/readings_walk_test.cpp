// The one readings walk against a memory image laid out by hand: every byte of the image
// is read at its own address, whatever the ring's wrap address, and a range asks only for
// readings the device holds.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "devicelib/base/connection.h"
#include "devicelib/device/device.h"
#include "devicelib/product/capabilities.h"
#include "devicelib/product/channel_set.h"
#include "tests/devicelib/support/test_type_product.h"
#include "vmapi.h"

namespace {

constexpr uint32_t kSpanStart = 100;   // the image holds memory 100 to 299 ...
constexpr uint32_t kSpanLength = 200;
constexpr uint32_t kRingStart = 150;   // ... and the readings start inside it, at 150,
constexpr uint32_t kWrapAddress = 50;  // their ring continuing below the image's span

// The test model, but with its ring continuing at kWrapAddress.
class WrapModel : public testtype::TestTypeModel {
 public:
  using TestTypeModel::TestTypeModel;
  bool GetCapability(uint32_t code, void* out) const override {
    if (code == kCapRingStart) {
      const uint32_t wrap = kWrapAddress;
      if (out != nullptr) std::memcpy(out, &wrap, sizeof wrap);
      return true;
    }
    return TestTypeModel::GetCapability(code, out);
  }
};

// A device without hardware: its image, one linear channel of one byte a reading.
class ImageDevice : public CDevice {
 public:
  explicit ImageDevice(CConnection* connection) : CDevice(connection) {
    model_ = new WrapModel(connection, testtype::kTypeA);
    auto* set = new testtype::TestTypeChannelSet(connection);
    set->SetChannel(0, testtype::MakeTestTypeChannel(connection));
    set->SetChannelCount(1);
    set->SetReadingArea(kRingStart, kSpanLength * 8);
    channelSet_ = set;
  }
};

TEST(ReadingsWalk, EveryByteIsReadAtItsOwnAddress) {
  CConnection connection(0);
  ImageDevice device(&connection);
  std::vector<uint8_t> memory(kSpanLength);
  for (uint32_t i = 0; i < kSpanLength; ++i) memory[i] = static_cast<uint8_t>(i % 251);
  ASSERT_TRUE(device.WorkingImage().Main().Write(memory.data(), kSpanStart, kSpanLength));

  CHANNEL_RECORD record{};
  record.size = CHANNEL_RECORD_SIZE;
  record.kindsSupported = record.kindSelected = kChannelLinear;
  record.flags = 1;
  record.resolution = 8;
  READINGS_INFO info{};
  info.size = READINGS_INFO_SIZE;
  const uint32_t held = kSpanStart + kSpanLength - kRingStart;  // up to the span's end
  info.readingCount = held;
  info.interval = 60;
  info.firstReadingTime = plat::SYSTEMTIME{2024, 1, 1, 1, 0, 0, 0, 0};
  const READINGS_SOURCE source{info, &record, 1, 0};

  struct Case {
    const char* name;
    int32_t first, last;
    uint32_t wantFirst, wantCount;
  } cases[] = {
      {"all", 0, -1, 0, held},
      {"from the middle", 40, 60, 40, 20},
      {"past the newest", 100, 1000, 100, held - 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<READING_VALUE_STATUS> entries(held + 1);
    READINGS_REQUEST request{};
    request.size = READINGS_REQUEST_SIZE64;
    request.entries = entries.data();
    const READING_RANGE range = CDevice::ResolveReadingRange(held, c.first, c.last, -1);
    ASSERT_EQ(device.WalkReadings(source, READING_KIND_VALUE_STATUS, &request, 0, range), 1);
    ASSERT_EQ(request.count, c.wantCount);
    for (uint32_t e = 0; e < request.count; ++e) {
      const uint32_t address = kRingStart + c.wantFirst + e;
      ASSERT_DOUBLE_EQ(entries[e].value, memory[address - kSpanStart]) << "entry " << e;
    }
  }
}

}  // namespace
