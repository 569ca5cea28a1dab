// The data-file stream: the base of every file object of the library (the data-file
// formats and the export writers). It owns the open file and its path, reports every
// failure through its owner connection, keeps a running checksum over every byte that
// passes through Read and Write, carries a copy of the caller's save settings and offers
// the byte-stream operations that every format is written with.
//
// Opening and saving:
// - Every open is exclusive: a second open of the same file, from this process or
//   another, is refused with kOsErrorSharingViolation until the first holder closes it.
// - A file opened for writing is never changed in place. The stream works on a copy in
//   a hidden work file beside it (empty for a new or empty file, or when the open asks
//   for new content); Close flushes that copy to disk and renames it over the path. A
//   path where no file is yet gets nothing until Close publishes the whole new file
//   there, and only while nothing else has appeared at the path meanwhile. An object
//   destroyed without Close, or one whose writes failed, leaves the path as it was, so a
//   failed or killed save never leaves a half-written file behind. Formats and writers
//   therefore end a successful change with Close. Work files of writers that were
//   killed are removed by the next open for writing in their folder.
// - Only regular files are opened, without blocking (a pipe at the path is refused).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "devicelib/base/check_sum.h"
#include "devicelib/base/lib_object.h"
#include "platform/file_io.h"
#include "platform/systemtime.h"
#include "vmapi.h"

struct FILE_SUMMARY;
class CSensorChannel;
struct DEVICE_RECORDS;

// Open modes: bit 0 read access, bit 1 write access (the file is created when missing;
// without it the file must exist). Bits 4 and 5 once named share modes; every open is
// exclusive, so they are ignored. kDataFileNewContent (with write access): the existing
// file is held but its content is not taken over; Close replaces it with what was written.
inline constexpr uint32_t kDataFileRead = 0x0001;
inline constexpr uint32_t kDataFileWrite = 0x0002;
inline constexpr uint32_t kDataFileReadWrite = kDataFileRead | kDataFileWrite;
inline constexpr uint32_t kDataFileNewContent = 0x0100;

// Seek methods.
inline constexpr uint32_t kSeekBegin = 0;
inline constexpr uint32_t kSeekCurrent = 1;
inline constexpr uint32_t kSeekEnd = 2;

// System error codes the stream records (the numbering callers already know).
inline constexpr int32_t kOsErrorFileNotFound = 2;
inline constexpr int32_t kOsErrorPathNotFound = 3;
inline constexpr int32_t kOsErrorAccessDenied = 5;
inline constexpr int32_t kOsErrorWriteProtect = 19;
inline constexpr int32_t kOsErrorSharingViolation = 32;  // the file is open elsewhere
inline constexpr int32_t kOsErrorFileExists = 80;
inline constexpr int32_t kOsErrorInvalidParameter = 87;
inline constexpr int32_t kOsErrorDiskFull = 112;
inline constexpr int32_t kOsErrorNegativeSeek = 131;
inline constexpr int32_t kOsErrorFileTooLarge = 223;
inline constexpr int32_t kOsErrorIoDevice = 1117;

// A read that meets the end of the file before it has all its bytes: the file is cut
// short, so its data cannot be trusted. Recorded with the path as context.
inline constexpr int32_t kDataFileShortReadError = VMAPI_ERR_FILE_CORRUPT;
// A stored date that is not a calendar date and time. Recorded with the path as context.
inline constexpr int32_t kDataFileBadDateError = VMAPI_ERR_FILE_CORRUPT;

// The code recorded for a failure of the platform's file layer.
int32_t OsErrorFromFileError(plat::FileError error);

class CDataFile : public CLibObject {
 public:
  // owner: the connection every error goes to (not owned; may be null or invalid, then
  // errors go to the thread's last error). settings: the caller's save settings or null;
  // at most 148 bytes of it are copied. columnArgument: its complement becomes
  // ColumnOptions.
  CDataFile(CConnection* owner, const FILE_SAVE_INFO* settings, uint32_t columnArgument);
  // Closes the file; changes not published by Close are dropped (see above).
  ~CDataFile() override;

