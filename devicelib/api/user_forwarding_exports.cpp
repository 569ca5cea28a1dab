// The user functions of the communications library: each forwards to the user-database
// library with the path read at library start.
#include <cstring>
#include <string>

#include "devicelib/base/export_guard.h"
#include "devicelib/context/user_forwarding.h"
#include "platform/text_codec.h"
#include "vmapi_users.h"

namespace {

constexpr int32_t kMissing = -1;

// The checks every forwarding export but logon, logoff and set-password makes: -1 for
// a path that could not be read, VMAPI_ERR_GENERAL for an empty one, -1 for a missing
// entry point; 0 to go on.
template <class Entry>
int32_t CheckForward(const CUserDbForwarding& f, Entry entry) {
  if (f.NoPath()) return kMissing;
  if (f.Path().empty()) return VMAPI_ERR_GENERAL;
  if (entry == nullptr) return kMissing;
  return 0;
}

}  // namespace

int32_t VMAPI_CALL Velmora_RequireLogon(intptr_t /*reserved*/, uint32_t* logonRequired) {
  return GuardExport<int32_t>(kMissing, [&]() -> int32_t {
    if (logonRequired == nullptr) return VMAPI_ERR_PARAMETER;
    *logonRequired = 0;
    const CUserDbForwarding& f = GetUserDbForwarding();
    if (!f.IsConfigured()) return 0;
    // From here on a logon is required, whatever stands in the way of one: a database
    // that is configured but cannot be used must not open the program to everyone.
    *logonRequired = 1;
    if (f.NoPath()) return VMAPI_ERR_GENERAL;
    if (f.Table().VerifyDatabaseW == nullptr) return kMissing;
    return f.Table().VerifyDatabaseW(f.Path().c_str());
  });
}

int32_t VMAPI_CALL Velmora_GetUserDatabasePath(intptr_t /*reserved*/, char* buffer,
                                               uint32_t* size) {
  return GuardExport<int32_t>(VMAPI_ERR_OUT_OF_MEMORY, [&]() -> int32_t {
    if (size == nullptr) return VMAPI_ERR_GENERAL;
    if (buffer != nullptr && *size != 0) buffer[0] = '\0';
    std::u16string path;
    if (ReadStoredUserDbPath(path) != StoredPathStatus::kOk) return VMAPI_ERR_GENERAL;
    const std::string text = plat::Utf16ToUtf8(path);
    const uint32_t needed = static_cast<uint32_t>(text.size() + 1);
    if (buffer != nullptr && *size >= needed) std::memcpy(buffer, text.c_str(), needed);
    *size = needed;
    return 0;
  });
}

int32_t VMAPI_CALL Velmora_SetUserDatabasePath(intptr_t /*reserved*/, const char* path,
                                               uint32_t flags) {
  return GuardExport<int32_t>(VMAPI_ERR_GENERAL, [&]() -> int32_t {
    const std::string text = path != nullptr ? std::string(path) : std::string();
    if ((flags & VMAPI_USERDB_STORE) != 0) {
      const std::u16string wide = plat::Utf8ToUtf16(text);
      if (wide.size() > kMaxUserDbPathChars || !WriteStoredUserDbPath(wide)) {
        return VMAPI_ERR_GENERAL;
      }
    }
    if ((flags & VMAPI_USERDB_VERIFY) != 0 && !text.empty()) {
      USER_DB_TABLE table;
      LoadUserDbLibrary(table);
      const int32_t result =
          table.VerifyDatabaseA != nullptr ? table.VerifyDatabaseA(text.c_str()) : kMissing;
      FreeUserDbLibrary(table);
      return result;
    }
    return 0;
  });
}

int32_t VMAPI_CALL Velmora_GetUserProfile(intptr_t /*reserved*/, USER_POLICY* policy) {
  return GuardExport<int32_t>(kMissing, [&]() -> int32_t {
    const CUserDbForwarding& f = GetUserDbForwarding();
    if (const int32_t r = CheckForward(f, f.Table().GetUserProfile); r != 0) return r;
    return f.Table().GetUserProfile(f.Path().c_str(), policy);
  });
}

int32_t VMAPI_CALL Velmora_LogAppend(intptr_t /*reserved*/, const AUDIT_EVENT* event) {
  return GuardExport<int32_t>(kMissing, [&]() -> int32_t {
    const CUserDbForwarding& f = GetUserDbForwarding();
    if (const int32_t r = CheckForward(f, f.Table().LogAppend); r != 0) return r;
    return f.Table().LogAppend(f.Path().c_str(), event);
  });
}

int32_t VMAPI_CALL Velmora_UserVerify(intptr_t /*reserved*/, LOGON_INFO* info) {
  return GuardExport<int32_t>(kMissing, [&]() -> int32_t {
    const CUserDbForwarding& f = GetUserDbForwarding();
    if (const int32_t r = CheckForward(f, f.Table().UserVerify); r != 0) return r;
    return f.Table().UserVerify(f.Path().c_str(), info);
  });
}

int32_t VMAPI_CALL Velmora_UserVerifyDatabase(intptr_t /*reserved*/) {
  return GuardExport<int32_t>(kMissing, [&]() -> int32_t {
    const CUserDbForwarding& f = GetUserDbForwarding();
    if (const int32_t r = CheckForward(f, f.Table().VerifyDatabaseW); r != 0) return r;
    return f.Table().VerifyDatabaseW(f.Path().c_str());
  });
}

int32_t VMAPI_CALL Velmora_UserLogon(intptr_t /*reserved*/, LOGON_INFO* info) {
  return GuardExport<int32_t>(kMissing, [&]() -> int32_t {
    CUserDbForwarding& f = GetUserDbForwarding();
    if (const int32_t r = CheckForward(f, f.Table().UserLogon); r != 0) return r;
    // A user who is logged on already gives the password again like anybody else.
    const int32_t result = f.Table().UserLogon(f.Path().c_str(), info);
    if (result == 0 && info != nullptr) f.AddLoggedOnUser(*info);
    return result;
  });
}

int32_t VMAPI_CALL Velmora_UserLogoff(intptr_t /*reserved*/, LOGON_INFO* info) {
  return GuardExport<int32_t>(kMissing, [&]() -> int32_t {
    CUserDbForwarding& f = GetUserDbForwarding();
    if (info != nullptr) f.RemoveLoggedOnUser(info->userName);
    if (f.Table().UserLogoff == nullptr) return kMissing;
    return f.Table().UserLogoff(f.Path().c_str(), info);
  });
}

int32_t VMAPI_CALL Velmora_UserSetPassword(intptr_t /*reserved*/, LOGON_INFO* info,
                                           const VMAPI_CHAR16* newPassword) {
  return GuardExport<int32_t>(kMissing, [&]() -> int32_t {
    const CUserDbForwarding& f = GetUserDbForwarding();
    if (f.NoPath()) return kMissing;
    if (f.Path().empty() || info == nullptr || f.FindLoggedOnUser(info->userName) < 0) {
      return VMAPI_ERR_GENERAL;
    }
    if (f.Table().SetUserPassword == nullptr) return kMissing;
    return f.Table().SetUserPassword(f.Path().c_str(), info, newPassword);
  });
}
