#include "platform/file_io.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {
namespace {

int RetryOpen(const char* path, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

FileError LastError() { return FileErrorFromErrno(errno); }

FileError WriteAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    if (n == 0) return FileError::IoError;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return FileError::Ok;
}

FileError SyncFd(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return LastError();
  }
  return FileError::Ok;
}

// Flushes a folder's entries (the rename) to disk. File systems that cannot sync a
// folder say EINVAL; there is nothing more to do on them.
FileError SyncDir(const std::filesystem::path& dir) {
  int fd = RetryOpen(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return LastError();
  FileError e = FileError::Ok;
  while (::fsync(fd) != 0) {
    if (errno == EINTR) continue;
    if (errno != EINVAL) e = LastError();
    break;
  }
  ::close(fd);
  return e;
}

// The path names a regular file held open as fd: both are the same file.
bool StillNamed(int fd, const std::filesystem::path& path) {
  struct stat held {};
  struct stat named {};
  return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// Whether an open fd is a regular file: Ok, IsDirectory or NotRegularFile.
FileError RegularFileCheck(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return LastError();
  if (S_ISDIR(st.st_mode)) return FileError::IsDirectory;
  if (!S_ISREG(st.st_mode)) return FileError::NotRegularFile;
  return FileError::Ok;
}

// Opens without waiting in open() (a pipe would wait there for its other end), makes
// sure it is a regular file, and puts the descriptor back to blocking reads and writes.
FileError OpenRegular(const std::filesystem::path& path, int flags, int& fd) {
  fd = RetryOpen(path.c_str(), flags | O_NONBLOCK, 0666);
  if (fd < 0) return LastError();
  FileError e = RegularFileCheck(fd);
  if (e == FileError::Ok) {
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl < 0 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) e = LastError();
  }
  if (e != FileError::Ok) {
    ::close(fd);
    fd = -1;
  }
  return e;
}

constexpr char kWorkMarker[] = ".work";

// The pid of a work file's name, or 0 for a name that is not one.
pid_t WorkFileOwner(const std::string& name) {
  if (name.size() < 2 || name[0] != '.') return 0;
  const size_t at = name.rfind(kWorkMarker);
  if (at == std::string::npos || at == 0) return 0;
  const char* p = name.c_str() + at + sizeof kWorkMarker - 1;
  // <pid>-<n>-<hex>, nothing after.
  char* end = nullptr;
  errno = 0;
  const long pid = std::strtol(p, &end, 10);
  if (errno != 0 || end == p || *end != '-' || pid <= 0) return 0;
  p = end + 1;
  std::strtoul(p, &end, 10);
  if (end == p || *end != '-') return 0;
  p = end + 1;
  std::strtoul(p, &end, 16);
  if (end == p || *end != '\0') return 0;
  return static_cast<pid_t>(pid);
}

bool ProcessGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

bool IdentityOf(int fd, FileIdentity& out) {
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) return false;
  out.device = static_cast<uint64_t>(st.st_dev);
  out.inode = static_cast<uint64_t>(st.st_ino);
  return true;
}

std::filesystem::path WorkFileName(const std::filesystem::path& target) {
  static std::atomic<unsigned> counter{0};
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  char suffix[64];
  std::snprintf(suffix, sizeof suffix, "%s%d-%u-%lx", kWorkMarker, static_cast<int>(::getpid()),
                counter.fetch_add(1), static_cast<unsigned long>(ts.tv_nsec));
  std::filesystem::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  return dir / ("." + target.filename().string() + suffix);
}

void RemoveAbandonedWorkFiles(const std::filesystem::path& folder) {
  const std::filesystem::path dir = folder.empty() ? std::filesystem::path(".") : folder;
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec);
  const std::filesystem::directory_iterator end;
  for (; !ec && it != end; it.increment(ec)) {
    const std::filesystem::path path = it->path();
    const pid_t owner = WorkFileOwner(path.filename().string());
    if (owner == 0 || owner == ::getpid() || !ProcessGone(owner)) continue;
    // A writer holds its work file's lock for as long as it writes it.
    const int fd = RetryOpen(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0);
    if (fd < 0) continue;
    if (RegularFileCheck(fd) == FileError::Ok && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        StillNamed(fd, path)) {
      ::unlink(path.c_str());
    }
    ::close(fd);
  }
}

