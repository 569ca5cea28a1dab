/*
 * Binds the user-database library, keeps the path of the user database in the registry as a
 * scrambled, checked image, and lists the users who are logged on. Constructing the forwarding
 * object loads the library, reads the stored path and, when both are there, asks the library for
 * the user policy. The path and policy are set only then, while the list changes at run time under
 * its own mutex. Composing and parsing the stored image mirror each other step by step, so a
 * change to one needs the same change in the other.
 */
#include "devicelib/context/user_forwarding.h"

#include "devicelib/context/library_context.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <random>

#include "devicelib/base/byte_order.h"
#include "devicelib/base/check_sum.h"
#include "devicelib/base/library_names.h"
#include "devicelib/base/scrambled_mem_file.h"
#include "platform/digest.h"
#include "platform/registry.h"
#include "platform/text_codec.h"

namespace {

constexpr char kAdminModuleName[] = "VelmoraAdmin.dll";
constexpr char kStoredPathValue[] = "User Database";
// Identifies a stored path record.
constexpr uint8_t kStoredPathHeader[8] = {'V', 'M', 'U', 'D', 'B', 'P', 'T', 'H'};
// 259 characters and the NUL make 260 units, or 520 bytes.
constexpr size_t kPathUnits = kMaxUserDbPathChars + 1;
// u32 0, header, path field, check value.
constexpr size_t kPlainBytes = 4 + sizeof kStoredPathHeader + 2 * kPathUnits + 4;
// The parts add up to 4 + 8 + 520 + 4 = 536 bytes, and the memory file's own check value brings
// the image to 540.
static_assert(kPlainBytes + 4 == kStoredUserDbPathBytes);
// The user-database library's major version this library is written against.
constexpr uint16_t kAdminMajorVersion = 1;

// Guards the folder override below; LoadUserDbLibrary copies the string under it and loads the
// module after letting it go.
std::mutex g_folderMutex;
std::string g_folderForTesting;


// The check value of header and path field (the 528 bytes behind the leading 0).
uint32_t PathCheck(const uint8_t* plain) {
  CCheckSum check(kCheckSumCrc32C);
  check.Compute(plain + 4, sizeof kStoredPathHeader + 2 * kPathUnits);
  return check.GetValue();
}

template <class F>
void Bind(plat::Module& module, const char* name, F& out) {
  out = reinterpret_cast<F>(module.Symbol(name));
}

// The name may fill its field with no NUL, so the scan is bounded by the field size.
std::u16string NameOf(const LOGON_INFO& info) {
  size_t n = 0;
  while (n < LOGON_INFO_USER_NAME_CHARS && info.userName[n] != u'\0') ++n;
  return std::u16string(info.userName, n);
}

}  // namespace

// ---- Binding ---------------------------------------------------------------------------

void SetUserDbLibraryFolderForTesting(const std::string& folder) {
  std::lock_guard<std::mutex> lock(g_folderMutex);
  g_folderForTesting = folder;
}

// Starts from an empty table, so a repeated load cannot leave pointers into the module loaded
// before. True means that the module and its version were accepted, not that each entry was found:
// a caller must test the pointer it wants, as the constructor does with GetUserProfile.
bool LoadUserDbLibrary(USER_DB_TABLE& table) {
  FreeUserDbLibrary(table);
  std::string folder;
  {
    std::lock_guard<std::mutex> lock(g_folderMutex);
    folder = g_folderForTesting;
  }
  // The address of this very function identifies the module whose folder is searched.
  if (folder.empty()) folder = plat::ModuleFolderOf(reinterpret_cast<const void*>(&LoadUserDbLibrary));
  if (folder.empty() || table.module.Load(kAdminModuleName, folder) != plat::ModuleStatus::kOk) {
    table.module.Unload();
    return false;
  }
  plat::ModuleVersionRecord version{};
  // The record carries its own size, which is filled in before the call.
  version.size = sizeof version;
  if (!table.module.ReadVersion(version) || version.fileVersion.major != kAdminMajorVersion) {
    table.module.Unload();
    return false;
  }
  Bind(table.module, "GetUserProfile", table.GetUserProfile);
  Bind(table.module, "LogAppend", table.LogAppend);
  Bind(table.module, "UserLogon", table.UserLogon);
  Bind(table.module, "UserLogoff", table.UserLogoff);
  Bind(table.module, "UserVerify", table.UserVerify);
  Bind(table.module, "SetUserPassword", table.SetUserPassword);
  Bind(table.module, "VerifyDatabaseA", table.VerifyDatabaseA);
  Bind(table.module, "VerifyDatabaseW", table.VerifyDatabaseW);
  return true;
}

