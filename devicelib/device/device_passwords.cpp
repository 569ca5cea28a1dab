// CDevice's password operations. A caller confirms a device password once; the levels
// it opens are remembered (without the text) in the connection's password cache, and
// the information operations hand out protected records only while the cache grants
// their levels for this device. The device password itself is read in clear from the
// device: it is compared here, never recorded in an error context or log, and wiped
// from every buffer that held it.
#include "devicelib/device/device_passwords.h"

#include <cctype>
#include <cstring>
#include <string>

#include "devicelib/base/connection.h"
#include "devicelib/device/device.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/product/capabilities.h"
#include "devicelib/product/channel_set.h"
#include "devicelib/product/password_rule.h"
#include "devicelib/product/product_family.h"
#include "devicelib/product/product_model.h"
#include "vmapi.h"

// A channel set holds every password a device may give back.
static_assert(CPasswordText::kMost == kLongestDevicePassword &&
              kDevicePasswordBufferSize == kLongestDevicePassword + 1);

bool DevicePasswordMatches(const char* given, size_t length, const char* stored,
                           size_t storedSize, bool caseSensitive) {
  size_t storedLength = 0;
  if (stored != nullptr) {
    while (storedLength < storedSize && stored[storedLength] != '\0') ++storedLength;
  }
  if (length != storedLength) return false;
  if (length > 0 && given == nullptr) return false;
  // Every byte is looked at, so the time taken does not tell where a guess went wrong.
  unsigned difference = 0;
  for (size_t i = 0; i < length; ++i) {
    unsigned char a = static_cast<unsigned char>(given[i]);
    unsigned char b = static_cast<unsigned char>(stored[i]);
    if (!caseSensitive) {
      a = static_cast<unsigned char>(std::tolower(a));
      b = static_cast<unsigned char>(std::tolower(b));
    }
    difference |= static_cast<unsigned>(a ^ b);
  }
  return difference == 0;
}

void WipePassword(void* buffer, size_t size) {
  if (buffer == nullptr) return;
  volatile unsigned char* p = static_cast<volatile unsigned char*>(buffer);
  for (size_t i = 0; i < size; ++i) p[i] = 0;
}

namespace {

// The connection's error as it was at one moment, to be put back after questions whose
// "no" is an answer rather than a failure.
class ErrorSnapshot {
 public:
  explicit ErrorSnapshot(CConnection* connection)
      : connection_(IsBadConnection(connection) ? nullptr : connection) {
    if (connection_ == nullptr) return;
    code_ = connection_->Error().Code();
    extended_ = connection_->Error().Extended();
    context_ = connection_->Error().Context();
  }
  void Restore() const {
    if (connection_ != nullptr && !IsBadConnection(connection_)) {
      connection_->Error().Set(code_, extended_, context_.c_str());
    }
  }

 private:
  CConnection* connection_;
  int32_t code_ = 0;
  uint32_t extended_ = 0;
  std::string context_;
};

// Asks the model an optional question: an error it records for a code it does not know
// is taken back.
bool AskOptional(const CProductModel* model, CConnection* connection, uint32_t code, void* out) {
  if (model == nullptr) return false;
  ErrorSnapshot before(connection);
  if (model->GetCapability(code, out)) return true;
  before.Restore();
  return false;
}

// A capability asked for one password: the index goes in through out (a u16), the
// answer comes back the same way.
bool AskForPassword(const CProductModel* model, uint32_t code, uint32_t index, uint16_t& value) {
  value = static_cast<uint16_t>(index);
  return model != nullptr && model->GetCapability(code, &value);
}

// The identity a cache entry is kept under: the serial text and the product type.
struct DeviceIdentity {
  char serial[CPasswordCache::kSerialSize] = {};
  uint32_t productType = 0;
};

DeviceIdentity IdentityOf(CDevice& device) {
  DeviceIdentity id;
  if (device.GetSerialNumber(id.serial, sizeof id.serial, ReadSource::kImages) == 0) id.serial[0] = '\0';
  if (device.Model() != nullptr) {
    id.productType = device.Model()->GetProductType();
  } else if (device.Family() != nullptr) {
    id.productType = device.Family()->ProductType();
  }
  return id;
}

}  // namespace

int32_t BoundedPasswordLength(const char* text) {
  return text != nullptr ? static_cast<int32_t>(strnlen(text, kLongestDevicePassword + 1)) : 0;
}

void CopyPasswordOut(char* buffer, uint16_t size, const char* text) {
  if (buffer == nullptr || size == 0) return;
  size_t n = std::strlen(text);
  if (n > size - 1u) n = size - 1u;
  std::memcpy(buffer, text, n);
  buffer[n] = '\0';
}

