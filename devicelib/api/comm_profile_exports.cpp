// Exports of the comm profiles.
#include "devicelib/context/comm_profile.h"
#include "devicelib/base/export_guard.h"
#include "devicelib/context/library_context.h"
#include "vmapi_library.h"

// Reads, changes and resets the comm profiles the library stores per product type and connection
// kind. A change goes into the stored table first and is saved from there, so a later read returns
// what was accepted and not merely what was asked for.
int32_t VMAPI_CALL GetCommProfile(intptr_t reserved, COMM_PROFILE* profile, uint32_t productType,
                                  uint32_t kind, uint32_t /*unused*/) {
  return GuardExport<int32_t>(0, [&] {
    if (reserved == 0 || profile == nullptr || !IsCommProfilePair(productType, kind)) return 0;
    return GetStoredProfile(*profile, productType, kind);
  });
}

int32_t VMAPI_CALL SetCommProfile(intptr_t reserved, const COMM_PROFILE* profile,
                                  uint32_t productType) {
  return GuardExport<int32_t>(0, [&] {
    if (reserved == 0 || profile == nullptr) return 0;
    // The caller's record stays untouched: this copy goes to SetStoredProfile and is then
    // overwritten with what was stored.
    COMM_PROFILE copy = *profile;
    if (SetStoredProfile(copy, productType, copy.ConnectionKind) == 0) return 0;
    // What is saved is what the table now holds (its delay count within the list).
    GetStoredProfile(copy, productType, copy.ConnectionKind);
    return SaveCommProfile(copy, productType);
  });
}

int32_t VMAPI_CALL RestoreCommProfileDefaults(intptr_t reserved, uint32_t productType,
                                              uint32_t kind, uint32_t /*unused*/) {
  return GuardExport<int32_t>(0, [&] {
    if (reserved == 0) return 0;
    // The pair is not checked here as it is in GetCommProfile; RestoreDefaults itself decides
    // between 1 and 0.
    return GetLibraryContext().profiles.RestoreDefaults(productType, kind) ? 1 : 0;
  });
}
