// CLogger: the program's picture of one logger, reader or data file. It holds the
// library's configuration records of the device (or of the saved file), sixteen sensor
// records, the downloaded readings of every enabled sensor in the display unit, the
// device's password entries and a few derived values, and builds the texts and statistics
// that dialogs, pages and reports show.
//
// A logger is shared by documents, wizard items and worker threads. Its use count (holds
// of items and threads), document count (documents whose selection holds it) and close
// flag are guarded by the logger lock; it is deleted exactly once, by whoever brings the
// last hold to zero, and always on the GUI thread: a worker that lets go last hands the
// deletion over.
#pragma once

#include <cstdint>
#include <string>

#include "program/document/lang_text.h"
#include "program/document/sensor_record.h"
#include "program/binding/brenic.h"
#include "program/binding/sys_time.h"

class QWidget;
namespace plat {
class NamedMutex;
}

// The library's records under the names the program gives them.
using LOGGER_INFO = GENERAL_INFO;
using TRIP_INFO = LOGGING_INFO;
using PASSWORD_ENTRY = PASSWORD_INFO;
using CHANNEL_DATA = READINGS_REQUEST_KIND2;
using READING_RECORD = READING_ENTRY;

// Error codes the program adds to the library's.
inline constexpr uint32_t kErrConfigurationMismatch = 0x20000113;
inline constexpr uint32_t kErrNoReadings = 0x20000114;
inline constexpr uint32_t kErrNoStartMode = 0x20000115;

// Reading flag bits 14 and 15: no reading at that time.
inline constexpr uint16_t kReadingAbsent = 0xC000;

// A text field of a library record (code page 1252) as UTF-8.
std::string LibraryText(const char* field, size_t size);
// UTF-8 as the library's code page.
std::string ToLibraryText(const std::string& utf8);

// The overlay of a device in the search and download lists (overlay n = n x 256): a logger
// that overheated 0x200, that cannot be programmed 0x100, with a trip programmed 0x300;
// any device with a low battery 0x200; else none.
uint32_t GetDeviceOverlayMask(const CLogger& logger);

// The logger lock: the application's (re-entrant) lock of every logger's counts and of the
// live logger list; a lock of its own while no application runs.
plat::NamedMutex& LoggerLock();

class CLogger : public CBrenic {
 public:
  // LOGGER_INFO status flags.
  static constexpr uint16_t kStatusBatteryGood = 0x0001;
  static constexpr uint16_t kStatusOverheated = 0x0002;
  static constexpr uint16_t kStatusNoClockOffset = 0x0400;
  static constexpr uint16_t kStatusTimesLocal = 0x0800;
  static constexpr uint16_t kStatusDaylight = 0x1000;
  static constexpr uint16_t kStatusDaylightValid = 0x4000;
  // TRIP_INFO trip state.
  static constexpr uint16_t kTripStarted = 0x0001;
  static constexpr uint16_t kTripProgrammed = 0x0002;
  static constexpr uint16_t kTripCannotProgram = 0x0004;
  static constexpr uint16_t kTripTooHot = 0x0010;
  // State word.
  static constexpr uint16_t kStateFromFile = 0x0001;
  static constexpr uint16_t kStateSyncWizard = 0x0002;

  explicit CLogger(bool isTemplate = false);
  // An object that reads `device` afresh through `device`'s own connection while leaving
  // `device` untouched (another thread may look at it meanwhile); TakeReadOf hands what
  // it read over. It must not outlive `device`.
  CLogger(const CLogger& device, Borrow);
  ~CLogger() override;

  // A template logger with copies of the records, sensors, custom block and path; no
  // extended record, readings or password entries.
  CLogger* Clone() const;
  // On the logger to be programmed: 0 when `source`'s settings fit it, and then its sensor
  // configuration is taken; else 0x20000113 or 0x2000003D, the logger unchanged.
  virtual uint32_t CheckProgramCompatible(const CLogger* source);

  // Reads every record, the sensor records and the password entries from the library;
  // `flags` as the library's information read takes them (VMAPI_READ_FROM_DEVICE). The
  // extended record is decoded from what that read brought, so that both come from one
  // reading of the device.
  int ReadConfiguration(uint32_t flags = 0);
  // ReadConfiguration, then every enabled sensor's readings in the display unit.
  int LoadReadings();
  // Every enabled sensor's readings of the configuration read last, in `unit` (1, 2
  // or 8): the library delivers Celsius, the program converts. A count the logger's
  // memory cannot hold, or more readings back than asked for, is refused. `flags` as the
  // library's readings read takes them (VMAPI_READ_FROM_DEVICE).
  int DownloadReadings(uint16_t unit, uint32_t flags = 0);
  void FreeReadings();
  // 1 when the connected device is this logger (same product type and serial), as the
  // device itself answers now (flags 0: as the handle last read it).
  int VerifySameDevice(uint32_t flags = VMAPI_READ_FROM_DEVICE);

