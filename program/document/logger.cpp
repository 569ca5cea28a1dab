/*
 * Reads a logger through the device library into plain records and keeps what the rest of the
 * program derives from them: clock offset, time zone, last reading time, readings and file name.
 * ReadConfiguration fills the records, then DownloadReadings fetches the channels that those
 * records announce, so the configuration has to come first. The Take functions fill the same
 * records from another source instead of the device. FreeReadings walks as many channels as the
 * sensor count says, so readings are released before the records change. Use and document counts,
 * kept under the logger lock, decide when the object is removed from the logger list and
 * destroyed.
 */
#include "program/document/logger.h"

#include <QCoreApplication>
#include <QThread>

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "devicelib/include/vmapi_errors.h"
#include "platform/clock.h"
#include "platform/named_mutex.h"
#include "platform/text_codec.h"
#include "program/document/logger_list.h"
#include "program/document/numeric_utils.h"
#include "program/document/sensor_units.h"
#include "program/document/time_zone_list.h"
#include "program/binding/app_settings.h"
#include "program/binding/app_services.h"
#include "program/binding/product_type_facts.h"
#include "program/framework/gui_thread.h"
#include "program/framework/win_app.h"
#include "program/binding/resource_module.h"

namespace {

constexpr uint32_t kChannelBufferSize = 16 * CHANNEL_RECORD_SIZE;
constexpr uint32_t kOutOfMemory = VMAPI_ERR_OUT_OF_MEMORY;
constexpr uint32_t kDifferentDevice = VMAPI_ERR_DIFFERENT_DEVICE;
constexpr uint32_t kTooHot = VMAPI_ERR_TOO_HOT;

// Without settings, or with a value other than Fahrenheit or Kelvin, the result is Celsius, so
// callers get one of three units and need no check of their own.
uint16_t SettingsTemperatureUnit() {
  CAppSettings* settings = GetAppSettings();
  const uint16_t unit = settings != nullptr ? settings->m_wTempScale : kUnitCelsius;
  return unit == kUnitFahrenheit || unit == kUnitKelvin ? unit : kUnitCelsius;
}

// The settings' bias wins; without settings it is worked out from the UTC and local clocks, read
// one after the other.
int32_t UtcBiasMinutes() {
  if (CAppSettings* settings = GetAppSettings()) return settings->GetUtcBiasMinutes();
  return GetUtcBiasMinutes(CSysTime(plat::UtcNow()), CSysTime(plat::LocalNow()));
}

// Seconds between two local times of the calendar.
int64_t SecondsBetween(const plat::SYSTEMTIME& later, const plat::SYSTEMTIME& earlier) {
  return CSysTime(later).DiffSeconds64(CSysTime(earlier));
}

// A field may be filled to its last byte without a terminator, so the length is bounded by the
// field's size.
std::string TextOf(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

// Readings arrays of long trips take hundreds of megabytes: they are aligned to and marked
// for the kernel's large pages, so that filling them costs a fault per 2 MiB instead of
// one per page.
constexpr size_t kLargePage = size_t{2} << 20;

// Returns null only when memory is short: a request for 0 bytes still asks for 1. From 2 MiB on
// the size is rounded up to whole large pages, because the aligned allocation wants a multiple of
// its alignment: 2 MiB and 1 byte become 4 MiB. The madvise result is ignored since the memory
// works without large pages too. Either way the block is released with std::free, as FreeReadings
// does.
READING_RECORD* AllocateReadings(uint32_t count) {
  const size_t bytes = size_t{count} * sizeof(READING_RECORD);
  if (bytes < kLargePage) return static_cast<READING_RECORD*>(std::malloc(bytes == 0 ? 1 : bytes));
  const size_t rounded = (bytes + kLargePage - 1) / kLargePage * kLargePage;
  void* memory = std::aligned_alloc(kLargePage, rounded);
  if (memory != nullptr) ::madvise(memory, rounded, MADV_HUGEPAGE);
  return static_cast<READING_RECORD*>(memory);
}

// A file name part that cannot leave its folder or hide itself: separators and control
// characters become '_', and so does a leading dot.
std::string SafeFileNamePart(std::string text) {
  for (char& c : text) {
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) c = '_';
  }
  // Only the first character matters here, so the dot before an extension stays: "../a" has become
  // ".._a" in the loop and leaves as "_._a".
  if (!text.empty() && text.front() == '.') text.front() = '_';
  return text;
}

}  // namespace

// Library texts are in code page 1252 and the program works in UTF-8. When the conversion fails
// the raw bytes are returned instead of an empty text.
std::string LibraryText(const char* field, size_t size) {
  const std::string raw(field, strnlen(field, size));
  return plat::CodePageToUtf8(1252, raw).value_or(raw);
}

// The way back for texts handed to the library; a text that code page 1252 cannot take is passed
// on as it is.
std::string ToLibraryText(const std::string& utf8) {
  return plat::Utf8ToCodePage(1252, utf8).value_or(utf8);
}

// The application's lock is used when there is one. Otherwise a lock of the same role is made on
// first use and lives until the program ends, so counting references works without the application
// services.
plat::NamedMutex& LoggerLock() {
  if (CAppServices* app = GetAppServices(); app != nullptr && app->LoggerLock() != nullptr)
    return *app->LoggerLock();
  static plat::NamedMutex own("Velmora logger lock");
  return own;
}

CLogger::CLogger(bool isTemplate) : CBrenic(0, isTemplate) {
  for (SENSOR_RECORD& sensor : m_sensors) sensor.Init();
  PresetRecords();
}

// Only the base class takes something from the given device; the records and sensors of this
// object start empty and must be read or taken before use.
CLogger::CLogger(const CLogger& device, Borrow) : CBrenic(device, Borrow{}) {
  for (SENSOR_RECORD& sensor : m_sensors) sensor.Init();
  PresetRecords();
}

CLogger::~CLogger() {
  FreeReadings();
  FreeConfiguration();
}

