#include "devicelib/core/identify_loop.h"

#include "devicelib/core/connection.h"
#include "devicelib/core/error_reporting.h"
#include "devicelib/core/library_context.h"
#include "vmapi.h"

namespace {

// Product types tried when the identify order is empty: 1 to 15.
constexpr uint32_t kDefaultTypeCount = 15;

}  // namespace

// No product type has a device class yet, so no pass can find a device: the search
// announces its length (the caller may cancel or close the handle there) and ends
// empty. The port itself is opened here, per product type tried, once the port layer
// and the device factory exist.
CDevice* IdentifyDevice(CConnection* connection) {
  if (IsBadConnection(connection)) return nullptr;
  connection->Error().Set(0, 0, nullptr);
  const auto& order = connection->Descriptor().order;
  uint32_t types = order.empty() ? kDefaultTypeCount : static_cast<uint32_t>(order.size());
  // The search makes ProductIdRetryCount passes over the identify order.
  const uint32_t passes = GetLibraryOptions().api.ProductIdRetryCount;
  if (connection->Notify(VMAPI_NOTIFY_START, static_cast<intptr_t>(types) * passes) != 0) {
    SetError(connection, VMAPI_ERR_CANCELLED, 0, nullptr);
    return nullptr;
  }
  return nullptr;
}
