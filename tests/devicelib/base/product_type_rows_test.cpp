// Values chosen by product type: a row serves every type it names, and the unused places
// of a row (0) never stand for a product type.
#include "devicelib/base/product_type_rows.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

constexpr ProductTypeValue<int> kRows[] = {
    {{2}, 20},
    {{5, 9, 11}, 50},
    {{12, 13, 14, 15}, 120},
};

TEST(ProductTypeRowsTest, EachNamedTypeFindsItsRowAndNoOtherDoes) {
  struct Case {
    uint32_t type;
    int value;  // -1: no row
  };
  for (const Case& c : {Case{2, 20}, Case{5, 50}, Case{11, 50}, Case{15, 120}, Case{0, -1},
                        Case{1, -1}, Case{16, -1}, Case{0xF000, -1}}) {
    SCOPED_TRACE(c.type);
    const int* found = FindForProductType(kRows, c.type);
    EXPECT_EQ(found != nullptr ? *found : -1, c.value);
    EXPECT_EQ(ValueForProductType(kRows, c.type, -1), c.value);
  }
}

}  // namespace
