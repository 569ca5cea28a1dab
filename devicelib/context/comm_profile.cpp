/*
 * Builds the serial timing profile of a product type from constant tables, reads and writes it as
 * named registry values, and rescales it for another baud rate. MakeDefaultCommProfile fills a
 * zeroed profile, ReadCommProfile lays the stored values over it, and both end with
 * SetPortSettings, so nothing stored reaches the port fields. The profiles in force live in the
 * library context's table, which itself calls MakeDefaultCommProfile and ReadCommProfile; those
 * two must therefore keep working without the context.
 */
#include "devicelib/context/comm_profile.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "devicelib/context/lib_reg_key.h"
#include "devicelib/context/library_context.h"
#include "devicelib/base/library_names.h"
#include "devicelib/base/product_type_rows.h"

namespace {

constexpr uint16_t kStartupDelay = 30;

// The per-type timings of the built-in profiles.
struct Timing {
  uint16_t RetryCount;
  uint16_t TxDelay;
  uint16_t TxIncrement;
  uint16_t TxMultiplier;
  uint16_t RxDelay;
  uint16_t RxIncrement;
  uint16_t RxMultiplier;
  uint16_t RxMsgIncrement;
  uint16_t PostMessageDelay;
  uint16_t RetryDelay;
  uint16_t RetryIncrement;
  uint32_t RxMaxIdlePeriod;
};

// Types 5, 7, 9, 11 and 15 take the timing no row names.
constexpr Timing kOtherTiming{3, 0, 0, 2, 30, 0, 2, 0, 25, 3, 0, 40};
// The values follow the field order of Timing. Type 6 needs its empty row: it gives all-zero
// timings, where a missing row would give kOtherTiming.
constexpr ProductTypeValue<Timing> kTimings[] = {
    {{1, 3, 4}, {6, 16, 3, 16, 35, 3, 25, 3, 50, 0, 10, 200}},
    {{2, 8}, {3, 0, 0, 3, 30, 0, 3, 0, 40, 3, 0, 120}},
    {{10}, {4, 0, 0, 2, 40, 0, 4, 0, 25, 4, 0, 300}},
    {{12, 13, 14}, {6, 0, 0, 3, 35, 0, 4, 0, 50, 0, 0, 200}},
    {{6}, {}},
};

// Both ends are included, so Fill(d, 1, 2, 260) sets two entries; last may be at most kLastDelay.
void Fill(uint16_t* delays, size_t first, size_t last, uint16_t value) {
  for (size_t i = first; i <= last; ++i) delays[i] = value;
}

// The reply delays by position, their count in use and the wake-up delay, for each
// family of product types. Types 6 and 8 have none.
constexpr size_t kLastDelay = COMM_PROFILE_DELAYS - 1;

void SetDelaysType1(COMM_PROFILE& p) {
  uint16_t* d = p.Tx2RxDelay;
  p.Tx2RxDelayCount = 10;
  d[0] = 750;
  Fill(d, 1, 2, 260);
  Fill(d, 3, 4, 360);
  d[5] = 950;
  d[6] = 260;
  Fill(d, 7, 8, 360);
  d[9] = 950;
  // These entries lie beyond the count of 10, but ReadCommProfile falls back on them when a stored
  // count is larger and a delay value is missing.
  Fill(d, 10, kLastDelay, 250);
}

void SetDelaysType3(COMM_PROFILE& p) {
  uint16_t* d = p.Tx2RxDelay;
  p.Tx2RxDelayCount = 10;
  Fill(d, 0, 2, 260);
  Fill(d, 3, 4, 360);
  d[5] = 750;
  d[6] = 260;
  Fill(d, 7, 8, 360);
  Fill(d, 9, kLastDelay, 260);
}

void SetDelaysType2(COMM_PROFILE& p) {
  uint16_t* d = p.Tx2RxDelay;
  p.Tx2RxDelayCount = 44;
  Fill(d, 0, 13, 140);
  d[14] = 160;
  d[15] = 100;
  Fill(d, 16, kLastDelay, 2);
  // Must follow the fill above, which would set these four positions to 2.
  d[20] = d[25] = d[36] = d[40] = 120;
  p.WakeupDelay = 1;
}

void SetDelaysReader(COMM_PROFILE& p) {
  p.Tx2RxDelayCount = 14;
  Fill(p.Tx2RxDelay, 0, 13, 200);
}

void SetDelaysType7(COMM_PROFILE& p) {
  p.Tx2RxDelayCount = 25;
  Fill(p.Tx2RxDelay, 0, 24, 350);
  p.Tx2RxDelay[9] = 400;
}

void SetDelaysType10(COMM_PROFILE& p) {
  p.Tx2RxDelayCount = 8;
  Fill(p.Tx2RxDelay, 0, 7, 400);
  p.WakeupDelay = 100;
}

void SetDelaysType12(COMM_PROFILE& p) {
  uint16_t* d = p.Tx2RxDelay;
  p.Tx2RxDelayCount = 3;
  d[0] = 150;
  d[1] = 250;
  d[2] = 150;
  p.WakeupDelay = 500;
}

void SetDelaysType15(COMM_PROFILE& p) {
  p.Tx2RxDelayCount = 22;
  Fill(p.Tx2RxDelay, 0, 21, 350);
}

using SetDelays = void (*)(COMM_PROFILE& profile);
constexpr ProductTypeValue<SetDelays> kDelays[] = {
    {{1}, SetDelaysType1},         {{3, 4}, SetDelaysType3},  {{2}, SetDelaysType2},
    {{5, 9, 11}, SetDelaysReader}, {{7}, SetDelaysType7},     {{10}, SetDelaysType10},
    {{12, 13, 14}, SetDelaysType12}, {{15}, SetDelaysType15},
};

constexpr ProductTypeValue<uint32_t> kDefaultBaudRates[] = {
    {{1, 3, 4}, 1200},
    {{2, 6}, 4800},
    {{12, 13, 14}, 2400},
};
constexpr uint32_t kOtherBaudRate = 9600;

// Overwrites the port fields whatever they held, so callers run it after all other filling. Both
// callers have checked the pair by then, so the rate is not 0.
void SetPortSettings(COMM_PROFILE& p, uint32_t productType, uint32_t kind) {
  p.ConnectionKind = static_cast<uint16_t>(kind);
  p.BaudRate = GetDefaultBaudRate(productType, kind);
  p.DataBits = 8;
  p.StopBits = 0;
  p.Parity = 0;
  p.StartupDelay = kStartupDelay;
}

// The named 16-bit fields before and after the delay list, in their stored order.
struct NamedField {
  const char* name;
  // A pointer to member lets one table drive both reading and saving, so a name cannot go to
  // different fields in the two directions.
  uint16_t COMM_PROFILE::*field;
};

// Tx2RxDelayCount has to stay in this list: ReadCommProfile needs the stored count before it reads
// the delays.
constexpr NamedField kFieldsBeforeDelays[] = {
    {"RetryCount", &COMM_PROFILE::RetryCount},
    {"TxDelay", &COMM_PROFILE::TxDelay},
    {"TxIncrement", &COMM_PROFILE::TxIncrement},
    {"TxMultiplier", &COMM_PROFILE::TxMultiplier},
    {"TxMsgConstant", &COMM_PROFILE::TxMsgConstant},
    {"TxMsgIncrement", &COMM_PROFILE::TxMsgIncrement},
    {"RxDelay", &COMM_PROFILE::RxDelay},
    {"RxIncrement", &COMM_PROFILE::RxIncrement},
    {"RxMultiplier", &COMM_PROFILE::RxMultiplier},
    {"RxMsgIncrement", &COMM_PROFILE::RxMsgIncrement},
    {"Tx2RxDelayCount", &COMM_PROFILE::Tx2RxDelayCount},
};

// WakeupDelay is in neither list, so it is not stored, and a profile that is read keeps the
// built-in one.
constexpr NamedField kFieldsAfterDelays[] = {
    {"PreMessageDelay", &COMM_PROFILE::PreMessageDelay},
    {"PostMessageDelay", &COMM_PROFILE::PostMessageDelay},
    {"RetryDelay", &COMM_PROFILE::RetryDelay},
    {"RetryIncrement", &COMM_PROFILE::RetryIncrement},
    {"StartupDelay", &COMM_PROFILE::StartupDelay},
};

constexpr char kRxMaxIdleName[] = "RxMaxIdlePeriod";

// Indexes start at 0, so the names run from Tx2RxDelay0 to Tx2RxDelay126 for a full list.
std::string DelayName(size_t index) {
  char name[24];
  std::snprintf(name, sizeof name, "Tx2RxDelay%zu", index);
  return name;
}

uint16_t ClampDelayCount(uint32_t count) {
  return static_cast<uint16_t>(count < COMM_PROFILE_DELAYS ? count : COMM_PROFILE_DELAYS);
}

// Rounded to the nearest millisecond and held within a 16-bit field.
uint16_t ToDelay(double ms) {
  const long rounded = std::lround(ms);
  // The range is checked before the narrowing cast, which would wrap: 65540 would become 4.
  if (rounded < 0) return 0;
  if (rounded > 0xFFFF) return 0xFFFF;
  return static_cast<uint16_t>(rounded);
}

}  // namespace

