#include "devicelib/files/fennick_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "devicelib/base/api_records.h"
#include "devicelib/base/byte_order.h"
#include "devicelib/base/connection.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/base/sized_record.h"
#include "devicelib/channels/sensor_channel.h"
#include "devicelib/channels/units.h"
#include "devicelib/device/device.h"
#include "devicelib/files/compact_file_sections.h"
#include "devicelib/files/older_file_load.h"
#include "devicelib/loggers/type4/channel_set.h"
#include "devicelib/loggers/type4/model.h"
#include "devicelib/loggers/type4/type4.h"
#include "devicelib/product/capabilities.h"
#include "devicelib/product/product_factories.h"
#include "devicelib/product/product_model.h"
#include "platform/clock.h"

namespace {

constexpr uint32_t kProductType = type4::kProductType;

// Offsets of the fixed head.
constexpr int64_t kZeroBytes = 21;
constexpr int64_t kFirmwareByte = 24;
constexpr int64_t kSummedFrom = 25;

// Times are seconds since 1970 less this.
constexpr int64_t kTimeShiftSeconds = 8 * 3600;

constexpr uint16_t kSerialField = 16;
constexpr uint16_t kNameField = 25;
constexpr uint16_t kUnitField = 6;
constexpr uint16_t kDescriptionField = 25;
constexpr uint16_t kIdentifierField = 5;

// The channel kind a block must name: temperature.
constexpr uint8_t kFileTemperatureKind = 1;

// Battery values from here on are good.
constexpr uint16_t kBatteryGood = 300;

// The interval unit of minutes; hours and days follow it, every other unit counts seconds.
constexpr uint8_t kUnitMinutes = 3;

// The start record's state bits.
constexpr uint16_t kStateBatteryGood = 1u << 0;
constexpr uint16_t kStateF4 = 1u << 1;
constexpr uint16_t kStateF3 = 1u << 4;
constexpr uint16_t kStateNoMemoryFlag = 1u << 6;
constexpr uint16_t kStateShortInterval = 1u << 7;
constexpr uint16_t kStateChannel0 = 1u << 8;
constexpr uint16_t kStateChannel1 = 1u << 9;
constexpr uint16_t kStateF2 = 1u << 10;
constexpr uint16_t kStateF1 = 1u << 11;

plat::SYSTEMTIME FileTime(uint32_t seconds) {
  plat::SYSTEMTIME out{};
  plat::TimeTToSystemTime(static_cast<time_t>(int64_t{seconds} - kTimeShiftSeconds), out);
  return out;
}

float FloatOf(uint32_t bits) {
  float f = 0.0f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// True when the value has a tenths digit other than 0.
bool HasTenths(double v) {
  if (!std::isfinite(v)) return false;
  return std::llround(std::fabs(v) * 10.0) % 10 != 0;
}

int32_t ErrorCodeOf(CConnection* connection) {
  return IsBadConnection(connection) ? GetThreadLastError() : connection->Error().Code();
}

}  // namespace

CFennickFile::CFennickFile(CConnection* owner, const FILE_SAVE_INFO* settings)
    : CDataFile(owner, settings, 0) {}

CFennickFile::~CFennickFile() = default;

std::unique_ptr<CDataFile> MakeFennickFile(CConnection* connection, const FILE_SAVE_INFO* settings,
                                           const FileObjectMaker&) {
  return std::make_unique<CFennickFile>(connection, settings);
}

bool CFennickFile::CheckHeader() {
  SetFormatRevision(0);
  uint8_t bytes[4] = {};
  if (!Seek(kZeroBytes, kSeekBegin) || !Read(bytes, sizeof bytes)) return false;
  if (bytes[0] != 0 || bytes[1] != 0 || bytes[2] != 0) {
    RecordPathError(VMAPI_ERR_FILE_VERSION);
    return false;
  }
  if (!ModelAcceptsFirmware(Owner(), kProductType, bytes[3] / 10, bytes[3] % 10, 0)) {
    if (ErrorCodeOf(Owner()) == 0) RecordError(VMAPI_ERR_NO_DEVICE, nullptr);
    return false;
  }
  RecordError(0, nullptr);
  return true;
}

bool CFennickFile::LoadDevice(CDevice** device, uint32_t cycle) {
  if (device == nullptr) return false;
  if (Load(device, cycle)) return true;
  // A load refused for what the file holds says so, with the file.
  if (ErrorCodeOf(Owner()) == 0) RecordPathError(VMAPI_ERR_FILE_CORRUPT);
  return false;
}

bool CFennickFile::Load(CDevice** out, uint32_t cycle) {
  *out = nullptr;
  RecordError(0, nullptr);
  if (cycle != 0) {
    RecordPathError(VMAPI_ERR_NO_LOG_CYCLE);
    return false;
  }
  // The file's length bounds what its counts may ask to be read.
  Seek(0, kSeekEnd);
  const uint64_t fileSize = Tell();
  if (!Seek(kSummedFrom, kSeekBegin)) return false;
  ResetChecksum();

  // ---- identity ----
  char serial[kSerialField] = {};
  uint16_t major = 0;
  uint16_t minor = 0;
  uint16_t subCode = 0;
  uint16_t hardware = 0;
  uint16_t hardwareMinor = 0;
  if (!ReadText(serial, sizeof serial) || !ReadWord(major) || !ReadWord(minor) ||
      !ReadWord(subCode) || !ReadWord(hardware) || !ReadWord(hardwareMinor)) {
    return false;
  }
  if (!ModelAcceptsFirmware(Owner(), kProductType, major, minor, subCode)) {
    RecordError(VMAPI_ERR_NO_DEVICE, nullptr);
    return false;
  }
  CDevice* device = CreateDeviceObject(Owner(), kProductType);
  if (device == nullptr) {
    RecordError(VMAPI_ERR_NO_DEVICE, nullptr);
    return false;
  }
  *out = device;
  if (!device->CreateProductFamily() || !device->CreateProductModel()) return false;
  CProductModel* model = device->Model();
  auto* set = dynamic_cast<CChannelSetType4*>(device->ChannelSet());
  if (model == nullptr || set == nullptr) return false;
  model->SetVersion(major, minor);
  model->SetSubCode(subCode);
  model->Secondary().SetVersion(static_cast<uint16_t>(hardware != 0 ? hardware - 1 : 0), hardwareMinor);
  model->Secondary().SetSubCode(0);
  if (!model->CheckFirmwareVersion(0)) return false;

  // ---- the records the device is programmed from ----
  GENERAL_INFO general{};
  general.size = GENERAL_INFO_SIZE;
  LOGGING_INFO logging{};
  logging.size = LOGGING_INFO_SIZE;
  READINGS_INFO readings{};
  readings.size = READINGS_INFO_SIZE;
  EXTENDED_INFO* extendedRecord = nullptr;
  if (!AllocExtendedInfo(Owner(), &extendedRecord, kProductType)) return false;
  std::unique_ptr<EXTENDED_INFO, void (*)(void*)> extended(extendedRecord, std::free);
  auto* x = reinterpret_cast<type4::ExtendedInfo*>(extended.get());
  std::vector<CHANNEL_RECORD> channels;
  try {
    channels.assign(kMaxChannels, CHANNEL_RECORD{});
  } catch (const std::bad_alloc&) {
    SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, kMaxChannels * CHANNEL_RECORD_SIZE, nullptr);
    return false;
  }
  for (CHANNEL_RECORD& record : channels) {
    record.size = CHANNEL_RECORD_SIZE;
    record.decimals = 1;
    for (MEASUREMENT_BLOCK& block : record.blocks) block.unit = kUnitFahrenheit;
  }
  PutTextField(&general, &GENERAL_INFO::serial, serial);

