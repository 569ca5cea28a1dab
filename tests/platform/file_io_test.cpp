#include "platform/file_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <thread>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace plat {
namespace {

namespace fs = std::filesystem;

class FileIo : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "velmora-fileio-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    dir_ = templ;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  static std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static void Put(const fs::path& p, const std::string& s) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << s;
  }
  // Names in the folder other than the ones expected: left-over temporary files.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
};

// In a forked child: what an exclusive open of path gives there.
FileError OpenInChild(const fs::path& path) {
  pid_t pid = ::fork();
  if (pid == 0) {
    ExclusiveFile f;
    FileError e = ExclusiveFile::Open(path, FileAccess::ReadWrite, FileCreate::OpenExisting, f);
    ::_exit(static_cast<int>(e));
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? static_cast<FileError>(WEXITSTATUS(status)) : FileError::IoError;
}

TEST_F(FileIo, ExclusiveOpenIsRefusedWhileHeld) {
  fs::path p = dir_ / "held.dat";
  Put(p, "precious");
  {
    ExclusiveFile first;
    ASSERT_EQ(ExclusiveFile::Open(p, FileAccess::ReadWrite, FileCreate::OpenExisting, first), FileError::Ok);

    // The same process, through a second open file description, and read-only too.
    ExclusiveFile second;
    EXPECT_EQ(ExclusiveFile::Open(p, FileAccess::ReadWrite, FileCreate::OpenExisting, second), FileError::InUse);
    EXPECT_EQ(ExclusiveFile::Open(p, FileAccess::Read, FileCreate::OpenExisting, second), FileError::InUse);
    EXPECT_FALSE(second.IsOpen());
    // An open that would empty the file is refused before it harms the holder's data.
    EXPECT_EQ(ExclusiveFile::Open(p, FileAccess::ReadWrite, FileCreate::CreateAlways, second), FileError::InUse);
    EXPECT_EQ(Slurp(p), "precious");
    // Another process.
    EXPECT_EQ(OpenInChild(p), FileError::InUse);

    // Moving the handle keeps the lock.
    ExclusiveFile moved = std::move(first);
    EXPECT_FALSE(first.IsOpen());
    EXPECT_EQ(OpenInChild(p), FileError::InUse);
  }
  EXPECT_EQ(OpenInChild(p), FileError::Ok);
  ExclusiveFile again;
  EXPECT_EQ(ExclusiveFile::Open(p, FileAccess::ReadWrite, FileCreate::CreateAlways, again), FileError::Ok);
  uint64_t size = 99;
  EXPECT_EQ(again.Size(size), FileError::Ok);
  EXPECT_EQ(size, 0u);
}

TEST_F(FileIo, OpenReportsWhatIsWrong) {
  Put(dir_ / "there", "x");
  fs::create_directory(dir_ / "folder");
  struct Case {
    fs::path path;
    FileCreate create;
    FileError expected;
  };
  const Case cases[] = {
      {dir_ / "missing", FileCreate::OpenExisting, FileError::NotFound},
      {dir_ / "no-folder" / "f", FileCreate::CreateIfMissing, FileError::NotFound},
      {dir_ / "there" / "f", FileCreate::CreateIfMissing, FileError::NotDirectory},
      {dir_ / "there", FileCreate::CreateNew, FileError::Exists},
      {dir_ / "folder", FileCreate::OpenExisting, FileError::IsDirectory},
      {dir_ / "new", FileCreate::CreateNew, FileError::Ok},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    ExclusiveFile f;
    EXPECT_EQ(ExclusiveFile::Open(c.path, FileAccess::ReadWrite, c.create, f), c.expected);
    EXPECT_EQ(f.IsOpen(), c.expected == FileError::Ok);
  }
  ExclusiveFile f;
  EXPECT_EQ(ExclusiveFile::Open(dir_ / "folder", FileAccess::Read, FileCreate::OpenExisting, f),
            FileError::IsDirectory);
}

TEST_F(FileIo, ReadsEndWithEndOfFile) {
  fs::path p = dir_ / "data";
  ExclusiveFile f;
  ASSERT_EQ(ExclusiveFile::Open(p, FileAccess::ReadWrite, FileCreate::CreateNew, f), FileError::Ok);
  ASSERT_EQ(f.Write("abcdef", 6), FileError::Ok);
  ASSERT_EQ(f.Seek(2), FileError::Ok);
  char buf[8] = {};
  EXPECT_EQ(f.ReadExact(buf, 3), FileError::Ok);
  EXPECT_EQ(std::string(buf, 3), "cde");
  EXPECT_EQ(f.ReadExact(buf, 2), FileError::EndOfFile);  // one byte left
  size_t done = 99;
  EXPECT_EQ(f.Read(buf, sizeof buf, done), FileError::EndOfFile);
  EXPECT_EQ(done, 0u);
  ASSERT_EQ(f.Seek(4), FileError::Ok);
  EXPECT_EQ(f.Read(buf, sizeof buf, done), FileError::Ok);
  EXPECT_EQ(std::string(buf, done), "ef");
}

TEST_F(FileIo, ReadWholeFileHonoursItsCap) {
  fs::path p = dir_ / "f";
  Put(p, std::string(1000, 'x'));
  std::string out;
  EXPECT_EQ(ReadWholeFile(p, 1000, out), FileError::Ok);
  EXPECT_EQ(out.size(), 1000u);
  EXPECT_EQ(ReadWholeFile(p, 999, out), FileError::TooLarge);
  EXPECT_TRUE(out.empty());
  // A huge sparse file is refused from its size, without reading it.
  fs::resize_file(p, uint64_t{1} << 40);
  EXPECT_EQ(ReadWholeFile(p, size_t{64} << 20, out), FileError::TooLarge);
  EXPECT_EQ(ReadWholeFile(dir_ / "missing", 10, out), FileError::NotFound);
  EXPECT_EQ(ReadWholeFile(dir_, 10, out), FileError::IsDirectory);
}

TEST_F(FileIo, AtomicWriteReplacesAndKeepsMode) {
  fs::path p = dir_ / "settings.txt";
  ASSERT_EQ(AtomicWriteFile(p, "first"), FileError::Ok);
  EXPECT_EQ(Slurp(p), "first");
  ASSERT_EQ(::chmod(p.c_str(), 0640), 0);
  ASSERT_EQ(AtomicWriteFile(p, std::string("sec\0ond", 7)), FileError::Ok);
  EXPECT_EQ(Slurp(p), std::string("sec\0ond", 7));
  struct stat st{};
  ASSERT_EQ(::stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  ASSERT_EQ(AtomicWriteFile(p, ""), FileError::Ok);
  EXPECT_EQ(Slurp(p), "");
  EXPECT_EQ(Entries(), std::vector<std::string>{"settings.txt"});
}

// A failed replace leaves what was there and no temporary file. Read-only folders
// do not stop root, so the failures are provoked otherwise.
TEST_F(FileIo, FailedAtomicWriteLeavesTheOldFile) {
  fs::path p = dir_ / "keep.txt";
  Put(p, "old content");

  // The folder does not exist.
  EXPECT_EQ(AtomicWriteFile(dir_ / "nowhere" / "f.txt", "x"), FileError::NotFound);
  // A non-empty folder stands where the file should go.
  fs::create_directories(dir_ / "blocker" / "inside");
  EXPECT_EQ(AtomicWriteFile(dir_ / "blocker", "x"), FileError::IsDirectory);
  EXPECT_TRUE(fs::is_directory(dir_ / "blocker" / "inside"));
  // The write itself fails half-way: a file-size limit in a child process.
  pid_t pid = ::fork();
  if (pid == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit lim{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &lim);
    FileError e = AtomicWriteFile(p, std::string(100000, 'n'));
    ::_exit(static_cast<int>(e));
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(static_cast<FileError>(WEXITSTATUS(status)), FileError::TooLarge);

  EXPECT_EQ(Slurp(p), "old content");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"blocker", "keep.txt"}));
}

}  // namespace
}  // namespace plat