  // ---- queries ----
  uint32_t ProductType() const { return m_info.productType; }
  uint32_t DeviceClass() const { return m_version.productType; }
  uint16_t SensorCount() const { return m_info.channelCount < 16 ? m_info.channelCount : 16; }
  uint16_t StatusFlags() const { return m_info.flags; }
  uint16_t CapabilityFlags() const { return static_cast<uint16_t>(m_info.productValue); }
  uint16_t TripState() const { return m_trip.flags; }
  uint32_t ReadingCount() const { return m_readings.readingCount; }
  uint32_t Interval() const { return m_readings.interval; }
  const CHANNEL_DATA* ChannelData(int sensor) const;
  uint16_t GetTripNumber() const;
  int HasTripNumber() const;
  int IsRemoteStartType() const;
  void ApplyRemoteStartDefaults();
  uint16_t CountEnabledSensors() const;
  int HasUnsyncedSensors() const;
  int FindPasswordLevel(uint16_t mask) const;
  uint32_t GetReadingCapacity() const;
  int IsLoggerClass() const;
  int IsReaderClass() const;
  std::string GetSerialNumberText() const;
  std::string GetIdentityText() const;  // types 3 and 4: the instrument id, else empty
  int32_t GetTimeZoneMinutes() const { return zoneMinutes_; }
  int32_t GetTimeZoneIndex() const { return zoneIndex_; }
  CSysTime GetFirstReadingTime(int32_t minutes) const;
  void FirstReadingTime(CSysTime& out, int32_t minutes) const { out = GetFirstReadingTime(minutes); }
  CSysTime GetLocalFirstReadingTime() const;
  CSysTime GetProgrammedStartTime() const;
  CSysTime GetLocalLastReadingTime() const;
  std::string GetTimeZoneName(bool display);
  void SetCustomText(int field, const std::string& text);
  std::string GetCustomText(int field);
  // The file name a new file of this logger is proposed under; a name that cannot hold a
  // folder part ("/" and ".." are replaced). False without a product type or serial.
  bool GetDefaultFileName(std::string& out) const;

  // ---- texts (display flag: display language, else print language) ----
  std::string GetDeviceFamilyText() const;
  std::string FormatFirmwareVersion() const;
  std::string GetBatteryText(bool display) const;
  // The over-temperature warning; empty without status bit 1 or `wantText`. The result
  // is the status bit.
  int GetOverheatText(std::string& out, bool wantText) const;
  std::string GetCannotProgramText() const;
  // Warns over `page` that the logger cannot be programmed, with the reason; nothing when
  // it can, or without a page or a reason.
  void WarnCannotProgram(QWidget* page) const;
  std::string GetDescriptionText(bool display) const;
  std::string GetErrorText();

  // Per temperature sensor: counts outside the specification and the shelf-life
  // product's ideal range, and the remaining shelf life.
  void ComputeStatistics();

  // The u16, u32, double or text at an offset of the extended record; 0 (or empty) without
  // one or past its size.
  uint16_t ExtendedU16(size_t offset) const;
  uint32_t ExtendedU32(size_t offset) const;
  double ExtendedF64(size_t offset) const;
  std::string ExtendedText(size_t offset, size_t size) const;

  // ---- lifetime ----
  void AddRef();
  // 0 when this call deleted the logger (or handed its deletion to the GUI thread).
  int Release();
  void AttachDocument();
  void DetachDocument(bool closeWhenUnused);
  void Retire();
  void CloseWhenUnused();
  int UseCount() const { return useCount_; }
  int DocumentCount() const { return documentCount_; }
  bool CloseRequested() const { return (closeFlags_ & 1) != 0; }

  // ---- the records and what was derived from them ----
  const LOGGER_INFO& Info() const { return m_info; }
  const VERSION_INFO& Version() const { return m_version; }
  const TRIP_INFO& Trip() const { return m_trip; }
  const READINGS_INFO& Readings() const { return m_readings; }
  const DISPLAY_INFO& Display() const { return m_display; }
  // Bits per reading taken by the enabled sensors that a sensor configuration leaves alone.
  uint16_t OtherSensorBits() const { return m_otherSensorBits; }
  // Sensor 0 to 15: the records beyond SensorCount() are empty.
  const SENSOR_RECORD& Sensor(int sensor) const { return m_sensors[sensor]; }
  // The product type's extended record; null without one.
  const EXTENDED_INFO* Extended() const { return m_extended; }
  uint16_t PasswordEntryCount() const { return m_passwordCount; }
  // A level FindPasswordLevel found.
  const PASSWORD_ENTRY& PasswordEntry(int level) const { return m_passwords[level]; }
  const CSysTime& LastReadingTime() const { return m_lastReadingTime; }
  // The code of the last failure (the library's, or one of the program's); 0 after a
  // configuration was read.
  uint32_t RecordedError() const { return m_lastError; }
  // The readings that statistics cover: from the first to before the end.
  int32_t AnalysisFirst() const { return m_analysisFirst; }
  int32_t AnalysisEnd() const { return m_analysisEnd; }
  bool IsFromFile() const { return (m_state & kStateFromFile) != 0; }
  // The trip synchronisation wizard is lining the logger up with a document's trips.
  bool InSyncWizard() const { return (m_state & kStateSyncWizard) != 0; }

