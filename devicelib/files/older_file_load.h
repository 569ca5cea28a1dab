// What the readers of the older read-only data files share. Each of those files holds one
// downloaded logger. Its reader makes a device of the logger's product type, fills the
// records of one information request from the file, hands them to the device's SetInfo
// (which, on a device loaded from a file, stores the encoded settings in its memory
// images instead of sending them) and stores the readings into the images last, so that
// the device answers like one read from the logger.
//
// The readers never trust a count, length or offset of the file: a count beyond what its
// field or record holds is refused as a damaged file, a counted text longer than its field
// is cut to it, and every length is computed in 64 bits and checked against the bytes the
// file still holds before anything is allocated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "devicelib/channels/table_channel.h"
#include "platform/systemtime.h"
#include "vmapi.h"

class CDataFile;
class CDevice;
class CSensorChannel;

// The channel records an information request of these readers names.
inline constexpr uint16_t kOlderChannelRecords = 16;
// The custom data these readers give a device: u32 size, u16 version, two 256-byte texts.
inline constexpr uint32_t kOlderCustomDataSize = 518;
inline constexpr uint16_t kOlderCustomDataVersion = 2;
inline constexpr size_t kOlderCustomTextBytes = 256;
// Report texts the readers use.
inline constexpr int kTextDescriptionLabel = 46;  // "Descr."
inline constexpr int kTextTripLabel = 47;         // "Trip No."
inline constexpr int kTextCelsius = 39;
inline constexpr int kTextFahrenheit = 40;
inline constexpr int kTextKelvin = 43;
// The clock base year of the loggers of these files when their model gives none.
inline constexpr uint16_t kOlderBaseYear = 1990;
// What a calibration of these files holds at most: series, and points of a series.
inline constexpr uint32_t kOlderMaxSeries = 10;
inline constexpr uint32_t kOlderMaxPoints = 13;

// Times of these files are seconds since 1 January 1970 that the loggers counted eight
// hours ahead of UTC: the SYSTEMTIME of such a count, the eight hours taken off.
plat::SYSTEMTIME OlderFileTime(uint32_t seconds);
// The SYSTEMTIME of seconds since 1 January 1970 as they are (all zero when out of range).
plat::SYSTEMTIME SecondsSince1970(int64_t seconds);
// The SYSTEMTIME of six stored values: year, month, day, hour, minute, second (the day of
// the week and the milliseconds 0); nothing is checked.
plat::SYSTEMTIME TimeOfFields(const uint16_t (&fields)[6]);
// time plus seconds (negative: earlier); the time unchanged when the result does not fit.
plat::SYSTEMTIME ShiftedTime(const plat::SYSTEMTIME& time, int64_t seconds);

// A text stored as a length byte and at most `capacity` characters: the length is cut to
// the field, the text ends at its first NUL.
std::string CountedText(const uint8_t* field, size_t capacity);
// Copies text into a fixed field of `size` bytes: at most size - 1 characters and a NUL.
void CopyText(char* field, size_t size, const std::string& text);
// The seconds of an interval unit code: `minutes` is the code of minutes and the two codes
// after it are hours and days; any other code counts as seconds.
uint32_t IntervalUnitSeconds(uint8_t code, uint8_t minutes);

// The custom data the readers give a device: the two texts, each cut to 255 characters.
std::vector<uint8_t> OlderCustomData(const std::string& first, const std::string& second);
// Report text `id` in the library's default language, a blank when that text is not
// empty, then value.
std::string LabelledText(int id, const std::string& value);

// The display unit a unit text names: 1, 2 or 8 when it equals report text 39, 40 or 43
// of the language (tried in that order), else 0.
uint16_t UnitOfText(const char* text, uint32_t language);

// What these files call a channel's sub-kind is the product type's own code for the input
// the channel serves: the channel's kind code (CSensorChannel::SetKindCode).

// The unit block k of a channel record: its measurement block from the unit word on. The
// readers' offsets into it name these fields: 18 the low limit, 26 the high limit, 34 the
// step (alarm C), 58 and 66 the D range, 74 the low and 82 the high threshold.
MEASUREMENT_BLOCK& UnitBlock(CHANNEL_RECORD& record, uint16_t k);

