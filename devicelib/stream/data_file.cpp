/*
 * Reads and writes data files through one shared buffer, and keeps a file opened for writing
 * untouched until its new content is complete. Open for writing makes a working copy beside the
 * target. Reads, writes, seeks and truncation then act on that copy, and Close flushes it and
 * renames it over the target. A failed write sets a lasting flag that makes Close drop the copy,
 * and destroying the object without Close drops it too. On top of this lie fixed-width texts,
 * integers, stored dates, a running checksum over the bytes moved, and the zone and range lines of
 * reports. Formats override the base operations, which mostly refuse.
 */
#include "devicelib/stream/data_file.h"

#include "devicelib/locale/language_ids.h"

#include <algorithm>
#include <cstddef>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "devicelib/base/api_records.h"
#include "devicelib/base/byte_order.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/channels/sensor_channel.h"
#include "devicelib/locale/calendar.h"
#include "devicelib/locale/report_texts.h"
#include "devicelib/locale/time_zone_text.h"
#include "platform/clock.h"

namespace {

using plat::FileError;

// Report texts the stream uses itself.
constexpr int kTextUnknownZone = 73;
constexpr int kTextGmt = 78;
constexpr int kTextSenderLocal = 79;
constexpr int kTextPcLocal = 80;
constexpr int kTextRangeTo = 81;

// Where the range limits of a channel record lie (the record is read field by field).
static_assert(offsetof(CHANNEL_RECORD, decimals) == 16);
// These offsets are for the first block: its low limit at 86, its high limit 8 bytes on at 94, and
// the rangeD pair 40 bytes after those.
static_assert(offsetof(CHANNEL_RECORD, blocks) + offsetof(MEASUREMENT_BLOCK, lowLimit) == 86);
static_assert(offsetof(CHANNEL_RECORD, blocks) + offsetof(MEASUREMENT_BLOCK, highLimit) == 94);
static_assert(offsetof(CHANNEL_RECORD, blocks) + offsetof(MEASUREMENT_BLOCK, rangeDLow) == 126);
static_assert(offsetof(CHANNEL_RECORD, blocks) + offsetof(MEASUREMENT_BLOCK, rangeDHigh) == 134);
static_assert(offsetof(CHANNEL_RECORD, textC) == 1852);

// The length of a text of code page cp cut to at most max bytes, never inside a
// double-byte character of code page 932.
size_t CutLength(const std::string& text, size_t max, unsigned cp) {
  if (text.size() <= max) return text.size();
  if (cp != 932) return max;
  size_t end = 0;
  for (size_t i = 0; i < max;) {
    const auto b = static_cast<unsigned char>(text[i]);
    const size_t width = ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) ? 2 : 1;
    if (i + width > max) break;
    i += width;
    end = i;
  }
  return end;
}

// Call it straight after the failed system call, since a later call may overwrite errno.
FileError LastError() { return plat::FileErrorFromErrno(errno); }

