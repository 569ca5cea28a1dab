// Record layouts and the helpers that fill and walk records.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "devicelib/base/api_records.h"
#include "devicelib/base/connection.h"
#include "devicelib/base/error_reporting.h"
#include "vmapi.h"

// ---- Layouts: records without pointers keep their exact offsets. ----

static_assert(offsetof(ABOUT_INFO, productType) == 4);
// These checks run in the compiler, so a moved field stops the build before a test can run. The
// step from 8 to 24 also pins the room for the serial at 16 bytes, since a longer or shorter one
// would shift the description.
static_assert(offsetof(ABOUT_INFO, serial) == 8);
static_assert(offsetof(ABOUT_INFO, description) == 24);

static_assert(offsetof(VERSION_INFO, productType) == 4);
static_assert(offsetof(VERSION_INFO, firmwareMajor) == 8);
static_assert(offsetof(VERSION_INFO, firmwareMinor) == 10);
static_assert(offsetof(VERSION_INFO, revision) == 12);
// The revision takes one byte at 12, so this field starts on an odd offset. With natural alignment
// a two-byte integer here would be pushed to 14 and the fields after it would move too, which is
// why the packing of the record matters as much as the field order.
static_assert(offsetof(VERSION_INFO, secondaryMajor) == 13);
static_assert(offsetof(VERSION_INFO, secondaryMinor) == 15);
static_assert(offsetof(VERSION_INFO, secondaryRevision) == 17);
static_assert(offsetof(VERSION_INFO, subCode) == 18);
static_assert(offsetof(VERSION_INFO, secondarySubCode) == 20);

static_assert(offsetof(GENERAL_INFO, productType) == 4);
static_assert(offsetof(GENERAL_INFO, resolution) == 8);
static_assert(offsetof(GENERAL_INFO, channelCount) == 10);
static_assert(offsetof(GENERAL_INFO, channelMask) == 12);
static_assert(offsetof(GENERAL_INFO, productValue) == 16);
static_assert(offsetof(GENERAL_INFO, memoryCapacity) == 20);
static_assert(offsetof(GENERAL_INFO, flags) == 24);
static_assert(offsetof(GENERAL_INFO, readyPercent) == 26);
// The clock fills the 16 bytes from 28 to 44. Further down, the distances pin the text room in the
// same way: 128 bytes for the description (68 to 196) and 64 for the model code (196 to 260).
static_assert(offsetof(GENERAL_INFO, clock) == 28);
static_assert(offsetof(GENERAL_INFO, timeZoneOffset) == 44);
static_assert(offsetof(GENERAL_INFO, maxDescriptionLength) == 48);
static_assert(offsetof(GENERAL_INFO, maxTextLength2) == 50);
static_assert(offsetof(GENERAL_INFO, serial) == 52);
static_assert(offsetof(GENERAL_INFO, description) == 68);
static_assert(offsetof(GENERAL_INFO, modelCode) == 196);
static_assert(offsetof(GENERAL_INFO, limit) == 260);

static_assert(offsetof(LOGGING_INFO, memoryCapacity) == 4);
static_assert(offsetof(LOGGING_INFO, optionsSupported) == 8);
static_assert(offsetof(LOGGING_INFO, optionsSelected) == 10);
static_assert(offsetof(LOGGING_INFO, longestInterval) == 12);
static_assert(offsetof(LOGGING_INFO, shortestInterval) == 16);
static_assert(offsetof(LOGGING_INFO, interval) == 20);
static_assert(offsetof(LOGGING_INFO, startMode) == 24);
static_assert(offsetof(LOGGING_INFO, startModesSupported) == 26);
static_assert(offsetof(LOGGING_INFO, flags) == 28);
static_assert(offsetof(LOGGING_INFO, readingLimit) == 30);
// This field sits at 34 and the start time at 38, neither a multiple of four, so wider fields here
// rely on there being no padding between members.
static_assert(offsetof(LOGGING_INFO, limitCapacity) == 34);
static_assert(offsetof(LOGGING_INFO, startTime) == 38);
static_assert(offsetof(LOGGING_INFO, startTimeZoneOffset) == 54);
// The named minimum size must equal the offset of the first field past the shortest form of the
// record. Inserting a field before this one without changing the constant breaks the build here
// instead of letting a size comparison cut through the middle of a field.
static_assert(offsetof(LOGGING_INFO, productValue1) == LOGGING_INFO_MIN_SIZE);
static_assert(offsetof(LOGGING_INFO, productValue2) == 62);
// The same rule holds for the middle size: a record of that length ends just before this field, so
// code must compare the size before it touches the field.
static_assert(offsetof(LOGGING_INFO, limitPercent) == LOGGING_INFO_MID_SIZE);

