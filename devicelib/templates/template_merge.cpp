/*
 * Merges a template's settings into a device's info records in place and reports which fields were
 * applied. Tables of small rules decide field by field; ApplyRules runs them for display, general,
 * logging and channel records, while measurement blocks and the extended records, laid out by
 * product type, are reached by byte offset. MergeTemplate drives the whole pass: it takes a field
 * only when both field sets name it, and pairs device channels with template channels. Order
 * matters twice: later rules read what earlier ones stored, and the general record is merged
 * before the extended one, whose text limits depend on it.
 */
#include "devicelib/templates/template_merge.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "devicelib/base/byte_order.h"
#include "devicelib/base/product_type_rows.h"
#include "devicelib/base/api_records.h"
#include "devicelib/channels/units.h"

namespace {

// ---- small helpers ----

uint16_t CopyBits(uint16_t to, uint16_t from, uint16_t mask) {
  // Bits inside mask come from from, the others stay as in to: to 0x00F1, from 0x000E and mask
  // 0x000F give 0x00FE.
  return static_cast<uint16_t>((to & ~mask) | (from & mask));
}

// Copies a text into a field of toSize bytes: at most limit bytes including the NUL (and
// never more than the field holds), read from a field of fromSize bytes; the rest of the
// field is cleared.
void CopyText(char* to, size_t toSize, const char* from, size_t fromSize, size_t limit) {
  // The smaller of the two bounds counts the NUL too, so a limit of 8 in a 32-byte field lets at
  // most 7 characters through. With no room at all the field is left untouched, not cleared.
  const size_t room = std::min(limit, toSize);
  if (room == 0) return;
  // The source need not be terminated, as the scan also stops at fromSize.
  size_t n = 0;
  while (n + 1 < room && n < fromSize && from[n] != '\0') ++n;
  std::memcpy(to, from, n);
  // n is at most room - 1, so at least one byte is cleared here and the field ends in a NUL.
  std::memset(to + n, 0, toSize - n);
}

// Takes both field sizes from the array types, so the two records may hold the text in arrays of
// different length.
template <size_t N, size_t M>
void CopyTextField(char (&to)[N], const char (&from)[M], size_t limit) {
  CopyText(to, N, from, M, limit);
}


// ---- field rules ----

// One field of a record: its bit in the template record, and how the template's value is
// taken. apply answers whether the field is reported as applied.
template <typename Record, typename Limits>
struct FieldRule {
  // A bit index, not a mask: 2 stands for 0x0004. It has to stay below 16 to fit the 16-bit field
  // words.
  uint16_t bit;
  // A plain function pointer, so the lambdas in the tables cannot capture; whatever a rule needs
  // beyond the two records has to come in through limits.
  bool (*apply)(Record& device, const Record& templ, const Limits& limits);
};

// Runs the rules in their order; each only when its bit is among fields.
template <typename Record, typename Limits, size_t N>
uint16_t ApplyRules(const FieldRule<Record, Limits> (&rules)[N], Record& device,
                    const Record& templ, const Limits& limits, uint16_t fields) {
  // Holds only bits that were asked for and whose rule answered true. A clear bit does not mean
  // the device field is unchanged: several rules store an adjusted value and still answer false.
  uint16_t report = 0;
  for (const FieldRule<Record, Limits>& rule : rules) {
    const uint16_t bit = static_cast<uint16_t>(1u << rule.bit);
    if ((fields & bit) != 0 && rule.apply(device, templ, limits)) {
      report = static_cast<uint16_t>(report | bit);
    }
  }
  return report;
}

// Stands in for the limits type where the rules need nothing beyond the two records.
struct NoLimits {};

using DisplayRule = FieldRule<DISPLAY_INFO, NoLimits>;
// Each of value1 to value3 travels with its own flag bit, so a template with the flag clear also
// clears it in the device.
const DisplayRule kDisplayRules[] = {
    {0,
     [](DISPLAY_INFO& d, const DISPLAY_INFO& t, const NoLimits&) {
       d.flags = CopyBits(d.flags, t.flags, DISPLAY_FLAG_PRODUCT_TYPE);
       return true;
     }},
    {1,
     [](DISPLAY_INFO& d, const DISPLAY_INFO& t, const NoLimits&) {
       d.value1 = t.value1;
       d.flags = CopyBits(d.flags, t.flags, DISPLAY_FLAG_VALUE1);
       return true;
     }},
    {2,
     [](DISPLAY_INFO& d, const DISPLAY_INFO& t, const NoLimits&) {
       d.value2 = t.value2;
       d.flags = CopyBits(d.flags, t.flags, DISPLAY_FLAG_VALUE2);
       return true;
     }},
    {3,
     [](DISPLAY_INFO& d, const DISPLAY_INFO& t, const NoLimits&) {
       d.value3 = t.value3;
       d.flags = CopyBits(d.flags, t.flags, DISPLAY_FLAG_VALUE3);
       return true;
     }},
    {4,
     [](DISPLAY_INFO& d, const DISPLAY_INFO& t, const NoLimits&) {
       d.templateValue = t.templateValue;
       return true;
     }},
};

using GeneralRule = FieldRule<GENERAL_INFO, NoLimits>;
// Rules that find the device unable to take a setting, or the template offering none, answer false
// and leave the record alone.
const GeneralRule kGeneralRules[] = {
    {2,
     [](GENERAL_INFO& d, const GENERAL_INFO& t, const NoLimits&) {
       CopyTextField(d.description, t.description, sizeof d.description);
       return true;
     }},
    {1,
     [](GENERAL_INFO& d, const GENERAL_INFO& t, const NoLimits&) {
       // Support is read from the device's own flags; the template cannot turn the option on where
       // the device lacks it. MergeTemplate later reads the resulting flag to choose the text
       // maximum of the extended record.
       if ((d.flags & GENERAL_FLAG_SUPPORTS_OPTION) == 0) return false;
       d.flags = CopyBits(d.flags, t.flags, GENERAL_FLAG_OPTION);
       return true;
     }},
    {3,
     [](GENERAL_INFO& d, const GENERAL_INFO& t, const NoLimits&) {
       // The limit can only be raised: with 500 in the device, a template limit of 400 or 500
       // changes nothing and is not reported, while 600 is taken.
       if ((d.flags & GENERAL_FLAG_SUPPORTS_LIMIT) == 0 || t.limit <= d.limit) return false;
       d.limit = t.limit;
       return true;
     }},
    {0,
     [](GENERAL_INFO& d, const GENERAL_INFO& t, const NoLimits&) {
       // The clock mode flag can only be switched on from a template; a clear flag there leaves
       // the device's as it is.
       if ((t.flags & GENERAL_FLAG_CLOCK_MODE) == 0) return false;
       d.flags = CopyBits(d.flags, t.flags, GENERAL_FLAG_CLOCK_MODE);
       return true;
     }},
};

// Logging start modes.
constexpr uint16_t kStartModeNeverCopied = 0x0008;
// A start time is accepted only while one of these mode bits is selected.
constexpr uint16_t kStartModesWithTime = 0x0030;

using LoggingRule = FieldRule<LOGGING_INFO, NoLimits>;
// The start mode rule must stay first: the start time and start condition rules test the device's
// startMode, which by then is the merged one, or the device's own if that field was not asked for.
const LoggingRule kLoggingRules[] = {
    {2,
     [](LOGGING_INFO& d, const LOGGING_INFO& t, const NoLimits&) {
       // Keeps the template modes the device supports, less the one never copied. Supported 0x003F
       // with template 0x0018 stores 0x0010, and since that differs from the template the field is
       // not reported.
       d.startMode = static_cast<uint16_t>(d.startModesSupported & t.startMode &
                                           ~kStartModeNeverCopied);
       return d.startMode == t.startMode;
     }},
    {4,
     [](LOGGING_INFO& d, const LOGGING_INFO& t, const NoLimits&) {
       if ((d.startMode & kStartModesWithTime) == 0) return false;
       d.startTime = t.startTime;
       d.flags = static_cast<uint16_t>(d.flags | LOGGING_FLAG_START_TIME_GIVEN);
       return true;
     }},
    {1,
     [](LOGGING_INFO& d, const LOGGING_INFO& t, const NoLimits&) {
       // The interval is clamped into the device's range and stored either way; it is reported
       // only when no clamping was needed. With a range of 10 to 1000, a template value of 5
       // stores 10 and answers false.
       uint32_t interval = t.interval;
       if (interval < d.shortestInterval) {
         interval = d.shortestInterval;
       } else if (interval > d.longestInterval) {
         interval = d.longestInterval;
       }
       d.interval = interval;
       return interval == t.interval;
     }},
    {3,
     [](LOGGING_INFO& d, const LOGGING_INFO& t, const NoLimits&) {
       // Without a start mode the condition flag is cleared whatever the template says. A flag
       // that ends up clear is not reported, even when the template had it clear as well.
       const uint16_t bit =
           d.startMode != 0 ? static_cast<uint16_t>(t.flags & LOGGING_FLAG_START_CONDITION) : 0;
       d.flags = CopyBits(d.flags, bit, LOGGING_FLAG_START_CONDITION);
       return bit != 0;
     }},
    {0,
     [](LOGGING_INFO& d, const LOGGING_INFO& t, const NoLimits&) {
       // Unsupported options are dropped and the rest stored, possibly none; only an exact match
       // counts as applied.
       d.optionsSelected = static_cast<uint16_t>(d.optionsSupported & t.optionsSelected);
       return d.optionsSelected == t.optionsSelected;
     }},
    {5,
     [](LOGGING_INFO& d, const LOGGING_INFO& t, const NoLimits&) {
       // The flag says which of the two values governs, so it is copied with both and the checks
       // below look only at the one in use.
       d.flags = CopyBits(d.flags, t.flags, LOGGING_FLAG_LIMIT_PERCENT);
       d.readingLimit = t.readingLimit;
       d.limitPercent = t.limitPercent;
       if ((d.flags & LOGGING_FLAG_LIMIT_PERCENT) != 0) {
         // Anything that is not a percentage up to 100 logs to the end of the memory.
         if (!(d.limitPercent <= 100.0)) {
           d.limitPercent = 100.0;
           return false;
         }
         // A percentage of zero or less stays stored as given but is not reported as applied. The
         // negated comparison above also catches NaN, which would pass a plain test for more than
         // 100.
         return d.limitPercent > 0.0;
       }
       // A limit given as a count must allow at least one reading, so 0 becomes 1 and the change
       // is signalled by answering false.
       if (d.readingLimit == 0) {
         d.readingLimit = 1;
         return false;
       }
       return true;
     }},
};

// Channel kinds.
constexpr uint16_t kKindCounter = 0x0004;

// Compares the whole word, so a selection that has further bits besides the counter bit is not
// treated as a counter.
bool IsCounter(const CHANNEL_RECORD& d) { return d.kindSelected == kKindCounter; }

using ChannelRule = FieldRule<CHANNEL_RECORD, TemplateChannelLimits>;
// The kind rule (bit 0) must run before the four counter rules (10, 9, 11, 8), because those test
// the device's kindSelected. Moved ahead of it, they would judge a channel by the kind it had
// before the merge.
const ChannelRule kChannelRules[] = {
    {1,
     [](CHANNEL_RECORD& d, const CHANNEL_RECORD& t, const TemplateChannelLimits&) {
       d.flags = CopyBits(d.flags, t.flags, CHANNEL_FLAG_ENABLED);
       return true;
     }},
    {4,
     [](CHANNEL_RECORD& d, const CHANNEL_RECORD& t, const TemplateChannelLimits& x) {
       uint16_t resolution = t.resolution;
       // A template resolution of 0 or above the device's falls back to the device's. With a
       // device resolution of 16, a template value of 24 stores 16 and is not reported, while 12
       // is stored and reported.
       if (resolution == 0 || resolution > x.resolution) resolution = x.resolution;
       d.resolution = resolution;
       return resolution == t.resolution;
     }},
    {0,
     [](CHANNEL_RECORD& d, const CHANNEL_RECORD& t, const TemplateChannelLimits&) {
       const uint16_t kind = static_cast<uint16_t>(d.kindsSupported & t.kindSelected);
       // When the device supports none of the template's kind bits it keeps its own kind, so the
       // counter rules and the block choice that follow still work on a kind the device had
       // selected.
       if (kind == 0) return false;
       d.kindSelected = kind;
       return kind == t.kindSelected;
     }},
    {10,
     [](CHANNEL_RECORD& d, const CHANNEL_RECORD& t, const TemplateChannelLimits&) {
       if (!IsCounter(d)) return false;
       // Too large a value is replaced by the device's maximum and not reported. A value of 0 is
       // stored but not reported either, unlike in the counterValue rule below, where 0 counts as
       // applied.
       if (t.counterValue2 > d.counterValue2Max) {
         d.counterValue2 = d.counterValue2Max;
         return false;
       }
       d.counterValue2 = t.counterValue2;
       return d.counterValue2 != 0;
     }},
    {9,
     [](CHANNEL_RECORD& d, const CHANNEL_RECORD& t, const TemplateChannelLimits&) {
       if (!IsCounter(d)) return false;
       if (t.counterValue > d.counterValueMax) {
         d.counterValue = d.counterValueMax;
         return false;
       }
       d.counterValue = t.counterValue;
       return true;
     }},
    {11,
     [](CHANNEL_RECORD& d, const CHANNEL_RECORD& t, const TemplateChannelLimits&) {
       if (!IsCounter(d)) return false;
       d.counterTemplateValue2 = t.counterTemplateValue2;
       return true;
     }},
    {8,
     [](CHANNEL_RECORD& d, const CHANNEL_RECORD& t, const TemplateChannelLimits&) {
       if (!IsCounter(d)) return false;
       d.counterTemplateValue = t.counterTemplateValue;
       return true;
     }},
    {3,
     [](CHANNEL_RECORD& d, const CHANNEL_RECORD& t, const TemplateChannelLimits&) {
       d.decimals = t.decimals;
       return true;
     }},
    {2,
     [](CHANNEL_RECORD& d, const CHANNEL_RECORD& t, const TemplateChannelLimits&) {
       const uint16_t options = static_cast<uint16_t>(d.optionsSupported & t.optionsSelected);
       // With no option in common the device keeps its present selection; otherwise the common
       // ones replace it, reported only if nothing was dropped.
       if (options == 0) return false;
       d.optionsSelected = options;
       return options == t.optionsSelected;
     }},
    {13,
     [](CHANNEL_RECORD& d, const CHANNEL_RECORD& t, const TemplateChannelLimits&) {
       // A maximum length of 0 means the channel takes no such text, and the field keeps its
       // contents. The same test guards the other two texts.
       if (d.maxTextALength == 0) return false;
       CopyTextField(d.textA, t.textA, sizeof d.textA);
       return true;
     }},
    {14,
     [](CHANNEL_RECORD& d, const CHANNEL_RECORD& t, const TemplateChannelLimits&) {
       if (d.maxTextBLength == 0) return false;
       CopyTextField(d.textB, t.textB, sizeof d.textB);
       return true;
     }},
    {15,
     [](CHANNEL_RECORD& d, const CHANNEL_RECORD& t, const TemplateChannelLimits&) {
       if (d.maxTextCLength == 0) return false;
       CopyTextField(d.textC, t.textC, sizeof d.textC);
       return true;
     }},
    {6,
     [](CHANNEL_RECORD& d, const CHANNEL_RECORD& t, const TemplateChannelLimits&) {
       // Unlike the optionsSelected rule, this one stores an empty intersection, so a template
       // without alarm options switches the device's off and is reported as applied.
       if (d.alarmOptionsSupported == 0) return false;
       d.alarmOptionsEnabled =
           static_cast<uint16_t>(d.alarmOptionsSupported & t.alarmOptionsEnabled);
       return d.alarmOptionsEnabled == t.alarmOptionsEnabled;
     }},
    {7,
     [](CHANNEL_RECORD& d, const CHANNEL_RECORD& t, const TemplateChannelLimits&) {
       const uint16_t largest = d.alarmDelay1Max;
       const uint16_t wanted = t.alarmDelay1;
       // A maximum of 0 leaves the delay alone. Otherwise the template's delay is lowered to fit:
       // 90 against a maximum of 60 stores 60 and answers false.
       if (largest == 0) return false;
       d.alarmDelay1 = std::min(wanted, largest);
       return wanted <= largest;
     }},
    {5,
     [](CHANNEL_RECORD& d, const CHANNEL_RECORD& t, const TemplateChannelLimits& x) {
       // The allowed option bits belong to the whole device, not the channel; MergeTemplate takes
       // them from the display record. A mask of 0 skips the rule.
       if (x.channelOptionMask == 0) return false;
       d.channelOptions = static_cast<uint16_t>(t.channelOptions & x.channelOptionMask);
       return d.channelOptions == t.channelOptions;
     }},
    {12,
     [](CHANNEL_RECORD& d, const CHANNEL_RECORD& t, const TemplateChannelLimits& x) {
       if (x.unitMask == 0) return false;
       uint16_t unit = static_cast<uint16_t>(t.displayUnit & x.unitMask);
       // When no unit bit survives the device's mask, the caller's default scale is stored. The
       // comparison with the template then decides the report, so a fallback normally goes
       // unreported.
       if (unit == 0) unit = x.defaultScale;
       d.displayUnit = unit;
       return unit == t.displayUnit;
     }},
};

// ---- measurement blocks ----

enum class BlockValue { kWord, kTemperature, kDifference };

// Describes one value of a measurement block by its byte offset; the value kind decides both its
// width (a 16-bit word or a double) and how a change of temperature scale affects it.
struct BlockRule {
  uint16_t bit;
  size_t offset;
  BlockValue value;
};

// The block's unit has no rule here, so the device keeps its own and the values are brought to it.
const BlockRule kBlockRules[] = {
    {1, offsetof(MEASUREMENT_BLOCK, alarmA), BlockValue::kTemperature},
    {2, offsetof(MEASUREMENT_BLOCK, alarmB), BlockValue::kTemperature},
    {0, offsetof(MEASUREMENT_BLOCK, flags), BlockValue::kWord},
    {5, offsetof(MEASUREMENT_BLOCK, alarmC), BlockValue::kDifference},
    {4, offsetof(MEASUREMENT_BLOCK, highLimit), BlockValue::kTemperature},
    {3, offsetof(MEASUREMENT_BLOCK, lowLimit), BlockValue::kTemperature},
    {7, offsetof(MEASUREMENT_BLOCK, rangeDHigh), BlockValue::kTemperature},
    {6, offsetof(MEASUREMENT_BLOCK, rangeDLow), BlockValue::kTemperature},
    {9, offsetof(MEASUREMENT_BLOCK, highThreshold), BlockValue::kTemperature},
    {8, offsetof(MEASUREMENT_BLOCK, lowThreshold), BlockValue::kTemperature},
};

// Blocks lie one after another, MEASUREMENT_BLOCK_SIZE bytes apart, from the blocks member on. The
// index is not checked, so it must name a block inside the record.
uint8_t* BlockOf(CHANNEL_RECORD& record, uint16_t index) {
  return reinterpret_cast<uint8_t*>(&record) + offsetof(CHANNEL_RECORD, blocks) +
         size_t{index} * MEASUREMENT_BLOCK_SIZE;
}
const uint8_t* BlockOf(const CHANNEL_RECORD& record, uint16_t index) {
  return reinterpret_cast<const uint8_t*>(&record) + offsetof(CHANNEL_RECORD, blocks) +
         size_t{index} * MEASUREMENT_BLOCK_SIZE;
}

// The block values come in the template block's unit; the device's write reads them in the
// device block's unit, so a temperature in another scale is converted (a difference by the
// scale alone). Values of other units are taken as they stand.
uint16_t MergeBlock(uint8_t* device, const uint8_t* templ, uint16_t fields) {
  const size_t unitAt = offsetof(MEASUREMENT_BLOCK, unit);
  const uint16_t deviceUnit = LoadNative<uint16_t>(device + unitAt);
  const uint16_t templUnit = LoadNative<uint16_t>(templ + unitAt);
  // Conversion needs two temperature units that differ; with equal units, or when either one is no
  // temperature, the numbers are copied unchanged.
  const bool convert = IsTemperatureUnit(templUnit) && IsTemperatureUnit(deviceUnit) &&
                       templUnit != deviceUnit;
  uint16_t report = 0;
  for (const BlockRule& rule : kBlockRules) {
    const uint16_t bit = static_cast<uint16_t>(1u << rule.bit);
    if ((fields & bit) == 0) continue;
    if (rule.value == BlockValue::kWord) {
      StoreNative<uint16_t>(device + rule.offset, LoadNative<uint16_t>(templ + rule.offset));
    } else {
      double value = LoadNative<double>(templ + rule.offset);
      if (convert) {
        // A difference must not get the scale's zero offset: from Celsius to Fahrenheit a
        // temperature of 100 becomes 212, but a difference of 5 becomes 9, not 41.
        if (rule.value == BlockValue::kDifference) {
          ConvertTemperatureDelta(value, deviceUnit, templUnit);
        } else {
          ConvertTemperature(value, deviceUnit, templUnit);
        }
      }
      StoreNative<double>(device + rule.offset, value);
    }
    // Block values are neither limited nor refused, so each requested field that has a rule is
    // reported.
    report = static_cast<uint16_t>(report | bit);
  }
  return report;
}

// ---- extended records ----

constexpr uint32_t kMaskBitsOffset = 4;

// The extended records of both sides and what the rules read besides them.
struct ExtendedPair {
  uint8_t* device;
  const uint8_t* templ;
  // Selects the second of a text's two maximum lengths.
  bool longTexts;
};

// The counterpart of FieldRule for records reached by offset. Its bit is again an index, into the
// 16-bit word at kMaskBitsOffset of the mask and report.
struct ExtendedRule {
  uint16_t bit;
  bool (*apply)(const ExtendedPair& x);
};

// The offset is a template argument, so each instance is an ordinary function that fits the rule
// tables. The same offset applies to both records.
template <size_t At>
bool CopyDouble(const ExtendedPair& x) {
  StoreNative<double>(x.device + At, LoadNative<double>(x.templ + At));
  return true;
}

// The template's option bits at `At`, as far as the device offers them (its mask at
// `MaskAt`).
template <size_t At, size_t MaskAt>
bool OfferedBits(const ExtendedPair& x) {
  const uint16_t offered = LoadNative<uint16_t>(x.device + MaskAt);
  // A device that offers nothing keeps its word. Beyond that the answer is true even when bits
  // were dropped, so the report does not show a partial match.
  if (offered == 0) return false;
  StoreNative<uint16_t>(x.device + At,
                        static_cast<uint16_t>(LoadNative<uint16_t>(x.templ + At) & offered));
  return true;
}

// The template's count at `At`, lowered to the device's largest at `MaxAt`.
template <size_t At, size_t MaxAt>
bool LoweredCount(const ExtendedPair& x) {
  // The maximum comes from the device record and 0 switches the field off. With a maximum of 10, a
  // wanted 25 stores 10 and answers false; a wanted 7 is stored and reported.
  const uint16_t largest = LoadNative<uint16_t>(x.device + MaxAt);
  if (largest == 0) return false;
  const uint16_t wanted = LoadNative<uint16_t>(x.templ + At);
  StoreNative<uint16_t>(x.device + At, std::min(wanted, largest));
  return wanted <= largest;
}

// Replaces only the given bits, so several rules can share one word without disturbing each other,
// as the type 7 rules do with the word at offset 8.
template <size_t At, uint16_t Bits>
bool CopyWordBits(const ExtendedPair& x) {
  StoreNative<uint16_t>(x.device + At, CopyBits(LoadNative<uint16_t>(x.device + At),
                                                LoadNative<uint16_t>(x.templ + At), Bits));
  return true;
}

// A text at `At` in a field of FieldSize bytes, at most the device's maximum (the u16 at
// `LongMaxAt` with long texts, else at `MaxAt`) bytes including its NUL. A maximum of 0
// means the device takes no text there.
template <size_t At, size_t FieldSize, size_t MaxAt, size_t LongMaxAt>
bool LimitedText(const ExtendedPair& x) {
  const uint16_t limit = LoadNative<uint16_t>(x.device + (x.longTexts ? LongMaxAt : MaxAt));
  if (limit == 0) return false;
  CopyText(reinterpret_cast<char*>(x.device + At), FieldSize,
           reinterpret_cast<const char*>(x.templ + At), FieldSize, limit);
  return true;
}

// Readers (product types 5, 9, 11).
bool ReaderDateFormat(const ExtendedPair& x) {
  // The word holds the selected format in bits 2 and 3 and what the device offers in bits 4 and 5,
  // hence the shift by two. Own 0x0030 with template 0x0008 gives format 0x0008 and stores 0x0038;
  // own 0x0010 offers only 0x0004, so the same template is refused.
  const uint16_t own = LoadNative<uint16_t>(x.device + 8);
  const uint16_t format =
      static_cast<uint16_t>((own >> 2) & LoadNative<uint16_t>(x.templ + 8) & 0x000C);
  if (format == 0) return false;
  StoreNative<uint16_t>(x.device + 8, CopyBits(own, format, 0x000C));
  return true;
}

bool ReaderCompression(const ExtendedPair& x) {
  // The words at 24 and 28 are the upper ends of the two ranges; both have to be nonzero,
  // whichever range is used.
  if (LoadNative<uint16_t>(x.device + 24) == 0 || LoadNative<uint16_t>(x.device + 28) == 0) {
    return false;
  }
  // The template's own bit picks the range, so the result does not depend on the later rule that
  // merges the device's word at 30.
  const bool firstRange = (LoadNative<uint16_t>(x.templ + 30) & 0x0040) != 0;
  const uint32_t low = LoadNative<uint16_t>(x.device + (firstRange ? 22 : 26));
  const uint32_t high = LoadNative<uint16_t>(x.device + (firstRange ? 24 : 28));
  const uint32_t wanted = LoadNative<uint32_t>(x.templ + 18);
  // Clamps the wanted value into the chosen range: for 10 to 100, a wanted 250 stores 100 and is
  // not reported.
  const uint32_t value = std::min(std::max(wanted, low), high);
  StoreNative<uint32_t>(x.device + 18, value);
  return value == wanted;
}

bool ReaderRangeMode(const ExtendedPair& x) {
  // Keeps the template's mode bits that the device lists at 42; if none remain, the device's mode
  // stays.
  const uint32_t mode = LoadNative<uint32_t>(x.templ + 38) & LoadNative<uint32_t>(x.device + 42);
  if (mode == 0) return false;
  StoreNative<uint32_t>(x.device + 38, mode);
  return true;
}

const ExtendedRule kReaderRules[] = {
    {0, ReaderDateFormat},
    {3, ReaderCompression},
    {6, ReaderRangeMode},
    {10, CopyDouble<68>},
    {8, CopyDouble<52>},
    {9, CopyDouble<60>},
    {11, LimitedText<88, 32, 84, 86>},
    {2, LoweredCount<14, 16>},
    {1, OfferedBits<10, 12>},
    {4, OfferedBits<30, 32>},
    {5, OfferedBits<34, 36>},
    {7, LoweredCount<46, 48>},
};

// Both maximum offsets are 18, so long texts make no difference for this record.
const ExtendedRule kType4Rules[] = {
    {0, LimitedText<20, 32, 18, 18>},
};

const ExtendedRule kType7Rules[] = {
    {0, CopyWordBits<8, 0x0003>},
    {1, CopyWordBits<8, 0x0004>},
    {2, CopyWordBits<8, 0x0008>},
    {3, CopyWordBits<8, 0x0010>},
};

// Text entries of 132 bytes (u16 maximum, u16 second maximum, 128-byte text), each chosen
// by bit 0 of its own mask byte (two bytes apart).
constexpr size_t kEntrySize = 132;
// The text follows the two 16-bit maxima, so 4 + 128 makes up the 132 bytes of an entry.
constexpr size_t kEntryTextOffset = 4;
constexpr size_t kEntryTextSize = 128;

// Describes the extended record of a product type: its minimum size, its rules and, where present,
// a run of text entries. MergeTemplateExtended works from this alone, so a new type needs a layout
// and a row in kExtendedLayouts.
struct ExtendedLayout {
  uint32_t recordSize;      // both records must be at least this large
  uint32_t maskSize;
  const ExtendedRule* rules;  // bits of the u16 at mask offset 4
  size_t ruleCount;
  size_t entriesAt;         // 0: no text entries
  size_t entryMaskAt;       // mask byte of entry 0
  size_t entryCountAt;      // 0: entryLimit entries; else the device's u16 count there
  uint16_t entryLimit;
};

// Takes the rule count from the array, so it cannot drift from the table.
template <size_t N>
constexpr ExtendedLayout Layout(uint32_t recordSize, uint32_t maskSize,
                                const ExtendedRule (&rules)[N], size_t entriesAt = 0,
                                size_t entryMaskAt = 0, size_t entryCountAt = 0,
                                uint16_t entryLimit = 0) {
  return {recordSize, maskSize, rules, N, entriesAt, entryMaskAt, entryCountAt, entryLimit};
}

// Product type 2 has text entries only, as many as the device holds (at most 16).
const ExtendedLayout kType2Layout = {EXTENDED_INFO_TYPE2_SIZE, 38, nullptr, 0, EXTENDED_INFO_TYPE2_LABELS_OFFSET, 4,
                                     EXTENDED_INFO_TYPE2_LABEL_COUNT_OFFSET, 16};
const ExtendedLayout kType4Layout = Layout(EXTENDED_INFO_TYPE4_SIZE, 6, kType4Rules);
// Entry n lies at 122 + 132 * n and is chosen by mask byte 6 + 2 * n. Those bytes start right
// after the rule word at 4 and 5 and end at 20 for the eighth entry, within the 24-byte mask.
const ExtendedLayout kReaderLayout = Layout(EXTENDED_INFO_TYPE5_SIZE, 24, kReaderRules, 122, 6, 0, 8);
const ExtendedLayout kType7Layout = Layout(34, 6, kType7Rules);

// Types 5, 9 and 11 share one layout. A type without a row has no extended merge, and its mask
// size is 0.
constexpr ProductTypeValue<const ExtendedLayout*> kExtendedLayouts[] = {
    {{2}, &kType2Layout},
    {{4}, &kType4Layout},
    {{5, 9, 11}, &kReaderLayout},
    {{7}, &kType7Layout},
};

const ExtendedLayout* LayoutOf(uint32_t productType) {
  return ValueForProductType(kExtendedLayouts, productType,
                             static_cast<const ExtendedLayout*>(nullptr));
}

// Mask and report records are read and written only within their own sizes.
bool HasMaskBits(const uint8_t* mask, uint32_t size, size_t at, uint16_t bits) {
  // The whole word has to lie inside the mask: at offset 4 a mask of 5 bytes counts as not
  // selecting the field.
  return mask != nullptr && at + 2 <= size && (LoadNative<uint16_t>(mask + at) & bits) != 0;
}
bool HasMaskByte(const uint8_t* mask, uint32_t size, size_t at) {
  return mask != nullptr && at < size && (mask[at] & 0x01) != 0;
}
void ReportBits(uint8_t* report, uint32_t size, size_t at, uint16_t bits) {
  if (report != nullptr && at + 2 <= size) {
    // Adds to the word rather than replacing it, since several rules report into the same one.
    // Nothing here clears the report, so it must be zeroed by the caller beforehand.
    StoreNative<uint16_t>(report + at,
                          static_cast<uint16_t>(LoadNative<uint16_t>(report + at) | bits));
  }
}
void ReportByte(uint8_t* report, uint32_t size, size_t at) {
  if (report != nullptr && at < size) report[at] = static_cast<uint8_t>(report[at] | 0x01);
}

}  // namespace

