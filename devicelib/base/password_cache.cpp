/*
 * Records password levels as bit masks in a list that is searched from the front, so the first
 * matching entry decides and the order of adding matters. Each entry holds given and temporary
 * levels side by side, and one flag shared by the whole cache selects which of them a check reads.
 * A grant for one device therefore also switches the checks of the others to their temporary
 * levels.
 */
#include "devicelib/base/password_cache.h"

#include <cstring>

namespace {

// The serial text as the cache stores it: cut to 15 characters, NUL-padded.
std::array<char, CPasswordCache::kSerialSize> NormalSerial(const char* serial) {
  std::array<char, CPasswordCache::kSerialSize> out{};
  if (serial != nullptr) {
    // Reads at most 15 characters, so the last byte stays NUL and serials that differ only later
    // count as equal.
    size_t length = ::strnlen(serial, out.size() - 1);
    std::memcpy(out.data(), serial, length);
  }
  return out;
}

bool ExactMatch(const CPasswordCache::Entry& entry, const char* serial, int32_t productType) {
  if (entry.productType == 0 || productType == 0) return true;
  // The zero padding lets whole arrays be compared; a null serial equals an empty one.
  return entry.productType == productType && entry.serial == NormalSerial(serial);
}

bool LooseMatch(const CPasswordCache::Entry& entry, const char* serial, int32_t productType) {
  if (entry.productType == 0 || productType == 0) return true;
  if (entry.productType != productType) return false;
  if (entry.serial[0] == '\0' || serial == nullptr || serial[0] == '\0') return true;
  return entry.serial == NormalSerial(serial);
}

}  // namespace

CPasswordCache::Entry* CPasswordCache::FindExact(const char* serial, int32_t productType) {
  for (Entry& entry : entries_) {
    if (ExactMatch(entry, serial, productType)) return &entry;
  }
  return nullptr;
}

const CPasswordCache::Entry* CPasswordCache::FindExact(const char* serial,
                                                       int32_t productType) const {
  for (const Entry& entry : entries_) {
    if (ExactMatch(entry, serial, productType)) return &entry;
  }
  return nullptr;
}

CPasswordCache::Entry* CPasswordCache::FindLoose(const char* serial, int32_t productType) {
  for (Entry& entry : entries_) {
    if (LooseMatch(entry, serial, productType)) return &entry;
  }
  return nullptr;
}

void CPasswordCache::Add(uint32_t levels, const char* serial, int32_t productType) {
  if (Entry* entry = FindExact(serial, productType)) {
    entry->levels |= levels;
    return;
  }
  Entry entry;
  entry.productType = productType;
  entry.levels = levels;
  entry.serial = NormalSerial(serial);
  entries_.push_back(entry);
}

int32_t CPasswordCache::Remove(uint32_t levels, const char* serial, int32_t productType) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (!ExactMatch(*it, serial, productType)) continue;
    it->levels &= ~levels;
    // Dropping the entry also discards its temporary levels. The iterator is invalid afterwards,
    // so the loop must end here.
    if (it->levels == 0) entries_.erase(it);
    return 1;
  }
  return 0;
}

bool CPasswordCache::Check(uint32_t levels, const char* serial, int32_t productType) const {
  const Entry* entry = FindExact(serial, productType);
  if (entry == nullptr) return false;
  uint32_t held = TemporaryActive() ? entry->temporary : entry->levels;
  // All the bits asked for must be held: 0x5 satisfies 0x4 but not 0x6.
  return (held & levels) == levels;
}

void CPasswordCache::Grant(uint32_t levels, const char* serial, int32_t productType) {
  Entry* entry = FindLoose(serial, productType);
  if (entry == nullptr) {
    Add(0, serial, productType);
    // Whatever matches exactly also matches loosely, so Add found no entry either and appended
    // one, which this second search returns.
    entry = FindLoose(serial, productType);
  }
  // Replaces earlier temporary levels instead of adding to them.
  entry->temporary = levels;
  flags_ |= kTemporaryFlag;
}

int32_t CPasswordCache::Revoke(const char* serial, int32_t productType) {
  Entry* entry = FindLoose(serial, productType);
  if (entry == nullptr) return 0;
  entry->temporary = 0;
  flags_ &= static_cast<uint16_t>(~kTemporaryFlag);
  return 1;
}

// The entries keep their temporary levels, which count again once the flag is back on.
void CPasswordCache::SetTemporaryActive(bool active) {
  if (active) {
    flags_ |= kTemporaryFlag;
  } else {
    flags_ &= static_cast<uint16_t>(~kTemporaryFlag);
  }
}
