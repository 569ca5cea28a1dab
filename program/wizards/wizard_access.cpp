/*
 * Decides whether a run may use a device's protected functions, by password or by user logon. Each
 * route first looks for a reason not to ask, then offers the device what earlier devices accepted,
 * and only then calls the ask callback, so the dialogs stay separate from the exchange. Accepted
 * answers collect in a list the caller owns, which has to go through the matching wipe function
 * when the run ends.
 */
#include "program/wizards/wizard_access.h"

#include <algorithm>
#include <cstring>

#include "platform/digest.h"
#include "program/binding/app_settings.h"
#include "program/controls/logon_dialogs.h"
#include "program/document/logger.h"
#include "program/tasks/device_list.h"

namespace {

LoggerIdentity IdentityOf(CLogger* device) {
  LoggerIdentity identity;
  identity.description = QString::fromStdString(LibraryText(device->Info().description, sizeof device->Info().description));
  identity.serialNumber = QString::fromStdString(device->GetSerialNumberText());
  identity.productCode = QString::fromStdString(LibraryText(device->Info().modelCode, sizeof device->Info().modelCode));
  return identity;
}

// Without a settings object the answer is no, so typed passwords are shared within the run.
bool IndividualPasswords() {
  return GetAppSettings() != nullptr && (GetAppSettings()->m_wFlags & CAppSettings::kIndividualPasswords) != 0;
}

// What an instrument keeps of a user: a name of 20 characters and a password of 16.
constexpr size_t kUserNameBytes = 21;
// Both sizes include the terminating zero.
constexpr size_t kUserPasswordBytes = 17;

}  // namespace

bool AskPasswordDialog(CLogger* device, int level, char* buffer, size_t size, QWidget* parent) {
  CConfirmPassword dialog(device, IdentityOf(device), buffer, size, static_cast<uint32_t>(level), parent);
  return dialog.DoModal() == QDialog::Accepted;
}

bool AskLogOnDialog(CLogger* device, char* name, size_t nameSize, char* password, size_t passwordSize,
                    QWidget* parent) {
  CConfirmPassword dialog(device, IdentityOf(device), password, passwordSize, 0, parent, name, nameSize);
  return dialog.DoModal() == QDialog::Accepted;
}

// The two masks are joined and must be granted together: wanted 0x0008 with base 0x0002 asks for
// 0x000A. A null item counts as granted because there is nothing to unlock.
int RequestDeviceAccess(uint16_t wanted, uint16_t baseMask, CTaskCommWizDataItem* item,
                        std::vector<std::string>& accepted, const AskDevicePassword& ask, QWidget* parent) {
  if (item == nullptr) return 0;
  CLogger* device = item->Device();
  const auto mask = static_cast<uint16_t>(wanted | baseMask);
  const int level = device != nullptr ? device->FindPasswordLevel(mask) : -1;
  // The level test comes first because it also catches a null device, which the later operands
  // would dereference.
  if (level < 0 || (device->PasswordEntry(level).levelsSet & mask) == 0 || (item->m_granted & mask) == mask)
    return item->ConfirmAccess(nullptr, 0, mask) ? 0 : 1;

  const bool individual = IndividualPasswords();
  if (!individual) {
    // These tries do not use up any of the three questions below.
    for (const std::string& password : accepted) {
      if (item->ConfirmAccess(password.c_str(), static_cast<int>(password.size()), mask)) return 0;
    }
  }
  const PASSWORD_ENTRY& entry = device->PasswordEntry(level);
  // Passwords are set through edits of at most 64 characters, whatever a device claims.
  constexpr size_t kLongestPassword = 64;
  // One byte is added for the terminating zero: a maximum of 16 gives a buffer of 17, a claimed
  // 200 gives 65.
  const size_t size = std::min<size_t>(std::max(entry.maxLength, entry.maxLength2), kLongestPassword) + 1;
  std::string buffer(size, '\0');
  int result = 1;
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::fill(buffer.begin(), buffer.end(), '\0');
    if (!ask || !ask(device, level, buffer.data(), buffer.size(), parent)) break;
    // The length is bounded by the buffer, so an answer that fills it without a zero is not read
    // past its end.
    const size_t length = strnlen(buffer.data(), buffer.size());
    if (item->ConfirmAccess(buffer.data(), static_cast<int>(length), mask)) {
      if (!individual) accepted.emplace_back(buffer.data(), length);
      result = 0;
      break;
    }
  }
  plat::SecureWipe(buffer);
  return result;
}

void WipePasswords(std::vector<std::string>& accepted) {
  for (std::string& password : accepted) plat::SecureWipe(password);
  accepted.clear();
}

// Unlike the password route, this one asks even if the device has no matching protection entry;
// only access already granted to the item skips the logon.
int RequestDeviceLogOn(uint16_t mask, CTaskCommWizDataItem& item, AcceptedLogOns& accepted,
                       const AskDeviceLogOn& ask, QWidget* parent) {
  if ((item.m_granted & mask) == mask) return 0;
  const bool individual = IndividualPasswords();
  if (!individual) {
    for (const auto& [name, password] : accepted) {
      if (item.LogOn(name.c_str(), password.c_str(), mask)) return 0;
    }
  }
  std::string name(kUserNameBytes, '\0');
  std::string password(kUserPasswordBytes, '\0');
  int result = 1;
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::fill(name.begin(), name.end(), '\0');
    std::fill(password.begin(), password.end(), '\0');
    if (!ask || !ask(item.Device(), name.data(), name.size(), password.data(), password.size(), parent)) break;
    if (item.LogOn(name.c_str(), password.c_str(), mask)) {
      // Passing the C strings stores just the typed characters, without the zero padding of the
      // buffers.
      if (!individual) accepted.emplace_back(name.c_str(), password.c_str());
      result = 0;
      break;
    }
  }
  plat::SecureWipe(name);
  plat::SecureWipe(password);
  return result;
}

// The strings are overwritten before clear, which by itself would only free their memory.
void WipeLogOns(AcceptedLogOns& accepted) {
  for (auto& [name, password] : accepted) {
    plat::SecureWipe(name);
    plat::SecureWipe(password);
  }
  accepted.clear();
}