  // ---- what others write ----
  // Takes records read elsewhere (a null record keeps the one held) and derives the last
  // reading's time from the readings record.
  void TakeRecords(const LOGGER_INFO* info, const VERSION_INFO* version, const TRIP_INFO* trip = nullptr,
                   const READINGS_INFO* readings = nullptr);
  // Takes a sensor record; the logger becomes its owner.
  void TakeSensor(int sensor, const SENSOR_RECORD& record);
  void TakeDisplay(const DISPLAY_INFO& display) { m_display = display; }
  void SetOtherSensorBits(uint16_t bits) { m_otherSensorBits = bits; }
  // Takes readings made elsewhere: an array (new[]) of SensorCount() entries, at least
  // one, whose readings were allocated with malloc. The readings held before go.
  void TakeReadings(CHANNEL_DATA* channels);
  // Takes an extended record allocated with malloc (null: none).
  void TakeExtended(EXTENDED_INFO* record);
  void TakePasswordEntries(const PASSWORD_ENTRY* entries, uint16_t count);
  // Takes everything `fresh` (an object reading this logger, above) read: the records,
  // sensors, password entries and readings and what was derived from them, so that the
  // trip and its times come from that one reading. `fresh` keeps no records or readings;
  // a `fresh` with a handle of its own (a reader's logger opened from the reader again)
  // gives that handle too, in place of this logger's.
  void TakeReadOf(CLogger& fresh);
  void RecordError(uint32_t code) { m_lastError = code; }
  // The program wizard edits the records in place before it writes them to the device.
  LOGGER_INFO& EditInfo() { return m_info; }
  TRIP_INFO& EditTrip() { return m_trip; }
  SENSOR_RECORD& EditSensor(int sensor) { return m_sensors[sensor & 15]; }
  DISPLAY_INFO& EditDisplay() { return m_display; }
  EXTENDED_INFO* EditExtended() { return m_extended; }
  // Seconds between the computer's local time and the time the clock is (to be) set to.
  int32_t ClockOffset() const { return m_clockOffset; }
  void SetClockOffset(int32_t seconds) { m_clockOffset = seconds; }
  // A new battery was fitted: programming starts the battery count again.
  uint32_t RemoteStartFlag() const { return m_remoteStart; }
  void SetRemoteStartFlag(uint32_t on) { m_remoteStart = on; }
  void SetAnalysisRange(int32_t first, int32_t end) {
    m_analysisFirst = first;
    m_analysisEnd = end;
  }
  // The logger was read from a saved file.
  void MarkFromFile() { m_state |= kStateFromFile; }
  void MarkInSyncWizard(bool inWizard) {
    m_state = static_cast<uint16_t>(inWizard ? m_state | kStateSyncWizard : m_state & ~kStateSyncWizard);
  }

 private:
  void PresetRecords();
  void FreeConfiguration();
  void Destroy();
  void DeriveLastReadingTime();
  // Reads the readings of every sensor the readings record logs, 0 to its count, with
  // flags. 1, or 0 with the error recorded.
  int ReadEveryChannel(uint16_t unit, uint32_t flags);

  DISPLAY_INFO m_display{};
  LOGGER_INFO m_info{};
  VERSION_INFO m_version{};
  TRIP_INFO m_trip{};
  READINGS_INFO m_readings{};
  SENSOR_RECORD m_sensors[16];
  EXTENDED_INFO* m_extended = nullptr;   // malloc'd, of the product type's size
  CHANNEL_DATA* m_channelData = nullptr;  // SensorCount() entries
  uint16_t m_passwordCount = 0;
  PASSWORD_ENTRY* m_passwords = nullptr;
  int32_t m_clockOffset = 0;  // seconds
  CSysTime m_lastReadingTime;
  uint16_t m_otherSensorBits = 0;
  uint32_t m_lastError = 0;
  int32_t m_analysisFirst = 0;
  int32_t m_analysisEnd = 0;
  uint32_t m_remoteStart = 0;
  uint16_t m_state = 0;

  int32_t useCount_ = 0;
  int32_t documentCount_ = 0;
  uint16_t closeFlags_ = 0;
  int32_t zoneIndex_ = -1;
  int32_t zoneMinutes_ = 0;
  int16_t zoneCache_[2] = {-1, -1};
  CLangTextPair zoneText_;
};
