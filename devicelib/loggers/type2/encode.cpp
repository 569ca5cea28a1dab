// Programming a type-2 logger: the caller's records become record writes of the state
// records that changed (and the few written every time), and memory writes of the pages
// that changed, each page write behind the record write that opens the logger's pages; the
// initialisation upgrade rewrites the pages of a 2.52 logger in the 3.00 layout.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "devicelib/base/api_records.h"
#include "devicelib/base/byte_order.h"
#include "devicelib/base/check_sum.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/base/mem_block.h"
#include "devicelib/base/sized_record.h"
#include "devicelib/channels/counter_channel.h"
#include "devicelib/channels/linear_channel.h"
#include "devicelib/channels/sensor_channel.h"
#include "devicelib/channels/table_channel.h"
#include "devicelib/channels/units.h"
#include "devicelib/device/device.h"
#include "devicelib/locale/calendar.h"
#include "devicelib/loggers/type2/channel_set.h"
#include "devicelib/loggers/type2/codes.h"
#include "devicelib/loggers/type2/model.h"
#include "devicelib/memory/block_transfer.h"
#include "devicelib/memory/mem_block_list.h"
#include "devicelib/memory/memory_image.h"
#include "devicelib/memory/param_location.h"
#include "devicelib/memory/request_blocks.h"
#include "devicelib/memory/sparse_image.h"
#include "platform/clock.h"

using namespace type2;

namespace {

// The record of a code the image holds, as a block of its bytes; false when it holds none.
bool ImageRecord(const CMemoryImage& image, uint8_t code, CMemBlock& out) {
  const TAGGED_ITEM* item = image.Tagged().Find(code);
  // The smallest valid record is its code, word count and check byte. Anything shorter counts as
  // not held, so callers may index the first two bytes of a record they were given.
  if (item == nullptr || item->data.size() < kRecordOverhead) return false;
  out.Clear();
  out.SetRange(kKeyRecords, code, static_cast<int32_t>(item->data.size()));
  // The whole record is copied, check byte included, so it can later be compared byte for byte
  // with a record from BuildRecordWrite or sent on unchanged.
  return out.SetData(item->data.data(), item->data.size());
}

// The data bytes of a record block (behind its code and word count).
const uint8_t* RecordData(const CMemBlock& record) { return record.Data() + 2; }
uint32_t RecordDataLength(const CMemBlock& record) {
  // A block too short to be a record gives 0 instead of wrapping round to a huge unsigned length.
  return record.DataLength() >= kRecordOverhead ? record.DataLength() - kRecordOverhead : 0;
}

// The page n of an image, or an empty block when the image does not hold it whole.
void ImagePage(const CMemoryImage& image, uint32_t n, CMemBlock& out) {
  // Cleared before anything can fail, so a caller tells a missing page by its data length alone
  // and does not see the bytes of an earlier call.
  out.Clear();
  const CSparseImage* part = image.PartForKey(PageKey(n));
  uint8_t bytes[kPageBytes];
  if (part == nullptr || !part->Read(bytes, PageAddress(n), kPageBytes, kImageReadStrict)) return;
  out.SetRange(PageKey(n), PageAddress(n), kPageBytes);
  out.SetData(bytes, kPageBytes);
}

bool SameBytes(const CMemBlock& a, const CMemBlock& b) {
  // Two empty blocks are equal. Their data pointers are not handed to memcmp, which may not be
  // given null even for a length of 0.
  return a.DataLength() == b.DataLength() &&
         (a.DataLength() == 0 || std::memcmp(a.Data(), b.Data(), a.DataLength()) == 0);
}

// Rounded to the nearest integer and held within a signed 16-bit field.
uint16_t Signed16(double v) {
  const double r = std::round(v);
  // Written as a negated comparison so that NaN, for which every comparison is false, also ends
  // here and does not reach the integer cast, which would be undefined for it.
  if (!(r > -32768.0)) return 0x8000;
  if (r >= 32767.0) return 0x7FFF;
  return static_cast<uint16_t>(static_cast<int16_t>(r));
}
uint16_t Unsigned16(double v) {
  const double r = std::round(v);
  // Negative values and NaN become 0. For example -3.2 gives 0, 70000 gives 0xFFFF and 12.5 gives
  // 13.
  if (!(r > 0.0)) return 0;
  return r >= 65535.0 ? 0xFFFF : static_cast<uint16_t>(r);
}

// The calibration page of a humidity channel: its time, its series and the check byte.
void BuildCalibrationPage(const CTableChannel& channel, uint8_t* page) {
  // The page is laid out as the time in bytes 0 to 3, the number of series in byte 4, the series
  // one after the other from byte 5, and the check byte at the very end. Zeroing it first gives
  // the unused rest a fixed content.
  std::memset(page, 0, kPageBytes);
  uint8_t record[kCalibrationRecordSize];
  channel.GetCalibrationRecord(record);
  plat::SYSTEMTIME when{};
  // The calibration record begins with its time. It is copied out because a byte buffer need not
  // be aligned for a SYSTEMTIME.
  std::memcpy(&when, record, sizeof when);
  plat::SYSTEMTIME epoch{};
  epoch.wYear = 1970;
  epoch.wMonth = 1;
  epoch.wDay = 1;
  // Seconds since the start of 1970, with year 0 meaning no time. 2 January 1970 01:00:00 gives
  // 86400 + 3600 = 90000. The product is formed in 64 bits because 24856 days of seconds already
  // pass a signed 32-bit integer.
  const int64_t seconds = when.wYear != 0 ? int64_t{DaysBetweenSystemTimes(when, epoch)} * 86400 +
                                                when.wHour * 3600 + when.wMinute * 60 + when.wSecond
                                          : 0;
  // A time before 1970 is stored as 0, not as a large unsigned number.
  PutU32(page, static_cast<uint32_t>(std::max<int64_t>(seconds, 0)));
  uint32_t at = 5;
  uint32_t count = 0;
  for (int s = 0; s < channel.SeriesCount(); ++s) {
    const CalibrationSeries& series = channel.Series(s);
    // At most 15 points of a series are written, so one series takes no more than 3 + 3 * 15 = 48
    // bytes.
    const uint32_t points = std::min<uint32_t>(series.pointCount, 15);
    // A series goes in whole or not at all, and the last byte of the page stays free for the check
    // byte. The first series that does not fit ends the list, and count covers just those written.
    if (at + 3 + 3 * points > kPageBytes - 1) break;
    page[at] = static_cast<uint8_t>(points);
    // Temperatures and humidities are kept in tenths: 23.5 is stored as 235.
    PutU16(page + at + 1, Signed16(series.temperature * 10.0));
    at += 3;
    for (uint32_t p = 0; p < points; ++p) {
      PutU16(page + at, Signed16(series.points[p].humidity * 10.0));
      page[at + 2] = static_cast<uint8_t>(series.points[p].code);
      at += 3;
    }
    ++count;
  }
  page[4] = static_cast<uint8_t>(count);
  // The XOR runs from the series count in byte 4 to the byte before the check byte. The time in
  // bytes 0 to 3 is not covered.
  page[kPageBytes - 1] =
      static_cast<uint8_t>(CCheckSum::ValueOf(kCheckSumXor8, page + 4, kPageBytes - 5));
}

// Temporarily treats the model as of another initialisation version.
class VersionScope {
 public:
  // The members take the current version before the constructor body replaces it. Parameter
  // lookups made while the object lives then resolve in the layout of the version given.
  VersionScope(CProductModelBase& version, uint16_t major, uint16_t minor)
      : version_(version), major_(version.MajorVersion()), minor_(version.MinorVersion()) {
    version_.SetVersion(major, minor);
  }
  // Restoring in the destructor covers every way out of the enclosing block, including the early
  // returns of EncodeInfo.
  ~VersionScope() { version_.SetVersion(major_, minor_); }
  VersionScope(const VersionScope&) = delete;
  VersionScope& operator=(const VersionScope&) = delete;

 private:
  // A reference to the model's own version object, so the change is seen by whatever else uses
  // that object, and the scope must end before the object does.
  CProductModelBase& version_;
  uint16_t major_;
  uint16_t minor_;
};

}  // namespace

// ---- record and memory writes ----

bool CModelType2::BuildRecordWrite(CMemBlock& block, uint8_t code, const uint8_t* data,
                                   int32_t length, bool check) {
  // A record is built as its code, the count of data words, the data padded to whole words, and
  // the XOR of all bytes before it. The block's address is the record code.
  block.Clear();
  // A record the model does not have is no error: the block gets kMemKeyNone and the call
  // succeeds. AddRecordWrite then passes over it, so callers need not test for support themselves.
  if (check && !SupportsRecord(code)) {
    block.SetKey(kMemKeyNone);
    return true;
  }
  // A negative length stands for the model's reserved length of this record, less its overhead.
  uint32_t n = length < 0 ? ReservedLength(code) - kRecordOverhead : static_cast<uint32_t>(length);
  // The count byte counts 16-bit words, so an odd length grows by one: 5 data bytes become 6 with
  // a count of 3.
  const uint32_t padded = (n + 1) / 2 * 2;
  // The word count may be at most 127, which is 254 data bytes. 255 bytes would pad to 256 and are
  // refused.
  if (padded > 2 * 0x7F) {
    SetError(Owner(), VMAPI_ERR_PARAMETER, n, nullptr);
    return false;
  }
  // The rest of the array starts as zero, which supplies the pad byte of an odd length and the
  // whole data part when data is null.
  uint8_t bytes[kRecordOverhead + 256] = {code, static_cast<uint8_t>(padded / 2)};
  if (data != nullptr && n != 0) std::memcpy(bytes + 2, data, n);
  bytes[2 + padded] = static_cast<uint8_t>(CCheckSum::ValueOf(kCheckSumXor8, bytes, 2 + padded));
  block.SetRange(kKeyRecords, code, static_cast<int32_t>(padded + kRecordOverhead));
  if (!block.SetData(bytes, padded + kRecordOverhead)) {
    SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, padded + kRecordOverhead, nullptr);
    return false;
  }
  return true;
}