static_assert(offsetof(READINGS_INFO, flags) == 4);
static_assert(offsetof(READINGS_INFO, enabledChannels) == 6);
static_assert(offsetof(READINGS_INFO, channelMask) == 8);
static_assert(offsetof(READINGS_INFO, readingCount) == 12);
static_assert(offsetof(READINGS_INFO, interval) == 16);
static_assert(offsetof(READINGS_INFO, firstReadingTime) == 20);
// The two times are 16 bytes apart, and the second is followed 16 bytes later by the time zone
// offset, so both have the same room.
static_assert(offsetof(READINGS_INFO, startTime) == 36);
static_assert(offsetof(READINGS_INFO, timeZoneOffset) == 52);

static_assert(offsetof(DISPLAY_INFO, flags) == 4);
static_assert(offsetof(DISPLAY_INFO, channelOptionMask) == 6);
static_assert(offsetof(DISPLAY_INFO, unitMask) == 8);
static_assert(offsetof(DISPLAY_INFO, templateValue) == 10);
// The three values are spaced eight bytes apart starting at 12. Natural alignment of an eight-byte
// number would move the first to 16, so this also fails if the packing is lost.
static_assert(offsetof(DISPLAY_INFO, value1) == 12);
static_assert(offsetof(DISPLAY_INFO, value2) == 20);
static_assert(offsetof(DISPLAY_INFO, value3) == 28);
static_assert(offsetof(DISPLAY_INFO, productFields) == 36);

static_assert(offsetof(MEASUREMENT_BLOCK, unit) == 2);
// From here to the last field at 100 the step is always eight bytes. If the last one is eight
// bytes wide as well, a block is 108 bytes long.
static_assert(offsetof(MEASUREMENT_BLOCK, alarmA) == 4);
static_assert(offsetof(MEASUREMENT_BLOCK, alarmB) == 12);
static_assert(offsetof(MEASUREMENT_BLOCK, lowLimit) == 20);
static_assert(offsetof(MEASUREMENT_BLOCK, highLimit) == 28);
static_assert(offsetof(MEASUREMENT_BLOCK, alarmC) == 36);
static_assert(offsetof(MEASUREMENT_BLOCK, rangeCLow) == 44);
static_assert(offsetof(MEASUREMENT_BLOCK, rangeCHigh) == 52);
static_assert(offsetof(MEASUREMENT_BLOCK, rangeDLow) == 60);
static_assert(offsetof(MEASUREMENT_BLOCK, rangeDHigh) == 68);
static_assert(offsetof(MEASUREMENT_BLOCK, lowThreshold) == 76);
static_assert(offsetof(MEASUREMENT_BLOCK, highThreshold) == 84);
static_assert(offsetof(MEASUREMENT_BLOCK, rangeFLow) == 92);
static_assert(offsetof(MEASUREMENT_BLOCK, rangeFHigh) == 100);