// The pointers are cleared before the module goes, so none is left pointing into unloaded code.
// Calling this on an empty table is allowed; LoadUserDbLibrary does so on its first run.
void FreeUserDbLibrary(USER_DB_TABLE& table) {
  table.GetUserProfile = nullptr;
  table.LogAppend = nullptr;
  table.UserLogon = nullptr;
  table.UserLogoff = nullptr;
  table.UserVerify = nullptr;
  table.SetUserPassword = nullptr;
  table.VerifyDatabaseA = nullptr;
  table.VerifyDatabaseW = nullptr;
  table.module.Unload();
}

// ---- Stored path -----------------------------------------------------------------------

std::vector<uint8_t> ComposeStoredUserDbPath(std::u16string_view path) {
  // An empty vector means failure, as an empty path still gives a full image of 540 bytes.
  if (path.size() > kMaxUserDbPathChars) return {};
  uint8_t plain[kPlainBytes] = {};
  std::memcpy(plain + 4, kStoredPathHeader, sizeof kStoredPathHeader);
  // The units after the NUL are filler of no meaning, so that equal paths are not
  // stored as equal images.
  std::mt19937 random(static_cast<uint32_t>(
      std::chrono::system_clock::now().time_since_epoch().count()));
  std::uniform_int_distribution<int> filler(0, 255);
  uint8_t* field = plain + 4 + sizeof kStoredPathHeader;
  for (size_t i = 0; i < kPathUnits; ++i) {
    // For a path of 3 characters, units 0 to 2 hold the path, unit 3 the NUL and units 4 to 259
    // filler. A path of 259 characters puts the NUL in unit 259 and has no filler.
    const uint16_t unit = i < path.size() ? static_cast<uint16_t>(path[i])
                          : i == path.size() ? 0
                                             : static_cast<uint16_t>(filler(random));
    PutU16(field + 2 * i, unit);
  }
  // Computed last, because it covers the filler as well as the path.
  PutU32(plain + kPlainBytes - 4, PathCheck(plain));

  CScrambledMemFile file;
  file.SetScrambling(true);
  uint8_t check[4];
  if (!file.Write(plain, sizeof plain)) return {};
  // The file's check value is taken after the plain bytes and before it is itself written.
  // ParseStoredUserDbPath takes it at the same point, between its two reads.
  file.GetCheckSum().GetResult(check);
  if (!file.Write(check, sizeof check)) return {};
  return file.Detach();
}

bool ParseStoredUserDbPath(const std::vector<uint8_t>& image, std::u16string& path) {
  path.clear();
  if (image.size() != kStoredUserDbPathBytes) return false;
  // The memory file is given a writable buffer, so it works on a copy and the caller's image stays
  // as it is.
  std::vector<uint8_t> copy = image;
  CScrambledMemFile file(copy.data(), copy.size());
  file.SetScrambling(true);
  uint8_t plain[kPlainBytes];
  if (file.Read(plain, sizeof plain) != sizeof plain) return false;
  uint8_t computed[4];
  file.GetCheckSum().GetResult(computed);
  uint8_t stored[4];
  // The image must pass each test before a unit of the path is handed out: the file's check value,
  // the leading zero, the header, then the check value of header and path field.
  if (file.Read(stored, sizeof stored) != sizeof stored ||
      std::memcmp(computed, stored, sizeof stored) != 0 || GetU32(plain) != 0 ||
      std::memcmp(plain + 4, kStoredPathHeader, sizeof kStoredPathHeader) != 0 ||
      GetU32(plain + kPlainBytes - 4) != PathCheck(plain)) {
    return false;
  }
  const uint8_t* field = plain + 4 + sizeof kStoredPathHeader;
  for (size_t i = 0; i < kPathUnits; ++i) {
    const char16_t unit = static_cast<char16_t>(GetU16(field + 2 * i));
    // The filler behind the NUL is never looked at. An empty path ends here at once and counts as
    // a success.
    if (unit == u'\0') return true;
    path.push_back(unit);
  }
  path.clear();  // no NUL: never a partial path
  return false;
}

StoredPathStatus ReadStoredUserDbPath(std::u16string& path) {
  path.clear();
  plat::RegistryKey key;
  if (plat::RegistryKey::Open(plat::RegHive::LocalMachine, kLibraryRegistryRoot, key) !=
      plat::RegStatus::Ok) {
    return StoredPathStatus::kMissing;
  }
  plat::RegValue value;
  if (key.QueryValue(kStoredPathValue, value) != plat::RegStatus::Ok) {
    return StoredPathStatus::kMissing;
  }
  // A value of another registry type is reported as damaged, not missing, so IsConfigured still
  // answers true for it. The path stays empty in both cases.
  if (value.type != plat::RegType::Binary || !ParseStoredUserDbPath(value.data, path)) {
    return StoredPathStatus::kDamaged;
  }
  return StoredPathStatus::kOk;
}

