#include "devicelib/files/brenic100_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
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
#include "devicelib/product/product_model.h"

namespace {

constexpr uint32_t kProductType = 1;
constexpr uint32_t kChannels = 4;
// The channels the type's loggers keep; a file may hold more.
constexpr uint32_t kKeptChannels = 2;
constexpr size_t kCountedText = 20;
constexpr uint32_t kSeriesBytes = 66;
// The largest reading memory of the type's loggers: the readings of a file cannot be more.
constexpr uint32_t kReadingMemory = 49152;
// The capability that answers the type's header size, which the memory value counts in.
constexpr uint32_t kCapHeaderSize = 46;

// Offsets of the fixed part, which runs from offset 11 to the reading data at 212.
constexpr size_t kFixedStart = 11;
constexpr size_t kFixedBytes = 212 - kFixedStart;
constexpr size_t At(size_t fileOffset) { return fileOffset - kFixedStart; }
constexpr size_t kPresent = At(11);
constexpr size_t kEnabled = At(15);
constexpr size_t kHumidity = At(19);
constexpr size_t kClock = At(23);
constexpr size_t kIntervalCount = At(48);
constexpr size_t kV1 = At(49);
constexpr size_t kBattery = At(57);
constexpr size_t kIntervalUnit = At(59);
constexpr size_t kDescription = At(60);
constexpr size_t kTrip = At(81);
constexpr size_t kEntries = At(144);
constexpr size_t kUnitFlag = At(176);
constexpr size_t kSerial1 = At(179);
constexpr size_t kSerial2 = At(183);
constexpr size_t kFirmware = At(206);
constexpr size_t kMemoryValue = At(208);
constexpr size_t kReadingsPerChannel = At(210);

// The digits of a text as a number, up to the first character that is none.
uint32_t DecimalOf(const std::string& text) {
  uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  return value;
}

}  // namespace

CBrenic100File::CBrenic100File(CConnection* owner, const FILE_SAVE_INFO* settings)
    : COlderDataFile(owner, settings) {}

CBrenic100File::~CBrenic100File() = default;

uint32_t CBrenic100File::GetTypeCode() const { return kFileTypeBrenic100; }

