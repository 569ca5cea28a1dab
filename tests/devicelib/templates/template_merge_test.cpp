// The merge of a template into a device's records, record by record, without a device.
#include "devicelib/templates/template_merge.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/byte_text.h"

namespace {

using testsupport::Bytes;
using testsupport::HexOf;
using testsupport::Hex;

// A copy of a field of a packed record, which gtest may not bind a reference to.
template <typename T>
T V(T value) {
  return value;
}


// Zeroing the whole field first removes the tail of a longer earlier text. The copy is cut at the
// size of the field, so a text that fills it leaves no NUL: eight characters in an 8-byte field
// end on the last byte. The texts passed below are shorter than their fields.
void SetText(char* field, size_t size, const std::string& text) {
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), std::min(size, text.size()));
}

// ---- display record ----

TEST(TemplateMergeDisplay, EachBitTakesItsValueWithItsFlag) {
  // One bit in fields moves a value together with its flag: 0x02 takes value1 and flag 0x0002,
  // 0x08 takes value3 and flag 0x0008. Bit 0x01 moves flag 0x0001 alone, and 0x10 moves
  // templateValue without touching the flags.
  struct Case {
    const char* name;
    uint16_t deviceFlags;
    uint16_t templFlags;
    uint16_t fields;
    uint16_t flags;  // expected
    double value1, value2, value3;
    uint16_t templateValue;
  };
  // In the fifth case the device has 0x000F, the template 0x0000 and the choice is 0x0E. Flags
  // 0x0002, 0x0004 and 0x0008 are cleared, leaving 0x0001, yet the three values still become 11,
  // 12 and 13. A clear flag in the template is thus a value to copy and no reason to skip the row.
  const Case cases[] = {
      {"nothing chosen", 0x0000, 0x000F, 0x00, 0x0000, 1, 2, 3, 7},
      {"flag bit 0 alone", 0x0000, 0x000F, 0x01, 0x0001, 1, 2, 3, 7},
      {"value 1 with its flag", 0x0000, 0x000F, 0x02, 0x0002, 11, 2, 3, 7},
      {"value 3 with its flag", 0x0000, 0x000F, 0x08, 0x0008, 1, 2, 13, 7},
      {"a clear template bit clears the device's", 0x000F, 0x0000, 0x0E, 0x0001, 11, 12, 13, 7},
      {"the display value alone", 0x0005, 0x000A, 0x10, 0x0005, 1, 2, 3, 70},
      {"everything", 0x0000, 0x000F, 0x1F, 0x000F, 11, 12, 13, 70},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DISPLAY_INFO d{};
    d.size = DISPLAY_INFO_SIZE;
    d.flags = c.deviceFlags;
    // Device values of 1, 2 and 3 against 11, 12 and 13 in the template show for each value which
    // side it came from.
    d.value1 = 1, d.value2 = 2, d.value3 = 3;
    d.templateValue = 7;
    d.channelOptionMask = 0x1234;
    DISPLAY_INFO t{};
    t.flags = c.templFlags;
    t.value1 = 11, t.value2 = 12, t.value3 = 13;
    t.templateValue = 70;
    t.channelOptionMask = 0x4321;
    // The display record has no limits of the device to apply in these cases, so the report equals
    // the choice even where the merge cleared a flag.
    EXPECT_EQ(MergeTemplateDisplay(d, t, c.fields), c.fields);
    EXPECT_EQ(V(d.flags), c.flags);
    EXPECT_EQ(V(d.value1), c.value1);
    EXPECT_EQ(V(d.value2), c.value2);
    EXPECT_EQ(V(d.value3), c.value3);
    EXPECT_EQ(V(d.templateValue), c.templateValue);
    EXPECT_EQ(V(d.channelOptionMask), 0x1234);  // never taken from a template
  }
}

// ---- general record ----

