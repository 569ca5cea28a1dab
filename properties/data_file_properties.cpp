/*
 * Reads a data file's summary and signatures over a private connection. Earlier results are
 * cleared first, so a failed read leaves nothing stale.
 */
#include "properties/data_file_properties.h"

#include <cstring>
#include <memory>

#include "devicelib/api/file_factory.h"
#include "devicelib/base/connection.h"
#include "devicelib/stream/data_file.h"
#include "platform/text_codec.h"

namespace {

// A text the library wrote into the items' buffer: it must end inside the buffer.
std::string BufferText(const char* text, const uint8_t* begin, const uint8_t* end) {
  const auto* p = reinterpret_cast<const uint8_t*>(text);
  // The pointer must lie inside the buffer before it is followed; strnlen then stops at the
  // buffer's end if no terminator comes. Bytes that do not convert are returned raw.
  if (text == nullptr || p < begin || p >= end) return {};
  const std::string raw(text, strnlen(text, static_cast<size_t>(end - p)));
  return plat::CodePageToUtf8(1252, raw).value_or(raw);
}

}  // namespace

CDataFileProperties::Result CDataFileProperties::Read(const std::string& path) {
  hasSummary_ = false;
  summary_ = FILE_SUMMARY{};
  signatures_.clear();
  if (path.empty()) return kUnreadable;
  // A connection of its own for the read, as a file operation has.
  CConnection connection(0);
  connection.Descriptor().kind = kConnectionDetached;
  // Declared after the connection, so the file is destroyed before it.
  std::unique_ptr<CDataFile> file = OpenDataFile(&connection, path.c_str(), kDataFileRead);
  if (file == nullptr) return kUnreadable;
  if (!file->Authorize(nullptr, VMAPI_FILE_LEVEL_OPEN)) return kGuarded;
  hasSummary_ = file->GetSummary(&summary_);
  uint32_t count = 0;
  uint32_t size = 0;
  // Without a buffer, this call only asks for the size.
  file->GetItems(nullptr, &count, &size);
  if (size > 0) {
    // Rounds up to whole eight-byte words, which also aligns the records: 20 bytes take (20 + 7) /
    // 8 = 3 words.
    std::vector<uint64_t> storage((size + 7) / 8);
    auto* buffer = reinterpret_cast<uint8_t*>(storage.data());
    count = 0;
    if (file->GetItems(reinterpret_cast<FILE_ITEM*>(buffer), &count, &size)) {
      const uint8_t* end = buffer + storage.size() * 8;
      // Stops at the last record that fits whole within size, even if count is larger.
      for (uint32_t i = 0; i < count && (i + 1) * sizeof(FILE_ITEM) <= size; ++i) {
        FILE_ITEM item;
        std::memcpy(&item, buffer + i * sizeof(FILE_ITEM), sizeof item);
        signatures_.push_back({BufferText(item.firstText, buffer, end), BufferText(item.secondText, buffer, end),
                               item.time, item.daylight});
      }
    }
  }
  return kShown;
}
