#include "devicelib/files/compact_file_sections.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "devicelib/device/device.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/context/library_context.h"
#include "devicelib/stream/data_file.h"
#include "devicelib/product/product_factories.h"
#include "devicelib/product/product_model.h"

namespace {

constexpr uint32_t kProductIdVariantBit = 0x10000;

// The device classes' own image readers and writers, the device factory and the
// information calls the summary needs are reached here and nowhere else in the format.
// The summary of product type 7 (whose finish comes from its stored-record list) gives
// the first reading's time as both start and finish.
class CLibraryDeviceSections final : public CCompactDeviceSections {
 public:
  bool GetProductType(CDevice& device, uint32_t& productType) override {
    VERSION_INFO info{};
    info.size = VERSION_INFO_SIZE;
    if (device.GetVersionInfo(&info, 0) == 0) return false;
    // The product id names the device's class; a variant of a product type may report
    // another type in its version record, and its file must still load as its own.
    const CProductModel* model = device.Model();
    productType = (model != nullptr ? model->GetProductId() : info.productType) & ~kProductIdVariantBit;
    return true;
  }

  bool SaveImage(CDevice& device, CDataFile& file, const DEVICE_RECORDS& records) override {
    return device.SaveToFile(&file, &records) != 0;
  }
  std::unique_ptr<CDevice> MakeDevice(CConnection* connection, uint32_t productType) override {
    return std::unique_ptr<CDevice>(CreateDeviceObject(connection, productType));
  }
  bool LoadImage(CDevice& device, CDataFile& file) override {
    return device.LoadFromFile(&file) != 0;
  }
  bool Describe(CDevice& device, FILE_SUMMARY& summary) override {
    VERSION_INFO version{};
    version.size = VERSION_INFO_SIZE;
    if (device.GetVersionInfo(&version, 0) == 0) return false;
    GENERAL_INFO general{};
    general.size = GENERAL_INFO_SIZE;
    READINGS_INFO readings{};
    readings.size = READINGS_INFO_SIZE;
    INFO_REQUEST request{};
    request.general = &general;
    request.readingsInfo = &readings;
    if (device.GetInfo(&request, 0) == 0) return false;
    summary.productType = version.productType & ~kProductIdVariantBit;
    CopyText(summary.serialNumber, general.serial);
    CopyText(summary.description, general.description);
    CopyText(summary.productCode, general.modelCode);
    std::snprintf(summary.hardwareVersion, sizeof summary.hardwareVersion, "%u.%02u",
                  static_cast<unsigned>(version.firmwareMajor),
                  static_cast<unsigned>(version.firmwareMinor));
    summary.start = readings.firstReadingTime;
    summary.start.wDayOfWeek = 0;
    summary.start.wMilliseconds = 0;
    summary.finish = summary.start;
    if (summary.productType != 7) {
      summary.interval = readings.interval;
      summary.readingCount = readings.readingCount;
    }
    return true;
  }

 private:
  // Copies a fixed text field that need not hold a NUL into a shorter or equal one.
  template <size_t N, size_t M>
  static void CopyText(char (&out)[N], const char (&in)[M]) {
    const size_t n = strnlen(in, std::min(N - 1, M));
    std::memcpy(out, in, n);
    out[n] = '\0';
  }
};

}  // namespace

CCompactDeviceSections& LibraryDeviceSections() {
  static CLibraryDeviceSections sections;
  return sections;
}

bool StoredChecksumsVerified() {
  return (GetLibraryOptions().lib.options & LIB_OPTION_VERIFY_CHECKSUMS) != 0;
}