static_assert(offsetof(CHANNEL_RECORD, kindsSupported) == 4);
static_assert(offsetof(CHANNEL_RECORD, kindSelected) == 6);
static_assert(offsetof(CHANNEL_RECORD, flags) == 8);
static_assert(offsetof(CHANNEL_RECORD, productValue10) == 10);
static_assert(offsetof(CHANNEL_RECORD, optionsSupported) == 12);
static_assert(offsetof(CHANNEL_RECORD, optionsSelected) == 14);
static_assert(offsetof(CHANNEL_RECORD, decimals) == 16);
static_assert(offsetof(CHANNEL_RECORD, resolution) == 18);
static_assert(offsetof(CHANNEL_RECORD, firstValidReading) == 20);
static_assert(offsetof(CHANNEL_RECORD, channelOptions) == 22);
static_assert(offsetof(CHANNEL_RECORD, alarmOptionsSupported) == 24);
static_assert(offsetof(CHANNEL_RECORD, alarmOptionsEnabled) == 26);
static_assert(offsetof(CHANNEL_RECORD, alarmDelay1Max) == 28);
static_assert(offsetof(CHANNEL_RECORD, alarmDelay1) == 30);
static_assert(offsetof(CHANNEL_RECORD, alarmDelay2Max) == 32);
static_assert(offsetof(CHANNEL_RECORD, alarmDelay2) == 34);
static_assert(offsetof(CHANNEL_RECORD, counterTemplateValue) == 36);
static_assert(offsetof(CHANNEL_RECORD, counterValue) == 38);
static_assert(offsetof(CHANNEL_RECORD, counterValueMax) == 42);
static_assert(offsetof(CHANNEL_RECORD, counterValue2Max) == 46);
static_assert(offsetof(CHANNEL_RECORD, productValue50) == 50);
static_assert(offsetof(CHANNEL_RECORD, counterValue2) == 54);
static_assert(offsetof(CHANNEL_RECORD, counterTemplateValue2) == 58);
static_assert(offsetof(CHANNEL_RECORD, blocks) == 66);
// The blocks span 1794 - 66 = 1728 bytes, which is 16 times 108. Adding a field to the block or
// changing the number of blocks therefore moves everything from here to the end of the channel
// record.
static_assert(offsetof(CHANNEL_RECORD, displayUnit) == 1794);
static_assert(offsetof(CHANNEL_RECORD, maxTextBLength) == 1796);
static_assert(offsetof(CHANNEL_RECORD, maxTextALength) == 1798);
static_assert(offsetof(CHANNEL_RECORD, productValue1800) == 1800);
static_assert(offsetof(CHANNEL_RECORD, maxTextCLength) == 1802);
static_assert(offsetof(CHANNEL_RECORD, textA) == 1804);
static_assert(offsetof(CHANNEL_RECORD, textB) == 1836);
static_assert(offsetof(CHANNEL_RECORD, sensorCode) == 1844);
static_assert(offsetof(CHANNEL_RECORD, textC) == 1852);
static_assert(offsetof(CHANNEL_RECORD, calibration) == 1860);
// One record is 30016 / 16 = 1876 bytes, so the calibration at 1860 has the last 16 bytes and no
// others may follow. 1876 is not a multiple of eight, so padding the record to eight-byte
// alignment would change the stride between consecutive records and fail here.
static_assert(16 * sizeof(CHANNEL_RECORD) == 30016);

static_assert(offsetof(READING_VALUE_STATUS, status) == 8);
static_assert(offsetof(READING_ENTRY, status) == 8);
// The time follows the two-byte status directly at 10, without being rounded up to a multiple of
// four or eight.
static_assert(offsetof(READING_ENTRY, time) == 10);

static_assert(offsetof(CURRENT_READING, kind) == 4);
static_assert(offsetof(CURRENT_READING, unit) == 6);
static_assert(offsetof(CURRENT_READING, unitText) == 8);
static_assert(offsetof(CURRENT_READING, value) == 16);

