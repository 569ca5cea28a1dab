/*
 * Holds one profile per product type, at index productType - 1, and copies it in and out under a
 * mutex, so callers never hold a reference into the table. RestoreDefaults and Load prepare a
 * local profile first and pass it to Set, which keeps registry reads outside the lock. Entries are
 * zero until one of these calls fills them.
 */
#include "devicelib/context/comm_profile_table.h"

#include <cstring>

#include "devicelib/base/library_names.h"

CCommProfileTable::CCommProfileTable() { std::memset(profiles_, 0, sizeof profiles_); }

bool CCommProfileTable::Get(COMM_PROFILE& profile, uint32_t productType, uint32_t kind) const {
  if (!IsCommProfilePair(productType, kind)) {
    std::memset(&profile, 0, sizeof profile);
    return false;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  profile = profiles_[productType - 1];
  return true;
}

bool CCommProfileTable::Set(const COMM_PROFILE& profile, uint32_t productType, uint32_t kind) {
  if (!IsCommProfilePair(productType, kind)) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  COMM_PROFILE& entry = profiles_[productType - 1];
  entry = profile;
  // The count indexes the 127-entry list; more than that names entries that do not exist.
  if (entry.Tx2RxDelayCount > COMM_PROFILE_DELAYS) entry.Tx2RxDelayCount = COMM_PROFILE_DELAYS;
  return true;
}

bool CCommProfileTable::RestoreDefaults(uint32_t productType, uint32_t kind) {
  COMM_PROFILE profile;
  return MakeDefaultCommProfile(profile, productType, kind) && Set(profile, productType, kind);
}

bool CCommProfileTable::Load(const char* platformName, uint32_t productType, uint32_t kind) {
  COMM_PROFILE profile;
  return ReadCommProfile(profile, platformName, productType, kind) &&
         Set(profile, productType, kind);
}

bool CCommProfileTable::LoadCommProfiles() {
  const char* platform = GetPlatformName();
  for (uint32_t type = 1; type <= kCommProfileProductTypes; ++type) {
    if (!Load(platform, type, COMM_KIND_SERIAL)) return false;
  }
  return true;
}