// The records carry their own size, which must be set before they are handed to the library calls.
void CLogger::PresetRecords() {
  m_display.size = DISPLAY_INFO_SIZE;
  m_info.size = GENERAL_INFO_SIZE;
  m_version.size = VERSION_INFO_SIZE;
  m_trip.size = LOGGING_INFO_SIZE;
  m_readings.size = READINGS_INFO_SIZE;
}

// The extended record is released with free and the password array with delete[], so whoever fills
// these members must allocate them to match. Pointers and count are reset, which makes a second
// call harmless.
void CLogger::FreeConfiguration() {
  std::free(m_extended);
  m_extended = nullptr;
  delete[] m_passwords;
  m_passwords = nullptr;
  m_passwordCount = 0;
}

// The copy is a template with the records, sensors, custom texts and derived times. Readings, the
// extended record and the password entries are not copied, so queries that depend on the extended
// record need it to be supplied separately. The caller owns the result.
CLogger* CLogger::Clone() const {
  auto* copy = new CLogger(true);
  copy->m_info = m_info;
  copy->m_trip = m_trip;
  copy->m_display = m_display;
  copy->m_readings = m_readings;
  copy->m_version = m_version;
  for (int i = 0; i < 16; ++i) copy->m_sensors[i] = m_sensors[i];
  // The assignment above also copied the owner pointer, which would leave the copy's sensors
  // pointing at the source logger.
  for (SENSOR_RECORD& sensor : copy->m_sensors) sensor.owner = copy;
  copy->CustomData() = const_cast<CLogger*>(this)->CustomData();
  copy->SetFilePath(FilePath());
  copy->m_state = m_state;
  copy->m_clockOffset = m_clockOffset;
  copy->zoneIndex_ = zoneIndex_;
  copy->zoneMinutes_ = zoneMinutes_;
  copy->zoneText_ = zoneText_;
  copy->zoneCache_[0] = zoneCache_[0];
  copy->zoneCache_[1] = zoneCache_[1];
  copy->m_analysisFirst = m_analysisFirst;
  copy->m_analysisEnd = m_analysisEnd;
  copy->m_otherSensorBits = m_otherSensorBits;
  copy->m_remoteStart = m_remoteStart;
  copy->m_lastReadingTime = m_lastReadingTime;
  return copy;
}

// ---- reading ------------------------------------------------------------------------

