/*
 * Turns one logger data file into a device object with its identity, channels, settings, humidity
 * calibrations and raw readings. CheckHeader has to run before Load on the same object, since it
 * sets the version_ by which Load picks block sizes, units and optional parts. Load then reads
 * forward from offset 22, because the checksum runs over the bytes as they are read. What it
 * parses is gathered in one COlderFileRecords and on the device's channel set; the records are
 * programmed into the device just before the readings are stored.
 */
#include "devicelib/files/logger_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "devicelib/base/api_records.h"
#include "devicelib/base/byte_order.h"
#include "devicelib/base/product_type_rows.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/channels/sensor_channel.h"
#include "devicelib/channels/table_channel.h"
#include "devicelib/channels/units.h"
#include "devicelib/context/library_context.h"
#include "devicelib/device/device.h"
#include "devicelib/files/compact_file_sections.h"
#include "devicelib/files/file_types.h"
#include "devicelib/files/older_file_load.h"
#include "devicelib/product/channel_set.h"
#include "devicelib/product/product_model.h"

namespace {

// The header check's fields.
constexpr uint64_t kCheckTypeOffset = 20;

// Sizes of the layout.
constexpr size_t kSerialField = 10;
constexpr size_t kHeadBytes = 82;
constexpr size_t kNameField = 25;
constexpr size_t kUnitField = 6;
// A version-0 slot that holds a channel takes 90 bytes, one fewer than this, so BlockSize cannot
// stand in for it.
constexpr size_t kPaddingBlock = 91;  // a version-0 channel slot left empty
constexpr size_t kCounterBytes = 10;
// Ends with the 6 unused bytes after area B: 907 + 4 + 6 = 917. The custom texts and the type
// block follow and are read on their own.
constexpr size_t kTailBytes = 917;
// 25 description + 5 identifier text + 2 trip + 1 identifier byte + 2 option word + 2 year offset
// = 37.
constexpr size_t kTypeBlock13 = 37;
constexpr size_t kTypeTexts2 = 10;
constexpr size_t kTextField = 25;

// Offsets in the head (from s).
constexpr size_t kHeadHardwareMajor = 0;
constexpr size_t kHeadHardwareMinor = 2;
constexpr size_t kHeadTimeA = 4;
constexpr size_t kHeadTimeB = 12;
constexpr size_t kHeadTimeC = 16;
constexpr size_t kHeadV1 = 28;
constexpr size_t kHeadStatus = 36;
constexpr size_t kHeadChannels = 38;
constexpr size_t kHeadV2 = 40;

// Offsets in the tail.
constexpr size_t kTailMemoryFlag = 0;
constexpr size_t kTailMemoryBits = 1;
constexpr size_t kTailCount = 5;
constexpr size_t kTailFlags = 9;  // F1 to F4
constexpr size_t kTailIntervalUnit = 17;
constexpr size_t kTailIntervalCount = 18;
constexpr size_t kTailBattery = 32;
constexpr size_t kTailCalibration = 34;
constexpr size_t kTailV3 = 886;
constexpr size_t kTailAreaA = 903;
constexpr size_t kTailAreaB = 907;

// Channel kinds of the file, and the channel each makes.
struct KindRow {
  uint8_t kind;
  uint16_t channel;
};
// A kind without a row here, such as 4, makes Load fail.
constexpr KindRow kKinds[] = {
    {1, kChannelTemperature}, {2, kChannelHumidity}, {3, kChannelComposite}, {5, kChannelCounter}};

// Type-2 loggers number their code scales 0 to 9.
constexpr uint8_t kType2CodeScales[] = {3, 2, 0xFC, 0xFB, 0xFA, 0xF9, 0xF8, 0xF7, 0xF6, 0xF5};

// The largest reading memory of each product type's loggers, in bytes: nothing a file
// says of its reading area or holds as readings may exceed it.
constexpr ProductTypeValue<uint32_t> kReadingMemory[] = {
    {{1}, 49152}, {{2}, 30000}, {{3}, 2048}};

// Text n: ends at its first NUL, never takes the field's last byte.
std::string FieldText(const uint8_t* field, size_t n) {
  // The 10-byte serial field therefore gives at most 9 characters, even when it holds no NUL.
  const char* text = reinterpret_cast<const char*>(field);
  return std::string(text, strnlen(text, n - 1));
}

// GetU32 settles the byte order, and memcpy moves the bits over because reading them through a
// cast pointer would break the aliasing rules.
float FloatAt(const uint8_t* p) {
  const uint32_t bits = GetU32(p);
  float value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Looks only at the first decimal digit: 23.5 gives 235, remainder 5, so true; 23.04 gives 230,
// remainder 0, so false.
bool HasTenths(double value) { return std::fmod(std::trunc(value * 10.0), 10.0) != 0.0; }

// One channel block, as stored.
struct ChannelBlock {
  uint8_t kind = 0;
  uint8_t subKind = 0;
  uint16_t enabled = 0;
  uint16_t mode = 0;
  std::string name;
  std::string unitText;
  uint8_t codeScale = 0;
  uint8_t codeOption = 0;
  // Low limit, high limit and a third value that Load converts as a temperature difference. They
  // stay in stored units here; Load scales them by version and channel kind.
  double range[3] = {};
  // q1 and q2 are the low and high end of a range, stored as whole numbers that Load scales by
  // 10^-decimals.
  int16_t q1 = 0;
  int16_t q2 = 0;
  int8_t decimals = 0;
  uint8_t shift = 0;
  uint8_t bits = 0;
  // Raw reading codes: rawA becomes the high threshold and rawB the low one, once the tail has
  // been read.
  uint16_t rawA = 0;
  uint16_t rawB = 0;
};

// Picks the fields out of one stored block. The caller must have read BlockSize(version) bytes; a
// counter's extra settings are not part of them.
ChannelBlock ParseBlock(const uint8_t* p, uint8_t version) {
  ChannelBlock b;
  // From version 1 a block starts with an unused byte; stepping over it lets the offsets below
  // serve every version.
  if (version >= 1) ++p;
  b.kind = p[0];
  b.subKind = p[1];
  b.enabled = GetU16(p + 2);
  b.mode = GetU16(p + 6);
  b.name = FieldText(p + 8, kNameField);
  b.unitText = FieldText(p + 61, kUnitField);
  b.codeScale = p[67];
  b.codeOption = p[68];
  p += 69;
  // The ranges take 12 bytes as floats or 6 as signed words, so p is moved past them and the
  // fields behind share one set of offsets.
  if (version >= 3) {
    for (int i = 0; i < 3; ++i) b.range[i] = FloatAt(p + 4 * i);
    p += 12;
  } else {
    for (int i = 0; i < 3; ++i) b.range[i] = static_cast<int16_t>(GetU16(p + 2 * i));
    p += 6;
  }
  b.q1 = static_cast<int16_t>(GetU16(p));
  b.q2 = static_cast<int16_t>(GetU16(p + 2));
  b.decimals = static_cast<int8_t>(p[4]);
  b.shift = p[5];
  b.bits = p[6];
  b.rawA = GetU16(p + 7);
  b.rawB = GetU16(p + 9);
  return b;
}

// 69 bytes up to the ranges, 6 for the ranges, 11 for the fields behind them and 4 unused make 90.
// Version 1 adds the leading byte (91), version 3 another 6 for float ranges (97).
size_t BlockSize(uint8_t version) { return version >= 3 ? 97 : version >= 1 ? 91 : 90; }

// Passes the address of a value of exactly type T, so the explicit types at the calls, such as
// uint16_t{c[0]}, decide what stands behind the pointer. The address is good only during the call.
template <typename T>
void SetProperty(CSensorChannel& channel, uint32_t index, T value) {
  channel.SetProperty(index, &value);
}

// One humidity calibration section: its series in use, its time and its series.
struct Section {
  uint8_t count = 0;
  plat::SYSTEMTIME time{};
  std::vector<CalibrationSeries> series;
};

// False for a section whose counts exceed what it holds.
bool ParseSection(const uint8_t* p, Section& out) {
  // Both counts are checked before they are used: the series count bounds the loop over the
  // section, the point count goes to OlderSeries with fixed-size arrays. A section is 5 bytes and
  // ten series slots of 42, which makes 425.
  out.count = p[0];
  if (out.count > kOlderMaxSeries) return false;
  out.time = SecondsSince1970(GetU32(p + 1));
  for (uint32_t j = 0; j < out.count; ++j) {
    const uint8_t* s = p + 5 + kLoggerFileSeriesSize * j;
    if (s[0] > kOlderMaxPoints) return false;
    int32_t values[kOlderMaxPoints];
    uint8_t codes[kOlderMaxPoints];
    // Reads every point slot, whatever the series' own count s[0] says. A point is 3 bytes: a
    // signed word and a code byte.
    for (uint32_t k = 0; k < kOlderMaxPoints; ++k) {
      values[k] = static_cast<int16_t>(GetU16(s + 3 + 3 * k));
      codes[k] = s[5 + 3 * k];
    }
    out.series.push_back(OlderSeries(static_cast<int16_t>(GetU16(s + 1)), s[0], values, codes));
  }
  return true;
}

}  // namespace

CLoggerFile::CLoggerFile(CConnection* owner, const FILE_SAVE_INFO* settings)
    : COlderDataFile(owner, settings) {}

CLoggerFile::~CLoggerFile() = default;

uint32_t CLoggerFile::GetTypeCode() const { return kFileTypeLoggerData; }

bool CLoggerFile::CheckHeader() {
  SetFormatRevision(0);
  // Covers offsets 17 to 21: version, two zero bytes, product type, firmware.
  uint8_t bytes[5] = {};
  if (!Seek(kLoggerFileVersionOffset, kSeekBegin) || !Read(bytes, sizeof bytes)) return false;
  version_ = bytes[0];
  if (version_ >= 4 || bytes[1] != 0 || bytes[2] != 0) {
    RecordPathError(VMAPI_ERR_FILE_VERSION);
    return false;
  }
  const uint8_t type = bytes[kCheckTypeOffset - kLoggerFileVersionOffset];
  const uint8_t firmware = bytes[4];
  // The byte packs both numbers: 25 means major 2, minor 5.
  const uint16_t major = firmware / 10;
  const uint16_t minor = firmware % 10;
  // A type-1 header also passes when only the type-3 model knows its firmware; Load makes the same
  // choice again from the full identity.
  if (!ModelAcceptsFirmware(Owner(), type, major, minor, 0) &&
      !(type == 1 && ModelAcceptsFirmware(Owner(), 3, major, minor, 0))) {
    return false;
  }
  // Leaves no error code behind once the header is accepted.
  RecordError(0, nullptr);
  return true;
}

bool CLoggerFile::Load(std::unique_ptr<CDevice>& device, uint32_t cycle) {
  // The file holds a single downloaded run, so cycle 0 is the only one there is.
  if (cycle != 0) {
    RecordPathError(VMAPI_ERR_NO_LOG_CYCLE);
    return false;
  }
  const uint8_t v = version_;
  if (!Seek(kLoggerFileTypeOffset, kSeekBegin)) return false;
  // The stored checksum starts at offset 22, so the sum has to be reset after the seek and before
  // the first read.
  ResetChecksum();

  // Identity. The file names a logger of type 1, 2 or 3; a type-1 file whose firmware
  // only the type-3 model knows holds a type-3 logger.
  uint8_t identity[1 + kSerialField + 6] = {};
  // The sub-code exists from version 3 only: 17 bytes then, else 15. Reading 17 from an older file
  // would shift everything behind it by two.
  const size_t identityBytes = v >= 3 ? sizeof identity : sizeof identity - 2;
  if (!Read(identity, identityBytes)) return false;
  uint32_t g = identity[0];
  const std::string serial = FieldText(identity + 1, kSerialField);
  const uint16_t major = GetU16(identity + 1 + kSerialField);
  const uint16_t minor = GetU16(identity + 3 + kSerialField);
  const uint16_t subCode = v >= 3 ? GetU16(identity + 5 + kSerialField) : 0;
  if (g < 1 || g > 3) {
    RecordPathError(VMAPI_ERR_NO_DEVICE);
    return false;
  }
  if (g == 1 && !ModelAcceptsFirmware(Owner(), 1, major, minor, subCode)) {
    if (!ModelAcceptsFirmware(Owner(), 3, major, minor, subCode)) {
      RecordError(VMAPI_ERR_NO_DEVICE, nullptr);
      return false;
    }
    // From here on g is the type of the logger made, not the number in the file; the later choices
    // by type rely on that.
    g = 3;
  }

  uint8_t head[kHeadBytes];
  if (!Read(head, sizeof head)) return false;
  uint16_t hardwareMajor = GetU16(head + kHeadHardwareMajor);
  // Tested after the type may have changed to 3, so such a logger keeps its stored hardware
  // number. Zero is left alone, as the unsigned value would wrap to 65535.
  if (g == 1 && hardwareMajor != 0) --hardwareMajor;
  device = MakeOlderFileDevice(Owner(), g);
  if (device == nullptr) return false;
  if (!SetModelVersions(*device, major, minor, subCode, hardwareMajor,
                        GetU16(head + kHeadHardwareMinor))) {
    return false;
  }
  CChannelSet* set = device->ChannelSet();
  if (set == nullptr) return false;

  COlderFileRecords records;
  // The records' temperature unit matches the one the ranges are converted with below: Celsius
  // before version 3, Fahrenheit from it. Change both together.
  if (!records.Prepare(Owner(), g, 1, v < 3 ? kUnitCelsius : kUnitFahrenheit)) return false;
  GENERAL_INFO& general = records.general;
  LOGGING_INFO& logging = records.logging;
  READINGS_INFO& readings = records.readings;
  CopyText(general.serial, sizeof general.serial, serial);
  // Overwrites the fifth character for types 1 and 2: "ABCDE678" becomes "ABCD-678".
  if (g != 3) general.serial[4] = '-';

  const plat::SYSTEMTIME timeA = OlderFileTime(GetU32(head + kHeadTimeA));
  const plat::SYSTEMTIME timeB = OlderFileTime(GetU32(head + kHeadTimeB));
  const plat::SYSTEMTIME timeC = OlderFileTime(GetU32(head + kHeadTimeC));
  general.clock = timeA;
  SetClockReference(*device, timeB);
  readings.firstReadingTime = timeC;
  readings.startTime = timeC;
  logging.startTime = timeC;
  general.timeZoneOffset = static_cast<int32_t>(GetU32(head + kHeadV1));
  set->SetStatusFlag(0x10000, GetU16(head + kHeadStatus) != 0);
  const uint16_t n = GetU16(head + kHeadChannels);
  readings.enabledChannels = GetU16(head + kHeadV2);
  // The channel area holds ten channels: more cannot be read into the records.
  if (n > kLoggerFileMaxChannels) return Refuse();

  // The channel blocks.
  struct Limits {
    // The raw limits are kept until the tail is read, because a counter's conversion needs the
    // logging interval stored there.
    uint16_t a = 0;
    uint16_t b = 0;
  } limits[kLoggerFileMaxChannels];
  uint32_t totalBits = 0;
  const bool fw25 = major == 2 && minor == 5;
  for (uint16_t i = 0; i < n; ++i) {
    uint8_t bytes[97];
    if (!Read(bytes, BlockSize(v))) return false;
    const ChannelBlock b = ParseBlock(bytes, v);
    // Ranges of version 3 are floats: one that is no number is damage.
    for (const double r : b.range) {
      if (!std::isfinite(r)) return Refuse();
    }
    const KindRow* row = nullptr;
    for (const KindRow& r : kKinds) {
      if (r.kind == b.kind) row = &r;
    }
    if (row == nullptr) return false;
    std::unique_ptr<CSensorChannel> made = CreateSensorChannel(Owner(), row->channel, g);
    if (made == nullptr) return false;
    CSensorChannel& ch = *made;
    // `ch` stays usable to the end of this pass whether the set or `made` owns it. The later loops
    // ask the set again and check for null, since it may not have kept this one.
    set->SetChannel(i, made.get());
    // A set holds as many channels as its loggers have; one beyond them is read and let go.
    if (set->GetChannel(i) == made.get()) made.release();
    set->SetChannelCount(static_cast<uint16_t>(set->ChannelCount() + 1));
    ch.SetKindCode(b.subKind);

    CHANNEL_RECORD& record = records.Channel(i);
    if (b.enabled != 0) records.Enable(i, false);
    record.optionsSelected = b.mode != 0 ? 1 : 2;
    ch.SetFlags(0x1, b.mode != 0);
    ch.SetFlags(0x2, b.mode == 0);
    CopyText(record.textA, sizeof record.textA, b.name);
    CopyText(record.textC, sizeof record.textC, b.unitText);
    // A unit text that is not recognised gives 0 and leaves the channel's display unit as it was.
    // This comes before GetDisplayUnit below, whose result the range conversions use.
    if (const uint16_t unit = UnitOfText(b.unitText.c_str(), 0)) ch.SetDisplayUnit(unit);
    uint8_t scale = b.codeScale;
    // A stored 2 becomes 0xFC; codes from 10 up pass unchanged, which also keeps the index inside
    // the table.
    if (g == 2 && scale < std::size(kType2CodeScales)) scale = kType2CodeScales[scale];
    ch.SetSensorCode(scale);
    ch.SetInputMode(b.codeOption);
    const uint16_t k = records.TakeKinds(i, ch);
    const uint16_t mask = record.kindSelected;
    const uint16_t display = ch.GetDisplayUnit();
    MEASUREMENT_BLOCK& block = UnitBlock(record, k);

    double r[3] = {b.range[0], b.range[1], b.range[2]};
    if (v >= 3) {
      // Worked out before the conversion, because afterwards it no longer shows whether the stored
      // values were whole.
      const bool whole = !HasTenths(r[0]) && !HasTenths(r[1]) && !HasTenths(r[2]);
      ConvertTemperature(r[0], display, kUnitFahrenheit);
      ConvertTemperature(r[1], display, kUnitFahrenheit);
      // The third value is a difference, so it must not take the offset between the scales: 10
      // degrees Celsius is 50 Fahrenheit as a temperature but 18 as a difference.
      ConvertTemperatureDelta(r[2], display, kUnitFahrenheit);
      if (whole) {
        for (double& x : r) x = RoundToStep(x, 0);
      }
    } else if (mask == kChannelLinear || mask == kChannelCounter) {
      // A stored 125 with one decimal is 12.5. Humidity and temperature below use fixed tenths
      // instead, whatever the decimals say.
      for (double& x : r) x /= std::pow(10.0, b.decimals);
    } else if (mask == kChannelHumidity) {
      for (double& x : r) x *= 0.1;
    } else if (mask == kChannelTemperature || mask == kChannelThermocouple) {
      for (double& x : r) x *= 0.1;
      ConvertTemperature(r[0], display, kUnitCelsius);
      ConvertTemperature(r[1], display, kUnitCelsius);
      ConvertTemperatureDelta(r[2], display, kUnitCelsius);
    }
    block.lowLimit = r[0];
    block.highLimit = r[1];
    block.alarmC = r[2];
    // With 2 decimals a stored 1234 is 12.34.
    const double scaleQ = std::pow(10.0, -b.decimals);
    block.rangeDLow = b.q1 * scaleQ;
    block.rangeDHigh = b.q2 * scaleQ;
    record.decimals = static_cast<uint16_t>(static_cast<int16_t>(b.decimals));

    ch.SetShift(b.shift);
    ch.SetResolution(b.bits);
    record.resolution = ch.Resolution();
    // Only enabled channels take room in the reading memory, so only their bits count towards the
    // capacity.
    if (b.enabled != 0) totalBits += b.bits;
    limits[i] = {b.rawA, b.rawB};

    if (mask == kChannelLinear || mask == kChannelThermocouple) {
      SetProperty(ch, 7, block.rangeDHigh);
      SetProperty(ch, 10, block.rangeDLow);
      // Property 8 is 1 only for a type-2 logger with firmware 2.5.
      SetProperty(ch, 8, uint32_t{g == 2 && fw25 ? 1u : 0u});
    } else if (mask == kChannelCounter) {
      // A counter's settings follow its block directly, so they have to be read here, before the
      // next channel's block.
      uint8_t c[kCounterBytes];
      if (!Read(c, sizeof c)) return false;
      SetProperty(ch, 18, uint16_t{c[0]});
      SetProperty(ch, 7, uint32_t{GetU16(c + 1)});
      SetProperty(ch, 14, static_cast<double>(static_cast<int16_t>(GetU16(c + 3))));
      SetProperty(ch, 11, static_cast<double>(static_cast<int16_t>(GetU16(c + 5))));
      SetProperty(ch, 13, uint16_t{c[7]});
      SetProperty(ch, 15, GetU16(c + 8));
    }
  }
  // Avoids a division by zero in the capacity below when no enabled channel has any bits.
  if (totalBits == 0 || n == 0) totalBits = 8;
  // With 3 channels this passes 7 x 91 = 637 bytes to reach the tail.
  if (v == 0 && n < kLoggerFileMaxChannels && !Skip(uint64_t{kLoggerFileMaxChannels - n} * kPaddingBlock)) {
    return false;
  }

  // The tail.
  uint8_t tail[kTailBytes];
  if (!Read(tail, sizeof tail)) return false;
  const bool memoryFlag = tail[kTailMemoryFlag] != 0;
  // The file gives the memory size in bits; the records hold bytes.
  const uint32_t memoryBytes = GetU32(tail + kTailMemoryBits) / 8;
  const uint32_t count = GetU32(tail + kTailCount);
  const bool f1 = GetU16(tail + kTailFlags) != 0;
  const bool f2 = GetU16(tail + kTailFlags + 2) != 0;
  const bool f3 = GetU16(tail + kTailFlags + 4) != 0;
  const bool f4 = GetU16(tail + kTailFlags + 6) != 0;
  const uint32_t interval =
      static_cast<uint32_t>(tail[kTailIntervalCount]) * IntervalUnitSeconds(tail[kTailIntervalUnit], 3);
  logging.startMode = memoryFlag ? 2 : 8;
  general.memoryCapacity = memoryBytes;
  logging.memoryCapacity = memoryBytes;
  // How many complete sets of readings fit: 2048 bytes at 16 bits a set give 1024. The product is
  // taken in 64 bits, as it can exceed 32.
  logging.limitCapacity = static_cast<uint32_t>(uint64_t{memoryBytes} * 8 / totalBits);
  readings.readingCount = count;
  logging.readingLimit = count;
  if (f1) readings.flags |= READINGS_FLAG_WRAPPED;
  logging.optionsSelected = f2 ? 2 : 0;
  if (f3) logging.flags |= LOGGING_FLAG_START_CONDITION;
  if (f4) {
    logging.flags |= LOGGING_FLAG_LOGGING;
    readings.flags |= READINGS_FLAG_LOGGING;
  }
  readings.interval = interval;
  logging.interval = interval;

  // Raw limits, in the units of the channels' records.
  const double reference = GetLibraryOptions().lib.humidityTemperature;
  for (uint16_t i = 0; i < n; ++i) {
    CSensorChannel* ch = set->GetChannel(i);
    // Also passes over channels that the set did not keep.
    if (ch == nullptr) continue;
    CHANNEL_RECORD& record = records.Channel(i);
    MEASUREMENT_BLOCK& block = UnitBlock(record, LowestBitIndex(record.kindSelected));
    ChannelArgs args;
    switch (record.kindSelected) {
      case kChannelLinear:
      case kChannelTemperature:
      case kChannelThermocouple: break;
      // A humidity conversion needs a temperature; the library option supplies it, so the
      // thresholds depend on that setting at the time of loading.
      case kChannelHumidity: args.temperature = &reference; break;
      case kChannelCounter:
        args.bits = record.resolution;
        args.period = interval;
        break;
      default: continue;
    }
    uint16_t status = 0;
    double high = 0.0;
    double low = 0.0;
    ch->RawToValue(&status, high, limits[i].a, args);
    ch->RawToValue(&status, low, limits[i].b, args);
    block.highThreshold = high;
    block.lowThreshold = low;
  }
  // A loop of its own, because the code range is also set for the kinds the switch above leaves
  // out. The low code goes first.
  for (uint16_t i = 0; i < n; ++i) {
    if (CSensorChannel* ch = set->GetChannel(i)) ch->SetCodeRange(limits[i].b, limits[i].a);
  }

  // Stored in hundredths: 312 is recorded as 3.12 for type 2, and from 300 up the condition flag
  // is set for every type.
  const uint16_t battery = GetU16(tail + kTailBattery);
  if (g == 2) records.PutExtended<double>(8, battery * 0.01);
  if (battery >= 300) general.flags |= GENERAL_FLAG_CONDITION;

  // Humidity calibrations: section p goes to the p-th humidity channel.
  uint16_t next = 0;
  for (int p = 0; p < 2; ++p) {
    Section section;
    // Parsed before a channel is looked for, so a damaged section refuses the file even when no
    // humidity channel would take it.
    if (!ParseSection(tail + kTailCalibration + kLoggerFileCalibrationSize * p, section)) {
      return Refuse();
    }
    // `next` carries over between the sections: with humidity channels 1 and 4, section 0 goes to
    // channel 1 and section 1 to channel 4.
    while (next < kLoggerFileMaxChannels && records.Channel(next).kindSelected != kChannelHumidity) {
      ++next;
    }
    if (next >= kLoggerFileMaxChannels) continue;
    auto* table = dynamic_cast<CTableChannel*>(set->GetChannel(next++));
    if (table == nullptr) continue;
    PutCalibrationTime(*table, section.time);
    for (const CalibrationSeries& series : section.series) table->PutKeyedRecord(series);
  }

  general.resolution = tail[kTailV3];
  const uint32_t areaSize = GetU32(tail + kTailAreaA);
  const uint32_t areaStart = GetU32(tail + kTailAreaB);
  // Both area values are in bits, so the limit is too: 30000 bytes for type 2 make 240000.
  const uint64_t memoryBits = uint64_t{ValueForProductType(kReadingMemory, g, 0u)} * 8;
  if (areaSize > memoryBits || areaStart > memoryBits) return Refuse();
  set->SetReadingArea(areaStart, areaSize);

  // Custom texts: from the file, or made of the type block's description and trip.
  std::string text1;
  std::string text2;
  if (v >= 3) {
    for (std::string* text : {&text1, &text2}) {
      uint16_t length = 0;
      if (!ReadWord(length)) return false;
      // At least one element, so that a text of length 0 still has a buffer to point to. The whole
      // stored length is read to keep the position right, though at most 255 characters are kept.
      std::vector<char> buffer(std::max<size_t>(length, 1));
      if (!ReadText(buffer.data(), length)) return false;
      *text = std::string(buffer.data(), strnlen(buffer.data(), std::min<size_t>(length, 255)));
    }
  }
  START_RECORD start{};
  if (g != 2) {
    uint8_t block[kTypeBlock13];
    if (!Read(block, sizeof block)) return false;
    const std::string description = FieldText(block, kTextField);
    const uint16_t trip = GetU16(block + 30);
    const uint8_t identifier = block[32];
    const uint16_t option = GetU16(block + 33);
    const uint16_t yearOffset = GetU16(block + 35);
    if (v < 3) {
      text1 = LabelledText(kTextDescriptionLabel, description);
      text2 = LabelledText(kTextTripLabel, std::to_string(trip));
    }
    CopyText(general.description, sizeof general.description, description);
    records.PutExtended<uint16_t>(12, trip);
    // The top bit says whether the identifier is in use: 0x83 sets the flag and records 3, while
    // 0x03 clears it and records 0xFFFF.
    const bool named = (identifier & 0x80) != 0;
    set->SetStatusFlag(0x8, named);
    records.PutExtended<uint16_t>(14, named ? identifier & 0x7F : 0xFFFF);
    set->SetStatusFlag(0x20000, option != 0);
    // The file holds only an offset; the model supplies the year it counts from.
    const uint16_t year =
        static_cast<uint16_t>(yearOffset + ModelBaseYear(*device, g == 3 ? 46 : 45));
    SetChannelSetYear(*device, year);
    start.current = timeA;
    start.start = timeC;
    start.baseYear = year;
    // Puts the start record's flag word together from values already parsed, so it agrees with the
    // general, logging and readings records.
    start.flags = static_cast<uint16_t>(
        (battery >= 300 ? 0x001 : 0) | (f4 ? 0x002 : 0) | (f3 ? 0x008 : 0) |
        (!memoryFlag ? 0x020 : 0) | (interval < 60 ? 0x040 : 0) |
        ((records.Channel(0).flags & CHANNEL_FLAG_ENABLED) != 0 ? 0x080 : 0) |
        ((records.Channel(1).flags & CHANNEL_FLAG_ENABLED) != 0 ? 0x100 : 0) |
        (f2 ? 0x200 : 0) | (f1 ? 0x400 : 0));
  } else {
    // Ten label texts of 25 bytes with the description right behind them, 275 bytes in all.
    uint8_t texts[kTypeTexts2 * kTextField + kTextField];
    if (!Read(texts, sizeof texts)) return false;
    for (size_t j = 0; j < kTypeTexts2; ++j) {
      records.PutLabel(j, FieldText(texts + kTextField * j, kTextField), kTextField);
    }
    const std::string description = FieldText(texts + kTypeTexts2 * kTextField, kTextField);
    CopyText(general.description, sizeof general.description, description);
    if (v < 3) text1 = LabelledText(kTextDescriptionLabel, description);
    // The three extra words are not used, but they must be passed to reach the readings.
    if (v >= 2 && !Skip(6)) return false;
  }
  const std::vector<uint8_t> custom = OlderCustomData(text1, text2);
  if (!device->SetCustomData(custom.data(), static_cast<uint32_t>(custom.size()))) return false;
  // Only types 1 and 3 have a type block that fills a start record; type 2 applies none.
  if (g != 2) {
    if (!device->ApplyStartRecord(&start)) return false;
  } else if (!device->ApplyStartRecord(nullptr)) {
    return false;
  }

  // The readings: every byte up to the stored checksum.
  uint64_t left = 0;
  if (!BytesLeft(left)) return false;
  // The data must reach the start of the area, with one more byte when the memory has wrapped. A
  // start at bit 80 of a wrapped file needs 10 + 1 + 4 = 15 bytes. This also keeps the subtraction
  // below from going under zero.
  if (left < uint64_t{areaStart} / 8 + (f1 ? 1 : 0) + 4) return Refuse();
  const uint64_t length = left - 4;
  // Checked before the buffer is allocated, so its size is bounded by the logger's memory and not
  // by the file's length.
  if (length > memoryBits / 8) return Refuse();
  std::vector<uint8_t> data;
  if (!ReadBytes(data, static_cast<size_t>(length))) return false;
  // Taken before the stored word is read, so that its own four bytes stay out of the sum.
  const uint32_t running = GetCheckSumValue();
  uint32_t stored = 0;
  if (!ReadDWord(stored)) return false;
  // A mismatch refuses the file only while checksum verification is on.
  if (stored != running && StoredChecksumsVerified()) return Refuse();

  if (!records.Program(*device)) return false;
  return StoreOlderReadings(*device, data, set->ReadingAreaStart());
}

// The factory's make function for this format. The row stays unnamed because its separator and
// variant concern only the export writers.
std::unique_ptr<CDataFile> MakeLoggerFile(CConnection* connection, const FILE_SAVE_INFO* settings,
                                          const FileObjectMaker&) {
  return std::make_unique<CLoggerFile>(connection, settings);
}
