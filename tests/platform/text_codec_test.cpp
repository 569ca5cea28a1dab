/*
 * Checks conversions between UTF-8, UTF-16 and numbered code pages against tables of exact bytes.
 * The code page rows run twice, once straight from or to UTF-8 and once through UTF-16, and both
 * routes must agree. Further tables hold input that cannot be converted, where the substitute
 * depends on the direction: '?' going into a code page, U+FFFD coming out into Unicode. The last
 * tests cover unknown code pages, several threads at once and fixed-size little-endian fields.
 */
#include "platform/text_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace plat {
namespace {

std::string Hex(std::string_view bytes) {
  std::string out;
  char buf[4];
  for (const char c : bytes) {
    // Without the cast a signed char such as 0xE9 would widen to FFFFFFE9, and the four-byte
    // buffer would cut that to "FFF".
    std::snprintf(buf, sizeof buf, "%02X ", static_cast<uint8_t>(c));
    out += buf;
  }
  return out;
}

std::string Hex16(std::u16string_view text) {
  std::string out;
  char buf[8];
  for (const char16_t u : text) {
    std::snprintf(buf, sizeof buf, "%04X ", static_cast<unsigned>(u));
    out += buf;
  }
  return out;
}

TEST(TextCodecTest, CodePagesRoundTripTheirCharacters) {
  struct Case {
    unsigned codePage;
    std::string utf8;
    std::string bytes;
  };
  // A hex escape takes in every hex digit after it, so "\x80" and "5" are separate literals. The
  // row with a NUL gives its length, 3, because a string built from a plain literal would end at
  // "a".
  const Case cases[] = {
      {1252, "caf\u00E9 \u20AC5", "caf\xE9 \x80" "5"},
      {0, "\u00E9\u20AC\u00FC\u00DF", "\xE9\x80\xFC\xDF"},  // the system code page is 1252
      {1250, "\u0151\u0141\u010D\u20AC\u00E9", "\xF5\xA3\xE8\x80\xE9"},
      {932, "\u30AB\u30CA\u3042", "\x83\x4A\x83\x69\x82\xA0"},  // katakana, hiragana
      {932, "\u65E5\u672C 1\uFF71", "\x93\xFA\x96\x7B 1\xB1"},  // kanji, half-width kana
      {932, std::string("a\0b", 3), std::string("a\0b", 3)},   // NUL is a character
      {1252, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.codePage) + ": " + c.utf8);
    EXPECT_TRUE(IsCodePageSupported(c.codePage));
    const std::optional<std::string> bytes = Utf8ToCodePage(c.codePage, c.utf8);
    // Stops the test before an empty optional is dereferenced on the next line.
    ASSERT_TRUE(bytes);
    EXPECT_EQ(Hex(*bytes), Hex(c.bytes));
    EXPECT_EQ(CodePageToUtf8(c.codePage, c.bytes), c.utf8);

    const std::u16string utf16 = Utf8ToUtf16(c.utf8);
    EXPECT_EQ(CodePageToUtf16(c.codePage, c.bytes), utf16);
    const std::optional<std::string> fromUtf16 = Utf16ToCodePage(c.codePage, utf16);
    ASSERT_TRUE(fromUtf16);
    EXPECT_EQ(Hex(*fromUtf16), Hex(c.bytes));
  }
}

TEST(TextCodecTest, UnmappableCharactersBecomeOneQuestionMarkEach) {
  struct Case {
    unsigned codePage;
    std::string utf8;
    std::string bytes;
  };
  // The count of '?' follows characters, not bytes or units: U+1F600 is four bytes in UTF-8 and
  // two units in UTF-16, yet gives one. U+0151 exists in 1250 but not in 1252, and U+00F1 the
  // other way round.
  const Case cases[] = {
      {1252, "x\u0151y", "x?y"},
      {1252, "\u65E5\u672C", "??"},
      {1252, "a\U0001F600b", "a?b"},  // one character outside the BMP, one '?'
      {1250, "\u00F1a", "?a"},
      {932, "\u00E9\u30AB", "?\x83\x4A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.codePage) + ": " + c.utf8);
    EXPECT_EQ(Utf8ToCodePage(c.codePage, c.utf8), c.bytes);
    EXPECT_EQ(Utf16ToCodePage(c.codePage, Utf8ToUtf16(c.utf8)), c.bytes);
  }
}

TEST(TextCodecTest, InvalidCodePageBytesBecomeReplacementCharacters) {
  struct Case {
    unsigned codePage;
    std::string bytes;
    std::u16string text;
  };
  // In the second row the space cannot be a trail byte, so it must survive as a space and not
  // vanish into the broken character.
  const Case cases[] = {
      {932, "\x82", u"\uFFFD"},                      // lead byte cut off at the end
      {932, "a\x82 b", u"a\uFFFD b"},                // lead byte without its trail byte
      {932, "\x83\x4A\x82", u"\u30AB\uFFFD"},
      {1252, "a\x81z", u"a\uFFFDz"},                 // a byte 1252 leaves undefined
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.codePage) + ": " + Hex(c.bytes));
    const std::optional<std::u16string> text = CodePageToUtf16(c.codePage, c.bytes);
    ASSERT_TRUE(text);
    EXPECT_EQ(Hex16(*text), Hex16(c.text));
    EXPECT_EQ(CodePageToUtf8(c.codePage, c.bytes), Utf16ToUtf8(c.text));
  }
}

