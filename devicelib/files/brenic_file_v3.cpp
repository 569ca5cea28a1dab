// The "brenic " files of header versions 3.00 to 3.05: settings, counters, calibrations
// and readings in protected blocks.
#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "devicelib/base/api_records.h"
#include "devicelib/base/byte_order.h"
#include "devicelib/channels/sensor_channel.h"
#include "devicelib/channels/table_channel.h"
#include "devicelib/channels/units.h"
#include "devicelib/context/library_context.h"
#include "devicelib/device/device.h"
#include "devicelib/files/brenic_file.h"
#include "devicelib/files/older_file_load.h"
#include "devicelib/locale/calendar.h"
#include "devicelib/product/channel_set.h"
#include "devicelib/product/product_model.h"

namespace {

// Product type 2, the same value brenic_file.cpp uses, goes to PrepareRecords' device lookup,
// MakeOlderFileDevice and every CreateSensorChannel call, so the device and its channels are made
// for one product.
constexpr uint32_t kProductType = 2;
constexpr uint64_t kSettingsOffset = 11;
// The type's reading memory: the readings of a file cannot be more.
constexpr uint64_t kReadingMemory = 30000;
// A protected block around its data: check value 1 before, check value 2 after.
constexpr uint64_t kBlockFrame = 8;

// What each version holds.
struct VersionRow {
  int32_t version;
  size_t settings;     // the settings block's data bytes
  char layout;         // 'A', 'B' or 'C'
  bool counters;       // a 42-byte counter block follows the settings
  bool words;          // three 2-byte blocks follow the counters
  uint32_t calibrations;  // humidity calibration blocks
  // Covers the parts before the calibrations and readings. For version 300 that is 11 header bytes
  // + 714 settings bytes + 8 frame bytes = 733; version 304 adds a framed counter block of 42 + 8
  // to 993, giving 1043. LoadVersion3 adds the calibrations and readings to this figure when it
  // checks the file size again.
  uint64_t smallest;   // the smallest file accepted
};
constexpr VersionRow kVersions[] = {
    {300, 714, 'A', false, false, 1, 733},  {301, 870, 'B', false, false, 1, 889},
    {302, 870, 'B', false, false, 2, 889},  {303, 974, 'C', false, false, 2, 993},
    {304, 974, 'C', true, false, 2, 1043},  {305, 974, 'C', true, true, 2, 1057},
};

// The settings fields of each layout.
struct Layout {
  size_t texts;       // ten texts of 25 bytes: length, then up to 24 characters
  size_t description;
  size_t entries;
  size_t entryBytes;
  uint32_t slots;
  size_t present;
  size_t enabled;
  size_t humidity;
  size_t start;
  // The start, last and counter fields each take 8 bytes: a u32 day number and a u32 count of
  // seconds.
  size_t last;
  size_t counter;
  size_t interval;
};
// The parts follow one another, so the offsets can be checked by adding up. The entries end where
// the present flags begin: 310 + 6 x 55 = 640 in A, 310 + 9 x 53 = 787 in B and 314 + 9 x 63 = 881
// in C. The three flag arrays then hold one byte per slot. The texts of layout C start 4 bytes
// later because its readings count is a u32 at 35.
constexpr Layout kLayoutA = {35, 285, 310, 55, 6, 640, 646, 652, 667, 675, 683, 692};
constexpr Layout kLayoutB = {35, 285, 310, 53, 9, 787, 796, 805, 823, 831, 839, 848};
constexpr Layout kLayoutC = {39, 289, 314, 63, 9, 881, 890, 899, 917, 925, 933, 942};

constexpr size_t kHardwareMajor = 6;
constexpr size_t kHardwareMinor = 8;
constexpr size_t kFirmwareMajor = 11;
constexpr size_t kFirmwareMinor = 13;
constexpr size_t kSerial = 15;
constexpr size_t kSerialChars = 11;
constexpr size_t kValueD = 27;
// A u16 of bytes in layouts A and B, which leaves 33 for their u16 readings count; a u32 of bits
// in layout C, which moves the count to 35.
constexpr size_t kReadingsLength = 31;
constexpr size_t kReadingsCountAB = 33;
constexpr size_t kReadingsCountC = 35;
constexpr size_t kResolutionC = 973;
constexpr size_t kTextChars = 24;
constexpr size_t kTextBytes = 25;

// Channel entry fields.
constexpr size_t kEntryKind = 0;
constexpr size_t kEntrySubKind = 1;
constexpr size_t kEntryName = 2;
constexpr size_t kEntryUnit = 27;
constexpr size_t kEntryUnitChars = 6;
constexpr size_t kEntryResolution = 34;
constexpr size_t kEntryOption = 35;
constexpr size_t kEntryRanges = 36;
constexpr size_t kEntryQ1 = 43;
constexpr size_t kEntryQ2 = 45;
// This field and the three after it are read in layout C only. An entry of layout B is just 53
// bytes long, so there these offsets would reach into the next entry.
constexpr size_t kEntryShift = 53;
constexpr size_t kEntryBits = 54;
constexpr size_t kEntryRawA = 55;
constexpr size_t kEntryRawB = 57;

// The counter block: three records of 14 bytes.
constexpr size_t kCounterBlock = 42;
constexpr size_t kCounterRecord = 14;

// A humidity calibration block: series count, u32 time (minutes since 1970), ten series
// of 42 bytes (point count, i16 reference in tenths, points of u16 value and code byte).
constexpr size_t kCalibrationBytes = 425;
constexpr size_t kCalibrationSeries = 42;

constexpr uint8_t kCodeScales[] = {0, 3, 2, 0xFC, 0xFB, 0xFA, 0xF9, 0xF8, 0xF7, 0xF6, 0xF5, 0};
constexpr uint8_t kSubKinds[] = {0x00, 0x10, 0x11, 0x13, 0x12, 0x18, 0x10};

// A day number from 1 January 1600 and seconds of the day; 0xFFFFFFFF leaves its part zero.
plat::SYSTEMTIME DayTime(uint32_t day, uint32_t seconds) {
  // The two parts are independent: the day sets the date, the seconds set only the time of day.
  // Seconds beyond one day wrap without moving the date, so 90000 gives 01:00:00. A day that
  // cannot be converted leaves the date fields zero, as 0xFFFFFFFF does.
  plat::SYSTEMTIME time{};
  if (day != 0xFFFFFFFFu && !SetSystemTimeFromSeconds(time, int64_t{day} * 86400, 1600)) {
    time = plat::SYSTEMTIME{};
  }
  if (seconds != 0xFFFFFFFFu) {
    time.wHour = static_cast<uint16_t>(seconds / 3600 % 24);
    time.wMinute = static_cast<uint16_t>(seconds / 60 % 60);
    time.wSecond = static_cast<uint16_t>(seconds % 60);
  }
  return time;
}

template <typename T>
void SetProperty(CSensorChannel& channel, uint32_t index, T value) {
  // The channel gets the address of this copy, so T decides what the pointer points to. That is
  // why the calls below spell out uint32_t, uint16_t or double; changing a cast there changes what
  // is handed over.
  channel.SetProperty(index, &value);
}

}  // namespace