FileError RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return FileError::Ok;
  }
  if (errno != EINVAL && errno != ENOSYS) return LastError();
  // A file system without the flag: a second name is made only where none is, then the
  // first goes.
  if (::link(from.c_str(), to.c_str()) != 0) return LastError();
  ::unlink(from.c_str());
  return FileError::Ok;
}

FileError FileErrorFromErrno(int err) {
  switch (err) {
    case 0: return FileError::Ok;
    case ENOENT: return FileError::NotFound;
    case EACCES:
    case EPERM: return FileError::AccessDenied;
    case EEXIST: return FileError::Exists;
    case EWOULDBLOCK:
    case ETXTBSY:
    case EBUSY: return FileError::InUse;
    case EISDIR: return FileError::IsDirectory;
    case ENOTDIR: return FileError::NotDirectory;
    case ENOSPC:
    case EDQUOT: return FileError::NoSpace;
    case EFBIG:
    case EOVERFLOW: return FileError::TooLarge;
    case EROFS: return FileError::ReadOnly;
    case EINVAL:
    case ENAMETOOLONG:
    case ELOOP:
    case EBADF: return FileError::InvalidArgument;
    default: return FileError::IoError;
  }
}

const char* FileErrorText(FileError error) {
  switch (error) {
    case FileError::Ok: return "ok";
    case FileError::EndOfFile: return "end of file";
    case FileError::NotFound: return "not found";
    case FileError::AccessDenied: return "access denied";
    case FileError::Exists: return "already exists";
    case FileError::InUse: return "in use";
    case FileError::IsDirectory: return "is a folder";
    case FileError::NotRegularFile: return "not a regular file";
    case FileError::NotDirectory: return "not a folder";
    case FileError::NoSpace: return "no space left";
    case FileError::TooLarge: return "too large";
    case FileError::ReadOnly: return "read-only";
    case FileError::InvalidArgument: return "invalid argument";
    case FileError::IoError: return "input/output error";
  }
  return "unknown error";
}

ExclusiveFile::~ExclusiveFile() { Close(); }