TEST(TemplateMergeGeneral, OptionLimitAndClockModeFollowTheDevice) {
  // The choice bits here are 0x01 for the clock mode, 0x02 for the option and 0x08 for the limit.
  // The report leaves out a chosen bit when the device did not take the value.
  struct Case {
    const char* name;
    uint16_t deviceFlags;
    uint32_t deviceLimit;
    uint16_t templFlags;
    uint32_t templLimit;
    uint16_t fields;
    uint16_t flags;   // expected
    uint32_t limit;   // expected
    uint16_t report;
  };
  // Device flag 0x0040 permits the option 0x0080, and 0x0200 permits the limit, which can grow but
  // not shrink: 10 becomes 20, while 30 and 20 stay. The clock mode fills bits 4-5 and is replaced
  // as a whole. Device 0x0010 with template 0x0020 gives 0x0020, where OR-ing the two would give
  // 0x0030. Mode 0 in the template counts as no choice.
  const Case cases[] = {
      {"option set where supported", 0x0040, 0, 0x0080, 0, 0x02, 0x00C0, 0, 0x02},
      {"option cleared where supported", 0x00C0, 0, 0x0000, 0, 0x02, 0x0040, 0, 0x02},
      {"option where not supported", 0x0000, 0, 0x0080, 0, 0x02, 0x0000, 0, 0x00},
      {"a larger limit is taken", 0x0200, 10, 0x0000, 20, 0x08, 0x0200, 20, 0x08},
      {"a smaller limit is not", 0x0200, 30, 0x0000, 20, 0x08, 0x0200, 30, 0x00},
      {"an equal limit is not", 0x0200, 20, 0x0000, 20, 0x08, 0x0200, 20, 0x00},
      {"no limit without support", 0x0000, 10, 0x0000, 20, 0x08, 0x0000, 10, 0x00},
      {"clock mode replaces the device's", 0x0010, 0, 0x0020, 0, 0x01, 0x0020, 0, 0x01},
      {"clock mode 3", 0x0000, 0, 0x0030, 0, 0x01, 0x0030, 0, 0x01},
      {"clock mode 0 leaves the device's", 0x0010, 0, 0x0000, 0, 0x01, 0x0010, 0, 0x00},
      {"unchosen bits change nothing", 0x0240, 10, 0x00B0, 20, 0x00, 0x0240, 10, 0x00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GENERAL_INFO d{};
    d.flags = c.deviceFlags;
    d.limit = c.deviceLimit;
    SetText(d.description, sizeof d.description, "Freezer 1");
    GENERAL_INFO t{};
    t.flags = c.templFlags;
    t.limit = c.templLimit;
    SetText(t.description, sizeof t.description, "Template text");
    EXPECT_EQ(MergeTemplateGeneral(d, t, c.fields), c.report);
    EXPECT_EQ(d.flags, c.flags);
    EXPECT_EQ(d.limit, c.limit);
    // Bit 0x04, which carries the description, is not set in any case of the table, so the
    // device's text has to survive each merge.
    EXPECT_STREQ(d.description, "Freezer 1");
  }
}

// The merged text holds at most 127 characters and a NUL. The source field is filled to its end
// without a terminator, so a copy that looked for one would read past the field.
TEST(TemplateMergeGeneral, DescriptionIsCutTo128BytesWithItsNul) {
  GENERAL_INFO d{};
  std::memset(d.description, 'x', sizeof d.description);
  GENERAL_INFO t{};
  std::memset(t.description, 'A', sizeof t.description);  // no NUL in the field
  EXPECT_EQ(MergeTemplateGeneral(d, t, 0x04), 0x04);
  EXPECT_EQ(std::string(d.description, 127), std::string(127, 'A'));
  EXPECT_EQ(d.description[127], '\0');
  // A copy that ran on past the description could leave bytes in modelCode, so its 64 bytes must
  // still be zero.
  EXPECT_EQ(std::string(d.modelCode, sizeof d.modelCode), std::string(64, '\0'));

  // A shorter text leaves no trace of the device's longer one.
  SetText(t.description, sizeof t.description, "Short");
  // Filling the field with 'x' makes leftover bytes visible behind the shorter text.
  std::memset(d.description, 'x', sizeof d.description);
  EXPECT_EQ(MergeTemplateGeneral(d, t, 0x04), 0x04);
  // The comparison covers the whole field and not just the text up to its NUL: five characters of
  // "Short", then zeros to the end. Comparing as a C string would miss old bytes behind the
  // terminator.
  EXPECT_EQ(std::string(d.description, sizeof d.description),
            "Short" + std::string(sizeof d.description - 5, '\0'));
}

// ---- logging record ----

TEST(TemplateMergeLogging, RulesTakeTheDeviceLimits) {
  // The choice bits are 0x01 options, 0x02 interval, 0x04 start mode, 0x08 start condition (flag
  // 0x0002), 0x10 start time (flag 0x0008) and 0x20 the reading limit. A value that had to be
  // changed to suit the device is stored but left out of the report: an interval of 30 becomes 60
  // and the report is 0x00.
  struct Case {
    const char* name;
    uint16_t fields;
    uint16_t deviceStartMode;
    uint16_t templStartMode;
    uint32_t templInterval;
    uint16_t templFlags;
    uint16_t templOptions;
    uint32_t templLimit;
    double templPercent;
    // expected
    uint16_t startMode;
    // True when the template's start time should have replaced the device's. This hangs on the
    // start mode after the merge: 16 and 32 take a time, 2 does not. With device mode 16 and
    // template mode 2 both chosen, the mode becomes 2 first and the time is refused.
    bool startTime;
    uint32_t interval;
    uint16_t flags;
    uint16_t options;
    // Flag 0x0020 tells which of the two limit values is held to its range; the other is copied as
    // it is. With the flag set, percentage 150 becomes 100 while the count of 77 passes unchanged.
    // With it clear, count 0 becomes 1 while the percentage of 150 stays.
    uint32_t limit;
    double percent;
    uint16_t report;
  };
  // The device: start modes 2, 8, 16 and 32, intervals 60 s to one day, options 0x0F.
  const Case cases[] = {
      {"start mode supported", 0x04, 2, 16, 0, 0, 0, 0, 0, 16, false, 600, 0x0000, 1, 100, 0, 0x04},
      {"start mode 8 is never taken", 0x04, 2, 8, 0, 0, 0, 0, 0, 0, false, 600, 0x0000, 1, 100, 0,
       0x00},
      {"start mode unsupported", 0x04, 2, 4, 0, 0, 0, 0, 0, 0, false, 600, 0x0000, 1, 100, 0,
       0x00},
      {"start time with start mode 16", 0x14, 2, 16, 0, 0, 0, 0, 0, 16, true, 600, 0x0008, 1, 100,
       0, 0x14},
      {"start time with start mode 32", 0x14, 2, 32, 0, 0, 0, 0, 0, 32, true, 600, 0x0008, 1, 100,
       0, 0x14},
      {"no start time with start mode 2", 0x14, 16, 2, 0, 0, 0, 0, 0, 2, false, 600, 0x0000, 1,
       100, 0, 0x04},
      {"start time by the device's own mode", 0x10, 32, 2, 0, 0, 0, 0, 0, 32, true, 600, 0x0008,
       1, 100, 0, 0x10},
      {"interval below the shortest", 0x02, 2, 0, 30, 0, 0, 0, 0, 2, false, 60, 0x0000, 1, 100, 0,
       0x00},
      {"interval above the longest", 0x02, 2, 0, 100000, 0, 0, 0, 0, 2, false, 86400, 0x0000, 1,
       100, 0, 0x00},
      {"interval inside", 0x02, 2, 0, 900, 0, 0, 0, 0, 2, false, 900, 0x0000, 1, 100, 0, 0x02},
      {"interval at the shortest", 0x02, 2, 0, 60, 0, 0, 0, 0, 2, false, 60, 0x0000, 1, 100, 0,
       0x02},
      {"start condition with a start mode", 0x08, 2, 0, 0, 0x0002, 0, 0, 0, 2, false, 600, 0x0002,
       1, 100, 0, 0x08},
      {"start condition cleared by the template", 0x08, 2, 0, 0, 0x0000, 0, 0, 0, 2, false, 600,
       0x0000, 1, 100, 0, 0x00},
      {"no start condition without a start mode", 0x0C, 2, 4, 0, 0x0002, 0, 0, 0, 0, false, 600,
       0x0000, 1, 100, 0, 0x00},
      {"options all supported", 0x01, 2, 0, 0, 0, 0x05, 0, 0, 2, false, 600, 0x0000, 0x05, 100, 0,
       0x01},
      {"options partly supported", 0x01, 2, 0, 0, 0, 0x13, 0, 0, 2, false, 600, 0x0000, 0x03, 100,
       0, 0x00},
      {"percentage 150 becomes 100", 0x20, 2, 0, 0, 0x0020, 0, 77, 150, 2, false, 600, 0x0020, 1,
       77, 100, 0x00},
      {"percentage 50", 0x20, 2, 0, 0, 0x0020, 0, 77, 50, 2, false, 600, 0x0020, 1, 77, 50, 0x20},
      {"percentage 100", 0x20, 2, 0, 0, 0x0020, 0, 0, 100, 2, false, 600, 0x0020, 1, 0, 100, 0x20},
      {"percentage 0", 0x20, 2, 0, 0, 0x0020, 0, 0, 0, 2, false, 600, 0x0020, 1, 0, 0, 0x00},
      {"count 0 becomes 1", 0x20, 2, 0, 0, 0x0000, 0, 0, 150, 2, false, 600, 0x0000, 1, 1, 150,
       0x00},
      {"count 500", 0x20, 2, 0, 0, 0x0000, 0, 500, 0, 2, false, 600, 0x0000, 1, 500, 0, 0x20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LOGGING_INFO d{};
    d.size = LOGGING_INFO_SIZE;
    // Mode 8 is listed as supported on purpose: the merge must still refuse it. A refused start
    // mode leaves 0 in the record and not the device's earlier mode 2.
    d.startModesSupported = 2 | 8 | 16 | 32;
    d.startMode = c.deviceStartMode;
    d.shortestInterval = 60;
    d.longestInterval = 86400;
    d.interval = 600;
    // The template's options are masked with these. 0x05 fits and is reported; 0x13 & 0x0F gives
    // 0x03, which is stored but not reported.
    d.optionsSupported = 0x0F;
    d.optionsSelected = 1;
    // A count of 100 is what the cases expect back whenever bit 0x20 is not chosen.
    d.readingLimit = 100;
    d.startTime.wYear = 2020;
    LOGGING_INFO t{};
    t.startMode = c.templStartMode;
    t.interval = c.templInterval;
    t.flags = c.templFlags;
    t.optionsSelected = c.templOptions;
    t.readingLimit = c.templLimit;
    t.limitPercent = c.templPercent;
    // The year and month differ from the device's 2020 and 0, so a start time that was only partly
    // copied would show.
    t.startTime.wYear = 2031;
    t.startTime.wMonth = 5;
    t.startTimeZoneOffset = 3600;

    EXPECT_EQ(MergeTemplateLogging(d, t, c.fields), c.report);
    EXPECT_EQ(V(d.startMode), c.startMode);
    EXPECT_EQ(V(d.startTime.wYear), c.startTime ? 2031 : 2020);
    EXPECT_EQ(V(d.startTime.wMonth), c.startTime ? 5 : 0);
    // The zone offset stays at the device's 0 in each case, even where the start time itself is
    // taken and the template holds 3600.
    EXPECT_EQ(V(d.startTimeZoneOffset), 0);
    EXPECT_EQ(V(d.interval), c.interval);
    EXPECT_EQ(V(d.flags), c.flags);
    EXPECT_EQ(V(d.optionsSelected), c.options);
    EXPECT_EQ(V(d.readingLimit), c.limit);
    EXPECT_EQ(V(d.limitPercent), c.percent);
  }
}

// ---- channel records ----

CHANNEL_RECORD Channel(uint16_t position, uint16_t kinds, uint16_t selected) {
  // Builds a record in which only the fields that decide the matching are set; decimals, texts and
  // blocks start at zero.
  CHANNEL_RECORD r{};
  r.size = CHANNEL_RECORD_SIZE;
  r.kindsSupported = kinds;
  r.kindSelected = selected;
  // The position code sits in the flags from bit 2 upward: position 2 gives 0x0008, and 0x80 gives
  // 0x0200. Bits 0 and 1 stay free for other flags. The shift works on int, hence the cast back to
  // 16 bits.
  r.flags = static_cast<uint16_t>(position << 2);
  return r;
}

// A template channel matches when its position equals the device channel's and its kind is among
// those the device supports; the first match in template order wins. For a device at position 2
// with kinds 4 and 8, entry 1 fails on kind 2, and entry 2 is found before entry 3, though both
// fit.
TEST(TemplateMergeChannels, TheTemplateChannelIsFoundByPositionAndSupportedKind) {
  const std::vector<CHANNEL_RECORD> templ = {
      Channel(1, 8, 8),  // 0
      Channel(2, 2, 2),  // 1: humidity at position 2
      Channel(2, 8, 8),  // 2: temperature at position 2
      Channel(2, 4, 4),  // 3
      Channel(0x80, 8, 8),  // 4: the highest position code
  };
  struct Case {
    const char* name;
    CHANNEL_RECORD device;
    int found;  // index into templ, -1 for none
  };
  CHANNEL_RECORD enabledAndFlagged = Channel(2, 8, 8);
  // Bits 0x0001 and 0x0800 lie outside the position code, so the comparison has to mask them away.
  // Comparing whole flag words would find nothing here.
  enabledAndFlagged.flags |= 0x0001 | 0x0800;  // other flag bits do not count
  const Case cases[] = {
      {"first at the position", Channel(1, 8 | 1, 8), 0},
      {"humidity at position 2", Channel(2, 2, 2), 1},
      {"the first whose kind the device supports", Channel(2, 8 | 16, 16), 2},
      {"the device's selected kind does not matter", Channel(2, 4 | 8, 0), 2},
      {"other flag bits do not count", enabledAndFlagged, 2},
      {"no kind supported at the position", Channel(1, 2, 2), -1},
      {"no channel at the position", Channel(3, 8, 8), -1},
      {"high position code", Channel(0x80, 8, 8), 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CHANNEL_RECORD* found =
        FindTemplateChannel(c.device, templ.data(), static_cast<uint16_t>(templ.size()));
    // The result points into the template array, so subtracting its start gives the index. This
    // holds only while templ is not resized.
    EXPECT_EQ(found == nullptr ? -1 : static_cast<int>(found - templ.data()), c.found);
  }
  // A count of 0 and a null array both give null. The second call passes a count of 3 with the
  // null pointer, so the pointer itself has to be checked and not just the count.
  EXPECT_EQ(FindTemplateChannel(Channel(1, 8, 8), templ.data(), 0), nullptr);
  EXPECT_EQ(FindTemplateChannel(Channel(1, 8, 8), nullptr, 3), nullptr);
}

// A device channel with room for every field, and a template channel that differs in each.
struct ChannelPair {
  // The device supports kinds 0x0D, that is 1, 4 and 8 but not 2. The cases below use the missing
  // 2 to have a kind refused.
  CHANNEL_RECORD device = Channel(1, 0x0C | 0x01, 8);
  CHANNEL_RECORD templ = Channel(1, 0x0F, 8);
  TemplateChannelLimits limits;

  // The starting values let the template's value through in each field, so a case has to spoil
  // just the one limit it is about. The counter fields are the exception: they also need kind 4,
  // while both channels start with kind 8.
  ChannelPair() {
    device.flags |= 0x0001;
    device.resolution = 10;
    device.optionsSupported = 0x0007;
    device.optionsSelected = 0x0001;
    device.decimals = 1;
    device.channelOptions = 0x0001;
    device.alarmOptionsSupported = 0x0003;
    device.alarmOptionsEnabled = 0x0001;
    device.alarmDelay1Max = 15;
    device.alarmDelay1 = 1;
    device.counterTemplateValue = 5;
    device.counterValue = 10;
    device.counterValueMax = 1000;
    device.counterValue2Max = 500;
    device.counterValue2 = 20;
    device.counterTemplateValue2 = 1.5;
    device.displayUnit = 1;
    // For the texts the merge asks just whether the maximum is 0. With 20 here a text of 31
    // characters is still taken, and with 5 in the other two, texts of 7: the size of the field
    // does the cutting.
    device.maxTextALength = 20;
    device.maxTextBLength = 5;
    device.maxTextCLength = 5;
    SetText(device.textA, sizeof device.textA, "Probe");
    SetText(device.textB, sizeof device.textB, "B");
    SetText(device.textC, sizeof device.textC, "C");

    // The device has this bit set and the template has it clear, so taking it shows as a change.
    templ.flags = static_cast<uint16_t>(templ.flags & ~0x0001);
    templ.resolution = 12;
    templ.optionsSelected = 0x0006;
    templ.decimals = 2;
    templ.channelOptions = 0x0006;
    templ.alarmOptionsEnabled = 0x0002;
    templ.alarmDelay1 = 9;
    templ.counterTemplateValue = 55;
    templ.counterValue = 100;
    templ.counterValue2 = 200;
    templ.counterTemplateValue2 = 2.5;
    templ.displayUnit = 2;
    SetText(templ.textA, sizeof templ.textA, "Chamber wall");
    SetText(templ.textB, sizeof templ.textB, "kPa");
    SetText(templ.textC, sizeof templ.textC, "degF");

    // These limits come from outside the channel record. Resolution 12 equals the template's, the
    // option mask 0x0007 covers its 0x0006, and the unit mask 0x0003 covers its unit 2.
    limits.resolution = 12;
    limits.channelOptionMask = 0x0007;
    limits.unitMask = 0x0003;
    limits.defaultScale = 1;
  }
  // Merges the template into the pair's own device channel, which the caller then inspects. The 0
  // chooses no measurement block values, so the returned channelFields are the whole report of
  // interest.
  uint16_t Merge(uint16_t fields) {
    return MergeTemplateChannel(device, templ, fields, 0, limits).channelFields;
  }
};

// With kind 4 on both sides and values inside the limits, all sixteen choice bits are taken and
// reported. This is the reference for the cases below, where one limit at a time refuses or
// changes a value.
TEST(TemplateMergeChannels, EveryFieldWhenTheDeviceTakesIt) {
  ChannelPair p;
  p.device.kindSelected = 4;  // a counter channel
  p.templ.kindSelected = 4;
  EXPECT_EQ(p.Merge(0xFFFF), 0xFFFF);
  const CHANNEL_RECORD& d = p.device;
  EXPECT_EQ(d.flags & 0x0001, 0);
  EXPECT_EQ(V(d.resolution), 12);
  EXPECT_EQ(V(d.kindSelected), 4);
  EXPECT_EQ(V(d.counterValue2), 200u);
  EXPECT_EQ(V(d.counterValue), 100u);
  EXPECT_EQ(V(d.counterTemplateValue2), 2.5);
  EXPECT_EQ(V(d.counterTemplateValue), 55);
  EXPECT_EQ(V(d.decimals), 2);
  EXPECT_EQ(V(d.optionsSelected), 0x0006);
  EXPECT_STREQ(d.textA, "Chamber wall");
  EXPECT_STREQ(d.textB, "kPa");
  EXPECT_STREQ(d.textC, "degF");
  EXPECT_EQ(V(d.alarmOptionsEnabled), 0x0002);
  EXPECT_EQ(V(d.alarmDelay1), 9);
  EXPECT_EQ(V(d.channelOptions), 0x0006);
  EXPECT_EQ(V(d.displayUnit), 2);
  // Limits and what the device supports stay its own.
  EXPECT_EQ(V(d.kindsSupported), 0x0D);
  EXPECT_EQ(V(d.counterValueMax), 1000u);
  EXPECT_EQ(V(d.maxTextALength), 20);
}

// As a rule a bit is reported when the template's value arrived unchanged. A value that was
// lowered, masked or replaced by a default is stored without a report, and a refused one leaves
// the device's value. Kind 0x0006 & 0x000D gives 4, stored but unreported; kind 2 & 0x000D gives
// 0, so the device keeps 8.
TEST(TemplateMergeChannels, FieldRulesAtTheirLimits) {
  struct Case {
    const char* name;
    uint16_t fields;
    // Setup and check are plain function pointers, so the lambdas in the table may not capture
    // anything. What a case needs reaches it through the argument.
    void (*setup)(ChannelPair& p);
    uint16_t report;
    void (*check)(const CHANNEL_RECORD& d);
  };
  const Case cases[] = {
      {"resolution 0 becomes the device's largest", 0x0010,
       [](ChannelPair& p) { p.templ.resolution = 0; }, 0x0000,
       [](const CHANNEL_RECORD& d) { EXPECT_EQ(V(d.resolution), 12); }},
      {"resolution above the largest", 0x0010, [](ChannelPair& p) { p.templ.resolution = 16; },
       0x0000, [](const CHANNEL_RECORD& d) { EXPECT_EQ(V(d.resolution), 12); }},
      {"resolution kept", 0x0010, [](ChannelPair& p) { p.templ.resolution = 11; }, 0x0010,
       [](const CHANNEL_RECORD& d) { EXPECT_EQ(V(d.resolution), 11); }},
      {"unsupported kind", 0x0001, [](ChannelPair& p) { p.templ.kindSelected = 2; }, 0x0000,
       [](const CHANNEL_RECORD& d) { EXPECT_EQ(V(d.kindSelected), 8); }},
      {"kind taken only as far as supported", 0x0001,
       [](ChannelPair& p) { p.templ.kindSelected = 0x0006; }, 0x0000,
       [](const CHANNEL_RECORD& d) { EXPECT_EQ(V(d.kindSelected), 4); }},
      {"counter rows on a temperature channel", 0x0F00, [](ChannelPair&) {}, 0x0000,
       [](const CHANNEL_RECORD& d) {
         // The selected kind is 8, so the four counter values keep what the ChannelPair
         // constructor gave them, although the template offers others.
         EXPECT_EQ(V(d.counterValue2), 20u);
         EXPECT_EQ(V(d.counterValue), 10u);
         EXPECT_EQ(V(d.counterTemplateValue2), 1.5);
         EXPECT_EQ(V(d.counterTemplateValue), 5);
       }},
      {"counter rows once the kind has become a counter", 0x0F01,
       [](ChannelPair& p) { p.templ.kindSelected = 4; }, 0x0F01,
       [](const CHANNEL_RECORD& d) {
         // Bit 0x0001 changes the kind from 8 to 4 in the same call, and the counter rows are then
         // accepted. The kind must therefore be merged before them; in the other order they would
         // be judged by kind 8 and refused.
         EXPECT_EQ(V(d.counterValue2), 200u);
         EXPECT_EQ(V(d.counterValue), 100u);
       }},
      {"counter values above their largest", 0x0600,
       [](ChannelPair& p) {
         p.device.kindSelected = 4;
         // One above each maximum, 500 and 1000. The maxima are stored in place of the values, and
         // neither bit is reported.
         p.templ.counterValue2 = 501;
         p.templ.counterValue = 1001;
       },
       0x0000,
       [](const CHANNEL_RECORD& d) {
         EXPECT_EQ(V(d.counterValue2), 500u);
         EXPECT_EQ(V(d.counterValue), 1000u);
       }},
      {"counter values at their largest", 0x0600,
       [](ChannelPair& p) {
         p.device.kindSelected = 4;
         p.templ.counterValue2 = 500;
         p.templ.counterValue = 1000;
       },
       0x0600, [](const CHANNEL_RECORD& d) { EXPECT_EQ(V(d.counterValue2), 500u); }},
      {"a second counter value of 0 is taken unreported", 0x0400,
       [](ChannelPair& p) {
         p.device.kindSelected = 4;
         // Zero is within the maximum of 500 and replaces the device's 20, yet the bit stays out
         // of the report. The report alone therefore does not tell whether this field has changed.
         p.templ.counterValue2 = 0;
       },
       0x0000, [](const CHANNEL_RECORD& d) { EXPECT_EQ(V(d.counterValue2), 0u); }},
      {"no option the device supports", 0x0004,
       [](ChannelPair& p) { p.templ.optionsSelected = 0x0008; }, 0x0000,
       [](const CHANNEL_RECORD& d) { EXPECT_EQ(V(d.optionsSelected), 0x0001); }},
      {"options partly supported", 0x0004,
       [](ChannelPair& p) { p.templ.optionsSelected = 0x000C; }, 0x0000,
       [](const CHANNEL_RECORD& d) { EXPECT_EQ(V(d.optionsSelected), 0x0004); }},
      {"texts the device cannot take", 0xE000,
       [](ChannelPair& p) {
         // A maximum of 0 says that the device holds no such text. The old texts must stay as they
         // are, not be emptied.
         p.device.maxTextALength = 0;
         p.device.maxTextBLength = 0;
         p.device.maxTextCLength = 0;
       },
       0x0000,
       [](const CHANNEL_RECORD& d) {
         EXPECT_STREQ(d.textA, "Probe");
         EXPECT_STREQ(d.textB, "B");
         EXPECT_STREQ(d.textC, "C");
       }},
      {"texts cut to their fields", 0xE000,
       [](ChannelPair& p) {
         // The three fields are filled to their last byte, so the template texts have no NUL of
         // their own.
         std::memset(p.templ.textA, 'a', sizeof p.templ.textA);
         std::memset(p.templ.textB, 'b', sizeof p.templ.textB);
         std::memset(p.templ.textC, 'c', sizeof p.templ.textC);
       },
       0xE000,
       [](const CHANNEL_RECORD& d) {
         // The merge has to place the terminator itself: 31 characters in a field of 32 bytes, and
         // 7 in fields of 8. These strings are built up to the first NUL, so a missing one would
         // make them run into the next field.
         EXPECT_EQ(std::string(d.textA), std::string(31, 'a'));
         EXPECT_EQ(std::string(d.textB), std::string(7, 'b'));
         EXPECT_EQ(std::string(d.textC), std::string(7, 'c'));
         // sensorCode must still be zero after the three full-length texts, which shows that none
         // of them spilled into it.
         EXPECT_EQ(std::string(d.sensorCode, sizeof d.sensorCode), std::string(8, '\0'));
       }},
      {"no alarm options supported", 0x0040,
       [](ChannelPair& p) { p.device.alarmOptionsSupported = 0; }, 0x0000,
       [](const CHANNEL_RECORD& d) { EXPECT_EQ(V(d.alarmOptionsEnabled), 0x0001); }},
      {"alarm options partly supported", 0x0040,
       [](ChannelPair& p) { p.templ.alarmOptionsEnabled = 0x0006; }, 0x0000,
       [](const CHANNEL_RECORD& d) { EXPECT_EQ(V(d.alarmOptionsEnabled), 0x0002); }},
      {"alarm delay above its largest", 0x0080, [](ChannelPair& p) { p.templ.alarmDelay1 = 16; },
       0x0000, [](const CHANNEL_RECORD& d) { EXPECT_EQ(V(d.alarmDelay1), 15); }},
      {"alarm delay without a largest", 0x0080,
       [](ChannelPair& p) { p.device.alarmDelay1Max = 0; }, 0x0000,
       [](const CHANNEL_RECORD& d) { EXPECT_EQ(V(d.alarmDelay1), 1); }},
      {"option bits outside the display mask", 0x0020,
       [](ChannelPair& p) { p.templ.channelOptions = 0x000C; }, 0x0000,
       [](const CHANNEL_RECORD& d) { EXPECT_EQ(V(d.channelOptions), 0x0004); }},
      {"option bits without a display mask", 0x0020,
       [](ChannelPair& p) { p.limits.channelOptionMask = 0; }, 0x0000,
       [](const CHANNEL_RECORD& d) { EXPECT_EQ(V(d.channelOptions), 0x0001); }},
      {"unit code 0 becomes the default scale", 0x1000,
       [](ChannelPair& p) {
         // Unit 0 counts as none given. The default scale is set to 2 here because the device's
         // own unit is 1, so the result shows which of the two was used.
         p.templ.displayUnit = 0;
         p.limits.defaultScale = 2;
       },
       0x0000, [](const CHANNEL_RECORD& d) { EXPECT_EQ(V(d.displayUnit), 2); }},
      {"a unit outside the mask becomes the default scale", 0x1000,
       [](ChannelPair& p) { p.templ.displayUnit = 8; }, 0x0000,
       [](const CHANNEL_RECORD& d) { EXPECT_EQ(V(d.displayUnit), 1); }},
      {"unit code without a unit mask", 0x1000, [](ChannelPair& p) { p.limits.unitMask = 0; },
       0x0000, [](const CHANNEL_RECORD& d) { EXPECT_EQ(V(d.displayUnit), 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh pair, since both the setup and the merge change it.
    ChannelPair p;
    c.setup(p);
    EXPECT_EQ(p.Merge(c.fields), c.report);
    c.check(p.device);
  }
}

// ---- measurement blocks ----

struct BlockCase {
  const char* name;
  uint16_t deviceKind;  // selected kind of the device channel after the merge
  uint16_t deviceUnit;
  uint16_t templUnit;
  // Limits are converted as temperatures, the difference by the scale factor alone. From Celsius
  // to Fahrenheit 20 becomes 20 * 1.8 + 32 = 68, but a difference of 5 becomes 5 * 1.8 = 9.
  // Between Celsius and Kelvin the difference stays 5.
  double low, high, difference;  // expected in the device block
};

// Conversion needs a temperature unit on both sides: 1, 2 and 8 stand for Celsius, Fahrenheit and
// Kelvin here. In the humidity case the units 4 and 1 differ, yet the numbers pass unchanged,
// because the selected kind is not a temperature.
TEST(TemplateMergeBlocks, ValuesArriveInTheDeviceBlocksUnit) {
  // The template block holds 20 and 30 degrees and a difference of 5 in its own unit.
  const BlockCase cases[] = {
      {"Celsius to Fahrenheit", 8, 2, 1, 68.0, 86.0, 9.0},
      {"Fahrenheit to Celsius", 8, 1, 2, (20 - 32) / 1.8, (30 - 32) / 1.8, 5 / 1.8},
      {"Celsius to Kelvin", 8, 8, 1, 293.15, 303.15, 5.0},
      {"Kelvin to Fahrenheit", 8, 2, 8, (20 - 273.15) * 1.8 + 32, (30 - 273.15) * 1.8 + 32, 9.0},
      {"same unit", 8, 1, 1, 20, 30, 5},
      {"template block without a temperature unit", 8, 1, 0x8000, 20, 30, 5},
      {"device block without a temperature unit", 1, 0x8000, 1, 20, 30, 5},
      {"humidity", 2, 4, 1, 20, 30, 5},
  };
  for (const BlockCase& c : cases) {
    SCOPED_TRACE(c.name);
    CHANNEL_RECORD d = Channel(1, 0x1F, c.deviceKind);
    CHANNEL_RECORD t = Channel(1, 0x1F, c.deviceKind);
    // The block index is the number of the kind's bit: kind 8 gives block 3, kind 2 gives block 1.
    // The builtin is undefined for 0, so each case must have a kind selected.
    const int k = __builtin_ctz(c.deviceKind);
    for (int b = 0; b < MEASUREMENT_BLOCK_COUNT; ++b) {
      d.blocks[b].unit = c.deviceUnit;
      t.blocks[b].unit = c.templUnit;
      // The blocks of the other kinds get template values and units too, so that a merge into the
      // wrong block shows up in the comparison at the end.
      t.blocks[b].lowLimit = 20 + b;
    }
    t.blocks[k].lowLimit = 20;
    t.blocks[k].highLimit = 30;
    t.blocks[k].alarmC = 5;
    t.blocks[k].flags = 0x0021;
    d.blocks[k].rangeFLow = -40;
    t.blocks[k].rangeFLow = -99;
    // Taken after the last change to the device channel and before the merge, as the reference for
    // the blocks that must not change.
    const CHANNEL_RECORD before = d;
    const TEMPLATE_CHANNEL_FIELDS r =
        MergeTemplateChannel(d, t, 0, 0x0001 | 0x0008 | 0x0010 | 0x0020, TemplateChannelLimits{});
    EXPECT_EQ(r.blockFields, 0x0039);
    // The scales' constants are single-precision values, hence the tolerance.
    EXPECT_NEAR(V(d.blocks[k].lowLimit), c.low, 1e-4);
    EXPECT_NEAR(V(d.blocks[k].highLimit), c.high, 1e-4);
    EXPECT_NEAR(V(d.blocks[k].alarmC), c.difference, 1e-4);
    EXPECT_EQ(V(d.blocks[k].flags), 0x0021);
    // The device keeps its own unit; the numbers are converted to suit it, not the other way
    // round.
    EXPECT_EQ(V(d.blocks[k].unit), c.deviceUnit);
    EXPECT_EQ(V(d.blocks[k].rangeFLow), -40.0);  // never taken
    // The other blocks stay as they were.
    for (int b = 0; b < MEASUREMENT_BLOCK_COUNT; ++b) {
      if (b != k) {
        EXPECT_EQ(HexOf(d.blocks[b]), HexOf(before.blocks[b])) << "block " << b;
      }
    }
  }
}

// Sets one choice bit at a time and checks the nine values of the block by offset. A swapped pair,
// such as bits 3 and 4 for the low and high limit, would put a value in the wrong place and fail.
TEST(TemplateMergeBlocks, EachBlockBitTakesItsValue) {
  struct Field {
    uint16_t bit;
    size_t offset;
  };
  const Field fields[] = {
      {1, offsetof(MEASUREMENT_BLOCK, alarmA)},     {2, offsetof(MEASUREMENT_BLOCK, alarmB)},
      {5, offsetof(MEASUREMENT_BLOCK, alarmC)},     {4, offsetof(MEASUREMENT_BLOCK, highLimit)},
      {3, offsetof(MEASUREMENT_BLOCK, lowLimit)},   {7, offsetof(MEASUREMENT_BLOCK, rangeDHigh)},
      {6, offsetof(MEASUREMENT_BLOCK, rangeDLow)},  {9, offsetof(MEASUREMENT_BLOCK, highThreshold)},
      {8, offsetof(MEASUREMENT_BLOCK, lowThreshold)},
  };
  for (const Field& f : fields) {
    SCOPED_TRACE(f.bit);
    CHANNEL_RECORD d = Channel(1, 0x10, 0x10);  // block 4
    CHANNEL_RECORD t = Channel(1, 0x10, 0x10);
    auto* tb = reinterpret_cast<uint8_t*>(&t.blocks[4]);
    // The values start at byte 4 and follow every 8 bytes. Each gets a number made from its own
    // offset, such as 104 at byte 4 and 112 at byte 12, so a misplaced value tells where it came
    // from. They are copied with memcpy because these offsets are not aligned for a double.
    for (size_t at = 4; at < MEASUREMENT_BLOCK_SIZE; at += 8) {
      const double v = 100.0 + static_cast<double>(at);
      std::memcpy(tb + at, &v, sizeof v);
    }
    const TEMPLATE_CHANNEL_FIELDS r = MergeTemplateChannel(
        d, t, 0, static_cast<uint16_t>(1u << f.bit), TemplateChannelLimits{});
    EXPECT_EQ(r.blockFields, 1u << f.bit);
    const auto* db = reinterpret_cast<const uint8_t*>(&d.blocks[4]);
    for (size_t at = 4; at < MEASUREMENT_BLOCK_SIZE; at += 8) {
      double v;
      std::memcpy(&v, db + at, sizeof v);
      // The units of both blocks are 0, so nothing is converted and the comparison can be exact.
      // The values that were not chosen must still be 0.
      EXPECT_EQ(v, at == f.offset ? 100.0 + static_cast<double>(at) : 0.0) << "offset " << at;
    }
  }
}

// The block is picked after the channel fields have been merged, so choosing the kind in the same
// call moves the values to another block. Without bit 0x0001 the device stays at kind 8 and block
// 3; with it the kind becomes 16 and block 4 is used.
TEST(TemplateMergeBlocks, TheBlockIsThatOfTheDevicesKindAfterTheMerge) {
  const struct {
    const char* name;
    uint16_t channelFields;
    int block;  // the block that receives the template's value
  } cases[] = {
      {"the device's own kind", 0x0000, 3},
      {"the kind the template gave it", 0x0001, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CHANNEL_RECORD d = Channel(1, 8 | 16, 8);
    CHANNEL_RECORD t = Channel(1, 8 | 16, 16);
    // The two template blocks hold different numbers. In the first case the device gets 33 from
    // template block 3, although the template has kind 16 selected: the device's kind decides the
    // source block as well as the target.
    t.blocks[3].highLimit = 33;
    t.blocks[4].highLimit = 44;
    const TEMPLATE_CHANNEL_FIELDS r =
        MergeTemplateChannel(d, t, c.channelFields, 0x0010, TemplateChannelLimits{});
    EXPECT_EQ(r.blockFields, 0x0010);
    EXPECT_EQ(V(d.blocks[3].highLimit), c.block == 3 ? 33.0 : 0.0);
    EXPECT_EQ(V(d.blocks[4].highLimit), c.block == 4 ? 44.0 : 0.0);
  }
}

// ---- the whole merge ----

struct Records {
  // The braces zero the records, and the constructor then sets the size words. channels starts
  // empty, so a test that needs channels has to fill it.
  DISPLAY_INFO display{};
  GENERAL_INFO general{};
  LOGGING_INFO logging{};
  std::vector<CHANNEL_RECORD> channels;
  Records() {
    display.size = DISPLAY_INFO_SIZE;
    general.size = GENERAL_INFO_SIZE;
    logging.size = LOGGING_INFO_SIZE;
  }
};

// A device channel is merged if its index is below channelCount, its bit is set in channelMask, it
// supports some kind, and a template channel matches by position. Five channels are set up so that
// the first passes and the other four each fail in one way.
TEST(TemplateMerge, ChannelsMergeIntoDevicePositionsWithBothSetsOfBits) {
  Records dev;
  dev.general.channelCount = 4;
  dev.general.channelMask = 0x0B;  // channels 0, 1 and 3
  dev.general.resolution = 12;
  dev.channels = {Channel(5, 8, 8), Channel(6, 8, 8), Channel(7, 8, 8), Channel(8, 8, 8),
                  Channel(9, 8, 8)};
  dev.channels[1].kindsSupported = 0;  // no channel, although the mask says so
  Records tpl;
  // Template channels in another order than the device's.
  tpl.channels = {Channel(8, 8, 8), Channel(7, 8, 8), Channel(6, 8, 8), Channel(5, 8, 8),
                  Channel(9, 8, 8)};
  // The decimals number the template channels, 10 to 14. Device channel 0 at position 5 matches
  // template channel 3, so it must receive 13; matching by index would give 10.
  for (uint16_t i = 0; i < tpl.channels.size(); ++i) tpl.channels[i].decimals = 10 + i;

  TEMPLATE_INFO fields{};
  for (int i = 0; i < TEMPLATE_CHANNELS; ++i) {
    // A field is merged only when its bit is set in both set A and set B, so both get the bit
    // before single entries are cleared.
    fields.channelsA[i].channelFields = 0x0008;  // decimals
    fields.channelsB[i].channelFields = 0x0008;
  }
  // The sets are indexed by the device's channel. Device channel 0 uses template channel 3 and is
  // merged all the same, while device channel 3 is the one held back.
  fields.channelsB[3].channelFields = 0;  // the product type does not support it here

  INFO_REQUEST target{};
  const uint32_t productType = 13;
  target.display = &dev.display;
  target.general = &dev.general;
  target.logging = &dev.logging;
  target.channels = dev.channels.data();
  target.channelCount = static_cast<uint16_t>(dev.channels.size());
  INFO_REQUEST source{};
  source.display = &tpl.display;
  source.general = &tpl.general;
  source.logging = &tpl.logging;
  source.channels = tpl.channels.data();
  source.channelCount = static_cast<uint16_t>(tpl.channels.size());

  TEMPLATE_INFO result{};
  MergeTemplate(fields, productType, target, source, nullptr, 0, 1, result, nullptr, 0);
  EXPECT_EQ(V(dev.channels[0].decimals), 13);  // position 5: template channel 3
  EXPECT_EQ(V(dev.channels[1].decimals), 0);   // no channel
  EXPECT_EQ(V(dev.channels[2].decimals), 0);   // not in the channel mask
  EXPECT_EQ(V(dev.channels[3].decimals), 0);   // set B clear
  EXPECT_EQ(V(dev.channels[4].decimals), 0);   // beyond the device's channel count
  EXPECT_EQ(result.channelsA[0].channelFields, 0x0008);
  for (int i = 1; i < TEMPLATE_CHANNELS; ++i) {
    EXPECT_EQ(result.channelsA[i].channelFields, 0) << i;
  }
  // The report uses the set A layout alone; set B of the result stays zero.
  EXPECT_EQ(HexOf(result.channelsB), HexOf(TEMPLATE_INFO{}.channelsB));

  // A template without channels leaves every channel alone.
  Records dev2 = dev;
  dev2.channels[0].decimals = 0;
  target.channels = dev2.channels.data();
  // The channel pointer stays set and the count alone is 0, so the merge has to go by the count.
  source.channelCount = 0;
  TEMPLATE_INFO result2{};
  MergeTemplate(fields, productType, target, source, nullptr, 0, 1, result2, nullptr, 0);
  EXPECT_EQ(V(dev2.channels[0].decimals), 0);
  EXPECT_EQ(result2.channelsA[0].channelFields, 0);
}

// For the display, general and logging records, too, a field needs its bit in both sets. General
// 0x0006 & 0x0002 leaves the option and drops the description; logging 0x0006 & 0x0002 leaves the
// interval and drops the start mode.
TEST(TemplateMerge, RecordReportsGoToSetAPositions) {
  Records dev;
  dev.general.flags = 0x0040;
  dev.logging.startModesSupported = 2;
  // The template's interval of 120 lies between 60 and 3600, so it is taken unchanged and
  // reported.
  dev.logging.longestInterval = 3600;
  dev.logging.shortestInterval = 60;
  dev.logging.interval = 60;
  Records tpl;
  tpl.display.flags = 1;
  tpl.general.flags = 0x0080;
  tpl.logging.startMode = 2;
  tpl.logging.interval = 120;

  TEMPLATE_INFO fields{};
  fields.displayFieldsA = 0x0001;
  fields.displayFieldsB = 0x0011;
  fields.generalFieldsA = 0x0006;
  fields.generalFieldsB = 0x0002;  // description not supported
  fields.loggingFieldsA = 0x0006;
  fields.loggingFieldsB = 0x0002;  // start mode not supported
  SetText(tpl.general.description, sizeof tpl.general.description, "T");
  SetText(dev.general.description, sizeof dev.general.description, "D");

  INFO_REQUEST target{};
  const uint32_t productType = 0;
  target.display = &dev.display;
  target.general = &dev.general;
  target.logging = &dev.logging;
  INFO_REQUEST source{};
  source.display = &tpl.display;
  source.general = &tpl.general;
  source.logging = &tpl.logging;
  TEMPLATE_INFO result{};
  MergeTemplate(fields, productType, target, source, nullptr, 0, 1, result, nullptr, 0);
  EXPECT_EQ(result.displayFieldsA, 0x0001);
  EXPECT_EQ(result.generalFieldsA, 0x0002);
  EXPECT_EQ(result.loggingFieldsA, 0x0002);
  EXPECT_EQ(result.displayFieldsB | result.generalFieldsB | result.loggingFieldsB, 0);
  EXPECT_EQ(V(dev.display.flags), 1);
  // The device's 0x0040 permits the option, and the template's 0x0080 is added to it.
  EXPECT_EQ(V(dev.general.flags), 0x00C0);
  EXPECT_STREQ(dev.general.description, "D");
  EXPECT_EQ(V(dev.logging.interval), 120u);
  // The device supports mode 2 and the template asks for it, but bit 0x0004 is missing from set B,
  // so the mode is not merged.
  EXPECT_EQ(V(dev.logging.startMode), 0);
}

// ---- extended records ----

// An extended record of a product type's size, filled through byte offsets.
struct Extended {
  // Holds the whole record. The size word at byte 0 and the product type at byte 4 are written by
  // the constructor, which therefore needs a size of at least 8; the rest starts at zero.
  std::vector<uint8_t> bytes;
  Extended(uint32_t productType, uint32_t size) : bytes(size) {
    std::memcpy(bytes.data(), &size, 4);
    std::memcpy(bytes.data() + 4, &productType, 4);
  }
  // The reference points into the vector, so it is good only while bytes exists and is not
  // resized. The merge gets no separate size for the record, so the size word in it must match the
  // buffer.
  EXTENDED_INFO& Record() { return *reinterpret_cast<EXTENDED_INFO*>(bytes.data()); }
  void U16(size_t at, uint16_t v) { std::memcpy(bytes.data() + at, &v, 2); }
  void U32(size_t at, uint32_t v) { std::memcpy(bytes.data() + at, &v, 4); }
  void F64(size_t at, double v) { std::memcpy(bytes.data() + at, &v, 8); }
  // Writes the characters without a NUL. A text shorter than what was there leaves the old tail,
  // and one as long as its field ends unterminated.
  void Text(size_t at, const std::string& s) { std::memcpy(bytes.data() + at, s.data(), s.size()); }
  uint16_t U16(size_t at) const {
    uint16_t v;
    std::memcpy(&v, bytes.data() + at, 2);
    return v;
  }
  uint32_t U32(size_t at) const {
    uint32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
  }
  double F64(size_t at) const {
    double v;
    std::memcpy(&v, bytes.data() + at, 8);
    return v;
  }
  std::string Text(size_t at, size_t field) const {
    const char* p = reinterpret_cast<const char*>(bytes.data() + at);
    // strnlen keeps the read inside the field when the text has no NUL.
    return std::string(p, strnlen(p, field));
  }
};

// A mask (or report) record of the given size with its size word.
Bytes Mask(uint32_t size) {
  Bytes m(size);
  std::memcpy(m.data(), &size, 4);
  return m;
}
// Sets the first mask word, which follows the 4-byte size, so the record needs at least 6 bytes.
void MaskBits(Bytes& m, uint16_t bits) { std::memcpy(m.data() + 4, &bits, 2); }

TEST(TemplateMergeExtended, MaskRecordSizes) {
  const struct {
    uint32_t productType;
    uint32_t size;
  } cases[] = {{1, 0}, {2, 38}, {3, 0}, {4, 6}, {5, 24}, {7, 6}, {9, 24}, {11, 24}, {13, 0},
               {0xF000, 0}};
  // The sizes count the 4-byte size word: 6 is one mask word, 24 is ten and 38 is seventeen. Types
  // with 0 have no mask record, and the merge refuses them.
  for (const auto& c : cases) EXPECT_EQ(TemplateMaskSize(c.productType), c.size) << c.productType;
}

// An entry takes 132 bytes from byte 20: two maxima of 2 bytes, then a text field of 128. Sixteen
// entries end at 20 + 16 * 132 = 2132, the size of the record. A maximum counts the NUL, so 20
// leaves 19 characters and 24 leaves 23.
TEST(TemplateMergeExtended, Type2LabelEntriesUpToTheDevicesCount) {
  struct Case {
    const char* name;
    uint16_t count;
    bool longTexts;
    size_t copied;  // characters of each copied text
    int lastEntry;  // the last entry copied
  };
  const Case cases[] = {
      {"first maximum", 3, false, 19, 2},
      {"second maximum with long texts", 3, true, 23, 2},
      {"a count above 16 stops at 16", 40, false, 19, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Extended d(2, 2132), t(2, 2132);
    d.U16(18, c.count);
    for (int n = 0; n < 16; ++n) {
      const size_t at = 20 + 132 * static_cast<size_t>(n);
      d.U16(at, n == 1 ? 0 : 20);  // entry 1 cannot take a text
      d.U16(at + 2, n == 1 ? 0 : 24);
      d.Text(at + 4, "old");
      // Forty characters exceed both maxima, so the text is cut in each case, and the letter tells
      // which entry it came from.
      t.Text(at + 4, std::string(40, static_cast<char>('A' + n)));
    }
    Bytes mask = Mask(38);
    // Chooses every entry, so what is skipped is skipped because of the count at byte 18 or a
    // maximum of 0.
    for (size_t at = 4; at < 38; at += 2) mask[at] = 0x01;
    Bytes report = Mask(38);
    ASSERT_TRUE(MergeTemplateExtended(2, d.Record(), t.Record(), mask.data(), 38, report.data(),
                                      38, c.longTexts));
    Bytes expectedReport = Mask(38);
    for (int n = 0; n < 16; ++n) {
      SCOPED_TRACE(n);
      const size_t at = 24 + 132 * static_cast<size_t>(n);
      if (n <= c.lastEntry && n != 1) {
        EXPECT_EQ(d.Text(at, 128), std::string(c.copied, static_cast<char>('A' + n)));
        // The report mirrors the mask: entry n has its word at byte 4 + 2n. Skipped entries stay 0
        // there.
        expectedReport[4 + 2 * n] = 0x01;
      } else {
        EXPECT_EQ(d.Text(at, 128), "old");
      }
    }
    EXPECT_EQ(Hex(report), Hex(expectedReport));
    // The count of 40 is limited for the loop alone; the device's own word is not corrected.
    EXPECT_EQ(d.U16(18), c.count);
  }
}

// The maximum at byte 18 counts the NUL, and the field of 32 bytes is a second limit: 10 gives 9
// characters, 200 gives 31. The field is the last thing in the 52-byte record, so without the
// second limit the copy would run past the buffer.
TEST(TemplateMergeExtended, Type4InstrumentTextWithinItsField) {
  const struct {
    uint16_t maximum;
    uint16_t mask;
    std::string expected;
    uint16_t report;
  } cases[] = {
      {10, 1, std::string(9, 'i'), 1},
      {200, 1, std::string(31, 'i'), 1},  // the field holds 32 bytes
      {0, 1, "old", 0},
      {10, 0, "old", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.maximum);
    Extended d(4, 52), t(4, 52);
    d.U16(18, c.maximum);
    d.Text(20, "old");
    t.Text(20, std::string(32, 'i'));
    Bytes mask = Mask(6);
    MaskBits(mask, c.mask);
    Bytes report = Mask(6);
    ASSERT_TRUE(
        MergeTemplateExtended(4, d.Record(), t.Record(), mask.data(), 6, report.data(), 6, false));
    EXPECT_EQ(d.Text(20, 32), c.expected);
    EXPECT_EQ(d.U16(18), c.maximum);
    uint16_t reported;
    std::memcpy(&reported, report.data() + 4, 2);
    EXPECT_EQ(reported, c.report);
  }
}

// A reader's extended record with its limits, and a template that asks for more than they
// allow in places.
void ReaderPair(Extended& d, Extended& t) {
  d.U16(8, 0x0031);   // date formats offered (bits 4-5), format 0, bit 0
  t.U16(8, 0x0008);   // date format 2
  d.U16(12, 0x001F);  // option flags A offered
  t.U16(10, 0x0023);
  d.U16(14, 30);
  d.U16(16, 255);     // minutes, largest
  t.U16(14, 300);
  // Two ranges for the value at byte 18: 1 to 600, and 3 to 24903. Bit 0x0040 in the template's
  // word at byte 30 selects the first, so 700 is lowered to 600. Without that bit the second range
  // applies and 700 passes.
  d.U16(22, 1), d.U16(24, 600), d.U16(26, 3), d.U16(28, 24903);
  t.U32(18, 700);
  t.U16(30, 0x0040);
  d.U16(32, 0x003B);  // print flags B offered
  d.U16(30, 0x0001);
  d.U16(36, 0x0001);  // list flags C offered
  t.U16(34, 0x0003);
  d.U32(42, 3);       // range modes offered
  t.U32(38, 2);
  d.U16(48, 255);
  t.U16(46, 12);
  t.F64(52, 1.25), t.F64(60, 2.5), t.F64(68, 0.5);
  // The first maximum allows 15 characters and the second, used with long texts, 11. The template
  // text fills its 32 bytes without a NUL.
  d.U16(84, 16), d.U16(86, 12);
  t.Text(88, std::string(32, 'N'));
  // Eight message lines of 132 bytes each, with two maxima and then 128 bytes of text. They start
  // at byte 122 and end at 122 + 8 * 132 = 1178, the size of the record.
  for (int k = 0; k < 8; ++k) {
    const size_t at = 122 + 132 * static_cast<size_t>(k);
    d.U16(at, 25);
    d.U16(at + 2, 10);
    t.Text(at + 4, std::string(128, static_cast<char>('a' + k)));
  }
}

TEST(TemplateMergeExtended, ReaderRecordsOfTypes5_9And11) {
  for (uint32_t productType : {5u, 9u, 11u}) {
    SCOPED_TRACE(productType);
    Extended d(productType, 1178), t(productType, 1178);
    ReaderPair(d, t);
    Bytes mask = Mask(24);
    MaskBits(mask, 0x0FFF);
    mask[6] = 0x01;   // message line 0
    mask[20] = 0x01;  // message line 7
    Bytes report = Mask(24);
    ASSERT_TRUE(MergeTemplateExtended(productType, d.Record(), t.Record(), mask.data(), 24,
                                      report.data(), 24, false));
    EXPECT_EQ(d.U16(8), 0x0039);   // format 2 in bits 2-3
    EXPECT_EQ(d.U16(10), 0x0003);  // option flags A as offered
    EXPECT_EQ(d.U16(14), 255);     // minutes lowered to the largest
    EXPECT_EQ(d.U32(18), 600u);    // compression limited to [22, 24]
    // None of the template's bits is offered, so the result is 0 and the device's earlier 0x0001
    // is gone. The field is still reported: in this record, masking flag words against what is
    // offered does not withdraw the report, unlike lowering a number.
    EXPECT_EQ(d.U16(30), 0x0040 & 0x003B);
    EXPECT_EQ(d.U16(34), 0x0001);
    EXPECT_EQ(d.U32(38), 2u);
    EXPECT_EQ(d.U16(46), 12);
    EXPECT_EQ(d.F64(52), 1.25);
    EXPECT_EQ(d.F64(60), 2.5);
    EXPECT_EQ(d.F64(68), 0.5);
    EXPECT_EQ(d.Text(88, 32), std::string(15, 'N'));   // first maximum, 16 bytes
    EXPECT_EQ(d.Text(126, 128), std::string(24, 'a'));  // line 0, first maximum 25
    EXPECT_EQ(d.Text(126 + 132, 128), "");              // line 1 not chosen
    EXPECT_EQ(d.Text(126 + 132 * 7, 128), std::string(24, 'h'));
    // Reported: everything but the lowered minutes (2) and the limited compression (3).
    uint16_t reported;
    std::memcpy(&reported, report.data() + 4, 2);
    EXPECT_EQ(reported, 0x0FFF & ~0x000C);
    EXPECT_EQ(report[6], 0x01);
    EXPECT_EQ(report[8], 0x00);
    EXPECT_EQ(report[20], 0x01);
  }
}

// The values of ReaderPair are changed in one place per case and one field is chosen, so the
// report is either that bit or 0.
TEST(TemplateMergeExtended, ReaderRulesAtTheirEdges) {
  struct Case {
    const char* name;
    uint16_t bits;
    bool longTexts;
    void (*setup)(Extended& d, Extended& t);
    uint16_t report;
    void (*check)(const Extended& d);
  };
  const Case cases[] = {
      {"a date format the reader does not offer", 0x0001,
       false, [](Extended& d, Extended&) { d.U16(8, 0x0011); }, 0x0000,
       [](const Extended& d) { EXPECT_EQ(d.U16(8), 0x0011); }},
      {"compression in the second range", 0x0008, false,
       [](Extended&, Extended& t) { t.U16(30, 0x0004); }, 0x0008,
       [](const Extended& d) { EXPECT_EQ(d.U32(18), 700u); }},
      {"compression below the second range", 0x0008, false,
       [](Extended&, Extended& t) {
         // Clearing the word drops bit 0x0040, so the second range applies and the 2 is raised to
         // its lowest value, 3.
         t.U16(30, 0);
         t.U32(18, 2);
       },
       0x0000, [](const Extended& d) { EXPECT_EQ(d.U32(18), 3u); }},
      {"no compression without both largest values", 0x0008, false,
       [](Extended& d, Extended&) { d.U16(28, 0); }, 0x0000,
       [](const Extended& d) { EXPECT_EQ(d.U32(18), 0u); }},
      {"a range mode the reader does not offer", 0x0040, false,
       [](Extended&, Extended& t) { t.U32(38, 4); }, 0x0000,
       [](const Extended& d) { EXPECT_EQ(d.U32(38), 0u); }},
      {"minutes kept", 0x0004, false, [](Extended&, Extended& t) { t.U16(14, 255); }, 0x0004,
       [](const Extended& d) { EXPECT_EQ(d.U16(14), 255); }},
      {"no minutes without a largest", 0x0004, false,
       [](Extended& d, Extended&) { d.U16(16, 0); }, 0x0000,
       [](const Extended& d) { EXPECT_EQ(d.U16(14), 30); }},
      {"increments above the largest", 0x0080, false,
       [](Extended& d, Extended&) { d.U16(48, 10); }, 0x0000,
       [](const Extended& d) { EXPECT_EQ(d.U16(46), 10); }},
      {"no option flags offered", 0x0002, false, [](Extended& d, Extended&) { d.U16(12, 0); },
       0x0000, [](const Extended& d) { EXPECT_EQ(d.U16(10), 0); }},
      {"the text with long texts", 0x0800, true, [](Extended&, Extended&) {}, 0x0800,
       [](const Extended& d) { EXPECT_EQ(d.Text(88, 32), std::string(11, 'N')); }},
      {"the text cut to its field", 0x0800, false,
       [](Extended& d, Extended&) { d.U16(84, 500); }, 0x0800,
       [](const Extended& d) {
         EXPECT_EQ(d.Text(88, 32), std::string(31, 'N'));
         // The word at byte 120 follows the text field of bytes 88 to 119. It must stay 0 when the
         // maximum of 500 is larger than the field.
         EXPECT_EQ(d.U16(120), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Extended d(5, 1178), t(5, 1178);
    ReaderPair(d, t);
    // The setup runs after ReaderPair so that its values replace the common ones.
    c.setup(d, t);
    Bytes mask = Mask(24);
    MaskBits(mask, c.bits);
    Bytes report = Mask(24);
    ASSERT_TRUE(MergeTemplateExtended(5, d.Record(), t.Record(), mask.data(), 24, report.data(),
                                      24, c.longTexts));
    uint16_t reported;
    std::memcpy(&reported, report.data() + 4, 2);
    EXPECT_EQ(reported, c.report);
    c.check(d);
  }
}

// Mask bit 0 covers the two lowest bits of the word, and mask bits 1 to 3 cover one bit each:
// 0x0004, 0x0008 and 0x0010. With mask 0x1 the device's 01 becomes the template's 10, giving
// 0x00C2. The template's 0x0020 is not taken in any case, and the device's 0x00C0 stays.
TEST(TemplateMergeExtended, Type7OptionBits) {
  const struct {
    uint16_t bits;
    uint16_t expected;  // device value at 8: 0x00C0 | bits taken from the template's 0x003E
  } cases[] = {
      {0x0, 0x00C1}, {0x1, 0x00C2}, {0x2, 0x00C5}, {0x4, 0x00C9}, {0x8, 0x00D1}, {0xF, 0x00DE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bits);
    Extended d(7, 46), t(7, 46);
    d.U16(8, 0x00C1);
    t.U16(8, 0x003E);
    Bytes mask = Mask(6);
    MaskBits(mask, c.bits);
    Bytes report = Mask(6);
    ASSERT_TRUE(
        MergeTemplateExtended(7, d.Record(), t.Record(), mask.data(), 6, report.data(), 6, false));
    EXPECT_EQ(d.U16(8), c.expected);
    uint16_t reported;
    std::memcpy(&reported, report.data() + 4, 2);
    EXPECT_EQ(reported, c.bits);
  }
}

// When the merge refuses a call it returns false before writing anything, so neither the device
// record nor the report may change. A reader record of 1177 bytes is one short of 1178 and is
// refused as a whole, not merged in part.
TEST(TemplateMergeExtended, NothingWithoutAMaskOrBelowTheRecordSize) {
  struct Case {
    const char* name;
    uint32_t productType;
    uint32_t deviceSize;
    uint32_t templSize;
    bool mask;
  };
  const Case cases[] = {
      {"device record too small", 7, 33, 46, true},
      {"template record too small", 7, 46, 33, true},
      {"no mask record", 7, 46, 46, false},
      {"a type without a mask record", 13, 34, 34, true},
      {"a reader record too small", 9, 1177, 1178, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Extended d(c.productType, c.deviceSize), t(c.productType, c.templSize);
    // Sets all the bits of the word at byte 8 in the template, so a merge that went ahead for type
    // 7 would change the device.
    t.U16(8, 0xFFFF);
    const Bytes before = d.bytes;
    Bytes mask = Mask(24);
    MaskBits(mask, 0xFFFF);
    Bytes report = Mask(24);
    EXPECT_FALSE(MergeTemplateExtended(c.productType, d.Record(), t.Record(),
                                       c.mask ? mask.data() : nullptr, 24, report.data(), 24,
                                       false));
    EXPECT_EQ(Hex(d.bytes), Hex(before));
    EXPECT_EQ(Hex(report), Hex(Mask(24)));
  }
}

TEST(TemplateMergeExtended, ShortMaskAndReportRecordsAreNotOverrun) {
  auto labels = [](Extended& d, Extended& t) {
    d.U16(18, 10);
    for (int n = 0; n < 10; ++n) {
      d.U16(20 + 132 * static_cast<size_t>(n), 20);
      t.Text(24 + 132 * static_cast<size_t>(n), "label");
    }
  };
  Bytes fullMask = Mask(38);
  for (size_t at = 4; at < 38; at += 2) fullMask[at] = 0x01;

  // A report record shorter than the mask gets only the bits that fit in it; the bytes
  // behind it stay untouched.
  {
    Extended d(2, 2132), t(2, 2132);
    labels(d, t);
    // Sixteen bytes, of which the report may use ten. The six bytes of 0xEE behind it show an
    // overrun.
    Bytes report(10 + 6, 0xEE);
    const uint32_t reportSize = 10;
    std::memcpy(report.data(), &reportSize, 4);
    std::memset(report.data() + 4, 0, 6);
    ASSERT_TRUE(MergeTemplateExtended(2, d.Record(), t.Record(), fullMask.data(), 38,
                                      report.data(), reportSize, false));
    // Ten bytes hold the size word and three report words, so entries 0 to 2 are reported and the
    // other seven are merged without a trace in the report.
    EXPECT_EQ(Hex(report), "0A 00 00 00 01 00 01 00 01 00 EE EE EE EE EE EE");
    EXPECT_EQ(d.Text(24 + 132 * 9, 128), "label");  // merged all the same
  }
  // A mask record shorter than its type's chooses nothing beyond its own size.
  {
    Extended d(2, 2132), t(2, 2132);
    labels(d, t);
    Bytes report = Mask(38);
    // The buffer and its size word still say 38, but the size passed is 10. The passed size has to
    // win, so three mask words count and entries 3 to 9 are not chosen.
    ASSERT_TRUE(MergeTemplateExtended(2, d.Record(), t.Record(), fullMask.data(), 10,
                                      report.data(), 38, false));
    for (int n = 0; n < 10; ++n) {
      EXPECT_EQ(d.Text(24 + 132 * static_cast<size_t>(n), 128), n < 3 ? "label" : "") << n;
    }
    EXPECT_EQ(Hex(Bytes(report.begin() + 4, report.begin() + 12)), "01 00 01 00 01 00 00 00");
  }
}

// With an extended record on the device's side alone the merge must leave it and its report as
// they are. The display and logging pointers stay null here, and the zeroed fields choose nothing
// from the other records.
TEST(TemplateMerge, ExtendedRecordOnlyWhenBothSidesHaveOne) {
  Records dev, tpl;
  Extended d(7, 46), t(7, 46);
  d.U16(8, 0);
  t.U16(8, 0x001F);
  Bytes mask = Mask(6);
  MaskBits(mask, 0x0F);
  Bytes report = Mask(6);
  TEMPLATE_INFO fields{};
  INFO_REQUEST target{};
  const uint32_t productType = 7;
  target.general = &dev.general;
  target.extended = &d.Record();
  INFO_REQUEST source{};
  source.general = &tpl.general;
  TEMPLATE_INFO result{};
  MergeTemplate(fields, productType, target, source, mask.data(), 6, 1, result, report.data(), 6);
  EXPECT_EQ(d.U16(8), 0);
  EXPECT_EQ(Hex(report), Hex(Mask(6)));

  source.extended = &t.Record();
  MergeTemplate(fields, productType, target, source, mask.data(), 6, 1, result, report.data(), 6);
  // Mask 0x0F covers the five low bits, since its first bit stands for two of them, so the
  // template's 0x001F arrives whole.
  EXPECT_EQ(d.U16(8), 0x001F);
  EXPECT_EQ(Hex(report), "06 00 00 00 0F 00");
  // The extended record reports through its own buffer; the TEMPLATE_INFO result stays zero after
  // both calls.
  EXPECT_EQ(HexOf(result), HexOf(TEMPLATE_INFO{}));
}

}  // namespace