size_t GivenPasswordLength(const char* text, int32_t length) {
  if (text == nullptr) return 0;
  if (length == kPasswordZeroTerminated || length < 0) {
    return static_cast<size_t>(BoundedPasswordLength(text));
  }
  return static_cast<size_t>(length);
}

int32_t CDevice::ConfirmPassword(const char* text, int32_t length, uint16_t levels) {
  if (length == -1) length = BoundedPasswordLength(text);
  if (length < 0) length = 0;
  if (IsBadConnection(connection_)) {
    SetError(connection_, VMAPI_ERR_PARAMETER, 0, nullptr);
    return 0;
  }
  // A device whose serial cannot be read cannot have anything confirmed for it: the
  // cache entry would name no device, and its protection cannot be known either.
  DeviceIdentity id;
  if (GetSerialNumber(id.serial, sizeof id.serial, ReadSource::kImages) == 0) return 0;
  id.productType = model_ != nullptr    ? model_->GetProductType()
                   : family_ != nullptr ? family_->ProductType()
                                        : 0;
  const int32_t productType = static_cast<int32_t>(id.productType);

  // The first password whose present protection covers any asked level guards them.
  // The search is a question, not an operation: what it records is taken back. A
  // protection that cannot be read fails the call; it never counts as "no password".
  bool guarded = false;
  if (model_ != nullptr) {
    ErrorSnapshot before(connection_);
    const uint16_t count = PasswordCount();
    if (count != kPasswordStateUnknown && count != 0) {
      // The protection state comes with the password itself: one that cannot be read
      // leaves the state unknown.
      char probe[kDevicePasswordBufferSize] = {};
      const int32_t readable = GetPassword(probe, sizeof probe, kAllPasswordLevels, ReadSource::kImages);
      WipePassword(probe, sizeof probe);
      if (readable == 0) return 0;
    }
    for (uint32_t i = 0; count != kPasswordStateUnknown && i < count && !guarded; ++i) {
      PASSWORD_INFO info{};
      info.size = PASSWORD_INFO_SIZE;
      if (PasswordProtection(&info, i) == 0) return 0;
      if ((info.levelsSet & levels) != 0) guarded = true;
    }
    before.Restore();
  }
  if (!guarded) {
    connection_->Passwords().Add(levels, id.serial, productType);
    return 1;
  }

  char stored[kDevicePasswordBufferSize] = {};
  if (GetPassword(stored, sizeof stored, levels, ReadSource::kImages) == 0) {
    WipePassword(stored, sizeof stored);
    return 0;
  }
  const bool caseSensitive =
      AskOptional(model_, connection_, kCapPasswordCaseSensitive, nullptr);
  const bool match = DevicePasswordMatches(text, static_cast<size_t>(length), stored,
                                           sizeof stored, caseSensitive);
  WipePassword(stored, sizeof stored);
  if (!match) return 0;  // no option ever turns a wrong password into a right one
  connection_->Passwords().Add(levels, id.serial, productType);
  return 1;
}