  // ---- operations a format overrides; the base behaviour is noted ----
  // False, nothing recorded.
  virtual bool AddItem(const char* firstText, const char* secondText);
  // True: the base protects nothing.
  virtual bool Authorize(const char* password, uint32_t levels);
  // Records VMAPI_ERR_UNSUPPORTED; false.
  virtual bool DeleteLogCycles(uint32_t cycle);
  // Keeps the caller's flag bits 0x1F0, puts CanAppend(0, 0) into bit 0; password
  // length 0, type code from GetTypeCode, one log cycle; true (false for null).
  virtual bool GetAttributes(DATAFILE_ATTRIBUTES* attributes);
  // 0.
  virtual uint32_t GetTypeCode() const;
  // False, the handle unchanged.
  virtual bool ReadCustomData(DEVICE_HANDLE* handle);
  // False.
  virtual bool GetSummary(FILE_SUMMARY* summary);
  // Count and size 0 (where given); false.
  virtual bool GetItems(FILE_ITEM* buffer, uint32_t* count, uint32_t* size);
  // Stores null, records VMAPI_ERR_UNSUPPORTED; false.
  virtual bool LoadDevice(CDevice** device, uint32_t cycle);
  // Records VMAPI_ERR_FILE_NO_PASSWORD with the path; false.
  virtual bool SetPassword(const char* password, uint32_t levels);
  // The file's password flags and fields as they are stored (digests, never a text the
  // caller gave), or empty when no password guards the file. False when they cannot be
  // read. Base: empty, true.
  virtual bool ReadGuards(std::vector<uint8_t>& guards);
  // Stores guards that ReadGuards of a file of the same format gave, so that a file
  // written anew keeps the passwords of the one it replaces. Empty guards change nothing.
  // Base: true for empty guards; otherwise records VMAPI_ERR_FILE_NO_PASSWORD, false.
  virtual bool WriteGuards(const std::vector<uint8_t>& guards);
  // False.
  virtual bool WriteCustomData(DEVICE_HANDLE* handle);
  // Writes the device with the records the save read from it once (the reading memory
  // among them). Base: records VMAPI_ERR_UNSUPPORTED; false.
  virtual bool SaveDevice(CDevice* device, const DEVICE_RECORDS& records);
  // The unit the records of a save are to be decoded in: 0, the channels' own.
  virtual uint16_t RecordsUnit() const;
  // False.
  virtual bool CanAppend(uint32_t first, uint32_t second);
  // Run by Open on a file of size 0; true.
  virtual bool InitNewFile();
  // Run by Open on any other file; true.
  virtual bool CheckHeader();

  // ---- the stream ----
  // Opens path (see the open modes). A null or empty path gives false and records
  // nothing. An open file is closed first. A failure records the system code with the
  // path as context; success clears the connection's error, puts the position at 0 and
  // gives the result of InitNewFile (file of size 0) or CheckHeader (any other); the file
  // stays open when they fail.
  bool Open(const char* path, uint32_t mode);
  // Publishes the changes of a file opened for writing (unless a write failed), closes
  // the file and forgets the path. False when the changes could not be published (the
  // code is recorded with the path; the old file is then as it was). True without a file.
  bool Close();
  bool IsOpen() const { return file_.IsOpen() || work_.IsOpen(); }
  // The file the object works on: the one opened, or after Close the one published at
  // the path. Zero for a new file not yet published.
  const plat::FileIdentity& Identity() const { return identity_; }

  // Move exactly n bytes at the current position and add them to the running checksum.
  // Without an open file: false, nothing recorded. A read that meets the end of the file
  // records kDataFileShortReadError with the path; a system failure records its code.
  // The checksum is updated only when all n bytes moved.
  bool Read(void* buffer, size_t n);
  bool Write(const void* buffer, size_t n);

  // Reads a fixed field of n bytes; its text (up to the first NUL, at most n - 1
  // characters) goes to buffer when one is given, which must hold n bytes. n = 0: an
  // empty text and true; n = 0xFFFFFFFF: false.
  bool ReadText(char* buffer, uint32_t n);
  // Writes text (null: empty) into a field of width bytes: a shorter text is padded with
  // zero bytes, a longer one cut to width bytes (then without a NUL). Width -1 is the
  // text's length + 1; 0 writes nothing and gives true; other negative widths give false.
  bool WriteText(const char* text, int32_t width);