namespace {

// Built at compile time, one entry for each byte value. Entry 0 is 0, so zero bytes leave a CRC of
// 0 at 0; FindBrenicScrambles relies on this linear behaviour.
constexpr std::array<uint32_t, 256> kCrcTable = [] {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit) c = (c >> 1) ^ ((c & 1) != 0 ? 0xEDB88320u : 0u);
    table[i] = c;
  }
  return table;
}();

uint32_t CrcStep(uint32_t crc, uint8_t byte) { return (crc >> 8) ^ kCrcTable[(crc ^ byte) & 0xFF]; }

// What the scramble adds to the k-th byte (from 0) of a block: (a - i) for the odd
// positions i = k + 1, -(i + b) for the even ones, a falling and b rising by i after
// each byte. Position i sees a reduced by 1 + 2 + ... + (i - 1), b raised by as much.
uint8_t ScrambleOffset(size_t k, BrenicScramble start) {
  // All arithmetic here is modulo 256, so cutting the position and the running sum to a byte loses
  // nothing. With a = 107 and b = 29 the first three offsets are 107 - 0 - 1 = 106, -(2 + 30) =
  // 224 as a byte, and 107 - 3 - 3 = 101.
  const auto i = static_cast<uint8_t>(k + 1);
  const auto before = static_cast<uint8_t>(k * (k + 1) / 2);
  return (k % 2 == 0) ? static_cast<uint8_t>(start.a - before - i)
                      : static_cast<uint8_t>(-(i + static_cast<uint8_t>(start.b + before)));
}

