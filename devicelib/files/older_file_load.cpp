/*
 * Converts values of the older data files and carries them into a device object. A reader calls
 * Prepare first, since the channel records exist only after it succeeds, then fills the records,
 * marks channels enabled and calls Program; StoreOlderReadings follows. A channel's kind must be
 * in its record before Enable looks for a humidity partner. The time conversions have no failure
 * result: a count they cannot convert gives a zero time, and a shift that does not fit leaves the
 * time unchanged.
 */
#include "devicelib/files/older_file_load.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "devicelib/base/api_records.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/channels/sensor_channel.h"
#include "devicelib/device/device.h"
#include "devicelib/locale/calendar.h"
#include "devicelib/locale/report_texts.h"
#include "devicelib/loggers/family134/channel_set.h"
#include "devicelib/product/capabilities.h"
#include "devicelib/product/product_factories.h"
#include "devicelib/product/product_model.h"
#include "platform/clock.h"

namespace {

constexpr int64_t kLoggerClockAhead = 8 * 3600;
constexpr uint16_t kFirstYear = 1600;

}  // namespace

plat::SYSTEMTIME SecondsSince1970(int64_t seconds) {
  plat::SYSTEMTIME time{};
  if (!SetSystemTimeFromSeconds(time, seconds, 1970)) time = plat::SYSTEMTIME{};
  return time;
}

plat::SYSTEMTIME OlderFileTime(uint32_t seconds) {
  // Widened before the subtraction, so a count under 28800 goes negative instead of wrapping to a
  // date some 136 years later. A count of 28800 gives 0, midnight of 1 January 1970.
  return SecondsSince1970(static_cast<int64_t>(seconds) - kLoggerClockAhead);
}

plat::SYSTEMTIME TimeOfFields(const uint16_t (&fields)[6]) {
  plat::SYSTEMTIME time{};
  time.wYear = fields[0];
  time.wMonth = fields[1];
  time.wDay = fields[2];
  time.wHour = fields[3];
  time.wMinute = fields[4];
  time.wSecond = fields[5];
  return time;
}

plat::SYSTEMTIME ShiftedTime(const plat::SYSTEMTIME& time, int64_t seconds) {
  if (time.wYear < kFirstYear || time.wMonth < 1 || time.wMonth > 12) return time;
  const uint32_t minutes = MinutesSinceYear(time, kFirstYear);
  if (minutes == UINT32_MAX) return time;
  // The sum needs 64 bits: 1600 to 1990 is about 205 million minutes, over 12 billion seconds. A
  // shift of -45 turns 10:00:30 into 09:59:45. Milliseconds take no part and are put back below.
  const int64_t total = static_cast<int64_t>(minutes) * 60 + time.wSecond + seconds;
  plat::SYSTEMTIME out{};
  if (total < 0 || !SetSystemTimeFromSeconds(out, total, kFirstYear)) return time;
  out.wMilliseconds = time.wMilliseconds;
  return out;
}

std::string CountedText(const uint8_t* field, size_t capacity) {
  // With a capacity of 8, a length byte of 200 is cut to 8. The field must have capacity + 1
  // readable bytes, the length byte included.
  const size_t length = std::min<size_t>(field[0], capacity);
  const char* text = reinterpret_cast<const char*>(field + 1);
  return std::string(text, strnlen(text, length));
}

void CopyText(char* field, size_t size, const std::string& text) {
  // Without this return, size - 1 would wrap to the largest size_t. With size 4, "abcdef" is
  // stored as "abc" and a NUL; bytes after the NUL keep their old content.
  if (size == 0) return;
  const size_t n = std::min(text.size(), size - 1);
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
}

uint32_t IntervalUnitSeconds(uint8_t code, uint8_t minutes) {
  if (code == minutes) return 60;
  // The sum is an int, so a minutes code of 255 cannot wrap round to code 0. With minutes = 2,
  // codes 3 and 4 give 3600 and 86400, and code 0 gives 1.
  if (code == minutes + 1) return 3600;
  if (code == minutes + 2) return 86400;
  return 1;
}

std::vector<uint8_t> OlderCustomData(const std::string& first, const std::string& second) {
  // The size lies at byte 0, the version at 4, the first text at 6 and the second at 262, which
  // ends at 518. The buffer starts zeroed, so the space after each text is zero.
  std::vector<uint8_t> data(kOlderCustomDataSize, 0);
  const uint32_t size = kOlderCustomDataSize;
  std::memcpy(data.data(), &size, sizeof size);
  const uint16_t version = kOlderCustomDataVersion;
  std::memcpy(data.data() + 4, &version, sizeof version);
  CopyText(reinterpret_cast<char*>(data.data() + 6), kOlderCustomTextBytes, first);
  CopyText(reinterpret_cast<char*>(data.data() + 6 + kOlderCustomTextBytes), kOlderCustomTextBytes,
           second);
  return data;
}