namespace {

// A write: the request, and as reply and expected block the logger's acknowledgement
// (the request code, a count of 1 and a status byte of 0).
bool AddWriteTriple(CBlockTransfer& transfer, const uint8_t* head, uint32_t headLength,
                    const uint8_t* data, uint32_t length, int32_t key, uint32_t address,
                    int32_t range, uint16_t item, uint16_t control, CConnection* owner) {
  // The three blocks are allocated together. One failed allocation, a failed copy and a refused
  // AddRequest all end in the same out-of-memory error below.
  CRequestBlocks blocks(true, true, true);
  bool ok = blocks.IsComplete();
  if (ok) {
    CMemBlock& request = *blocks.Request();
    request.SetRange(key, address, range);
    ok = request.SetData(head, headLength) && (length == 0 || request.Append(data, length));
    request.SetRequest(kProfileType, kChecksumKind, 0, item, 1);
    request.SetHeaderLength(kRequestHeader);
    // The head of a memory write is three bytes longer than that of a record write, for its
    // address and length byte. The prefix length tells these bytes apart from the data that
    // follows.
    request.SetPrefixLength(static_cast<uint8_t>(headLength - kRequestHeader));
    request.SetTransferControl(control);
    const uint8_t ack[] = {head[0], kAckCount, 0};
    for (CMemBlock* b : {blocks.Reply(), blocks.Expected()}) {
      // The acknowledgement carries the write's key and address but a range of 0, as it returns no
      // data for that place.
      b->SetRange(key, address, 0);
      ok = ok && b->SetData(ack, sizeof ack);
      b->SetRequest(kProfileType, kChecksumKind, 0, item, 1);
      b->SetHeaderLength(kRequestHeader);
      // The reply and the expected block hold an acknowledgement, not contents of the logger, so
      // they are marked to stay out of the images. The request is not marked.
      b->SetFlags(kMemBlockNotInImage);
    }
  }
  if (!ok || !transfer.AddRequest(blocks)) {
    SetError(owner, VMAPI_ERR_OUT_OF_MEMORY, headLength + length, nullptr);
    return false;
  }
  return true;
}

}  // namespace

// Adds the write only when it is needed, and reports success also when nothing was added. A null
// old means the logger's bytes are unknown, so the record is written; force writes it even when
// old has the same bytes.
bool CModelType2::AddRecordWrite(CBlockTransfer& transfer, const CMemBlock& record,
                                 const CMemBlock* old, bool force, uint16_t control) {
  // This passes over the blocks BuildRecordWrite left with kMemKeyNone for an unsupported record.
  if (record.Key() != kKeyRecords || record.DataLength() < kRecordOverhead) return true;
  if (!force && old != nullptr && SameBytes(record, *old)) return true;
  const uint8_t head[] = {kWriteRecord, static_cast<uint8_t>(record.DataLength())};
  return AddWriteTriple(transfer, head, sizeof head, record.Data(), record.DataLength(),
                        kKeyRecords, kWriteRecord, static_cast<int32_t>(record.DataLength()),
                        kItemWriteRecord, control, Owner());
}

bool CModelType2::AddMemoryWrite(CBlockTransfer& transfer, const CMemBlock& block,
                                 uint16_t control) {
  // One call adds one request of at most kLongestRead bytes. An empty block adds nothing and
  // counts as success.
  const uint32_t n = std::min<uint32_t>(block.PayloadLength(), kLongestRead);
  if (n == 0) return true;
  const uint32_t a = block.Address();
  // The count byte covers the two address bytes, the length byte and the data: a write of 2 bytes
  // has a count of 5. The address goes in with its high byte first.
  uint8_t head[] = {kWriteMemory, static_cast<uint8_t>(n + 3), 0, 0, static_cast<uint8_t>(n)};
  PutU16BE(head + 2, static_cast<uint16_t>(a));
  return AddWriteTriple(transfer, head, sizeof head, block.GetDataAt(0), n, block.Key(), a,
                        static_cast<int32_t>(n), kItemWriteMemory, control, Owner());
}

bool CModelType2::BuildClockYear(CMemBlock& block, uint16_t year) {
  // From firmware 2.05 on no such record is built and the result is false with no error set, so a
  // false here does not by itself mean a failure.
  if (FAtLeast(2, 5)) return false;
  // Year 0 stands for no year given and is replaced by that of clockReference_.
  if (year == 0) year = clockReference_.wYear;
  uint8_t data[2];
  PutU16BE(data, year);
  return BuildRecordWrite(block, kRecClockYear, data, 2, false);
}

void CModelType2::ClearPendingUpgrade() {
  // The flag and the pages belong together: EncodeInfo takes its pages from pendingPages_ whenever
  // the flag is set and the version is still below 3.
  upgradePending_ = false;
  for (CMemBlock& page : pendingPages_) page.Clear();
}

// ---- the initialisation upgrade ----

bool CModelType2::UpgradeInitialisation(CMemBlock (&pages)[kPageCountMost]) {
  // Without a whole page 0 there is no old layout to convert. A zeroed page with the 3.00 version
  // text takes its place, and false tells the caller that no conversion was made.
  if (pages[0].DataLength() < kPageBytes) {
    pages[0].Clear();
    pages[0].SetRange(kKeyInitPage, kInitPageAddress, kPageBytes);
    pages[0].SetLength(kPageBytes);
    pages[0].Fill(0, kPageBytes, 0);
    uint8_t text[kVersionBytes];
    FormatVersionText(3, 0, text);
    pages[0].Write(text, kVersionBytes, 0);
    return false;
  }
  uint8_t text[kVersionBytes];
  uint16_t major = 0;
  uint16_t minor = 0;
  std::memcpy(text, pages[0].Data(), kVersionBytes);
  // A version text that cannot be read leaves all pages as they are, since the places of the old
  // fields depend on it.
  if (!ParseVersionText(text, major, minor)) return false;
  // Versions below 3 and 3.00 itself pass. For example 2.52 is converted, while 3.01 returns false
  // with its pages unchanged.
  if (!(major < 3 || (major == 3 && minor == 0))) return false;

  CMemBlockList list;
  auto gather = [&] {
    // Emptied first, because gather runs a second time once the pages have been completed and
    // would otherwise list them twice.
    list.RemoveAll();
    for (CMemBlock& page : pages) {
      if (page.DataLength() >= kPageBytes) list.Add(page);
    }
  };
  gather();
  auto get = [&](void* out, uint32_t id, uint32_t i) {
    return FindAndGetParameter(out, list, id, i);
  };

  // The channel values in a form independent of either layout. A field the old layout does not
  // have keeps its zero or empty default and is written as such.
  struct Slot {
    uint16_t type = 0;
    uint16_t display = 0;
    double lower = 0.0;
    double upper = 0.0;
    double third = 0.0;
    char name[kTextOutMost + 1] = {};
  } slots[kOldChannelSlots];
  char labelsA[kLabelCount][kTextOutMost + 1] = {};
  char labelsB[kLabelCount][kTextOutMost + 1] = {};
  uint8_t humidity[2][kPageBytes] = {};
  bool haveHumidity[2] = {};
  char description[kTextOutMost + 1] = {};
  char password[kTextOutMost + 1] = {};
  char spare[kTextOutMost + 1] = {};
  uint32_t days = 0;
  uint32_t seconds = 0;
  uint16_t word = 0;
  {
    // Everything is read under the old version before anything is written. The new fields may lie
    // over old ones, so reading and writing in turn would pick up bytes already replaced.
    VersionScope old(Secondary(), major, minor);
    for (uint32_t j = 0; j < kOldChannelSlots; ++j) {
      Slot& s = slots[j];
      if (get(&s.type, kParamTypeCode, j)) {
        // The old type codes 5 to 7 become 5 and 8 becomes 6. The order matters: with the tests
        // swapped, an 8 would turn into 6 and then into 5.
        if (s.type >= 5 && s.type <= 7) s.type = 5;
        if (s.type == 8) s.type = 6;
      }
      get(&s.display, kParamDisplayCode, j);
      get(&s.lower, kParamLowerLimit, j);
      get(&s.upper, kParamUpperLimit, j);
      get(&s.third, kParamThirdValue, j);
      get(s.name, kParamChannelName, j);
    }
    for (uint32_t j = 0; j < kLabelCount; ++j) {
      get(labelsB[j], kParamLabelB, j);
      get(labelsA[j], kParamLabelA, j);
    }
    for (uint32_t j = 0; j < 2; ++j) haveHumidity[j] = get(humidity[j], kParamHumidityPage, j);
    get(description, kParamDescription, 0);
    // A logger whose pages hold no password gets the model's default one, not an empty one.
    if (!get(password, kParamPassword, 0)) {
      std::snprintf(password, sizeof password, "%s", DefaultPassword().c_str());
    }
    get(spare, kParamSpareText, 0);
    get(&days, kParamElapsedDays, 0);
    get(&seconds, kParamElapsedSeconds, 0);
    get(&word, kParamOptionWord, 0);
  }

  // The new layout: every page present, page 0 with the version text of 3.00.
  for (uint32_t n = 1; n < kPageCountMost; ++n) {
    // Pages that are present keep their bytes, and missing ones start as zeros.
    if (pages[n].DataLength() >= kPageBytes) continue;
    pages[n].Clear();
    pages[n].SetRange(PageKey(n), PageAddress(n), kPageBytes);
    pages[n].SetLength(kPageBytes);
    pages[n].Fill(0, kPageBytes, 0);
  }
  // Bytes that only the old layout used are left as they were; the new fields overwrite
  // what lies under them.
  FormatVersionText(3, 0, text);
  // The version text must go into page 0 before the second gather, so that the list the new fields
  // are set into already carries it.
  pages[0].Write(text, kVersionBytes, 0);
  gather();
  {
    // From here on the same parameter ids resolve to their places in the 3.00 layout.
    VersionScope upgraded(Secondary(), 3, 0);
    auto set = [&](const void* in, uint32_t id, uint32_t i) {
      FindAndSetParameterData(list, in, id, i);
    };
    for (uint32_t j = 0; j < kOldChannelSlots; ++j) {
      const Slot& s = slots[j];
      CParamLocation at;
      // A channel slot without a place in the new layout is dropped whole.
      if (!GetParameterLocation(at, kParamTypeCode, j)) continue;
      set(&s.type, kParamTypeCode, j);
      set(&s.display, kParamDisplayCode, j);
      set(&s.lower, kParamLowerLimit, j);
      set(&s.upper, kParamUpperLimit, j);
      set(&s.third, kParamThirdValue, j);
      set(s.name, kParamChannelName, j);
    }
    for (uint32_t j = 0; j < kLabelCount; ++j) {
      set(labelsA[j], kParamLabelA, j);
      set(labelsB[j], kParamLabelB, j);
    }
    for (uint32_t j = 0; j < 2; ++j) {
      // Only a calibration page that was found is written, so the zeros of an unread buffer do not
      // replace anything.
      if (haveHumidity[j]) set(humidity[j], kParamHumidityPage, j);
    }
    set(description, kParamDescription, 0);
    set(password, kParamPassword, 0);
    set(spare, kParamSpareText, 0);
    set(&days, kParamElapsedDays, 0);
    set(&seconds, kParamElapsedSeconds, 0);
    set(&word, kParamOptionWord, 0);
  }
  // The list holds the whole pages in order. k advances by the same test gather used, which keeps
  // list positions paired with page numbers.
  for (uint32_t k = 0, n = 0; n < kPageCountMost; ++n) {
    if (pages[n].DataLength() < kPageBytes) continue;
    const CMemBlock* updated = list.ElementAt(k++);
    if (updated != nullptr) pages[n] = *updated;
  }
  std::memset(password, 0, sizeof password);
  return true;
}