// The table indexes its array with productType - 1 after this check, so type 0 must fail here.
bool IsCommProfilePair(uint32_t productType, uint32_t kind) {
  return kind == COMM_KIND_SERIAL && productType >= 1 && productType <= kCommProfileProductTypes;
}

uint32_t GetDefaultBaudRate(uint32_t productType, uint32_t kind) {
  if (!IsCommProfilePair(productType, kind)) return 0;
  return ValueForProductType(kDefaultBaudRates, productType, kOtherBaudRate);
}

bool MakeDefaultCommProfile(COMM_PROFILE& profile, uint32_t productType, uint32_t kind) {
  // Cleared before the pair is checked, so a refused call leaves no old values. TxMsgConstant,
  // TxMsgIncrement and PreMessageDelay have no built-in value and stay 0.
  std::memset(&profile, 0, sizeof profile);
  if (!IsCommProfilePair(productType, kind)) return false;
  const Timing t = ValueForProductType(kTimings, productType, kOtherTiming);
  profile.RetryCount = t.RetryCount;
  profile.TxDelay = t.TxDelay;
  profile.TxIncrement = t.TxIncrement;
  profile.TxMultiplier = t.TxMultiplier;
  profile.RxDelay = t.RxDelay;
  profile.RxIncrement = t.RxIncrement;
  profile.RxMultiplier = t.RxMultiplier;
  profile.RxMsgIncrement = t.RxMsgIncrement;
  profile.PostMessageDelay = t.PostMessageDelay;
  profile.RetryDelay = t.RetryDelay;
  profile.RetryIncrement = t.RetryIncrement;
  profile.RxMaxIdlePeriod = t.RxMaxIdlePeriod;
  // Without a setter, as for types 6 and 8, the delay list, its count and WakeupDelay stay 0.
  if (const SetDelays* set = FindForProductType(kDelays, productType)) (*set)(profile);
  SetPortSettings(profile, productType, kind);
  return true;
}

