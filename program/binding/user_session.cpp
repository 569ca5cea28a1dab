/*
 * Runs a logon session through the library's calls, with each user call working on a LOGON_INFO on
 * the stack; logon and logoff change the members only once the library has accepted them. Bind
 * comes first, because the handle it stores in caller_ goes into the later library calls. LogOn
 * fills record_, groups_ and the sealed password, LogOff needs that password once more and then
 * empties all three. mutex_ is held while record_ and groups_ are read or written, not while the
 * library works.
 */
#include "program/binding/user_session.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/text_codec.h"
#include "program/binding/brenic.h"
#include "program/binding/resource_module.h"

namespace {

// The database path needs a bigger buffer only when it is long; beyond this it is no
// path the library would have stored.
constexpr uint32_t kPathBuffer = 260;
constexpr uint32_t kMaxPathBuffer = 4096;

// Zeroed whole, so the user name is empty, which IsLoggedOn takes as nobody logged on, and the
// group pointer is null.
LOGON_INFO EmptyRecord() {
  LOGON_INFO record;
  std::memset(&record, 0, sizeof record);
  record.size = LOGON_INFO_SIZE;
  return record;
}

// `units` bounds the scan, so a field filled to its last unit without a terminator is still read
// within its array.
std::u16string FieldText(const char16_t* field, size_t units) {
  size_t n = 0;
  while (n < units && field[n] != u'\0') ++n;
  return std::u16string(field, n);
}

// A UTF-8 path read with a buffer that grows once to the size the library asks for.
std::string ReadDatabasePath(intptr_t caller) {
  std::string buffer(kPathBuffer, '\0');
  uint32_t size = kPathBuffer;
  if (LibGetUserDatabasePath(caller, buffer.data(), &size) != 0) return {};
  // `size` goes in as the capacity and comes back as the length needed: for 300 the buffer grows
  // to 300 and the call is made again.
  if (size > kPathBuffer && size <= kMaxPathBuffer) {
    buffer.assign(size, '\0');
    if (LibGetUserDatabasePath(caller, buffer.data(), &size) != 0) return {};
  }
  return std::string(buffer.c_str());
}

}  // namespace

CUserSession::CUserSession() : record_(EmptyRecord()), policy_{} { policy_.size = USER_POLICY_SIZE; }

CUserSession::~CUserSession() { WipeField(record_.password, LOGON_INFO_PASSWORD_CHARS); }

LOGON_INFO CUserSession::RecordCopy() const {
  std::lock_guard<std::mutex> lock(mutex_);
  LOGON_INFO copy = record_;
  // The pointer leads into groups_, which another thread may empty once the lock is released, so
  // the copy must not carry it.
  copy.groups = nullptr;
  copy.groupLength = 0;
  return copy;
}

int32_t CUserSession::Bind(intptr_t callerHandle, uint32_t* logonNeeded) {
  caller_ = callerHandle;
  uint32_t needed = 0;
  const int32_t result = LibRequireLogon(caller_, &needed);
  // Handed out before the result is checked, so the caller gets it along with a failure too.
  if (logonNeeded != nullptr) *logonNeeded = needed;
  if (result != 0) return result;

  const std::string path = ReadDatabasePath(caller_);
  if (path.empty()) {
    path_.clear();
    // A database that asks for a logon must not pass for none.
    return needed != 0 ? VMAPI_ERR_GENERAL : 0;
  }
  path_ = plat::Utf8ToUtf16(path);
  // Read into a local first, so a failed read leaves the earlier policy_ in place.
  USER_POLICY policy{};
  policy.size = USER_POLICY_SIZE;
  if (LibGetUserProfile(caller_, &policy) != 0) return VMAPI_ERR_GENERAL;
  policy_ = policy;
  return 0;
}

int32_t CUserSession::LogOn(std::u16string_view userName, std::u16string_view password) {
  LOGON_INFO record = EmptyRecord();
  CopyToField(record.userName, LOGON_INFO_USER_NAME_CHARS, userName);
  CopyToField(record.password, LOGON_INFO_PASSWORD_CHARS, password);
  const int32_t result = LibUserLogon(caller_, &record);
  if (result != 0) {
    WipeField(record.password, LOGON_INFO_PASSWORD_CHARS);
    return result;
  }

  // The group names come with a verification of the same user into a buffer of the
  // length the logon asked for.
  std::vector<char16_t> groups;
  if (record.groupLength != 0) {
    try {
      groups.assign(record.groupLength, u'\0');
      record.groups = groups.data();
      // This call still needs the password in `record`, which is why the wipe on the success path
      // waits until after it.
      LibUserVerify(caller_, &record);
    } catch (const std::bad_alloc&) {
      // Without memory for the names the logon still stands, only with no groups.
      groups.clear();
      record.groupLength = 0;
    }
  }
  password_.Seal(password);
  WipeField(record.password, LOGON_INFO_PASSWORD_CHARS);

  std::lock_guard<std::mutex> lock(mutex_);
  record_ = record;
  groups_ = std::move(groups);
  // The copied pointer was taken from the local vector, so it is set anew from groups_, and to
  // null when there are no groups.
  record_.groups = groups_.empty() ? nullptr : groups_.data();
  record_.groupLength = static_cast<uint32_t>(groups_.size());
  return 0;
}