  // ---- the rest of the head ----
  uint32_t timeA = 0;
  uint32_t timeB = 0;
  uint32_t timeC = 0;
  uint32_t unused = 0;
  uint32_t v1 = 0;
  uint16_t status = 0;
  uint16_t channelCount = 0;
  uint16_t v2 = 0;
  uint8_t skipped[8] = {};
  if (!ReadDWord(timeA) || !ReadDWord(timeB) || !ReadDWord(timeC) || !Read(skipped, 8) ||
      !ReadDWord(v1) || !ReadDWord(unused) || !ReadWord(status) || !ReadWord(channelCount) ||
      !ReadWord(v2) || !Read(skipped, 8)) {
    return false;
  }
  const plat::SYSTEMTIME programmed = FileTime(timeA);
  const plat::SYSTEMTIME reference = FileTime(timeB);
  const plat::SYSTEMTIME first = FileTime(timeC);
  general.clock = programmed;
  model->SetCapability(kCapClockReference, &reference);
  readings.firstReadingTime = first;
  logging.startTime = first;
  general.timeZoneOffset = static_cast<int32_t>(v1);
  set->SetStatusFlag(kFamily134PasswordLevel2, status != 0);
  // The channel divisor is the number of bytes a reading set takes: at least one.
  const uint16_t divisor = v2 != 0 ? v2 : 1;
  readings.enabledChannels = divisor;
  // The channel blocks fill records of at most sixteen channels.
  if (channelCount > kMaxChannels) {
    RecordPathError(VMAPI_ERR_FILE_CORRUPT);
    return false;
  }