int CLogger::ReadConfiguration(uint32_t flags) {
  m_lastError = 0;
  m_version.size = VERSION_INFO_SIZE;
  // The version is asked for first: when the device does not answer, the function returns before
  // the readings, the extended record and the passwords are released.
  if (GetVersionInfo(&m_version) == 0) {
    m_lastError = static_cast<uint32_t>(GetLastError());
    return 0;
  }
  // This must precede the new records, because FreeReadings takes the number of channel buffers
  // from the current sensor count.
  FreeReadings();
  FreeConfiguration();

  const uint16_t displayUnit = SettingsTemperatureUnit();
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kChannelBufferSize]);
  if (!buffer) {
    m_lastError = kOutOfMemory;
    return 0;
  }
  std::memset(buffer.get(), 0, kChannelBufferSize);
  auto* channels = reinterpret_cast<CHANNEL_RECORD*>(buffer.get());
  // The slots lie CHANNEL_RECORD_SIZE bytes apart, so they are addressed by that stride and not by
  // indexing an array of the structure. Size and wanted unit are set before the call.
  for (int i = 0; i < 16; ++i) {
    auto* record = reinterpret_cast<SENSOR_CHANNEL*>(buffer.get() + i * CHANNEL_RECORD_SIZE);
    record->size = CHANNEL_RECORD_SIZE;
    // The limits come back in the unit of the display.
    for (SENSOR_UNIT_BLOCK& block : record->Units) block.UnitCode = displayUnit;
  }

  PresetRecords();
  if (GetInfo(&m_info, &m_trip, &m_readings, 16, channels, &m_display, nullptr, flags) == 0) {
    m_lastError = static_cast<uint32_t>(GetLastError());
    return 0;
  }

  // The computer's clock is taken straight after the read that brought the logger's clock; time
  // spent in between would count as clock offset.
  const CSysTime localNow(plat::LocalNow());
  void* extended = nullptr;
  if (AllocInfoRecord(&extended, m_info.productType) == 0) {
    m_lastError = kOutOfMemory;
    return 0;
  }
  m_extended = static_cast<EXTENDED_INFO*>(extended);
  // The extended record comes from the blocks the read above just brought: asking the
  // device again would read them twice.
  const uint32_t fromImage = flags & ~VMAPI_READ_FROM_DEVICE;
  if (m_extended != nullptr &&
      GetInfo(nullptr, nullptr, nullptr, 0, nullptr, nullptr, m_extended, fromImage) == 0) {
    m_lastError = static_cast<uint32_t>(GetLastError());
    return 0;
  }

  const plat::ZoneInfo zone = plat::CurrentZone();
  const int32_t utcBias = UtcBiasMinutes();
  const uint16_t status = m_info.flags;
  const int32_t recordedBias = m_info.timeZoneOffset;

  if ((status & kStatusNoClockOffset) != 0) {
    m_clockOffset = 0;
  } else {
    // The recorded offset is in seconds. With 3600 recorded, no daylight time, the logger at
    // 9:00:30 and the computer at 10:00:00, the clocks differ by 3570 seconds and the offset is
    // 3600 - 3570 = 30: the logger is 30 seconds fast. The daylight hour is taken out only when
    // the bias in use equals the zone's plain bias.
    const int32_t daylight = (status & kStatusDaylight) != 0 && utcBias == zone.bias ? 3600 : 0;
    m_clockOffset = static_cast<int32_t>(recordedBias - daylight - SecondsBetween(localNow, m_info.clock));
  }

  zoneIndex_ = -1;
  zoneMinutes_ = 0;
  // zoneMinutes_ is what the time getters add to recorded times before taking off the wanted bias.
  // Loggers that record local times keep 0 and no zone index.
  if ((status & kStatusTimesLocal) == 0) {
    if (ProductTypeFacts::Of(m_info.productType).zoneAgainstCurrentOffset) {
      // The zone is looked up after the daylight hour is taken off, in seconds: 3600 recorded with
      // a bias of -60 gives 0 minutes, or -60 with daylight time, and the lookup gets 0 or -3600.
      zoneMinutes_ = recordedBias / 60 + utcBias;
      if ((status & kStatusDaylightValid) != 0 && (status & kStatusDaylight) != 0) zoneMinutes_ -= 60;
      zoneIndex_ = FindTimeZoneByBias(zoneMinutes_ * 60);
    } else {
      zoneMinutes_ = recordedBias / 60 + zone.bias;
      // Here the lookup comes before the daylight hour is taken off, so the index names the zone
      // by its plain offset while zoneMinutes_ includes daylight time. Swapping the two lines
      // would find a different zone in summer.
      zoneIndex_ = FindTimeZoneByBias(zoneMinutes_ * 60);
      if ((status & kStatusDaylight) != 0) zoneMinutes_ -= 60;
    }
  }
  // Marks the cached zone text as stale, so that GetTimeZoneName builds it again for the zone just
  // found.
  zoneCache_[0] = zoneCache_[1] = -1;

  DeriveLastReadingTime();

  const uint16_t count = SensorCount();
  for (int i = 0; i < count; ++i) {
    auto* record = reinterpret_cast<SENSOR_CHANNEL*>(buffer.get() + i * CHANNEL_RECORD_SIZE);
    const uint16_t parsed = ParseTemperatureUnit(TextOf(record->UnitsText, sizeof record->UnitsText), true);
    // The highest bit of the sensor type selects the unit block. A type of 0 has no bit and gives
    // -1, which the next line skips.
    const int block = record->SensorType != 0 ? HighestBitIndex(record->SensorType) : -1;
    if (record->SensorType != kSensorAnalogue || block < 0 || block >= 16) continue;
    SENSOR_UNIT_BLOCK& b = record->Units[block];
    // Nothing is to be done when the block has no custom unit, when its text names no temperature
    // unit, or when that unit is already the display's.
    if (b.UnitCode != kUnitCustom || parsed == kUnitCustom || parsed == displayUnit) continue;
    // A custom unit text that names a temperature unit: the limits follow the display.
    for (double* v : {&b.AlarmLow, &b.AlarmHigh, &b.SpecLow, &b.SpecHigh, &b.RangeLow, &b.RangeHigh,
                      &b.ScaleLow, &b.ScaleHigh, &b.WorkingLow, &b.WorkingHigh, &b.Extra92, &b.Extra100})
      *v = ConvertTemperatureUnits(*v, displayUnit, parsed);
    // The increment is a step between values and not a reading, so it needs its own conversion: 1
    // degree Celsius is 1.8 degrees Fahrenheit as a step but 33.8 as a reading.
    b.Increment = ConvertTemperatureSpan(b.Increment, displayUnit, parsed);
    b.UnitCode = displayUnit;
    // The field is cleared first so that nothing of a longer old text remains. A symbol as long as
    // the field leaves no terminator, which TextOf allows for.
    std::memset(record->UnitsText, 0, sizeof record->UnitsText);
    const std::string symbol = LoadDisplayString(static_cast<uint32_t>(GetUnitStringId(displayUnit)));
    std::memcpy(record->UnitsText, symbol.data(), std::min(symbol.size(), sizeof record->UnitsText));
  }
  // Slots beyond the sensor count are reset, so nothing of an earlier read remains in them. The
  // buffer is released only after this loop because the sensors are filled from it.
  for (int i = 0; i < 16; ++i) {
    if (i < count)
      m_sensors[i].InitFromChannel(this, channels, i);
    else
      m_sensors[i].Init();
  }
  buffer.reset();

  const uint16_t passwords = PasswordCount();
  if (passwords != 0) {
    m_passwords = new (std::nothrow) PASSWORD_ENTRY[passwords];
    if (m_passwords == nullptr) {
      m_lastError = kOutOfMemory;
      return 0;
    }
    // The count is set only once the array exists, and a failed entry leaves both in place for
    // FreeConfiguration to release.
    m_passwordCount = passwords;
    for (uint16_t i = 0; i < passwords; ++i) {
      m_passwords[i] = PASSWORD_ENTRY{};
      m_passwords[i].size = PASSWORD_INFO_SIZE;
      if (PasswordProtection(&m_passwords[i], i) == 0) {
        m_lastError = static_cast<uint32_t>(GetLastError());
        return 0;
      }
    }
  }
  return 1;
}

// Five readings at an interval of 600 seconds end 4 * 600 = 2400 seconds after the first. With one
// reading or none, the last time equals the first. Call this whenever m_readings changes.
void CLogger::DeriveLastReadingTime() {
  m_lastReadingTime = CSysTime(m_readings.firstReadingTime);
  if (m_readings.readingCount > 1)
    m_lastReadingTime.AddSeconds(static_cast<int>((m_readings.readingCount - 1) * m_readings.interval));
}

// A null argument leaves that record as it is. The last reading time is derived again in any case,
// since it depends on the readings record.
void CLogger::TakeRecords(const LOGGER_INFO* info, const VERSION_INFO* version, const TRIP_INFO* trip,
                          const READINGS_INFO* readings) {
  if (info != nullptr) m_info = *info;
  if (version != nullptr) m_version = *version;
  if (trip != nullptr) m_trip = *trip;
  if (readings != nullptr) m_readings = *readings;
  DeriveLastReadingTime();
}

