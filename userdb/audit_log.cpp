/*
 * Appends scrambled event records to a log file whose name follows from the current local date.
 * Configure comes first, since path and options steer what follows. Hold may then open and lock
 * the file for events still to come; LogEvent filters the library's own events by option bit and
 * passes them to Append, which composes the record and writes it to the held file or to one opened
 * just for it. The start of the last record in the held file is remembered, so that TakeBackLast
 * can cut it off again.
 */
#include "userdb/audit_log.h"

#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "platform/clock.h"
#include "platform/file_io.h"
#include "userdb/exclusive_open.h"
#include "velmora_user_records.h"
#include "userdb/scrambled_body.h"

namespace {

// Leaves room for the closing NUL in the 64-unit fields of AUDIT_EVENT.
constexpr size_t kMaxEventChars = 63;

struct OwnEvent {
  uint32_t code;
  const char16_t* text;
  uint16_t optionBit;
};

// Success and failure have separate bits for logons but share one for logoffs and one for password
// changes: 0x0200 turns on both logoff events.
constexpr OwnEvent kOwnEvents[] = {
    {AUDIT_EVENT_LOGON, u"Successful Logon", 0x0008},
    {AUDIT_EVENT_FAILED_LOGON, u"Failed Logon", 0x0010},
    {AUDIT_EVENT_LOGOFF, u"Successful Logoff", 0x0200},
    {AUDIT_EVENT_FAILED_LOGOFF, u"Failed Logoff", 0x0200},
    {AUDIT_EVENT_PASSWORD_CHANGE, u"Successful Password Change", 0x0020},
    {AUDIT_EVENT_FAILED_PASSWORD_CHANGE, u"Failed Password Change", 0x0020},
};

std::u16string_view Cut(std::u16string_view text) {
  text = text.substr(0, text.find(u'\0'));
  return text.substr(0, std::min(text.size(), kMaxEventChars));
}

// The full month name as a date is written in the user's default locale.
std::string MonthName(int month) {
  UErrorCode status = U_ZERO_ERROR;
  icu::DateFormatSymbols symbols(icu::Locale::getDefault(), status);
  int32_t count = 0;
  const icu::UnicodeString* months =
      U_SUCCESS(status) ? symbols.getMonths(count, icu::DateFormatSymbols::FORMAT,
                                            icu::DateFormatSymbols::WIDE)
                        : nullptr;
  std::string name;
  // The list starts at 0 and wMonth at 1, so month 3 reads entry 2. A failed lookup gives an empty
  // name.
  if (months != nullptr && month >= 1 && month <= count) {
    months[month - 1].toUTF8String(name);
  }
  return name;
}

}  // namespace

void CAuditLog::Configure(std::string path, uint16_t options) {
  path_ = std::move(path);
  options_ = options;
}

bool CAuditLog::Wants(uint32_t eventCode) const {
  for (const OwnEvent& event : kOwnEvents) {
    if (event.code == eventCode) return (options_ & event.optionBit) != 0;
  }
  return false;
}

std::string CAuditLog::FileNow() const {
  plat::Clock& clock = plat::GetClock();
  plat::SYSTEMTIME local{};
  if (!plat::MsToSystemTime(clock.UtcToLocalMs(clock.NowMs()), local)) return {};
  return FileNameFor(path_, options_, local);
}

int CAuditLog::Open(plat::ExclusiveFile& file) const {
  const std::string name = FileNow();
  if (name.empty()) return USERDB_ERR_AUDIT_WRITE;
  if (userdb::OpenExclusive(name, plat::FileAccess::ReadWrite, plat::FileCreate::CreateIfMissing,
                            file) != plat::FileError::Ok) {
    return USERDB_ERR_AUDIT_WRITE;
  }
  // A new log starts with its header at once: a file held for an event that is then not
  // written is still a log, and taking a record back never takes the header with it.
  uint64_t size = 0;
  // The size is read under the exclusive lock, so two callers cannot both find the file empty and
  // both write a header.
  if (file.Size(size) != plat::FileError::Ok) return USERDB_ERR_AUDIT_WRITE;
  if (size == 0) {
    const std::vector<uint8_t> start = userdb::FileStart(userdb::kAuditLogHeader);
    if (file.Write(start.data(), start.size()) != plat::FileError::Ok) {
      // Back to empty, so that the next open finds size 0 and writes a whole header.
      file.Truncate(0);
      return USERDB_ERR_AUDIT_WRITE;
    }
  }
  return USERDB_OK;
}