TEST(TextCodecTest, InvalidUtf8BecomesReplacementCharacters) {
  struct Case {
    std::string utf8;
    std::u16string text;
  };
  // A correct but unfinished start counts as one error: E2 82 gives one U+FFFD. Where the second
  // byte is already impossible, each byte counts alone: after ED only 80 to 9F may follow, so ED
  // A0 80 gives three.
  const Case cases[] = {
      {"\xC3", u"\uFFFD"},                              // cut off
      {"a\xE2\x82" "b", u"a\uFFFDb"},                   // one for the whole cut-off sequence
      {"\xC0\xAF", u"\uFFFD\uFFFD"},                    // overlong
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},          // encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xFF\x80x", u"\uFFFD\uFFFDx"},
      {"\xF0\x9F\x98\x80", u"\xD83D\xDE00"},            // valid: U+1F600
      {"\xE2\x82\xAC", u"\u20AC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Hex(c.utf8));
    EXPECT_EQ(Hex16(Utf8ToUtf16(c.utf8)), Hex16(c.text));
  }
  // Into a code page the replacement itself is unmappable.
  EXPECT_EQ(Utf8ToCodePage(1252, "a\xC3" "b\xFF"), "a?b?");
}

TEST(TextCodecTest, Utf16SurrogatePairs) {
  struct Case {
    std::u16string text;
    std::string utf8;
  };
  // U+1F600 less 0x10000 is 0xF600; its upper ten bits, 0x3D, give D83D and its lower ten, 0x200,
  // give DE00. A half without its partner becomes EF BF BD, which is U+FFFD, and the unit after it
  // is kept.
  const Case cases[] = {
      {u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
      {u"a\xD800\xDC00z", "a\xF0\x90\x80\x80z"},       // U+10000
      {u"\xDBFF\xDFFF", "\xF4\x8F\xBF\xBF"},           // U+10FFFF
      {u"\xD83D", "\xEF\xBF\xBD"},                     // high half alone at the end
      {u"\xD83Dx", "\xEF\xBF\xBDx"},                   // high half before a non-low unit
      {u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD"},   // halves in the wrong order
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Hex16(c.text));
    EXPECT_EQ(Hex(Utf16ToUtf8(c.text)), Hex(c.utf8));
  }
  const std::u16string pair = u"\xD83D\xDE00";
  EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(pair)), pair);
}

TEST(TextCodecTest, UnknownCodePageIsAnError) {
  // An unknown code page gives an empty optional, unlike bad characters, which are replaced and
  // still give a result.
  EXPECT_FALSE(IsCodePageSupported(4242));
  EXPECT_FALSE(Utf8ToCodePage(4242, "a"));
  EXPECT_FALSE(CodePageToUtf8(4242, "a"));
  EXPECT_FALSE(Utf16ToCodePage(4242, u"a"));
  EXPECT_FALSE(CodePageToUtf16(4242, "a"));
}

TEST(TextCodecTest, ThreadsConvertAtTheSameTime) {
  std::vector<std::thread> threads;
  // One counter per thread, and the vector keeps its size while they run, so no lock is needed.
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < 500; ++i) {
        // The input ends in a lone lead byte, so state left over from one call would spoil the
        // next. Odd threads use 1250 and even ones 1252, where U+0151 gives F5 and '?', so a
        // mix-up between threads shows.
        if (CodePageToUtf8(932, "\x83\x4A\x82") != "\u30AB\uFFFD" ||
            Utf8ToCodePage(t % 2 ? 1250 : 1252, "\u00E9\u0151") != (t % 2 ? "\xE9\xF5" : "\xE9?")) {
          ++failures[t];
        }
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
}

TEST(TextCodecTest, LittleEndianFields) {
  const std::u16string text = u"A\u20AC\xD83D\xDE00";
  const std::vector<uint8_t> bytes = Utf16ToLeBytes(text);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0x41, 0x00, 0xAC, 0x20, 0x3D, 0xD8, 0x00, 0xDE}));
  EXPECT_EQ(Utf16FromLeBytes(bytes.data(), bytes.size()), text);

  // Reading stops at NUL and ignores an odd last byte.
  const uint8_t raw[] = {'h', 0, 'i', 0, 0, 0, 'x', 0};
  EXPECT_EQ(Utf16FromLeBytes(raw, sizeof raw), u"hi");
  EXPECT_EQ(Utf16FromLeBytes(raw, 3), u"h");
  // A null pointer reads as empty text even with a length of 8.
  EXPECT_EQ(Utf16FromLeBytes(nullptr, 8), u"");

  struct Case {
    std::u16string text;
    std::u16string stored;  // what the 4-unit field holds before its NUL
  };
  // One of the four units is kept for the NUL, leaving three for text. "ab" plus a surrogate pair
  // needs four, and storing half the pair would leave a lone surrogate, so the whole pair is
  // dropped.
  const Case cases[] = {
      {u"abc", u"abc"},
      {u"abcdef", u"abc"},
      {u"", u""},
      {u"ab\xD83D\xDE00", u"ab"},        // the pair does not fit whole
      {u"a\xD83D\xDE00z", u"a\xD83D\xDE00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Hex16(c.text));
    std::vector<uint8_t> field(10, 0xEE);  // 4 units and two guard bytes
    WriteUtf16LeField(field.data(), 4, c.text);
    EXPECT_EQ(Utf16FromLeBytes(field.data(), 8), c.stored);
    // The rest of the field must be zero, not only one NUL: for "ab" these are bytes 4 to 7, which
    // held 0xEE before.
    for (size_t i = 2 * c.stored.size(); i < 8; ++i) EXPECT_EQ(field[i], 0) << i;
    EXPECT_EQ(field[8], 0xEE);
    EXPECT_EQ(field[9], 0xEE);
  }
}

}  // namespace
}  // namespace plat