  // Moves the position (methods kSeek*) and answers whether the new position equals
  // offset, which is meaningful from the beginning of the file. A position before the
  // start records kOsErrorNegativeSeek and leaves the position.
  bool Seek(int64_t offset, uint32_t method);
  // The current position (0 without a file).
  uint64_t Tell() const { return IsOpen() ? position_ : 0; }
  // Ends the file at size; the position goes there.
  bool TruncateTo(uint64_t size);

  // Little-endian helpers through Read and Write (so they count in the checksum).
  bool ReadWord(uint16_t& out);
  bool ReadDWord(uint32_t& out);
  bool ReadLong(int32_t& out);
  bool WriteByte(uint8_t value);
  bool WriteWord(uint16_t value);
  bool WriteDWord(uint32_t value);

  // ---- the running checksum ----
  // Sets the kind of the running checksum, which then starts over (a running value of
  // one kind means nothing to another). False, nothing changed, for a kind other than 0
  // that has no result size.
  bool SetChecksumKind(int kind);
  int GetChecksumKind() const { return checksum_->GetKind(); }
  // Starts the running checksum over: the kind's initial value.
  void ResetChecksum();
  // The running checksum's result, its bytes as stored behind the data read as a
  // little-endian number (shorter results zero-extended).
  uint32_t GetCheckSumValue();

  // ---- texts for reports ----
  // Text id (1 to kReportTextCount) in the file's report language (0: the library's default).
  size_t CopyReportText(int id, char* buffer, size_t size) const;
  // The name of the zone of a bias (minutes, UTC = local + bias) for an export. For
  // product types other than 0 and 4, bias 0 is "GMT", a bias equal to senderOffset plus
  // the computer's bias "Sender Local", one equal to the computer's bias "PC Local"
  // (report texts in the file's language). Otherwise, and for any other bias, the zones
  // of that standard offset: the first one's whole display text, each further one a
  // comma and its text from its first blank on, as long as each fits. Returns the
  // length; size 0 gives 0; a bias no zone has gives an empty text.
  size_t GetTimeZoneText(char* text, size_t size, int32_t bias, int32_t senderOffset,
                         uint32_t productType) const;
  // Without byDevice: report text 73 ("Unsupported and unknown"). With it:
  // GetTimeZoneText(computer's bias - deviceOffset / 60, deviceOffset, productType).
  size_t GetTimeZoneCaption(char* text, size_t size, bool byDevice, int32_t deviceOffset,
                            uint32_t productType) const;

  // The range line of one sensor in an export: the channel's name, a blank, the low
  // limit, report text 81 (" to "), the high limit, a blank and the unit (the record's own
  // unit text, else the channel's unit name). The limits come from the measurement block
  // of the record's selected kind: its D range for the active range, its low and high
  // limits for the specification range; their decimals from the record, held to 0 to
  // kMaxRangeDecimals. Cut to size - 1 bytes; returns the length (0 for size 0).
  static constexpr int kMaxRangeDecimals = 6;
  size_t FormatActiveRange(char* text, size_t size, const CSensorChannel* channel,
                           const CHANNEL_RECORD* record) const;
  size_t FormatSpecRange(char* text, size_t size, const CSensorChannel* channel,
                         const CHANNEL_RECORD* record) const;