// Descrambles a block under one pair and compares its CRC with check value 2.
bool FitsScramble(const uint8_t* data, size_t n, const uint8_t check2[4], BrenicScramble start) {
  // Works on single bytes and a local copy of the check value, so the stored block stays scrambled
  // for a later attempt with another pair. The check value counts its positions from 0 again
  // instead of continuing after the data.
  uint32_t crc = 0;
  for (size_t k = 0; k < n; ++k) crc = CrcStep(crc, static_cast<uint8_t>(data[k] + ScrambleOffset(k, start)));
  uint8_t check[4];
  for (size_t k = 0; k < 4; ++k) check[k] = static_cast<uint8_t>(check2[k] + ScrambleOffset(k, start));
  return crc == GetU32(check);
}

}  // namespace

uint32_t BrenicBlockCrc(const uint8_t* data, size_t n, uint32_t crc) {
  for (size_t i = 0; i < n; ++i) crc = CrcStep(crc, data[i]);
  return crc;
}

// The position counts from 0 on every call, so a block must be passed whole. Its data and its
// check value 2 take separate calls, as each starts afresh from the pair.
void DescrambleBrenicBytes(uint8_t* data, size_t n, BrenicScramble start) {
  for (size_t k = 0; k < n; ++k) data[k] = static_cast<uint8_t>(data[k] + ScrambleOffset(k, start));
}

std::vector<BrenicScramble> FindBrenicScrambles(const uint8_t* data, size_t n,
                                                const uint8_t check2[4]) {
  // The odd positions of a block depend on a alone, the even ones on b alone: under the
  // pair (a, b) a byte is what it is under (0, 0), plus a at an odd position, minus b at
  // an even one. The CRC from 0 is linear, so the CRC of the descrambled block is that of
  // its odd positions (the even ones zero) XOR that of its even positions. Check value 2
  // splits alike (its bytes 0 and 2 on a, 1 and 3 on b): a pair fits when its a-side
  // equals its b-side, and 512 passes over the block try all 65,536 pairs.
  std::vector<uint8_t> base(n + 4);
  for (size_t k = 0; k < n; ++k) base[k] = static_cast<uint8_t>(data[k] + ScrambleOffset(k, {}));
  for (size_t k = 0; k < 4; ++k) base[n + k] = static_cast<uint8_t>(check2[k] + ScrambleOffset(k, {}));
  std::array<uint32_t, 256> side[2];
  for (size_t parity = 0; parity < 2; ++parity) {
    for (uint32_t v = 0; v < 256; ++v) {
      // The a-side adds v and the b-side subtracts it, written as 256 - v to stay unsigned; for v
      // = 0 the 256 becomes 0 as a byte.
      const auto shift = static_cast<uint8_t>(parity == 0 ? v : 256 - v);
      uint32_t crc = 0;
      for (size_t k = 0; k < n; ++k) {
        crc = CrcStep(crc, k % 2 == parity ? static_cast<uint8_t>(base[k] + shift) : uint8_t{0});
      }
      uint8_t check[4];
      for (size_t k = 0; k < 4; ++k) {
        check[k] = k % 2 == parity ? static_cast<uint8_t>(base[n + k] + shift) : uint8_t{0};
      }
      // A pair fits when crcA ^ crcB == checkA ^ checkB. Moving each check part to its own side
      // gives crcA ^ checkA == crcB ^ checkB, so each side can be worked out without knowing the
      // other half of the pair.
      side[parity][v] = crc ^ GetU32(check);
    }
  }
  std::vector<BrenicScramble> fits;
  // The search goes on after a first match, because the caller must be able to tell one fitting
  // pair from several.
  for (uint32_t a = 0; a < 256; ++a) {
    for (uint32_t b = 0; b < 256; ++b) {
      if (side[0][a] == side[1][b]) fits.push_back({static_cast<uint8_t>(a), static_cast<uint8_t>(b)});
    }
  }
  return fits;
}

