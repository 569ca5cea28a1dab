// The four factories that make a device's objects by product type: its family, its model,
// its device object and its channel set. Each answers a new object owned by the caller, or
// null — without recording an error — for a product type that has no class, for a null
// owner (except CreateChannelSet) and when memory runs out; the callers report
// VMAPI_ERR_NO_DEVICE where that matters.
//
// Within CDevice, whose member of the same name hides it, call ::CreateProductFamily.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <type_traits>

#include "devicelib/product/product_family.h"

class CChannelSet;
class CConnection;
class CDevice;
class CProductFamily;
class CProductModel;

CProductFamily* CreateProductFamily(CConnection* owner, uint32_t productType);
CProductModel* CreateProductModel(CConnection* owner, uint32_t productType);
CDevice* CreateDeviceObject(CConnection* owner, uint32_t productType);
CChannelSet* CreateChannelSet(uint32_t productType, CConnection* owner);


// One registration row: what the library makes for a product type. A null function means
// the type has no such class.
struct ProductTypeRow {
  uint32_t productType;
  FrameFormat family;
  CProductModel* (*model)(CConnection* owner, uint32_t productType);
  CDevice* (*device)(CConnection* owner, uint32_t productType);
  CChannelSet* (*channelSet)(CConnection* owner, uint32_t productType);
};

// Make functions for a row: T is built from (owner, product type) when it takes both,
// else from the owner alone.
template <typename Base, typename T>
Base* MakeProductObject(CConnection* owner, uint32_t productType) {
  if constexpr (std::is_constructible_v<T, CConnection*, uint32_t>) {
    return new T(owner, productType);
  } else {
    return new T(owner);
  }
}
template <typename T>
inline constexpr auto ModelOf = &MakeProductObject<CProductModel, T>;
template <typename T>
inline constexpr auto DeviceOf = &MakeProductObject<CDevice, T>;
template <typename T>
inline constexpr auto ChannelSetOf = &MakeProductObject<CChannelSet, T>;

// Takes the library's own rows (one per product type; a later row of the same type
// replaces an earlier one). The rows must outlive every factory call: the library's table
// is a constant installed once while the library starts.
void InstallProductTypes(std::span<const ProductTypeRow> rows);
// The installed row of a type, or null.
const ProductTypeRow* FindProductType(uint32_t productType);

// The classes of one product type, each made by a function of (owner, product type). An
// empty function means the type has no such class.
struct ProductTypeClasses {
  std::function<CProductFamily*(CConnection*, uint32_t)> family;
  std::function<CProductModel*(CConnection*, uint32_t)> model;
  std::function<CDevice*(CConnection*, uint32_t)> device;
  std::function<CChannelSet*(CConnection*, uint32_t)> channelSet;
};

// Adds a product type the library does not build itself (a test-only type, for instance)
// or stands in for one it does: from now on the four factories make that type's objects
// with these functions alone. A later registration of the same type replaces it.
void RegisterProductType(uint32_t productType, ProductTypeClasses classes);
// Back to the library's own classes for the type (none for a type it does not build).
void UnregisterProductType(uint32_t productType);
// Registers a product type for its own lifetime; the registration it replaced, if any,
// comes back when it ends.
class ScopedProductType {
 public:
  ScopedProductType(uint32_t productType, ProductTypeClasses classes);
  ~ScopedProductType();
  ScopedProductType(const ScopedProductType&) = delete;
  ScopedProductType& operator=(const ScopedProductType&) = delete;

 private:
  uint32_t productType_;
  bool hadPrevious_ = false;
  ProductTypeClasses previous_;
};