// A path over 259 characters gives an empty image and is refused before the registry is touched.
// Path() of a running library keeps its old value until the next start.
bool WriteStoredUserDbPath(std::u16string_view path) {
  const std::vector<uint8_t> image = ComposeStoredUserDbPath(path);
  if (image.size() != kStoredUserDbPathBytes) return false;
  plat::RegistryKey key;
  return plat::RegistryKey::Create(plat::RegHive::LocalMachine, kLibraryRegistryRoot, key) ==
             plat::RegStatus::Ok &&
         key.SetBinary(kStoredPathValue, image.data(), image.size()) == plat::RegStatus::Ok;
}

// ---- Forwarding state ------------------------------------------------------------------

CUserDbForwarding::CUserDbForwarding() {
  LoadUserDbLibrary(table_);
  status_ = ReadStoredUserDbPath(path_);
  if (status_ == StoredPathStatus::kOk && !path_.empty() && table_.GetUserProfile != nullptr) {
    USER_POLICY policy{};
    policy.size = USER_POLICY_SIZE;
    // The policy is fetched into a local record, so a failed call leaves policy_ all zero.
    if (table_.GetUserProfile(path_.c_str(), &policy) == USERDB_OK) policy_ = policy;
  }
}

CUserDbForwarding::~CUserDbForwarding() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    loggedOn_.clear();
  }
  FreeUserDbLibrary(table_);
}

bool CUserDbForwarding::IsConfigured() const {
  return status_ == StoredPathStatus::kDamaged ||
         (status_ == StoredPathStatus::kOk && !path_.empty());
}

// The caller must hold mutex_. The public finders lock it themselves and it is not recursive, so
// code that already has the lock calls this instead.
int CUserDbForwarding::FindLocked(std::u16string_view name) const {
  for (size_t i = 0; i < loggedOn_.size(); ++i) {
    if (NameOf(loggedOn_[i]) == name) return static_cast<int>(i);
  }
  return -1;
}

// The name is cut at the field size just as NameOf does, so a name that fills the field still
// matches. The index holds only until the list changes, since a removal moves later entries down.
int CUserDbForwarding::FindLoggedOnUser(const char16_t* name) const {
  if (name == nullptr) return -1;
  size_t n = 0;
  while (n < LOGON_INFO_USER_NAME_CHARS && name[n] != u'\0') ++n;
  std::lock_guard<std::mutex> lock(mutex_);
  return FindLocked(std::u16string_view(name, n));
}

int CUserDbForwarding::FindLoggedOnUserA(const char* name) const {
  if (name == nullptr) return -1;
  constexpr size_t kMaxChars = 128;
  const std::string_view text(name, strnlen(name, kMaxChars));
  // Converted before the lock is taken, so other users of the list do not wait for it.
  const std::u16string wide = plat::CodePageToUtf16(0, text).value_or(std::u16string());
  std::lock_guard<std::mutex> lock(mutex_);
  return FindLocked(wide);
}

void CUserDbForwarding::AddLoggedOnUser(const LOGON_INFO& info) {
  LOGON_INFO copy = info;
  copy.groups = nullptr;  // the caller's buffer is not ours to keep
  // The list names who is logged on; it never holds a typed password.
  plat::SecureWipe(copy.password, sizeof copy.password);
  std::lock_guard<std::mutex> lock(mutex_);
  const int index = FindLocked(NameOf(copy));
  if (index >= 0) {
    // Replacing in place keeps one entry per name and leaves the indexes of the others unchanged.
    loggedOn_[static_cast<size_t>(index)] = copy;
  } else {
    loggedOn_.push_back(copy);
  }
}

void CUserDbForwarding::RemoveLoggedOnUser(const char16_t* name) {
  if (name == nullptr) return;
  size_t n = 0;
  while (n < LOGON_INFO_USER_NAME_CHARS && name[n] != u'\0') ++n;
  std::lock_guard<std::mutex> lock(mutex_);
  const int index = FindLocked(std::u16string_view(name, n));
  if (index >= 0) loggedOn_.erase(loggedOn_.begin() + index);
}

bool CUserDbForwarding::LoggedOnUser(int index, LOGON_INFO& out) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (index < 0 || static_cast<size_t>(index) >= loggedOn_.size()) return false;
  // Copied out under the lock, because a reference could dangle once another thread adds or
  // removes a user.
  out = loggedOn_[static_cast<size_t>(index)];
  return true;
}

CUserDbForwarding& GetUserDbForwarding() { return GetLibraryContext().userDb; }

// References obtained from GetUserDbForwarding are dead after this call.
void ShutdownUserDbForwarding() { ShutdownLibraryContext(); }