int GetDefaultCommProfile(COMM_PROFILE& profile, uint32_t productType, uint32_t kind) {
  if (!MakeDefaultCommProfile(profile, productType, kind)) return 0;
  // This replaces the profile in force for the type, which all threads share.
  return GetLibraryContext().profiles.Set(profile, productType, kind) ? 1 : 0;
}

int GetStoredProfile(COMM_PROFILE& profile, uint32_t productType, uint32_t kind) {
  return GetLibraryContext().profiles.Get(profile, productType, kind) ? 1 : 0;
}

int SetStoredProfile(const COMM_PROFILE& profile, uint32_t productType, uint32_t kind) {
  return GetLibraryContext().profiles.Set(profile, productType, kind) ? 1 : 0;
}

std::string CommProfileKeyName(const char* platformName, uint32_t productType, uint32_t kind) {
  // A std::string must not be built from a null pointer; a null platform counts as empty, and the
  // name then begins with a backslash.
  std::string name = platformName != nullptr ? platformName : "";
  name += '\\';
  name += GetModelName(productType);
  name += '\\';
  if (kind == COMM_KIND_SERIAL) name += "Serial";
  return name;
}

bool ReadCommProfile(COMM_PROFILE& profile, const char* platformName, uint32_t productType,
                     uint32_t kind) {
  if (!MakeDefaultCommProfile(profile, productType, kind)) return false;
  CLibRegKey key;
  // The result is not needed: without a key each read below returns its default, and the built-in
  // profile comes out.
  key.Open(CommProfileKeyName(platformName, productType, kind), CLibRegKey::Access::kRead);
  for (const NamedField& f : kFieldsBeforeDelays) {
    profile.*f.field = static_cast<uint16_t>(key.ReadDword(f.name, profile.*f.field));
  }
  // Only the entries that exist are read, and the count says no more than that.
  profile.Tx2RxDelayCount = ClampDelayCount(profile.Tx2RxDelayCount);
  for (size_t i = 0; i < profile.Tx2RxDelayCount; ++i) {
    // The built-in delay at the same position is the default, so a stored list may have gaps.
    profile.Tx2RxDelay[i] =
        static_cast<uint16_t>(key.ReadDword(DelayName(i), profile.Tx2RxDelay[i]));
  }
  for (const NamedField& f : kFieldsAfterDelays) {
    profile.*f.field = static_cast<uint16_t>(key.ReadDword(f.name, profile.*f.field));
  }
  profile.RxMaxIdlePeriod = key.ReadDword(kRxMaxIdleName, profile.RxMaxIdlePeriod);
  // The port settings are not stored, and a stored start-up delay does not hold.
  SetPortSettings(profile, productType, kind);
  return true;
}