bool CBrenic100File::Load(std::unique_ptr<CDevice>& device, uint32_t) {
  if (!Seek(kFixedStart, kSeekBegin)) return false;
  device = MakeOlderFileDevice(Owner(), kProductType);
  if (device == nullptr) return false;
  CChannelSet* set = device->ChannelSet();
  if (set == nullptr) return false;
  COlderFileRecords records;
  if (!records.Prepare(Owner(), kProductType, 0, kUnitCelsius)) return false;
  records.PutExtended<uint16_t>(14, 0xFFFF);
  GENERAL_INFO& general = records.general;
  LOGGING_INFO& logging = records.logging;
  READINGS_INFO& readings = records.readings;

  uint8_t f[kFixedBytes];
  if (!Read(f, sizeof f)) return false;

  // The channels present, at their own indexes. The type's loggers hold two: channels 2
  // and 3 only take their bytes in each reading set.
  uint32_t present = 0;
  uint32_t kept = 0;
  bool humidityMade = false;
  for (uint16_t i = 0; i < kChannels; ++i) {
    if (f[kPresent + i] == 0) continue;
    ++present;
    const bool humidity = f[kHumidity + i] != 0;
    humidityMade = humidityMade || humidity;
    if (i >= kKeptChannels) continue;
    ++kept;
    std::unique_ptr<CSensorChannel> made =
        CreateSensorChannel(Owner(), humidity ? kChannelHumidity : kChannelTemperature, kProductType);
    if (made == nullptr) return false;
    set->SetChannel(i, made.get());
    const CSensorChannel* channel = made.get();
    if (set->GetChannel(i) == channel) made.release();
    set->SetChannelCount(static_cast<uint16_t>(set->ChannelCount() + 1));
    records.TakeKinds(i, *channel);
    if (f[kEnabled + i] != 0) records.Enable(i, true);
  }

  uint16_t clockFields[6];
  for (int j = 0; j < 6; ++j) clockFields[j] = GetU16(f + kClock + 2 * j);
  const plat::SYSTEMTIME clock = TimeOfFields(clockFields);
  general.clock = clock;
  logging.startTime = clock;
  // The file's one time is also the start its start record gives: the logger counts its
  // readings' times from a start at that time, which the logging record must say.
  logging.startMode = 8;
  logging.flags |= LOGGING_FLAG_START_CONDITION;
  SetClockReference(*device, clock);

  general.timeZoneOffset = static_cast<int32_t>(GetU32(f + kV1));
  const uint16_t battery = GetU16(f + kBattery);
  if (battery >= 30) general.flags |= GENERAL_FLAG_CONDITION;
  const uint32_t interval = uint32_t{f[kIntervalCount]} * IntervalUnitSeconds(f[kIntervalUnit], 1);
  readings.interval = interval;
  logging.interval = interval;

  const std::string description = CountedText(f + kDescription, kCountedText);
  const uint32_t trip = DecimalOf(CountedText(f + kTrip, kCountedText));
  records.PutExtended<uint32_t>(12, trip);

  const bool fahrenheit = f[kUnitFlag] != 0;
  for (uint16_t i = 0; i < kChannels; ++i) {
    CSensorChannel* ch = set->GetChannel(i);
    if (ch == nullptr) continue;
    const uint8_t* entry = f + kEntries + 8 * i;
    CHANNEL_RECORD& record = records.Channel(i);
    const bool first = entry[0] == 1;
    record.optionsSelected = first ? 1 : 2;
    ch->SetFlags(0x1, first);
    ch->SetFlags(0x2, !first);
    ch->SetSensorCode(entry[1]);
    if (ch->GetKind() != kChannelHumidity) {
      ch->SetDisplayUnit(fahrenheit ? kUnitFahrenheit : kUnitCelsius);
    }
    MEASUREMENT_BLOCK& block = UnitBlock(record, LowestBitIndex(record.kindSelected));
    block.unit = ch->GetDisplayUnit();
    block.lowLimit = static_cast<int16_t>(GetU16(entry + 2));
    block.highLimit = static_cast<int16_t>(GetU16(entry + 4));
    block.alarmC = static_cast<int16_t>(GetU16(entry + 6));
    record.decimals = 1;
    record.resolution = 8;
  }

  // "%04li%03hd" as the loggers' software printed it, the first part a signed 32-bit
  // number, and the fifth character a dash; cut to the field. The type's loggers keep four
  // digits, a dash and three digits: parts that fit keep their second part whole there
  // (the dash would take its first digit).
  const int32_t part1 = static_cast<int32_t>(GetU32(f + kSerial1));
  const int16_t part2 = static_cast<int16_t>(GetU16(f + kSerial2));
  char serial[40];
  if (part1 >= 0 && part1 <= 9999 && part2 >= 0 && part2 <= 999) {
    std::snprintf(serial, sizeof serial, "%04d-%03hd", part1, part2);
  } else {
    std::snprintf(serial, sizeof serial, "%04d%03hd", part1, part2);
    serial[4] = '-';
  }
  CopyText(general.serial, sizeof general.serial, serial);

  if (!SetModelVersions(*device, f[kFirmware], f[kFirmware + 1], 0, 0, 0)) return false;

  uint32_t header = 0;
  device->Model()->GetCapability(kCapHeaderSize, &header);
  const int64_t memory = int64_t{GetU16(f + kMemoryValue)} + 1 - header;
  const uint32_t memoryBytes = memory > 0 ? static_cast<uint32_t>(memory) : 0;
  general.memoryCapacity = memoryBytes;
  logging.memoryCapacity = memoryBytes;
  const uint16_t channelCount = set->ChannelCount();
  logging.limitCapacity = memoryBytes / std::max<uint16_t>(channelCount, 1);
  const uint16_t n = GetU16(f + kReadingsPerChannel);
  readings.readingCount = n;
  logging.readingLimit = n;

  // The readings: a set of one byte per present channel and reading, the highest channel
  // first as in the logger's memory, so that the kept channels' bytes end each set.
  const uint64_t length = uint64_t{present} * n;
  std::vector<uint8_t> data;
  if (!ReadReadings(length, kReadingMemory, data)) return false;
  if (kept < present) {
    for (uint32_t r = 0; r < n; ++r) {
      std::memmove(data.data() + size_t{r} * kept, data.data() + size_t{r} * present + (present - kept),
                   kept);
    }
    data.resize(size_t{kept} * n);
  }
  const uint32_t areaBits = static_cast<uint32_t>(data.size() * 8);
  set->SetReadingArea(areaBits, areaBits);
  // One reading set holds a byte of each channel: the count of bytes it takes.
  readings.enabledChannels = static_cast<uint16_t>(kept);

  if (humidityMade) {
    uint16_t humidityAt = kChannels;
    for (uint16_t i = 0; i < 2 && humidityAt == kChannels; ++i) {
      if (records.Channel(i).kindSelected == kChannelHumidity) humidityAt = i;
    }
    auto* table = humidityAt < 2 ? dynamic_cast<CTableChannel*>(set->GetChannel(humidityAt)) : nullptr;
    if (table == nullptr) return false;
    uint8_t head[13];
    if (!Read(head, sizeof head)) return false;
    uint16_t fields[6];
    for (int j = 0; j < 6; ++j) fields[j] = GetU16(head + 1 + 2 * j);
    PutCalibrationTime(*table, TimeOfFields(fields));
    for (uint32_t s = 0; s < head[0]; ++s) {
      uint8_t series[kSeriesBytes];
      if (!Read(series, sizeof series)) return false;
      if (series[0] > kOlderMaxPoints) return Refuse();
      int32_t values[kOlderMaxPoints];
      uint8_t codes[kOlderMaxPoints];
      for (uint32_t k = 0; k < series[0]; ++k) {
        values[k] = static_cast<int16_t>(GetU16(series + 3 + 3 * k));
        codes[k] = series[5 + 3 * k];
      }
      table->PutKeyedRecord(
          OlderSeries(static_cast<int16_t>(GetU16(series + 1)), series[0], values, codes));
    }
  }

  SetChannelSetYear(*device, kOlderBaseYear);
  START_RECORD start{};
  start.current = clock;
  start.start = clock;
  start.baseYear = kOlderBaseYear;
  start.flags = static_cast<uint16_t>(
      (battery >= 30 ? 0x001 : 0) | (interval < 60 ? 0x040 : 0) |
      ((records.Channel(0).flags & CHANNEL_FLAG_ENABLED) != 0 ? 0x080 : 0) |
      ((records.Channel(1).flags & CHANNEL_FLAG_ENABLED) != 0 ? 0x100 : 0));
  if (!device->ApplyStartRecord(&start)) return false;

  const std::vector<uint8_t> custom =
      OlderCustomData(LabelledText(kTextDescriptionLabel, description),
                      LabelledText(kTextTripLabel, std::to_string(trip)));
  if (!device->SetCustomData(custom.data(), static_cast<uint32_t>(custom.size()))) return false;

  general.resolution = 8;
  general.channelCount = channelCount;
  general.channelMask = readings.channelMask;
  if (!records.Program(*device)) return false;
  return StoreOlderReadings(*device, data, set->ReadingAreaStart());
}

std::unique_ptr<CDataFile> MakeBrenic100File(CConnection* connection,
                                             const FILE_SAVE_INFO* settings,
                                             const FileObjectMaker&) {
  return std::make_unique<CBrenic100File>(connection, settings);
}