// Moves the result of a new read into this object, which documents and views may already hold. The
// extended record, passwords and readings change owner, so afterwards `fresh` has none of them and
// can be deleted without releasing them.
void CLogger::TakeReadOf(CLogger& fresh) {
  if (&fresh == this) return;
  // A reader's logger opened from the reader again holds in its own handle what was read:
  // that handle is the one its file must be saved from.
  if (DEVICE_HANDLE* own = fresh.ReleaseHandle()) AdoptHandle(own, fresh.DataGroup());
  // The old readings go before m_info and the other records are replaced, while the sensor count
  // still matches their buffers.
  FreeReadings();
  FreeConfiguration();
  m_version = fresh.m_version;
  m_info = fresh.m_info;
  m_trip = fresh.m_trip;
  m_readings = fresh.m_readings;
  m_display = fresh.m_display;
  for (int i = 0; i < 16; ++i) {
    m_sensors[i] = fresh.m_sensors[i];
    // The copied record names `fresh` as its owner, which may be gone soon after this call.
    m_sensors[i].owner = this;
  }
  m_extended = std::exchange(fresh.m_extended, nullptr);
  m_passwords = std::exchange(fresh.m_passwords, nullptr);
  m_passwordCount = std::exchange(fresh.m_passwordCount, uint16_t{0});
  m_channelData = std::exchange(fresh.m_channelData, nullptr);
  m_clockOffset = fresh.m_clockOffset;
  m_lastReadingTime = fresh.m_lastReadingTime;
  m_analysisFirst = fresh.m_analysisFirst;
  m_analysisEnd = fresh.m_analysisEnd;
  m_lastError = fresh.m_lastError;
  zoneIndex_ = fresh.zoneIndex_;
  zoneMinutes_ = fresh.zoneMinutes_;
  zoneCache_[0] = zoneCache_[1] = -1;
  zoneText_ = fresh.zoneText_;
}

// An index outside 0 to 15 is ignored. The owner is set again because the given record may belong
// to another logger.
void CLogger::TakeSensor(int sensor, const SENSOR_RECORD& record) {
  if (sensor < 0 || sensor >= 16) return;
  m_sensors[sensor] = record;
  m_sensors[sensor].owner = this;
}

// Takes ownership. The array must come from new[] and its entries from malloc or aligned_alloc,
// and it must have an element for each sensor, or one when there are no sensors, because
// FreeReadings walks that many.
void CLogger::TakeReadings(CHANNEL_DATA* channels) {
  FreeReadings();
  m_channelData = channels;
}

// Takes ownership of a record that std::free can release; it must not be the one already held,
// which is freed first.
void CLogger::TakeExtended(EXTENDED_INFO* record) {
  std::free(m_extended);
  m_extended = record;
}

// The entries are copied, so the caller keeps its array. A count of 0 leaves no array at all.
void CLogger::TakePasswordEntries(const PASSWORD_ENTRY* entries, uint16_t count) {
  delete[] m_passwords;
  m_passwords = count != 0 ? new PASSWORD_ENTRY[count] : nullptr;
  m_passwordCount = count;
  for (uint16_t i = 0; i < count; ++i) m_passwords[i] = entries[i];
}

// A logger without readings is a success too. Statistics are computed only when the settings
// select a shelf life product, from 0 to kShelfLifeProducts - 1.
int CLogger::LoadReadings() {
  if (ReadConfiguration() == 0) return 0;
  if (m_readings.readingCount != 0 && DownloadReadings(SettingsTemperatureUnit()) == 0) return 0;
  CAppSettings* settings = GetAppSettings();
  if (settings != nullptr && settings->m_nShelfLifeSelection >= 0 &&
      settings->m_nShelfLifeSelection < CAppSettings::kShelfLifeProducts)
    ComputeStatistics();
  return 1;
}

int CLogger::DownloadReadings(uint16_t unit, uint32_t flags) {
  // A running logger logs on while it is read, and the library reads its ring as one state
  // of it: when the ring wrote over its oldest readings (or filled) during the read, the
  // trip the handle holds moved on, and when another program restarted the logger, the
  // handle holds the new trip. What the program shows and saves is what the handle holds
  // once the readings are read: when its record differs from the one they were asked
  // with, they are read again from the handle, with its count (and, for another trip, its
  // configuration). Those reads take nothing more from the logger.
  constexpr int kReadsAgain = 3;
  for (int round = 0;; ++round) {
    const uint32_t from = round == 0 ? flags : flags & ~VMAPI_READ_FROM_DEVICE;
    if (ReadEveryChannel(unit, from) == 0) return 0;
    READINGS_INFO held{};
    held.size = READINGS_INFO_SIZE;
    if (GetInfo(nullptr, nullptr, &held, 0, nullptr, nullptr, nullptr, 0) == 0) {
      m_lastError = static_cast<uint32_t>(GetLastError());
      return 0;
    }
    // Start time, interval and channel mask together identify the trip; a difference in one of
    // them means that the configuration is out of date as well.
    const bool sameTrip =
        std::memcmp(&held.startTime, &m_readings.startTime, sizeof held.startTime) == 0 &&
        held.interval == m_readings.interval && held.channelMask == m_readings.channelMask;
    // The first reading's time is compared besides the count, because a full ring keeps its count
    // while its oldest readings are overwritten: 1000 readings stay 1000, but the first one moves
    // on.
    if (sameTrip && held.readingCount == m_readings.readingCount &&
        std::memcmp(&held.firstReadingTime, &m_readings.firstReadingTime,
                    sizeof held.firstReadingTime) == 0) {
      return 1;
    }
    // Rounds 0 to 3 make four reads at most. If the record still differs after the fourth, the
    // readings are dropped, so that none remain beside a record they do not match.
    if (round == kReadsAgain) {
      FreeReadings();
      m_lastError = VMAPI_ERR_CHANGED_WHILE_READ;
      return 0;
    }
    if (!sameTrip) {
      if (ReadConfiguration(from) == 0) return 0;
    } else {
      m_readings = held;
      DeriveLastReadingTime();
    }
    // The newer record may hold no readings, for example after a restart. That is a success with
    // nothing to show.
    if (m_readings.readingCount == 0) {
      FreeReadings();
      return 1;
    }
  }
}

