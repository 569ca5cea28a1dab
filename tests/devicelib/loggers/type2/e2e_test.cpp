// Type-2 loggers end to end: a simulated logger on a pseudo-terminal, reached through the
// library's C API only. Expected values come from the simulator's memory and from the
// logger's formulas worked out here, never from the library's decoding.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tests/devicelib/loggers/type2/type2_test_support.h"

namespace {

using namespace type2test;

struct VariantCase {
  Type2Logger::Variant v;
  const char* name;
};
const VariantCase kVariants[] = {{Type2Logger::kF204L252, "F2.04 L2.52"},
                                 {Type2Logger::kF206L300, "F2.06 L3.00"},
                                 {Type2Logger::kF302L301, "F3.02 L3.01"}};

class Type2EndToEnd : public Type2Fixture {};

TEST_F(Type2EndToEnd, EachVariantIsIdentifiedInEitherOrder) {
  for (const VariantCase& c : kVariants) {
    for (const std::vector<uint32_t>& order : {std::vector<uint32_t>{2}, {13, 14, 2}}) {
      SCOPED_TRACE(testing::Message() << c.name << " order of " << order.size());
      sim_.Reset(c.v);
      sim_.SetChannels({Linear()});
      Open(order);
      VERSION_INFO v{};
      v.size = VERSION_INFO_SIZE;
      ASSERT_EQ(Velmora_GetVersionInfo(handle_, &v), 1) << std::hex << Error();
      EXPECT_EQ(v.productType, 2u);
      EXPECT_EQ(v.firmwareMajor, c.v.fMajor);
      EXPECT_EQ(v.firmwareMinor, c.v.fMinor);
      EXPECT_EQ(V(v.secondaryMajor), c.v.lMajor);
      EXPECT_EQ(V(v.secondaryMinor), c.v.lMinor);
    }
  }
  // Before the firmware is known the version request is the three bytes alone.
  sim_.ClearRequests();
  Open();
  ASSERT_EQ(Velmora_GetVersionInfo(handle_, nullptr), 1) << std::hex << Error();
  const auto requests = sim_.Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.front(), (std::vector<uint8_t>{0x02, 0x01, 0xA8}));
}

}  // namespace
