/*
 * Loads users from the database file, joins each to its record in the separate profiles file, and
 * writes failed-logon counts and new passwords back. Load runs in a fixed order: the database is
 * parsed first because it holds the paths of the other two files, and profiles are read last.
 * Later changes are made twice, in users_ for this object's own decisions and in pending_, at the
 * same index, for the file. WriteProfiles rereads the profiles and applies only what is pending,
 * so records without a pending change keep the values the file has by then.
 */
#include "userdb/user_database.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <limits>
#include <new>
#include <optional>
#include <unordered_map>

#include "platform/clock.h"
#include "platform/text_codec.h"
#include "userdb/exclusive_open.h"
#include "userdb/scrambled_body.h"
#include "userdb/user_paths.h"
#include "velmora_user_records.h"

namespace {

using userdb::CScrambledBodyReader;
using userdb::CScrambledBodyWriter;

// Units of the texts of a user record, NUL included, and of the counted texts.
constexpr size_t kUserNameUnits = 128;
constexpr size_t kFullNameUnits = 256;
constexpr size_t kDescriptionUnits = 256;
constexpr size_t kMaxGroupNameUnits = 255;
constexpr size_t kMaxListTextUnits = 256;

// Header, reserved word and the whole-file check value: the smallest file.
constexpr size_t kMinFileBytes = 38 + userdb::kReservedWordBytes + userdb::kCheckValueBytes;

// Null means the ordinary atomic write. The pointer is shared by all database objects of the
// process.
std::atomic<CUserDatabase::FileWriter> g_profilesWriter{nullptr};

// Reads a text of at most `units` units with its NUL; one that fills its units without
// a NUL is cut by one character.
bool ReadBoundedText(CScrambledBodyReader& reader, size_t units, std::u16string& out) {
  bool terminated = false;
  if (!reader.ReadText(units, out, terminated)) return false;
  if (!terminated && !out.empty()) out.pop_back();
  return true;
}

// A u16 count, then that many units; false when the count is beyond `maxUnits` or the
// body ends first.
bool ReadCountedText(CScrambledBodyReader& reader, size_t maxUnits, std::u16string& out) {
  uint16_t count = 0;
  // The limit is tested before any unit is read, so a count above it leaves the reader just behind
  // the count itself.
  return reader.ReadU16(count) && count <= maxUnits && reader.ReadUnits(count, out);
}

bool SameNameIgnoringCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Equal units skip the case folding. Folding works on single UTF-16 units, so a character
    // stored as a surrogate pair matches only its exact self.
    if (a[i] == b[i]) continue;
    if (u_foldCase(a[i], U_FOLD_CASE_DEFAULT) != u_foldCase(b[i], U_FOLD_CASE_DEFAULT)) {
      return false;
    }
  }
  return true;
}

// Reads a whole file that is held open; USERDB_ERR_* for what goes wrong, with the code
// for a file that is too short or too large given by the caller.
int ReadWhole(plat::ExclusiveFile& file, int tooShort, std::vector<uint8_t>& out) {
  uint64_t size = 0;
  if (file.Size(size) != plat::FileError::Ok) return tooShort;
  // Below 46 bytes (38 + 4 + 4) there is no room for header, reserved word and check value. The
  // size is tested before the buffer is allocated, so a huge file costs no memory.
  if (size < kMinFileBytes || size > std::numeric_limits<uint32_t>::max()) return tooShort;
  if (size > CUserDatabase::kMaxFileBytes) return USERDB_ERR_MEMORY;
  try {
    out.assign(static_cast<size_t>(size), 0);
  } catch (const std::bad_alloc&) {
    return USERDB_ERR_MEMORY;
  }
  if (file.Seek(0) != plat::FileError::Ok ||
      file.ReadExact(out.data(), out.size()) != plat::FileError::Ok) {
    return tooShort;
  }
  return USERDB_OK;
}