  // ---- the channel blocks ----
  uint64_t enabledBits = 0;
  uint32_t enabledMask = 0;
  for (uint16_t w = 0; w < channelCount; ++w) {
    uint8_t lead[3] = {};
    uint16_t enabled = 0;
    uint16_t mode = 0;
    char name[kNameField] = {};
    char unitText[kUnitField] = {};
    uint8_t parameters[2] = {};
    uint32_t rangeBits[3] = {};
    uint8_t decimalsAndBits[3] = {};
    uint16_t rawA = 0;
    uint16_t rawB = 0;
    uint16_t unused16 = 0;
    if (!Read(lead, sizeof lead) || !ReadWord(enabled) || !ReadWord(unused16) || !ReadWord(mode) ||
        !ReadText(name, sizeof name) || !Read(skipped, 8) || !Read(skipped, 8) || !Read(skipped, 8) ||
        !Read(skipped, 4) || !ReadText(unitText, sizeof unitText) || !Read(parameters, 2) ||
        !ReadDWord(rangeBits[0]) || !ReadDWord(rangeBits[1]) || !ReadDWord(rangeBits[2]) ||
        !Read(decimalsAndBits, sizeof decimalsAndBits) || !ReadWord(rawA) || !ReadWord(rawB)) {
      return false;
    }
    // The type-4 channel set holds the logger's channels: a block beyond them, or of
    // another kind than temperature, is no type-4 logger's.
    if (lead[1] != kFileTemperatureKind || w >= CChannelSetType4::kCapacity) {
      RecordPathError(VMAPI_ERR_FILE_CORRUPT);
      return false;
    }
    std::unique_ptr<CSensorChannel> made = CreateSensorChannel(Owner(), kChannelTemperature, kProductType);
    if (!made) return false;
    CSensorChannel* channel = made.get();
    set->SetChannel(w, made.release());
    set->SetChannelCount(static_cast<uint16_t>(set->ChannelCount() + 1));
    channel->SetSubKind(lead[2]);
    CHANNEL_RECORD& record = channels[w];
    if (enabled != 0) {
      record.flags |= CHANNEL_FLAG_ENABLED;
      enabledMask |= 1u << w;
      enabledBits += decimalsAndBits[2];
    }
    record.optionsSelected = mode != 0 ? 1 : 2;
    channel->SetFlags(0x1, mode != 0);
    channel->SetFlags(0x2, mode == 0);
    std::memcpy(record.textA, name, std::min(sizeof record.textA - 1, std::strlen(name)));
    std::memcpy(record.textC, unitText, std::min(sizeof record.textC - 1, std::strlen(unitText)));
    if (const uint16_t unit = UnitOfText(unitText, ReportLanguage())) channel->SetDisplayUnit(unit);
    // The first channel parameter is the sensor's code scale: it chooses the conversion.
    if (!channel->SetSensorCode(parameters[0])) {
      SetError(Owner(), VMAPI_ERR_SENSOR_UNSUPPORTED, parameters[0], Path().c_str());
      return false;
    }
    channel->SetInputMode(parameters[1]);
    record.kindSelected = channel->GetKind();
    record.kindsSupported = channel->GetKindMask();
    MEASUREMENT_BLOCK& block = record.blocks[LowestBitIndex(record.kindSelected)];
    const uint16_t unit = channel->GetDisplayUnit();
    block.unit = unit;
    double high = FloatOf(rangeBits[0]);
    double low = FloatOf(rangeBits[1]);
    double span = FloatOf(rangeBits[2]);
    const bool whole = !HasTenths(high) && !HasTenths(low) && !HasTenths(span);
    ConvertTemperatureDelta(span, unit, kUnitFahrenheit);
    ConvertTemperature(high, unit, kUnitFahrenheit);
    ConvertTemperature(low, unit, kUnitFahrenheit);
    if (whole) {
      span = std::round(span);
      high = std::round(high);
      low = std::round(low);
    }
    block.lowLimit = low;
    block.highLimit = high;
    block.alarmC = span;
    record.decimals = static_cast<uint16_t>(static_cast<int8_t>(decimalsAndBits[0]));
    record.resolution = decimalsAndBits[2];
    if (record.kindSelected == kChannelTemperature) {
      uint16_t ignored = 0;
      double value = 0.0;
      channel->RawToValue(&ignored, value, rawB);
      block.lowThreshold = value;
      channel->RawToValue(&ignored, value, rawA);
      block.highThreshold = value;
    }
  }
  readings.channelMask = enabledMask;

