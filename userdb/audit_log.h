// The audit log: user events appended to one file per year (or per month) in the folder
// of the audit-log path the user database names. Each record is scrambled on its own,
// from key position 0 at its first byte, and ends with its check value:
//   time (SYSTEMTIME, UTC), standard bias in minutes (i32, UTC = local + bias),
//   daylight time in effect (byte), event code (u32), user name and event text (UTF-16,
//   each with its NUL), check value (4 bytes).
// The header and the reserved word are written only into an empty file, so a file
// created by one caller never gets a second header from another.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_io.h"
#include "platform/systemtime.h"

class CAuditLog {
 public:
  // Option bit of the database: one file per month instead of per year.
  static constexpr uint16_t kMonthlyFiles = 0x0080;

  // The audit-log path (UTF-8, as resolved from the database; a folder path ending in a
  // separator for files without extension there; empty: none) and the database's option
  // bits.
  void Configure(std::string path, uint16_t options);
  const std::string& Path() const { return path_; }
  // The file an event written now goes to (empty without a path).
  std::string FileNow() const;

  // Opens the file for the events of this call that the options ask for, and holds it
  // until the log goes, so that an event decided later is not lost to a file that
  // another caller holds: 0, or USERDB_ERR_AUDIT_WRITE when it cannot be opened in three
  // attempts. Nothing is opened when none of the events is written.
  int Hold(std::initializer_list<uint32_t> eventCodes);

  // One of the library's own events (AUDIT_EVENT_LOGON ... _FAILED_PASSWORD_CHANGE),
  // written when its option bit is set: 0 (also for an event the options leave out), or
  // USERDB_ERR_AUDIT_WRITE when it could not be written.
  int LogEvent(uint32_t eventCode, std::u16string_view userName);
  // Takes the event this call wrote last back out of the file held (a change it
  // announced did not happen after all). Nothing when there is none.
  void TakeBackLast();

  // Appends an event as given (names and texts cut to 63 characters) to the file held,
  // else to the file of the moment opened for it: 0, or USERDB_ERR_AUDIT_WRITE when the
  // file could not be opened in three attempts or written (a record that was not written
  // whole is taken back).
  int Append(uint32_t eventCode, std::u16string_view userName, std::u16string_view text);

  // The file of a local date: the configured path's folder and extension, and the base
  // name "Velmora " + [month name + " "] + year. Empty for an empty path.
  static std::string FileNameFor(const std::string& configured, uint16_t options,
                                 const plat::SYSTEMTIME& local);
  // One record as stored.
  static std::vector<uint8_t> ComposeRecord(const plat::SYSTEMTIME& utc, int32_t bias,
                                            bool daylight, uint32_t eventCode,
                                            std::u16string_view userName,
                                            std::u16string_view text);

 private:
  static constexpr uint64_t kNoRecord = UINT64_MAX;

  bool Wants(uint32_t eventCode) const;
  int Open(plat::ExclusiveFile& file) const;
  int AppendTo(plat::ExclusiveFile& file, const std::vector<uint8_t>& record);

  std::string path_;
  uint16_t options_ = 0;
  plat::ExclusiveFile held_;
  uint64_t lastRecord_ = kNoRecord;  // where the last record written to held_ starts
};