namespace plat {
namespace {

// Whether /proc/locks shows pid waiting for a lock it was not granted yet.
bool WaitsForLock(pid_t pid, bool& readable) {
  std::ifstream locks("/proc/locks");
  readable = static_cast<bool>(locks);
  for (std::string line; std::getline(locks, line);) {
    if (line.find("->") == std::string::npos) continue;
    if (line.find(" " + std::to_string(pid) + " ") != std::string::npos) return true;
  }
  return false;
}

// A second process waits for the lock of a file that a save then replaces: once granted,
// it holds the file now at the path, never the one that was renamed away.
TEST(FileIoRace, AWaiterGetsTheFileThatReplacedTheOneItWaitedFor) {
  std::string templ = (fs::temp_directory_path() / "velmora-race-XXXXXX").string();
  ASSERT_NE(::mkdtemp(templ.data()), nullptr);
  const fs::path path = fs::path(templ) / "data.lcf";
  { std::ofstream(path, std::ios::binary) << "old"; }
  ExclusiveFile held;
  ASSERT_EQ(ExclusiveFile::Open(path, FileAccess::ReadWrite, FileCreate::OpenExisting, held),
            FileError::Ok);
  int result[2];
  ASSERT_EQ(::pipe(result), 0);
  const pid_t waiter = ::fork();
  ASSERT_GE(waiter, 0);
  if (waiter == 0) {
    // The copy of the parent's descriptor goes without unlocking: the lock is the
    // parent's to give up.
    ::close(held.Fd());
    ExclusiveFile file;
    char text[16] = {};
    size_t done = 0;
    if (ExclusiveFile::Open(path, FileAccess::Read, FileCreate::OpenExisting, file,
                            LockWait::Wait) != FileError::Ok ||
        file.Read(text, sizeof text - 1, done) != FileError::Ok) {
      _exit(1);
    }
    _exit(::write(result[1], text, done) == static_cast<ssize_t>(done) ? 0 : 2);
  }
  ::close(result[1]);
  bool readable = true;
  while (!WaitsForLock(waiter, readable) && readable) std::this_thread::yield();
  if (!readable) {
    ::kill(waiter, SIGKILL);
    ::waitpid(waiter, nullptr, 0);
    GTEST_SKIP() << "no /proc/locks to see the waiter";
  }
  ASSERT_EQ(AtomicWriteFile(path, "new"), FileError::Ok);
  held.Close();
  char text[16] = {};
  const ssize_t n = ::read(result[0], text, sizeof text - 1);
  int status = 0;
  ASSERT_EQ(::waitpid(waiter, &status, 0), waiter);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(std::string(text, n > 0 ? static_cast<size_t>(n) : 0), "new");
  std::error_code ec;
  fs::remove_all(templ, ec);
}

}  // namespace
}  // namespace plat