int CLogger::ReadEveryChannel(uint16_t unit, uint32_t flags) {
  FreeReadings();
  const uint32_t count = m_readings.readingCount;
  if (count == 0) return 1;
  // The count comes from the device: it must fit the logger's memory, and a buffer of
  // that many readings must be one the program can address.
  const uint32_t capacity = std::max({m_trip.limitCapacity, m_trip.memoryCapacity, m_info.memoryCapacity});
  // Keeps the byte size of one channel's buffer below 2 GiB. A capacity of 0 means that none of
  // the three fields gives a limit, so only this bound applies.
  constexpr uint32_t kMostReadings = 0x7FFFFFFFu / sizeof(READING_RECORD);
  if (count > kMostReadings || (capacity != 0 && count > capacity)) {
    m_lastError = VMAPI_ERR_INVALID_RESPONSE;
    return 0;
  }
  // A new download makes the analysis cover every reading; the end is exclusive.
  m_analysisFirst = 0;
  m_analysisEnd = static_cast<int32_t>(count);
  const uint16_t sensors = SensorCount();
  m_channelData = new (std::nothrow) CHANNEL_DATA[sensors == 0 ? 1 : sensors];
  if (m_channelData == nullptr) {
    m_lastError = kOutOfMemory;
    return 0;
  }
  // Temperatures come in Celsius and are converted here, so that every display unit
  // rounds the same way.
  const uint16_t asked = unit == kUnitFahrenheit || unit == kUnitKelvin ? kUnitCelsius : unit;
  // Each element is cleared before the first buffer is allocated, so a return from the middle of
  // the download leaves null entries that FreeReadings can pass to free.
  for (uint16_t i = 0; i < (sensors == 0 ? 1 : sensors); ++i) {
    m_channelData[i] = CHANNEL_DATA{};
    m_channelData[i].size = READINGS_REQUEST_KIND2_SIZE64;
    m_channelData[i].unit = asked;
  }
  // Only the logger's own sensors are read, whatever other bits the mask carries.
  for (uint16_t i = 0; i < sensors; ++i) {
    if ((m_readings.channelMask & (1u << i)) == 0) continue;
    CHANNEL_DATA& data = m_channelData[i];
    READING_RECORD* entries = AllocateReadings(count);
    if (entries == nullptr) {
      m_lastError = kOutOfMemory;
      return 0;
    }
    // The buffer is stored before the read, so that it is released with the others when the read
    // fails.
    data.entries = entries;
    // The library's range ends before `last`: every stored reading is asked for.
    if (GetReadingsEx(READING_KIND_TIMED, &data, i, 0, count, flags) == 0) {
      m_lastError = static_cast<uint32_t>(GetLastError());
      return 0;
    }
    // A count above the buffer's size is refused and set to 0, so that no loop over this channel
    // runs past the buffer.
    if (data.count > count) {
      data.count = 0;
      m_lastError = VMAPI_ERR_INVALID_RESPONSE;
      return 0;
    }
    // The record now names the unit the caller wanted. Temperature values are brought into it
    // below: 21.37 Celsius becomes 70.466 and then 70.5 Fahrenheit. Celsius values are left
    // unrounded here.
    data.unit = unit;
    if (unit != kUnitCelsius && m_sensors[i].IsTemperature()) {
      for (uint32_t n = 0; n < data.count; ++n)
        entries[n].value = RoundToDecimals(ConvertTemperatureUnits(entries[n].value, unit, kUnitCelsius), 1);
    }
  }
  return 1;
}

// The number of elements must be worked out as in ReadEveryChannel, with 1 for a logger without
// sensors. A change to the sensor count while readings are held would release too few buffers or
// run past the array.
void CLogger::FreeReadings() {
  if (m_channelData == nullptr) return;
  const uint16_t sensors = SensorCount() == 0 ? 1 : SensorCount();
  for (uint16_t i = 0; i < sensors; ++i) std::free(m_channelData[i].entries);
  delete[] m_channelData;
  m_channelData = nullptr;
}

// Null means no readings or no such sensor. A sensor that was left out of the channel mask still
// yields a record, with null entries and a count of 0, so callers must look at the count.
const CHANNEL_DATA* CLogger::ChannelData(int sensor) const {
  if (m_channelData == nullptr || sensor < 0 || sensor >= SensorCount()) return nullptr;
  return &m_channelData[sensor];
}

// Product type and serial must both match. m_lastError tells a failed read from a different
// device.
int CLogger::VerifySameDevice(uint32_t flags) {
  ABOUT_INFO about{};
  about.size = ABOUT_INFO_SIZE;
  if (GetAboutInfo(&about, flags) == 0) {
    m_lastError = static_cast<uint32_t>(GetLastError());
    return 0;
  }
  if (about.productType == m_info.productType &&
      TextOf(about.serial, sizeof about.serial) == TextOf(m_info.serial, sizeof m_info.serial))
    return 1;
  m_lastError = kDifferentDevice;
  return 0;
}

// ---- programming check ---------------------------------------------------------------