static_assert(offsetof(PASSWORD_INFO, capability) == 4);
static_assert(offsetof(PASSWORD_INFO, levelsSet) == 6);
static_assert(offsetof(PASSWORD_INFO, levelsCovered) == 8);
static_assert(offsetof(PASSWORD_INFO, flags) == 10);
static_assert(offsetof(PASSWORD_INFO, maxLength) == 12);
static_assert(offsetof(PASSWORD_INFO, maxLength2) == 14);

static_assert(offsetof(EXTENDED_INFO, productType) == 4);

static_assert(offsetof(TEMPLATE_INFO, displayFieldsA) == 4);
static_assert(offsetof(TEMPLATE_INFO, displayFieldsB) == 6);
static_assert(offsetof(TEMPLATE_INFO, generalFieldsA) == 8);
static_assert(offsetof(TEMPLATE_INFO, generalFieldsB) == 10);
static_assert(offsetof(TEMPLATE_INFO, loggingFieldsA) == 12);
static_assert(offsetof(TEMPLATE_INFO, loggingFieldsB) == 14);
static_assert(offsetof(TEMPLATE_INFO, channelsA) == 16);
// The six-byte size is what makes the template offsets add up: each channel array takes 96 bytes,
// 16 entries of 6, which gives 16 + 96 = 112 for the second array and 112 + 96 = 208 for the field
// after it.
static_assert(sizeof(TEMPLATE_CHANNEL_FIELDS) == 6);
static_assert(offsetof(TEMPLATE_CHANNEL_FIELDS, blockFields) == 4);
static_assert(offsetof(TEMPLATE_INFO, channelsB) == 112);
static_assert(offsetof(TEMPLATE_INFO, extendedKindsA) == 208);
static_assert(offsetof(TEMPLATE_INFO, extendedKindsB) == 212);

static_assert(offsetof(FILE_SAVE_INFO, fileType) == 4);
static_assert(offsetof(FILE_SAVE_INFO, timeZoneBias) == 8);
static_assert(offsetof(FILE_SAVE_INFO, exportSettings) == 12);
// The export settings occupy 132 bytes, from 12 to 144, so a change to that nested part shows up
// as a failure on this line.
static_assert(offsetof(FILE_SAVE_INFO, exportUnit) == 144);
static_assert(offsetof(FILE_SAVE_INFO, language) == 146);

static_assert(offsetof(DATAFILE_ATTRIBUTES, passwordFlags) == 4);
static_assert(offsetof(DATAFILE_ATTRIBUTES, passwordLength) == 6);
static_assert(offsetof(DATAFILE_ATTRIBUTES, fileType) == 8);
static_assert(offsetof(DATAFILE_ATTRIBUTES, logCycles) == 12);

// Records with pointers keep their field order; the pointers sit where a 64-bit
// machine puts them, and the named sizes are the sizes the checks compare with.
static_assert(offsetof(DEVICE_HANDLE, flags) == 10);
// The eight-byte steps from here on hold for 64-bit pointers. A target with narrower pointers
// would place these fields elsewhere and not compile.
static_assert(offsetof(DEVICE_HANDLE, owner) == 16);
static_assert(offsetof(DEVICE_HANDLE, connection) == 24);
static_assert(offsetof(DEVICE_HANDLE, device) == 32);
static_assert(offsetof(DEVICE_HANDLE, itemBlockLength) == 40);
static_assert(offsetof(DEVICE_HANDLE, itemBlock) == 48);
static_assert(offsetof(DEVICE_HANDLE, itemTime) == 56);
static_assert(offsetof(DEVICE_HANDLE, itemTimeBias) == 64);
static_assert(offsetof(DEVICE_HANDLE, itemTimeDaylight) == 68);
static_assert(offsetof(INFO_REQUEST, currentReadings) == 64);
static_assert(offsetof(INFO_REQUEST, channelCount) == 72);
static_assert(offsetof(INFO_REQUEST, channelSet) == 96);
static_assert(offsetof(READINGS_REQUEST, firstTime) == 16);
static_assert(offsetof(READINGS_REQUEST, unitText) == 36);
static_assert(offsetof(READINGS_REQUEST, entries) == 48);
// The two request kinds share field names but not positions: the first time is at 10 here against
// 16 above, and the entries are at 40 against 48. A pointer to one kind must not be read through
// the other.
static_assert(offsetof(READINGS_REQUEST_KIND2, firstTime) == 10);
static_assert(offsetof(READINGS_REQUEST_KIND2, entries) == 40);
static_assert(offsetof(EXTENDED_REQUEST, buffer) == 16);
static_assert(offsetof(EXTENDED_REQUEST, channelSet) == 40);
static_assert(offsetof(FILE_ITEM, firstText) == 8);
static_assert(offsetof(FILE_ITEM, time) == 30);