int32_t CDevice::CheckPasswordLevel(uint16_t levels, const char* serial, uint32_t productType,
                                    const char* /*text*/) {
  if (IsBadConnection(connection_)) {
    SetError(connection_, VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return 0;
  }
  // The cache alone decides; no connection option stands in for a confirmed password.
  return connection_->Passwords().Check(levels, serial, static_cast<int32_t>(productType)) ? 1
                                                                                          : 0;
}

int32_t CDevice::CachePassword(uint16_t levels, int32_t add) {
  if (IsBadConnection(connection_)) {
    SetError(connection_, VMAPI_ERR_PARAMETER, 0, nullptr);
    return 0;
  }
  const DeviceIdentity id = IdentityOf(*this);
  const int32_t productType = static_cast<int32_t>(id.productType);
  if (add != 0) {
    connection_->Passwords().Add(levels, id.serial, productType);
    return 1;
  }
  return connection_->Passwords().Remove(levels, id.serial, productType);
}

uint16_t CDevice::HasPassword() {
  // Reading the password refreshes the protection state the status decoding keeps.
  char stored[kDevicePasswordBufferSize] = {};
  const int32_t read = GetPassword(stored, sizeof stored, kAllPasswordLevels, ReadSource::kImages);
  WipePassword(stored, sizeof stored);
  if (read == 0) return 0;
  if (channelSet_ == nullptr) return kPasswordStateUnknown;
  const uint32_t status = channelSet_->StatusFlags();
  uint16_t state = 0;
  if ((status & kStatusPasswordLevel1) != 0) state |= kPasswordLevelLogging;
  if ((status & kStatusPasswordLevel2) != 0) state |= kPasswordLevelReadings;
  return state;
}

uint16_t CDevice::PasswordCount() {
  if (model_ == nullptr) return kPasswordStateUnknown;
  uint16_t count = 0;
  if (!AskOptional(model_, connection_, kCapPasswordCount, &count)) return kPasswordStateUnknown;
  return count;
}

int32_t CDevice::PasswordProtection(PASSWORD_INFO* record, uint32_t index) {
  if (record == nullptr || model_ == nullptr) return 0;
  if (record->size < PASSWORD_INFO_SIZE) {
    SetError(connection_, VMAPI_ERR_PARAMETER, 0, nullptr);
    return 0;
  }
  const uint16_t count = PasswordCount();
  if (count == kPasswordStateUnknown || index >= count) return 0;
  uint16_t passwordLevels = 0;
  uint16_t protectable = 0;
  if (!AskForPassword(model_, kCapPasswordLevels, index, passwordLevels) ||
      !AskForPassword(model_, kCapPasswordProtectable, index, protectable)) {
    return 0;
  }
  uint16_t maxLength = 0;
  if (!AskOptional(model_, connection_, kCapPasswordMaxLength, &maxLength)) maxLength = 0;
  uint16_t flags = 0;
  if (AskOptional(model_, connection_, kCapPasswordFlag0, nullptr)) flags |= 0x0001;
  if (AskOptional(model_, connection_, kCapPasswordCaseSensitive, nullptr)) flags |= 0x0002;
  const uint16_t state = HasPassword();

  const uint32_t size = record->size;
  std::memset(record, 0, sizeof *record);
  record->size = size;
  record->capability = passwordLevels;
  record->levelsSet = static_cast<uint16_t>(protectable & state);
  record->levelsCovered = protectable;
  record->flags = flags;
  record->maxLength = maxLength;
  record->maxLength2 = maxLength;
  return 1;
}

int32_t CDevice::GetPassword(char* buffer, uint16_t size, uint16_t levels, ReadSource source) {
  if (passwordRule_ == nullptr) {
    CopyPasswordOut(buffer, size, "");
    SetError(connection_, VMAPI_ERR_UNSUPPORTED, 0, nullptr);
    return 0;
  }
  if (channelSet_ == nullptr) {
    SetError(connection_, VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return 0;
  }
  INFO_REQUEST request{};
  if (!GetInfo(&request, source)) return 0;
  uint16_t index = levels;
  if (!AskModel(kCapPasswordIndex, &index) || index != 0) {
    SetError(connection_, VMAPI_ERR_PARAMETER, levels, nullptr);
    return 0;
  }
  CopyPasswordOut(buffer, size, channelSet_->Password().Text());
  return 1;
}

int32_t CDevice::SetPassword(const char* text, int32_t length, uint16_t levels, uint32_t flags) {
  if (passwordRule_ == nullptr) {
    SetError(connection_, VMAPI_ERR_UNSUPPORTED, 0, nullptr);
    return 0;
  }
  if (channelSet_ == nullptr) {
    SetError(connection_, VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return 0;
  }
  const PasswordRule& rule = *passwordRule_;
  size_t n = GivenPasswordLength(text, length);
  if (text != nullptr) n = strnlen(text, n);
  const bool protecting = (levels & (rule.levels[0] | rule.levels[1])) != 0;
  if ((protecting || !rule.openTakesAnyText) && !IsPasswordKept(rule, text, n)) {
    SetError(connection_, rule.refusal, rule.refusalGivesLength ? static_cast<uint32_t>(n) : 0,
             nullptr);
    return 0;
  }
  CPasswordText& kept = channelSet_->Password();
  const CPasswordText before = kept;
  constexpr uint32_t kProtection = kStatusPasswordLevel1 | kStatusPasswordLevel2;
  const uint32_t protectionBefore = channelSet_->StatusFlags() & kProtection;
  kept.Set(text, n);
  channelSet_->SetStatusFlag(kStatusPasswordLevel1, (levels & rule.levels[0]) != 0);
  channelSet_->SetStatusFlag(kStatusPasswordLevel2, (levels & rule.levels[1]) != 0);
  channelSet_->SetStatusFlag(kStatusPasswordPending, true);
  INFO_REQUEST request{};
  const int32_t result = SetInfo(&request, SourceOf(flags));
  if (result == 0) {
    // A change that did not reach the device is forgotten: the set says what the device
    // holds, and no later programming sends the change unasked.
    kept = before;
    channelSet_->SetStatusFlag(kProtection | kStatusPasswordPending, false);
    channelSet_->SetStatusFlag(protectionBefore, true);
  }
  return result;
}

int32_t CDevice::LogOn(intptr_t /*first*/, intptr_t /*second*/) {
  SetError(connection_, VMAPI_ERR_UNSUPPORTED, 0, nullptr);
  return 0;
}