uint32_t CLogger::CheckProgramCompatible(const CLogger* source) {
  // Returns 0 when the source's program fits this logger. The trip settings are only checked here;
  // what is taken over at the end is the sensor channels and perhaps the display record.
  if (source == nullptr || source->m_info.productType != m_info.productType) return kErrConfigurationMismatch;
  if ((m_info.flags & kStatusBatteryGood) == 0 || (m_trip.flags & kTripCannotProgram) != 0) return kTooHot;

  // Every check is made before anything is taken, so that a refusal leaves this logger
  // as it was.
  SENSOR_CHANNEL after[16];
  for (int i = 0; i < 16; ++i) after[i] = m_sensors[i];
  // The sensors are compared slot by slot up to the first slot without a sensor type; later slots
  // keep what this logger has.
  for (int i = 0; i < 16 && m_sensors[i].SensorType != 0; ++i) {
    const SENSOR_RECORD& target = m_sensors[i];
    const SENSOR_RECORD& from = source->m_sensors[i];
    if (from.SensorType != target.SensorType) return kErrConfigurationMismatch;
    const int index = HighestBitIndex(target.SensorType);
    if (index < 16) {
      const SENSOR_UNIT_BLOCK& t = target.Units[index];
      const SENSOR_UNIT_BLOCK& s = from.Units[index];
      // The specification limits count only when the target's block has flag bit 0, while each
      // alarm limit counts only when the source has it switched on. With a scale from -30 to 70,
      // an active low alarm of -35 is refused and one of -30 passes.
      if ((t.Flags & 1) != 0 && (s.SpecLow < t.ScaleLow || s.SpecHigh > t.ScaleHigh))
        return kErrConfigurationMismatch;
      if ((from.AlarmFlags & 0x4) != 0 && s.AlarmLow < t.ScaleLow) return kErrConfigurationMismatch;
      if ((from.AlarmFlags & 0x8) != 0 && s.AlarmHigh > t.ScaleHigh) return kErrConfigurationMismatch;
    }
    if ((from.AlarmOptions == 0) != (target.AlarmOptions == 0)) return kErrConfigurationMismatch;
    after[i] = from;
  }
  // Counted over the combined sensors with the same minimum of 1 as CountEnabledSensors, so that
  // the two numbers can be compared.
  uint16_t enabled = 0;
  const uint16_t count = SensorCount();
  for (int i = 0; i < count; ++i) enabled += (after[i].ChannelFlags & 1) != 0 ? 1 : 0;
  if (enabled == 0 || count == 0) enabled = 1;
  if (source->CountEnabledSensors() != enabled) return kErrConfigurationMismatch;
  const uint32_t interval = source->m_trip.interval;
  if (interval < m_trip.shortestInterval || interval > m_trip.longestInterval) return kErrConfigurationMismatch;
  if ((source->m_trip.optionsSelected & 0x2) != 0 && (m_trip.optionsSupported & 0x2) == 0)
    return kErrConfigurationMismatch;
  // A limit with all bits set is let through without a comparison; other limits must fit this
  // logger's capacity.
  if (source->m_trip.readingLimit != 0xFFFFFFFFu && source->m_trip.readingLimit > m_trip.limitCapacity)
    return kErrConfigurationMismatch;
  // Mode 0 passes only when this logger offers no modes. Otherwise one shared bit is enough: mode
  // 0x08 against offered modes 0x0B gives 0x08 and passes.
  if ((source->m_trip.startMode != 0 || m_trip.startModesSupported != 0) &&
      (source->m_trip.startMode & m_trip.startModesSupported) == 0)
    return kErrConfigurationMismatch;

  // Only the channel part of each sensor is assigned, so the owner and the other fields that
  // SENSOR_RECORD adds stay those of this logger.
  for (int i = 0; i < 16; ++i) static_cast<SENSOR_CHANNEL&>(m_sensors[i]) = after[i];
  if ((CapabilityFlags() & 0x2) != 0 && (source->CapabilityFlags() & 0x2) != 0) m_display = source->m_display;
  return 0;
}

// ---- queries ------------------------------------------------------------------------

uint16_t CLogger::ExtendedU16(size_t offset) const {
  // The record's length varies, so a field that does not lie wholly within its stated size reads
  // as 0, as does a missing record. The bytes are copied because the offset need not be aligned.
  // The other numeric getters follow the same rule.
  if (m_extended == nullptr || offset + 2 > m_extended->size) return 0;
  uint16_t v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(m_extended) + offset, 2);
  return v;
}

uint32_t CLogger::ExtendedU32(size_t offset) const {
  if (m_extended == nullptr || offset + 4 > m_extended->size) return 0;
  uint32_t v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(m_extended) + offset, 4);
  return v;
}

double CLogger::ExtendedF64(size_t offset) const {
  if (m_extended == nullptr || offset + 8 > m_extended->size) return 0.0;
  double v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(m_extended) + offset, 8);
  return v;
}

std::string CLogger::ExtendedText(size_t offset, size_t size) const {
  // Unlike a number, a text that runs over the end of the record is shortened to the part inside
  // it.
  if (m_extended == nullptr || offset >= m_extended->size) return {};
  size = std::min<size_t>(size, m_extended->size - offset);
  return TextOf(reinterpret_cast<const char*>(m_extended) + offset, size);
}

// An offset of 0 in the type's facts means that the type keeps no trip number. A result of 0 is
// therefore ambiguous; HasTripNumber tells whether the type has one.
uint16_t CLogger::GetTripNumber() const {
  const uint16_t at = ProductTypeFacts::Of(m_info.productType).tripNumberAt;
  return at != 0 ? ExtendedU16(at) : 0;
}

int CLogger::HasTripNumber() const {
  return IsLoggerClass() && ProductTypeFacts::Of(m_info.productType).tripNumberAt != 0 ? 1 : 0;
}

int CLogger::IsRemoteStartType() const {
  switch (ProductTypeFacts::Of(m_info.productType).remoteStart) {
    case RemoteStart::kAlways: return 1;
    case RemoteStart::kUnlessModelR:
      // An R anywhere in the model code rules the remote start out, not just one at its end.
      return std::strchr(TextOf(m_info.modelCode, sizeof m_info.modelCode).c_str(), 'R') == nullptr ? 1 : 0;
    default: return 0;
  }
}

