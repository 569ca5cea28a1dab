#include "userdb/logon_rules.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/digest.h"
#include "platform/text_codec.h"

namespace {

constexpr int64_t kSecondsPerHour = 3600;
constexpr int64_t kHoursPerDay = 24;

// A text field of a caller's record: up to its NUL, never past the field.
std::u16string FieldText(const char16_t* field, size_t units) {
  size_t n = 0;
  while (n < units && field[n] != u'\0') ++n;
  return std::u16string(field, n);
}

// A typed password held only as long as the rule needs it.
class TypedPassword {
 public:
  TypedPassword(const char16_t* field, size_t units) : text_(FieldText(field, units)) {}
  ~TypedPassword() { plat::SecureWipe(text_.data(), text_.size() * sizeof(char16_t)); }
  TypedPassword(const TypedPassword&) = delete;
  TypedPassword& operator=(const TypedPassword&) = delete;
  std::u16string_view View() const { return text_; }

 private:
  std::u16string text_;
};

void CopyField(char16_t* field, size_t units, std::u16string_view text) {
  const size_t n = std::min(text.size(), units - 1);
  std::copy_n(text.begin(), n, field);
  std::fill(field + n, field + units, u'\0');
}

// Whole days since the last change, as an unsigned 16-bit count. A change before 1900
// (or a time that is no date) counts from 1 January 1970, which makes it due.
uint16_t DaysSince(const plat::SYSTEMTIME& lastChange) {
  time_t last = 0;
  if (lastChange.wYear < 1900 || !plat::SystemTimeToTimeT(lastChange, last)) last = 0;
  int64_t nowMs = plat::GetClock().NowMs();
  const int64_t now = nowMs >= 0 ? nowMs / 1000 : -((-nowMs + 999) / 1000);
  const int64_t hours = (now - static_cast<int64_t>(last)) / kSecondsPerHour;
  return static_cast<uint16_t>(hours / kHoursPerDay);
}

}  // namespace

void FillLogonInfo(const USER_RECORD& user, LOGON_INFO& info, uint16_t lifetimeDays) {
  info.userId = user.userId;
  CopyField(info.fullName, LOGON_INFO_FULL_NAME_CHARS, user.fullName);
  CopyField(info.description, LOGON_INFO_DESCRIPTION_CHARS, user.description);
  uint32_t flags = 0;
  if ((user.flags & kUserMayChangePassword) != 0) flags |= LOGON_FLAG_MAY_CHANGE_PASSWORD;
  if (lifetimeDays != 0 && DaysSince(user.lastPasswordChange) > lifetimeDays) {
    flags |= LOGON_FLAG_PASSWORD_CHANGE_DUE;
  }
  info.flags = flags;

  std::vector<std::u16string> names;
  uint64_t needed = 1;
  for (const std::string& group : user.groups) {
    names.push_back(plat::CodePageToUtf16(0, group).value_or(std::u16string()));
    needed += names.back().size() + 1;
  }
  if (info.groups == nullptr || info.groupLength < needed) {
    info.groupLength = static_cast<uint32_t>(std::min<uint64_t>(needed, UINT32_MAX));
    return;
  }
  char16_t* out = info.groups;
  for (const std::u16string& name : names) {
    out = std::copy(name.begin(), name.end(), out);
    *out++ = u'\0';
  }
  *out = u'\0';
}

