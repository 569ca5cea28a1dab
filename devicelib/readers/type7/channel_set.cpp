/*
 * Holds the instrument's user table and works out who is logged on and with which rights.
 * ReplaceUsers stores a table, SelectUser matches a logon against it and keeps the index, and the
 * rights checks fetch the user back through GetSelectedUser. Index, table and readable flag belong
 * together: index 0 means the empty logon when the table is empty and readable, otherwise the
 * first user.
 */
#include "devicelib/readers/type7/channel_set.h"

#include <cstring>
#include <string>

#include "devicelib/base/connection.h"
#include "devicelib/readers/type7/type7.h"
#include "platform/digest.h"

namespace {

bool SameIgnoringCase(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (fold(*a) != fold(*b)) return false;
  }
  // Equal only when both strings end together: "ab" against "abc" leaves the terminator against
  // 'c'.
  return *a == *b;
}

const Type7User& BlankUser() {
  static const Type7User blank{{}, {}, {}, type7::kAllRights};
  return blank;
}

}  // namespace

CChannelSetType7::CChannelSetType7(CConnection* owner) : CFixedChannelSet<1>(owner) {}

CChannelSetType7::~CChannelSetType7() { WipeUsers(); }

void CChannelSetType7::WipeUsers() {
  // Must come before clear(), which ends the entries without erasing their bytes.
  for (Type7User& user : users_) plat::SecureWipe(user.password, sizeof user.password);
  users_.clear();
}

int32_t CChannelSetType7::Reset() {
  CFixedChannelSet<1>::Reset();
  WipeUsers();
  selected_ = kNoUser;
  readable_ = true;
  return 0;
}

bool CChannelSetType7::InternalAccess() const {
  return !IsBadConnection(Owner()) &&
         (Owner()->ActiveOptions() & kConnectionInternalAccess) != 0;
}

bool CChannelSetType7::OffLine() const {
  return IsBadConnection(Owner()) || !Owner()->Descriptor().IsDeviceConnection();
}

void CChannelSetType7::ReplaceUsers(std::vector<Type7User> users, bool damaged) {
  const Type7User* selected = GetSelectedUser();
  // Worked out before the table changes: a selected user with an empty table can only be the blank
  // one.
  const bool wasEmptyLogon = selected != nullptr && users_.empty();
  // Copied because selected may point into the table that WipeUsers empties next.
  const std::string name = selected != nullptr ? selected->name : "";
  WipeUsers();
  users_ = std::move(users);
  readable_ = !damaged;
  selected_ = kNoUser;
  if (damaged || selected == nullptr) return;
  if (wasEmptyLogon) {
    if (users_.empty()) selected_ = 0;
    return;
  }
  for (size_t i = 0; i < users_.size(); ++i) {
    // Case counts here, unlike in SelectUser, and an entry without a name never carries the
    // selection over.
    if (!name.empty() && name == users_[i].name) {
      selected_ = static_cast<int16_t>(i);
      return;
    }
  }
}

const Type7User* CChannelSetType7::GetSelectedUser() const {
  if (selected_ == 0 && users_.empty() && readable_) return &BlankUser();
  if (selected_ < 0 || static_cast<size_t>(selected_) >= users_.size()) return nullptr;
  return &users_[static_cast<size_t>(selected_)];
}

bool CChannelSetType7::GetSelectedRights(uint32_t& out) const {
  if (InternalAccess()) {
    out = type7::kAllRights;
    return true;
  }
  const Type7User* user = GetSelectedUser();
  out = user != nullptr ? user->rights : 0;
  return user != nullptr;
}

bool CChannelSetType7::HasRights(uint32_t mask) const {
  if (InternalAccess() || OffLine()) return true;
  uint32_t rights = 0;
  // A mask of 0 still needs a selected user.
  return GetSelectedRights(rights) && (rights & mask) == mask;
}

bool CChannelSetType7::SelectUser(const char* name, const char* password) {
  if (InternalAccess()) {
    selected_ = 0;
    return true;
  }
  // Dropped first, so a failed logon also ends the earlier one.
  selected_ = kNoUser;
  const char* given = password != nullptr ? password : "";
  const bool named = name != nullptr && name[0] != '\0';
  if (users_.empty()) {
    if (!readable_ || named || given[0] != '\0') return false;
    selected_ = 0;
    return true;
  }
  if (!named) return false;
  for (size_t i = 0; i < users_.size(); ++i) {
    if (SameIgnoringCase(users_[i].name, name) && std::strcmp(users_[i].password, given) == 0) {
      selected_ = static_cast<int16_t>(i);
      return true;
    }
  }
  return false;
}

bool CChannelSetType7::IsAllowed() const {
  return InternalAccess() || OffLine() || GetSelectedUser() != nullptr;
}