void CLogger::ApplyRemoteStartDefaults() {
  if (m_remoteStart == 0 || !IsRemoteStartType()) return;
  // A remote start begins on a fresh battery count: a logger that counts its rated hours
  // is asked to reset its counters when programmed; the others count their use in the
  // battery level word, which starts again from 0.
  if (ProductTypeFacts::Of(m_info.productType).battery == BatteryText::kRatedHoursLeft) {
    constexpr size_t kAt = EXTENDED_INFO_TYPE10_BATTERY_RESET_OFFSET;
    if (m_extended != nullptr && m_extended->size >= kAt + 2) {
      const uint16_t one = 1;
      std::memcpy(reinterpret_cast<uint8_t*>(m_extended) + kAt, &one, 2);
    }
  } else {
    m_info.readyPercent = 0;
  }
}

// Never below 1, even with no sensor enabled. CheckProgramCompatible relies on the same minimum.
uint16_t CLogger::CountEnabledSensors() const {
  const uint16_t count = SensorCount();
  uint16_t enabled = 0;
  for (int i = 0; i < count; ++i) enabled += m_sensors[i].IsEnabled() ? 1 : 0;
  return enabled == 0 || count == 0 ? 1 : enabled;
}

// Compares the unit now shown with the one noted at the read, for enabled sensors only.
int CLogger::HasUnsyncedSensors() const {
  for (int i = 0; i < SensorCount(); ++i) {
    if (m_sensors[i].IsEnabled() && m_sensors[i].DisplayUnit != m_sensors[i].displayUnitAsRead) return 1;
  }
  return 0;
}

// Returns the index of the first entry that covers at least one bit of the mask, not a level
// number; -1 when there is none.
int CLogger::FindPasswordLevel(uint16_t mask) const {
  for (int i = 0; m_passwords != nullptr && i < m_passwordCount; ++i) {
    if ((m_passwords[i].levelsCovered & mask) != 0) return i;
  }
  return -1;
}

// The enabled sensors share the memory, so their sample sizes add up: a resolution of 8 with a
// memory capacity of 32768 and two sensors of 8 bits gives 8 * 32768 / 16 = 16384. The product is
// formed in 64 bits so that it cannot overflow, and 0 bits returns early instead of dividing by 0.
uint32_t CLogger::GetReadingCapacity() const {
  uint32_t bits = 0;
  for (int i = 0; i < SensorCount(); ++i) {
    if (m_sensors[i].IsEnabled()) bits += m_sensors[i].BitsPerSample;
  }
  if (bits == 0) return 0;
  return static_cast<uint32_t>(uint64_t{m_info.resolution} * m_info.memoryCapacity / bits);
}

int CLogger::IsLoggerClass() const { return ProductTypeFacts::Of(DeviceClass()).kind == DeviceKind::kLogger ? 1 : 0; }

int CLogger::IsReaderClass() const { return ProductTypeFacts::Of(DeviceClass()).kind == DeviceKind::kReader ? 1 : 0; }

std::string CLogger::GetIdentityText() const {
  if (ProductTypeFacts::Of(m_info.productType).instrumentId == InstrumentId::kNone) return {};
  return ExtendedText(EXTENDED_INFO_TYPE4_INSTRUMENT_OFFSET, EXTENDED_INFO_TYPE4_INSTRUMENT_LENGTH);
}

// The instrument's identity takes precedence over the serial number where the type has one and it
// is filled in.
std::string CLogger::GetSerialNumberText() const {
  std::string identity = GetIdentityText();
  return !identity.empty() ? identity : TextOf(m_info.serial, sizeof m_info.serial);
}

// `minutes` is the bias of the zone the time is wanted in. With zoneMinutes_ at 0 and a bias of
// -60, a reading recorded at 8:00 comes out as 9:00. Times recorded as local are not shifted.
CSysTime CLogger::GetFirstReadingTime(int32_t minutes) const {
  CSysTime t(m_readings.firstReadingTime);
  t.wDayOfWeek = 0;
  if ((m_info.flags & kStatusTimesLocal) == 0) t.AddMinutes(zoneMinutes_ - minutes);
  return t;
}

CSysTime CLogger::GetLocalFirstReadingTime() const {
  return GetFirstReadingTime((m_info.flags & kStatusTimesLocal) != 0 ? 0 : UtcBiasMinutes());
}

CSysTime CLogger::GetProgrammedStartTime() const {
  CSysTime t(m_trip.startTime);
  if ((m_info.flags & kStatusTimesLocal) == 0) t.AddMinutes(zoneMinutes_ - UtcBiasMinutes());
  return t;
}

CSysTime CLogger::GetLocalLastReadingTime() const {
  CSysTime t = m_lastReadingTime;
  t.wDayOfWeek = 0;
  if ((m_info.flags & kStatusTimesLocal) == 0) t.AddMinutes(zoneMinutes_ - UtcBiasMinutes());
  return t;
}

// The text is kept in both languages and built again when either language setting changes;
// `display` only picks one of the two. Daylight is passed as 1 or 0 when the logger's flag is
// valid, else as -1.
std::string CLogger::GetTimeZoneName(bool display) {
  CAppSettings* settings = GetAppSettings();
  const int16_t displayId = settings != nullptr ? static_cast<int16_t>(settings->m_wDisplayLanguage) : 0;
  const int16_t printId = settings != nullptr ? static_cast<int16_t>(settings->m_wPrintLanguage) : 0;
  if (zoneCache_[0] != displayId || zoneCache_[1] != printId) {
    zoneCache_[0] = displayId;
    zoneCache_[1] = printId;
    if ((m_info.flags & kStatusTimesLocal) != 0) {
      zoneText_.LoadString(8238);
    } else {
      const int daylight = (m_info.flags & kStatusDaylightValid) != 0
                               ? ((m_info.flags & kStatusDaylight) != 0 ? 1 : 0)
                               : -1;
      GetTimeZoneOffsetText(zoneText_, zoneIndex_, daylight);
    }
  }
  return zoneText_.Get(display);
}