namespace {

// A record filled with a marker, with its size field set: filling or clearing must
// touch neither the size nor anything beyond it.
std::vector<uint8_t> MarkedRecord(uint32_t size, size_t room) {
  // The room is separate from the size written into the record, so a test can keep marker bytes
  // past the claimed end. It must be at least four, because the size is copied in without a check.
  std::vector<uint8_t> bytes(room, 0xA5);
  std::memcpy(bytes.data(), &size, sizeof size);
  return bytes;
}

TEST(ClearSizedRecord, ZeroesAfterTheSizeFieldUpToTheGivenSize) {
  struct Case {
    uint32_t size;
    size_t zeroedFrom, zeroedTo;  // [from, to)
  };
  // Sizes 0, 3 and 4 leave an empty range. They matter because an unsigned size - 4 would wrap for
  // anything below four: 3 - 4 becomes 4294967295. Size 5 is the smallest that clears something,
  // the single byte at 4.
  const Case cases[] = {
      {0, 4, 4}, {3, 4, 4}, {4, 4, 4}, {5, 4, 5}, {18, 4, 18}, {58, 4, 58}, {164, 4, 164},
  };
  for (const Case& c : cases) {
    // With 300 bytes of room even the largest case, 164, leaves 136 marker bytes behind it to
    // reveal a write past the end.
    std::vector<uint8_t> bytes = MarkedRecord(c.size, 300);
    ClearSizedRecord(bytes.data(), c.size);
    uint32_t size;
    std::memcpy(&size, bytes.data(), sizeof size);
    EXPECT_EQ(size, c.size);
    for (size_t i = 4; i < bytes.size(); ++i) {
      uint8_t expected = (i >= c.zeroedFrom && i < c.zeroedTo) ? 0 : 0xA5;
      ASSERT_EQ(bytes[i], expected) << "size " << c.size << " byte " << i;
    }
  }
  ClearSizedRecord(nullptr, 100);  // no record, nothing to do
}

TEST(SkipSizedRecords, StepsByEachRecordsOwnSize) {
  // Three channel records, the middle one claiming a larger size, as a reader that
  // was handed a bigger record would see them.
  const uint32_t sizes[] = {CHANNEL_RECORD_SIZE, CHANNEL_RECORD_SIZE + 24, CHANNEL_RECORD_SIZE};
  std::vector<uint8_t> buffer(sizes[0] + sizes[1] + sizes[2]);
  size_t at = 0;
  for (uint32_t size : sizes) {
    std::memcpy(buffer.data() + at, &size, sizeof size);
    at += size;
  }
  uint8_t* start = buffer.data();
  EXPECT_EQ(SkipSizedRecords(start, 0), start);
  EXPECT_EQ(SkipSizedRecords(start, 1), start + sizes[0]);
  EXPECT_EQ(SkipSizedRecords(start, 2), start + sizes[0] + sizes[1]);
  // Skipping the whole run gives the address one past the buffer. It may be compared but not read,
  // as there is no size field there.
  EXPECT_EQ(SkipSizedRecords(start, 3), start + buffer.size());
  // The cast gives the null a real pointer type, which a bare nullptr lacks. The count is not
  // zero, so the function has to notice the null before reading a size from it.
  EXPECT_EQ(SkipSizedRecords(static_cast<void*>(nullptr), 5), nullptr);
}

TEST(AllocExtendedInfo, SizesByProductType) {
  struct Case {
    uint32_t productType;
    uint32_t size;  // 0: no record
  };
  // The sizes are written out as numbers so that a changed record layout is noticed here. Several
  // types share a size, such as 5, 9 and 11 with 1178, so the size alone doesn't tell which type a
  // record has.
  const Case cases[] = {
      {1, 36},    {2, 2132},  {3, 52},   {4, 52}, {5, 1178}, {6, 0},  {7, 46},  {8, 0},
      {9, 1178},  {10, 60},   {11, 1178}, {12, 34}, {13, 34}, {14, 34}, {15, 0}, {0xF000, 0},
  };
  for (const Case& c : cases) {
    // A fresh connection per case keeps an error set by one product type from showing up in the
    // next.
    CConnection connection(0);
    // The pointer starts out as a non-null dummy, so the null expected for types without a record
    // proves that the function wrote it.
    EXTENDED_INFO* record = reinterpret_cast<EXTENDED_INFO*>(1);
    // Having no record for a type still counts as success: the call returns true with error code
    // 0. Callers must therefore check the pointer as well as the result before using the record.
    ASSERT_TRUE(AllocExtendedInfo(&connection, &record, c.productType)) << c.productType;
    EXPECT_EQ(connection.Error().Code(), 0);
    if (c.size == 0) {
      EXPECT_EQ(record, nullptr) << c.productType;
      continue;
    }
    ASSERT_NE(record, nullptr) << c.productType;
    EXPECT_EQ(record->size, c.size);
    EXPECT_EQ(record->productType, c.productType);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(record);
    // The bytes after the header must arrive as zeros, while the header itself already holds the
    // size and product type checked above.
    for (uint32_t i = EXTENDED_INFO_HEADER_SIZE; i < c.size; ++i) {
      ASSERT_EQ(bytes[i], 0) << "type " << c.productType << " byte " << i;
    }
    // The caller owns the record and releases it with free, not delete.
    std::free(record);
  }
}

TEST(LowestBitIndex, MapsOneBitMasksToIndices) {
  struct Case {
    uint16_t mask;
    uint16_t index;
  };
  // Masks with several bits give the lowest one: 0x0006 gives 1 and 0x3000 gives 12. An empty mask
  // gives 0, the same as 0x0001, so a caller that cares about the difference has to test for zero
  // first.
  const Case cases[] = {
      {0x0000, 0},  {0x0001, 0},  {0x0003, 0}, {0x0002, 1}, {0x0004, 2},  {0x0006, 1},
      {0x0008, 3},  {0x0010, 4},  {0x0100, 8}, {0x1000, 12}, {0x2000, 13}, {0x3000, 12},
      {0x4000, 14}, {0x8000, 15}, {0xC000, 14},
  };
  for (const Case& c : cases) EXPECT_EQ(LowestBitIndex(c.mask), c.index) << std::hex << c.mask;
}

TEST(IsValidTemperatureUnit, OnlyCelsiusFahrenheitKelvinByTheLow16Bits) {
  struct Case {
    uint32_t unit;
    bool valid;
  };
  // The upper 16 bits are ignored: 0x10001 counts as 1 and is valid, 0x10000 counts as 0 and is
  // not. The low half must equal 1, 2 or 8 exactly; 3 fails although it combines two valid values,
  // so this is no bit test.
  const Case cases[] = {
      {0, false}, {1, true},       {2, true},        {3, false},      {4, false},
      {8, true},  {0x8000, false}, {0x10001, true},  {0x10000, false}, {0xFFFF0008, true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidTemperatureUnit(c.unit), c.valid) << c.unit;
}

}  // namespace
