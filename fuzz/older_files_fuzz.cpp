// Reads the bytes as a data file through the library's load path (Velmora_LoadFile, which
// lets the file's first bytes choose the format): every older read-only format and whatever
// else the factory knows. A file that loads is read back whole through the C API (every
// record with sixteen channel records, every enabled channel's readings with their times,
// the custom data), saved as a compact data file and loaded from there again: the second
// load must give the same readings of every channel the first one read. A file that does
// not load must say why.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_workspace.h"
#include "vmapi.h"
#include "vmapi_files.h"

namespace {

// Inputs beyond this are not looked at: the older files are a few tens of kilobytes.
constexpr size_t kMaxInput = 256u << 10;
constexpr uint32_t kChannelRecords = 16;
// The most readings a channel is read with; a device of these formats holds fewer.
constexpr uint32_t kMaxReadings = 1u << 20;

struct Workspace {
  std::string input;
  std::string saved;
};

const Workspace& GetWorkspace() {
  static const Workspace workspace = [] {
    const std::string& folder = fuzzsupport::Workspace("older-files-fuzz");
    return Workspace{folder + "/input.dat", folder + "/saved.lcf"};
  }();
  return workspace;
}

void Fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

// Every reading of every enabled channel, in order; false when the device cannot say.
bool ReadAll(DEVICE_HANDLE* h, std::vector<std::vector<READING_ENTRY>>& readings) {
  GENERAL_INFO general{};
  general.size = GENERAL_INFO_SIZE;
  LOGGING_INFO logging{};
  logging.size = LOGGING_INFO_SIZE;
  READINGS_INFO info{};
  info.size = READINGS_INFO_SIZE;
  std::vector<CHANNEL_RECORD> channels(kChannelRecords);
  for (CHANNEL_RECORD& c : channels) {
    c.size = CHANNEL_RECORD_SIZE;
    for (MEASUREMENT_BLOCK& b : c.blocks) b.unit = 1;
  }
  if (Velmora_GetInfo(h, &general, &logging, &info, kChannelRecords, channels.data(), nullptr,
                      nullptr, 0) != 1) {
    return false;
  }
  if (general.serial[sizeof general.serial - 1] != '\0' ||
      general.description[sizeof general.description - 1] != '\0') {
    Fail("a text of the general record is not ended");
  }
  readings.assign(kChannelRecords, {});
  const uint32_t count = info.readingCount < kMaxReadings ? info.readingCount : kMaxReadings;
  for (uint32_t c = 0; c < kChannelRecords; ++c) {
    if ((info.channelMask & (1u << c)) == 0) continue;
    // One entry more than asked for: a device that writes past its count shows.
    std::vector<READING_ENTRY> entries(count + 1);
    READINGS_REQUEST_KIND2 request{};
    request.size = READINGS_REQUEST_KIND2_SIZE64;
    request.unit = 1;
    request.entries = entries.data();
    if (Velmora_GetReadingsEx(h, READING_KIND_TIMED, &request, c, 0, count, 0) != 1) continue;
    if (request.count > count) Fail("more readings than asked for");
    entries.resize(request.count);
    readings[c] = std::move(entries);
  }
  uint8_t custom[1024];
  if (static_cast<uint32_t>(Velmora_GetCustomData(h, custom, sizeof custom)) > sizeof custom) {
    Fail("custom data larger than the buffer");
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  const Workspace& workspace = GetWorkspace();
  fuzzsupport::WriteInput(workspace.input, data, size);
  DEVICE_HANDLE* h = Velmora_CreateDevice();
  if (h == nullptr) std::abort();
  DATAFILE_ATTRIBUTES attributes{};
  attributes.size = DATAFILE_ATTRIBUTES_SIZE;
  Velmora_GetFileAttributes(h, workspace.input.c_str(), &attributes);

  if (Velmora_LoadFile(h, workspace.input.c_str(), nullptr, 0) != 1) {
    if (Velmora_GetLastError(h) == 0) Fail("a load failed without an error");
    Velmora_CloseDevice(h);
    return 0;
  }
  std::vector<std::vector<READING_ENTRY>> first;
  if (ReadAll(h, first)) {
    FILE_SAVE_INFO settings{};
    settings.size = FILE_SAVE_INFO_SIZE;
    settings.fileType = 0x100001;
    std::remove(workspace.saved.c_str());
    if (Velmora_SaveFileEx(h, workspace.saved.c_str(), nullptr, &settings) == 1) {
      DEVICE_HANDLE* back = Velmora_CreateDevice();
      if (back == nullptr) std::abort();
      if (Velmora_LoadFile(back, workspace.saved.c_str(), nullptr, 0) != 1) {
        Fail("a saved device does not load back");
      }
      std::vector<std::vector<READING_ENTRY>> second;
      if (!ReadAll(back, second)) Fail("a device loaded back cannot be read");
      // The channels the first load reads: a device that keeps no enabled channel is
      // stored as one whose every channel logs (the image's rule for an empty mask).
      for (uint32_t c = 0; c < kChannelRecords; ++c) {
        if (first[c].empty()) continue;
        if (first[c].size() != second[c].size() ||
            (!first[c].empty() &&
             std::memcmp(first[c].data(), second[c].data(), first[c].size() * sizeof(READING_ENTRY)) != 0)) {
          Fail("a device loaded back reads otherwise");
        }
      }
      Velmora_CloseDevice(back);
    }
  }
  Velmora_CloseDevice(h);
  return 0;
}
