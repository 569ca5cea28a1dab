// The access exchange every device wizard answers: a device's password is asked at most
// three times, and a password typed once is tried on the next devices of the same run
// unless individual passwords are on. Typed passwords live in memory only; the wizard
// wipes them when it ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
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

// Asks the user for the name and password of one of `device`'s own users into the two
// buffers; false on Cancel.
using AskDeviceLogOn = std::function<bool(CLogger* device, char* name, size_t nameSize, char* password,
                                          size_t passwordSize, QWidget* parent)>;

// The logon dialog for a device that keeps its own users.
bool AskLogOnDialog(CLogger* device, char* name, size_t nameSize, char* password, size_t passwordSize,
                    QWidget* parent);

// The users logged on in one run: name, then password.
using AcceptedLogOns = std::vector<std::pair<std::string, std::string>>;

// Access to a device that keeps its own users, by a logon: the users of this run are tried
// first unless individual passwords are on, then the user is asked at most three times.
// 0 granted, 1 refused or cancelled.
int RequestDeviceLogOn(uint16_t mask, CTaskCommWizDataItem& item, AcceptedLogOns& accepted,
                       const AskDeviceLogOn& ask, QWidget* parent);

// Wipes and forgets the users of a run.
void WipeLogOns(AcceptedLogOns& accepted);