  // ---- the tail ----
  uint8_t memoryFlag = 0;
  uint32_t memoryBits = 0;
  uint32_t count = 0;
  uint16_t f[4] = {};
  uint8_t intervalUnit = 0;
  uint8_t intervalCount = 0;
  uint16_t battery = 0;
  uint8_t v3 = 0;
  uint16_t area[4] = {};
  if (!Read(&memoryFlag, 1) || !ReadDWord(memoryBits) || !ReadDWord(count) || !ReadWord(f[0]) ||
      !ReadWord(f[1]) || !ReadWord(f[2]) || !ReadWord(f[3]) || !Read(&intervalUnit, 1) ||
      !Read(&intervalCount, 1) || !ReadWord(battery) || !Read(skipped, 2) || !Read(&v3, 1) ||
      !Read(skipped, 4) || !ReadWord(area[0]) || !ReadWord(area[1]) || !ReadWord(area[2]) ||
      !ReadWord(area[3]) || !Read(skipped, 6)) {
    return false;
  }
  const uint32_t memoryBytes = memoryBits / 8;
  general.memoryCapacity = memoryBytes;
  logging.memoryCapacity = memoryBytes;
  logging.limitCapacity = memoryBytes / divisor;
  logging.startMode = memoryFlag != 0 ? type4::kStartNow : type4::kStartAtTime;
  readings.readingCount = count;
  logging.readingLimit = count;
  if (f[0] != 0) readings.flags |= READINGS_FLAG_WRAPPED;
  logging.optionsSelected = f[1] != 0 ? 2 : 0;
  if (f[2] != 0) logging.flags |= LOGGING_FLAG_START_CONDITION;
  if (f[3] != 0) {
    logging.flags |= LOGGING_FLAG_LOGGING;
    readings.flags |= READINGS_FLAG_LOGGING;
  }
  const uint32_t interval = uint32_t{intervalCount} * IntervalUnitSeconds(intervalUnit, kUnitMinutes);
  readings.interval = interval;
  logging.interval = interval;
  // The logger logs at whole minutes, 1 to 255 of them: another interval would give its
  // readings other times than the file's.
  if (interval == 0 || interval % 60 != 0 || interval / 60 > type4::kIntervalMinutesMax) {
    RecordPathError(VMAPI_ERR_FILE_CORRUPT);
    return false;
  }
  if (battery >= kBatteryGood) general.flags |= GENERAL_FLAG_CONDITION;
  general.resolution = v3;
  const uint32_t areaAddress = uint32_t{area[1]} << 16 | area[0];
  const uint32_t areaStart = uint32_t{area[3]} << 16 | area[2];

