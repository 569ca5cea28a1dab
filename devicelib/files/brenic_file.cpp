#include "devicelib/files/brenic_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "devicelib/base/api_records.h"
#include "devicelib/base/byte_order.h"
#include "devicelib/channels/sensor_channel.h"
#include "devicelib/channels/table_channel.h"
#include "devicelib/channels/units.h"
#include "devicelib/device/device.h"
#include "devicelib/files/file_types.h"
#include "devicelib/files/older_file_load.h"
#include "devicelib/product/channel_set.h"

namespace {

constexpr uint32_t kProductType = 2;
constexpr size_t kHeaderBytes = 11;
constexpr uint32_t kChannels = 4;
constexpr size_t kCountedText = 20;
// The type's reading memory: the readings of a file cannot be more.
constexpr uint64_t kReadingMemory = 30000;

// The 183-byte block from offset 11, by block offset (file offset - 11).
constexpr size_t kBlockBytes = 183;
constexpr size_t At(size_t fileOffset) { return fileOffset - kHeaderBytes; }
constexpr size_t kPresent = At(11);
constexpr size_t kEnabled = At(15);
constexpr size_t kHumidity = At(19);
constexpr size_t kStart = At(23);
constexpr size_t kLast = At(35);
constexpr size_t kSetBytes = At(47);
constexpr size_t kIntervalCount = At(48);
constexpr size_t kIntervalUnit = At(49);
constexpr size_t kTexts = At(50);  // description and texts 2 to 4, 21 bytes each
constexpr size_t kEntries = At(134);
constexpr size_t kUnitFlag = At(166);
constexpr size_t kSerial = At(169);
constexpr size_t kText5 = At(173);
// Versions 2.48 in the newer layout have this many unused bytes after the block.
constexpr size_t kNewer248Extra = 11;
// A version-252 file shorter than this holds no settings.
constexpr uint64_t kShortest = 200;
constexpr uint64_t kShortest252 = 221;

// The humidity calibration block.
constexpr size_t kCalibrationBytes = 673;
constexpr size_t kSeriesBytes = 66;

// The tables of the channel entries, by resolution index and by kind code.
constexpr uint8_t kCodeScales[] = {3, 2, 0xFC, 0xFB, 0xFA, 0xF9, 0xF8, 0xF7, 0xF6, 0xF5, 0};
constexpr uint8_t kSubKinds[] = {0x00, 0x10, 0x11, 0x13, 0x12, 0x18, 0x10};

uint32_t UnitSeconds(uint8_t code) {
  switch (code) {
    case 2: case 'M': case 'm': return 60;
    case 3: case 'H': case 'h': return 3600;
    case 4: case 'D': case 'J': case 'T': case 'd': case 'j': case 't': return 86400;
    default: return 1;
  }
}

// A version-248 file in its newer layout holds the fields of the table where the table
// places them: four humidity flags (0 or 1) and four text lengths of at most 20
// characters. In the older layout the start time lies where the humidity flags of slots
// 1 to 3 lie in the newer one, and a year's bytes are never all below 2.
bool IsNewer248(const uint8_t* block) {
  for (uint32_t slot = 0; slot < kChannels; ++slot) {
    if (block[kHumidity + slot] >= 2) return false;
  }
  for (size_t j = 0; j < 4; ++j) {
    if (block[kTexts + 21 * j] > kCountedText) return false;
  }
  return true;
}

// The older 2.48 layout is the newer one for three channel slots: three bytes each of
// present, enabled and humidity flags, the start and last-reading times right after them
// and three unused bytes before the bytes per reading set; three channel entries, then
// the temperature unit flag, two unused bytes and the serial parts, and eight unused bytes
// before text 5. Everything else lies where it lies in the newer layout. The block is
// turned into the newer layout with every field kept; slot 3 has no channel.
void SettleOlder248(uint8_t* block) {
  uint8_t before[kBlockBytes];
  std::memcpy(before, block, sizeof before);
  struct Move {
    size_t from;
    size_t to;
    size_t n;
  };
  static constexpr size_t kOlderSlots = 3;
  static constexpr size_t kOlderEntries = kEntries + 8 * kOlderSlots;
  static constexpr Move kMoves[] = {
      {kPresent + kOlderSlots, kEnabled, kOlderSlots},       // enabled flags
      {kPresent + 2 * kOlderSlots, kHumidity, kOlderSlots},  // humidity flags
      {kPresent + 3 * kOlderSlots, kStart, 24},               // start and last-reading times
      {kOlderEntries, kUnitFlag, 7},                          // unit flag, unused, serial parts
  };
  for (const Move& m : kMoves) std::memcpy(block + m.to, before + m.from, m.n);
  for (const size_t slot3 : {kPresent + 3, kEnabled + 3, kHumidity + 3}) block[slot3] = 0;
  std::memset(block + kOlderEntries, 0, 8);
}

}  // namespace

