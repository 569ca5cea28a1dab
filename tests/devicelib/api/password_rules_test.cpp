// Every product type that keeps a password states it in one rule, and the rule agrees with
// what its model tells a caller of the password (the longest text in PASSWORD_INFO): a
// caller that fills the field the model reports is never refused for its length.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "devicelib/base/connection.h"
#include "devicelib/device/device.h"
#include "devicelib/product/capabilities.h"
#include "devicelib/product/password_rule.h"
#include "devicelib/product/product_factories.h"
#include "devicelib/product/product_model.h"

namespace {

TEST(PasswordRules, EveryTypeWithAPasswordStatesTheLongestItsModelReports) {
  CConnection connection(0);
  for (uint32_t type : {1u, 2u, 3u, 4u, 5u, 9u, 10u, 11u, 13u, 14u, 15u}) {
    SCOPED_TRACE(type);
    std::unique_ptr<CDevice> device(CreateDeviceObject(&connection, type));
    std::unique_ptr<CProductModel> model(CreateProductModel(&connection, type));
    ASSERT_NE(device, nullptr);
    ASSERT_NE(model, nullptr);
    const PasswordRule* rule = device->GetPasswordRule();
    ASSERT_NE(rule, nullptr);
    uint16_t longest = 0;
    ASSERT_TRUE(model->GetCapability(kCapPasswordMaxLength, &longest));
    EXPECT_EQ(rule->longest, longest);
    EXPECT_LE(rule->shortest, rule->longest);
    // Digits packed two a byte: every digit the rule lets through has its place.
    if (rule->digitBytes != 0) {
      EXPECT_EQ(rule->longest, 2u * rule->digitBytes);
    }
    // A refused text fails with an error the caller can see.
    EXPECT_NE(rule->refusal, 0);
  }
  // The instrument of type 7 keeps its passwords in lists of its own.
  std::unique_ptr<CDevice> device(CreateDeviceObject(&connection, 7));
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->GetPasswordRule(), nullptr);
}

}  // namespace