bool HasFileStart(const std::vector<uint8_t>& file, std::string_view header) {
  // The size test must come first: it guarantees that the file has at least as many bytes as the
  // 38-character headers compared here.
  return file.size() >= kMinFileBytes &&
         std::equal(header.begin(), header.end(), file.begin(),
                    [](char h, uint8_t b) { return static_cast<uint8_t>(h) == b; });
}

}  // namespace

CUserDatabase::CUserDatabase() = default;
CUserDatabase::~CUserDatabase() = default;

void CUserDatabase::SetProfilesWriterForTesting(FileWriter writer) {
  g_profilesWriter.store(writer);
}

int CUserDatabase::Load(const std::string& path) {
  // The steps run inside a lambda so that every early return passes through this one assignment
  // and loadResult_ always holds the latest outcome.
  loadResult_ = [&]() -> int {
    std::vector<uint8_t> file;
    {
      // The handle lives only in this block; parsing works on the copy in memory, with the
      // database file no longer held.
      plat::ExclusiveFile db;
      if (userdb::OpenExclusive(path, plat::FileAccess::Read, plat::FileCreate::OpenExisting,
                                db) != plat::FileError::Ok) {
        return USERDB_ERR_OPEN;
      }
      if (const int r = ReadWhole(db, USERDB_ERR_DAMAGED, file); r != USERDB_OK) return r;
    }
    if (const int r = ParseDatabase(file); r != USERDB_OK) return r;

    // Both path texts were filled in by ParseDatabase just above, so this cannot move ahead of it.
    profilesPath_ = userdb::ResolveBesideDatabase(path, profilesPathText_);
    // Without an audit-log path the log is kept beside the database, as a relative
    // path is: the yearly (or monthly) file with no extension.
    std::string auditPath = userdb::ResolveBesideDatabase(path, auditPathText_);
    if (auditPath.empty()) {
      std::filesystem::path folder = std::filesystem::path(path).parent_path();
      if (folder.empty()) folder = ".";
      // Joining an empty name leaves a trailing separator, which marks the path as a folder: a
      // database at "data/users" gives "data/", and a bare "users" gives "./".
      auditPath = (folder / "").string();
    }
    audit_.Configure(std::move(auditPath), options_);

    // Tested before the profiles are opened, so a file that could not take a failed-logon count is
    // reported at load and not at the first wrong password.
    const bool profilesReadOnly = userdb::IsReadOnlyFile(profilesPath_);
    const bool auditReadOnly = userdb::IsReadOnlyFile(audit_.FileNow());
    if (profilesReadOnly && auditReadOnly) return USERDB_ERR_BOTH_READ_ONLY;
    if (profilesReadOnly) return USERDB_ERR_PROFILES_READ_ONLY;
    if (auditReadOnly) return USERDB_ERR_AUDIT_READ_ONLY;

    if (!users_.empty() && ReadProfiles() != USERDB_OK) {
      // The users stay in memory but each one is barred, and clearing writable_ makes
      // CommitProfiles refuse, so nothing is written over profiles that could not be read.
      for (USER_RECORD& user : users_) user.flags |= kUserNoProfile;
      writable_ = 0;
      return USERDB_ERR_PROFILES;
    }
    return USERDB_OK;
  }();
  return loadResult_;
}