int CAuditLog::Hold(std::initializer_list<uint32_t> eventCodes) {
  if (held_.IsOpen()) return USERDB_OK;
  for (uint32_t code : eventCodes) {
    if (Wants(code)) return Open(held_);
  }
  return USERDB_OK;
}

int CAuditLog::LogEvent(uint32_t eventCode, std::u16string_view userName) {
  for (const OwnEvent& event : kOwnEvents) {
    if (event.code != eventCode) continue;
    // An event switched off counts as success. LogAppend goes straight to Append and so skips this
    // test.
    if ((options_ & event.optionBit) == 0) return USERDB_OK;
    return Append(event.code, userName, event.text);
  }
  return USERDB_OK;
}

void CAuditLog::TakeBackLast() {
  // The lock kept since Hold means no other caller's record can follow ours, so cutting at its
  // start removes that record alone. Clearing the mark makes a second call do nothing.
  if (held_.IsOpen() && lastRecord_ != kNoRecord) held_.Truncate(lastRecord_);
  lastRecord_ = kNoRecord;
}

std::string CAuditLog::FileNameFor(const std::string& configured, uint16_t options,
                                   const plat::SYSTEMTIME& local) {
  if (configured.empty()) return {};
  const std::filesystem::path path(configured);
  // For /data/audit.log and a local date in March 2026 the result is /data/Velmora 2026.log, or
  // /data/Velmora March 2026.log with the monthly bit and an English locale.
  std::string base = "Velmora ";
  if ((options & kMonthlyFiles) != 0) base += MonthName(local.wMonth) + " ";
  base += std::to_string(local.wYear);
  // The configured file name is never used; only its folder and extension are.
  const std::string stem = path.filename().string();
  const size_t dot = stem.rfind('.');
  if (dot != std::string::npos) base += stem.substr(dot);
  return (path.parent_path() / base).string();
}

std::vector<uint8_t> CAuditLog::ComposeRecord(const plat::SYSTEMTIME& utc, int32_t bias,
                                              bool daylight, uint32_t eventCode,
                                              std::u16string_view userName,
                                              std::u16string_view text) {
  userdb::CScrambledBodyWriter writer;
  writer.BeginRecord();
  const uint8_t dst = daylight ? 1 : 0;
  // The fields go out in stored order, and the first failed write stops the chain. The bias keeps
  // its two's complement bits: -60 is stored as 0xFFFFFFC4.
  const bool ok = writer.WriteSystemTime(utc) && writer.WriteU32(static_cast<uint32_t>(bias)) &&
                  writer.Write(&dst, 1) && writer.WriteU32(eventCode) &&
                  writer.WriteUnits(Cut(userName), true) && writer.WriteUnits(Cut(text), true) &&
                  writer.EndRecord();
  if (!ok) return {};
  return writer.Detach();
}

int CAuditLog::Append(uint32_t eventCode, std::u16string_view userName,
                      std::u16string_view text) {
  plat::Clock& clock = plat::GetClock();
  const int64_t now = clock.NowMs();
  plat::SYSTEMTIME utc{};
  if (!plat::MsToSystemTime(now, utc)) return USERDB_ERR_AUDIT_WRITE;
  const plat::ZoneInfo zone = clock.ZoneAt(now);
  // Composed before a file is opened for it, so a failure here does not create an empty log.
  const std::vector<uint8_t> record =
      ComposeRecord(utc, zone.bias, zone.state == plat::DaylightState::Daylight, eventCode,
                    userName, text);
  if (record.empty()) return USERDB_ERR_AUDIT_WRITE;
  if (held_.IsOpen()) return AppendTo(held_, record);
  plat::ExclusiveFile file;
  if (const int r = Open(file); r != USERDB_OK) return r;
  return AppendTo(file, record);
}

int CAuditLog::AppendTo(plat::ExclusiveFile& file, const std::vector<uint8_t>& record) {
  uint64_t size = 0;
  if (file.Size(size) != plat::FileError::Ok) return USERDB_ERR_AUDIT_WRITE;
  if (file.Seek(size) != plat::FileError::Ok) return USERDB_ERR_AUDIT_WRITE;
  if (file.Write(record.data(), record.size()) != plat::FileError::Ok) {
    // Never leave half a record for the next one to follow.
    file.Truncate(size);
    return USERDB_ERR_AUDIT_WRITE;
  }
  // Only the held file gets a mark: one opened just for this record is released on return, and
  // other callers may append to it before a take-back.
  if (&file == &held_) lastRecord_ = size;
  return USERDB_OK;
}