CBrenicFile::CBrenicFile(CConnection* owner, const FILE_SAVE_INFO* settings)
    : COlderDataFile(owner, settings) {}

CBrenicFile::~CBrenicFile() = default;

uint32_t CBrenicFile::GetTypeCode() const { return kFileTypeBrenic; }

plat::SYSTEMTIME& CBrenicFile::MakeSystemTime(plat::SYSTEMTIME& out, uint16_t year, uint16_t month,
                                              uint16_t day, uint16_t hour, uint16_t minute,
                                              uint16_t second, uint16_t milliseconds) {
  out.wYear = year;
  out.wMonth = month;
  out.wDayOfWeek = 0;
  out.wDay = day;
  out.wHour = hour;
  out.wMinute = minute;
  out.wSecond = second;
  out.wMilliseconds = milliseconds;
  return out;
}

bool CBrenicFile::CheckHeader() {
  uint64_t size = 0;
  if (!Seek(0, kSeekBegin) || !BytesLeft(size)) return false;
  char header[kHeaderBytes];
  if (size <= 12 || !Read(header, sizeof header) ||
      std::memcmp(header, kBrenicHeaderText.data(), kBrenicHeaderText.size()) != 0 ||
      header[8] != '.') {
    RecordPathError(VMAPI_ERR_FILE_FORMAT);
    return false;
  }
  version_ = 100 * (header[7] - '0') + 10 * (header[9] - '0') + (header[10] - '0');
  return true;
}

bool CBrenicFile::Load(std::unique_ptr<CDevice>& device, uint32_t) {
  if (!CheckHeader()) return false;
  if (version_ >= 248 && version_ <= 252) return LoadVersion2(device);
  if (version_ >= 300 && version_ <= 305) return LoadVersion3(device);
  RecordPathError(VMAPI_ERR_FILE_VERSION);
  return false;
}

bool CBrenicFile::PrepareRecords(COlderFileRecords& records, uint16_t labels) {
  if (!records.Prepare(Owner(), kProductType, 0, 0)) return false;
  records.general.productType = kProductType;
  records.general.resolution = 8;
  records.PutExtended<uint16_t>(18, labels);
  return true;
}