int CUserDatabase::ParseDatabase(std::vector<uint8_t>& file) {
  users_.clear();
  // ReservedWord reads the 4 bytes behind the header without checking the size, so this test has
  // to stand before it.
  if (file.size() < kMinFileBytes) return USERDB_ERR_DAMAGED;
  // Tested ahead of the check value, so a file with another reserved word gets its own result code
  // even when its check value does not match.
  if (userdb::ReservedWord(file, userdb::kUserDatabaseHeader) != 0) return USERDB_ERR_RESERVED;
  // The last 4 bytes are the check value of everything before them: no setting of the
  // database (the failed-logon limit, the paths) can change unnoticed.
  if (!HasFileStart(file, userdb::kUserDatabaseHeader) || !userdb::VerifyFileCheck(file)) {
    return USERDB_ERR_DAMAGED;
  }
  const size_t bodyStart = userdb::kUserDatabaseHeader.size() + userdb::kReservedWordBytes;
  CScrambledBodyReader reader(file.data() + bodyStart,
                              file.size() - bodyStart - userdb::kCheckValueBytes);

  uint32_t unused = 0;
  uint16_t textCount = 0;
  if (!ReadCountedText(reader, userdb::kMaxPathChars, profilesPathText_) ||
      !ReadCountedText(reader, userdb::kMaxPathChars, auditPathText_) ||
      !reader.ReadU16(settingA_) || !reader.ReadU16(settingB_) || !reader.ReadU16(settingC_) ||
      !reader.ReadU16(settingD_) || !reader.ReadU16(settingE_) || !reader.ReadU32(unused) ||
      !reader.ReadU16(options_) || !reader.ReadU16(textCount)) {
    return USERDB_ERR_DAMAGED;
  }
  std::u16string text;
  for (uint16_t i = 0; i < textCount; ++i) {
    // These texts are not kept; they are read only to bring the reader to the first user record.
    if (!ReadCountedText(reader, kMaxListTextUnits, text)) return USERDB_ERR_DAMAGED;
  }
  return ReadUsers(reader);
}

// A bad record does not fail the load: it becomes a user flagged kUserDamaged, and the result is
// always USERDB_OK. Since a short read uses up the rest of the body, a cut-off record is also the
// last one.
int CUserDatabase::ReadUsers(CScrambledBodyReader& reader) {
  const plat::SYSTEMTIME now = plat::UtcNow();
  while (!reader.AtEnd()) {
    USER_RECORD user;
    // Stands until MatchProfiles puts the profile's own time here; a user without a usable profile
    // keeps the time of loading.
    user.lastPasswordChange = now;
    reader.BeginRecord();
    uint16_t groupCount = 0;
    bool whole = reader.ReadU32(user.userId) &&
                 ReadBoundedText(reader, kUserNameUnits, user.userName) &&
                 ReadBoundedText(reader, kFullNameUnits, user.fullName) &&
                 ReadBoundedText(reader, kDescriptionUnits, user.description) &&
                 reader.ReadU16(user.flags) && reader.ReadU16(groupCount);
    // `whole` tells that the bytes were there, `sound` that they can be relied on. A record can be
    // whole yet not sound, and then the reader still stands at the right place for the next one.
    bool sound = whole;
    for (uint16_t g = 0; whole && g < groupCount; ++g) {
      uint16_t units = 0;
      std::u16string name;
      whole = reader.ReadU16(units) && reader.ReadUnits(units, name);
      // A name of 300 units is read to its end, so the fields after it stay aligned, and then cut
      // to 255.
      if (units > kMaxGroupNameUnits) {
        // Longer than any group name may be: keep what fits, and trust nothing of it.
        sound = false;
        name.resize(std::min(name.size(), kMaxGroupNameUnits));
      }
      user.groups.push_back(plat::Utf16ToCodePage(0, name).value_or(std::string()));
    }
    // EndRecord stands before `sound` on purpose: after an overlong group name the check value
    // must still be consumed, or the next record would begin 4 bytes too early. When `whole` is
    // false the body has ended and there is nothing left to consume.
    sound = whole && reader.EndRecord() && sound;
    // These two flags are findings of the load, so whatever the file holds in their bits is
    // dropped before they are set anew.
    user.flags &= static_cast<uint16_t>(~(kUserDamaged | kUserNoProfile));
    if (!sound) user.flags |= kUserDamaged;
    users_.push_back(std::move(user));
  }
  // Sized once all users are known, because pending_ and users_ are used with the same index from
  // here on.
  pending_.assign(users_.size(), PENDING_CHANGE{});
  // Profiles belong to users by id: users that share an id cannot be told apart.
  std::unordered_map<uint32_t, int> users;
  for (const USER_RECORD& user : users_) ++users[user.userId];
  for (USER_RECORD& user : users_) {
    // All holders of a shared id are flagged, not just the later ones: ids 7, 7, 9 leave only the
    // third user unflagged.
    if (users[user.userId] > 1) user.flags |= kUserDamaged;
  }
  return USERDB_OK;
}