int32_t CUserSession::LogOff() {
  if (!IsLoggedOn()) return 0;
  // IsLoggedOn and RecordCopy each take mutex_, which is not recursive, so this method may lock it
  // only after both have returned.
  LOGON_INFO record = RecordCopy();
  password_.UnsealInto(record.password, LOGON_INFO_PASSWORD_CHARS);
  const int32_t result = LibUserLogoff(caller_, &record);
  WipeField(record.password, LOGON_INFO_PASSWORD_CHARS);
  if (result != 0) return result;

  password_.Clear();
  std::lock_guard<std::mutex> lock(mutex_);
  record_ = EmptyRecord();
  groups_.clear();
  return 0;
}

int32_t CUserSession::SetPassword(std::u16string_view currentPassword, std::u16string_view newPassword) {
  LOGON_INFO record = RecordCopy();
  CopyToField(record.password, LOGON_INFO_PASSWORD_CHARS, currentPassword);
  char16_t fresh[LOGON_INFO_PASSWORD_CHARS];
  CopyToField(fresh, LOGON_INFO_PASSWORD_CHARS, newPassword);
  const int32_t result = LibUserSetPassword(caller_, &record, fresh);
  WipeField(record.password, LOGON_INFO_PASSWORD_CHARS);
  WipeField(fresh, LOGON_INFO_PASSWORD_CHARS);
  // LogOff hands the sealed password to the library, so it has to follow every successful change.
  if (result == 0) password_.Seal(newPassword);
  return result;
}

int32_t CUserSession::AppendAuditEvent(uint32_t eventCode, uint32_t stringId) const {
  AUDIT_EVENT event;
  std::memset(&event, 0, sizeof event);
  event.size = AUDIT_EVENT_SIZE;
  event.eventCode = eventCode;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    static_assert(AUDIT_EVENT_USER_NAME_CHARS == LOGON_INFO_USER_NAME_CHARS);
    std::memcpy(event.userName, record_.userName, sizeof event.userName);
  }
  event.userName[AUDIT_EVENT_USER_NAME_CHARS - 1] = u'\0';
  std::u16string text = plat::Utf8ToUtf16(LoadDisplayString(stringId));
  // One unit stays free for the terminator. With room for 63 units and a longer text whose 63rd
  // unit is a high surrogate, 62 are kept.
  size_t units = std::min<size_t>(text.size(), AUDIT_EVENT_TEXT_CHARS - 1);
  // A character of two units is left out whole rather than cut in half.
  if (units > 0 && units < text.size() && text[units - 1] >= 0xD800 && text[units - 1] <= 0xDBFF) --units;
  CopyToField(event.text, AUDIT_EVENT_TEXT_CHARS, std::u16string_view(text).substr(0, units));
  return LibLogAppend(caller_, &event);
}

void CUserSession::FreeGroups() {
  std::lock_guard<std::mutex> lock(mutex_);
  groups_.clear();
  record_.groups = nullptr;
  record_.groupLength = 0;
}

bool CUserSession::IsLoggedOn() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return record_.userName[0] != u'\0';
}

std::u16string CUserSession::UserName() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return FieldText(record_.userName, LOGON_INFO_USER_NAME_CHARS);
}

uint32_t CUserSession::LogonFlags() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return record_.flags;
}

std::vector<std::u16string> CUserSession::Groups() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::u16string> names;
  size_t i = 0;
  // Names lie end to end, each closed by a NUL, and an empty name ends the list: "A\0B\0\0" gives
  // A at 0 and B at 2, then stops at 4.
  while (i < groups_.size() && groups_[i] != u'\0') {
    std::u16string name = FieldText(groups_.data() + i, groups_.size() - i);
    i += name.size() + 1;
    names.push_back(std::move(name));
  }
  return names;
}