// Reads up to n bytes at offset; done is 0 at the end of the file.
FileError ReadAt(int fd, void* buffer, size_t n, uint64_t offset, size_t& done) {
  done = 0;
  for (;;) {
    const ssize_t r = ::pread(fd, buffer, n, static_cast<off_t>(offset));
    if (r < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    done = static_cast<size_t>(r);
    return FileError::Ok;
  }
}

// Loops because pwrite may take fewer bytes than asked. On an error some of the bytes may already
// be in the file, so a caller must treat the range as damaged.
FileError WriteAt(int fd, const void* data, size_t n, uint64_t offset) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (n > 0) {
    const ssize_t r = ::pwrite(fd, p, n, static_cast<off_t>(offset));
    if (r < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    // Without this a pwrite that takes nothing would repeat for ever.
    if (r == 0) return FileError::IoError;
    p += r;
    n -= static_cast<size_t>(r);
    offset += static_cast<uint64_t>(r);
  }
  return FileError::Ok;
}

// A bare name such as "log.dat" has an empty parent path, which cannot be opened as a folder, so
// it becomes ".".
std::filesystem::path FolderOf(const std::string& path) {
  std::filesystem::path dir = std::filesystem::path(path).parent_path();
  return dir.empty() ? std::filesystem::path(".") : dir;
}

// Flushes the folder's entries (a rename) to disk; file systems that cannot say EINVAL.
void SyncFolder(const std::filesystem::path& dir) {
  int fd;
  do {
    fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  // Failing to open or sync the folder is not reported: the rename has already happened by then
  // and cannot be taken back.
  if (fd < 0) return;
  while (::fsync(fd) != 0 && errno == EINTR) {
  }
  ::close(fd);
}

}  // namespace

// Several causes share one code, so the result cannot be mapped back to a FileError. The switch
// has no default label, which lets a compiler warn about an enumerator without a case; a value
// outside the enumeration ends as an I/O device error.
int32_t OsErrorFromFileError(FileError error) {
  switch (error) {
    case FileError::Ok: return 0;
    case FileError::EndOfFile: return kDataFileShortReadError;
    case FileError::NotFound: return kOsErrorFileNotFound;
    case FileError::NotDirectory: return kOsErrorPathNotFound;
    case FileError::AccessDenied:
    case FileError::IsDirectory:
    case FileError::NotRegularFile: return kOsErrorAccessDenied;
    case FileError::ReadOnly: return kOsErrorWriteProtect;
    case FileError::InUse: return kOsErrorSharingViolation;
    case FileError::Exists: return kOsErrorFileExists;
    case FileError::InvalidArgument: return kOsErrorInvalidParameter;
    case FileError::NoSpace: return kOsErrorDiskFull;
    case FileError::TooLarge: return kOsErrorFileTooLarge;
    case FileError::IoError: return kOsErrorIoDevice;
  }
  return kOsErrorIoDevice;
}


// ---- construction ----

CDataFile::CDataFile(CConnection* owner, const FILE_SAVE_INFO* settings, uint32_t columnArgument)
    : owner_(owner),
      columnOptions_(static_cast<uint16_t>(~columnArgument)),
      timeZoneBias_(plat::GetClock().BiasMinutes()) {
  // The caller's own size field limits the copy, so a shorter structure leaves the remaining
  // fields of saveInfo_ as they were and a longer one is cut. The size must therefore be set
  // truthfully by the caller. It is rewritten below, because the copy may have replaced it with
  // the caller's value.
  if (settings != nullptr) {
    const size_t n = std::min<size_t>(settings->size, sizeof saveInfo_);
    std::memcpy(&saveInfo_, settings, n);
  }
  saveInfo_.size = FILE_SAVE_INFO_SIZE;
  // An unsupported language leaves reportLanguage_ alone; where that is 0, the report methods fall
  // back to the default language.
  if (IsSupportedLanguage(saveInfo_.language)) reportLanguage_ = saveInfo_.language;
}

// Publishes nothing: buffered bytes are dropped and the working copy is deleted. A caller who
// wants the changes kept has to call Close and look at its result.
CDataFile::~CDataFile() {
  DropBuffer();
  if (writable_) Discard();
  work_.Close();
  file_.Close();
}

void CDataFile::RecordError(int32_t code, const char* context) const {
  SetError(owner_, code, 0, context);
}

// ---- the operations of a format: base behaviour ----

bool CDataFile::AddItem(const char*, const char*) { return false; }

bool CDataFile::Authorize(const char*, uint32_t) { return true; }

bool CDataFile::DeleteLogCycles(uint32_t) {
  RecordError(VMAPI_ERR_UNSUPPORTED, nullptr);
  return false;
}

bool CDataFile::GetAttributes(DATAFILE_ATTRIBUTES* attributes) {
  if (attributes == nullptr) return false;
  // Reads the caller's passwordFlags before writing them, so the field must be initialised. Bits 4
  // to 8 survive and bit 0 says whether CanAppend(0, 0) agrees: 0xFFFF becomes 0x1F1 or 0x1F0.
  attributes->passwordFlags = static_cast<uint16_t>((attributes->passwordFlags & 0x1F0) |
                                                    (CanAppend(0, 0) ? 1 : 0));
  attributes->passwordLength = 0;
  attributes->fileType = GetTypeCode();
  attributes->logCycles = 1;
  return true;
}

uint32_t CDataFile::GetTypeCode() const { return 0; }

bool CDataFile::ReadCustomData(DEVICE_HANDLE*) { return false; }

bool CDataFile::GetSummary(FILE_SUMMARY*) { return false; }

// Zeroes the counts even though it fails, so a caller that ignores the result sees an empty list.
bool CDataFile::GetItems(FILE_ITEM*, uint32_t* count, uint32_t* size) {
  if (count != nullptr) *count = 0;
  if (size != nullptr) *size = 0;
  return false;
}

bool CDataFile::LoadDevice(CDevice** device, uint32_t) {
  if (device != nullptr) *device = nullptr;
  RecordError(VMAPI_ERR_UNSUPPORTED, nullptr);
  return false;
}

bool CDataFile::SetPassword(const char*, uint32_t) {
  RecordPathError(VMAPI_ERR_FILE_NO_PASSWORD);
  return false;
}

// Succeeds with an empty list, which the base WriteGuards accepts in turn. Code that carries
// guards from one file to another thus works for formats that store none.
bool CDataFile::ReadGuards(std::vector<uint8_t>& guards) {
  guards.clear();
  return true;
}

bool CDataFile::WriteGuards(const std::vector<uint8_t>& guards) {
  if (guards.empty()) return true;
  RecordPathError(VMAPI_ERR_FILE_NO_PASSWORD);
  return false;
}

// For formats that keep their guards at a fixed place. An unguarded file succeeds with an empty
// list, and a failure also leaves the list empty, so half-read guards never reach the caller. The
// file position is left behind the guards, and the bytes read enter the running checksum.
bool CDataFile::ReadStoredGuards(uint64_t offset, size_t size, bool guarded,
                                 std::vector<uint8_t>& guards) {
  guards.clear();
  if (!guarded) return true;
  guards.resize(size);
  if (!Seek(static_cast<int64_t>(offset), kSeekBegin) || !Read(guards.data(), guards.size())) {
    guards.clear();
    RecordPathError(VMAPI_ERR_FILE_ACCESS);
    return false;
  }
  return true;
}

bool CDataFile::WriteStoredGuards(uint64_t offset, size_t size,
                                  const std::vector<uint8_t>& guards) {
  // Checked before the seek, so a list of the wrong size neither moves the position nor overwrites
  // the bytes next to the stored field.
  if (guards.size() != size) {
    RecordPathError(VMAPI_ERR_FILE_NO_PASSWORD);
    return false;
  }
  return Seek(static_cast<int64_t>(offset), kSeekBegin) && Write(guards.data(), guards.size());
}

bool CDataFile::WriteCustomData(DEVICE_HANDLE*) { return false; }

bool CDataFile::SaveDevice(CDevice*, const DEVICE_RECORDS&) {
  RecordError(VMAPI_ERR_UNSUPPORTED, nullptr);
  return false;
}

uint16_t CDataFile::RecordsUnit() const { return 0; }

bool CDataFile::CanAppend(uint32_t, uint32_t) { return false; }

// Open calls this for an empty file and CheckHeader for one with content; the result of either
// becomes the result of Open.
bool CDataFile::InitNewFile() { return true; }

bool CDataFile::CheckHeader() { return true; }

// ---- open and close ----

int CDataFile::Fd() const { return writable_ ? work_.Fd() : file_.Fd(); }

bool CDataFile::Open(const char* path, uint32_t mode) {
  if (path == nullptr || path[0] == '\0') return false;
  if (IsOpen()) Close();
  path_ = path;

  if (!OpenFile(mode)) return false;

  // Clears the error left by an earlier operation, so that what is recorded from here on belongs
  // to this file.
  RecordError(0, nullptr);
  position_ = 0;
  DropBuffer();
  // When writing, the size is that of the working copy. An existing file opened with
  // kDataFileNewContent therefore counts as empty and goes to InitNewFile, although the old file
  // still has its bytes.
  uint64_t size = 0;
  const FileError e = (writable_ ? work_ : file_).Size(size);
  if (e != FileError::Ok) {
    RecordPathError(OsErrorFromFileError(e));
    return false;
  }
  return size == 0 ? InitNewFile() : CheckHeader();
}

// Leaves file_ on the existing file, if there is one, and for writing also work_ on the working
// copy. A closed file_ while writable_ is set means that the target did not exist; the steps below
// and Publish rely on that.
bool CDataFile::OpenFile(uint32_t mode) {
  writable_ = (mode & kDataFileWrite) != 0;
  writeFailed_ = false;
  identity_ = {};

  FileError e = plat::ExclusiveFile::Open(
      path_, writable_ ? plat::FileAccess::ReadWrite : plat::FileAccess::Read,
      plat::FileCreate::OpenExisting, file_);
  // A new file: nothing appears at the path before Close publishes it whole.
  if (writable_ && e == FileError::NotFound) e = FileError::Ok;
  if (e == FileError::Ok && file_.IsOpen() && !plat::IdentityOf(file_.Fd(), identity_)) {
    e = LastError();
  }
  if (e != FileError::Ok) {
    writable_ = false;
    file_.Close();
    RecordPathError(OsErrorFromFileError(e));
    return false;
  }
  if (!writable_) return true;

  // The working copy: a new file beside the old one, holding the old content unless new
  // content was asked for, with the old file's permissions. A path through a symbolic
  // link is published at the link's target, so the link stays a link.
  std::error_code ec;
  const std::filesystem::path target =
      file_.IsOpen() ? std::filesystem::canonical(path_, ec) : std::filesystem::path();
  targetPath_ = !file_.IsOpen() || ec ? path_ : target.string();
  // Runs before this object creates its own working copy, so the sweep cannot meet it.
  plat::RemoveAbandonedWorkFiles(FolderOf(targetPath_));
  struct stat st{};
  // Taken from the open descriptor and not from the path, so mode and size belong to the very file
  // that is held.
  if (file_.IsOpen() && ::fstat(file_.Fd(), &st) != 0) e = LastError();
  // Another working copy may already have the chosen name, so Exists leads to a new name. On the
  // last try, attempt 99, the error is kept and ends the open.
  for (int attempt = 0; e == FileError::Ok && attempt < 100; ++attempt) {
    const std::filesystem::path name = plat::WorkFileName(targetPath_);
    e = plat::ExclusiveFile::Open(name, plat::FileAccess::ReadWrite, plat::FileCreate::CreateNew,
                                  work_);
    if (e == FileError::Ok) {
      workPath_ = name.string();
      break;
    }
    if (e == FileError::Exists && attempt + 1 < 100) e = FileError::Ok;
  }
  // The mask 07777 keeps the permission bits with set-id and sticky, and drops the file type bits
  // that st_mode also holds.
  if (e == FileError::Ok && file_.IsOpen() && ::fchmod(work_.Fd(), st.st_mode & 07777) != 0) {
    e = LastError();
  }
  // For a new file st is still all zero, but the IsOpen test already rules the copy out.
  const bool copy = file_.IsOpen() && (mode & kDataFileNewContent) == 0 && st.st_size > 0;
  if (e == FileError::Ok && copy) {
    try {
      std::vector<uint8_t> chunk(64 * 1024);
      uint64_t offset = 0;
      for (;;) {
        size_t got = 0;
        e = ReadAt(file_.Fd(), chunk.data(), chunk.size(), offset, got);
        if (e != FileError::Ok || got == 0) break;
        e = WriteAt(work_.Fd(), chunk.data(), got, offset);
        if (e != FileError::Ok) break;
        offset += got;
      }
    } catch (const std::bad_alloc&) {
      // Turned into an error code so that the cleanup below still removes the working copy.
      e = FileError::NoSpace;
    }
  }
  if (e != FileError::Ok) {
    RecordPathError(OsErrorFromFileError(e));
    // Deletes the working copy by name; the descriptors can be closed afterwards, since an
    // unlinked file stays valid while it is open.
    Discard();
    work_.Close();
    file_.Close();
    writable_ = false;
    return false;
  }
  return true;
}

// The order matters. Content is synced before the rename, so that a crash cannot leave the final
// name on data that never reached the disk. The identity is read before the rename as well, while
// a failure can still leave the target as it was. A rename keeps the inode, so that identity also
// fits the published file.
FileError CDataFile::Publish() {
  FileError e = work_.Sync();
  if (e != FileError::Ok) return e;
  plat::FileIdentity published;
  if (!plat::IdentityOf(work_.Fd(), published)) return LastError();
  // Over the file this object holds; a new file only where none has appeared since.
  if (file_.IsOpen()) {
    // Replaces the old file in one step: someone opening the path finds either the old content or
    // the new, never a mixture.
    if (::rename(workPath_.c_str(), targetPath_.c_str()) != 0) return LastError();
  } else if (e = plat::RenameNoReplace(workPath_, targetPath_); e != FileError::Ok) {
    return e;
  }
  // From here on the new content is the file: nothing may remove it any more.
  workPath_.clear();
  identity_ = published;
  SyncFolder(FolderOf(targetPath_));
  return FileError::Ok;
}

// Does nothing once Publish has cleared workPath_, so calling it later cannot delete the published
// file.
void CDataFile::Discard() {
  if (!workPath_.empty()) {
    ::unlink(workPath_.c_str());
    workPath_.clear();
  }
}

// Writing ends here, so false means the changes were not saved. The flush comes first because the
// last bytes may still be in the buffer, and a write that failed earlier prevents publishing even
// if later writes succeeded. The state is reset in either case, so the object can be opened again.
bool CDataFile::Close() {
  bool ok = true;
  if (IsOpen() && writable_) {
    ok = FlushWrites() && !writeFailed_;
    if (ok) {
      const FileError e = Publish();
      if (e != FileError::Ok) {
        RecordPathError(OsErrorFromFileError(e));
        ok = false;
      }
    }
    if (!ok) Discard();
  }
  DropBuffer();
  work_.Close();
  file_.Close();
  writable_ = false;
  writeFailed_ = false;
  position_ = 0;
  path_.clear();
  targetPath_.clear();
  return ok;
}

// ---- the buffer ----

void CDataFile::DropBuffer() {
  bufferMode_ = BufferMode::None;
  bufferLength_ = 0;
}

bool CDataFile::FlushWrites() {
  if (bufferMode_ != BufferMode::Writing) return true;
  // The length is saved because DropBuffer zeroes it; the bytes and bufferStart_ stay in place for
  // the write below. Dropping first also means that a failed block is not tried again, and
  // writeFailed_ records the loss for Close.
  const size_t length = bufferLength_;
  DropBuffer();
  if (length == 0) return true;
  const FileError e = WriteAt(Fd(), buffer_, length, bufferStart_);
  if (e != FileError::Ok) {
    writeFailed_ = true;
    RecordError(OsErrorFromFileError(e), nullptr);
    return false;
  }
  return true;
}

// All or nothing for the caller: if fewer than n bytes remain, it fails with the short read error.
// By then position_ may have advanced and part of the buffer may be filled, but the checksum has
// not changed.
bool CDataFile::Read(void* buffer, size_t n) {
  if (!IsOpen()) return false;
  if (n == 0) return true;
  if (buffer == nullptr) {
    RecordError(kOsErrorInvalidParameter, nullptr);
    return false;
  }
  // Pending writes must reach the file first, since the same buffer serves both directions and the
  // bytes wanted may be among them.
  if (!FlushWrites()) return false;

  uint8_t* out = static_cast<uint8_t*>(buffer);
  size_t moved = 0;
  while (moved < n) {
    if (bufferMode_ == BufferMode::Reading && position_ >= bufferStart_ &&
        position_ < bufferStart_ + bufferLength_) {
      const size_t offset = static_cast<size_t>(position_ - bufferStart_);
      const size_t take = std::min(bufferLength_ - offset, n - moved);
      std::memcpy(out + moved, buffer_ + offset, take);
      moved += take;
      position_ += take;
      continue;
    }
    const size_t want = n - moved;
    size_t got = 0;
    FileError e;
    // Large requests go straight into the caller's memory and save a copy. Smaller ones fill the
    // buffer, and the next turn of the loop takes the bytes from there.
    if (want >= kBufferSize) {
      e = ReadAt(Fd(), out + moved, want, position_, got);
      if (e == FileError::Ok) {
        moved += got;
        position_ += got;
      }
    } else {
      e = ReadAt(Fd(), buffer_, kBufferSize, position_, got);
      if (e == FileError::Ok && got > 0) {
        bufferMode_ = BufferMode::Reading;
        bufferStart_ = position_;
        bufferLength_ = got;
      }
    }
    if (e != FileError::Ok) {
      RecordError(OsErrorFromFileError(e), nullptr);
      return false;
    }
    if (got == 0) {
      RecordPathError(kDataFileShortReadError);
      return false;
    }
  }
  checksum_->Update(buffer, n);
  return true;
}

// Success may only mean that the bytes are buffered; a failure to store them can surface in a
// later Write, Read, Seek or Close.
bool CDataFile::Write(const void* buffer, size_t n) {
  if (!IsOpen()) return false;
  if (n == 0) return true;
  if (buffer == nullptr) {
    RecordError(kOsErrorInvalidParameter, nullptr);
    return false;
  }
  if (!writable_) {
    RecordError(kOsErrorAccessDenied, nullptr);
    return false;
  }
  // Read-ahead bytes are given up, as the write may change the range they cover.
  if (bufferMode_ == BufferMode::Reading) DropBuffer();
  // The buffer holds one unbroken run. With a start of 1000 and 20 bytes pending, a write at 1020
  // is appended, while any other position needs a flush first.
  if (bufferMode_ == BufferMode::Writing && position_ != bufferStart_ + bufferLength_ &&
      !FlushWrites()) {
    return false;
  }

  const uint8_t* in = static_cast<const uint8_t*>(buffer);
  size_t moved = 0;
  while (moved < n) {
    if (bufferMode_ != BufferMode::Writing) {
      bufferMode_ = BufferMode::Writing;
      bufferStart_ = position_;
      bufferLength_ = 0;
    }
    if (bufferLength_ == 0 && n - moved >= kBufferSize) {
      // A whole buffer's worth or more goes straight to the file.
      DropBuffer();
      const FileError e = WriteAt(Fd(), in + moved, n - moved, position_);
      if (e != FileError::Ok) {
        writeFailed_ = true;
        RecordError(OsErrorFromFileError(e), nullptr);
        return false;
      }
      position_ += n - moved;
      moved = n;
      break;
    }
    const size_t take = std::min(kBufferSize - bufferLength_, n - moved);
    std::memcpy(buffer_ + bufferLength_, in + moved, take);
    bufferLength_ += take;
    moved += take;
    position_ += take;
    if (bufferLength_ == kBufferSize && !FlushWrites()) return false;
  }
  checksum_->Update(buffer, n);
  return true;
}

// ---- texts, positions, words ----

bool CDataFile::ReadText(char* buffer, uint32_t n) {
  if (n == 0) {
    if (buffer != nullptr) buffer[0] = '\0';
    return true;
  }
  if (n == 0xFFFFFFFFu) return false;
  // Read in pieces: the field's length may come from a file and is never allocated.
  uint8_t chunk[256];
  size_t copied = 0;
  bool ended = false;
  uint32_t done = 0;
  while (done < n) {
    const size_t take = std::min<size_t>(sizeof chunk, n - done);
    if (!Read(chunk, take)) {
      if (buffer != nullptr) buffer[0] = '\0';
      return false;
    }
    for (size_t i = 0; i < take && !ended; ++i) {
      // The field's last byte counts as its NUL.
      if (chunk[i] == 0 || done + i == n - 1) {
        ended = true;
      } else if (buffer != nullptr) {
        buffer[copied++] = static_cast<char>(chunk[i]);
      }
    }
    done += static_cast<uint32_t>(take);
  }
  if (buffer != nullptr) buffer[copied] = '\0';
  return true;
}

// Writes a field of exactly width bytes, or the text with its NUL when width is -1. "AB" in width
// 5 is followed by three zeros; "ABCDEF" in width 4 is stored as "ABCD" with no NUL. A null text
// counts as empty.
bool CDataFile::WriteText(const char* text, int32_t width) {
  if (width == 0) return true;
  if (width < -1) return false;
  const size_t length = text != nullptr ? std::strlen(text) : 0;
  const size_t field = width == -1 ? length + 1 : static_cast<size_t>(width);
  const size_t take = std::min(length, field);
  if (take > 0 && !Write(text, take)) return false;
  static constexpr uint8_t kZeros[256] = {};
  for (size_t rest = field - take; rest > 0;) {
    const size_t piece = std::min(rest, sizeof kZeros);
    if (!Write(kZeros, piece)) return false;
    rest -= piece;
  }
  return true;
}

bool CDataFile::Seek(int64_t offset, uint32_t method) {
  if (!IsOpen()) return false;
  // Besides keeping the buffered run unbroken, this makes the size that fstat reports for kSeekEnd
  // include the latest writes. A read buffer is kept, so moving about within it costs no further
  // file access.
  if (!FlushWrites()) return false;
  int64_t base = 0;
  switch (method) {
    case kSeekBegin:
      break;
    case kSeekCurrent:
      base = static_cast<int64_t>(position_);
      break;
    case kSeekEnd: {
      struct stat st{};
      if (::fstat(Fd(), &st) != 0) {
        RecordError(OsErrorFromFileError(LastError()), nullptr);
        return false;
      }
      base = st.st_size;
      break;
    }
    default:
      RecordError(kOsErrorInvalidParameter, nullptr);
      return false;
  }
  int64_t target = 0;
  if (__builtin_add_overflow(base, offset, &target)) {
    RecordError(kOsErrorInvalidParameter, nullptr);
    return false;
  }
  if (target < 0) {
    RecordError(kOsErrorNegativeSeek, nullptr);
    return false;
  }
  // A target beyond the end is accepted; reading there then fails as a short read.
  position_ = static_cast<uint64_t>(target);
  return target == offset;
}

bool CDataFile::TruncateTo(uint64_t size) {
  if (!IsOpen()) return false;
  if (!writable_) {
    RecordError(kOsErrorAccessDenied, nullptr);
    return false;
  }
  // Flushed before the cut, or pending bytes could be written afterwards and lengthen the file
  // again. The read buffer goes too, as it may hold bytes beyond the new end.
  if (!FlushWrites()) return false;
  DropBuffer();
  const FileError e = work_.Truncate(size);
  if (e != FileError::Ok) {
    RecordError(OsErrorFromFileError(e), nullptr);
    return false;
  }
  position_ = size;
  return true;
}

bool CDataFile::ReadWord(uint16_t& out) {
  uint8_t b[2];
  if (!Read(b, sizeof b)) return false;
  out = GetU16(b);
  return true;
}

bool CDataFile::ReadDWord(uint32_t& out) {
  uint8_t b[4];
  if (!Read(b, sizeof b)) return false;
  out = GetU32(b);
  return true;
}

bool CDataFile::ReadLong(int32_t& out) {
  uint32_t value = 0;
  if (!ReadDWord(value)) return false;
  // Keeps the bit pattern: 0xFFFFFFFF becomes -1.
  out = static_cast<int32_t>(value);
  return true;
}

bool CDataFile::WriteByte(uint8_t value) { return Write(&value, 1); }

bool CDataFile::WriteWord(uint16_t value) {
  uint8_t b[2];
  PutU16(b, value);
  return Write(b, sizeof b);
}

bool CDataFile::WriteDWord(uint32_t value) {
  uint8_t b[4];
  PutU32(b, value);
  return Write(b, sizeof b);
}

// ---- the running checksum ----

bool CDataFile::SetChecksumKind(int kind) {
  if (kind != kCheckSumNone && CCheckSum::SizeOfKind(kind) == 0) return false;
  checksum_.emplace(kind);
  return true;
}

void CDataFile::ResetChecksum() { checksum_->Reset(); }

uint32_t CDataFile::GetCheckSumValue() {
  // Starts as zeros, so a kind that yields fewer than four bytes leaves the others at 0.
  uint8_t result[4] = {};
  checksum_->GetResult(result);
  return GetU32(result);
}

// ---- texts for reports ----

size_t CDataFile::CopyReportText(int id, char* buffer, size_t size) const {
  return GetLibraryText(id, buffer, size, reportLanguage_);
}

size_t CDataFile::GetTimeZoneText(char* text, size_t size, int32_t bias, int32_t senderOffset,
                                  uint32_t productType) const {
  if (text == nullptr || size == 0) return 0;
  text[0] = '\0';
  // For product types 0 and 4 the three named texts are skipped and the zone's display texts are
  // used.
  if (productType != 0 && productType != 4) {
    const int64_t computerBias = plat::GetClock().BiasMinutes();
    int id = 0;
    // The first match wins. With a computer bias of -60 and a sender offset of 30, a bias of -30
    // gives the sender text and -60 the PC text; with a sender offset of 0, -60 gives the sender
    // text. The sum is made in 64 bits, so extreme values cannot overflow.
    if (bias == 0) {
      id = kTextGmt;
    } else if (bias == static_cast<int64_t>(senderOffset) + computerBias) {
      id = kTextSenderLocal;
    } else if (bias == computerBias) {
      id = kTextPcLocal;
    }
    if (id != 0) return CopyReportText(id, text, size);
  }
  const uint32_t language = reportLanguage_ != 0 ? reportLanguage_ : GetDefaultReportLanguage();
  return JoinTimeZoneDisplayTexts(GetTimeZoneDisplayTexts(bias, language), text, size);
}

size_t CDataFile::GetTimeZoneCaption(char* text, size_t size, bool byDevice,
                                     int32_t deviceOffset, uint32_t productType) const {
  if (!byDevice) return CopyReportText(kTextUnknownZone, text, size);
  const int64_t bias = static_cast<int64_t>(plat::GetClock().BiasMinutes()) - deviceOffset / 60;
  // Clamped because the 64-bit result can lie outside int32_t, and a plain cast would wrap it.
  const int32_t clamped = static_cast<int32_t>(std::clamp<int64_t>(bias, INT32_MIN, INT32_MAX));
  return GetTimeZoneText(text, size, clamped, deviceOffset, productType);
}

// ---- range lines ----

size_t CDataFile::FormatRange(char* text, size_t size, const CSensorChannel* channel, double low,
                              double high, int decimals, const char* ownUnit) const {
  if (text == nullptr || size == 0) return 0;
  // The decimals come from a record: hold them to what a reading can show, so that no
  // value can ask for a field of thousands of digits.
  decimals = std::clamp(decimals, 0, kMaxRangeDecimals);
  char name[128] = "";
  if (channel != nullptr) channel->GetName(name, sizeof name);
  char to[64] = "";
  CopyReportText(kTextRangeTo, to, sizeof to);
  // Room for any double: 309 integer digits, a sign, a point and the decimals.
  char lowText[352];
  char highText[352];
  std::snprintf(lowText, sizeof lowText, "%.*f", decimals, low);
  std::snprintf(highText, sizeof highText, "%.*f", decimals, high);
  char unit[64] = "";
  // The record's own unit goes before the channel's unit name.
  if (ownUnit[0] != '\0') {
    std::snprintf(unit, sizeof unit, "%s", ownUnit);
  } else if (channel != nullptr) {
    channel->GetUnitName(unit, sizeof unit);
  }

  std::string line = name;
  line += ' ';
  line += lowText;
  line += to;
  line += highText;
  line += ' ';
  line += unit;
  const uint32_t language = reportLanguage_ != 0 ? reportLanguage_ : GetDefaultReportLanguage();
  // The code page must be that of the language the texts were made in, or the cut could split a
  // character. One byte of size is held back for the NUL.
  const size_t length = CutLength(line, size - 1, GetReportTextCodePage(language));
  std::memcpy(text, line.data(), length);
  text[length] = '\0';
  return length;
}

namespace {

// The record's own unit text: its 8-byte field, which need not hold a NUL.
std::string OwnUnitText(const CHANNEL_RECORD& record) {
  return std::string(record.textC, strnlen(record.textC, sizeof record.textC));
}

// The measurement block of the record's selected kind.
size_t BlockIndex(const CHANNEL_RECORD& record) {
  // The cap keeps a bit number beyond the last block from indexing outside the record's array.
  return std::min<size_t>(LowestBitIndex(record.kindSelected), MEASUREMENT_BLOCK_COUNT - 1);
}

}  // namespace

// Uses the rangeD pair of the selected block, where FormatSpecRange uses its limits. The decimals
// are read as signed: a stored 0xFFFF becomes -1, which FormatRange raises to 0. The temporary
// unit string lives until the call returns, so its c_str() stays valid throughout.
size_t CDataFile::FormatActiveRange(char* text, size_t size, const CSensorChannel* channel,
                                    const CHANNEL_RECORD* record) const {
  if (record == nullptr) {
    if (text != nullptr && size > 0) text[0] = '\0';
    return 0;
  }
  const MEASUREMENT_BLOCK& block = record->blocks[BlockIndex(*record)];
  return FormatRange(text, size, channel, block.rangeDLow, block.rangeDHigh,
                     static_cast<int16_t>(record->decimals), OwnUnitText(*record).c_str());
}

size_t CDataFile::FormatSpecRange(char* text, size_t size, const CSensorChannel* channel,
                                  const CHANNEL_RECORD* record) const {
  if (record == nullptr) {
    if (text != nullptr && size > 0) text[0] = '\0';
    return 0;
  }
  const MEASUREMENT_BLOCK& block = record->blocks[BlockIndex(*record)];
  return FormatRange(text, size, channel, block.lowLimit, block.highLimit,
                     static_cast<int16_t>(record->decimals), OwnUnitText(*record).c_str());
}

// ---- stored dates ----

bool ReadSystemTime(plat::SYSTEMTIME& out, CDataFile& file) {
  uint8_t raw[kStoredDateSize];
  if (!file.Read(raw, sizeof raw)) return false;
  if (!DecodeStoredDate(raw, out)) {
    SetError(file.Owner(), kDataFileBadDateError, 0, file.Path().c_str());
    return false;
  }
  return true;
}

// Writes the same kStoredDateSize bytes that ReadSystemTime consumes; the two must change
// together.
bool WriteSystemTime(const plat::SYSTEMTIME& time, CDataFile& file) {
  uint8_t raw[kStoredDateSize];
  EncodeStoredDate(time, raw);
  return file.Write(raw, sizeof raw);
}
