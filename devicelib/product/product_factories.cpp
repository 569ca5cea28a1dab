/*
 * Turns a product type number into new objects. Two tables share one mutex: the installed rows,
 * held as pointers, and the registrations, held as sets of functions. A factory goes through Make,
 * which asks the registrations first and falls back to the rows only when the type has none. The
 * lookups take and release the lock themselves, and the objects are made with no lock held.
 * InstallProductTypes has to run before the rows can answer.
 */
#include "devicelib/product/product_factories.h"

#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <utility>

#include "devicelib/product/product_family.h"

namespace {

// Built on first use, like the two tables, so code that runs before main can register types
// whatever the order of static initialisation.
std::mutex& RegistryMutex() {
  static std::mutex mutex;
  return mutex;
}

// The library's own rows, by product type; installed once while the library starts.
std::map<uint32_t, const ProductTypeRow*>& BuiltIn() {
  static std::map<uint32_t, const ProductTypeRow*> rows;
  return rows;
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
  return it->second;
}

CProductFamily* MakeFamily(CConnection* owner, uint32_t productType) {
  // A header length of 0 marks a type without a family. The row holds a frame format here, not a
  // make function as for the other classes.
  const ProductTypeRow* row = FindProductType(productType);
  if (row == nullptr || row->family.headerLength == 0) return nullptr;
  return new CFramedFamily(owner, productType, row->family.headerLength, row->family.leadByte);
}

// column points to one of the row's function members, so one body serves model, device and channel
// set.
template <typename T, typename Column>
T* MakeFromRow(CConnection* owner, uint32_t productType, Column column) {
  const ProductTypeRow* row = FindProductType(productType);
  if (row == nullptr || row->*column == nullptr) return nullptr;
  return (row->*column)(owner, productType);
}

template <typename T, typename Member, typename BuiltIn>
T* Make(CConnection* owner, uint32_t productType, Member member, BuiltIn builtIn) {
  try {
    if (std::optional<ProductTypeClasses> classes = FindRegistered(productType)) {
      // A registration decides alone: an empty function gives null, and the built-in row is not
      // tried.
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
  return Make<CProductFamily>(owner, productType, &ProductTypeClasses::family, MakeFamily);
}

CProductModel* CreateProductModel(CConnection* owner, uint32_t productType) {
  if (owner == nullptr) return nullptr;
  return Make<CProductModel>(owner, productType, &ProductTypeClasses::model,
                             [](CConnection* o, uint32_t t) {
                               return MakeFromRow<CProductModel>(o, t, &ProductTypeRow::model);
                             });
}

CDevice* CreateDeviceObject(CConnection* owner, uint32_t productType) {
  if (owner == nullptr) return nullptr;
  return Make<CDevice>(owner, productType, &ProductTypeClasses::device,
                       [](CConnection* o, uint32_t t) {
                         return MakeFromRow<CDevice>(o, t, &ProductTypeRow::device);
                       });
}

// Passes a null owner on to the make function, unlike the other three.
CChannelSet* CreateChannelSet(uint32_t productType, CConnection* owner) {
  return Make<CChannelSet>(owner, productType, &ProductTypeClasses::channelSet,
                           [](CConnection* o, uint32_t t) {
                             return MakeFromRow<CChannelSet>(o, t, &ProductTypeRow::channelSet);
                           });
}

void InstallProductTypes(std::span<const ProductTypeRow> rows) {
  std::lock_guard<std::mutex> lock(RegistryMutex());
  // Keeps the address of the caller's row, not a copy.
  for (const ProductTypeRow& row : rows) BuiltIn()[row.productType] = &row;
}

const ProductTypeRow* FindProductType(uint32_t productType) {
  std::lock_guard<std::mutex> lock(RegistryMutex());
  auto it = BuiltIn().find(productType);
  return it == BuiltIn().end() ? nullptr : it->second;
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
  std::lock_guard<std::mutex> lock(RegistryMutex());
  auto it = Registry().find(productType);
  if (it != Registry().end()) {
    // Moved out before the entry is overwritten below, so that the destructor can put it back.
    hadPrevious_ = true;
    previous_ = std::move(it->second);
  }
  Registry()[productType] = std::move(classes);
}

ScopedProductType::~ScopedProductType() {
  std::lock_guard<std::mutex> lock(RegistryMutex());
  // Scopes for the same type must end in reverse order. If A starts, then B, and A ends first, A's
  // end removes B's entry and B's end brings A's back.
  if (hadPrevious_) {
    Registry()[productType_] = std::move(previous_);
  } else {
    Registry().erase(productType_);
  }
}
