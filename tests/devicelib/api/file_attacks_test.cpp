// Attacks on data files through the C API, each refused: passwords changed or
// files replaced without the password, signatures carried from one file into
// another, grants that follow a path rather than a file, templates holding
// loggers, saves killed part way, and paths that are no regular file. The files
// are real saves of a simulated type-13 logger; where a lock or a race is
// involved a second process takes part.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "devicelib/base/connection.h"
#include "devicelib/context/comm_profile.h"
#include "devicelib/context/user_forwarding.h"
#include "devicelib/files/compact_file.h"
#include "devicelib/stream/data_file.h"
#include "platform/file_io.h"
#include "tests/devicelib/loggers/type12/type12_test_support.h"
#include "tests/devices/type13_logger.h"
#include "tests/support/byte_text.h"
#include "tests/userdb/user_db_folder.h"
#include "tests/userdb/user_db_writer.h"
#include "vmapi.h"
#include "vmapi_files.h"
#include "vmapi_library.h"
#include "vmapi_users.h"

namespace {

namespace fs = std::filesystem;
using simdev::Type13Config;
using simdev::Type13Logger;
using testsupport::Bytes;
using testsupport::ReadFile;

constexpr unsigned kCom = 67;

void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

uint32_t U32At(const Bytes& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

class FileAttacks : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SetStoredProfile(type12test::QuickProfile(), 12, COMM_KIND_SERIAL), 1);
    char folder[] = "/tmp/velmora-attacks-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    dir_ = folder;
    Type13Config c;
    c.description = "Cold room 3";
    c.intervalMinutes = 15;
    c.startMinutes = static_cast<uint32_t>(Type13Logger::SecondsSince2000(2024, 2, 1, 8) / 60);
    std::vector<uint8_t> memory = Type13Logger::MakeMemory(c);
    Type13Logger::LogReadings(memory, std::vector<uint8_t>(40, 80));
    sim_.SetLineRate(0);
    sim_.SetMemory(memory);
    sim_.Start();
    live_ = Keep(Velmora_CreateDevice());
    ASSERT_EQ(Velmora_InitSerialConnection(live_, kCom, nullptr, 0), 1);
    const uint32_t order[] = {13};
    ASSERT_EQ(Velmora_SetIdentifyOrder(live_, order, 1), 1);
    ASSERT_EQ(Velmora_ConfirmPassword(live_, "", 0, 0x3), 1);
    trip_ = PathOf("trip.lcf");
    ASSERT_EQ(Velmora_SaveFile(live_, trip_.c_str(), nullptr, VMAPI_FILE_COMPACT, 0), 1)
        << std::hex << Velmora_GetLastError(live_);
  }
  void TearDown() override {
    for (DEVICE_HANDLE* h : handles_) Velmora_CloseDevice(h);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  DEVICE_HANDLE* Keep(DEVICE_HANDLE* h) {
    if (h != nullptr) handles_.push_back(h);
    return h;
  }
  std::string PathOf(const std::string& name) const { return (fs::path(dir_) / name).string(); }
  // A copy of the downloaded trip under another name.
  std::string Copy(const std::string& name) {
    const std::string path = PathOf(name);
    WriteFile(path, ReadFile(trip_));
    return path;
  }
  // A handle holding the device of a file.
  DEVICE_HANDLE* Loaded(const std::string& path, const char* password = nullptr) {
    DEVICE_HANDLE* h = Keep(Velmora_CreateDevice());
    EXPECT_EQ(Velmora_LoadFile(h, path.c_str(), password, 0), 1)
        << path << " " << std::hex << Velmora_GetLastError(h);
    return h;
  }
  static int32_t Save(DEVICE_HANDLE* h, const std::string& path, const char* password,
                      uint32_t type = VMAPI_FILE_COMPACT) {
    FILE_SAVE_INFO settings{};
    settings.size = FILE_SAVE_INFO_SIZE;
    settings.fileType = type;
    return Velmora_SaveFileEx(h, path.c_str(), password, &settings);
  }
  // Sets a password on a file that has none yet.
  void Protect(const std::string& path, uint32_t levels, const char* password) {
    DEVICE_HANDLE* h = Keep(Velmora_CreateDevice());
    ASSERT_EQ(Velmora_SetFilePassword(h, path.c_str(), levels, nullptr, password), 1)
        << std::hex << Velmora_GetLastError(h);
  }
  // Adds a signature item to a file directly, as another signer's copy of the
  // library did.
  static void Sign(const std::string& path, const char* signer) {
    CConnection connection(0);
    CCompactFile file(&connection, nullptr);
    ASSERT_TRUE(file.Open(path.c_str(), kDataFileReadWrite));
    ASSERT_TRUE(file.AddItem(signer, "Reviewed"));
    ASSERT_TRUE(file.Close());
  }
  // The signers of a file's items, in order; "?" when they cannot be listed.
  std::vector<std::string> Signers(const std::string& path, const char* password = nullptr) {
    DEVICE_HANDLE* h = Keep(Velmora_CreateDevice());
    if (password != nullptr && Velmora_LoadFile(h, path.c_str(), password, 0) != 1) return {"?"};
    uint32_t count = 0;
    uint32_t size = 0;
    // A file without items lists none, with no code.
    if (Velmora_GetFileItems(h, path.c_str(), nullptr, &count, &size) != 1) {
      return Velmora_GetLastError(h) == 0 ? std::vector<std::string>{}
                                          : std::vector<std::string>{"?"};
    }
    std::vector<uint8_t> buffer(size + 1);
    if (size == 0) return {};
    if (Velmora_GetFileItems(h, path.c_str(), reinterpret_cast<FILE_ITEM*>(buffer.data()), &count,
                             &size) != 1) {
      return {"?"};
    }
    std::vector<std::string> signers;
    const FILE_ITEM* items = reinterpret_cast<const FILE_ITEM*>(buffer.data());
    for (uint32_t i = 0; i < count; ++i) {
      signers.push_back(items[i].firstText != nullptr ? items[i].firstText : "");
    }
    return signers;
  }
  // Names in the folder other than the ones given.
  std::vector<std::string> Others(std::initializer_list<std::string> known) const {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      const std::string name = entry.path().filename().string();
      if (std::find(known.begin(), known.end(), name) == known.end()) out.push_back(name);
    }
    return out;
  }

  Type13Logger sim_{kCom};
  std::string dir_;
  std::string trip_;
  DEVICE_HANDLE* live_ = nullptr;
  std::vector<DEVICE_HANDLE*> handles_;
};

