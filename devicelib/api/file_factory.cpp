/*
 * Turns a file type code, or the header of a file on disk, into an opened file object. One table
 * maps codes to make functions; creating by code looks up its row, makes the object and opens it.
 * Opening an existing file first probes its header for the code, then goes down the same path, so
 * both ways share one lookup and one way of reporting errors. Callers own the returned object, and
 * a null result means that no file is open.
 */
#include "devicelib/api/file_factory.h"

#include <cstring>
#include <new>

#include "devicelib/base/connection.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/files/brenic100_file.h"
#include "devicelib/files/brenic_file.h"
#include "devicelib/files/compact_file.h"
#include "devicelib/files/delimited_file.h"
#include "devicelib/files/fennick_file.h"
#include "devicelib/files/logger_file.h"
#include "devicelib/files/sylk_file.h"
#include "devicelib/files/text_report_file.h"
#include "devicelib/templates/template_file.h"

namespace {

// Every file type code the library knows and what it makes. A format or writer joins the
// library by putting its make function into its row (until then the row has none and the
// code is refused as an unknown format).
constexpr FileObjectMaker kMakers[] = {
    // kind, version, class, separator, variant, make
    {1, 0x00, "CCompactFile", 0, 0, MakeCompactFile},
    {1, 0x10, "CCompactFile", 0, 0, MakeCompactFile},
    {1, 0x01, "CLoggerFile", 0, 0, MakeLoggerFile},
    {1, 0x02, "CBrenic100File", 0, 0, MakeBrenic100File},
    {1, 0x03, "CBrenicFile", 0, 0, MakeBrenicFile},
    {1, 0x04, "CFennickFile", 0, 0, MakeFennickFile},
    {1, 0x20, "CTemplateFile", 0, 0, MakeTemplateFile},
    {2, kAnyFileVersion, "CDelimitedFile", ',', 0, MakeDelimitedFile},
    {3, kAnyFileVersion, "CTextReportFile", 0, 0, MakeTextReportFile},
    {4, kAnyFileVersion, "CSylkFile", 0, 0, MakeSylkFile},
    {5, kAnyFileVersion, "CDelimitedFile", '\t', 0, MakeDelimitedFile},
    {6, kAnyFileVersion, "CDelimitedFile", ',', 1, MakeDelimitedFile},
    {7, kAnyFileVersion, "CDelimitedFile", ',', 2, MakeDelimitedFile},
    {8, kAnyFileVersion, "CSylkFile", 0, 13, MakeSylkFile},
    {9, kAnyFileVersion, "CSylkFile", 0, 14, MakeSylkFile},
    {10, kAnyFileVersion, "CDelimitedFile", '\t', 1, MakeDelimitedFile},
    {11, kAnyFileVersion, "CDelimitedFile", '\t', 2, MakeDelimitedFile},
};

}  // namespace

std::span<const FileObjectMaker> FileObjectMakers() { return kMakers; }

// Rows are tried in table order and the first match wins. Kind 1 needs an exact version, so kind 1
// with version 0x05 finds nothing, while kind 2 matches with any version.
const FileObjectMaker* FindFileObjectMaker(uint32_t code) {
  const uint32_t kind = FileTypeKind(code);
  const uint32_t version = FileTypeVersion(code);
  for (const FileObjectMaker& row : kMakers) {
    if (row.kind != kind) continue;
    // The wildcard is tested before the cast, so it is never compared as a version number.
    if (row.version == kAnyFileVersion || static_cast<uint32_t>(row.version) == version) {
      return &row;
    }
  }
  return nullptr;
}

std::unique_ptr<CDataFile> OpenFileObject(std::unique_ptr<CDataFile> object,
                                          CConnection* connection, const char* path,
                                          uint32_t mode) {
  if (!object) return nullptr;
  // A failed open destroys the object here and leaves the connection's error as it stands; only
  // success clears it.
  if (!object->Open(path, mode)) return nullptr;
  SetError(connection, 0, 0, nullptr);
  return object;
}

std::unique_ptr<CDataFile> CreateFileObject(CConnection* connection, uint32_t code,
                                            const char* path, uint32_t mode,
                                            const FILE_SAVE_INFO* settings) {
  const FileObjectMaker* row = FindFileObjectMaker(code);
  if (row == nullptr || row->make == nullptr) {
    SetError(connection, VMAPI_ERR_FILE_FORMAT, 0, path);
    return nullptr;
  }
  std::unique_ptr<CDataFile> object;
  try {
    // The row goes along because makers are shared: MakeDelimitedFile serves kinds 2 and 5, and
    // only the row's separator, comma or tab, tells them apart.
    object = row->make(connection, settings, *row);
  } catch (const std::bad_alloc&) {
    SetError(connection, VMAPI_ERR_OUT_OF_MEMORY, 0, nullptr);
    return nullptr;
  }
  return OpenFileObject(std::move(object), connection, path, mode);
}

// Here mode only decides how a missing file is reported. On false, code is 0.
bool ProbeDataFile(CConnection* connection, const char* path, uint32_t mode, uint32_t& code,
                   plat::FileIdentity* identity) {
  code = 0;
  // A plain stream, read only: the probe never creates or changes the file.
  CDataFile probe(connection, nullptr, 0);
  if (!probe.Open(path, kDataFileRead)) {
    const bool missing = !IsBadConnection(connection)
                             ? connection->Error().Code() == kOsErrorFileNotFound
                             : GetThreadLastError() == kOsErrorFileNotFound;
    // For a caller that wants to write, a missing file becomes a format error instead of file not
    // found; other open failures keep their own code.
    if ((mode & kDataFileWrite) != 0 && path != nullptr && path[0] != '\0' && missing) {
      SetError(connection, VMAPI_ERR_FILE_FORMAT, 0, path);
    }
    return false;
  }
  // Taken while the probe is open, and set even if the header then proves unknown.
  if (identity != nullptr) *identity = probe.Identity();
  uint8_t header[kDataFileHeaderSize];
  const bool read = probe.Read(header, sizeof header);
  probe.Close();
  code = read ? DetectDataFileType(header, sizeof header) : 0;
  if (code == 0) {
    SetError(connection, VMAPI_ERR_FILE_FORMAT, 0, path);
    return false;
  }
  return true;
}

std::unique_ptr<CDataFile> OpenDataFile(CConnection* connection, const char* path, uint32_t mode) {
  if (connection == nullptr) return nullptr;
  uint32_t code = 0;
  if (!ProbeDataFile(connection, path, mode, code)) return nullptr;
  // There are no save settings for an existing file, so makers must accept null here.
  return CreateFileObject(connection, code, path, mode, nullptr);
}
