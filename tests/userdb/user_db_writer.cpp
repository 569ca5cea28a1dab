/*
 * Composes whole user-database and profiles files in memory and parses profiles files back,
 * independently of the library. Both kinds are laid out as a plain header, a zero reserved word,
 * the scrambled body and a plain check value over everything before it. Bodies pass through a
 * single BodyWriter or BodyReader from start to end, so the order of the field calls is the file
 * format, and ParseProfiles must mirror ComposeProfiles step by step.
 */
#include "tests/userdb/user_db_writer.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/digest.h"
#include "platform/text_codec.h"
#include "tests/userdb/test_scrambler.h"

namespace userdb_test {
namespace {

const std::string kDatabaseHeader("Doridu Vizuzeze User Database\nv1.00\n\x1A\xE1", 38);
// As long as the database header, so the body starts at byte 42 in both files.
const std::string kProfilesHeader("Doridu Vizuzeze User Profiles\nv1.00\n\x1A\xE1", 38);

std::vector<uint8_t> Start(const std::string& header) {
  std::vector<uint8_t> bytes(header.begin(), header.end());
  bytes.insert(bytes.end(), 4, 0);  // reserved word
  return bytes;
}

void Finish(std::vector<uint8_t>& file, const BodyWriter& body) {
  file.insert(file.end(), body.Stored().begin(), body.Stored().end());
  // The CRC is worked out before PutCheck appends anything, so the check value never covers
  // itself.
  PutCheck(Crc32c(file.data(), file.size()), file);
}

// The length goes first and no NUL follows, unlike a record's names, which end in a NUL and have
// no length.
void Counted(BodyWriter& w, const std::u16string& text) {
  w.U16(static_cast<uint16_t>(text.size()));
  w.Units(text, false);
}

void Time(BodyWriter& w, const plat::SYSTEMTIME& t) {
  for (uint16_t f : {t.wYear, t.wMonth, t.wDayOfWeek, t.wDay, t.wHour, t.wMinute, t.wSecond,
                     t.wMilliseconds}) {
    w.U16(f);
  }
}

}  // namespace

std::vector<uint8_t> ComposeUserDatabase(const TestDatabase& db) {
  BodyWriter w;
  Counted(w, db.profilesPath);
  Counted(w, db.auditPath);
  for (uint16_t s : {db.lifetimeDays, db.idleMinutes, db.maxFailedLogons, db.logonFlags,
                     db.minPasswordLength}) {
    w.U16(s);
  }
  w.U32(db.unused);
  w.U16(db.options);
  w.U16(static_cast<uint16_t>(db.otherTexts.size()));
  for (const std::u16string& text : db.otherTexts) Counted(w, text);
  for (const TestUser& user : db.users) {
    // Drops the settings from the running CRC. They have no check value of their own and are
    // covered only by the one at the file's end.
    w.BeginRecord();
    w.U32(user.id);
    w.Units(user.name, true);
    w.Units(user.fullName, true);
    w.Units(user.description, true);
    w.U16(user.flags);
    w.U16(static_cast<uint16_t>(user.groups.size()));
    for (const std::u16string& group : user.groups) Counted(w, group);
    w.EndRecord(user.badCheck);
  }
  std::vector<uint8_t> file = Start(kDatabaseHeader);
  Finish(file, w);
  return file;
}

std::vector<uint8_t> ComposeProfiles(const std::vector<TestProfile>& profiles) {
  BodyWriter w;
  for (const TestProfile& p : profiles) {
    w.BeginRecord();
    w.U32(p.id);
    if (p.digest) {
      const std::string digest = plat::MakePasswordDigest(plat::Utf16ToUtf8(p.password));
      // ParseProfiles allows exactly this many units plus a NUL, so a digest of another length
      // stops the test here.
      if (digest.size() != plat::kPasswordDigestLength) throw std::runtime_error("no digest");
      w.Units(std::u16string(digest.begin(), digest.end()), true);
    } else {
      w.Units(p.password, true);
    }
    Time(w, p.lastChange);
    w.U16(p.failedLogons);
    w.EndRecord(p.badCheck);
  }
  std::vector<uint8_t> file = Start(kProfilesHeader);
  Finish(file, w);
  return file;
}

std::optional<std::vector<StoredProfile>> ParseProfiles(const std::vector<uint8_t>& file) {
  const size_t start = kProfilesHeader.size() + 4;
  // The size test must come first: the comparisons after it read the header, the reserved word and
  // the last 4 bytes, which need 42 + 4 = 46 bytes.
  if (file.size() < start + 4 ||
      std::string(file.begin(), file.begin() + kProfilesHeader.size()) != kProfilesHeader ||
      GetCheck(file.data() + kProfilesHeader.size()) != 0 ||
      Crc32c(file.data(), file.size() - 4) != GetCheck(file.data() + file.size() - 4)) {
    return std::nullopt;
  }
  // Leaves out the file's own check value, which is not scrambled and would otherwise be read as
  // the start of another record.
  BodyReader r(file.data() + start, file.size() - start - 4);
  std::vector<StoredProfile> out;
  while (!r.AtEnd()) {
    StoredProfile p;
    r.BeginRecord();
    std::u16string field;
    if (!r.U32(p.id) || !r.Text(plat::kPasswordDigestLength + 1, field)) return std::nullopt;
    // The file has no field for the kind of password; a leading '$' is what marks a digest.
    p.digest = field.size() > 0 && field[0] == u'$';
    if (p.digest) {
      p.digestText.assign(field.begin(), field.end());
    } else {
      p.text = field;
    }
    uint16_t t[8];
    for (uint16_t& f : t) {
      if (!r.U16(f)) return std::nullopt;
    }
    p.lastChange = {t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7]};
    if (!r.U16(p.failedLogons)) return std::nullopt;
    // A wrong record check is noted and reading goes on, so tests can look at damaged records and
    // those behind them. Only a field cut short gives up the whole file.
    p.checkOk = r.EndRecord();
    out.push_back(p);
  }
  return out;
}

bool ProfileHasPassword(const StoredProfile& profile, const std::u16string& password) {
  if (!profile.digest) return profile.text == password;
  return plat::VerifyPasswordDigest(plat::Utf16ToUtf8(password), profile.digestText);
}

void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// A file that can't be opened gives an empty vector, which ParseProfiles then turns down as too
// short.
std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace userdb_test
