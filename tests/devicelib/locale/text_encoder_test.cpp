// The encoder against the conversion it stands for: the platform's converter over the
// whole text, then ICU's NFD over the whole result.
#include "devicelib/locale/text_encoder.h"

#include <gtest/gtest.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/text_codec.h"

namespace {

std::string Reference(unsigned codePage, std::string_view text) {
  const bool ascii = std::all_of(text.begin(), text.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  std::u16string wide;
  if (ascii) {
    wide.assign(text.begin(), text.end());
  } else {
    std::optional<std::u16string> converted = plat::CodePageToUtf16(codePage, text);
    if (!converted) return {};
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    const icu::UnicodeString source(false, converted->data(), static_cast<int32_t>(converted->size()));
    const icu::UnicodeString split = nfd->normalize(source, status);
    EXPECT_TRUE(U_SUCCESS(status));
    wide.assign(split.getBuffer(), static_cast<size_t>(split.length()));
  }
  const std::vector<uint8_t> bytes = plat::Utf16ToLeBytes(wide);
  return std::string(bytes.begin(), bytes.end());
}

std::string Encoded(unsigned codePage, std::string_view text) {
  CTextEncoder encoder(codePage, true);
  encoder.Append(text);
  return encoder.Buffer();
}

constexpr unsigned kReportCodePages[] = {1250, 1252, 932};

TEST(TextEncoderTest, EveryCharacterAndPairOfTheReportCodePages) {
  for (const unsigned codePage : kReportCodePages) {
    SCOPED_TRACE(codePage);
    for (int b = 0; b < 256; ++b) {
      const std::string one(1, static_cast<char>(b));
      ASSERT_EQ(Encoded(codePage, one), Reference(codePage, one)) << b;
      for (int t = 0; t < 256; ++t) {
        const std::string two = one + static_cast<char>(t);
        ASSERT_EQ(Encoded(codePage, two), Reference(codePage, two)) << b << " " << t;
      }
    }
  }
}

// Texts of lead bytes, trail bytes, bytes that are no character and ASCII, in any order:
// a lead byte at the end of a text or before a byte that cannot follow it.
TEST(TextEncoderTest, RandomTextsOfTheReportCodePages) {
  std::mt19937 random(932);
  const uint8_t kinds[] = {0x20, 0x41, 0x5C, 0x7E, 0x80, 0x81, 0x9F, 0xA0, 0xA5, 0xB3,
                           0xDF, 0xE0, 0xE9, 0xEF, 0xFC, 0xFD, 0xFF, 0x40, 0x7F, 0x8A};
  std::uniform_int_distribution<int> pick(0, static_cast<int>(std::size(kinds)) * 2 - 1);
  std::uniform_int_distribution<int> any(0, 255);
  std::uniform_int_distribution<int> length(1, 40);
  for (const unsigned codePage : kReportCodePages) {
    SCOPED_TRACE(codePage);
    for (int i = 0; i < 3000; ++i) {
      std::string text;
      for (int n = length(random); n > 0; --n) {
        const int k = pick(random);
        text += static_cast<char>(k < static_cast<int>(std::size(kinds)) ? kinds[k] : any(random));
      }
      ASSERT_EQ(Encoded(codePage, text), Reference(codePage, text)) << i;
    }
  }
}

// Each text is converted on its own: a lead byte at the end of one text does not take the
// first byte of the next.
TEST(TextEncoderTest, TextsAreConvertedOneByOne) {
  const std::string lead = "\x93\xFA\x96";  // a character and a lead byte alone
  const std::string next = "\x7B";
  CTextEncoder encoder(932, true);
  encoder.Append(lead);
  encoder.Append(next);
  EXPECT_EQ(encoder.Buffer(), Reference(932, lead) + Reference(932, next));
  EXPECT_NE(encoder.Buffer(), Reference(932, lead + next));
}

// A code page without a table, whose converter joins base and combining characters:
// the text is converted as a whole.
TEST(TextEncoderTest, OtherCodePagesConvertWholeTexts) {
  if (!plat::IsCodePageSupported(1258)) GTEST_SKIP() << "no converter for code page 1258";
  // "a", combining acute (230), combining dot below (220), "e", combining grave.
  const std::string text = "a\xEC\xF2" "e\xCC";
  EXPECT_EQ(Encoded(1258, text), Reference(1258, text));
  EXPECT_EQ(Encoded(1258, text), std::string("a\0\x23\x03\x01\x03" "e\0\x00\x03", 10));
}

TEST(TextEncoderTest, CodePageOutputAndUnknownCodePages) {
  CTextEncoder plain(932, false);
  plain.Append("\x93\xFA\x96");
  plain.AppendRepeated(' ', 3);
  plain.AppendBytes("\xFF\xFE", 2);
  EXPECT_EQ(plain.Buffer(), "\x93\xFA\x96   \xFF\xFE");

  CTextEncoder wide(1252, true);
  wide.AppendBytes("\xFF\xFE", 2);
  wide.AppendRepeated('-', 2);
  wide.Append("\xE9");
  EXPECT_EQ(wide.Buffer(), std::string("\xFF\xFE-\0-\0e\0\x01\x03", 10));

  // A code page without a converter: its ASCII texts only.
  CTextEncoder unknown(65001 + 7, true);
  unknown.Append("ok");
  unknown.Append("\xE9");
  EXPECT_EQ(unknown.Buffer(), std::string("o\0k\0", 4));
}

}  // namespace
