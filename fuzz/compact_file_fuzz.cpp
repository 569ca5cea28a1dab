// Reads the bytes as a compact data file through every reading operation, then changes
// a copy (an item added, a log cycle deleted, the item block carried over) and checks
// that what the writer left is read back whole. Device images are a stand-in: a u32
// length and that many bytes.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/devicelib/support/no_records.h"
#include "devicelib/base/connection.h"
#include "devicelib/device/device.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/context/library_context.h"
#include "devicelib/files/compact_file.h"
#include "fuzz/fuzz_workspace.h"
#include "vmapi_library.h"

namespace {

// Carries just a product type and an image, the two things the sections below save, load and
// describe.
class StandInDevice : public CDevice {
 public:
  StandInDevice(CConnection* connection, uint32_t type) : CDevice(connection), type(type) {}
  int32_t GetVersionInfo(VERSION_INFO* record, int32_t) override {
    if (record != nullptr) record->productType = type;
    return 1;
  }
  uint32_t type;
  std::vector<uint8_t> image;
};

// The unchecked casts to StandInDevice hold only while the devices passed in are ones that
// MakeDevice made.
class StandInSections : public CCompactDeviceSections {
 public:
  bool GetProductType(CDevice& device, uint32_t& productType) override {
    productType = static_cast<StandInDevice&>(device).type;
    return true;
  }
  // LoadImage must read this same layout: an image of 3 bytes takes 7 in the file.
  bool SaveImage(CDevice& device, CDataFile& file, const DEVICE_RECORDS&) override {
    const auto& image = static_cast<StandInDevice&>(device).image;
    return file.WriteDWord(static_cast<uint32_t>(image.size())) &&
           file.Write(image.data(), image.size());
  }
  std::unique_ptr<CDevice> MakeDevice(CConnection* connection, uint32_t productType) override {
    // Refusing 0 and types above 15 also takes the reader through the case of a product type with
    // no device.
    if (productType == 0 || productType > 15) return nullptr;
    return std::make_unique<StandInDevice>(connection, productType);
  }
  bool LoadImage(CDevice& device, CDataFile& file) override {
    uint32_t n = 0;
    if (!file.ReadDWord(n)) return false;
    // The length comes from the input, so it is capped at 65536 before the vector is allocated;
    // otherwise four bytes could ask for nearly 4 GB.
    if (n > (1u << 16)) {
      SetError(file.Owner(), VMAPI_ERR_FILE_CORRUPT, 0, nullptr);
      return false;
    }
    std::vector<uint8_t> image(n);
    if (!file.Read(image.data(), n)) return false;
    static_cast<StandInDevice&>(device).image = std::move(image);
    return true;
  }
  bool Describe(CDevice& device, FILE_SUMMARY& summary) override {
    summary.productType = static_cast<StandInDevice&>(device).type;
    // Extreme values on purpose: the largest count and interval, and a start in the last second of
    // the last year a SYSTEMTIME allows.
    summary.readingCount = 0xFFFFFFFFu;
    summary.interval = 0xFFFFFFFFu;
    summary.start = plat::SYSTEMTIME{30827, 12, 0, 31, 23, 59, 59, 0};
    return true;
  }
};

struct Workspace {
  std::string input;
  std::string changed;
};

const Workspace& GetWorkspace() {
  // Built once per process, so each run reuses the same two paths.
  static const Workspace workspace = [] {
    const std::string& folder = fuzzsupport::Workspace("compact-fuzz");
    return Workspace{folder + "/input.lcf", folder + "/changed.lcf"};
  }();
  return workspace;
}

// The abort makes the fuzzer record the input as a crash.
void Fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

// Reads everything there is to read; true when the items could be listed.
bool ReadAll(CCompactFile& file, DEVICE_HANDLE& handle, uint32_t& itemCount) {
  DATAFILE_ATTRIBUTES attributes{};
  attributes.size = sizeof attributes;
  file.GetAttributes(&attributes);
  // Cycles 0 to 2 are tried whether or not the file has them. A failed load is fine, but result
  // and pointer must agree, and a loaded device is deleted here.
  for (uint32_t cycle = 0; cycle < 3; ++cycle) {
    CDevice* device = nullptr;
    if (file.LoadDevice(&device, cycle)) {
      if (device == nullptr) Fail("a loaded cycle gave no device");
      delete device;
    } else if (device != nullptr) {
      Fail("a failed load left a device");
    }
  }
  FILE_SUMMARY summary;
  file.GetSummary(&summary);
  uint32_t size = 0;
  itemCount = 0;
  // The first call, without a buffer, gives the count and the bytes needed, and the second fills a
  // buffer of that size. A refusal here is accepted as damaged input and leaves handle untouched.
  if (!file.GetItems(nullptr, &itemCount, &size)) return false;
  std::vector<uint8_t> buffer(size);
  uint32_t given = size;
  if (!file.GetItems(reinterpret_cast<FILE_ITEM*>(buffer.data()), &itemCount, &given)) {
    Fail("items listed for sizing but not for filling");
  }
  const char* begin = reinterpret_cast<const char*>(buffer.data());
  const char* end = begin + buffer.size();
  for (uint32_t i = 0; i < itemCount; ++i) {
    const FILE_ITEM& item = reinterpret_cast<const FILE_ITEM*>(buffer.data())[i];
    for (const char* text : {item.firstText, item.secondText}) {
      if (text == nullptr) continue;
      // Both the start of the text and its terminator must lie in the buffer: with 100 bytes and a
      // text at offset 90, a zero has to be among the last 10.
      if (text < begin || text >= end || std::memchr(text, 0, static_cast<size_t>(end - text)) == nullptr) {
        Fail("an item text lies outside the buffer");
      }
    }
  }
  file.ReadCustomData(&handle);
  return true;
}

// Clearing the pointers makes a second call harmless.
void FreeCustom(DEVICE_HANDLE& handle) {
  std::free(handle.itemBlock);
  std::free(handle.itemTime);
  handle.itemBlock = nullptr;
  handle.itemTime = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Workspace& workspace = GetWorkspace();
  fuzzsupport::WriteInput(workspace.input, data, size);
  StandInSections sections;
  CConnection connection(0);
  DEVICE_HANDLE handle{};
  {
    CCompactFile file(&connection, nullptr, &sections);
    // An input that does not open ends the run; handle is still zeroed, so nothing needs freeing.
    if (!file.Open(workspace.input.c_str(), kDataFileRead)) return 0;
    uint32_t items = 0;
    ReadAll(file, handle, items);
    // Digest fields cost a key derivation each: only older text fields are compared.
    if (size > 184 && data[120] != kCompactDigestMarker && data[152] != kCompactDigestMarker) {
      file.Authorize("password", 3);
      file.Authorize(nullptr, 1);
    }
  }

  // Changes on a copy: whatever a change leaves must read back whole.
  for (int change = 0; change < 3; ++change) {
    // Each change starts from a fresh copy of the input, so the three never build on one another.
    std::filesystem::copy_file(workspace.input, workspace.changed,
                               std::filesystem::copy_options::overwrite_existing);
    bool changed = false;
    {
      CCompactFile file(&connection, nullptr, &sections);
      // The same bytes opened for reading above, so a refusal here counts as a failure.
      if (!file.Open(workspace.changed.c_str(), kDataFileReadWrite)) Fail("a readable file did not open for writing");
      switch (change) {
        case 0: changed = file.AddItem("Ann", "Reviewed"); break;
        case 1: changed = file.DeleteLogCycles(0); break;
        // Writes back the block the first ReadAll left in handle, which is still zeroed when the
        // items could not be listed.
        case 2: changed = file.WriteCustomData(&handle); break;
      }
      if (changed && !file.Close()) Fail("a change could not be published");
    }
    // A refused change is no failure; there is just nothing to read back.
    if (!changed) continue;
    CCompactFile file(&connection, nullptr, &sections);
    if (!file.Open(workspace.changed.c_str(), kDataFileRead)) Fail("a changed file does not open");
    // A separate handle keeps the block read back from replacing the pointers in handle, which a
    // later change still uses and the end of the run frees.
    DEVICE_HANDLE again{};
    uint32_t items = 0;
    const bool listed = ReadAll(file, again, items);
    FreeCustom(again);
    // Only the added item has a result of its own to check; after the other changes it is enough
    // that the file opens and ReadAll finds no contradiction.
    if (change == 0 && (!listed || items == 0)) Fail("an added item cannot be read back");
  }
  FreeCustom(handle);
  return 0;
}