std::string LabelledText(int id, const std::string& value) {
  // Starts empty, so a text the call does not supply leaves the value alone, without a leading
  // blank.
  char label[128] = "";
  GetLibraryText(id, label, sizeof label, 0);
  std::string text(label);
  if (!text.empty()) text += ' ';
  return text + value;
}

uint16_t UnitOfText(const char* text, uint32_t language) {
  static constexpr struct {
    int id;
    uint16_t unit;
  } kUnits[] = {{kTextCelsius, kUnitCelsius}, {kTextFahrenheit, kUnitFahrenheit},
                {kTextKelvin, kUnitKelvin}};
  for (const auto& row : kUnits) {
    char name[16] = "";
    GetLibraryText(row.id, name, sizeof name, language);
    if (std::strcmp(text, name) == 0) return row.unit;
  }
  return 0;
}

MEASUREMENT_BLOCK& UnitBlock(CHANNEL_RECORD& record, uint16_t k) {
  return record.blocks[std::min<uint16_t>(k, MEASUREMENT_BLOCK_COUNT - 1)];
}

// ---- the records ----

COlderFileRecords::COlderFileRecords() = default;
COlderFileRecords::~COlderFileRecords() = default;

bool COlderFileRecords::Prepare(CConnection* connection, uint32_t productType, uint16_t decimals,
                                uint16_t unit) {
  general = GENERAL_INFO{};
  general.size = GENERAL_INFO_SIZE;
  logging = LOGGING_INFO{};
  logging.size = LOGGING_INFO_SIZE;
  readings = READINGS_INFO{};
  readings.size = READINGS_INFO_SIZE;
  EXTENDED_INFO* extended = nullptr;
  if (!AllocExtendedInfo(connection, &extended, productType)) return false;
  extended_.reset(extended);
  // The trailing parentheses zero the records, which Enable relies on when it only adds flag bits.
  // After a failure here the records are null, and Channel and TakeKinds must not be called.
  channels_.reset(new (std::nothrow) CHANNEL_RECORD[kOlderChannelRecords]());
  if (channels_ == nullptr) {
    SetError(connection, VMAPI_ERR_OUT_OF_MEMORY, kOlderChannelRecords * CHANNEL_RECORD_SIZE,
             nullptr);
    return false;
  }
  for (uint16_t i = 0; i < kOlderChannelRecords; ++i) {
    CHANNEL_RECORD& record = channels_[i];
    record.size = CHANNEL_RECORD_SIZE;
    record.decimals = decimals;
    for (MEASUREMENT_BLOCK& block : record.blocks) block.unit = unit;
  }
  return true;
}

void COlderFileRecords::PutLabel(size_t j, const std::string& text, size_t width) {
  constexpr size_t kLabels = 24;
  constexpr size_t kLabelEntry = 132;
  // Label 2 starts at 24 + 132 * 2 = 288. A label that would pass the end of the record is dropped
  // silently, as is one for a type without a record.
  const size_t at = kLabels + kLabelEntry * j;
  if (extended_ == nullptr || at + width > extended_->size) return;
  CopyText(reinterpret_cast<char*>(Extended() + at), width, text);
}

// For a humidity channel 3 with partner set, bits 3 and 2 are added, so the mask gains 0x0C. An
// index of 16 or more is ignored.
void COlderFileRecords::Enable(uint16_t index, bool partner) {
  if (index >= kOlderChannelRecords) return;
  channels_[index].flags |= CHANNEL_FLAG_ENABLED;
  readings.channelMask |= 1u << index;
  // A humidity sensor is read with the temperature of the channel before it; the first
  // channel has no partner to mark.
  if (partner && channels_[index].kindSelected == kChannelHumidity && index > 0) {
    channels_[index - 1].flags |= CHANNEL_FLAG_ENABLED;
    readings.channelMask |= 1u << (index - 1);
  }
}

// Unlike in Enable, the index is not checked here and must be below 16. Kind mask 2 has lowest bit
// 1, so the display unit goes into block 1, while the other blocks keep the unit Prepare gave
// them.
uint16_t COlderFileRecords::TakeKinds(uint16_t index, const CSensorChannel& channel) {
  CHANNEL_RECORD& record = channels_[index];
  record.kindSelected = channel.GetKind();
  record.kindsSupported = channel.GetKindMask();
  const uint16_t k = LowestBitIndex(record.kindSelected);
  UnitBlock(record, k).unit = channel.GetDisplayUnit();
  return k;
}