ExclusiveFile::ExclusiveFile(ExclusiveFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

ExclusiveFile& ExclusiveFile::operator=(ExclusiveFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

void ExclusiveFile::Close() {
  if (fd_ >= 0) {
    ::close(fd_);  // releases the lock with the last reference to the description
    fd_ = -1;
  }
}

FileError ExclusiveFile::Open(const std::filesystem::path& path, FileAccess access,
                              FileCreate create, ExclusiveFile& out, LockWait wait) {
  out.Close();
  int flags = O_CLOEXEC | (access == FileAccess::Read ? O_RDONLY : O_RDWR);
  switch (create) {
    case FileCreate::OpenExisting: break;
    case FileCreate::CreateIfMissing:
    case FileCreate::CreateAlways: flags |= O_CREAT; break;
    case FileCreate::CreateNew: flags |= O_CREAT | O_EXCL; break;
  }
  if (create == FileCreate::CreateAlways && access == FileAccess::Read) {
    return FileError::InvalidArgument;
  }
  // A save by another process renames a new file over the path while it holds the old
  // one's lock: whoever waited for that lock finds the file gone and opens the path
  // again. Bounded, so that a path replaced without end cannot hold a caller forever.
  constexpr int kReplacedRetries = 100;
  for (int attempt = 0;; ++attempt) {
    int fd = -1;
    if (FileError e = OpenRegular(path, flags, fd); e != FileError::Ok) return e;
    const int op = LOCK_EX | (wait == LockWait::Fail ? LOCK_NB : 0);
    while (::flock(fd, op) != 0) {
      if (errno == EINTR) continue;
      FileError e = LastError();
      ::close(fd);
      return e;
    }
    if (!StillNamed(fd, path)) {
      ::close(fd);
      if (attempt + 1 < kReplacedRetries) continue;
      return FileError::InUse;
    }
    // Emptied only now, so that a refused open never harms the holder's file.
    if (create == FileCreate::CreateAlways) {
      while (::ftruncate(fd, 0) != 0) {
        if (errno == EINTR) continue;
        FileError e = LastError();
        ::close(fd);
        return e;
      }
    }
    out.fd_ = fd;
    return FileError::Ok;
  }
}

FileError ExclusiveFile::Read(void* buffer, size_t size, size_t& done) {
  done = 0;
  if (fd_ < 0) return FileError::InvalidArgument;
  if (size == 0) return FileError::Ok;
  for (;;) {
    ssize_t n = ::read(fd_, buffer, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    if (n == 0) return FileError::EndOfFile;
    done = static_cast<size_t>(n);
    return FileError::Ok;
  }
}

FileError ExclusiveFile::ReadExact(void* buffer, size_t size) {
  char* p = static_cast<char*>(buffer);
  while (size > 0) {
    size_t done = 0;
    FileError e = Read(p, size, done);
    if (e != FileError::Ok) return e;
    p += done;
    size -= done;
  }
  return FileError::Ok;
}

FileError ExclusiveFile::Write(const void* data, size_t size) {
  if (fd_ < 0) return FileError::InvalidArgument;
  return WriteAll(fd_, data, size);
}

FileError ExclusiveFile::Seek(uint64_t offset) {
  if (fd_ < 0) return FileError::InvalidArgument;
  if (offset > static_cast<uint64_t>(INT64_MAX)) return FileError::InvalidArgument;
  if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) return LastError();
  return FileError::Ok;
}

FileError ExclusiveFile::Size(uint64_t& out) const {
  out = 0;
  if (fd_ < 0) return FileError::InvalidArgument;
  struct stat st{};
  if (::fstat(fd_, &st) != 0) return LastError();
  out = static_cast<uint64_t>(st.st_size);
  return FileError::Ok;
}

FileError ExclusiveFile::Truncate(uint64_t size) {
  if (fd_ < 0) return FileError::InvalidArgument;
  if (size > static_cast<uint64_t>(INT64_MAX)) return FileError::InvalidArgument;
  while (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
    if (errno != EINTR) return LastError();
  }
  return FileError::Ok;
}

FileError ExclusiveFile::Sync() {
  if (fd_ < 0) return FileError::InvalidArgument;
  return SyncFd(fd_);
}

FileError ReadWholeFile(const std::filesystem::path& path, size_t maxBytes, std::string& out) {
  out.clear();
  int fd = -1;
  if (FileError e = OpenRegular(path, O_RDONLY | O_CLOEXEC, fd); e != FileError::Ok) return e;
  struct stat st{};
  if (::fstat(fd, &st) != 0) {
    FileError e = LastError();
    ::close(fd);
    return e;
  }
  if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > maxBytes) {
    ::close(fd);
    return FileError::TooLarge;
  }
  // The size is a hint: the file may change under us, so read to the end but never
  // beyond the cap.
  std::string data;
  data.resize(static_cast<size_t>(st.st_size) + 1);
  size_t used = 0;
  for (;;) {
    if (used == data.size()) {
      if (data.size() > maxBytes) {
        ::close(fd);
        return FileError::TooLarge;
      }
      data.resize(std::min(maxBytes + 1, data.size() * 2 + 4096));
    }
    ssize_t n = ::read(fd, data.data() + used, data.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      FileError e = LastError();
      ::close(fd);
      return e;
    }
    if (n == 0) break;
    used += static_cast<size_t>(n);
  }
  ::close(fd);
  if (used > maxBytes) return FileError::TooLarge;
  data.resize(used);
  out = std::move(data);
  return FileError::Ok;
}

FileError AtomicWriteFile(const std::filesystem::path& path, std::string_view bytes) {
  if (path.filename().empty()) return FileError::InvalidArgument;
  std::filesystem::path dir = path.parent_path();
  if (dir.empty()) dir = ".";

  // A replaced file keeps its permissions.
  struct stat old{};
  bool keepMode = ::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);

  RemoveAbandonedWorkFiles(dir);
  std::filesystem::path temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = WorkFileName(path);
    fd = RetryOpen(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return LastError();
  }
  if (fd < 0) return FileError::Exists;
  // Held while it is written: a work file nobody holds is one its writer left behind.
  ::flock(fd, LOCK_EX | LOCK_NB);

  FileError e = FileError::Ok;
  if (keepMode && ::fchmod(fd, old.st_mode & 07777) != 0) e = LastError();
  if (e == FileError::Ok) e = WriteAll(fd, bytes.data(), bytes.size());
  if (e == FileError::Ok) e = SyncFd(fd);
  if (::close(fd) != 0 && e == FileError::Ok) e = LastError();
  if (e == FileError::Ok && ::rename(temp.c_str(), path.c_str()) != 0) e = LastError();
  if (e != FileError::Ok) {
    ::unlink(temp.c_str());
    return e;
  }
  // The new content is in place now; a failure here only means the rename may not
  // yet be on disk, which the caller still hears about.
  return SyncDir(dir);
}

}  // namespace plat