bool CBrenicFile::LoadVersion2(std::unique_ptr<CDevice>& device) {
  const int32_t v = version_;
  uint64_t size = 0;
  if (!BytesLeft(size)) return false;
  size += kHeaderBytes;
  if (size < kShortest || (v == 252 && size < kShortest252)) return Refuse();
  uint8_t block[kBlockBytes];
  if (!Read(block, sizeof block)) return false;
  bool newerLayout = true;
  if (v == 248) {
    newerLayout = IsNewer248(block);
    if (!newerLayout) SettleOlder248(block);
    if (newerLayout && !Skip(kNewer248Extra)) return false;
  }

  device = MakeOlderFileDevice(Owner(), kProductType);
  if (device == nullptr) return false;
  CChannelSet* set = device->ChannelSet();
  if (set == nullptr) return false;
  uint8_t firmware[4];
  uint16_t n = 0;
  if (!Read(firmware, sizeof firmware) || !ReadWord(n)) return false;
  if (!SetModelVersions(*device, firmware[0], firmware[1], 0, 2, 52)) return false;

  COlderFileRecords records;
  if (!PrepareRecords(records, 4)) return false;
  GENERAL_INFO& general = records.general;
  LOGGING_INFO& logging = records.logging;
  READINGS_INFO& readings = records.readings;
  // Texts 2 to 4, and text 5 in version 252 only, label the product-type record.
  for (size_t j = 0; j < 4; ++j) {
    const std::string text =
        j < 3 ? CountedText(block + kTexts + 21 * (j + 1), kCountedText)
              : (v == 252 ? CountedText(block + kText5, kCountedText) : std::string());
    records.PutLabel(j, text, kCountedText + 1);
  }
  CopyText(general.description, sizeof general.description,
           CountedText(block + kTexts, kCountedText));
  char serial[16];
  std::snprintf(serial, sizeof serial, "%04hu/%03hu", GetU16(block + kSerial),
                GetU16(block + kSerial + 2));
  CopyText(general.serial, sizeof general.serial, serial);

  const uint32_t count = std::max<uint32_t>(block[kIntervalCount], 1);
  const uint32_t interval = count * UnitSeconds(block[kIntervalUnit]);
  logging.interval = interval;
  readings.interval = interval;
  uint16_t fields[6];
  for (int j = 0; j < 6; ++j) fields[j] = GetU16(block + kStart + 2 * j);
  plat::SYSTEMTIME start{};
  MakeSystemTime(start, fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], 0);
  logging.startTime = start;
  readings.startTime = start;
  logging.readingLimit = n;
  readings.readingCount = n;
  for (int j = 0; j < 6; ++j) fields[j] = GetU16(block + kLast + 2 * j);
  const plat::SYSTEMTIME last = TimeOfFields(fields);
  readings.firstReadingTime =
      n == 0 ? last : ShiftedTime(last, -static_cast<int64_t>(n - 1) * interval);

  // The channels: each present slot makes the next channel.
  const bool fahrenheit = block[kUnitFlag] != 0;
  uint16_t made = 0;
  bool refused = false;
  CTableChannel* humidity = nullptr;
  for (uint32_t slot = 0; slot < kChannels && !refused; ++slot) {
    if (block[kPresent + slot] == 0) continue;
    const uint8_t* entry = block + kEntries + 8 * slot;
    const uint8_t kindCode = entry[0];
    const uint8_t resolution = entry[1];
    const bool humiditySlot = block[kHumidity + slot] != 0;
    const uint16_t kind = humiditySlot ? kChannelHumidity
                          : kindCode == 1 ? kChannelTemperature
                                          : kChannelComposite;
    std::unique_ptr<CSensorChannel> channel =
        resolution < std::size(kCodeScales) && kindCode < std::size(kSubKinds)
            ? CreateSensorChannel(Owner(), kind, kProductType)
            : nullptr;
    if (channel == nullptr) {
      refused = true;
      break;
    }
    CSensorChannel& ch = *channel;
    const uint16_t index = made++;
    set->SetChannel(index, channel.release());
    if (humidity == nullptr && humiditySlot) humidity = dynamic_cast<CTableChannel*>(&ch);
    ch.SetSensorCode(kCodeScales[resolution]);
    ch.SetKindCode(kSubKinds[kindCode]);
    ch.SetDisplayUnit(fahrenheit ? kUnitFahrenheit : kUnitCelsius);
    CHANNEL_RECORD& record = records.Channel(index);
    record.optionsSelected = (ch.GetKindMask() & 1) != 0 || kindCode == 5 ? 2 : 1;
    ch.SetFlags(0x1, (record.optionsSelected & 1) != 0);
    ch.SetFlags(0x2, (record.optionsSelected & 2) != 0);
    const uint16_t k = records.TakeKinds(index, ch);
    if (block[kEnabled + slot] != 0) records.Enable(index, true);
    record.decimals = 1;
    record.resolution = 8;
    MEASUREMENT_BLOCK& unit = UnitBlock(record, k);
    unit.lowLimit = static_cast<int16_t>(GetU16(entry + 2));
    unit.highLimit = static_cast<int16_t>(GetU16(entry + 4));
    unit.alarmC = static_cast<int16_t>(GetU16(entry + 6));
  }
  set->SetChannelCount(made);
  readings.enabledChannels = made;
  if (refused) return false;

  // One length for the reading data and the reading area.
  const uint64_t length = uint64_t{block[kSetBytes]} * n;
  std::vector<uint8_t> data;
  if (!ReadReadings(length, kReadingMemory, data)) return false;
  const uint32_t areaBits = static_cast<uint32_t>(length * 8);
  set->SetReadingArea(areaBits, areaBits);

  // The humidity calibration: the built-in one for the versions that have none.
  uint8_t calibration[kCalibrationBytes] = {};
  uint64_t rest = 0;
  if (!BytesLeft(rest)) return false;
  const bool stored = !(v == 248 && !newerLayout) && v != 249 && v != 250 && rest >= kCalibrationBytes;
  if (stored) {
    if (!Read(calibration, sizeof calibration)) return false;
  } else {
    calibration[0] = 1;
    uint8_t* s = calibration + 13;
    s[0] = 2;
    PutU16(s + 1, 150);
    PutU16(s + 3, 0);
    s[5] = 0;
    PutU16(s + 6, 1000);
    s[8] = 100;
  }
  const uint32_t series = calibration[0];
  if (series > kOlderMaxSeries) return Refuse();
  for (uint32_t j = 0; j < series; ++j) {
    if (calibration[13 + kSeriesBytes * j] > kOlderMaxPoints) return Refuse();
  }
  if (v == 252) {
    uint64_t tail = 0;
    if (!BytesLeft(tail)) return false;
    uint16_t extra = 0;
    if (tail >= 2 && !ReadWord(extra)) return false;
  }
  if (humidity != nullptr) {
    bool small = true;
    for (uint32_t j = 0; j < series; ++j) {
      const uint8_t* s = calibration + 13 + kSeriesBytes * j;
      for (uint32_t p = 0; p < s[0]; ++p) small = small && GetU16(s + 3 + 3 * p) <= 100;
    }
    uint16_t header[6];
    for (int j = 0; j < 6; ++j) header[j] = GetU16(calibration + 1 + 2 * j);
    PutCalibrationTime(*humidity, TimeOfFields(header));
    for (uint32_t j = 0; j < series; ++j) {
      const uint8_t* s = calibration + 13 + kSeriesBytes * j;
      int32_t reference = static_cast<int16_t>(GetU16(s + 1));
      if (reference > 2000) reference -= 2740;
      int32_t values[kOlderMaxPoints];
      uint8_t codes[kOlderMaxPoints];
      for (uint32_t p = 0; p < s[0]; ++p) {
        values[p] = GetU16(s + 3 + 3 * p) * (small ? 10 : 1);
        codes[p] = s[5 + 3 * p];
      }
      humidity->PutKeyedRecord(OlderSeries(reference, s[0], values, codes));
    }
  }

  if (!device->ApplyStartRecord(nullptr)) return false;
  if (!records.Program(*device)) return false;
  return StoreOlderReadings(*device, data, set->ReadingAreaStart());
}

std::unique_ptr<CDataFile> MakeBrenicFile(CConnection* connection, const FILE_SAVE_INFO* settings,
                                          const FileObjectMaker&) {
  return std::make_unique<CBrenicFile>(connection, settings);
}