namespace userdb {
namespace {

// A wrong password counts toward the failed-logon limit, on every path that compares
// one, when a limit is set: 0, or USERDB_ERR_PROFILES_WRITE when the count could not be
// written.
int CountFailure(CUserDatabase& db, std::u16string_view name) {
  if (db.MaxFailedLogons() == 0) return USERDB_OK;
  db.CountFailedLogon(name);
  return db.CommitProfiles() == USERDB_OK ? USERDB_OK : USERDB_ERR_PROFILES_WRITE;
}

// The result of a call that ends with an audit event: the event's own failure when it
// could not be written, else the call's result.
int Audited(CUserDatabase& db, uint32_t event, std::u16string_view name, int result) {
  return db.AuditLog().LogEvent(event, name) != USERDB_OK ? USERDB_ERR_AUDIT_WRITE : result;
}

}  // namespace

int Logon(CUserDatabase& db, LOGON_INFO& info, bool audited) {
  const std::u16string name = FieldText(info.userName, LOGON_INFO_USER_NAME_CHARS);
  const TypedPassword password(info.password, LOGON_INFO_PASSWORD_CHARS);
  if (audited && db.AuditLog().Hold({AUDIT_EVENT_LOGON, AUDIT_EVENT_FAILED_LOGON}) != USERDB_OK) {
    return USERDB_ERR_AUDIT_WRITE;
  }
  const auto fail = [&](int code) {
    return audited ? Audited(db, AUDIT_EVENT_FAILED_LOGON, name, code) : code;
  };
  const int index = db.FindUser(name);
  if (index < 0) return fail(USERDB_ERR_NO_USER);
  USER_RECORD& user = db.User(index);
  if (db.IsBarred(user)) return fail(USERDB_ERR_BARRED);
  if (!user.password.Matches(password.View())) {
    if (CountFailure(db, name) != USERDB_OK) return fail(USERDB_ERR_PROFILES_WRITE);
    return fail(USERDB_ERR_PASSWORD);
  }
  if (audited && db.AuditLog().LogEvent(AUDIT_EVENT_LOGON, name) != USERDB_OK) {
    return USERDB_ERR_AUDIT_WRITE;
  }
  FillLogonInfo(user, info, db.PasswordLifetimeDays());
  return USERDB_OK;
}

int Logoff(CUserDatabase& db, const LOGON_INFO& info) {
  const std::u16string name = FieldText(info.userName, LOGON_INFO_USER_NAME_CHARS);
  const TypedPassword password(info.password, LOGON_INFO_PASSWORD_CHARS);
  if (db.AuditLog().Hold({AUDIT_EVENT_LOGOFF, AUDIT_EVENT_FAILED_LOGOFF}) != USERDB_OK) {
    return USERDB_ERR_AUDIT_WRITE;
  }
  const auto fail = [&](int code) { return Audited(db, AUDIT_EVENT_FAILED_LOGOFF, name, code); };
  const int index = db.FindUser(name);
  if (index < 0 || db.User(index).userId != info.userId) return fail(USERDB_ERR_NO_USER);
  const USER_RECORD& user = db.User(index);
  if (db.IsBarred(user)) return fail(USERDB_ERR_BARRED);
  if (!user.password.Matches(password.View())) {
    if (CountFailure(db, name) != USERDB_OK) return fail(USERDB_ERR_PROFILES_WRITE);
    return fail(USERDB_ERR_PASSWORD);
  }
  return Audited(db, AUDIT_EVENT_LOGOFF, name, USERDB_OK);
}

int ChangePassword(CUserDatabase& db, const LOGON_INFO& info, const char16_t* newPassword) {
  const std::u16string name = FieldText(info.userName, LOGON_INFO_USER_NAME_CHARS);
  const TypedPassword password(info.password, LOGON_INFO_PASSWORD_CHARS);
  if (db.AuditLog().Hold({AUDIT_EVENT_PASSWORD_CHANGE, AUDIT_EVENT_FAILED_PASSWORD_CHANGE}) !=
      USERDB_OK) {
    return USERDB_ERR_AUDIT_WRITE;
  }
  const auto fail = [&](int code) {
    return Audited(db, AUDIT_EVENT_FAILED_PASSWORD_CHANGE, name, code);
  };
  const int index = db.FindUser(name);
  if (index < 0) return fail(USERDB_ERR_NO_USER);
  const USER_RECORD& user = db.User(index);
  if (db.IsBarred(user)) return fail(USERDB_ERR_BARRED);
  if (!user.password.Matches(password.View())) {
    if (CountFailure(db, name) != USERDB_OK) return fail(USERDB_ERR_PROFILES_WRITE);
    return fail(USERDB_ERR_PASSWORD);
  }
  if ((user.flags & kUserMayChangePassword) == 0) return fail(USERDB_ERR_BARRED);

  // A password the caller types is at most 31 characters in a 32-unit buffer.
  const TypedPassword fresh(newPassword != nullptr ? newPassword : u"",
                            newPassword != nullptr ? LOGON_INFO_PASSWORD_CHARS : 1);
  const int minimum = std::max<int>(db.MinPasswordLength(), 1);
  if (fresh.View().size() < static_cast<size_t>(minimum)) return minimum;

  if (const int r = db.SetPassword(fresh.View(), name); r != USERDB_OK) return fail(r);
  // The change is announced before it is made, so that no change is ever without its
  // line; a change that then fails takes its line back and says so instead.
  if (db.AuditLog().LogEvent(AUDIT_EVENT_PASSWORD_CHANGE, name) != USERDB_OK) {
    return USERDB_ERR_AUDIT_WRITE;
  }
  if (db.WriteProfiles() != USERDB_OK) {
    db.AuditLog().TakeBackLast();
    return fail(USERDB_ERR_PROFILES_WRITE);
  }
  return USERDB_OK;
}

}  // namespace userdb
