// The factories by product type: the family table, null for types without classes and for
// a null owner, and the registration of product types the library does not build itself.
#include "devicelib/product/product_factories.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "devicelib/base/connection.h"
#include "devicelib/device/device.h"
#include "devicelib/product/channel_set.h"
#include "devicelib/product/product_family.h"
#include "devicelib/product/product_model.h"

namespace {

constexpr uint32_t kTestType = 0x7E57;

// Takes ownership of a factory's raw pointer. Wrapping the result inside the null checks too means
// an object returned against expectation is still freed when the check fails.
template <typename T>
std::unique_ptr<T> Own(T* p) {
  return std::unique_ptr<T>(p);
}

TEST(ProductFactoriesTest, FamiliesFrameAsTheirTableSays) {
  CConnection connection(0);
  struct Row {
    uint32_t type;
    uint16_t header;
    uint8_t lead;
  };
  // Types 1 and 3 frame alike, with one header byte and A5, so only ProductType() tells their
  // families apart.
  const Row rows[] = {
      {1, 1, 0xA5},  {2, 2, 0x02},  {3, 1, 0xA5},  {4, 1, 0xB3},
      {5, 1, 0x15},  {7, 3, 0x5A},  {9, 1, 0x51},  {10, 2, 0x82},
      {11, 1, 0xAB}, {13, 1, 0xA3}, {14, 1, 0xA3}, {15, 3, 0x54},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.type);
    auto family = Own(CreateProductFamily(&connection, row.type));
    ASSERT_NE(family, nullptr);
    EXPECT_EQ(family->GetHeaderLength(), row.header);
    EXPECT_EQ(family->GetLeadByte(), row.lead);
    EXPECT_EQ(family->ProductType(), row.type);  // 13 and 14 share a class, not a type
    EXPECT_EQ(family->Owner(), &connection);
  }
}