int CUserDatabase::ReadProfiles() {
  // The handle opened here is kept after a successful read, and ReadProfilesFile uses it again; it
  // is let go when WriteProfiles has replaced the file.
  profilesHold_.Close();
  if (userdb::OpenExclusive(profilesPath_, plat::FileAccess::Read, plat::FileCreate::OpenExisting,
                            profilesHold_) != plat::FileError::Ok) {
    return USERDB_ERR_PROFILES;
  }
  std::vector<uint8_t> file;
  if (ReadWhole(profilesHold_, USERDB_ERR_PROFILES, file) != USERDB_OK) {
    profilesHold_.Close();
    return USERDB_ERR_PROFILES;
  }
  return ParseProfiles(file);
}

int CUserDatabase::ReadProfilesFile(std::vector<uint8_t>& file) {
  // While the handle from loading is open, the file is read again through it. After a successful
  // write it is closed, so later calls open the path anew and release it on return.
  if (profilesHold_.IsOpen()) return ReadWhole(profilesHold_, USERDB_ERR_PROFILES, file);
  plat::ExclusiveFile profiles;
  if (userdb::OpenExclusive(profilesPath_, plat::FileAccess::Read, plat::FileCreate::OpenExisting,
                            profiles) != plat::FileError::Ok) {
    return USERDB_ERR_PROFILES;
  }
  return ReadWhole(profiles, USERDB_ERR_PROFILES, file);
}

// Nothing reaches users_ unless the whole file was accepted; a refused file leaves all users as
// they were.
int CUserDatabase::ParseProfiles(std::vector<uint8_t>& file) {
  std::vector<PROFILE_RECORD> records;
  if (!ParseProfileRecords(file, records)) return USERDB_ERR_PROFILES;
  MatchProfiles(records);
  return USERDB_OK;
}

bool CUserDatabase::ParseProfileRecords(std::vector<uint8_t>& file,
                                        std::vector<PROFILE_RECORD>& records) {
  records.clear();
  // HasFileStart comes first because it also proves the length that the reserved word and the body
  // size below depend on.
  if (!HasFileStart(file, userdb::kUserProfilesHeader) ||
      userdb::ReservedWord(file, userdb::kUserProfilesHeader) != 0 ||
      !userdb::VerifyFileCheck(file)) {
    return false;
  }
  const size_t bodyStart = userdb::kUserProfilesHeader.size() + userdb::kReservedWordBytes;
  CScrambledBodyReader reader(file.data() + bodyStart,
                              file.size() - bodyStart - userdb::kCheckValueBytes);
  while (!reader.AtEnd()) {
    PROFILE_RECORD record;
    reader.BeginRecord();
    const bool whole = reader.ReadU32(record.userId) && record.password.Read(reader) &&
                       reader.ReadSystemTime(record.lastPasswordChange) &&
                       reader.ReadU16(record.failedLogons);
    // A fragment that ends with the file is no record; nobody can own it.
    if (!whole) break;
    record.damaged = !reader.EndRecord();
    // Saved because the parsed fields cannot be relied on: WriteProfiles puts these bytes back
    // unchanged instead of composing the record from its fields.
    if (record.damaged) record.fields = reader.RecordBytes();
    records.push_back(std::move(record));
  }
  return true;
}