uint32_t TemplateMaskSize(uint32_t productType) {
  const ExtendedLayout* layout = LayoutOf(productType);
  return layout != nullptr ? layout->maskSize : 0;
}

uint32_t LargestTemplateMaskSize() {
  uint32_t largest = 0;
  // Walks the same table that LayoutOf searches, so a buffer of this size holds the mask of
  // whichever product type turns up.
  for (const auto& row : kExtendedLayouts) largest = std::max(largest, row.value->maskSize);
  return largest;
}

uint16_t MergeTemplateDisplay(DISPLAY_INFO& device, const DISPLAY_INFO& templ, uint16_t fields) {
  return ApplyRules(kDisplayRules, device, templ, NoLimits{}, fields);
}

uint16_t MergeTemplateGeneral(GENERAL_INFO& device, const GENERAL_INFO& templ, uint16_t fields) {
  return ApplyRules(kGeneralRules, device, templ, NoLimits{}, fields);
}

uint16_t MergeTemplateLogging(LOGGING_INFO& device, const LOGGING_INFO& templ, uint16_t fields) {
  return ApplyRules(kLoggingRules, device, templ, NoLimits{}, fields);
}

const CHANNEL_RECORD* FindTemplateChannel(const CHANNEL_RECORD& device,
                                          const CHANNEL_RECORD* templ, uint16_t count) {
  if (templ == nullptr) return nullptr;
  // A channel's place is kept in its flags, so templates are matched by that and not by their
  // index in the array.
  const uint16_t position = device.flags & CHANNEL_FLAG_POSITION;
  for (uint16_t i = 0; i < count; ++i) {
    const CHANNEL_RECORD& candidate = templ[i];
    // The template's selected kind must also be one the device channel supports. The first match
    // wins, so among several entries for one position the array order decides.
    if ((candidate.flags & CHANNEL_FLAG_POSITION) == position &&
        (candidate.kindSelected & device.kindsSupported) != 0) {
      return &candidate;
    }
  }
  return nullptr;
}