TEST(ProductFactoriesTest, TypesWithoutClassesAndANullOwnerGiveNullWithoutAnError) {
  CConnection connection(0);
  for (uint32_t type : {0u, 6u, 8u, 12u, 16u, 0xF000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(type);
    EXPECT_EQ(Own(CreateProductFamily(&connection, type)), nullptr);
  }
  // 12 and 0xF000 are asked of the family factory only. This shorter list makes no statement about
  // them for the other three factories.
  for (uint32_t type : {0u, 6u, 8u, 16u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(type);
    EXPECT_EQ(Own(CreateProductModel(&connection, type)), nullptr);
    EXPECT_EQ(Own(CreateDeviceObject(&connection, type)), nullptr);
    EXPECT_EQ(Own(CreateChannelSet(type, &connection)), nullptr);
  }
  // A type without a class is an ordinary answer, so after all the calls above the owner's error
  // must still be 0.
  EXPECT_EQ(connection.Error().Code(), 0);
  EXPECT_EQ(Own(CreateProductFamily(nullptr, 4)), nullptr);
}

// The smallest objects a registered type can answer with.
class TestFamily : public CProductFamily {
 public:
  using CProductFamily::CProductFamily;
  uint16_t GetHeaderLength() const override { return 2; }
  // No row of the family table has this lead byte, so seeing 7E proves that the registered
  // function made the object and not a built-in class.
  uint8_t GetLeadByte() const override { return 0x7E; }
};

// What the registered functions were called with. Entries at the same index in both vectors belong
// to one call.
struct Calls {
  std::vector<uint32_t> types;
  std::vector<CConnection*> owners;
};

// The functions hold a reference to calls, so the Calls object has to outlive the registration. In
// the tests it is declared before any ScopedProductType that uses it and is thus destroyed after
// it. The model function is left unset on purpose of the tests: asking for a model must then give
// null.
ProductTypeClasses CountingClasses(Calls& calls) {
  ProductTypeClasses classes;
  classes.family = [&calls](CConnection* owner, uint32_t type) -> CProductFamily* {
    calls.types.push_back(type);
    calls.owners.push_back(owner);
    return new TestFamily(owner, type);
  };
  // The device class is the device layer's business; the function only shows it was asked.
  classes.device = [&calls](CConnection* owner, uint32_t type) -> CDevice* {
    calls.types.push_back(type);
    calls.owners.push_back(owner);
    return nullptr;
  };
  // The registered function takes the owner first, whereas CreateChannelSet takes the type first.
  classes.channelSet = [&calls](CConnection* owner, uint32_t type) -> CChannelSet* {
    calls.types.push_back(type);
    calls.owners.push_back(owner);
    return new CFixedChannelSet<1>(owner);
  };
  return classes;
}

TEST(ProductFactoriesTest, ARegisteredTypeIsMadeByItsFunctionsUntilItIsUnregistered) {
  CConnection connection(0);
  Calls calls;
  RegisterProductType(kTestType, CountingClasses(calls));

  auto family = Own(CreateProductFamily(&connection, kTestType));
  ASSERT_NE(family, nullptr);
  EXPECT_EQ(family->GetLeadByte(), 0x7E);
  EXPECT_EQ(Own(CreateDeviceObject(&connection, kTestType)), nullptr);
  EXPECT_NE(Own(CreateChannelSet(kTestType, nullptr)), nullptr);  // no owner needed
  // No model function: the type has no model.
  EXPECT_EQ(Own(CreateProductModel(&connection, kTestType)), nullptr);
  // A null owner never reaches the functions of the factories that need one.
  EXPECT_EQ(Own(CreateDeviceObject(nullptr, kTestType)), nullptr);
  EXPECT_EQ(Own(CreateProductFamily(nullptr, kTestType)), nullptr);

  // Three calls from six requests: family, device and channel set. The model request had no
  // function to call, and the two requests with a null owner were turned away earlier. The null in
  // the owners comes from the channel set.
  EXPECT_EQ(calls.types, (std::vector<uint32_t>{kTestType, kTestType, kTestType}));
  EXPECT_EQ(calls.owners, (std::vector<CConnection*>{&connection, &connection, nullptr}));

  UnregisterProductType(kTestType);
  EXPECT_EQ(Own(CreateProductFamily(&connection, kTestType)), nullptr);
  EXPECT_EQ(Own(CreateDeviceObject(&connection, kTestType)), nullptr);
  // Still three, so the requests after unregistering did not reach the old functions.
  EXPECT_EQ(calls.types.size(), 3u);
}

TEST(ProductFactoriesTest, AScopedRegistrationStandsInForABuiltInTypeAndGivesItBack) {
  CConnection connection(0);
  Calls outer;
  Calls inner;
  {
    ScopedProductType standIn(4, CountingClasses(outer));
    {
      // Registrations of one type nest: the newest answers, and its end uncovers the one before
      // it, not the built-in class.
      ScopedProductType nested(4, CountingClasses(inner));
      EXPECT_EQ(Own(CreateProductFamily(&connection, 4))->GetLeadByte(), 0x7E);
    }
    EXPECT_EQ(Own(CreateProductFamily(&connection, 4))->GetLeadByte(), 0x7E);
    EXPECT_EQ(inner.types.size(), 1u);
    EXPECT_EQ(outer.types.size(), 1u);
  }
  auto family = Own(CreateProductFamily(&connection, 4));
  ASSERT_NE(family, nullptr);
  // B3 is the lead byte the family table gives for type 4, so the built-in class is back.
  EXPECT_EQ(family->GetLeadByte(), 0xB3);
  EXPECT_EQ(outer.types.size(), 1u);
}

TEST(ProductFactoriesTest, RunningOutOfMemoryInAFactoryGivesNull) {
  CConnection connection(0);
  ProductTypeClasses classes;
  // The exception starts inside the registered function and must be caught by the factory, which
  // turns it into null. If it got through, the test would fail on the exception.
  classes.device = [](CConnection*, uint32_t) -> CDevice* { throw std::bad_alloc(); };
  ScopedProductType failing(kTestType, classes);
  EXPECT_EQ(Own(CreateDeviceObject(&connection, kTestType)), nullptr);
}

}  // namespace