// A change to any password rewrites the change password: the current one is
// needed, whatever levels the call names.
TEST_F(FileAttacks, PasswordsChangeOnlyWithTheChangePassword) {
  struct Case {
    const char* what;
    uint32_t guard;  // levels protected with "Secret" first (0: none)
    uint32_t levels;
    const char* old;
    const char* fresh;
    bool allowed;
  };
  const Case cases[] = {
      {"change-guarded, open level named, no old password", 1, 2, nullptr, "Mine", false},
      {"change-guarded, guard removed without it", 1, 2, nullptr, nullptr, false},
      {"change-guarded, wrong old password", 1, 2, "secret", "Mine", false},
      {"change-guarded, change level, no old password", 1, 1, nullptr, "Mine", false},
      {"change-guarded, the right old password", 1, 2, "Secret", "Mine", true},
      {"open-guarded, the right old password", 2, 1, "Secret", "Mine", true},
      {"unguarded", 0, 2, nullptr, "Mine", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Copy("guarded.lcf");
    if (c.guard != 0) Protect(path, c.guard, "Secret");
    const Bytes before = ReadFile(path);
    DEVICE_HANDLE* h = Keep(Velmora_CreateDevice());
    EXPECT_EQ(Velmora_SetFilePassword(h, path.c_str(), c.levels, c.old, c.fresh),
              c.allowed ? 1 : 0);
    if (!c.allowed) {
      EXPECT_EQ(Velmora_GetLastError(h), VMAPI_ERR_FILE_PASSWORD);
      EXPECT_EQ(ReadFile(path), before);
      // The change password still guards changes.
      EXPECT_EQ(Velmora_DeleteLogCycle(h, path.c_str(), nullptr, 0), 0);
    } else {
      EXPECT_NE(ReadFile(path), before);
    }
  }
}

// A protected file that another process holds is neither taken for a new file
// nor replaced; once free it is replaced only with all its passwords, and keeps
// them.
TEST_F(FileAttacks, ProtectedFileIsReplacedOnlyWithItsPasswordsAndStaysProtected) {
  const std::string path = Copy("guarded.lcf");
  Protect(path, 2, "Secret");
  const Bytes before = ReadFile(path);
  DEVICE_HANDLE* other = Loaded(trip_);

  int ready[2];
  int release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    plat::ExclusiveFile held;
    const bool ok =
        plat::ExclusiveFile::Open(path, plat::FileAccess::Read, plat::FileCreate::OpenExisting,
                                  held) == plat::FileError::Ok;
    const char state = ok ? 'y' : 'n';
    if (::write(ready[1], &state, 1) != 1) _exit(2);
    char go = 0;
    (void)::read(release[0], &go, 1);
    _exit(ok ? 0 : 1);
  }
  char state = 0;
  ASSERT_EQ(::read(ready[0], &state, 1), 1);
  ASSERT_EQ(state, 'y');
  for (const char* password : {static_cast<const char*>(nullptr), "wrong", "Secret"}) {
    SCOPED_TRACE(password == nullptr ? "none" : password);
    EXPECT_EQ(Save(other, path, password), 0);
    EXPECT_EQ(Velmora_GetLastError(other), kOsErrorSharingViolation);
    EXPECT_EQ(ReadFile(path), before);
  }
  ASSERT_EQ(::write(release[1], "x", 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(holder, &status, 0), holder);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // Free again: the password decides.
  for (const char* password : {static_cast<const char*>(nullptr), "wrong"}) {
    EXPECT_EQ(Save(other, path, password), 0);
    EXPECT_EQ(Velmora_GetLastError(other), VMAPI_ERR_FILE_PASSWORD);
    EXPECT_EQ(ReadFile(path), before);
  }
  ASSERT_EQ(Save(other, path, "Secret"), 1) << std::hex << Velmora_GetLastError(other);
  EXPECT_NE(ReadFile(path), before);
  EXPECT_EQ(Others({"trip.lcf", "guarded.lcf"}), std::vector<std::string>{});
  // The new file is as protected as the old one was.
  DEVICE_HANDLE* reader = Keep(Velmora_CreateDevice());
  EXPECT_EQ(Velmora_LoadFile(reader, path.c_str(), nullptr, 0), 0);
  EXPECT_EQ(Velmora_GetLastError(reader), VMAPI_ERR_FILE_PASSWORD);
  EXPECT_EQ(Velmora_LoadFile(reader, path.c_str(), "Secret", 0), 1);
  DATAFILE_ATTRIBUTES attributes{};
  attributes.size = DATAFILE_ATTRIBUTES_SIZE;
  ASSERT_EQ(Velmora_GetFileAttributes(reader, path.c_str(), &attributes), 1);
  EXPECT_EQ(attributes.passwordFlags & DATAFILE_OPEN_PROTECTED, DATAFILE_OPEN_PROTECTED);
  EXPECT_EQ(Velmora_DeleteLogCycle(reader, path.c_str(), nullptr, 0), 0);

  // Opening and changing guarded by different passwords: the opening one alone
  // does not replace the file.
  ASSERT_EQ(Velmora_SetFilePassword(reader, path.c_str(), 1, "Secret", "Change"), 1);
  const Bytes split = ReadFile(path);
  EXPECT_EQ(Save(other, path, "Secret"), 0);
  EXPECT_EQ(Velmora_GetLastError(other), VMAPI_ERR_FILE_PASSWORD);
  EXPECT_EQ(ReadFile(path), split);
}

// A handle's signatures are those of the file it last loaded or listed (none
// when that file has none), and the next save writes them; a signature it adds
// is kept.
TEST_F(FileAttacks, SignaturesStayWithTheirFile) {
  const std::string signedFile = Copy("signed.lcf");
  Sign(signedFile, "Ann");
  const std::string plain = Copy("plain.lcf");
  const std::string other = Copy("other.lcf");
  Sign(other, "Bea");

  // A user who may sign, logged on through the library.
  userdb_test::UserDbFolder users;
  userdb_test::TestDatabase db;
  db.users = {{1, u"cid", u"Cid", u"", 0x40, {}}};
  const std::vector<userdb_test::TestProfile> profiles = {{1, u"c-pass"}};
  users.Write(db, &profiles);
  SetUserDbLibraryFolderForTesting(userdb_test::AdminLibraryFolder());
  ASSERT_EQ(
      Velmora_SetUserDatabasePath(0, users.DatabasePath().string().c_str(), VMAPI_USERDB_STORE), 0);
  ShutdownUserDbForwarding();
  LOGON_INFO cid = userdb_test::MakeLogon(u"cid", u"c-pass");
  ASSERT_EQ(Velmora_UserLogon(0, &cid), 0);

  enum Step { kLoad, kList, kAdd };
  struct Case {
    const char* what;
    std::vector<std::pair<Step, std::string>> steps;
    std::vector<std::string> saved;  // signers of the file the handle then saves
  };
  const std::vector<Case> cases = {
      {"loaded signed, saved", {{kLoad, signedFile}}, {"Ann"}},
      {"loaded signed, then unsigned", {{kLoad, signedFile}, {kLoad, plain}}, {}},
      {"loaded signed, listed an unsigned one", {{kLoad, signedFile}, {kList, plain}}, {}},
      {"loaded signed, listed another signed one", {{kLoad, signedFile}, {kList, other}}, {"Bea"}},
      {"loaded unsigned, signed it", {{kLoad, plain}, {kAdd, plain}}, {"cid"}},
      {"loaded signed, signed it again", {{kLoad, signedFile}, {kAdd, signedFile}}, {"Ann", "cid"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(plain, ReadFile(trip_));
    DEVICE_HANDLE* h = Keep(Velmora_CreateDevice());
    for (const auto& [step, path] : c.steps) {
      uint32_t count = 0;
      uint32_t size = 0;
      const char item[] = "cid\0Approved";
      switch (step) {
        case kLoad:
          ASSERT_EQ(Velmora_LoadFile(h, path.c_str(), nullptr, 0), 1);
          break;
        case kList:  // a file without items answers 0, with no code
          Velmora_GetFileItems(h, path.c_str(), nullptr, &count, &size);
          ASSERT_EQ(Velmora_GetLastError(h), 0);
          break;
        case kAdd:
          ASSERT_EQ(Velmora_AddFileItem(h, path.c_str(), item, sizeof item), 1)
              << std::hex << Velmora_GetLastError(h);
          break;
      }
    }
    const std::string out = PathOf("out.lcf");
    fs::remove(out);
    ASSERT_EQ(Save(h, out, nullptr), 1) << std::hex << Velmora_GetLastError(h);
    EXPECT_EQ(Signers(out), c.saved);
  }
  Velmora_UserLogoff(0, &cid);
  SetUserDbLibraryFolderForTesting("");
  ShutdownUserDbForwarding();
}

// A grant to read a protected file's items belongs to the file that was opened
// with its password, not to whatever file later stands at its path.
TEST_F(FileAttacks, AGrantFollowsTheFileNotThePath) {
  const std::string p = Copy("p.lcf");
  Sign(p, "Ann");
  Protect(p, 2, "Secret");
  const std::string q = Copy("q.lcf");
  Sign(q, "Bea");
  Protect(q, 2, "Other");

  DEVICE_HANDLE* h = Loaded(p, "Secret");
  uint32_t count = 0;
  uint32_t size = 0;
  ASSERT_EQ(Velmora_GetFileItems(h, p.c_str(), nullptr, &count, &size), 1);
  EXPECT_GT(size, 0u);
  fs::rename(q, p);
  size = 0;
  EXPECT_EQ(Velmora_GetFileItems(h, p.c_str(), nullptr, &count, &size), 0);
  EXPECT_EQ(Velmora_GetLastError(h), VMAPI_ERR_FILE_PASSWORD);
  EXPECT_EQ(size, 0u);
}

// A template file holds the template device only, and a logger is never saved
// as one.
TEST_F(FileAttacks, TemplateFilesHoldTemplatesOnly) {
  DEVICE_HANDLE* logger = Loaded(trip_);
  const std::string asTemplate = PathOf("logger.ltf");
  EXPECT_EQ(Save(logger, asTemplate, nullptr, VMAPI_FILE_TEMPLATE), 0);
  EXPECT_EQ(Velmora_GetLastError(logger), VMAPI_ERR_FILE_FORMAT);
  EXPECT_FALSE(fs::exists(asTemplate));

  // A template file made by hand around the logger's image: a valid header and
  // checksum, product type 13.
  DEVICE_HANDLE* templ = Keep(Velmora_CreateTemplate(0));
  ASSERT_NE(templ, nullptr);
  const std::string empty = PathOf("empty.ltf");
  ASSERT_EQ(Save(templ, empty, nullptr, VMAPI_FILE_TEMPLATE), 1);
  const Bytes header = ReadFile(empty);
  const Bytes trip = ReadFile(trip_);
  const uint32_t length = U32At(trip, 254);
  Bytes body(trip.begin() + 258,
             trip.begin() + 254 + length - 4);  // product type + image
  ASSERT_EQ(U32At(body, 0), 13u);
  uint32_t sum = 0;
  for (uint8_t b : body) sum += b;
  Bytes forged(header.begin(), header.begin() + 134);
  forged.insert(forged.end(), body.begin(), body.end());
  for (int i = 0; i < 4; ++i) forged.push_back(static_cast<uint8_t>(sum >> (8 * i)));
  const std::string forgedPath = PathOf("forged.ltf");
  WriteFile(forgedPath, forged);

  // Checksums are not compared (a caller may switch that off): only the product type
  // stands between the file and a template handle holding a logger.
  LIB_PARAMS params{};
  ASSERT_EQ(GetLibParams(0, &params), 1);
  const uint32_t options = params.options;
  params.options &= ~static_cast<uint32_t>(LIB_OPTION_VERIFY_CHECKSUMS);
  ASSERT_EQ(SetLibParams(0, &params), 1);
  DEVICE_HANDLE* h = Keep(Velmora_CreateDevice());
  EXPECT_EQ(Velmora_LoadFile(h, forgedPath.c_str(), nullptr, 0), 0);
  EXPECT_EQ(Velmora_GetLastError(h), VMAPI_ERR_FILE_FORMAT);
  params.options = options;
  ASSERT_EQ(SetLibParams(0, &params), 1);
  TEMPLATE_INFO info{};
  info.size = TEMPLATE_INFO_SIZE;
  EXPECT_EQ(Velmora_GetTemplateInfo(h, 0, &info, nullptr), 0);
}

// A save killed part way leaves nothing at a new path, and the next save in the
// folder removes the work files of saves whose process is gone.
TEST_F(FileAttacks, KilledSavesLeaveNoHalfFiles) {
  DEVICE_HANDLE* h = Loaded(trip_);
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    const pid_t saver = ::fork();
    ASSERT_GE(saver, 0);
    if (saver == 0) {
      for (int i = 0;; ++i) {
        Save(h, PathOf("new" + std::to_string(round) + "-" + std::to_string(i) + ".lcf"), nullptr);
      }
    }
    // Killed while one of its work files is there.
    bool seen = false;
    while (!seen) {
      for (const auto& entry : fs::directory_iterator(dir_)) {
        if (entry.path().filename().string().find(".work") != std::string::npos) seen = true;
      }
    }
    ::kill(saver, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(saver, &status, 0), saver);

    for (const auto& entry : fs::directory_iterator(dir_)) {
      const std::string name = entry.path().filename().string();
      if (name[0] == '.') continue;
      DEVICE_HANDLE* check = Keep(Velmora_CreateDevice());
      EXPECT_EQ(Velmora_LoadFile(check, entry.path().c_str(), nullptr, 0), 1)
          << name << " is not a whole file";
    }
    ASSERT_EQ(Save(h, PathOf("after.lcf"), nullptr), 1);
    for (const auto& entry : fs::directory_iterator(dir_)) {
      EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
    }
  }
}

// Paths that are no regular file are refused at once: a pipe never holds the
// caller.
TEST_F(FileAttacks, APipeIsNoDataFile) {
  const std::string fifo = PathOf("pipe.lcf");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  DEVICE_HANDLE* logger = Loaded(trip_);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::alarm(60);  // a call that blocks ends the child, and the case fails
    DEVICE_HANDLE* h = Velmora_CreateDevice();
    int failures = 0;
    if (Velmora_LoadFile(h, fifo.c_str(), nullptr, 0) != 0 || Velmora_GetLastError(h) == 0) {
      ++failures;
    }
    DATAFILE_ATTRIBUTES attributes{};
    attributes.size = DATAFILE_ATTRIBUTES_SIZE;
    if (Velmora_GetFileAttributes(h, fifo.c_str(), &attributes) != 0) ++failures;
    if (Save(logger, fifo, nullptr) != 0 || Velmora_GetLastError(logger) == 0) ++failures;
    _exit(failures);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "a call blocked on the pipe";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  struct stat st {};
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the pipe is left as it was";
}

// Exporting a connected logger's readings before they were downloaded: a file
// of every reading, or a failure with its code, never a bare 0.
TEST_F(FileAttacks, AnExportBeforeTheDownloadSaysWhatWentWrong) {
  Type13Config c;
  c.description = "Not started";
  c.intervalMinutes = 15;
  const std::vector<uint8_t> logged = sim_.Memory();
  for (bool readings : {true, false}) {
    // A logger that has logged nothing yet has nothing to export.
    sim_.SetMemory(readings ? logged : Type13Logger::MakeMemory(c));
    for (uint32_t type : {2u, 3u, 4u, 5u}) {
      for (bool identified : {false, true}) {
        SCOPED_TRACE(testing::Message() << "type " << type << " identified " << identified
                                        << " readings " << readings);
        DEVICE_HANDLE* fresh = Keep(Velmora_CreateDevice());
        ASSERT_EQ(Velmora_InitSerialConnection(fresh, kCom, nullptr, 0), 1);
        const uint32_t order[] = {13};
        ASSERT_EQ(Velmora_SetIdentifyOrder(fresh, order, 1), 1);
        if (identified) {
          VERSION_INFO version{};
          version.size = VERSION_INFO_SIZE;
          ASSERT_EQ(Velmora_GetVersionInfo(fresh, &version), 1);
        }
        const std::string path = PathOf("export-" + std::to_string(type) + (identified ? "i" : "") +
                                        (readings ? "r" : "") + ".txt");
        const int32_t result = Save(fresh, path, nullptr, type);
        if (result == 0) {
          EXPECT_NE(Velmora_GetLastError(fresh), 0) << "a failure without a code";
          EXPECT_FALSE(fs::exists(path));
        } else {
          EXPECT_TRUE(readings);
          EXPECT_GT(fs::file_size(path), 0u);
        }
      }
    }
  }
}

}  // namespace
