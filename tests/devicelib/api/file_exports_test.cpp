// The file exports' password rules and their saves that never touch a protected or old
// file before the new one is whole.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tests/devicelib/support/no_records.h"
#include "devicelib/base/connection.h"
#include "devicelib/device/device.h"
#include "devicelib/device/device_handle.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/files/compact_file.h"
#include "vmapi.h"
#include "vmapi_files.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// A file that cannot be opened gives an empty vector, just like an empty file, so a
// before-and-after comparison says something only when the file existed at the first read.
Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Answers the version query with a fixed record instead of asking hardware. The product type 13 is
// the same value that StandInSections reports, so both agree on the kind of device.
class StandIn : public CDevice {
 public:
  using CDevice::CDevice;
  int32_t GetVersionInfo(VERSION_INFO* record, int32_t) override {
    if (record != nullptr) record->productType = 13;
    return 1;
  }
};

// Reduces the device image to a single zero DWORD: SaveImage writes it, and LoadImage accepts
// nothing else. That is enough to store log cycles without real device data.
class StandInSections : public CCompactDeviceSections {
 public:
  bool GetProductType(CDevice&, uint32_t& type) override {
    type = 13;
    return true;
  }
  bool SaveImage(CDevice&, CDataFile& file, const DEVICE_RECORDS&) override { return file.WriteDWord(0); }
  std::unique_ptr<CDevice> MakeDevice(CConnection* c, uint32_t) override {
    return std::make_unique<StandIn>(c);
  }
  bool LoadImage(CDevice&, CDataFile& file) override {
    uint32_t n = 0;
    return file.ReadDWord(n) && n == 0;
  }
  bool Describe(CDevice&, FILE_SUMMARY&) override { return false; }
};

class FileExportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/velmora-exports-XXXXXX";
    // mkdtemp writes the final name over the X characters, so the template has to be a writable
    // array and not a pointer to a literal.
    ASSERT_NE(::mkdtemp(templ), nullptr);
    dir_ = templ;
    handle_ = Velmora_CreateDevice();
    ASSERT_NE(handle_, nullptr);
  }
  void TearDown() override {
    Velmora_CloseDevice(handle_);
    fs::remove_all(dir_);
  }
  // A compact file with `cycles` log cycles and one item, protected at `levels`.
  std::string MakeFile(const std::string& name, uint32_t levels, int cycles = 2) {
    const std::string path = (fs::path(dir_) / name).string();
    // The password test asks for the same name in each round. Removing the file first makes every
    // round start without one, whatever the previous round left there.
    fs::remove(path);
    CConnection connection(0);
    CCompactFile file(&connection, nullptr, &sections_);
    EXPECT_TRUE(file.Open(path.c_str(), kDataFileReadWrite));
    for (int i = 0; i < cycles; ++i) {
      StandIn device(&connection);
      EXPECT_TRUE(file.SaveDevice(&device, NoRecords()));
    }
    EXPECT_TRUE(file.AddItem("Ann", "Reviewed"));
    if (levels != 0) {
      // Level 0 skips this call and leaves the file without a password. The cycles and the item
      // are already in place by then, so the protection is the last thing added.
      EXPECT_TRUE(file.SetPassword("Secret", levels));
    }
    // The exports open the file themselves by its path, so this object lets go of it before the
    // path is handed out.
    EXPECT_TRUE(file.Close());
    return path;
  }
  // Reads the error of handle_ only. A test that works with a handle of its own has to query that
  // one instead.
  int32_t Code() { return Velmora_GetLastError(handle_); }

  std::string dir_;
  DEVICE_HANDLE* handle_ = nullptr;
  StandInSections sections_;
};