void CLogger::SetCustomText(int field, const std::string& text) {
  if (field != 0 && field != 1) return;
  char* target = field == 0 ? CustomData().text0 : CustomData().text1;
  const size_t size = field == 0 ? sizeof CustomData().text0 : sizeof CustomData().text1;
  const std::string old = TextOf(target, size);
  // An unchanged text must not mark the logger as modified.
  if (old == text) return;
  // Clearing the whole field and copying at most size - 1 bytes keeps a terminator at the end.
  std::memset(target, 0, size);
  std::memcpy(target, text.data(), std::min(text.size(), size - 1));
  SetModified(true);
}

std::string CLogger::GetCustomText(int field) {
  if (field == 0) return TextOf(CustomData().text0, sizeof CustomData().text0);
  if (field == 1) return TextOf(CustomData().text1, sizeof CustomData().text1);
  return {};
}

// Fails with an empty name when the product type or the serial number is missing, even if the
// logger has an identity text.
bool CLogger::GetDefaultFileName(std::string& out) const {
  out.clear();
  const std::string serial = TextOf(m_info.serial, sizeof m_info.serial);
  if (m_info.productType == 0 || serial.empty()) return false;
  const ProductTypeFacts& facts = ProductTypeFacts::Of(m_info.productType);
  // A type without files of its own proposes the common data file.
  const std::string extension = std::string(".") + (facts.fileExtension != nullptr ? facts.fileExtension : "lcf");
  char trip[16] = "";
  switch (facts.fileNaming) {
    case FileNaming::kSerialAndTrip:
      // Trip 7 of serial "123" gives "123-0007" and the extension. Without the extended record the
      // trip part is left out, so no false number 0 appears.
      if (m_extended != nullptr) std::snprintf(trip, sizeof trip, "-%04hu", GetTripNumber());
      out = serial + trip + extension;
      break;
    case FileNaming::kIdentityAndDate: {
      std::string identity = GetIdentityText();
      const CSysTime last = GetLocalLastReadingTime();
      char date[16];
      // The remainders bound each number's width, so the blank, eight digits and the terminator
      // fit the buffer: 9 March 2024 gives " 20240309".
      std::snprintf(date, sizeof date, " %04u%02u%02u", last.wYear % 10000u, last.wMonth % 100u,
                    last.wDay % 100u);
      out = (identity.empty() ? serial : identity) + date + extension;
      break;
    }
    default:
      out = serial + extension;
      break;
  }
  // Applied to the finished name, because serial and identity are texts from the device.
  out = SafeFileNamePart(out);
  return true;
}

// The first matching state wins: an overheated logger shows that even when it is also programmed.
// A logger in none of these states, and any other device, is judged by its battery flag alone.
uint32_t GetDeviceOverlayMask(const CLogger& logger) {
  if (logger.IsLoggerClass()) {
    if ((logger.StatusFlags() & CLogger::kStatusOverheated) != 0) return 0x200;
    if ((logger.TripState() & CLogger::kTripCannotProgram) != 0) return 0x100;
    if ((logger.TripState() & CLogger::kTripProgrammed) != 0) return 0x300;
  }
  return (logger.StatusFlags() & CLogger::kStatusBatteryGood) != 0 ? 0 : 0x200;
}

// ---- lifetime -----------------------------------------------------------------------

void CLogger::AddRef() {
  plat::NamedMutexLock lock(LoggerLock());
  ++useCount_;
}

// Returns 0 when this call gave the logger up for destruction, and the caller must not touch it
// afterwards; 1 means it lives on. Reaching a count of 0 is not enough: a close must have been
// requested too.
int CLogger::Release() {
  plat::NamedMutexLock lock(LoggerLock());
  if (useCount_ > 0) --useCount_;
  if (useCount_ != 0 || !CloseRequested()) return 1;
  // Removal from the list and the test of the count happen under one lock, so no one can find the
  // logger in the list and add a reference in between. The lock is released before the object
  // goes.
  GetLoggerList().Remove(this);
  lock.Unlock();
  Destroy();
  return 0;
}

void CLogger::AttachDocument() {
  plat::NamedMutexLock lock(LoggerLock());
  // Only the first document enters the logger in the list; the others just raise the count.
  if (documentCount_ == 0) GetLoggerList().AddUnique(this);
  ++documentCount_;
  // A document now shows the logger: its last document closes it (Retire), not the
  // release of a wizard's or thread's reference that asked for a close earlier.
  closeFlags_ = static_cast<uint16_t>(closeFlags_ & ~1);
}

void CLogger::DetachDocument(bool closeWhenUnused) {
  plat::NamedMutexLock lock(LoggerLock());
  if (documentCount_ > 0) --documentCount_;
  if (documentCount_ != 0 || !closeWhenUnused) return;
  // Retire takes the lock itself, so it is released here first.
  lock.Unlock();
  Retire();
}

void CLogger::Retire() {
  {
    plat::NamedMutexLock lock(LoggerLock());
    // With a main window the logger leaves the list at once, even if references keep the object
    // alive for a while. The block ends the lock before CloseWhenUnused takes it again.
    if (fw::AfxGetApp() != nullptr && fw::AfxGetApp()->m_pMainWnd != nullptr) GetLoggerList().Remove(this);
  }
  CloseWhenUnused();
}

// While references remain, the wish to close is only noted, and the Release that drops the last
// one carries it out. Otherwise the logger is destroyed now, so the caller must not use it after
// this call.
void CLogger::CloseWhenUnused() {
  plat::NamedMutexLock lock(LoggerLock());
  if (useCount_ != 0) {
    closeFlags_ |= 1;
    return;
  }
  GetLoggerList().Remove(this);
  lock.Unlock();
  Destroy();
}

void CLogger::Destroy() {
  // Widgets and documents may still look at the logger during this turn of the GUI's
  // event loop: a worker that lets go last leaves the deletion to the GUI thread.
  QCoreApplication* app = QCoreApplication::instance();
  // The object is deleted right here when there is no application, when this already is the GUI
  // thread, or when the deletion could not be posted, so that it does not leak in those cases.
  if (app == nullptr || QThread::currentThread() == app->thread() || !fw::PostToGuiThread([this] { delete this; }))
    delete this;
}