bool CBrenicFile::ReadCheckedBlock(std::vector<uint8_t>& out, size_t n) {
  uint32_t check1 = 0;
  uint8_t check2[4];
  if (!ReadDWord(check1) || !ReadBytes(out, n) || !Read(check2, sizeof check2)) return false;
  // Check value 1 covers the bytes as stored, check value 2 included, so it has to be tested
  // before anything is descrambled in place. It needs no pair, which means a damaged block is
  // turned away before the search for one.
  const uint32_t stored = BrenicBlockCrc(check2, sizeof check2, BrenicBlockCrc(out.data(), n));
  if (stored != check1) return false;
  if (!scramble_) {
    if (FitsScramble(out.data(), n, check2, kBrenicScrambleStart)) {
      scramble_ = kBrenicScrambleStart;
    } else {
      const std::vector<BrenicScramble> fits = FindBrenicScrambles(out.data(), n, check2);
      // None and several are both failures: with several fits nothing here tells which one is
      // right. scramble_ then stays empty.
      if (fits.size() != 1) return false;
      scramble_ = fits.front();
    }
  }
  // From here on out holds plain data. For later blocks the final comparison is what proves that
  // the pair settled by the first block fits them too.
  DescrambleBrenicBytes(out.data(), n, *scramble_);
  DescrambleBrenicBytes(check2, sizeof check2, *scramble_);
  return BrenicBlockCrc(out.data(), n) == GetU32(check2);
}

