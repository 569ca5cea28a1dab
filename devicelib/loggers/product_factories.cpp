/*
 * Makes the family, model, device and channel set objects of a product type. Each factory hands
 * Make a pointer to its own member of ProductTypeClasses and its built-in maker; Make asks the
 * registry first and turns to the built-in maker only for a type with no entry. One mutex guards
 * the registry, and Make has released it before a maker runs. ScopedProductType works on the same
 * registry and puts the earlier state back when it ends.
 */
#include "devicelib/loggers/product_factories.h"

#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <utility>

#include "devicelib/core/device.h"
#include "devicelib/loggers/channel_set.h"
#include "devicelib/loggers/product_family.h"
#include "devicelib/loggers/product_model.h"
#include "devicelib/loggers/type12/channel_set_type12.h"
#include "devicelib/loggers/type12/device_type13.h"
#include "devicelib/loggers/type12/family_type12.h"
#include "devicelib/loggers/type12/model_type12.h"
#include "devicelib/readers/template_device.h"

namespace {

// The framing of every product type that has a family. Types 1 and 3 share one family, and
// so do 13 and 14; type 12 and the template device have none.
struct FamilyRow {
  uint32_t productType;
  uint16_t headerLength;
  uint8_t leadByte;
};

constexpr FamilyRow kFamilies[] = {
    {1, 1, 0xA5},  {2, 2, 0x02},  {3, 1, 0xA5},  {4, 1, 0xB3},
    {5, 1, 0x15},  {7, 3, 0x5A},  {9, 1, 0x51},  {10, 2, 0x82},
    {11, 1, 0xAB}, {13, 1, 0xA3}, {14, 1, 0xA3}, {15, 3, 0x54},
};

// Models, devices and channel sets of the library's own product types join here as their
// classes are written; until then those types have none.
CProductModel* MakeBuiltInModel(CConnection* owner, uint32_t productType) {
  switch (productType) {
    case 12:
    case 13:
    case 14: return new CModelType12(owner, productType);
    default: return nullptr;
  }
}

CDevice* MakeBuiltInDevice(CConnection* owner, uint32_t productType) {
  // Type 12 has no case here although it has a model and a channel set, so without a registration
  // its device is null.
  switch (productType) {
    case 13:
    case 14: return new CDeviceType13(owner, productType);
    case kTemplateProductType: return new CTemplateDevice(owner);
    default: return nullptr;
  }
}

CChannelSet* MakeBuiltInChannelSet(CConnection* owner, uint32_t productType) {
  switch (productType) {
    case 12:
    case 13:
    case 14: return new CChannelSetType12(owner);
    default: return nullptr;
  }
}

CProductFamily* MakeBuiltInFamily(CConnection* owner, uint32_t productType) {
  // Tested before the table, which has rows for 13 and 14 too; otherwise these types would get a
  // plain CFramedFamily.
  if (productType == 13 || productType == 14) return new CFamilyType12(owner, productType);
  for (const FamilyRow& row : kFamilies) {
    if (row.productType == productType) {
      return new CFramedFamily(owner, productType, row.headerLength, row.leadByte);
    }
  }
  return nullptr;
}

// A function-local static is built on first use, so a registration made during another file's
// static initialisation already finds a working mutex; Registry relies on the same.
std::mutex& RegistryMutex() {
  static std::mutex mutex;
  return mutex;
}

std::map<uint32_t, ProductTypeClasses>& Registry() {
  static std::map<uint32_t, ProductTypeClasses> registry;
  return registry;
}

// The registered classes of a type, copied out so that a factory function runs without
// the lock (it may well make further objects through the factories).
std::optional<ProductTypeClasses> FindRegistered(uint32_t productType) {
  std::lock_guard<std::mutex> lock(RegistryMutex());
  auto it = Registry().find(productType);
  if (it == Registry().end()) return std::nullopt;
  // The copy is complete before the guard unlocks, so a registration on another thread cannot
  // change it halfway.
  return it->second;
}

template <typename T, typename Member, typename BuiltIn>
T* Make(CConnection* owner, uint32_t productType, Member member, BuiltIn builtIn) {
  // The lookup sits inside the try because copying the std::function objects can allocate as well.
  // Exceptions other than bad_alloc reach the caller.
  try {
    if (std::optional<ProductTypeClasses> classes = FindRegistered(productType)) {
      // An entry replaces the built-in classes as a whole: if type 13 is registered with a model
      // function alone, CreateDeviceObject answers null for it and does not fall back to
      // CDeviceType13.
      const auto& make = (*classes).*member;
      return make ? make(owner, productType) : nullptr;
    }
    return builtIn(owner, productType);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

CProductFamily* CreateProductFamily(CConnection* owner, uint32_t productType) {
  if (owner == nullptr) return nullptr;
  return Make<CProductFamily>(owner, productType, &ProductTypeClasses::family,
                              MakeBuiltInFamily);
}

CProductModel* CreateProductModel(CConnection* owner, uint32_t productType) {
  if (owner == nullptr) return nullptr;
  return Make<CProductModel>(owner, productType, &ProductTypeClasses::model,
                             MakeBuiltInModel);
}

CDevice* CreateDeviceObject(CConnection* owner, uint32_t productType) {
  if (owner == nullptr) return nullptr;
  return Make<CDevice>(owner, productType, &ProductTypeClasses::device, MakeBuiltInDevice);
}

// A null owner is passed on to the maker, so a registered channelSet function must be ready for
// one.
CChannelSet* CreateChannelSet(uint32_t productType, CConnection* owner) {
  return Make<CChannelSet>(owner, productType, &ProductTypeClasses::channelSet,
                           MakeBuiltInChannelSet);
}

void RegisterProductType(uint32_t productType, ProductTypeClasses classes) {
  std::lock_guard<std::mutex> lock(RegistryMutex());
  Registry()[productType] = std::move(classes);
}

void UnregisterProductType(uint32_t productType) {
  std::lock_guard<std::mutex> lock(RegistryMutex());
  Registry().erase(productType);
}

ScopedProductType::ScopedProductType(uint32_t productType, ProductTypeClasses classes)
    : productType_(productType) {
  // One lock spans saving the old entry and storing the new, so no lookup sees the moved-from
  // entry. RegisterProductType cannot be called here, as it would lock the same non-recursive
  // mutex again.
  std::lock_guard<std::mutex> lock(RegistryMutex());
  auto it = Registry().find(productType);
  if (it != Registry().end()) {
    hadPrevious_ = true;
    previous_ = std::move(it->second);
  }
  Registry()[productType] = std::move(classes);
}

// Scopes of the same type must end in reverse order: if A is followed by B and A ends first, B's
// end brings A's classes back for good.
ScopedProductType::~ScopedProductType() {
  std::lock_guard<std::mutex> lock(RegistryMutex());
  if (hadPrevious_) {
    Registry()[productType_] = std::move(previous_);
  } else {
    Registry().erase(productType_);
  }
}