// ---- the channel configuration records ----

bool CModelType2::ChannelRecordData(const CHANNEL_RECORD& c, CSensorChannel& ch, bool fahrenheit,
                                    int dp, uint8_t* out, uint32_t& length, uint32_t& dataLength) {
  // Encodes one channel record into the data part of its configuration record. The channel object
  // itself is the calculator: its kind, resolution, range ends and code range are changed on the
  // way, so each change has to be undone before the return that follows it.
  const uint16_t modelBits = resolution_;
  const uint16_t selected = c.kindSelected;
  const uint16_t oldKind = ch.GetKind();
  // The kind asked for is taken only if the channel supports it. Otherwise the record is encoded
  // with the kind the channel already has.
  if ((ch.GetKindMask() & selected) != 0) ch.SelectKind(selected);
  const uint16_t kind = ch.GetKind();
  // A resolution of 0 means the model's own, and a larger one is cut to it. On a 10-bit model 0
  // and 12 both give 10, and 8 stays 8.
  const uint16_t bits = static_cast<uint16_t>(std::min<uint32_t>(modelBits, c.resolution == 0 ? modelBits : c.resolution));
  ch.SetResolution(bits);
  // The shift is the number of bits dropped: 10 - 8 = 2. The resolution and shift set here are not
  // put back by this method, unlike the kind.
  ch.SetShift(static_cast<uint16_t>(modelBits - bits));
  // Values are stored as whole numbers times this factor: with dp 1 the value 25.3 is stored as
  // 253, with dp -1 the value 250 as 25.
  const double f = DoublePower(10.0, dp);
  const MEASUREMENT_BLOCK& k = c.blocks[LowestBitIndex(kind)];
  const uint16_t scale = fahrenheit ? kUnitFahrenheit : kUnitCelsius;
  const bool temperature = kind == kChannelTemperature || kind == kChannelThermocouple;
  const bool counter = kind == kChannelCounter;

  uint8_t d[kCfgDataNew] = {};
  d[0] = static_cast<uint8_t>(ch.KindCode());
  d[1] = static_cast<uint8_t>(ch.GetSensorCode());
  // The exponent takes three bits and a sign flag, which limits dp to -8 to 7. For -2 the bits are
  // 6 with the flag set, and a reader gets 6 - 8 = -2 back.
  d[2] = static_cast<uint8_t>(dp < 0 ? ((dp + 8) & 7) | kCfgNegative : dp & 7);
  d[3] = kind == kChannelHumidity || kind == kChannelTemperature ? 0 : 3;
  // Turns a limit into its stored form according to the kind. Temperatures are first brought to
  // the scale the whole logger uses.
  auto limit = [&](double v) -> uint16_t {
    if (temperature) {
      ConvertTemperature(v, scale, k.unit);
      double lo = 0.0;
      double hi = 0.0;
      ChannelArgs args;
      args.unit = scale;
      // Held to the sensor's range in that scale before the decimals are applied. The ends are
      // sorted because std::clamp needs its lower bound first.
      if (ch.GetFullRange(lo, hi, args)) v = std::clamp(v, std::min(lo, hi), std::max(lo, hi));
      return Signed16(v * f);
    }
    if (kind == kChannelHumidity) {
      if (v < 0.0) return 0;
      // Whole, and held to the field: with many decimals the scaled top passes 16 bits.
      if (v > 100.0) return Unsigned16(std::trunc(100.0 * f));
      return Signed16(v * f);
    }
    // Counters use all 16 bits, up to 65535. The other kinds left here are signed and end at
    // 32767.
    return counter ? Unsigned16(v * f) : Signed16(v * f);
  };
  PutU16BE(d + 4, limit(k.highLimit));
  PutU16BE(d + 6, limit(k.lowLimit));
  double third = k.alarmC;
  // The third value is a difference between temperatures, so it is converted without the 32 degree
  // offset: 2 degrees Celsius are 3.6 degrees Fahrenheit.
  if (temperature) ConvertTemperatureDelta(third, scale, k.unit);
  uint16_t thirdCode = Unsigned16(third * f);
  // At least one step is stored: 0.04 with one decimal rounds to 0 and is raised to 1.
  if (thirdCode == 0) thirdCode = 1;
  PutU16BE(d + 8, thirdCode);
  const bool cut = (c.flags & kChannelFlagLinearCut) != 0 && selected == kChannelLinear;
  // With the cut the low end moves up by a fifth of the range: 0 to 20 becomes 4 to 20.
  const double low = k.rangeDLow + (cut ? 0.2 * (k.rangeDHigh - k.rangeDLow) : 0.0);
  PutU16BE(d + 10, Signed16(f * low));
  PutU16BE(d + 12, Signed16(f * k.rangeDHigh));
  dataLength = kCfgDataOld;
  bool ok = true;
  if (MajorVersion() >= 3) {
    dataLength = kCfgDataNew;
    // The code limits below are worked out at the model's full resolution, without a shift and
    // with an open code range. The channel's settings are kept here and put back after that.
    const uint16_t savedResolution = ch.Resolution();
    const uint16_t savedShift = ch.Shift();
    const uint16_t savedLower = ch.LowerCodeLimit();
    const uint16_t savedUpper = ch.UpperCodeLimit();
    ch.SetResolution(modelBits);
    ch.SetShift(0);
    ch.SetCodeRange(0, 0xFFFF);
    uint16_t upper = 0;
    uint16_t lower = 0;
    uint16_t ignored = 0;
    if (counter) {
      // interval_ has to be set before this runs, and EncodeInfo does so ahead of its channel
      // loop. The floor of 1 keeps a zero factor away from the channel.
      const uint32_t interval = static_cast<uint32_t>(std::max(1, interval_));
      ch.SetProperty(kPropFactor, &interval);
      // For a counter these bytes hold counterTemplateValue2, replacing the low range end put
      // there above.
      PutU16BE(d + 10, Unsigned16(c.counterTemplateValue2 * f));
      uint16_t shift = 0;
      ch.GetProperty(kPropCountShift, &shift);
      const uint16_t none = 0;
      // The prescale shift is asked for with the count shift at 0. The channel's own count shift
      // returns before the top raw code is taken from it.
      ch.SetProperty(kPropCountShift, &none);
      // The cap of 4 keeps the value inside the low three bits of the byte packed below.
      const uint16_t a = std::min<uint16_t>(
          static_cast<CCounterChannel&>(ch).GetPrescaleShift(interval), 4);
      const uint32_t period = c.counterValue2;
      // The unit is the smallest that covers the period: 0 up to 1, 1 up to 60, 2 up to 3600 and 3
      // above that.
      uint8_t unit = period <= 1 ? 0 : period <= 60 ? 1 : period <= 3600 ? 2 : 3;
      const uint8_t code = unit;
      // The flag replaces the unit alone. The unit worked out from the period survives in the top
      // two bits.
      if ((c.flags & kChannelFlagLinearCut) != 0) unit = kPeriodLogging;
      // Bits 0 to 2 hold the prescale shift, the unit starts at bit 3, and bits 6 and 7 hold the
      // period's own unit. A shift of 2 with a period of 60 and no flag gives 2 + 8 + 64 = 74.
      d[22] = static_cast<uint8_t>(a | unit << 3 | code << 6);
      PutU16BE(d + 24, static_cast<uint16_t>(c.counterValue));
      ch.SetProperty(kPropCountShift, &shift);
      upper = static_cast<uint16_t>(ch.GetMaxRawCode(modelBits, false));
      lower = 0;
    } else if (kind == kChannelHumidity) {
      // Humidity gets the full code span. Its record's thresholds are not used here.
      upper = static_cast<uint16_t>(ch.GetMaxRawCode(modelBits, false));
      lower = 0;
    } else if (kind == kChannelLinear) {
      double lowEnd = 0.0;
      double highEnd = 0.0;
      ch.GetProperty(kPropLowEnd, &lowEnd);
      ch.GetProperty(kPropHighEnd, &highEnd);
      // The range ends are rounded to the decimals of the record and lent to the channel, so that
      // the thresholds become codes of the range being programmed and not of the one the channel
      // had.
      const double newLow = RoundToStep(k.rangeDLow, static_cast<int16_t>(dp));
      const double newHigh = RoundToStep(k.rangeDHigh, static_cast<int16_t>(dp));
      ch.SetProperty(kPropLowEnd, &newLow);
      ch.SetProperty(kPropHighEnd, &newHigh);
      // ValueToRaw gives a pair of codes. The high threshold takes the second and the low
      // threshold the first, and the other half of each pair is dropped.
      ch.ValueToRaw(ignored, upper, k.highThreshold, k.unit, false);
      ch.ValueToRaw(lower, ignored, k.lowThreshold, k.unit, false);
      ch.SetProperty(kPropLowEnd, &lowEnd);
      ch.SetProperty(kPropHighEnd, &highEnd);
    } else if (temperature) {
      ch.ValueToRaw(ignored, upper, k.highThreshold, k.unit, false);
      ch.ValueToRaw(lower, ignored, k.lowThreshold, k.unit, false);
    } else {
      // A kind without a rule for its code limits fails, but only after the channel's settings and
      // kind have been put back below.
      ok = false;
    }
    PutU16BE(d + 16, upper);
    PutU16BE(d + 18, lower);
    // Humidity counts its bits against 8 and not against the model's resolution. 6 bits give 2 and
    // 6, and 10 bits give 0 and 8. Other kinds on a 10-bit model give 2 and 8 for 8 bits.
    if (kind == kChannelHumidity) {
      d[20] = static_cast<uint8_t>(bits <= 8 ? 8 - bits : 0);
      d[21] = static_cast<uint8_t>(bits <= 8 ? bits : 8);
    } else {
      d[20] = static_cast<uint8_t>(modelBits - bits);
      d[21] = static_cast<uint8_t>(bits);
    }
    d[23] = cut ? kCfgLinearFlag : 0;
    ch.SetResolution(savedResolution);
    ch.SetShift(savedShift);
    ch.SetCodeRange(savedLower, savedUpper);
  }
  // The channel leaves with the kind it came with. Because this comes before the failure return, a
  // record that cannot be encoded does not change the kind either.
  if (ch.GetKind() != oldKind) ch.SelectKind(oldKind);
  if (!ok) return false;

  std::memcpy(out, d, dataLength);
  uint32_t at = dataLength;
  // The text may fill its array without a terminator, so the search for its end is bounded by the
  // array and the result by what the record can take.
  const size_t nameLength = std::min<size_t>(strnlen(c.textA, sizeof c.textA), kChannelNameMost);
  out[at++] = static_cast<uint8_t>(nameLength);
  std::memcpy(out + at, c.textA, nameLength);
  at += static_cast<uint32_t>(nameLength);
  const size_t unitLength = std::min<size_t>(strnlen(c.textC, sizeof c.textC), kUnitTextMost);
  out[at++] = static_cast<uint8_t>(unitLength);
  std::memcpy(out + at, c.textC, unitLength);
  at += static_cast<uint32_t>(unitLength);
  // length covers the fixed part and both texts, while dataLength is the fixed part alone.
  // EncodeChannelRecord finds the texts at dataLength and compares them apart from the fields.
  length = at;
  return true;
}