int LoadCommProfile(const char* platformName, uint32_t productType, uint32_t kind) {
  return GetLibraryContext().profiles.Load(platformName, productType, kind) ? 1 : 0;
}

int SaveCommProfile(const COMM_PROFILE& profile, uint32_t productType) {
  CLibRegKey key;
  if (!key.Open(CommProfileKeyName(GetPlatformName(), productType, profile.ConnectionKind),
                CLibRegKey::Access::kWrite)) {
    return 0;
  }
  COMM_PROFILE stored = profile;
  // The copy's count is limited because the loop below uses it to index the delay list; the
  // caller's profile stays as it is.
  stored.Tx2RxDelayCount = ClampDelayCount(stored.Tx2RxDelayCount);
  // The profile's values go in one change of the store: a profile is never left half
  // old and half new.
  std::vector<plat::RegValue> values;
  auto dword = [&](std::string_view name, uint32_t value) {
    values.push_back(plat::RegistryKey::DWordValue(name, value));
  };
  for (const NamedField& f : kFieldsBeforeDelays) dword(f.name, stored.*f.field);
  for (size_t i = 0; i < stored.Tx2RxDelayCount; ++i) dword(DelayName(i), stored.Tx2RxDelay[i]);
  for (const NamedField& f : kFieldsAfterDelays) dword(f.name, stored.*f.field);
  dword(kRxMaxIdleName, stored.RxMaxIdlePeriod);
  return key.WriteValues(values);
}

int RescaleForBaud(COMM_PROFILE& profile, uint32_t baudRate, uint32_t productType, uint32_t kind) {
  if (baudRate == profile.BaudRate) return 0;
  const uint32_t defaultRate = GetDefaultBaudRate(productType, kind);
  // Rate 0 asks for the profile's own rate, so a copy already at the default rate needs no change.
  if (baudRate == 0 && profile.BaudRate == defaultRate) return 0;

  COMM_PROFILE table;
  if (GetStoredProfile(table, productType, kind) == 0) return 0;
  // Rescaling starts from the table's profile, not the caller's copy, so repeated rate changes do
  // not add up rounding errors.
  profile = table;
  if (baudRate == 0 || baudRate == table.BaudRate) return 1;

  profile.BaudRate = baudRate;
  // Milliseconds per 10-bit character at the new and at the default rate.
  const double ta = 10000.0 / baudRate;
  // Neither divisor is 0: a zero baudRate returned above, and GetStoredProfile refused the invalid
  // pairs, the only ones with a default rate of 0.
  const double td = 10000.0 / defaultRate;
  // Type 1 going from 1200 to 9600 has td 8.33 and ta 1.04, so its built-in TxDelay of 16 becomes
  // 8.71, rounded to 9. A small value can drop below zero, as type 2's TxDelay of 0 does at 9600,
  // and ToDelay then gives 0.
  profile.TxDelay = ToDelay(table.TxDelay - td + ta);
  profile.TxMultiplier = ToDelay(table.TxMultiplier - td + ta);
  profile.RxMultiplier = ToDelay(table.RxMultiplier - td + ta);
  // In the same example the increment of 3 shrinks to 3 / 8 = 0.375 and rounds to 0.
  profile.TxIncrement = ToDelay(table.TxIncrement * ta / td);
  profile.RxIncrement = ToDelay(table.RxIncrement * ta / td);
  return 1;
}