TEMPLATE_CHANNEL_FIELDS MergeTemplateChannel(CHANNEL_RECORD& device, const CHANNEL_RECORD& templ,
                                             uint16_t channelFields, uint16_t blockFields,
                                             const TemplateChannelLimits& limits) {
  TEMPLATE_CHANNEL_FIELDS report{};
  // Must come before the block is chosen, as the kind rule may change kindSelected. A kind of
  // 0x0004, for example, has its lowest bit at index 2 and so uses the third block.
  report.channelFields = ApplyRules(kChannelRules, device, templ, limits, channelFields);
  // The block of the kind the channel measures now, in both records.
  const uint16_t block = LowestBitIndex(device.kindSelected);
  report.blockFields = MergeBlock(BlockOf(device, block), BlockOf(templ, block), blockFields);
  return report;
}

bool MergeTemplateExtended(uint32_t productType, EXTENDED_INFO& device,
                           const EXTENDED_INFO& templ, const uint8_t* mask, uint32_t maskSize,
                           uint8_t* report, uint32_t reportSize, bool longTexts) {
  const ExtendedLayout* layout = LayoutOf(productType);
  // False means that nothing was merged: no layout, no mask or a record too short. True says only
  // that the records were processed, even if no field was applied.
  if (layout == nullptr || mask == nullptr) return false;
  // The rules and entries read at fixed offsets without further checks, so both records must
  // declare at least the layout's size before any of them runs.
  if (device.size < layout->recordSize || templ.size < layout->recordSize) return false;
  const ExtendedPair pair{reinterpret_cast<uint8_t*>(&device),
                          reinterpret_cast<const uint8_t*>(&templ), longTexts};
  for (size_t i = 0; i < layout->ruleCount; ++i) {
    const ExtendedRule& rule = layout->rules[i];
    const uint16_t bit = static_cast<uint16_t>(1u << rule.bit);
    if (HasMaskBits(mask, maskSize, kMaskBitsOffset, bit) && rule.apply(pair)) {
      ReportBits(report, reportSize, kMaskBitsOffset, bit);
    }
  }

  if (layout->entriesAt != 0) {
    uint16_t entries = layout->entryLimit;
    if (layout->entryCountAt != 0) {
      // The device's count is capped at the layout's limit, so a larger number in the record
      // cannot lead past the last entry.
      entries = std::min(LoadNative<uint16_t>(pair.device + layout->entryCountAt),
                         layout->entryLimit);
    }
    for (uint16_t n = 0; n < entries; ++n) {
      const size_t maskAt = layout->entryMaskAt + 2 * size_t{n};
      if (!HasMaskByte(mask, maskSize, maskAt)) continue;
      const size_t at = layout->entriesAt + kEntrySize * n;
      // The entry's first word is the normal maximum, the second the one for long texts. Where it
      // is 0 the entry takes no text and goes unreported.
      const uint16_t limit = LoadNative<uint16_t>(pair.device + at + (longTexts ? 2 : 0));
      if (limit == 0) continue;
      CopyText(reinterpret_cast<char*>(pair.device + at + kEntryTextOffset), kEntryTextSize,
               reinterpret_cast<const char*>(pair.templ + at + kEntryTextOffset), kEntryTextSize,
               limit);
      ReportByte(report, reportSize, maskAt);
    }
  }
  return true;
}

