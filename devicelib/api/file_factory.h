// Making the file object of a file type code and opening data files by their first
// bytes. Every file export of the library reaches its file object through OpenDataFile
// or CreateFileObject.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "devicelib/files/file_types.h"

// The factory's table, and the row of a code (null for a code no row takes).
std::span<const FileObjectMaker> FileObjectMakers();
const FileObjectMaker* FindFileObjectMaker(uint32_t code);

// Opens a made object on path. A failed Open destroys the object (its error stays in
// the connection) and gives null; success clears the connection's error.
std::unique_ptr<CDataFile> OpenFileObject(std::unique_ptr<CDataFile> object,
                                          CConnection* connection, const char* path,
                                          uint32_t mode);

// The file object of code, opened on path with mode. A code no row takes, or one whose
// class is not part of the library, records VMAPI_ERR_FILE_FORMAT with the path and gives
// null.
std::unique_ptr<CDataFile> CreateFileObject(CConnection* connection, uint32_t code,
                                            const char* path, uint32_t mode,
                                            const FILE_SAVE_INFO* settings);

// Reads the first bytes of the file at path (held exclusively while it is read) and
// stores its type code. False with the open error (a file that cannot be opened), or with
// VMAPI_ERR_FILE_FORMAT and the path (an empty or short file, or one whose start matches
// no header). With write access in mode a missing file counts as an empty one, as if it
// had just been made; it is not created. identity, when given, receives the identity of
// the file that was read (also when its start matches no header).
bool ProbeDataFile(CConnection* connection, const char* path, uint32_t mode, uint32_t& code,
                   plat::FileIdentity* identity = nullptr);

// The file object of an existing file, chosen by its header (ProbeDataFile, then
// CreateFileObject with no settings). Null without a connection, or on failure with the
// error recorded.
std::unique_ptr<CDataFile> OpenDataFile(CConnection* connection, const char* path, uint32_t mode);