namespace {

// The record of each user id: its index, or -2 when more than one record has the id.
template <class Records>
std::unordered_map<uint32_t, int> RecordsById(const Records& records) {
  std::unordered_map<uint32_t, int> byId;
  for (size_t p = 0; p < records.size(); ++p) {
    // emplace leaves an existing entry alone, so a repeated id shows as not added: ids 5, 8, 5 end
    // as 5 to -2 and 8 to 1. A third 5 changes nothing more.
    const auto [it, added] = byId.emplace(records[p].userId, static_cast<int>(p));
    if (!added) it->second = -2;
  }
  return byId;
}

// The one record of a user id; -1 for none, -2 for more than one.
int RecordOf(const std::unordered_map<uint32_t, int>& byId, uint32_t userId) {
  const auto it = byId.find(userId);
  return it == byId.end() ? -1 : it->second;
}

}  // namespace

void CUserDatabase::MatchProfiles(std::vector<PROFILE_RECORD>& records) {
  const std::unordered_map<uint32_t, int> byId = RecordsById(records);
  for (USER_RECORD& user : users_) {
    const int index = RecordOf(byId, user.userId);
    // Both negative results must be dealt with before the value is used as an index. No record
    // sets kUserNoProfile, an ambiguous or damaged one sets kUserDamaged; IsBarred refuses either.
    if (index == -1) {
      user.flags |= kUserNoProfile;
      continue;
    }
    if (index == -2 || records[static_cast<size_t>(index)].damaged) {
      user.flags |= kUserDamaged;
      continue;
    }
    const PROFILE_RECORD& record = records[static_cast<size_t>(index)];
    user.password = record.password;
    user.lastPasswordChange = record.lastPasswordChange;
    user.failedLogons = record.failedLogons;
  }
}

int CUserDatabase::WriteProfiles() {
  // Read the file again under its lock and apply this call's changes to what is there.
  std::vector<uint8_t> current;
  std::vector<PROFILE_RECORD> records;
  if (ReadProfilesFile(current) != USERDB_OK || !ParseProfileRecords(current, records)) {
    return USERDB_ERR_PROFILES_WRITE;
  }
  const std::unordered_map<uint32_t, int> byId = RecordsById(records);
  for (size_t u = 0; u < users_.size(); ++u) {
    const PENDING_CHANGE& change = pending_[u];
    // Users with no change of their own are passed over, so a missing or damaged record of theirs
    // does not stop this write.
    if (change.failedLogons == 0 && !change.password) continue;
    const int index = RecordOf(byId, users_[u].userId);
    // A change that has no single sound record to go to fails the whole call, before anything has
    // been written.
    if (index < 0 || records[static_cast<size_t>(index)].damaged) return USERDB_ERR_PROFILES_WRITE;
    PROFILE_RECORD& record = records[static_cast<size_t>(index)];
    // The pending count is added to what the file says now, not to the value loaded: if the file
    // has gone from 3 to 5 since then, one new failure makes 6. The sum is formed in 32 bits and
    // capped, so 65530 + 10 gives 65535 and does not wrap to a low count.
    record.failedLogons = static_cast<uint16_t>(std::min<uint32_t>(
        uint32_t{record.failedLogons} + change.failedLogons, std::numeric_limits<uint16_t>::max()));
    if (change.password) {
      record.password = users_[u].password;
      record.lastPasswordChange = users_[u].lastPasswordChange;
    }
  }

  CScrambledBodyWriter writer;
  for (PROFILE_RECORD& record : records) {
    writer.BeginRecord();
    // Damaged records go back with a check value that again fails. For sound ones password.Write
    // also turns a text password into a digest, so one user's change converts the entire file.
    const bool ok =
        record.damaged
            ? writer.Write(record.fields.data(), record.fields.size()) && writer.EndRecord(true)
            : writer.WriteU32(record.userId) && record.password.Write(writer) &&
                  writer.WriteSystemTime(record.lastPasswordChange) &&
                  writer.WriteU16(record.failedLogons) && writer.EndRecord();
    if (!ok) return USERDB_ERR_PROFILES_WRITE;
  }
  std::vector<uint8_t> bytes = userdb::FileStart(userdb::kUserProfilesHeader);
  const std::vector<uint8_t> body = writer.Detach();
  bytes.insert(bytes.end(), body.begin(), body.end());
  uint8_t check[userdb::kCheckValueBytes];
  // Computed over header, reserved word and body before it is appended, the same range
  // VerifyFileCheck covers.
  userdb::ComputeFileCheck(bytes.data(), bytes.size(), check);
  bytes.insert(bytes.end(), std::begin(check), std::end(check));

  const FileWriter custom = g_profilesWriter.load();
  const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const plat::FileError error =
      custom != nullptr ? custom(profilesPath_, view) : plat::AtomicWriteFile(profilesPath_, view);
  // On failure pending_ is left as it is, so failed-logon counts not yet written go out with the
  // next write that succeeds.
  if (error != plat::FileError::Ok) return USERDB_ERR_PROFILES_WRITE;
  // Written: the changes are in the file now, a new file at the path. The old one is let
  // go, and whoever waits for it opens the new one.
  std::fill(pending_.begin(), pending_.end(), PENDING_CHANGE{});
  profilesHold_.Close();
  return USERDB_OK;
}