bool COlderFileRecords::Program(CDevice& device) {
  // The request holds pointers into this object, so the records must stay in place until SetInfo
  // returns.
  INFO_REQUEST request{};
  request.general = &general;
  request.logging = &logging;
  request.readingsInfo = &readings;
  request.channels = channels_.get();
  request.channelCount = kOlderChannelRecords;
  request.extended = extended_.get();
  return device.SetInfo(&request, ReadSource::kDevice) != 0;
}

// ---- the device ----

std::unique_ptr<CDevice> MakeOlderFileDevice(CConnection* connection, uint32_t productType) {
  std::unique_ptr<CDevice> device(CreateDeviceObject(connection, productType));
  if (device == nullptr) {
    SetError(connection, VMAPI_ERR_NO_DEVICE, 0, nullptr);
    return nullptr;
  }
  // The model is attempted only once the family exists. If either fails, the unique_ptr deletes
  // the device.
  if (!device->CreateProductFamily() || !device->CreateProductModel()) return nullptr;
  return device;
}

bool ModelAcceptsFirmware(CConnection* connection, uint32_t productType, uint16_t major,
                          uint16_t minor, uint16_t subCode) {
  std::unique_ptr<CProductModel> model(CreateProductModel(connection, productType));
  if (model == nullptr) {
    SetError(connection, VMAPI_ERR_NO_DEVICE, 0, nullptr);
    return false;
  }
  model->SetVersion(major, minor);
  model->SetSubCode(subCode);
  return model->CheckFirmwareVersion(0);
}

bool SetModelVersions(CDevice& device, uint16_t major, uint16_t minor, uint16_t subCode,
                      uint16_t secondMajor, uint16_t secondMinor) {
  CProductModel* model = device.Model();
  if (model == nullptr) return false;
  model->SetVersion(major, minor);
  model->SetSubCode(subCode);
  model->Secondary().SetVersion(secondMajor, secondMinor);
  model->Secondary().SetSubCode(0);
  // The check comes last because it has to see the versions set above. They stay in the model when
  // it fails.
  return model->CheckFirmwareVersion(0);
}

uint16_t ModelBaseYear(const CDevice& device, uint32_t code) {
  uint16_t year = 0;
  const CProductModel* model = device.Model();
  if (model == nullptr || !model->GetCapability(code, &year) || year == 0) return kOlderBaseYear;
  return year;
}

// An all-zero time passes the check and is handed on; only other times have to be valid.
void SetClockReference(CDevice& device, const plat::SYSTEMTIME& time) {
  // The model keeps its reference in the images a save writes: one that is no calendar
  // time would make the saved file unreadable, so it is not given.
  if (time != plat::SYSTEMTIME{} && !plat::IsValidSystemTime(time)) return;
  if (device.Model() != nullptr) device.Model()->SetCapability(kCapClockReference, &time);
}

void SetChannelSetYear(CDevice& device, uint16_t year) {
  if (auto* set = dynamic_cast<CChannelSetFamily134*>(device.ChannelSet())) set->SetClockYear(year);
}

CalibrationSeries OlderSeries(int32_t referenceTenths, uint16_t count, const int32_t* valuesTenths,
                              const uint8_t* codes) {
  // Points past the count stay zero. A count of 20 is cut to 13, and both arrays must hold as many
  // entries as the cut count. A value of 253 becomes 25.3.
  CalibrationSeries series{};
  series.temperature = referenceTenths * 0.1;
  series.pointCount = std::min<uint16_t>(count, kOlderMaxPoints);
  for (uint16_t j = 0; j < series.pointCount; ++j) {
    series.points[j].humidity = valuesTenths[j] * 0.1;
    series.points[j].code = codes[j];
  }
  return series;
}

void PutCalibrationTime(CTableChannel& channel, const plat::SYSTEMTIME& time) {
  uint8_t record[kCalibrationRecordSize] = {};
  std::memcpy(record, &time, sizeof time);
  channel.SetCalibrationRecord(record);
}

bool StoreOlderReadings(CDevice& device, const std::vector<uint8_t>& bytes, uint32_t start) {
  if (bytes.empty()) return true;
  // The length is passed in bits: 100 bytes go as 800.
  return device.SetReadingArea(bytes.data(), start, static_cast<uint32_t>(bytes.size()) * 8) != 0;
}
