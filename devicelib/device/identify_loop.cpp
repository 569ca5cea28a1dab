#include "devicelib/device/identify_loop.h"

#include "devicelib/base/connection.h"
#include "devicelib/device/device.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/context/library_context.h"
#include "devicelib/transport/port.h"
#include "devicelib/base/tick_timer.h"
#include "devicelib/product/product_factories.h"
#include "vmapi.h"

namespace {

// Product types tried when the identify order is empty: 1 to 15.
constexpr uint32_t kDefaultTypeCount = 15;

// Errors after which no other product type can help: a device answered but is damaged
// or of a version this library does not serve.
bool EndsSearch(int32_t code) {
  switch (code) {
    case VMAPI_ERR_HUMIDITY_CAL_BROKEN:
    case VMAPI_ERR_HUMIDITY_CAL:
    case VMAPI_ERR_INIT_REGION_CORRUPT:
    case VMAPI_ERR_INIT_REGION_INVALID:
    case VMAPI_ERR_MEMORY_ERRORS:
    case VMAPI_ERR_FIRMWARE_VERSION:
    case VMAPI_ERR_DATA_SEGMENT_VERSION:
    case VMAPI_ERR_HUMIDITY_CAL_VERSION:
    case VMAPI_ERR_MEMORY_SEGMENT_VERSION:
    case VMAPI_ERR_DEVICE_UNSUPPORTED:
    case VMAPI_ERR_HARDWARE_VERSION:
      return true;
    default:
      return false;
  }
}

int32_t CodeOf(CConnection* connection) {
  return IsBadConnection(connection) ? GetThreadLastError() : connection->Error().Code();
}

void Cancel(CConnection* connection) { SetError(connection, VMAPI_ERR_CANCELLED, 0, nullptr); }

// Probes the port as one device object's product type: a connection holder for the
// descriptor's port, the pass's attempt number (later passes use the comm profile's
// slower per-attempt timing), a single attempt, and the version request.
bool Probe(CDevice& device, CConnection* connection, uint16_t pass) {
  const CONNECTION_DESCRIPTOR& descriptor = connection->Descriptor();
  const char* portText = descriptor.portText.empty() ? nullptr : descriptor.portText.c_str();
  if (!device.CreateConnection(descriptor.mode, portText)) return false;
  CPort* port = device.GetPort();
  if (port == nullptr) return false;
  port->SetPortNumber(static_cast<int32_t>(descriptor.port));
  port->SetAttempt(pass);
  port->SetFlags(kPortSingleAttempt, true);
  VERSION_INFO version{};
  version.size = VERSION_INFO_SIZE;
  if (!device.GetVersionInfo(&version, 1)) return false;
  port->SetFlags(kPortSingleAttempt, false);
  port->SetAttempt(0);
  return true;
}

}  // namespace

CDevice* IdentifyDevice(CConnection* connection) {
  if (IsBadConnection(connection)) return nullptr;
  connection->Error().Set(0, 0, nullptr);
  const std::vector<uint32_t> order = connection->Descriptor().order;
  const uint32_t types = order.empty() ? kDefaultTypeCount : static_cast<uint32_t>(order.size());
  const uint32_t passes = GetLibraryOptions().api.ProductIdRetryCount;
  // One step per product type and pass; the passes after a find are not run.
  if (connection->Notify(VMAPI_NOTIFY_START, static_cast<intptr_t>(types) * passes) != 0) {
    Cancel(connection);
    return nullptr;
  }

  CDevice* found = nullptr;
  for (uint32_t pass = 0; pass < passes && found == nullptr; ++pass) {
    for (uint32_t i = 0; i < types; ++i) {
      if (IsBadConnection(connection) || CodeOf(connection) == VMAPI_ERR_CANCELLED) {
        Cancel(connection);
        return nullptr;
      }
      const uint32_t type = order.empty() ? i + 1 : (order[i] & 0xFFFF);
      CDevice* device = CreateDeviceObject(connection, type);
      if (device == nullptr) {
        // A type without a device class still counts its step.
        if (connection->Notify(VMAPI_NOTIFY_STEP, 1) != 0) {
          Cancel(connection);
          break;
        }
        continue;
      }
      device->SetFlags(device->Flags() & ~(kDeviceAnnounceLong | kDeviceReportSteps));
      if (Probe(*device, connection, static_cast<uint16_t>(pass > 0xFFFF ? 0xFFFF : pass))) {
        found = device;
        break;
      }
      const bool cancelled = connection->Notify(VMAPI_NOTIFY_STEP, 1) != 0;
      // A port that cannot be opened at all has no device of any type behind it.
      const bool unopened = device->GetPort() != nullptr && device->GetPort()->OpenFailed();
      delete device;
      if (cancelled) {
        Cancel(connection);
        continue;  // the next check ends the search
      }
      const int32_t code = CodeOf(connection);
      if (code == VMAPI_ERR_PORT_IN_USE || unopened) return nullptr;
      SleepMilliseconds(5);
      if (code == VMAPI_ERR_NO_ANSWER) continue;
      if (EndsSearch(code)) return nullptr;
      SleepMilliseconds(1);
    }
  }
  if (found != nullptr) {
    found->SetFlags(found->Flags() | kDeviceAnnounceLong | kDeviceReportSteps);
    return found;
  }
  if (!IsBadConnection(connection) && connection->Error().Code() == VMAPI_ERR_NO_ANSWER) {
    connection->Error().Set(VMAPI_ERR_NO_DEVICE, 0, nullptr);
  }
  return nullptr;
}
