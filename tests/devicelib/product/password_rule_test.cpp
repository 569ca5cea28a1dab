/*
 * Pins down which texts a device keeps as a password exactly as typed, and how digit passwords are
 * packed into bytes and read back. Four sample rules vary length, character set and blank
 * handling, and the first table runs texts through them. Packing puts two digits in a byte and
 * marks an early end with the nibble F, and unpacking stops at that mark. The last test joins both
 * directions, so the two tables and the round trip have to change together if the packed form
 * changes.
 */
#include "devicelib/product/password_rule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "tests/support/byte_text.h"

namespace {

using testsupport::Bytes;
using testsupport::Hex;

// Two bytes give four nibbles, exactly enough for the longest text. A full password therefore has
// no end mark.
constexpr PasswordRule kFourDigits{
    .longest = 4, .chars = PasswordChars::kDigits, .digitBytes = 2};
constexpr PasswordRule kEightWithoutFinalBlank{.longest = 8, .keepsTrailingBlank = false};
constexpr PasswordRule kTwentyWithoutControl{.longest = 20, .chars = PasswordChars::kNoControl};
// The minimum of four applies only once something is typed: the empty text is still kept, while
// "AB" is refused.
constexpr PasswordRule kFourOfADescription{
    .longest = 4, .shortest = 4, .chars = PasswordChars::kDescription};

TEST(PasswordRuleTest, WhatADeviceKeepsAsItWasTyped) {
  struct Case {
    const char* name;
    const PasswordRule& rule;
    std::string text;
    bool kept;
  };
  // Some literals are split because a hex escape swallows every hex digit after it: "\xDF" "e"
  // written as one piece would become a single oversized escape.
  const Case cases[] = {
      {"four digits", kFourDigits, "0189", true},
      {"fewer digits", kFourDigits, "7", true},
      {"no digit", kFourDigits, "", true},
      {"a fifth digit", kFourDigits, "12345", false},
      {"a letter", kFourDigits, "12a4", false},
      {"a blank between digits", kFourDigits, "1 2", false},
      {"eight of any bytes", kEightWithoutFinalBlank, "\x01 b\xFF~ cd", true},
      {"nine", kEightWithoutFinalBlank, "abcdefghi", false},
      {"a final blank", kEightWithoutFinalBlank, "abc ", false},
      {"a leading blank", kEightWithoutFinalBlank, " abc", true},
      {"twenty", kTwentyWithoutControl, "ABCDEFGHIJ0123456789", true},
      {"twenty-one", kTwentyWithoutControl, "ABCDEFGHIJ0123456789K", false},
      {"blanks and eight-bit characters", kTwentyWithoutControl, "Gr\xFC\xDF" "e 1 ", true},
      {"a tab", kTwentyWithoutControl, "ab\tcd", false},
      {"a delete", kTwentyWithoutControl, "ab\x7F", false},
      {"four of a description", kFourOfADescription, "A b\x7F", true},
      {"line and form feed", kFourOfADescription, "\n\fAB", true},
      {"nothing", kFourOfADescription, "", true},
      {"fewer than four", kFourOfADescription, "AB", false},
      {"more than four", kFourOfADescription, "ABCDE", false},
      {"an eight-bit character", kFourOfADescription, "\xC4" "B12", false},
      {"a control character", kFourOfADescription, "A\x01" "BC", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsPasswordKept(c.rule, c.text.data(), c.text.size()), c.kept) << c.name;
  }
  // No text is the empty text; a length without a text is none the device keeps.
  EXPECT_TRUE(IsPasswordKept(kFourDigits, nullptr, 0));
  EXPECT_FALSE(IsPasswordKept(kEightWithoutFinalBlank, nullptr, 3));
}

TEST(PasswordRuleTest, DigitsArePackedTwoAByteUpToTheEndOfTheText) {
  struct Case {
    const char* text;
    bool packed;
    Bytes bytes;  // from AA AA
  };
  // The byte in which the text ends is filled up with F and later bytes keep their AA: "1" gives
  // 1F AA, "12" gives 12 FF. A fifth digit is dropped without failing, but a character that is no
  // digit fails before anything is written, even after good digits.
  const Case cases[] = {
      {"1234", true, {0x12, 0x34}},  {"123", true, {0x12, 0x3F}}, {"12", true, {0x12, 0xFF}},
      {"1", true, {0x1F, 0xAA}},     {"", true, {0xFF, 0xAA}},    {nullptr, true, {0xFF, 0xAA}},
      {"12345", true, {0x12, 0x34}}, {"12a4", false, {0xAA, 0xAA}}, {"9 ", false, {0xAA, 0xAA}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text != nullptr ? c.text : "(null)");
    Bytes bytes = {0xAA, 0xAA};
    EXPECT_EQ(PackDigitPassword(kFourDigits, c.text, bytes.data()), c.packed);
    EXPECT_EQ(Hex(bytes), Hex(c.bytes));
  }
}

TEST(PasswordRuleTest, PackedDigitsReadBackUpToTheirEnd) {
  struct Case {
    Bytes bytes;
    bool digits;
    const char* text;
  };
  const Case cases[] = {
      {{0x12, 0x34}, true, "1234"}, {{0x12, 0x3F}, true, "123"}, {{0x12, 0xF0}, true, "12"},
      {{0x1F, 0x00}, true, "1"},    {{0xFF, 0x12}, true, ""},    {{0xF3, 0x12}, true, ""},
      // A damaged first digit before the end still reads as itself.
      {{0xAF, 0x12}, true, "A"},
      {{0x1A, 0x00}, false, ""},    {{0x12, 0xA3}, false, ""},   {{0xC4, 0x56}, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Hex(c.bytes));
    char text[5];
    // The filler shows that a terminator is written even when unpacking fails, since those rows
    // expect an empty text.
    std::fill(std::begin(text), std::end(text), '#');
    EXPECT_EQ(UnpackDigitPassword(kFourDigits, c.bytes.data(), text), c.digits);
    EXPECT_STREQ(text, c.text);
  }
}

TEST(PasswordRuleTest, EveryTextOfDigitsReadsBackAsItWasStored) {
  for (const char* text : {"", "0", "42", "907", "2580", "0000", "9999"}) {
    // For "0" the second byte stays 5A, so reading back must stop at the F in 0F.
    uint8_t bytes[2] = {0x5A, 0x5A};
    ASSERT_TRUE(PackDigitPassword(kFourDigits, text, bytes));
    char back[5] = {};
    ASSERT_TRUE(UnpackDigitPassword(kFourDigits, bytes, back)) << text;
    EXPECT_STREQ(back, text);
  }
}

}  // namespace
