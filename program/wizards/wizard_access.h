// The access exchange every device wizard answers: a device's password is asked at most
// three times, and a password typed once is tried on the next devices of the same run
// unless individual passwords are on. Typed passwords live in memory only; the wizard
// wipes them when it ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CLogger;
class CTaskCommWizDataItem;
class QWidget;

// Asks the user for the password of `device`'s protection entry `level` into `buffer`
// (`size` bytes); false on Cancel.
using AskDevicePassword = std::function<bool(CLogger* device, int level, char* buffer, size_t size, QWidget* parent)>;

// The password dialog for a device.
bool AskPasswordDialog(CLogger* device, int level, char* buffer, size_t size, QWidget* parent);

// Access to `item`'s device for `wanted` plus the device's base mask: 0 granted, 1
// refused or cancelled. `accepted` holds the passwords accepted in this run, in order.
int RequestDeviceAccess(uint16_t wanted, uint16_t baseMask, CTaskCommWizDataItem* item,
                        std::vector<std::string>& accepted, const AskDevicePassword& ask, QWidget* parent);

// Wipes and forgets the accepted passwords.
void WipePasswords(std::vector<std::string>& accepted);