// Reads the file strictly front to back: settings, counters, words, calibrations, readings. The
// settings fill the records and create the channels, the calibrations go straight into the
// humidity channels, and only then are the records programmed into the device and the readings
// stored. The table row of the version decides which blocks exist and which layout applies.
bool CBrenicFile::LoadVersion3(std::unique_ptr<CDevice>& device) {
  const VersionRow* row = nullptr;
  for (const VersionRow& r : kVersions) {
    if (r.version == version_) row = &r;
  }
  if (row == nullptr) return Refuse();
  const Layout& L = row->layout == 'A' ? kLayoutA : row->layout == 'B' ? kLayoutB : kLayoutC;
  const bool layoutC = row->layout == 'C';
  // CheckHeader has already read past the header; going back to 0 makes BytesLeft give the size of
  // the whole file, which the minimum sizes are measured against.
  if (!Seek(0, kSeekBegin)) return false;
  uint64_t size = 0;
  if (!BytesLeft(size)) return false;
  if (size < row->smallest) return Refuse();
  // The pair belongs to one load. Without the reset a second load on this object would hold its
  // first block to the earlier pair instead of finding its own.
  scramble_.reset();

  COlderFileRecords records;
  if (!PrepareRecords(records, 10)) return false;
  GENERAL_INFO& general = records.general;
  LOGGING_INFO& logging = records.logging;
  READINGS_INFO& readings = records.readings;
  device = MakeOlderFileDevice(Owner(), kProductType);
  if (device == nullptr) return false;
  CChannelSet* set = device->ChannelSet();
  if (set == nullptr) return false;

  std::vector<uint8_t> s;
  std::vector<uint8_t> counters;
  if (!Seek(kSettingsOffset, kSeekBegin) || !ReadCheckedBlock(s, row->settings)) return Refuse();
  if (row->counters && !ReadCheckedBlock(counters, kCounterBlock)) return Refuse();
  if (row->words) {
    // The three values are not used, but the blocks must be read to bring the position to what
    // follows, and a failed check in any of them still refuses the file.
    for (int j = 0; j < 3; ++j) {
      std::vector<uint8_t> word;
      if (!ReadCheckedBlock(word, 2)) return Refuse();
    }
  }

  // Versions are stored as characters, so '5' gives 5. Nothing is checked here; the result is cut
  // to a byte.
  auto digit = [](uint8_t c) { return static_cast<uint16_t>(static_cast<uint8_t>(c - '0')); };
  const uint16_t major = digit(s[kFirmwareMajor]);
  const uint16_t minor = digit(s[kFirmwareMinor]);
  device->Model()->SetVersion(major, minor);
  device->Model()->SetSubCode(0);
  device->Model()->Secondary().SetVersion(
      digit(s[kHardwareMajor]),
      static_cast<uint16_t>(10 * digit(s[kHardwareMinor]) + digit(s[kHardwareMinor + 1])));
  device->Model()->Secondary().SetSubCode(0);

  CopyText(general.serial, sizeof general.serial, CountedText(&s[kSerial], kSerialChars));
  CopyText(general.description, sizeof general.description,
           CountedText(&s[L.description], kTextChars));
  for (size_t j = 0; j < 10; ++j) {
    records.PutLabel(j, CountedText(&s[L.texts + kTextBytes * j], kTextChars), kTextBytes);
  }
  // Layouts A and B store no resolution, so it follows from the firmware's major version: 8 bits
  // below 3, otherwise 10.
  const uint16_t resolution =
      layoutC ? s[kResolutionC] : static_cast<uint16_t>(major < 3 ? 8 : 10);
  general.resolution = resolution;
  records.PutExtended<double>(8, GetU16(&s[kValueD]) * 0.1);
  // Days and seconds joined into one 32-bit count of seconds: 2 days and 30 seconds give 172830. A
  // value other than 0 is replaced by a converted one near the end.
  const uint32_t counterValue =
      GetU32(&s[L.counter]) * 86400u + GetU32(&s[L.counter + 4]);
  general.timeZoneOffset = static_cast<int32_t>(counterValue);

  const uint32_t interval = std::max<uint32_t>(s[L.interval], 1) * IntervalUnitSeconds(s[L.interval + 1], 1);
  logging.interval = interval;
  readings.interval = interval;
  const plat::SYSTEMTIME start = DayTime(GetU32(&s[L.start]), GetU32(&s[L.start + 4]));
  logging.startTime = start;
  readings.startTime = start;
  const uint32_t n = layoutC ? GetU32(&s[kReadingsCountC]) : GetU16(&s[kReadingsCountAB]);
  logging.readingLimit = n;
  readings.readingCount = n;
  const plat::SYSTEMTIME last = DayTime(GetU32(&s[L.last]), GetU32(&s[L.last + 4]));
  // Counts back n - 1 intervals from the last reading: 3 readings at 600 s start 1200 s before it.
  // n is unsigned, so n = 0 needs its own case, or n - 1 would wrap to 4294967295.
  readings.firstReadingTime =
      n == 0 ? last : ShiftedTime(last, -static_cast<int64_t>(n - 1) * interval);

  // The channels: each present slot makes the next channel.
  uint16_t made = 0;
  uint32_t countersUsed = 0;
  CTableChannel* humidity[2] = {nullptr, nullptr};
  const double reference = GetLibraryOptions().lib.humidityTemperature;
  for (uint32_t slot = 0; slot < L.slots; ++slot) {
    if (s[L.present + slot] == 0) continue;
    const uint8_t* e = &s[L.entries + L.entryBytes * slot];
    const uint8_t kindCode = e[kEntryKind];
    const bool humiditySlot = s[L.humidity + slot] != 0;
    // The humidity flag outranks the kind code: a flagged slot becomes a humidity channel even
    // with one of these codes. Without the flag, these codes are accepted in layout C only.
    const bool counter = kindCode == 14 || kindCode == 15 || kindCode == 16;
    if (!humiditySlot && counter && !layoutC) return false;
    uint16_t kind = kChannelComposite;
    if (humiditySlot) {
      kind = kChannelHumidity;
    } else if (counter) {
      kind = kChannelCounter;
    } else if (kindCode == 1 || kindCode == 11 || kindCode == 13) {
      kind = kChannelTemperature;
    }
    std::unique_ptr<CSensorChannel> channel = CreateSensorChannel(Owner(), kind, kProductType);
    if (channel == nullptr) return false;
    CSensorChannel& ch = *channel;
    // Channel indices are packed: with slots 0 and 2 present, slot 2 becomes channel 1. Entries
    // and flags are therefore addressed by slot, records and set by index.
    const uint16_t index = made++;
    // release() gives the channel up to the set, so ch, taken beforehand, is the way to reach it
    // from here on. The count is raised in step, so that it matches the channels made if the load
    // stops early.
    set->SetChannel(index, channel.release());
    set->SetChannelCount(made);
    CHANNEL_RECORD& record = records.Channel(index);
    const double q1 = static_cast<int16_t>(GetU16(e + kEntryQ1));
    const double q2 = static_cast<int16_t>(GetU16(e + kEntryQ2));
    if (humiditySlot) {
      // Takes the first free place, so calibration block 0 goes to the first humidity channel and
      // block 1 to the second. Any further humidity channel gets no calibration.
      for (CTableChannel*& slotOf : humidity) {
        if (slotOf == nullptr) {
          slotOf = dynamic_cast<CTableChannel*>(&ch);
          break;
        }
      }
    } else if (counter && row->counters) {
      // The counter block holds the settings of three counters.
      if (countersUsed >= kCounterBlock / kCounterRecord) return Refuse();
      // Counter records are handed out in the order the counter channels appear, not by slot:
      // counters in slots 2 and 5 use records 0 and 1.
      const uint8_t* c = &counters[kCounterRecord * countersUsed++];
      ch.SetDisplayUnit(kUnitNative);
      SetProperty(ch, 7, uint32_t{GetU16(c + 1)});
      SetProperty(ch, 15, GetU16(c + 8));
      SetProperty(ch, 10, interval);
      SetProperty(ch, 17, uint32_t{c[0]});
      SetProperty(ch, 13, uint16_t{c[7]});
      SetProperty(ch, 14, static_cast<double>(GetU16(c + 3)));
      SetProperty(ch, 11, static_cast<double>(GetU16(c + 5)));
      if (c[0] == 4) record.flags |= 0x0400;
    } else if (kind == kChannelComposite) {
      // Layout C gives both values unscaled under two kinds and ends with the linear one selected.
      // Layouts A and B store tenths and set the linear kind only.
      if (layoutC) {
        ch.SelectKind(kChannelThermocouple);
        SetProperty(ch, 7, q2);
        SetProperty(ch, 10, q1);
        ch.SelectKind(kChannelLinear);
        SetProperty(ch, 7, q2);
        SetProperty(ch, 10, q1);
      } else {
        ch.SelectKind(kChannelLinear);
        SetProperty(ch, 7, q2 * 0.1);
        SetProperty(ch, 10, q1 * 0.1);
      }
    }

    const uint8_t index12 = e[kEntryResolution];
    if (index12 >= std::size(kCodeScales)) return Refuse();
    ch.SetSensorCode(kCodeScales[index12]);
    // A stored sub kind wins; 0 means it is derived from the kind code, so kind code 3 gives 0x13.
    // Kind codes beyond the table give 0.
    ch.SetKindCode(e[kEntrySubKind] != 0
                      ? e[kEntrySubKind]
                      : (kindCode < std::size(kSubKinds) ? kSubKinds[kindCode] : 0));
    const uint8_t option = e[kEntryOption];
    if ((ch.GetKindMask() & 1) != 0) {
      ch.SelectKind(option != 0 ? kChannelLinear : kChannelTemperature);
    } else {
      ch.SetInputMode(option);
    }
    ch.SetResolution(resolution);
    const uint16_t kinds = layoutC ? 0x15 : 0x05;
    // The value is either 1 or 2, so exactly one of the two flags below is set.
    record.optionsSelected = (ch.GetKindMask() & kinds) != 0 ? 2 : 1;
    ch.SetFlags(0x1, record.optionsSelected == 1);
    ch.SetFlags(0x2, (record.optionsSelected & 2) != 0);
    const uint16_t k = records.TakeKinds(index, ch);
    if (s[L.enabled + slot] != 0) records.Enable(index, true);
    record.decimals = 1;
    record.resolution = ch.Resolution();
    CopyText(record.textA, sizeof record.textA, CountedText(e + kEntryName, kTextChars));
    CopyText(record.textC, sizeof record.textC, CountedText(e + kEntryUnit, kEntryUnitChars));

    MEASUREMENT_BLOCK& block = UnitBlock(record, k);
    double values[5] = {static_cast<double>(static_cast<int16_t>(GetU16(e + kEntryRanges))),
                        static_cast<double>(static_cast<int16_t>(GetU16(e + kEntryRanges + 2))),
                        static_cast<double>(static_cast<int16_t>(GetU16(e + kEntryRanges + 4))),
                        q1, q2};
    const uint16_t mask = record.kindSelected;
    // The stored integers are tenths, 255 meaning 25.5, except in layout C, where this holds only
    // for humidity and temperature; other kinds there keep whole values. The test uses the kind in
    // the record, so it must follow TakeKinds.
    if (!layoutC || mask == kChannelHumidity || mask == kChannelTemperature) {
      for (double& x : values) x *= 0.1;
    }
    block.lowLimit = values[0];
    block.highLimit = values[1];
    block.alarmC = values[2];
    block.rangeDLow = values[3];
    block.rangeDHigh = values[4];
    if (layoutC) {
      ChannelArgs args;
      if (mask == kChannelHumidity) args.temperature = &reference;
      if (mask == kChannelCounter) {
        args.bits = 16;
        args.period = interval;
      }
      uint16_t status = 0;
      double high = 0.0;
      double low = 0.0;
      // Layout C stores its thresholds as raw readings, converted by the channel itself. This
      // comes before the entry's own shift and resolution are set below, so the conversion runs
      // with the resolution of the whole file.
      ch.RawToValue(&status, high, GetU16(e + kEntryRawA), args);
      ch.RawToValue(&status, low, GetU16(e + kEntryRawB), args);
      block.highThreshold = high;
      block.lowThreshold = low;
      ch.SetShift(e[kEntryShift]);
      ch.SetResolution(e[kEntryBits]);
    }
  }
  readings.enabledChannels = made;

  // One length for the readings and the reading area: bytes, from bits in layout C.
  const uint64_t length =
      layoutC ? (uint64_t{GetU32(&s[kReadingsLength])} + 7) / 8 : GetU16(&s[kReadingsLength]);
  if (length > kReadingMemory) return Refuse();
  const uint32_t areaBits = static_cast<uint32_t>(length * 8);
  set->SetReadingArea(areaBits, areaBits);
  if (!device->Model()->CheckFirmwareVersion(0)) return false;

  uint32_t blocks = 0;
  if (length > 0 && humidity[0] != nullptr) {
    blocks = row->calibrations;
    // 433 is one calibration block in its frame, 425 + 8.
    if (size < row->smallest + uint64_t{433} * blocks) return Refuse();
    for (uint32_t b = 0; b < blocks; ++b) {
      std::vector<uint8_t> cal;
      if (!ReadCheckedBlock(cal, kCalibrationBytes)) return Refuse();
      if (cal[0] > kOlderMaxSeries) return Refuse();
      for (uint32_t j = 0; j < cal[0]; ++j) {
        // Point counts are checked for the whole block before any series is used, since they bound
        // the writes into the fixed arrays below.
        if (cal[5 + kCalibrationSeries * j] > kOlderMaxPoints) return Refuse();
      }
      CTableChannel* table = humidity[b];
      // The block has been read by now, which must happen even without a second humidity channel,
      // because the readings come after it.
      if (table == nullptr) continue;
      PutCalibrationTime(*table, SecondsSince1970(int64_t{GetU32(&cal[1])} * 60));
      for (uint32_t j = 0; j < cal[0]; ++j) {
        const uint8_t* series = &cal[5 + kCalibrationSeries * j];
        int32_t values[kOlderMaxPoints];
        uint8_t codes[kOlderMaxPoints];
        for (uint32_t p = 0; p < series[0]; ++p) {
          values[p] = GetU16(series + 3 + 3 * p);
          codes[p] = series[5 + 3 * p];
        }
        table->PutKeyedRecord(
            OlderSeries(static_cast<int16_t>(GetU16(series + 1)), series[0], values, codes));
      }
    }
  }
  if (length == 0) return false;
  // The last size check, with the readings block and its frame included, refuses a shortened file
  // before the device is programmed.
  if (size < row->smallest + uint64_t{433} * blocks + length + kBlockFrame) return Refuse();
  if (counterValue != 0) {
    // Half-minutes of the logger's zone, as the loggers' software kept them.
    const int64_t zoneMinutes = -static_cast<int64_t>(TimeZoneBias());
    // Worked out in 64 bits and cut to 32 at the end. With zoneMinutes 60, a count of 172830 gives
    // 2 x (172830 - 1800) = 342060. A count of 0 skips this and leaves the offset at 0.
    general.timeZoneOffset =
        static_cast<int32_t>(static_cast<uint32_t>(2 * (int64_t{counterValue} - 30 * zoneMinutes)));
  }

  if (!device->ApplyStartRecord(nullptr)) return false;
  if (!records.Program(*device)) return false;
  std::vector<uint8_t> data;
  if (!ReadCheckedBlock(data, static_cast<size_t>(length))) return Refuse();
  RecordError(0, nullptr);
  return StoreOlderReadings(*device, data, set->ReadingAreaStart());
}
