/*
 * Turns the flat calls into work on a freshly loaded database. Each call nests two frames: the
 * outer one turns an exception into a result code, the inner one loads the database, converting a
 * UTF-16 path first, and hands it to a lambda with the call's own step. A null LOGON_INFO or event
 * is noticed only in that step, so a path or load error takes precedence over it; the policy
 * record is checked before the load.
 */
#include "userdb/admin_calls.h"

#include <string>
#include <string_view>

#include "userdb/logon_rules.h"
#include "userdb/user_database.h"
#include "userdb/user_paths.h"

namespace userdb {
namespace {

struct AuditBit {
  uint16_t option;
  uint32_t audit;
};

// The two sets of bits are ordered differently, so a table converts them rather than a shift.
// Options 0x0218 match the rows 0x0008, 0x0010 and 0x0200 and give 0x01 | 0x02 | 0x04 = 0x07. An
// option without a row, such as 0x0080 for monthly files, is dropped.
constexpr AuditBit kAuditBits[] = {
    {0x0008, USER_AUDIT_LOGON},    {0x0010, USER_AUDIT_FAILED_LOGON},
    {0x0200, USER_AUDIT_LOGOFF},   {0x0020, USER_AUDIT_PASSWORD},
    {0x0040, USER_AUDIT_DOWNLOAD}, {0x0100, USER_AUDIT_PROGRAMMING},
    {0x0400, USER_AUDIT_SIGNATURE},
};

// Stops at the field's end, so a field without a NUL is not read past; its full 64 units come back
// and Append cuts them to 63.
std::u16string FieldText(const char16_t* field, size_t units) {
  size_t n = 0;
  while (n < units && field[n] != u'\0') ++n;
  return std::u16string(field, n);
}

// Path conversion belongs inside the work too, since building its string can already throw;
// noexcept ends the process if an exception gets past the catch.
template <class Work>
int32_t Guarded(Work work) noexcept {
  try {
    return work();
  } catch (...) {
    // Only memory can run out here.
    return USERDB_ERR_MEMORY;
  }
}

template <class Work>
int32_t WithDatabase(const std::string& path, Work work) {
  CUserDatabase db;
  if (const int r = db.Load(path); r != USERDB_OK) return r;
  return work(db);
}

template <class Work>
int32_t WithDatabase(const char16_t* path, Work work) {
  std::string utf8;
  if (!PathFromCaller(path, utf8)) return USERDB_ERR_OPEN;
  return WithDatabase(utf8, work);
}

}  // namespace

uint32_t AuditBitsFromOptions(uint16_t options) {
  uint32_t bits = 0;
  for (const AuditBit& b : kAuditBits) {
    if ((options & b.option) != 0) bits |= b.audit;
  }
  return bits;
}

int32_t CallGetUserProfile(const char16_t* path, USER_POLICY* policy) {
  return Guarded([&] {
    // The record says how much of it there is: never less than the settings it takes.
    if (policy == nullptr || policy->size < USER_POLICY_BASE_SIZE) return USERDB_ERR_RECORD;
    return WithDatabase(path, [&](CUserDatabase& db) {
      policy->logonFlags = db.LogonFlags();
      policy->minPasswordLength = db.MinPasswordLength();
      policy->maxFailedLogons = db.MaxFailedLogons();
      policy->idleMinutes = db.IdleMinutes();
      if (policy->size > USER_POLICY_BASE_SIZE) policy->auditBits = AuditBitsFromOptions(db.Options());
      return USERDB_OK;
    });
  });
}

int32_t CallLogAppend(const char16_t* path, const AUDIT_EVENT* event) {
  return Guarded([&] {
    return WithDatabase(path, [&](CUserDatabase& db) {
      if (event == nullptr) return USERDB_ERR_AUDIT_WRITE;
      return db.AuditLog().Append(event->eventCode,
                                  FieldText(event->userName, AUDIT_EVENT_USER_NAME_CHARS),
                                  FieldText(event->text, AUDIT_EVENT_TEXT_CHARS));
    });
  });
}

int32_t CallSetUserPassword(const char16_t* path, LOGON_INFO* info, const char16_t* newPassword) {
  return Guarded([&] {
    return WithDatabase(path, [&](CUserDatabase& db) {
      // The result passes through unchanged; a value from 1 to 0xFFFF is a minimum password
      // length, not an error code.
      return info == nullptr ? USERDB_ERR_NO_USER : ChangePassword(db, *info, newPassword);
    });
  });
}

int32_t CallUserLogoff(const char16_t* path, LOGON_INFO* info) {
  return Guarded([&] {
    return WithDatabase(path, [&](CUserDatabase& db) {
      return info == nullptr ? USERDB_ERR_NO_USER : Logoff(db, *info);
    });
  });
}

int32_t CallUserLogon(const char16_t* path, LOGON_INFO* info) {
  return Guarded([&] {
    return WithDatabase(path, [&](CUserDatabase& db) {
      return info == nullptr ? USERDB_ERR_NO_USER : Logon(db, *info, true);
    });
  });
}

int32_t CallUserVerify(const char16_t* path, LOGON_INFO* info) {
  return Guarded([&] {
    return WithDatabase(path, [&](CUserDatabase& db) {
      return info == nullptr ? USERDB_ERR_NO_USER : Logon(db, *info, false);
    });
  });
}

int32_t CallVerifyDatabaseA(const char* path) {
  return Guarded([&] {
    std::string utf8;
    if (!PathFromCallerA(path, utf8)) return USERDB_ERR_OPEN;
    // Load has done the checking by the time this step runs, so it has nothing left to do.
    return WithDatabase(utf8, [](CUserDatabase&) { return USERDB_OK; });
  });
}

int32_t CallVerifyDatabaseW(const char16_t* path) {
  return Guarded(
      [&] { return WithDatabase(path, [](CUserDatabase&) { return USERDB_OK; }); });
}

}  // namespace userdb
