// File helpers shared by everything that keeps data on disk: an exclusive open that
// other openers are refused, an atomic replace that never leaves a half-written file,
// and one small set of error codes that callers map to their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace plat {

enum class FileError {
  Ok,
  EndOfFile,        // a read found no (or not enough) bytes before the end of the file
  NotFound,         // ENOENT
  AccessDenied,     // EACCES, EPERM
  Exists,           // EEXIST: a new file was asked for and one is there
  InUse,            // the file is held open exclusively (by this or another process)
  IsDirectory,      // EISDIR, or a directory stands where a file is expected
  NotRegularFile,   // a pipe, socket or device stands where a file is expected
  NotDirectory,     // ENOTDIR: a part of the path is not a folder
  NoSpace,          // ENOSPC, EDQUOT
  TooLarge,         // EFBIG, or the file is larger than the caller accepts
  ReadOnly,         // EROFS
  InvalidArgument,  // EINVAL, ENAMETOOLONG, ELOOP and other bad paths or requests
  IoError,          // EIO and everything else
};

// The code for an errno value (0 gives Ok).
FileError FileErrorFromErrno(int err);
// A short English name for logs ("not found", "in use", ...).
const char* FileErrorText(FileError error);

enum class FileAccess { Read, ReadWrite };

enum class FileCreate {
  OpenExisting,     // NotFound when missing
  CreateIfMissing,  // opens or creates; keeps the content
  CreateAlways,     // opens or creates; empties the file once the lock is held
  CreateNew,        // Exists when the file is there
};

enum class LockWait {
  Fail,  // refuse at once with InUse when another open holds the file
  Wait,  // block until the other holder closes it
};

// A file opened under an exclusive flock. flock locks belong to the open file
// description, so a second ExclusiveFile on the same file is refused even inside
// one process (and a blocking open from another thread waits for the first).
// A file is never emptied before its lock is held.
// Only regular files are opened, and never with a wait in open() itself: a pipe,
// socket or device gives NotRegularFile at once. Once the lock is held, the file is
// checked to be the one the path names still; a file that was replaced (renamed over
// by a save) or removed while the lock was being taken is let go and the path opened
// again, so a holder never works on a file that is no longer there.
class ExclusiveFile {
 public:
  ExclusiveFile() = default;
  ~ExclusiveFile();
  ExclusiveFile(ExclusiveFile&& other) noexcept;
  ExclusiveFile& operator=(ExclusiveFile&& other) noexcept;
  ExclusiveFile(const ExclusiveFile&) = delete;
  ExclusiveFile& operator=(const ExclusiveFile&) = delete;

  // New files get mode 0666 less the umask.
  static FileError Open(const std::filesystem::path& path, FileAccess access, FileCreate create,
                        ExclusiveFile& out, LockWait wait = LockWait::Fail);

  bool IsOpen() const { return fd_ >= 0; }
  int Fd() const { return fd_; }
  void Close();

  // Reads up to size bytes at the current position; EndOfFile (with done 0) at the end.
  FileError Read(void* buffer, size_t size, size_t& done);
  // Reads exactly size bytes; EndOfFile when the file ends first.
  FileError ReadExact(void* buffer, size_t size);
  // Writes all bytes at the current position.
  FileError Write(const void* data, size_t size);
  FileError Seek(uint64_t offset);
  FileError Size(uint64_t& out) const;
  FileError Truncate(uint64_t size);
  FileError Sync();

 private:
  int fd_ = -1;
};

// Reads a whole regular file into out. TooLarge when it holds more than maxBytes
// (checked before anything is allocated).
FileError ReadWholeFile(const std::filesystem::path& path, size_t maxBytes, std::string& out);

// Where a file and a regular file behind a path are one and the same.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};
// The identity of an open file; false when it cannot be asked.
bool IdentityOf(int fd, FileIdentity& out);

// Hidden work files: what a save writes before it is published over (or beside) its
// target. The name is ".<target name>.work<pid>-<n>-<hex>", in the target's folder, so
// that whoever finds one can tell which process made it.
std::filesystem::path WorkFileName(const std::filesystem::path& target);
// Removes the work files in folder whose process has ended: their owner is not running
// and nobody holds their lock. Work files of running processes are left alone; errors
// are ignored (a later save tries again).
void RemoveAbandonedWorkFiles(const std::filesystem::path& folder);

// Renames from to to only when nothing is at to yet (Exists otherwise): a new file
// appears whole or not at all, and never replaces one that appeared meanwhile.
FileError RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

// Replaces path with bytes atomically: a work file in the same folder is
// written and flushed to disk, renamed over path, and the folder is flushed. Readers
// see the old content or the new, never a mixture. On failure the old file is left
// as it was and the work file is removed. A replaced file keeps its mode; a new
// one gets 0666 less the umask. Work files that killed writers left in the folder are
// removed first.
FileError AtomicWriteFile(const std::filesystem::path& path, std::string_view bytes);

}  // namespace plat
