#include "program/wizards/wizard_access.h"

#include <algorithm>
#include <cstring>

#include "platform/digest.h"
#include "program/binding/app_settings.h"
#include "program/controls/logon_dialogs.h"
#include "program/document/logger.h"
#include "program/tasks/device_list.h"

bool AskPasswordDialog(CLogger* device, int level, char* buffer, size_t size, QWidget* parent) {
  LoggerIdentity identity;
  identity.description = QString::fromStdString(LibraryText(device->Info().description, sizeof device->Info().description));
  identity.serialNumber = QString::fromStdString(device->GetSerialNumberText());
  identity.productCode = QString::fromStdString(LibraryText(device->Info().modelCode, sizeof device->Info().modelCode));
  CConfirmPassword dialog(device, identity, buffer, size, static_cast<uint32_t>(level), parent);
  return dialog.DoModal() == QDialog::Accepted;
}

int RequestDeviceAccess(uint16_t wanted, uint16_t baseMask, CTaskCommWizDataItem* item,
                        std::vector<std::string>& accepted, const AskDevicePassword& ask, QWidget* parent) {
  if (item == nullptr) return 0;
  CLogger* device = item->Device();
  const auto mask = static_cast<uint16_t>(wanted | baseMask);
  const int level = device != nullptr ? device->FindPasswordLevel(mask) : -1;
  if (level < 0 || (device->PasswordEntry(level).levelsSet & mask) == 0 || (item->m_granted & mask) == mask)
    return item->ConfirmAccess(nullptr, 0, mask) ? 0 : 1;

  const bool individual = GetAppSettings() != nullptr &&
                          (GetAppSettings()->m_wFlags & CAppSettings::kIndividualPasswords) != 0;
  if (!individual) {
    for (const std::string& password : accepted) {
      if (item->ConfirmAccess(password.c_str(), static_cast<int>(password.size()), mask)) return 0;
    }
  }
  const PASSWORD_ENTRY& entry = device->PasswordEntry(level);
  const size_t size = static_cast<size_t>(std::max(entry.maxLength, entry.maxLength2)) + 1;
  std::string buffer(size, '\0');
  int result = 1;
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::fill(buffer.begin(), buffer.end(), '\0');
    if (!ask || !ask(device, level, buffer.data(), buffer.size(), parent)) break;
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