TEST_F(FileExportsTest, PasswordsGuardSaveItemsAndDelete) {
  enum Given { kRight, kWrong, kMissing };
  struct Case {
    uint32_t levels;
    Given given;
    bool deleteAllowed;  // change level
    bool saveAllowed;    // both levels
  };
  // Without protection even a wrong password is accepted. The wrong one, "secret", differs from
  // "Secret" only in the case of its first letter, so these rows also prove that the comparison is
  // case-sensitive.
  const Case cases[] = {
      {0, kMissing, true, true},   {0, kWrong, true, true},
      {1, kRight, true, true},     {1, kWrong, false, false},  {1, kMissing, false, false},
      {2, kRight, true, true},     {2, kWrong, false, false},  {2, kMissing, false, false},
  };
  FILE_SAVE_INFO settings{};
  settings.size = FILE_SAVE_INFO_SIZE;
  settings.fileType = VMAPI_FILE_COMPACT;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "levels " << c.levels << " given " << c.given);
    const char* password = c.given == kRight ? "Secret" : c.given == kWrong ? "secret" : nullptr;
    const std::string path = MakeFile("guarded.lcf", c.levels);
    const Bytes before = ReadFile(path);

    // Saving over the file: refused before anything is written. (The stand-in device
    // of the handle cannot describe itself, so an allowed save fails later, also
    // without touching the file.)
    Velmora_ResetDevice(handle_);
    // A new handle ends a save with VMAPI_ERR_NO_LOG_DATA, as ArgumentChecks expects, so each
    // round puts a device into it after the reset.
    handle_->device = new CDevice(nullptr);
    EXPECT_EQ(Velmora_SaveFileEx(handle_, path.c_str(), password, &settings), 0);
    // Only a refused save must report the password error. An allowed one returns 0 as well, but
    // for a different reason, so its code is not compared.
    if (!c.saveAllowed) {
      EXPECT_EQ(Code(), VMAPI_ERR_FILE_PASSWORD);
    }
    EXPECT_EQ(ReadFile(path), before);
    for (const auto& entry : fs::directory_iterator(dir_)) {
      EXPECT_EQ(entry.path().filename(), "guarded.lcf");  // no half-written file beside it
    }

    // Cycle 0 is one of the two that MakeFile stored. An allowed delete therefore leaves 1 in the
    // count below, and a refused one leaves 2.
    EXPECT_EQ(Velmora_DeleteLogCycle(handle_, path.c_str(), password, 0), c.deleteAllowed ? 1 : 0);
    if (!c.deleteAllowed) {
      EXPECT_EQ(Code(), VMAPI_ERR_FILE_PASSWORD);
      EXPECT_EQ(ReadFile(path), before);
    }
    DATAFILE_ATTRIBUTES attributes{};
    attributes.size = sizeof attributes;
    // No password is passed here, yet the call must succeed at every level: attributes stay
    // readable even when the file is protected for opening.
    ASSERT_EQ(Velmora_GetFileAttributes(handle_, path.c_str(), &attributes), 1);
    EXPECT_EQ(attributes.logCycles, c.deleteAllowed ? 1u : 2u);
    // Level 1 must not set this flag, since it guards changes and not opening; among the cases
    // only level 2 does. The password length is 32 in all rows, including those without a
    // password.
    EXPECT_EQ((attributes.passwordFlags & DATAFILE_OPEN_PROTECTED) != 0, c.levels == 2);
    EXPECT_EQ(attributes.passwordLength, 32);
  }
}

TEST_F(FileExportsTest, ItemsOfAFileProtectedForOpeningNeedItsPassword) {
  const std::string open = MakeFile("open.lcf", 0);
  const std::string guarded = MakeFile("guarded.lcf", 2);
  for (const std::string& path : {open, guarded}) {
    SCOPED_TRACE(path);
    DEVICE_HANDLE* fresh = Velmora_CreateDevice();
    uint32_t count = 0;
    uint32_t size = 0;
    // A null buffer asks only for the sizes. Even this must fail on the guarded file and leave
    // size at 0, so that nothing about its items leaks out.
    const int32_t result = Velmora_GetFileItems(fresh, path.c_str(), nullptr, &count, &size);
    if (path == open) {
      EXPECT_EQ(result, 1);
      EXPECT_GT(size, 0u);
    } else {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(Velmora_GetLastError(fresh), VMAPI_ERR_FILE_PASSWORD);
      EXPECT_EQ(size, 0u);
    }
    // The wrong password never grants them; a refused load leaves the handle as it was.
    EXPECT_EQ(Velmora_LoadFile(fresh, path.c_str(), "wrong", 0), path == open ? 0 : 0);
    if (path == guarded) {
      EXPECT_EQ(Velmora_GetLastError(fresh), VMAPI_ERR_FILE_PASSWORD);
      EXPECT_EQ(Velmora_GetFileItems(fresh, path.c_str(), nullptr, &count, &size), 0);
    }
    Velmora_CloseDevice(fresh);
  }
}

TEST_F(FileExportsTest, ArgumentChecks) {
  FILE_SAVE_INFO small{};
  // One byte short of the expected size is enough for a refusal. With the exact size below, the
  // call gets past this check and stops at the missing log data.
  small.size = FILE_SAVE_INFO_SIZE - 1;
  EXPECT_EQ(Velmora_SaveFileEx(handle_, "x.lcf", nullptr, &small), 0);
  EXPECT_EQ(Code(), VMAPI_ERR_LINKAGE);
  FILE_SAVE_INFO settings{};
  settings.size = FILE_SAVE_INFO_SIZE;
  settings.fileType = VMAPI_FILE_COMPACT;
  EXPECT_EQ(Velmora_SaveFileEx(handle_, "x.lcf", nullptr, &settings), 0);
  EXPECT_EQ(Code(), VMAPI_ERR_NO_LOG_DATA);
  EXPECT_EQ(Velmora_GetFileAttributes(handle_, "x.lcf", nullptr), 0);
  EXPECT_EQ(Code(), VMAPI_ERR_PARAMETER);
  // An item must hold two texts inside its length.
  const char item[] = {'A', 'n', 'n', 0, 'O', 'k'};
  const std::string path = MakeFile("items.lcf", 0);
  const Bytes before = ReadFile(path);
  // The six bytes hold "Ann" with its zero, but "Ok" reaches the end of the length without one, so
  // the second text is not complete.
  EXPECT_EQ(Velmora_AddFileItem(handle_, path.c_str(), item, sizeof item), 0);
  // A signer who is not logged on through the library does not sign.
  const char signed_[] = "Ann\0Ok";
  // Here sizeof counts the zero the compiler adds to the literal, which makes 7 bytes and two
  // complete texts. The refusal thus comes from the signer and not from the layout.
  EXPECT_EQ(Velmora_AddFileItem(handle_, path.c_str(), signed_, sizeof signed_), 0);
  EXPECT_EQ(ReadFile(path), before);
}

}  // namespace