// The records of the one information request a reader fills, and the call that stores
// them into the device.
class COlderFileRecords {
 public:
  COlderFileRecords();
  ~COlderFileRecords();
  COlderFileRecords(const COlderFileRecords&) = delete;
  COlderFileRecords& operator=(const COlderFileRecords&) = delete;

  // Clears and sizes every record, makes the product type's own record (AllocExtendedInfo)
  // and 16 channel records whose decimals field is `decimals` and the unit word of every
  // unit block `unit`. False with VMAPI_ERR_OUT_OF_MEMORY recorded on connection.
  bool Prepare(CConnection* connection, uint32_t productType, uint16_t decimals, uint16_t unit);

  CHANNEL_RECORD& Channel(uint16_t index) { return channels_[index]; }
  // The product type's own record, addressed by byte offset; null when the type has none.
  uint8_t* Extended() { return reinterpret_cast<uint8_t*>(extended_.get()); }
  uint32_t ExtendedSize() const { return extended_ ? extended_->size : 0; }
  template <typename T>
  void PutExtended(size_t offset, T value);
  // Label j of the type-2 record (its entries of 132 bytes from byte 24): the text in its
  // first `width` bytes, ended with a NUL.
  void PutLabel(size_t j, const std::string& text, size_t width);

  // Marks channel index enabled: its record's flag and its bit in the readings record's
  // mask. With partner, an enabled humidity channel (unit mask 2) also enables the channel
  // before it, its temperature partner; the first channel has none before it.
  void Enable(uint16_t index, bool partner);
  // Takes the channel's unit mask and sensor kind into its record and its display unit
  // into the unit word of unit block k (the lowest set bit of the unit mask); returns k.
  uint16_t TakeKinds(uint16_t index, const CSensorChannel& channel);

  // Hands the records to the device's SetInfo (flag 1). False with the device's error.
  bool Program(CDevice& device);

  GENERAL_INFO general{};
  LOGGING_INFO logging{};
  READINGS_INFO readings{};

 private:
  std::unique_ptr<EXTENDED_INFO, void (*)(void*)> extended_{nullptr, std::free};
  std::unique_ptr<CHANNEL_RECORD[]> channels_;
};

template <typename T>
void COlderFileRecords::PutExtended(size_t offset, T value) {
  if (extended_ == nullptr || offset + sizeof(T) > extended_->size) return;
  std::memcpy(Extended() + offset, &value, sizeof(T));
}

// A device of the product type working for connection, with its family and model made.
// VMAPI_ERR_NO_DEVICE when the type has no device; false when its family or model cannot
// be made (their error stays).
std::unique_ptr<CDevice> MakeOlderFileDevice(CConnection* connection, uint32_t productType);
// True when a model of the product type with these versions passes its firmware check. A
// type without a model records VMAPI_ERR_NO_DEVICE; a refusal leaves the model's error.
bool ModelAcceptsFirmware(CConnection* connection, uint32_t productType, uint16_t major,
                          uint16_t minor, uint16_t subCode);
// Gives the device's model its firmware version and its secondary (hardware or
// initialisation) version, and runs the firmware check.
bool SetModelVersions(CDevice& device, uint16_t major, uint16_t minor, uint16_t subCode,
                      uint16_t secondMajor, uint16_t secondMinor);
// The clock base year the device's model answers to the capability code, else
// kOlderBaseYear.
uint16_t ModelBaseYear(const CDevice& device, uint32_t code);
// Gives the model its clock reference, when it is a calendar time.
void SetClockReference(CDevice& device, const plat::SYSTEMTIME& time);
// The clock year of the channel set of types 1 and 3 (other sets keep none).
void SetChannelSetYear(CDevice& device, uint16_t year);

// A calibration series from a reference and points in tenths. Only the first
// min(count, kOlderMaxPoints) points are taken.
CalibrationSeries OlderSeries(int32_t referenceTenths, uint16_t count, const int32_t* valuesTenths,
                              const uint8_t* codes);
// The channel's calibration record: time in its first 16 bytes, the rest zero.
void PutCalibrationTime(CTableChannel& channel, const plat::SYSTEMTIME& time);

// Stores the readings of a file into the device's images: the reading area starts at
// `start` and holds the bytes (SetReadingArea). True without bytes.
bool StoreOlderReadings(CDevice& device, const std::vector<uint8_t>& bytes, uint32_t start);