namespace {

// The fields of a configuration record's fixed part (data offsets and widths), and whether
// each holds a value scaled by the record's decimal exponent.
struct ConfigField {
  // Counted from the first data byte, the place ChannelRecordData calls d[0], and not from the
  // start of the record.
  uint32_t at;
  uint32_t width;
  // Such a field is taken over whenever the decimals change, even if its bytes look the same: 100
  // with no decimals is 100, but with one decimal it is 10.0.
  bool scaled;
};
// ChannelRecordData does not fill the two bytes at offset 14, so both encodings have zeros there
// and the logger's own bytes stay. A new field in the fixed part must be listed here, or changes
// to it are not carried into a held record.
constexpr ConfigField kConfigFields[] = {
    {0, 1, false},   {1, 1, false},   {2, 1, false},   {3, 1, false},  {4, 2, true},
    {6, 2, true},    {8, 2, true},    {10, 2, true},   {12, 2, true},  {14, 2, false},
    {16, 2, false},  {18, 2, false},  {20, 1, false},  {21, 1, false}, {22, 1, false},
    {23, 1, false},  {24, 2, false},
};
constexpr uint32_t kDecimalsField = 2;

// The field is unsigned but carries a signed number: 0xFFFF is -1. The clamp is the span the
// exponent byte of the record can express.
int DecimalsOf(uint16_t decimals) { return std::clamp<int>(static_cast<int16_t>(decimals), -8, 7); }

}  // namespace

// Two ways lead to the record data: a merge into the record the working image holds, or a plain
// encoding when there is none that fits. Either way the result is compared with the device image,
// and only a difference is written.
bool CModelType2::EncodeChannelRecord(CBlockTransfer& transfer, const CHANNEL_RECORD& c,
                                      CSensorChannel& ch, uint32_t index, CDevice& device,
                                      bool fahrenheit, bool heldFahrenheit) {
  // The two extra bytes are the length bytes in front of the name and the unit text.
  constexpr uint32_t kDataMost = kCfgDataNew + 2 + kChannelNameMost + kUnitTextMost;
  const uint8_t code = static_cast<uint8_t>(kRecChannel0 + index);
  uint8_t data[kDataMost] = {};
  uint32_t length = 0;
  uint32_t fixed = 0;
  CMemBlock held;
  const uint32_t heldFixed = MajorVersion() >= 3 ? kCfgDataNew : kCfgDataOld;
  // The held record serves as a base only if it is long enough for the fixed part and both length
  // bytes and is of the same kind code. The fields of another kind would mean something else.
  if (ImageRecord(device.WorkingImage(), code, held) &&
      RecordDataLength(held) >= heldFixed + 2 && RecordData(held)[0] == ch.KindCode()) {
    // The logger's record stays as it is but for what the caller changed in it: each field
    // whose encoding from the caller's record differs from its encoding from the record as
    // the logger's reads (in the same decimals, unless the caller changed those). A field
    // the encoding would only spell otherwise (a range the record keeps for another input,
    // a code of the resolution's rule) keeps the logger's bytes.
    auto asRead = std::make_unique<CHANNEL_RECORD>();
    // The held limits count in the scale the logger has now, so this record and its encoding use
    // heldFahrenheit and not the scale being programmed.
    ChannelRecordAsRead(*asRead, c, held, ch, heldFahrenheit, index);
    const uint8_t* h = RecordData(held);
    // The reverse of the exponent byte written by ChannelRecordData: bits 6 with the sign flag are
    // read as -2.
    const int heldDp = (h[kDecimalsField] & kCfgNegative) != 0 ? (h[kDecimalsField] & 7) - 8
                                                                : h[kDecimalsField] & 7;
    // With decimals and kind unchanged, both encodings use the exponent in the held bytes. A
    // difference between them then comes from a value and not from another scaling.
    const bool sameDp = c.decimals == asRead->decimals && c.kindSelected == asRead->kindSelected;
    uint8_t base[kDataMost] = {};
    uint32_t baseLength = 0;
    uint32_t baseFixed = 0;
    // The caller's record is encoded last on purpose: each call leaves its resolution and shift in
    // the channel, and those of the caller are the ones that should remain.
    if (!ChannelRecordData(*asRead, ch, heldFahrenheit, sameDp ? heldDp : DecimalsOf(asRead->decimals),
                           base, baseLength, baseFixed) ||
        !ChannelRecordData(c, ch, fahrenheit, sameDp ? heldDp : DecimalsOf(c.decimals), data, length,
                           fixed)) {
      return false;
    }
    uint8_t out[kDataMost] = {};
    // The start is the logger's fixed part, and only changed fields are laid over it.
    std::memcpy(out, h, heldFixed);
    for (const ConfigField& field : kConfigFields) {
      // Older firmware has a shorter fixed part, so the fields behind its end are passed over.
      if (field.at + field.width > fixed) continue;
      const bool changed = std::memcmp(data + field.at, base + field.at, field.width) != 0 ||
                           (field.scaled && !sameDp);
      if (changed) std::memcpy(out + field.at, data + field.at, field.width);
    }
    // The name and the unit text: the logger's, unless the caller changed them.
    const bool textsChanged = length - fixed != baseLength - baseFixed ||
                              std::memcmp(data + fixed, base + baseFixed, length - fixed) != 0;
    const uint8_t* texts = textsChanged ? data + fixed : h + heldFixed;
    // For unchanged texts the held length includes a possible pad byte. The rebuilt record then
    // has the same size as the held one and can compare equal to it.
    const uint32_t textsLength = textsChanged ? length - fixed : RecordDataLength(held) - heldFixed;
    std::memcpy(out + heldFixed, texts, std::min<uint32_t>(textsLength, kDataMost - heldFixed));
    length = heldFixed + std::min<uint32_t>(textsLength, kDataMost - heldFixed);
    std::memcpy(data, out, length);
  } else if (!ChannelRecordData(c, ch, fahrenheit, DecimalsOf(c.decimals), data, length, fixed)) {
    return false;
  }
  CMemBlock record;
  CMemBlock old;
  if (!BuildRecordWrite(record, code, data, static_cast<int32_t>(length), true)) return false;
  // The merge above starts from the working image, but whether a write is needed is decided
  // against the device image, which stands for what the logger holds.
  const bool have = ImageRecord(device.DeviceImage(), code, old);
  return AddRecordWrite(transfer, record, have ? &old : nullptr, false);
}

// ---- programming ----

uint32_t CModelType2::ProgrammedPages(const INFO_REQUEST& r) {
  // Bit n of the result stands for page n, with the initialisation page as bit 0.
  uint32_t pages = 0;
  auto add = [&](uint32_t id, uint32_t index = 0) {
    CParamLocation at;
    if (!GetParameterLocation(at, id, index) || at.length <= 0) return;
    // Both the first and the last byte of a field are looked at, so a field that crosses a page
    // border marks the pages on both sides.
    for (const uint32_t address : {at.address, at.address + static_cast<uint32_t>(at.length) - 1}) {
      if (at.key == kKeyInitPage) {
        pages |= 1u;
      } else if (at.key == kKeyConfigPages && address >= kConfigPagesAddress) {
        // The configuration pages are numbered from 1: offset 0 gives bit 1 and offset kPageBytes
        // gives bit 2.
        pages |= 1u << ((address - kConfigPagesAddress) / kPageBytes + 1);
      }
    }
  };
  // What EncodeInfo sets into the pages, by the records that make it set them.
  for (const uint32_t id : {kParamPassword, kParamProtection, kParamBatteryCapacity, kParamBatteryLife,
                            kParamBatteryFitted}) {
    add(id);
  }
  if (r.general != nullptr) {
    for (const uint32_t id : {kParamDescription, kParamElapsedDays, kParamElapsedSeconds}) add(id);
  }
  if (r.channels != nullptr && r.channelCount != 0) {
    for (const uint32_t id : {kParamFahrenheit, kParamUnpaired, kParamPaired}) add(id);
    // The same condition under which EncodeInfo fills the old channel layout. The two have to
    // change together.
    if (!SupportsRecord(kRecChannel0) || Secondary().MajorVersion() < 3) {
      for (uint32_t i = 0; i < r.channelCount && i < kOldChannelSlots; ++i) {
        for (const uint32_t id : {kParamChannelName, kParamTypeCode, kParamDisplayCode, kParamUpperLimit,
                                  kParamLowerLimit, kParamThirdValue}) {
          add(id, i);
        }
      }
    }
  }
  if (r.extended != nullptr) {
    for (uint32_t i = 0; i < kLabelCount; ++i) {
      add(kParamLabelA, i);
      add(kParamLabelB, i);
    }
  }
  // The check byte of the older layouts covers pages 0 and 2 and lies on page 2.
  uint16_t pageCount = 0;
  GetCapability(kCapPageCount, &pageCount);
  // Both pages are needed even if a change touches only one, since EncodeInfo works the check byte
  // out again from the bytes of both.
  if (Secondary().MajorVersion() < 3 && pageCount > 2) pages |= 1u | 1u << 2;
  return pages;
}

