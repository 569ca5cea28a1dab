// A small writer of user databases and profiles files for the tests, in place of the
// separate administration program that makes them in the field, and a reader of
// profiles files so that tests can see what the library wrote back. Written from the
// file formats with the tests' own scrambler and check values.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/systemtime.h"

namespace userdb_test {

struct TestUser {
  uint32_t id = 0;
  std::u16string name{};
  std::u16string fullName{};
  std::u16string description{};
  uint16_t flags = 0x40;  // may change the password
  std::vector<std::u16string> groups{};
  bool badCheck = false;  // store a record check value that does not match
};

struct TestDatabase {
  std::u16string profilesPath = u"profiles.dat";  // relative: beside the database
  std::u16string auditPath = u"audit.log";
  uint16_t lifetimeDays = 0;       // A
  uint16_t idleMinutes = 0;        // B
  uint16_t maxFailedLogons = 0;    // C
  uint16_t logonFlags = 1;         // D
  uint16_t minPasswordLength = 0;  // E
  uint32_t unused = 0;
  uint16_t options = 0;
  std::vector<std::u16string> otherTexts;
  std::vector<TestUser> users;
};

struct TestProfile {
  uint32_t id = 0;
  std::u16string password{};
  bool digest = true;  // false: the older clear-text form
  plat::SYSTEMTIME lastChange{2026, 1, 4, 1, 12, 0, 0, 0};
  uint16_t failedLogons = 0;
  bool badCheck = false;
};

// The user database file; the last 4 bytes are the check value of all before them.
std::vector<uint8_t> ComposeUserDatabase(const TestDatabase& db);
// The profiles file, one record per entry in the given order.
std::vector<uint8_t> ComposeProfiles(const std::vector<TestProfile>& profiles);

// A profile record as read back.
struct StoredProfile {
  uint32_t id = 0;
  bool digest = false;
  std::u16string text;     // the clear text form
  std::string digestText;  // the digest form
  plat::SYSTEMTIME lastChange{};
  uint16_t failedLogons = 0;
  bool checkOk = false;
};

// Reads a profiles file; nullopt when its header, reserved word or whole-file check is
// wrong or a record is cut short.
std::optional<std::vector<StoredProfile>> ParseProfiles(const std::vector<uint8_t>& file);

// True when the stored profile holds a digest of `password` or the text itself.
bool ProfileHasPassword(const StoredProfile& profile, const std::u16string& password);

void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadBytes(const std::filesystem::path& path);

}  // namespace userdb_test
