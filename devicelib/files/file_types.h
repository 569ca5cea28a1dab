// The data-file formats and export writers the library knows, by file type code: the
// codes, the header texts that identify a data file, and the row type of the file
// factory's table that each file class supplies a make function for.
//
// A file type code holds the kind in its low 12 bits and the version in its high 16 bits;
// bits 12 to 15 take no part in choosing the object (0x1000 asks the export writers for
// UTF-16 text). Kind 1 is a data file, chosen by its version; kinds 2 to 11 are the
// export writers, whatever their version.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "devicelib/stream/data_file.h"

// Codes of the data-file formats.
inline constexpr uint32_t kFileTypeCompact = 0x100001;
inline constexpr uint32_t kFileTypeCompactOld = 0x000001;  // same format, older code
inline constexpr uint32_t kFileTypeLoggerData = 0x010001;
inline constexpr uint32_t kFileTypeBrenic100 = 0x020001;
inline constexpr uint32_t kFileTypeBrenic = 0x030001;
inline constexpr uint32_t kFileTypeFennick = 0x040001;
inline constexpr uint32_t kFileTypeTemplate = 0x200001;

inline constexpr uint32_t FileTypeKind(uint32_t code) { return code & 0xFFF; }
inline constexpr uint32_t FileTypeVersion(uint32_t code) { return code >> 16; }

// The header texts at offset 0 of the formats, in the order they are tested.
inline constexpr std::string_view kCompactHeaderText{
    "Logger Compact Data File\nv1.00\n\x1A\xE1", 33};
inline constexpr std::string_view kLoggerDataHeaderText{"Logger Data File"};
inline constexpr std::string_view kBrenic100HeaderText{"brenic 1.00"};
inline constexpr std::string_view kBrenicHeaderText{"brenic "};
inline constexpr std::string_view kFennickHeaderText{"Fennick Data File"};
inline constexpr std::string_view kTemplateHeaderText{
    "Logger Template Data File\nv1.00\n\x1A\xE1", 34};

// The header area every data file starts with.
inline constexpr size_t kDataFileHeaderSize = 64;

// The type code of a file that starts with these bytes: each header text is compared over
// its own length, in the order above ("brenic 1.00" before its prefix "brenic "). 0 when
// none matches or the bytes are fewer than the header area.
uint32_t DetectDataFileType(const uint8_t* header, size_t length);

// One row of the factory's table: what a file type code makes.
struct FileObjectMaker;
using FileObjectMakeFunction = std::unique_ptr<CDataFile> (*)(CConnection* connection,
                                                               const FILE_SAVE_INFO* settings,
                                                               const FileObjectMaker& row);
inline constexpr int32_t kAnyFileVersion = -1;
struct FileObjectMaker {
  uint16_t kind;
  int32_t version;        // kind 1: the version of the code; writers: kAnyFileVersion
  const char* className;  // the class the row makes
  char separator;         // delimited-text writers: ',' or '\t'; else 0
  uint16_t variant;       // writers: the column-options argument of the constructor
  // Constructs the (unopened) object; null while the class is not part of the library.
  FileObjectMakeFunction make;
};