int CUserDatabase::CommitProfiles() {
  // Load clears writable_ when the profiles could not be read.
  if (!writable_) return USERDB_ERR_PROFILES_WRITE;
  return WriteProfiles();
}

int CUserDatabase::FindUser(std::u16string_view name) const {
  // A damaged record may have left a user with an empty name; an empty input must not find it.
  if (name.empty()) return -1;
  for (size_t i = 0; i < users_.size(); ++i) {
    // The first match in file order wins when several names differ only in case.
    if (SameNameIgnoringCase(users_[i].userName, name)) return static_cast<int>(i);
  }
  return -1;
}

int CUserDatabase::FindActiveUserIndex(std::u16string_view name) const {
  const int index = FindUser(name);
  if (index < 0 || (users_[static_cast<size_t>(index)].flags & kUserDeleted) != 0) return -1;
  return index;
}

void CUserDatabase::CountFailedLogon(std::u16string_view name) {
  const int index = FindActiveUserIndex(name);
  if (index < 0) return;
  uint16_t& count = users_[static_cast<size_t>(index)].failedLogons;
  // The count in memory takes effect at once in IsBarred and stops at 65535, since wrapping to 0
  // would lift the bar. The pending count beside it is only the increase to add to the file.
  if (count < std::numeric_limits<uint16_t>::max()) ++count;
  ++pending_[static_cast<size_t>(index)].failedLogons;
}

int CUserDatabase::SetPassword(std::u16string_view newPassword, std::u16string_view name) {
  const int index = FindActiveUserIndex(name);
  if (index < 0) return USERDB_ERR_NO_USER;
  std::optional<userdb::CProfilePassword> digest =
      userdb::CProfilePassword::MakeDigest(newPassword);
  // The digest is made before the user is touched, so a failure here leaves the old password and
  // its date in place.
  if (!digest) return USERDB_ERR_PROFILES_WRITE;
  USER_RECORD& user = users_[static_cast<size_t>(index)];
  user.password = *digest;
  user.lastPasswordChange = plat::UtcNow();
  // Only memory has changed so far; the new password reaches the file when WriteProfiles finds
  // this mark.
  pending_[static_cast<size_t>(index)].password = true;
  return USERDB_OK;
}

bool CUserDatabase::IsBarred(const USER_RECORD& user) const {
  if ((user.flags & (kUserDeleted | kUserDamaged | kUserNoProfile)) != 0) return true;
  // The limit is the number of failures still tolerated: with 3, a count of 3 passes and 4 bars
  // the user. A setting of 0 turns the limit off.
  return settingC_ != 0 && user.failedLogons > settingC_;
}