  // ---- fields ----
  CConnection* Owner() const { return owner_; }
  // The path given to Open (empty when closed); the context text of file errors.
  const std::string& Path() const { return path_; }
  uint16_t ColumnOptions() const { return columnOptions_; }
  // Minutes, UTC = local + bias; the computer's standard bias when the object was made.
  int32_t TimeZoneBias() const { return timeZoneBias_; }
  void SetTimeZoneBias(int32_t bias) { timeZoneBias_ = bias; }
  // The revision of the file's format; 0 after construction.
  uint32_t FormatRevision() const { return formatRevision_; }
  void SetFormatRevision(uint32_t revision) { formatRevision_ = revision; }
  // The version word of the device section being read or written; 0 after construction
  // (and 0 asks the image readers to fill in what older sections lack).
  uint32_t SectionVersion() const { return sectionVersion_; }
  void SetSectionVersion(uint32_t version) { sectionVersion_ = version; }
  // The stream-mode word and its 14 parameter bytes (file offsets 64 to 79 of the
  // system's own formats); only mode 0 is accepted anywhere.
  static constexpr size_t kStreamModeParamsSize = 14;
  uint16_t StreamMode() const { return streamMode_; }
  void SetStreamMode(uint16_t mode) { streamMode_ = mode; }
  uint8_t* StreamModeParams() { return streamModeParams_; }
  const uint8_t* StreamModeParams() const { return streamModeParams_; }
  // A primary language id, or 0 for the library's default language.
  uint16_t ReportLanguage() const { return reportLanguage_; }
  // The copy of the caller's save settings; its size field is always 148.
  const FILE_SAVE_INFO& SaveInfo() const { return saveInfo_; }
  // The type code of the settings copy.
  uint32_t SaveTypeCode() const { return saveInfo_.fileType; }
  void SetSaveTypeCode(uint32_t code) { saveInfo_.fileType = code; }

 protected:
  // Records an error on the owner connection.
  void RecordError(int32_t code, const char* context) const;
  void RecordPathError(int32_t code) const { RecordError(code, path_.c_str()); }
  // A format's password flags and fields, size bytes stored at offset: read whole when
  // guarded (VMAPI_ERR_FILE_ACCESS with the path when they cannot be), else empty.
  bool ReadStoredGuards(uint64_t offset, size_t size, bool guarded, std::vector<uint8_t>& guards);
  // Writes guards back at offset; they must be size bytes (else VMAPI_ERR_FILE_NO_PASSWORD
  // with the path). The caller renews its header check afterwards.
  bool WriteStoredGuards(uint64_t offset, size_t size, const std::vector<uint8_t>& guards);

 private:
  enum class BufferMode { None, Reading, Writing };
  static constexpr size_t kBufferSize = 1024;

  int Fd() const;
  bool FlushWrites();
  void DropBuffer();
  // Drops the working copy.
  void Discard();
  // Publishes the working copy over the path.
  plat::FileError Publish();
  bool OpenFile(uint32_t mode);
  size_t FormatRange(char* text, size_t size, const CSensorChannel* channel, double low,
                     double high, int decimals, const char* ownUnit) const;

  CConnection* owner_;
  std::string path_;
  uint16_t columnOptions_;
  int32_t timeZoneBias_;
  uint32_t formatRevision_ = 0;
  uint32_t sectionVersion_ = 0;
  uint16_t streamMode_ = 0;
  uint8_t streamModeParams_[kStreamModeParamsSize] = {};
  uint16_t reportLanguage_ = 0;
  FILE_SAVE_INFO saveInfo_{};

  plat::ExclusiveFile file_;  // the file at path_, held for the exclusive lock
  plat::ExclusiveFile work_;  // the working copy of a file opened for writing
  std::string workPath_;
  std::string targetPath_;  // where the working copy is published
  bool writable_ = false;
  bool writeFailed_ = false;
  plat::FileIdentity identity_;

  uint64_t position_ = 0;
  BufferMode bufferMode_ = BufferMode::None;
  uint64_t bufferStart_ = 0;  // file offset of buffer_[0]
  size_t bufferLength_ = 0;   // bytes read ahead, or bytes waiting to be written
  uint8_t buffer_[kBufferSize] = {};

  // Rebuilt when the kind changes (a checksum object keeps its kind for life).
  std::optional<CCheckSum> checksum_{std::in_place, kCheckSumSum32};
};

// A date as a data file stores it (seven little-endian u16: year, month, day, hour,
// minute, second, milliseconds), through the stream. Reading sets the day of week to 0;
// a stored date that is not a calendar date and time records kDataFileBadDateError with
// the path and gives false (out unchanged); the all-zero date of a field never set is
// accepted. False when the stream fails.
bool ReadSystemTime(plat::SYSTEMTIME& out, CDataFile& file);
bool WriteSystemTime(const plat::SYSTEMTIME& time, CDataFile& file);