// Adds the writes in this order: state and channel records, then what only a file keeps, then the
// pages, and last a file's serial number and counter. After a failure the writes added so far are
// still in the transfer, so a false result means the transfer is incomplete.
bool CModelType2::EncodeInfo(CBlockTransfer& transfer, INFO_REQUEST* r, CDevice& device) {
  auto* set = OwnChannelSet<CChannelSetType2>(r, Owner());
  if (set == nullptr) return false;
  // Tested before the first write is added, so a logger below kProgrammingVoltage is refused with
  // the transfer untouched.
  if (voltage_ < kProgrammingVoltage) {
    SetError(Owner(), VMAPI_ERR_TOO_HOT, 0, nullptr);
    return false;
  }
  const bool live = device.IsDeviceConnection();
  // The working image supplies the values the caller did not give. The device image below it is
  // only compared with, to leave out writes that would change nothing.
  const CMemoryImage& W = device.WorkingImage();
  const CMemoryImage& D = device.DeviceImage();
  GENERAL_INFO* g = r->general;
  LOGGING_INFO* l = r->logging;
  READINGS_INFO* ri = r->readingsInfo;
  const uint16_t generalFlags = GetField(g, &GENERAL_INFO::flags);

  // Writes a record through the change test; `always` writes it whatever the logger holds.
  auto write = [&](uint8_t code, const uint8_t* data, int32_t length, bool always = false,
                   bool check = true) {
    CMemBlock record;
    if (!BuildRecordWrite(record, code, data, length, check)) return false;
    // An unsupported record counts as done, so the steps below can name records without asking for
    // the firmware each time.
    if (record.Key() == kMemKeyNone) return true;
    CMemBlock old;
    const bool held = ImageRecord(D, code, old);
    return AddRecordWrite(transfer, record, held ? &old : nullptr, always);
  };
  // The working image's copy of a record, written when it differs from the logger's.
  auto fromImage = [&](uint8_t code) {
    CMemBlock record;
    // A record the working image lacks leaves nothing to carry over, which is a success.
    if (!SupportsRecord(code) || !ImageRecord(W, code, record)) return true;
    CMemBlock old;
    const bool held = ImageRecord(D, code, old);
    return AddRecordWrite(transfer, record, held ? &old : nullptr, false);
  };

  // The option pair.
  if (l != nullptr) {
    // The sense is inverted: the pair holds its two codes while the option is not selected and
    // zeros when it is.
    const bool first = (GetField(l, &LOGGING_INFO::optionsSelected) & kLoggingOptionPair) == 0;
    const uint8_t pair[2] = {first ? kOptionPairA : uint8_t{0}, first ? kOptionPairB : uint8_t{0}};
    if (!write(kRecOptionPair, pair, 2)) return false;
  } else if (!fromImage(kRecOptionPair)) {
    return false;
  }
  // The interval the counters count over.
  uint32_t interval = 1;
  CMemBlock held;
  if (l != nullptr) {
    interval = GetField(l, &LOGGING_INFO::interval);
  } else if (ImageRecord(W, kRecInterval, held) && RecordDataLength(held) >= 2) {
    interval = DecodeInterval(RecordData(held)[0], RecordData(held)[1]);
  }
  // Set before the channel loop because ChannelRecordData reads it for counters. Without a logging
  // record the interval comes from the working image, and without either it is 1.
  interval_ = static_cast<int32_t>(std::max<uint32_t>(interval, 1));

  if (set->ChannelCount() == 0) {
    SetError(Owner(), VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return false;
  }
  // A resolution still unknown gets the usual one of the firmware. Left at 0, it would cut every
  // sample width below to 0.
  if (resolution_ == 0) resolution_ = MajorVersion() >= 3 ? 10 : 8;
  const bool configs = SupportsRecord(kRecChannel0);
  uint16_t slots = 0;
  GetCapability(kCapChannelCount, &slots);

  // The bits of one sample, as the logger stores them.
  auto widthOf = [&](uint32_t bits) {
    bits = std::min<uint32_t>(bits, resolution_);
    // Firmware with whole-byte channels rounds up: 10 bits take 16 there and 10 elsewhere.
    return WholeByteChannels() ? (bits + 7) / 8 * 8 : bits;
  };
  uint32_t sampleBits = 0;
  bool fahrenheit = false;
  const bool withChannels = r->channels != nullptr && r->channelCount != 0;
  // The display scale the logger holds, which its channel records' limits count in.
  bool heldFahrenheit = false;
  {
    CMemBlock pages[kPageCountMost];
    CMemBlockList list;
    for (uint32_t n = 0; n < kPageCountMost; ++n) {
      ImagePage(W, n, pages[n]);
      if (pages[n].DataLength() >= kPageBytes) list.Add(pages[n]);
    }
    uint32_t bit = 0;
    // A missing page or a cleared bit both count as Celsius.
    heldFahrenheit = FindAndGetParameter(&bit, list, kParamFahrenheit, 0) && bit != 0;
  }
  if (withChannels) {
    bool scaleSeen = false;
    for (uint32_t i = 0; i < r->channelCount; ++i) {
      // The records follow each other by their own size field, which may differ from sizeof
      // CHANNEL_RECORD, so they cannot be indexed as an array.
      const auto* c = static_cast<const CHANNEL_RECORD*>(SkipSizedRecords(r->channels, i));
      // A record may leave out the calibration at its end but nothing before that. A shorter one
      // is an error for a channel that exists and is passed over otherwise.
      if (i < set->ChannelCount() && set->GetChannel(static_cast<uint16_t>(i)) != nullptr &&
          c->size < CHANNEL_RECORD_SIZE - sizeof c->calibration) {
        SetError(Owner(), VMAPI_ERR_LINKAGE, c->size, nullptr);
        return false;
      }
      if (c->size < CHANNEL_RECORD_SIZE - sizeof c->calibration) continue;
      // The logger has one display scale, and the first temperature or thermocouple channel
      // decides it for all.
      if (!scaleSeen && (c->kindSelected == kChannelTemperature || c->kindSelected == kChannelThermocouple)) {
        fahrenheit = c->blocks[LowestBitIndex(c->kindSelected)].unit == kUnitFahrenheit;
        scaleSeen = true;
      }
      if ((c->flags & CHANNEL_FLAG_ENABLED) != 0 && c->resolution != 0) sampleBits += widthOf(c->resolution);
    }
    // A second loop, because the scale and the size check of all records must be settled before
    // the first one is encoded.
    for (uint32_t i = 0; configs && i < std::min<uint32_t>(set->ChannelCount(), r->channelCount); ++i) {
      CSensorChannel* ch = set->GetChannel(static_cast<uint16_t>(i));
      if (ch == nullptr || !SupportsRecord(kRecChannel0 + i)) continue;
      const auto* c = static_cast<const CHANNEL_RECORD*>(SkipSizedRecords(r->channels, i));
      if (!EncodeChannelRecord(transfer, *c, *ch, i, device, fahrenheit, heldFahrenheit)) return false;
    }
    // In a file the slots behind the last channel are cleared. On a connected logger they are left
    // alone here.
    if (!live) {
      const uint8_t zeros[kCfgDataNew] = {};
      for (uint32_t i = set->ChannelCount(); configs && i < slots; ++i) {
        if (!write(static_cast<uint8_t>(kRecChannel0 + i), zeros,
                   MajorVersion() >= 3 ? kCfgDataNew : kCfgDataOld)) {
          return false;
        }
      }
    }
  } else {
    uint32_t e = 0;
    if (SupportsRecord(kRecEnableBits) && ImageRecord(W, kRecEnableBits, held) &&
        RecordDataLength(held) >= 2) {
      const uint8_t b = RecordData(held)[1];
      // Puts the logger's enable bits into channel order: kind code 16 is channel 0, 17 or 24 is
      // channel 1, 19 is channel 2 and 18 is channel 3.
      e = ((b & kEnable16) != 0 ? 1u : 0u) | ((b & (kEnable17 | kEnable24)) != 0 ? 2u : 0u) |
          ((b & kEnable19) != 0 ? 4u : 0u) | ((b & kEnable18) != 0 ? 8u : 0u);
    }
    if (SupportsRecord(kRecEnableMask)) {
      // On firmware with the mask record this replaces the bits gathered above. If the image lacks
      // the record, only channel 0 counts as enabled.
      e = ImageRecord(W, kRecEnableMask, held) && RecordDataLength(held) >= 2
              ? GetU16BE(RecordData(held))
              : 1;
    }
    for (uint32_t i = 0; i < set->ChannelCount(); ++i) {
      const CSensorChannel* ch = set->GetChannel(static_cast<uint16_t>(i));
      if (ch == nullptr) continue;
      const uint8_t code = static_cast<uint8_t>(kRecChannel0 + i);
      if (configs && SupportsRecord(code)) {
        if (!fromImage(code)) return false;
        if ((e >> i & 1) != 0 && ImageRecord(W, code, held)) {
          sampleBits += BitPositions() && held.DataLength() > kCfgResolution
                            ? widthOf(held.Data()[kCfgResolution])
                            : widthOf(8);
        }
      } else if (e != 0) {
        sampleBits += widthOf(8);
      }
    }
  }
  // The sample width is a divisor in the memory limit below, so it must not stay 0 when no channel
  // is enabled.
  if (sampleBits == 0) sampleBits = 8;

  // Empty slots of a logger upgraded to the new layout.
  if (g != nullptr && (generalFlags & kGeneralFlagUpgrade) != 0 && Secondary().MajorVersion() < 3 &&
      configs) {
    const uint8_t zeros[kCfgDataNew] = {};
    for (uint32_t i = set->ChannelCount(); i < slots; ++i) {
      const uint8_t code = static_cast<uint8_t>(kRecChannel0 + i);
      // A record the image holds goes before zeros, so an unused slot keeps what is known of it.
      if (ImageRecord(W, code, held)) {
        if (!fromImage(code)) return false;
      } else if (!write(code, zeros, MajorVersion() >= 3 ? kCfgDataNew : kCfgDataOld)) {
        return false;
      }
    }
  }

  // The resolution record's setting: a linear channel needs the finer one. A logger whose
  // channels stay as linear as it had them keeps the record it holds.
  if (g != nullptr && SupportsRecord(kRecResolution)) {
    bool linear = false;
    bool linearHeld = false;
    for (uint32_t i = 0; withChannels && i < std::min<uint32_t>(set->ChannelCount(), r->channelCount); ++i) {
      const auto* c = static_cast<const CHANNEL_RECORD*>(SkipSizedRecords(r->channels, i));
      const CSensorChannel* ch = set->GetChannel(static_cast<uint16_t>(i));
      // linear is what the caller asks for and the channel can do. linearHeld below is what the
      // channel set has now, and only a difference between them calls for a new setting.
      if (ch != nullptr && c->kindSelected == kChannelLinear && (ch->GetKindMask() & kChannelLinear) != 0) {
        linear = true;
      }
      if (ch != nullptr && ch->GetKind() == kChannelLinear) linearHeld = true;
    }
    const uint8_t setting = linear ? kResolutionLinear : kResolutionPlain;
    const uint32_t at = MajorVersion() >= 3 ? 2 : 1;
    uint8_t data[16] = {};
    const uint32_t length = ReservedLength(kRecResolution) - kRecordOverhead;
    if (ImageRecord(W, kRecResolution, held) && (!withChannels || linear == linearHeld)) {
      if (!fromImage(kRecResolution)) return false;
    } else if (ImageRecord(W, kRecResolution, held)) {
      // Only the setting byte is replaced. The other bytes of the record go back as held.
      std::memcpy(data, RecordData(held), std::min<uint32_t>(RecordDataLength(held), sizeof data));
      data[at] = setting;
      if (!write(kRecResolution, data, static_cast<int32_t>(RecordDataLength(held)))) return false;
    } else if (!live) {
      // The record is made from nothing only for a device held in a file. A connected logger whose
      // record is not in the image gets no write of it.
      if (MajorVersion() >= 3) {
        data[0] = 2;
        data[1] = 10;
      }
      data[at] = setting;
      if (!write(kRecResolution, data, static_cast<int32_t>(length))) return false;
    }
  }

  // Which channels log.
  if (withChannels) {
    auto logs = [&](uint32_t i) {
      if (i >= r->channelCount) return false;
      const auto* c = static_cast<const CHANNEL_RECORD*>(SkipSizedRecords(r->channels, i));
      // The same test as in the sum of the sample bits, so the channels enabled here are the ones
      // that sum counts.
      return (c->flags & CHANNEL_FLAG_ENABLED) != 0 && c->resolution != 0;
    };
    if (SupportsRecord(kRecEnableBits)) {
      uint8_t data[2] = {};
      if (ImageRecord(W, kRecEnableBits, held) && RecordDataLength(held) >= 2) {
        // The first byte goes back as held. The second is built up from its base value, so bits of
        // channels no longer present do not linger.
        data[0] = RecordData(held)[0];
      }
      data[1] = kEnableBitsBase;
      for (uint32_t i = 0; i < set->ChannelCount(); ++i) {
        const CSensorChannel* ch = set->GetChannel(static_cast<uint16_t>(i));
        if (ch == nullptr) continue;
        const bool on = logs(i);
        auto bit = [&](uint8_t mask) {
          data[1] = static_cast<uint8_t>(on ? data[1] | mask : data[1] & ~mask);
        };
        switch (ch->KindCode()) {
          case kCode16:
            // Kind code 16 has two bits of which exactly one is set: kEnable16 when the channel
            // logs and kEnable16Alt when it does not.
            data[1] = static_cast<uint8_t>(data[1] & ~(kEnable16 | kEnable16Alt));
            data[1] |= on ? kEnable16 : kEnable16Alt;
            break;
          case kCode17: bit(kEnable17); break;
          case kCode18: bit(kEnable18); break;
          case kCode19: bit(kEnable19); break;
          case kCodeSeriesA: bit(kEnable24); break;
          default: return false;
        }
      }
      if (!write(kRecEnableBits, data, 2, true)) return false;
    }
    if (SupportsRecord(kRecEnableMask)) {
      uint16_t mask = 0;
      for (uint32_t j = 0; j < 16 && j < set->ChannelCount(); ++j) {
        // Bit j stands for channel j: channels 0 and 2 logging give 0x0005.
        if (logs(j)) mask = static_cast<uint16_t>(mask | 1u << j);
      }
      uint8_t data[2];
      PutU16BE(data, mask);
      if (!write(kRecEnableMask, data, 2, true)) return false;
    }
  }

  // The logging state: the start condition kept, the start pending bit by the start asked
  // (as the logger holds it, without a logging record). The first byte is the logger's own
  // account of its trip (on newer firmware whether it logs and whether its memory has
  // wrapped): it goes back as the logger holds it, or a trip that goes on would be read
  // afterwards as if its memory had not wrapped.
  const uint16_t startMode = GetField(l, &LOGGING_INFO::startMode);
  {
    uint8_t data[2] = {0, 0};
    if (ImageRecord(W, kRecLoggingState, held) && RecordDataLength(held) >= 2) {
      data[0] = RecordData(held)[0];
      data[1] = static_cast<uint8_t>(RecordData(held)[1] & 0x7F);
    }
    // Pending for a start at a time or after a span that the caller asks for: a record
    // without a start condition (one read from a logger that logs) starts nothing.
    const bool asked = (GetField(l, &LOGGING_INFO::flags) & LOGGING_FLAG_START_CONDITION) != 0;
    // Without a logging record the pending bit is left as the held byte had it.
    if (l != nullptr) {
      data[1] = static_cast<uint8_t>(asked && (startMode & kStartModeTimed) != 0 ? data[1] | kStatePending
                                                                                 : data[1] & ~kStatePending);
    }
    if (!write(kRecLoggingState, data, 2, true)) return false;
  }
  if (l != nullptr) {
    // The counterpart of the pending bit above: that one is for timed starts and this one for a
    // start condition that is not timed, so one request does not set both.
    const bool pending = (GetField(l, &LOGGING_INFO::flags) & LOGGING_FLAG_START_CONDITION) != 0 &&
                         (startMode & kStartModeTimed) == 0;
    const uint8_t data[2] = {0, pending ? kStatePending : uint8_t{0}};
    if (!write(kRecStartState, data, 2)) return false;
  } else if (!fromImage(kRecStartState)) {
    return false;
  }

  // The clock and the time T the other times are worked out from.
  const plat::SYSTEMTIME now = plat::GetClock().UtcNow();
  // Unless the clock is set below, the logger's own time is the base for the start time, so a
  // clock that is off from UTC does not shift it.
  plat::SYSTEMTIME target = LoggerTimeNow();
  bool clockSet = false;
  if (g != nullptr) {
    const uint16_t mode = static_cast<uint16_t>((generalFlags & GENERAL_FLAG_CLOCK_MODE) >> GENERAL_CLOCK_MODE_SHIFT);
    // A device held in a file takes the clock of the general record whatever the mode says.
    if (!live) {
      target = g->clock;
      clockSet = true;
    } else if (mode != GENERAL_CLOCK_KEEP) {
      clockSet = true;
      switch (mode) {
        case GENERAL_CLOCK_LOCAL: target = plat::GetClock().LocalNow(); break;
        case GENERAL_CLOCK_UTC: target = now; break;
        default: target = g->clock; break;
      }
    }
    if (clockSet) {
      // The distance of the new clock from UTC at this moment is kept in the model. The clock
      // record itself is added below with zero data.
      clockOffset_ = SecondsBetweenSystemTimes(target, now);
      if (!write(kRecClock, nullptr, kClockBytes, true)) return false;
    }
  } else if (SupportsRecord(kRecClock) && ImageRecord(W, kRecClock, held)) {
    // Rounds to the nearest second: at 600 milliseconds the target moves on by one.
    if (now.wMilliseconds > 500) AddSecondsToSystemTime(target, 1);
    if (!fromImage(kRecClock)) return false;
  }
  // The clock year.
  if (live) {
    // A general record that keeps the clock writes no year at all. The image's year goes out only
    // when there is no general record.
    if (g != nullptr && clockSet) {
      uint8_t year[2];
      PutU16BE(year, target.wYear);
      if (!write(kRecClockYear, year, 2)) return false;
    } else if (g == nullptr && !fromImage(kRecClockYear)) {
      return false;
    }
  } else {
    uint8_t year[2];
    PutU16BE(year, GetField(ri, &READINGS_INFO::firstReadingTime).wYear);
    // Built without the support test, so a file gets the year of its first reading also for
    // firmware that has no such record.
    if (!write(kRecClockYear, year, 2, false, false)) return false;
  }
  // The start time.
  if (l != nullptr) {
    plat::SYSTEMTIME start = target;
    if ((startMode & kStartModeTimed) != 0 || !live) {
      start = l->startTime;
      // A span is told from a date by its year and month both being 0.
      if (live && startMode == kStartModeAfterSpan && start.wYear == 0 && start.wMonth == 0) {
        // A start after a span holds the span in its days, hours, minutes and seconds;
        // the logger keeps the time the span ends on its own clock.
        const plat::SYSTEMTIME span = start;
        // A span of 1 day and 2 hours asked for on 10 May at 09:00 becomes 11 May at 11:00.
        start = target;
        AddDaysToSystemTime(start, span.wDay);
        AddHoursToSystemTime(start, span.wHour);
        AddMinutesToSystemTime(start, span.wMinute);
        AddSecondsToSystemTime(start, span.wSecond);
      }
      // A start more than three calendar years before or after the logger's time is refused, by
      // which point the records above are already in the transfer.
      if (live && std::abs(int{start.wYear} - int{target.wYear}) > 3) {
        SetError(Owner(), VMAPI_ERR_BAD_TIMES, start.wYear, nullptr);
        return false;
      }
    } else {
      // A start that is not timed gets a time one minute before the logger's clock, which has thus
      // already passed.
      AddMinutesToSystemTime(start, -1);
    }
    uint8_t bytes[kClockBytes];
    EncodeClock(start, bytes);
    if (!write(kRecStartTime, bytes, kClockBytes)) return false;
  } else if (!fromImage(kRecStartTime)) {
    return false;
  }
  // The interval; one the logger would keep as another one is refused, not changed.
  if (l != nullptr) {
    uint8_t data[2];
    const uint32_t seconds = GetField(l, &LOGGING_INFO::interval);
    if (!EncodeInterval(seconds, data[0], data[1])) {
      SetError(Owner(), VMAPI_ERR_BAD_TIMES, seconds, nullptr);
      return false;
    }
    if (!write(kRecInterval, data, 2)) return false;
  } else if (!fromImage(kRecInterval)) {
    return false;
  }
  // The memory limit. One that reads as the caller's stays as the logger holds it (its bits
  // need not be a whole number of samples).
  uint32_t limitCount = 0;
  uint32_t heldLimitBits = 0;
  const bool limitHeld = ImageRecord(W, kRecMemoryLimit, held) && RecordDataLength(held) >= 2;
  if (limitHeld) {
    // A word count of 1 means a 16-bit limit, otherwise the limit has 32 bits. Firmware without
    // bit positions counts in bytes, hence the factor 8 below.
    heldLimitBits = held.Data()[1] == 1 ? GetU16BE(RecordData(held)) : GetU32BE(RecordData(held));
    if (!BitPositions()) heldLimitBits *= 8;
  }
  if (l != nullptr) {
    // Whole samples only: the bits left over at the end of the memory do not count.
    const uint32_t capacity = kReadingBits / sampleBits;
    if ((GetField(l, &LOGGING_INFO::flags) & LOGGING_FLAG_LIMIT_PERCENT) != 0) {
      double percent = 100.0;
      ReadRecordAt(l, MemberOffset(&LOGGING_INFO::limitPercent), percent);
      // A percentage is cut down to whole samples: 50 percent of 1001 gives 500. Above 100 the
      // full capacity is taken and below 0 nothing.
      limitCount = percent <= 100.0 ? static_cast<uint32_t>(std::max(0.0, percent * capacity * 0.01))
                                    : capacity;
    } else {
      limitCount = std::min(GetField(l, &LOGGING_INFO::readingLimit), capacity);
    }
    // Raised to one sample because 0 is the value that stands for no limit just below.
    if (limitCount == 0) limitCount = 1;
    if ((GetField(l, &LOGGING_INFO::optionsSelected) & kLoggingOptionNoLimit) != 0 &&
        GetCapability(kCapOverwriteWhenFull, nullptr)) {
      limitCount = 0;
    }
    const uint32_t bits = limitCount * sampleBits;
    uint8_t data[4];
    // A held limit of 1005 bits with 10-bit samples reads as 100 samples, and encoding those again
    // would give 1000 bits. The held record is kept while the count and the sample width both
    // agree.
    if (limitHeld && sampleBits == set->StatusWord(1) && limitCount == heldLimitBits / sampleBits) {
      if (!fromImage(kRecMemoryLimit)) return false;
    } else if (MajorVersion() >= 3) {
      PutU32BE(data, bits);
      if (!write(kRecMemoryLimit, data, 4)) return false;
    } else {
      // Older firmware takes the limit in bytes: 100 samples of 16 bits are written as 200.
      PutU16BE(data, static_cast<uint16_t>(bits / 8));
      if (!write(kRecMemoryLimit, data, 2)) return false;
    }
  } else {
    if (!fromImage(kRecMemoryLimit)) return false;
    // The count is still needed without a logging record, for the time of the last reading of a
    // file.
    if (limitHeld) limitCount = heldLimitBits / sampleBits;
  }

  // What only a device held in a file keeps in its records.
  if (!live) {
    const uint16_t lf = GetField(l, &LOGGING_INFO::flags);
    const uint16_t gf = generalFlags;
    const uint16_t rf = GetField(ri, &READINGS_INFO::flags);
    // A second write of the logging state, which has to stay behind the one above. In the first
    // byte 2 means logging and 1 a wrapped memory; the second byte is 1 for a pending start.
    const uint8_t state[2] = {
        static_cast<uint8_t>((((lf & LOGGING_FLAG_LOGGING) != 0 || (gf & GENERAL_FLAG_LOGGING) != 0) ? 2 : 0) |
                             (ri != nullptr && (rf & READINGS_FLAG_WRAPPED) != 0 ? 1 : 0)),
        static_cast<uint8_t>((lf & LOGGING_FLAG_START_CONDITION) != 0 || (gf & GENERAL_FLAG_START_PENDING) != 0 ? 1 : 0)};
    if (!write(kRecLoggingState, state, 2, true)) return false;
    double volts = (gf & kGeneralFlagBattery) != 0 ? 3.0 : 2.5;
    if (r->extended != nullptr && r->extended->size >= kExtendedSize) {
      volts = LoadNative<double>(reinterpret_cast<const uint8_t*>(r->extended) + kExtendedVoltage);
    }
    uint8_t supply[2] = {0, 0};
    if (!FAtLeast(2, 6)) {
      // Below firmware 2.06 the byte falls as the voltage rises: 2.5 gives 255 and 3.0 gives 212.
      // A voltage of 0 is stored as 0, which also avoids the division.
      supply[1] = volts == 0.0 ? 0 : static_cast<uint8_t>(std::min(255.0, 637.5 / volts));
    } else if (resolution_ != 0) {
      // From firmware 2.06 on the value rises with the voltage, with 4 as full scale: 3.0 gives
      // three quarters of the top code.
      PutU16BE(supply, static_cast<uint16_t>(::GetMaxRawCode(resolution_, false) * volts * 0.25));
    }
    if (!write(kRecSupply, supply, 2, true)) return false;
    uint8_t position[4] = {};
    const uint32_t start = set->ReadingAreaStart();
    if (MajorVersion() >= 3) {
      PutU32BE(position, start);
    } else {
      PutU16BE(position, static_cast<uint16_t>(start / 8));
      // Older firmware keeps two byte positions. With a start at bit 800 and 16-bit samples they
      // are 100 and, for a wrapped memory, 102; without a wrap the second is 0.
      PutU16BE(position + 2, static_cast<uint16_t>((rf & READINGS_FLAG_WRAPPED) != 0 ? start / 8 + sampleBits / 8 : 0));
    }
    if (!write(kRecMemoryPosition, position, 4, true)) return false;
    if (ri != nullptr) {
      uint8_t bytes[kClockBytes];
      EncodeClock(ri->startTime, bytes);
      if (!write(kRecFirstReading, bytes, kClockBytes, true)) return false;
      plat::SYSTEMTIME last = ri->firstReadingTime;
      // The last reading lies one interval less than the count behind the first: 100 readings span
      // 99 intervals. The product is formed in 64 bits, and a count of 0 adds nothing instead of
      // wrapping.
      AdvanceSystemTime(last, uint64_t{limitCount == 0 ? 0 : limitCount - 1} * ri->interval);
      EncodeClock(last, bytes);
      if (!write(kRecLastReading, bytes, kClockBytes, true)) return false;
    }
    const uint8_t zeros[10] = {};
    if (SupportsRecord(kRecSelfTest) && !write(kRecSelfTest, zeros, 10, true)) return false;
    CParamLocation mode;
    if ((l != nullptr || ri != nullptr) && GetParameterLocation(mode, kParamReadingsMode, 0)) {
      CMemBlock byte;
      byte.SetRange(kKeyControl, mode.address, 1);
      // The logging record decides when there is one, and the readings record only stands in for
      // it.
      const uint8_t v = (l != nullptr ? (lf & LOGGING_FLAG_LOGGING) : (rf & READINGS_FLAG_LOGGING)) != 0 ? 1 : 0;
      byte.SetData(&v, 1);
      if (!AddMemoryWrite(transfer, byte)) return false;
    }
  }

  // The pages: an upgrade still being written goes on from the pages it planned; otherwise
  // the working image's pages, upgraded first when asked.
  const uint16_t oldMajor = Secondary().MajorVersion();
  const uint16_t oldMinor = Secondary().MinorVersion();
  // The plan is resumed only while the logger still reports a version below 3. Once it reports 3,
  // the plan is out of date and dropped.
  const bool resuming = upgradePending_ && oldMajor < 3;
  if (upgradePending_ && !resuming) ClearPendingUpgrade();
  CMemBlock pages[kPageCountMost];
  bool upgraded = false;
  if (resuming) {
    // After a broken upgrade the image may hold converted pages under the old version text, since
    // page 0 goes last. Converting those again would read new fields at old places, so the planned
    // pages are used as they are.
    for (uint32_t n = 0; n < kPageCountMost; ++n) pages[n] = pendingPages_[n];
    upgraded = true;
  } else {
    for (uint32_t n = 0; n < kPageCountMost; ++n) ImagePage(W, n, pages[n]);
    if (g != nullptr && (generalFlags & kGeneralFlagUpgrade) != 0) upgraded = UpgradeInitialisation(pages);
  }
  // Holds until the method returns: every page field below is placed in the 3.00 layout after an
  // upgrade and in the logger's own layout otherwise.
  VersionScope version(Secondary(), upgraded ? 3 : oldMajor, upgraded ? 0 : oldMinor);
  uint16_t pageCount = 0;
  GetCapability(kCapPageCount, &pageCount);
  uint16_t humidityPages = 0;
  GetCapability(kCapHumidityPages, &humidityPages);
  CMemBlockList list;
  // Pages the logger was not asked for and that nothing here fills (the calibration page
  // of a humidity series no channel uses) are left as the logger holds them: writing
  // them zeroed would wipe its calibration.
  bool untouched[kPageCountMost] = {};
  for (uint32_t n = 0; n < pageCount; ++n) {
    if (pages[n].DataLength() < kPageBytes) {
      // A page marked here is not written even if a field is set into it further down. Each page
      // EncodeInfo changes must therefore be named by ProgrammedPages, so that it can be read
      // beforehand.
      untouched[n] = live;
      pages[n].Clear();
      pages[n].SetRange(PageKey(n), PageAddress(n), kPageBytes);
      pages[n].SetLength(kPageBytes);
      pages[n].Fill(0, kPageBytes, 0);
      // A calibration page the image lacks is made from its humidity channel.
      uint32_t k = 0;
      for (uint16_t i = 0; i < 16; ++i) {
        // The cast gives null for another channel type and also for an empty slot, so both are
        // passed over.
        auto* table = dynamic_cast<CTableChannel*>(set->GetChannel(i));
        if (table == nullptr) continue;
        CParamLocation at;
        // The k-th table channel belongs to the k-th calibration page, and the page is recognised
        // by its address.
        if (k < humidityPages && GetParameterLocation(at, kParamHumidityPage, k) &&
            at.address == PageAddress(n)) {
          BuildCalibrationPage(*table, pages[n].Data());
          untouched[n] = false;
        }
        // Counted also when the page was not this channel's, so k stays the channel's place among
        // the table channels.
        ++k;
      }
    }
    // A device held in a file or a template keeps the version text of its layout, also
    // on a page 0 made here.
    if (n == 0 && !upgraded && !live) {
      uint8_t text[kVersionBytes];
      FormatVersionText(oldMajor, oldMinor, text);
      pages[0].Write(text, kVersionBytes, 0);
    }
    // Added even when untouched: the list must have every page in order, because its positions are
    // used as page numbers when the pages are copied back.
    list.Add(pages[n]);
  }
  auto set32 = [&](uint32_t value, uint32_t id, uint32_t i = 0) {
    // The value is passed by an untyped pointer, so the caller picks set32 or set16 by the width
    // the parameter is read with.
    FindAndSetParameterData(list, &value, id, i);
  };
  auto set16 = [&](uint16_t value, uint32_t id, uint32_t i = 0) {
    FindAndSetParameterData(list, &value, id, i);
  };
  // A text goes into its page only where the page reads otherwise: the field of a text
  // the caller left as it was keeps the logger's bytes behind its characters.
  auto setText = [&](const char* text, uint32_t id, uint32_t i = 0) {
    char now[kTextOutMost + 1] = {};
    if (FindAndGetParameter(now, list, id, i) && std::strcmp(now, text) == 0) return;
    FindAndSetParameterData(list, text, id, i);
  };
  // Planned pages already carry the password and protection from the first attempt, so a resumed
  // upgrade leaves these fields alone.
  if (!resuming) {
    FindAndSetParameterData(list, set->Password().Text(), kParamPassword, 0);
    set32((set->StatusFlags() & kType2Protection) != 0 ? 1 : 0, kParamProtection);
  }
  set16(set->batteryCapacity, kParamBatteryCapacity);
  set16(set->batteryLife, kParamBatteryLife);
  set16(set->batteryFitted, kParamBatteryFitted);
  if (withChannels) set32(fahrenheit ? 1 : 0, kParamFahrenheit);
  if (g != nullptr) {
    char description[kTextOutMost + 1] = {};
    // An older, shorter general record has a shorter description field, and reading the full
    // length would run past its end.
    const size_t room = g->size >= GENERAL_INFO_SIZE ? sizeof g->description : GENERAL_INFO_OLD_DESCRIPTION_LENGTH;
    std::memcpy(description, g->description, std::min<size_t>(strnlen(g->description, room), kTextOutMost));
    setText(description, kParamDescription);
    // The elapsed counters start again when the clock is set, and in a file they are 0.
    if ((generalFlags & GENERAL_FLAG_CLOCK_MODE) != 0 || !live) {
      set32(0, kParamElapsedDays);
      set32(0, kParamElapsedSeconds);
    }
  }
  // The old channel layout.
  if (withChannels && (!configs || Secondary().MajorVersion() < 3)) {
    for (uint32_t i = 0; i < r->channelCount && i < kOldChannelSlots; ++i) {
      const auto* c = static_cast<const CHANNEL_RECORD*>(SkipSizedRecords(r->channels, i));
      CSensorChannel* ch = i < set->ChannelCount() ? set->GetChannel(static_cast<uint16_t>(i)) : nullptr;
      if (ch == nullptr || c->kindSelected == 0 || c->kindsSupported == 0) {
        // Type 0 marks a slot without a channel. The slot's other fields are left as they are.
        set16(0, kParamTypeCode, i);
        continue;
      }
      const bool oldInit = Secondary().MajorVersion() < 3;
      uint16_t type = 0;
      switch (ch->KindCode()) {
        case kCode16: type = ch->TestFlags(kChannelFlag1) ? 1 : (oldInit ? 8 : 6); break;
        case kCode17: type = ch->TestFlags(kChannelFlag1) ? 11 : 2; break;
        case kCode18: type = 4; break;
        case kCode19: type = 3; break;
        case kCodeSeriesA: type = 5; break;
        default: type = 0; break;
      }
      char name[kTextOutMost + 1] = {};
      std::memcpy(name, c->textA, strnlen(c->textA, sizeof c->textA));
      setText(name, kParamChannelName, i);
      const CSensorChannel* next = i + 1 < set->ChannelCount() ? set->GetChannel(static_cast<uint16_t>(i + 1)) : nullptr;
      // The neighbours override the type from the kind code: a humidity channel is 5, and the
      // channel just before a humidity channel is 4.
      if (ch->GetKind() == kChannelHumidity) {
        type = 5;
      } else if (next != nullptr && next->GetKind() == kChannelHumidity) {
        type = 4;
      }
      // The type code the logger holds stays while it names the channel's kind code (a
      // thermistor beside a humidity sensor may be held either way).
      uint16_t heldType = 0;
      if (!FindAndGetParameter(&heldType, list, kParamTypeCode, i) || OldTypeOf(heldType, oldInit).code != ch->KindCode()) {
        set16(type, kParamTypeCode, i);
      }
      set16(ch->GetSensorCode(), kParamDisplayCode, i);
      const MEASUREMENT_BLOCK& b = c->blocks[LowestBitIndex(c->kindSelected)];
      const uint16_t scale = fahrenheit ? kUnitFahrenheit : kUnitCelsius;
      double lo = 0.0;
      double hi = 0.0;
      ChannelArgs args;
      args.unit = scale;
      const bool range = ch->GetFullRange(lo, hi, args);
      auto inScale = [&](double v) {
        if (ch->GetKind() == kChannelTemperature || ch->GetKind() == kChannelThermocouple) {
          ConvertTemperature(v, scale, b.unit);
        }
        // Without a known range the value passes unclamped, not clamped to 0 and 0.
        return range ? std::clamp(v, std::min(lo, hi), std::max(lo, hi)) : v;
      };
      const double upper = inScale(b.highLimit);
      const double lower = inScale(b.lowLimit);
      double third = b.alarmC;
      if (ch->GetKind() == kChannelTemperature) ConvertTemperatureDelta(third, scale, b.unit);
      // The limits as the page reads them, in the caller's units: one the caller left as it
      // read keeps the logger's bytes (a third value of 0 reads as the smallest step).
      auto asRead = std::make_unique<CHANNEL_RECORD>();
      asRead->size = sizeof *asRead;
      double upperHeld = 0.0;
      double lowerHeld = 0.0;
      double thirdHeld = 0.0;
      FindAndGetParameter(&upperHeld, list, kParamUpperLimit, i);
      FindAndGetParameter(&lowerHeld, list, kParamLowerLimit, i);
      FindAndGetParameter(&thirdHeld, list, kParamThirdValue, i);
      // All blocks get the held limits, so whichever kind the caller selected finds them in its
      // block for the comparison below.
      for (int k = 0; k < MEASUREMENT_BLOCK_COUNT; ++k) {
        MEASUREMENT_BLOCK& hb = asRead->blocks[k];
        hb.unit = c->blocks[k].unit;
        hb.highLimit = upperHeld;
        hb.lowLimit = lowerHeld;
        hb.alarmC = thirdHeld;
      }
      FillChannelRecord(*asRead, ch, (c->flags & CHANNEL_FLAG_ENABLED) != 0,
                        heldFahrenheit ? kUnitFahrenheit : kUnitCelsius, i);
      const MEASUREMENT_BLOCK& hb = asRead->blocks[LowestBitIndex(c->kindSelected)];
      // Equal numbers prove nothing once the scale changes: a limit left at 30 Celsius has to be
      // stored as 86 when the page goes over to Fahrenheit.
      const bool keep = fahrenheit == heldFahrenheit;
      if (!(keep && b.highLimit == hb.highLimit)) FindAndSetParameterData(list, &upper, kParamUpperLimit, i);
      if (!(keep && b.lowLimit == hb.lowLimit)) FindAndSetParameterData(list, &lower, kParamLowerLimit, i);
      if (!(keep && b.alarmC == hb.alarmC)) FindAndSetParameterData(list, &third, kParamThirdValue, i);
    }
  }
  // The thermistor pairing bits.
  if (withChannels) {
    uint32_t pairs = 0;
    for (uint16_t i = 0; i < set->ChannelCount(); ++i) {
      const CSensorChannel* ch = set->GetChannel(i);
      if (ch == nullptr || ch->GetKind() != kChannelTemperature || !ch->TestFlags(kChannelFlag1)) continue;
      const CSensorChannel* next = i + 1 < set->ChannelCount() ? set->GetChannel(static_cast<uint16_t>(i + 1)) : nullptr;
      // Counts the flagged temperature channels that are last or stand before a humidity channel.
      if (next == nullptr || next->GetKind() == kChannelHumidity) ++pairs;
    }
    // No such channel sets the first bit and exactly two set the second. With one, both bits are
    // 0.
    set32(pairs == 0 ? 1 : 0, kParamUnpaired);
    set32(pairs == 2 ? 1 : 0, kParamPaired);
  }
  if (r->extended != nullptr && r->extended->size >= kExtendedSize) {
    const auto* x = reinterpret_cast<const uint8_t*>(r->extended);
    for (uint32_t j = 0; j < 2 * kLabelCount; ++j) {
      const uint8_t* entry = x + kExtendedLabels + kExtendedLabelEntry * j;
      char text[kTextOutMost + 1] = {};
      std::memcpy(text, entry + kExtendedLabelText,
                  std::min<size_t>(strnlen(reinterpret_cast<const char*>(entry + kExtendedLabelText),
                                           kExtendedLabelTextBytes),
                                   kTextOutMost));
      // The first kLabelCount entries are the A labels and the next as many the B labels, each
      // counted from 0 again by the remainder.
      setText(text, j < kLabelCount ? kParamLabelA : kParamLabelB, j % kLabelCount);
    }
  }
  // The fields were set into the blocks of the list, so the result is copied back here. Any
  // further field has to be set before this point or it is lost.
  for (uint32_t n = 0; n < list.GetCount(); ++n) pages[n] = *list.ElementAt(n);
  if (Secondary().MajorVersion() < 3 && pageCount > 2) {
    // Byte 0 of page 0 and the check byte itself are left out of the XOR. It must come after the
    // copy back, as it covers the final bytes of both pages.
    uint8_t check = 0;
    for (uint32_t k = 1; k < kPageBytes; ++k) check ^= pages[0].Data()[k];
    for (uint32_t k = 0; k + 1 < kPageBytes; ++k) check ^= pages[2].Data()[k];
    pages[2].Data()[kPageBytes - 1] = check;
  }

  // The page writes, each behind the record write that opens the pages (firmware 3); page
  // 0 last, so that a logger whose pages are not all written still says what its pages are.
  if (upgraded) {
    // The finished pages are kept before any of their writes is added, so that an upgrade that
    // stops halfway can go on from the same bytes.
    for (uint32_t n = 0; n < kPageCountMost; ++n) pendingPages_[n] = pages[n];
    upgradePending_ = true;
  }
  static constexpr uint32_t kOrder[] = {1, 3, 4, 2, 0};
  const bool opens = SupportsRecord(kRecPageWrite);
  for (uint32_t n : kOrder) {
    if (n >= pageCount || pages[n].DataLength() < kPageBytes || untouched[n]) continue;
    CMemBlock old;
    ImagePage(D, n, old);
    // A page the device image already holds with these bytes is not written again, so a resumed
    // upgrade sends only what is still missing.
    if (old.DataLength() == kPageBytes && SameBytes(old, pages[n])) continue;
    if (opens) {
      const uint8_t zeros[2] = {};
      CMemBlock record;
      // Each page gets its own opening record, forced and with nothing to compare with, although
      // its bytes are the same every time.
      if (!BuildRecordWrite(record, kRecPageWrite, zeros, 2, false) ||
          !AddRecordWrite(transfer, record, nullptr, true)) {
        return false;
      }
    }
    // The control value goes along only when an opening record stands directly before this write.
    if (!AddMemoryWrite(transfer, pages[n], opens ? kPageWriteBackStep : 0)) return false;
  }

  // A device held in a file keeps its serial number and battery counter in its image.
  if (!live) {
    CMemBlock serial;
    serial.SetRange(kKeySerial, kSerialAddress, kSerialBytes);
    serial.SetLength(kSerialBytes);
    // The serial number of the about record goes first if it is not empty, then that of the
    // general record, and without either an empty text is encoded.
    const char* text = r->about != nullptr && r->about->serial[0] != '\0' ? r->about->serial
                       : g != nullptr                                      ? g->serial
                                                                           : "";
    // One byte more than the 16 characters copied, so the text ends in a zero even if the source
    // fills its field.
    char copy[17] = {};
    std::memcpy(copy, text, strnlen(text, 16));
    EncodeSerial(copy, serial.Data());
    CMemBlock counter;
    counter.SetRange(kKeyControl, kBatteryCounterAddress, 2);
    counter.SetLength(2);
    PutU16BE(counter.Data(), set->batteryCounter);
    if (!AddMemoryWrite(transfer, serial) || !AddMemoryWrite(transfer, counter)) return false;
  }
  // Success clears the owner's error, so one left from an earlier call is not taken for a result
  // of this one.
  SetError(Owner(), 0, 0, nullptr);
  return true;
}
