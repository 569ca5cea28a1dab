#include "devicelib/files/compact_file_sections.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "devicelib/device/device.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/context/library_context.h"
#include "devicelib/stream/data_file.h"
#include "devicelib/product/product_factories.h"
#include "devicelib/product/product_model.h"
#include "vmapi_version_text.h"

namespace {

constexpr uint32_t kProductIdVariantBit = 0x10000;

// The extended record of product type 4: its instrument id is the text from byte 20.
constexpr uint32_t kType4ExtendedSize = 52;
constexpr size_t kType4InstrumentId = 20;
// Product type 7 keeps stored records: its readings list (kind 2) of short records
// (item 1, STORED_READING without the action text), their texts behind them.
constexpr uint32_t kType7ReadingsKind = 2;
constexpr uint32_t kType7ShortRecords = 1;

// The device classes' own image readers and writers, the device factory and the
// information calls the summary needs are reached here and nowhere else in the format.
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
    const uint32_t productType = version.productType & ~kProductIdVariantBit;
    alignas(EXTENDED_INFO) uint8_t extended[kType4ExtendedSize] = {};
    if (productType == 4) {
      const uint32_t head[2] = {kType4ExtendedSize, productType};
      std::memcpy(extended, head, sizeof head);
      request.extended = reinterpret_cast<EXTENDED_INFO*>(extended);
    }
    if (device.GetInfo(&request, ReadSource::kImages) == 0) return false;
    summary.productType = productType;
    if (productType == 4) {
      const char* id = reinterpret_cast<const char*>(extended + kType4InstrumentId);
      const size_t n = strnlen(id, std::min(sizeof summary.instrumentId - 1, sizeof extended - kType4InstrumentId));
      std::memcpy(summary.instrumentId, id, n);
      summary.instrumentId[n] = '\0';
    }
    CopyText(summary.serialNumber, general.serial);
    CopyText(summary.description, general.description);
    CopyText(summary.productCode, general.modelCode);
    // The version reads as the program shows it for the same device.
    VMAPI_FormatFirmwareVersion(productType, &version, summary.hardwareVersion, sizeof summary.hardwareVersion);
    summary.start = readings.firstReadingTime;
    summary.start.wDayOfWeek = 0;
    summary.start.wMilliseconds = 0;
    summary.finish = summary.start;
    if (summary.productType != 7) {
      summary.interval = readings.interval;
      summary.readingCount = readings.readingCount;
    } else {
      DescribeStoredRecords(device, summary);
    }
    return true;
  }

 private:
  // The number of stored records and, from the last, the finish; an instrument that
  // gives no list keeps the start as its finish.
  static void DescribeStoredRecords(CDevice& device, FILE_SUMMARY& summary) {
    EXTENDED_REQUEST list{};
    list.productType = summary.productType;
    list.kind = kType7ReadingsKind;
    list.item = kType7ShortRecords;
    if (device.GetExtendedInfo(&list, ReadSource::kImages) == 0 || list.sizeNeeded == 0) return;
    // Records with pointers: a buffer aligned for them.
    std::vector<uint64_t> records((list.sizeNeeded + 7) / 8);
    list.buffer = records.data();
    list.bufferSize = static_cast<uint32_t>(records.size() * 8);
    if (device.GetExtendedInfo(&list, ReadSource::kImages) == 0) return;
    const uint32_t count = list.secondResult;
    if (count == 0 || uint64_t{count} * STORED_READING_SHORT_SIZE64 > list.bufferSize) return;
    summary.readingCount = count;
    plat::SYSTEMTIME last{};
    const auto* bytes = reinterpret_cast<const uint8_t*>(records.data());
    std::memcpy(&last, bytes + (count - 1) * STORED_READING_SHORT_SIZE64 + offsetof(STORED_READING, time), sizeof last);
    last.wDayOfWeek = 0;
    last.wMilliseconds = 0;
    summary.finish = last;
  }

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