// The device records are changed in place. In result only the A fields of records and channels
// actually merged are written; everything else keeps what the caller put there.
void MergeTemplate(const TEMPLATE_INFO& fields, uint32_t productType, const INFO_REQUEST& device,
                   const INFO_REQUEST& templ, const uint8_t* mask, uint32_t maskSize,
                   uint16_t defaultScale, TEMPLATE_INFO& result, uint8_t* extendedReport,
                   uint32_t extendedReportSize) {
  if (device.display != nullptr && templ.display != nullptr) {
    // A field counts as requested only when its bit is set in both A and B: 0x001F with 0x0006
    // leaves bits 1 and 2.
    result.displayFieldsA = MergeTemplateDisplay(*device.display, *templ.display,
                                                 fields.displayFieldsA & fields.displayFieldsB);
  }
  if (device.general != nullptr && templ.general != nullptr) {
    result.generalFieldsA = MergeTemplateGeneral(*device.general, *templ.general,
                                                 fields.generalFieldsA & fields.generalFieldsB);
  }
  if (device.logging != nullptr && templ.logging != nullptr) {
    result.loggingFieldsA = MergeTemplateLogging(*device.logging, *templ.logging,
                                                 fields.loggingFieldsA & fields.loggingFieldsB);
  }

  // The general record is required here because it supplies the resolution, the channel count and
  // the channel mask; the display record is optional.
  if (device.general != nullptr && device.channels != nullptr && templ.channels != nullptr &&
      templ.channelCount > 0) {
    TemplateChannelLimits limits;
    limits.resolution = device.general->resolution;
    if (device.display != nullptr) {
      limits.channelOptionMask = device.display->channelOptionMask;
      limits.unitMask = device.display->unitMask;
    }
    limits.defaultScale = defaultScale;
    // The smallest of the device's channel count, the caller's array length and the size of the
    // field arrays keeps each index below in range.
    const uint32_t count = std::min<uint32_t>(
        {device.general->channelCount, device.channelCount, TEMPLATE_CHANNELS});
    for (uint32_t i = 0; i < count; ++i) {
      CHANNEL_RECORD& channel = device.channels[i];
      // Channels that support no kind or are missing from the device's mask are passed over; for i
      // = 3, bit 3 of the mask has to be set.
      if (channel.kindsSupported == 0 || ((device.general->channelMask >> i) & 1u) == 0) continue;
      const CHANNEL_RECORD* source = FindTemplateChannel(channel, templ.channels, templ.channelCount);
      if (source == nullptr) continue;
      // The field sets are indexed by the device channel, not by the position of the matched
      // template entry.
      const TEMPLATE_CHANNEL_FIELDS& a = fields.channelsA[i];
      const TEMPLATE_CHANNEL_FIELDS& b = fields.channelsB[i];
      const TEMPLATE_CHANNEL_FIELDS report = MergeTemplateChannel(
          channel, *source, a.channelFields & b.channelFields, a.blockFields & b.blockFields,
          limits);
      result.channelsA[i].channelFields = report.channelFields;
      result.channelsA[i].blockFields = report.blockFields;
    }
  }

  if (device.extended != nullptr && templ.extended != nullptr) {
    // Read after the general record was merged, so an option just switched on by the template
    // already selects the longer text maxima.
    const bool longTexts = device.general != nullptr && (device.general->flags & GENERAL_FLAG_OPTION) != 0;
    MergeTemplateExtended(productType, *device.extended, *templ.extended, mask, maskSize,
                          extendedReport, extendedReportSize, longTexts);
  }
}