  // The two counted texts: each kept to its field, the stream past the whole of it.
  std::string texts[2];
  for (std::string& text : texts) {
    uint16_t n = 0;
    if (!ReadWord(n)) return false;
    std::vector<char> field(n + 1u, '\0');
    if (!ReadText(field.data(), n)) return false;
    text.assign(field.data(), strnlen(field.data(), kOlderCustomTextBytes - 1));
  }
  char description[kDescriptionField] = {};
  char identifier[kIdentifierField] = {};
  uint16_t v4 = 0;
  uint8_t identifierByte = 0;
  uint16_t options = 0;
  uint16_t yearOffset = 0;
  if (!ReadText(description, sizeof description) || !ReadText(identifier, sizeof identifier) ||
      !ReadWord(v4) || !Read(&identifierByte, 1) || !ReadWord(options) || !ReadWord(yearOffset)) {
    return false;
  }
  PutTextField(&general, &GENERAL_INFO::description, description);
  set->SetIdentifierText(identifier);
  x->trip = v4;
  const bool identified = (identifierByte & 0x80) != 0;
  set->SetStatusFlag(kFamily134SerialFlag, identified);
  set->SetIdentifierNumber(identifierByte & 0x7F);
  x->reserved = identified ? static_cast<int16_t>(identifierByte & 0x7F) : int16_t{-1};
  set->SetStatusFlag(kFamily134PasswordLevel1, (options & 0x1) != 0);
  if ((options & 0x2) != 0) general.flags |= type4::kGeneralFlagTextInDescription;
  uint16_t baseYear = family134::kClockBaseYear;
  model->GetCapability(type4::kCap4ClockBaseYear, &baseYear);
  // The header keeps the year offset in a byte.
  if (yearOffset > 0xFF) {
    RecordPathError(VMAPI_ERR_FILE_CORRUPT);
    return false;
  }
  set->SetClockYear(static_cast<uint16_t>(baseYear + yearOffset));

  // ---- the reading data: one length for the buffer and the area ----
  const uint64_t bitsPerSet = enabledBits != 0 ? enabledBits : 8;
  const uint64_t length = bitsPerSet * count / 8;
  // The memory size must be one the logger can have; its readings area bounds the data.
  auto* model4 = dynamic_cast<CModelType4*>(model);
  if (model4 == nullptr || !model4->SetReadingAreaSize(memoryBytes)) {
    RecordPathError(VMAPI_ERR_FILE_CORRUPT);
    return false;
  }
  const uint32_t readingArea = model4->AreaSize();
  const uint64_t memoryLimit = uint64_t{readingArea} * 8;
  // A type-4 logger stores one byte a reading in its readings area; the data must lie in the
  // file before its checksum.
  const uint64_t left = fileSize > Tell() + 4 ? fileSize - Tell() - 4 : 0;
  if (bitsPerSet != 8 || uint64_t{count} * divisor > readingArea || length > left ||
      areaAddress > memoryLimit || areaStart > memoryLimit) {
    RecordPathError(VMAPI_ERR_FILE_CORRUPT);
    return false;
  }
  set->SetReadingArea(areaAddress, areaStart);
  std::vector<uint8_t> data;
  try {
    data.resize(static_cast<size_t>(length));
  } catch (const std::bad_alloc&) {
    SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, static_cast<uint32_t>(length), nullptr);
    return false;
  }
  if (length != 0 && !Read(data.data(), data.size())) return false;
  const uint32_t running = GetCheckSumValue();
  uint32_t stored = 0;
  if (!ReadDWord(stored)) return false;
  if (running != stored && StoredChecksumsVerified()) {
    RecordPathError(VMAPI_ERR_FILE_CORRUPT);
    return false;
  }

  // ---- the custom data ----
  const std::vector<uint8_t> custom = OlderCustomData(texts[0], texts[1]);
  if (!device->SetCustomData(custom.data(), kOlderCustomDataSize)) return false;

  // ---- the status block, the settings and the readings ----
  START_RECORD start{};
  start.current = programmed;
  start.start = first;
  start.baseYear = set->ClockYear();
  if (battery >= kBatteryGood) start.flags |= kStateBatteryGood;
  if (f[3] != 0) start.flags |= kStateF4;
  if (f[2] != 0) start.flags |= kStateF3;
  if (memoryFlag == 0) start.flags |= kStateNoMemoryFlag;
  if (interval < 60) start.flags |= kStateShortInterval;
  if ((enabledMask & 0x1) != 0) start.flags |= kStateChannel0;
  if ((enabledMask & 0x2) != 0) start.flags |= kStateChannel1;
  if (f[1] != 0) start.flags |= kStateF2;
  if (f[0] != 0) start.flags |= kStateF1;
  if (!device->ApplyStartRecord(&start)) return false;

  INFO_REQUEST request{};
  request.general = &general;
  request.logging = &logging;
  request.readingsInfo = &readings;
  request.channels = channels.data();
  request.channelCount = kMaxChannels;
  request.extended = extended.get();
  if (!device->SetInfo(&request, ReadSource::kDevice)) return false;
  if (length == 0) return true;
  return device->SetReadingArea(data.data(), set->ReadingAreaStart(),
                                static_cast<uint32_t>(length * 8)) != 0;
}
