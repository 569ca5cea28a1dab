// The four factories that make a device's objects by product type: its family, its model,
// its device object and its channel set. Each answers a new object owned by the caller, or
// null — without recording an error — for a product type that has no class, for a null
// owner (except CreateChannelSet) and when memory runs out; the callers report
// VMAPI_ERR_NO_DEVICE where that matters.
//
// Within CDevice, whose slot of the same name hides it, call ::CreateProductFamily.
#pragma once

#include <cstdint>
#include <functional>

class CChannelSet;
class CConnection;
class CDevice;
class CProductFamily;
class CProductModel;

CProductFamily* CreateProductFamily(CConnection* owner, uint32_t productType);
CProductModel* CreateProductModel(CConnection* owner, uint32_t productType);
CDevice* CreateDeviceObject(CConnection* owner, uint32_t productType);
CChannelSet* CreateChannelSet(uint32_t productType, CConnection* owner);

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
