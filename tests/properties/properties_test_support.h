// What the properties tests and their screenshot program share: a data file the real
// library writes from a simulated product type 4 logger, and its signatures added through
// the library as a user logged on there.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "devicelib/context/user_forwarding.h"
#include "tests/devicelib/loggers/type4/type4_test_support.h"
#include "tests/userdb/user_db_folder.h"
#include "tests/userdb/user_db_writer.h"
#include "vmapi_files.h"
#include "vmapi_users.h"

namespace proptest {

// A logger of layout 1.2 (serial CC250300, supplier "Cold store 4", instrument id "Lot
// 12") with six readings ten minutes apart, the last at 08:50 on 1 May 2024, on a
// simulated logger at COM `com`; and a handle on it.
class Type4Files {
 public:
  explicit Type4Files(unsigned com) : sim_(com, type4test::LayoutOf(type4test::kMaps[2])), com_(com) {
    ok_ = type4test::UseQuickProfiles();
    sim_.SetLineRate(0);
    sim_.Start();
  }
  ~Type4Files() {
    if (handle_ != nullptr) Velmora_CloseDevice(handle_);
    sim_.Stop();
    SetUserDbLibraryFolderForTesting("");
    ShutdownUserDbForwarding();
  }
  Type4Files(const Type4Files&) = delete;
  Type4Files& operator=(const Type4Files&) = delete;

  DEVICE_HANDLE* Handle() const { return handle_; }
  int32_t Error() const { return Velmora_GetLastError(handle_); }

  // Saves the logger to `path`; false when the library could not.
  bool Save(const std::string& path) {
    if (!ok_ || !Open()) return false;
    FILE_SAVE_INFO settings{};
    settings.size = FILE_SAVE_INFO_SIZE;
    settings.fileType = VMAPI_FILE_COMPACT;
    return Velmora_SaveFileEx(handle_, path.c_str(), nullptr, &settings) == 1;
  }

  // Signs `path` as "alice" once per meaning, logged on through a user database written
  // into `users`; false when the library refused.
  bool Sign(userdb_test::UserDbFolder& users, const std::string& path, const std::vector<std::string>& meanings) {
    userdb_test::TestDatabase db;
    db.logonFlags = 0;
    db.users = {{1, u"alice", u"Alice", u"", 0x40, {u"Reviewed"}}};
    const std::vector<userdb_test::TestProfile> profiles = {{1, u"a-pass"}};
    users.Write(db, &profiles);
    SetUserDbLibraryFolderForTesting(userdb_test::AdminLibraryFolder());
    if (Velmora_SetUserDatabasePath(0, users.DatabasePath().string().c_str(), VMAPI_USERDB_STORE) != 0) return false;
    ShutdownUserDbForwarding();
    LOGON_INFO logon = userdb_test::MakeLogon(u"alice", u"a-pass");
    std::vector<char16_t> groups(512);
    logon.groupLength = static_cast<uint32_t>(groups.size());
    logon.groups = reinterpret_cast<USERDB_CHAR16*>(groups.data());
    if (Velmora_UserLogon(0, &logon) != 0) return false;
    for (const std::string& meaning : meanings) {
      std::string item = "alice";
      item.push_back('\0');
      item += meaning;
      item.push_back('\0');
      if (Velmora_AddFileItem(handle_, path.c_str(), item.data(), static_cast<uint32_t>(item.size())) != 1)
        return false;
    }
    return true;
  }

 private:
  bool Open() {
    using namespace type4test;
    Header h;
    h.startMinutes = Minutes(2020, 2024, 5, 1, 8, 0);
    h.latestMinutes = Minutes(2020, 2024, 5, 1, 8, 50);
    const simdev::A5Layout layout = LayoutOf(kMaps[2]);
    Bytes memory = MemoryOf(kMaps[2], h, layout.memorySize);
    std::vector<std::vector<uint8_t>> sets;
    for (uint8_t code : {100, 101, 102, 103, 104, 105}) sets.push_back({code});
    sim_.LogReadings(memory, sets);
    sim_.SetMemory(memory);
    sim_.SetClock(Minutes(2020, 2024, 5, 2, 9, 0), 12);
    sim_.SetStart(h.startMinutes);
    sim_.SetReady(true);
    if (handle_ == nullptr) handle_ = Velmora_CreateDevice();
    uint32_t order[] = {4};
    return handle_ != nullptr && Velmora_InitSerialConnection(handle_, com_, nullptr, 0) == 1 &&
           Velmora_SetIdentifyOrder(handle_, order, 1) == 1 && Velmora_ConfirmPassword(handle_, "", 0, 0x3) == 1;
  }

  simdev::A5Logger sim_;
  unsigned com_;
  DEVICE_HANDLE* handle_ = nullptr;
  bool ok_ = false;
};

}  // namespace proptest
