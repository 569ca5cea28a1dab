#include "devicelib/files/file_types.h"

#include <cstring>

namespace {

struct HeaderRow {
  std::string_view text;
  uint32_t code;
};

// In the order of testing: a text that is a prefix of another comes after it.
constexpr HeaderRow kHeaders[] = {
    {kCompactHeaderText, kFileTypeCompact},  {kLoggerDataHeaderText, kFileTypeLoggerData},
    {kBrenic100HeaderText, kFileTypeBrenic100}, {kBrenicHeaderText, kFileTypeBrenic},
    {kFennickHeaderText, kFileTypeFennick},  {kTemplateHeaderText, kFileTypeTemplate},
};

}  // namespace

uint32_t DetectDataFileType(const uint8_t* header, size_t length) {
  if (header == nullptr || length < kDataFileHeaderSize) return 0;
  for (const HeaderRow& row : kHeaders) {
    if (std::memcmp(header, row.text.data(), row.text.size()) == 0) return row.code;
  }
  return 0;
}
