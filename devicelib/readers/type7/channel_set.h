// The channel set of the type-7 instrument: its one channel slot, the instrument's user
// table as it was last read, and the user who has logged on.
//
// Who may do what is decided here and only here: a user must have logged on (or the
// instrument must truly have no users), and writing the checklist or every user needs
// that user's rights. Work that is not done on a live line (a device rebuilt from a data
// file, a save in progress) and the device's own read of its user table during a logon
// (the connection's internal access) pass every check. Password levels are not decided
// here: the connection's password cache alone grants them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "devicelib/product/channel_set.h"

struct Type7User {
  char name[128];     // the instrument holds at most 20 characters
  char password[32];  // at most 16
  char code[12];      // up to eight digits
  uint32_t rights;    // type7::kRight*
};

class CChannelSetType7 : public CFixedChannelSet<1> {
 public:
  static constexpr int16_t kNoUser = -1;

  explicit CChannelSetType7(CConnection* owner);
  // Wipes the passwords it holds.
  ~CChannelSetType7() override;

  // The channel slot, the user table and the selection emptied; the status words 0.
  int32_t Reset() override;

  // ---- the user table ----
  uint32_t UserCount() const { return static_cast<uint32_t>(users_.size()); }
  const Type7User* User(uint32_t i) const { return i < users_.size() ? &users_[i] : nullptr; }
  // Replaces the table. The user who had logged on stays selected when the new table
  // holds the same name; a table that could not be read (damaged) selects nobody.
  void ReplaceUsers(std::vector<Type7User> users, bool damaged);
  // Whether the last table read was whole (false after a damaged one).
  bool TableReadable() const { return readable_; }

  // ---- the user who has logged on ----
  // The selected user; a blank user with all rights when the table is empty and the
  // empty logon was made; null when nobody is selected.
  const Type7User* GetSelectedUser() const;
  // The rights of the selected user (all with internal access or after an empty logon);
  // 0 and false when nobody is selected.
  bool GetSelectedRights(uint32_t& out) const;
  // True when the selected user holds every right of the mask (always off a live line and
  // with internal access).
  bool HasRights(uint32_t mask) const;
  // Selects the first user whose name equals name without regard to case and whose
  // password equals password with regard to it (an empty stored password takes a missing
  // or empty one). With users a name is required; an empty table takes only an empty
  // logon. Internal access selects the first entry. False, nobody selected, otherwise.
  bool SelectUser(const char* name, const char* password);
  // Drops the selection.
  void Deselect() { selected_ = kNoUser; }
  // A user is selected (or the empty logon was made); always off a live line and with
  // internal access.
  bool IsAllowed() const;

 private:
  bool InternalAccess() const;
  bool OffLine() const;
  void WipeUsers();

  std::vector<Type7User> users_;
  int16_t selected_ = kNoUser;
  bool readable_ = true;
};
