// The comm profiles in force: one per product type 1 to 15 (serial only), shared by
// every thread of the process.
#pragma once

#include <cstdint>
#include <mutex>

#include "devicelib/context/comm_profile.h"
#include "devicelib/base/lib_object.h"

class CCommProfileTable : public CLibObject {
 public:
  CCommProfileTable();

  // Copy out / in; false for an invalid pair (Get then zeroes `profile`). Set takes a
  // Tx2RxDelayCount above 127 as 127.
  bool Get(COMM_PROFILE& profile, uint32_t productType, uint32_t kind) const;
  bool Set(const COMM_PROFILE& profile, uint32_t productType, uint32_t kind);

  // The built-in profile of the pair goes into the table; false for an invalid pair.
  bool RestoreDefaults(uint32_t productType, uint32_t kind);
  // The stored profile of the pair (over its defaults) goes into the table.
  bool Load(const char* platformName, uint32_t productType, uint32_t kind);
  // Load for every product type, stopping at the first failure.
  bool LoadCommProfiles();

 private:
  mutable std::mutex mutex_;
  COMM_PROFILE profiles_[kCommProfileProductTypes];
};
