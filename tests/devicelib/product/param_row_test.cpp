// The shared value forms of the parameter rows: every form read and written as a table of
// cases, the access bits, the soundness checks of a table, and that no read or write goes
// past the bytes a block holds.
#include "devicelib/product/param_row.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/byte_text.h"

namespace {

using testsupport::Bytes;
using testsupport::Hex;

constexpr uint16_t kBig = kParamBigEndian;
// The constant is 32 bits wide because the rows it is written through take their input at that
// width.
constexpr uint32_t kValue34 = 0x34;

// Builds a single row that differs from the others only in what a case is about. By default it
// covers the whole byte, can be read and written, and takes its input as 32 bits.
constexpr ParamRow Number(ParamForm form, int32_t length, uint8_t mask = 0xFF,
                          uint16_t access = kParamReadWrite32) {
  return {0, 1, 0, length, mask, form, access};
}

// The value a read gives out, as the bytes of out (8 of them, 0xEE where nothing was written).
std::string ReadOut(const ParamRow& row, const Bytes& place) {
  // Eight bytes are more than the numbers read here need, so the 0xEE left over shows exactly how
  // wide a value the read gave out.
  uint8_t out[8];
  std::memset(out, 0xEE, sizeof out);
  if (!ReadParamValue(row, place, out)) return "refused";
  return Hex(out, sizeof out);
}

// The place's bytes after a write of in.
template <typename T>
std::string Written(const ParamRow& row, Bytes place, T in) {
  // The place is a copy, so a case's own bytes stay unchanged. WriteParamValue sees only an
  // untyped address, so T must be at least as wide as the input width the row's access names.
  if (!WriteParamValue(row, place, &in)) return "refused";
  return Hex(place);
}

TEST(ParamRowTest, NumbersReadTheirBytesOrTheFieldUnderTheMask) {
  struct Case {
    const char* what;
    ParamRow row;
    Bytes place;
    const char* out;
  };
  // A masked field is shifted down to bit 0: 0xA5 & 0xF0 is 0xA0 and reads as 0x0A, and 0x18 of
  // 0xFF gives 3. The form sets how many bytes are given out: two bytes holding 0x1234 read as kU8
  // give just 0x34. Expected bytes are in the order of a little-endian machine, so a big-endian 12
  // 34 appears as 34 12.
  const Case cases[] = {
      {"byte", Number(ParamForm::kU8, 1), {0xA5}, "A5 EE EE EE EE EE EE EE"},
      {"low nibble", Number(ParamForm::kU8, 1, 0x0F), {0xA5}, "05 EE EE EE EE EE EE EE"},
      {"high nibble as u16", Number(ParamForm::kU16, 1, 0xF0), {0xA5}, "0A 00 EE EE EE EE EE EE"},
      {"middle bits as u32", Number(ParamForm::kU32, 1, 0x18), {0xFF}, "03 00 00 00 EE EE EE EE"},
      {"top bit", Number(ParamForm::kU16, 1, 0x80), {0x80}, "01 00 EE EE EE EE EE EE"},
      {"u16 little-endian", Number(ParamForm::kU16, 2), {0x34, 0x12}, "34 12 EE EE EE EE EE EE"},
      {"u16 big-endian", Number(ParamForm::kU16, 2, 0xFF, kParamReadWrite32 | kBig), {0x12, 0x34},
       "34 12 EE EE EE EE EE EE"},
      {"u16 as u32", Number(ParamForm::kU32, 2), {0xFF, 0xFF}, "FF FF 00 00 EE EE EE EE"},
      {"u24", Number(ParamForm::kU32, 3), {0x01, 0x02, 0x03}, "01 02 03 00 EE EE EE EE"},
      {"u24 big-endian", Number(ParamForm::kU32, 3, 0xFF, kParamReadWrite32 | kBig),
       {0x01, 0x02, 0x03}, "03 02 01 00 EE EE EE EE"},
      {"u32", Number(ParamForm::kU32, 4), {0x78, 0x56, 0x34, 0x12}, "78 56 34 12 EE EE EE EE"},
      {"two bytes cut to u8", Number(ParamForm::kU8, 2), {0x34, 0x12}, "34 EE EE EE EE EE EE EE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ReadOut(c.row, c.place), c.out);
  }
}

TEST(ParamRowTest, NumbersWriteOnlyTheirBitsAtTheWidthTheRowTakesThemIn) {
  struct Case {
    const char* what;
    ParamRow row;
    Bytes place;
    uint32_t in;
    const char* after;
  };
  // Masked writes shift the value up and drop what does not fit: 0x3C under 0xF0 leaves C0, which
  // with the old 0x0F gives CF; 7 under 0x18 keeps two bits, 0x18, and joins 0x81 to 0x99. The
  // 0x77 bytes lie just past the place and must survive. For three bytes the top byte of
  // 0xFF010203 is dropped.
  const Case cases[] = {
      {"byte", Number(ParamForm::kU8, 1), {0x00}, 0x1A5, "A5"},
      {"low nibble", Number(ParamForm::kU8, 1, 0x0F), {0xF0}, 0x3C, "FC"},
      {"high nibble", Number(ParamForm::kU16, 1, 0xF0), {0x0F}, 0x3C, "CF"},
      {"middle bits", Number(ParamForm::kU32, 1, 0x18), {0x81}, 0x07, "99"},
      {"u16", Number(ParamForm::kU16, 2), {0, 0, 0x77}, 0xABCD1234, "34 12 77"},
      {"u16 big-endian", Number(ParamForm::kU16, 2, 0xFF, kParamReadWrite32 | kBig), {0, 0},
       0x1234, "12 34"},
      {"u24", Number(ParamForm::kU32, 3), {0, 0, 0, 0x77}, 0xFF010203, "03 02 01 77"},
      {"u32 big-endian", Number(ParamForm::kU32, 4, 0xFF, kParamReadWrite32 | kBig), {0, 0, 0, 0},
       0x01020304, "01 02 03 04"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Written(c.row, c.place, c.in), c.after);
  }
  // A row taken in at 8 or 16 bits reads no more than that of the caller's value.
  EXPECT_EQ(Written(Number(ParamForm::kU16, 2, 0xFF, kParamReadWrite8), {0xEE, 0xEE}, uint8_t{0x7F}),
            "7F 00");
  // The row's form is 32 bits wide, yet only two bytes lie behind the pointer. It is the access
  // bits, not the form, that say how much a write takes from the caller.
  EXPECT_EQ(Written(Number(ParamForm::kU32, 2, 0xFF, kParamReadWrite16), {0, 0}, uint16_t{0xBEEF}),
            "EF BE");
}

TEST(ParamRowTest, SignedNumbersTakeTheSignOfTheirWidth) {
  struct Case {
    const char* what;
    ParamRow row;
    Bytes place;
    int32_t value;
  };
  // The top bit of the field is its sign, wherever the field lies. Under 0x3F, 0xE0 leaves 0x20,
  // whose highest bit is set, so it is -32; 0xDF leaves 0x1F, which is 31. Three big-endian bytes
  // 80 00 00 are 0x800000, sign-extended to -8388608.
  const Case cases[] = {
      {"nibble 7", Number(ParamForm::kI32, 1, 0x0F), {0xF7}, 7},
      {"nibble -8", Number(ParamForm::kI32, 1, 0x0F), {0x08}, -8},
      {"high nibble -1", Number(ParamForm::kI32, 1, 0xF0), {0xF0}, -1},
      {"six bits -32", Number(ParamForm::kI32, 1, 0x3F), {0xE0}, -32},
      {"six bits 31", Number(ParamForm::kI32, 1, 0x3F), {0xDF}, 31},
      {"byte -1", Number(ParamForm::kI32, 1), {0xFF}, -1},
      {"16 bits", Number(ParamForm::kI32, 2, 0xFF, kParamReadWrite32 | kBig), {0x80, 0x00}, -32768},
      {"16 bits positive", Number(ParamForm::kI32, 2), {0xFF, 0x7F}, 32767},
      {"24 bits", Number(ParamForm::kI32, 3, 0xFF, kParamReadWrite32 | kBig), {0x80, 0, 0},
       -8388608},
      {"24 bits -1", Number(ParamForm::kI32, 3), {0xFF, 0xFF, 0xFF}, -1},
      {"32 bits", Number(ParamForm::kI32, 4), {0xFF, 0xFF, 0xFF, 0x7F}, 0x7FFFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t out = 0;
    ASSERT_TRUE(ReadParamValue(c.row, c.place, &out));
    EXPECT_EQ(out, c.value);
    int16_t narrow = 0;
    ParamRow row16 = c.row;
    row16.form = ParamForm::kI16;
    // The same bytes read in the 16-bit form must give the same number wherever it fits. The
    // smallest 24-bit and the largest 32-bit value do not fit and are passed over.
    if (c.value >= INT16_MIN && c.value <= INT16_MAX) {
      ASSERT_TRUE(ReadParamValue(row16, c.place, &narrow));
      EXPECT_EQ(narrow, c.value);
    }
    // Written back, the value gives the same bits in its field and leaves the others.
    Bytes place(c.place.size(), 0x00);
    ParamRow field = c.row;
    // Bits outside the mask start as ones, so a write that cleared them would show. For -8 under
    // 0x0F the byte starts at 0xF0 and must end at 0xF8.
    if (field.mask != 0xFF) place[0] = static_cast<uint8_t>(~field.mask);
    ASSERT_TRUE(WriteParamValue(field, place, &c.value));
    Bytes expected = c.place;
    if (field.mask != 0xFF) {
      // Inverting promotes the mask to int and sets the bits above the byte too; the cast drops
      // them again.
      expected[0] = static_cast<uint8_t>((c.place[0] & field.mask) | ~field.mask);
    }
    EXPECT_EQ(Hex(place), Hex(expected));
  }
}

TEST(ParamRowTest, BitsZoneAndUnitBit) {
  const ParamRow bit = Number(ParamForm::kBit, 1, 0x20);
  const ParamRow inverted = Number(ParamForm::kBit, 1, 0x20, kParamReadWrite32 | kParamBitInverted);
  // The mask names the five value bits, but the form also uses bit 5 as the sign. Changing the
  // mask alone would not describe the whole field.
  const ParamRow zone = Number(ParamForm::kZone, 1, 0x1F, kParamReadWrite16);
  const ParamRow unit = Number(ParamForm::kUnitBit, 1, 0x80);
  struct Read {
    const char* what;
    ParamRow row;
    uint8_t byte;
    const char* out;
  };
  // A zone is its five low bits, less 32 when bit 5 is set: 0x3F gives 31 - 32 = -1, and 0x20
  // gives -32. Bits 6 and 7 play no part, so 0xDF reads as 31. A unit bit reads as 2 when set and
  // 1 when clear, never as 0, and fills two bytes where a plain bit fills four.
  const Read reads[] = {
      {"bit set", bit, 0x20, "01 00 00 00 EE EE EE EE"},
      {"bit clear", bit, 0xDF, "00 00 00 00 EE EE EE EE"},
      {"inverted bit clear", inverted, 0x00, "01 00 00 00 EE EE EE EE"},
      {"inverted bit set", inverted, 0x20, "00 00 00 00 EE EE EE EE"},
      {"zone 31", zone, 0xDF, "1F 00 EE EE EE EE EE EE"},
      {"zone -1", zone, 0x3F, "FF FF EE EE EE EE EE EE"},
      {"zone -32", zone, 0x20, "E0 FF EE EE EE EE EE EE"},
      {"unit bit set", unit, 0x80, "02 00 EE EE EE EE EE EE"},
      {"unit bit clear", unit, 0x7F, "01 00 EE EE EE EE EE EE"},
  };
  for (const Read& r : reads) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(ReadOut(r.row, {r.byte}), r.out);
  }
  struct Write {
    const char* what;
    ParamRow row;
    uint8_t before;
    uint32_t in;
    const char* after;
  };
  // The zone -40 is 0xFFD8 in 16 bits: its low five bits 0x18 and the sign 0x20 make 0x38, which
  // would read back as -8, so the caller has to keep to -32..31. A unit of 3 clears the bit
  // although 3 contains the bit of 2: the value is compared as a whole.
  const Write writes[] = {
      {"any value but 0 sets a bit", bit, 0x00, 2, "20"},
      {"0 clears it alone", bit, 0xFF, 0, "DF"},
      {"1 clears an inverted bit", inverted, 0xFF, 1, "DF"},
      {"0 sets an inverted bit", inverted, 0x00, 0, "20"},
      {"zone -1 keeps bits 6 and 7", zone, 0xC0, 0xFFFF, "FF"},
      {"zone 5", zone, 0x3F, 5, "05"},
      {"zone -40: five bits and the sign", zone, 0x00, static_cast<uint16_t>(-40), "38"},
      {"unit 2 sets", unit, 0x01, 2, "81"},
      {"unit 3 clears", unit, 0xFF, 3, "7F"},
  };
  for (const Write& w : writes) {
    SCOPED_TRACE(w.what);
    // The pointer handed over must lead to a value of the width the row takes in. The zone row
    // takes 16 bits and the others 32, so the type is picked from the row's access bits.
    const bool narrow = (w.row.access & kParamInMask) == kParamIn16;
    EXPECT_EQ(narrow ? Written(w.row, {w.before}, static_cast<uint16_t>(w.in))
                     : Written(w.row, {w.before}, w.in),
              w.after);
  }
}

TEST(ParamRowTest, TenthsAreHeldToWhatTheirBytesHold) {
  // Tenths come in as a double, so their access names no integer input width.
  const ParamRow signed16 = Number(ParamForm::kTenths, 2, 0xFF, kParamReadWrite);
  const ParamRow signed16Big = Number(ParamForm::kTenths, 2, 0xFF, kParamReadWrite | kBig);
  const ParamRow unsigned8 = Number(ParamForm::kUTenths, 1, 0xFF, kParamReadWrite);
  const ParamRow unsigned16 = Number(ParamForm::kUTenths, 2, 0xFF, kParamReadWrite);
  struct Case {
    const char* what;
    ParamRow row;
    double in;
    const char* stored;
    double readBack;
  };
  // Signed tenths round, with halves away from zero: 1.25 becomes 12.5 and is stored as 13.
  // Unsigned tenths are cut: 2.59 becomes 25.9 and is stored as 25. Values beyond the field are
  // held at its limits, so 3276.8, or 32768 tenths, is stored as 32767. The limits have to be
  // applied before the conversion, since turning a NaN or an out-of-range double into an integer
  // is undefined in C++.
  const Case cases[] = {
      {"rounded to the nearest tenth", signed16, 1.25, "0D 00", 1.3},
      {"negative", signed16, -0.1, "FF FF", -0.1},
      {"big-endian", signed16Big, -0.1, "FF FF", -0.1},
      {"held at the top", signed16, 3276.8, "FF 7F", 3276.7},
      {"held at the bottom", signed16, -3276.9, "00 80", -3276.8},
      {"cut, not rounded", unsigned8, 2.59, "19", 2.5},
      {"no sign: 0", unsigned8, -1.0, "00", 0.0},
      {"held at a byte", unsigned8, 25.59, "FF", 25.5},
      {"held at two bytes", unsigned16, 1e9, "FF FF", 6553.5},
      // No number (no reading): the lowest value the field holds.
      {"no number, signed", signed16, std::nan(""), "00 80", -3276.8},
      {"no number, no sign", unsigned16, std::nan(""), "00 00", 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes place(static_cast<size_t>(c.row.length), 0xEE);
    ASSERT_TRUE(WriteParamValue(c.row, place, &c.in));
    EXPECT_EQ(Hex(place), c.stored);
    double out = 0.0;
    ASSERT_TRUE(ReadParamValue(c.row, place, &out));
    // Most tenths have no exact binary form, so the comparison allows the few units of rounding
    // error that EXPECT_DOUBLE_EQ accepts.
    EXPECT_DOUBLE_EQ(out, c.readBack);
  }
}

TEST(ParamRowTest, TextsAreCutToTheirPlaceAndFilledAsTheRowSays) {
  // The six-byte rows differ only in form and flags, so each difference in the results below comes
  // from one of those.
  const ParamRow text = Number(ParamForm::kText, 6, 0xFF, kParamReadWrite);
  const ParamRow trimmed = Number(ParamForm::kText, 6, 0xFF, kParamReadWrite | kParamTrimBlanks);
  const ParamRow padded = Number(ParamForm::kText, 6, 0xFF, kParamReadWrite | kParamPadBlanks);
  const ParamRow zeroed = Number(ParamForm::kText, 6, 0xFF, kParamReadWrite | kParamPadZeros);
  const ParamRow counted = Number(ParamForm::kCountedText, 6, 0xFF, kParamReadWrite);
  const ParamRow countedTrimmed =
      Number(ParamForm::kCountedText, 6, 0xFF, kParamReadWrite | kParamTrimBlanks);
  struct Write {
    const char* what;
    ParamRow row;
    const char* in;
    const char* after;
  };
  // A text that fills its place is stored without a NUL, so whoever reads it has to stop at the
  // row's length. A counted text spends its first byte on the count, which leaves five characters
  // of the six bytes: "abcdefgh" is stored with count 5, the number kept and not the number given.
  // Its unused bytes are blanks even without a padding flag.
  const Write writes[] = {
      {"shorter: a NUL, the rest kept", text, "ab", "61 62 00 EE EE EE"},
      {"exactly the place: no NUL", text, "abcdef", "61 62 63 64 65 66"},
      {"longer: cut", text, "abcdefgh", "61 62 63 64 65 66"},
      {"blank-filled", padded, "ab", "61 62 20 20 20 20"},
      {"zero-filled", zeroed, "ab", "61 62 00 00 00 00"},
      {"counted and blank-filled", counted, "ab", "02 61 62 20 20 20"},
      {"counted, cut to the place", counted, "abcdefgh", "05 61 62 63 64 65"},
      {"counted empty", counted, "", "00 20 20 20 20 20"},
  };
  for (const Write& w : writes) {
    SCOPED_TRACE(w.what);
    // With 0xEE in place beforehand, bytes that the write left alone can be told from those it
    // filled.
    Bytes place(6, 0xEE);
    ASSERT_TRUE(WriteParamValue(w.row, place, w.in));
    EXPECT_EQ(Hex(place), w.after);
  }
  struct Read {
    const char* what;
    ParamRow row;
    Bytes place;
    const char* out;
  };
  // A plain text ends at its first NUL or at the end of the place, and trimming comes after that:
  // in 'a', blank, NUL the blank is last and goes, whatever follows the NUL. A counted text is
  // limited by its count first, so the 'x' bytes are not seen, and a count of 200 is held to the
  // five characters the place has.
  const Read reads[] = {
      {"the whole place", text, {'a', 'b', 'c', 'd', 'e', 'f'}, "abcdef"},
      {"to its NUL", text, {'a', 'b', 0, 'd', 'e', 'f'}, "ab"},
      {"blanks kept", text, {'a', 'b', ' ', ' ', ' ', ' '}, "ab    "},
      {"blanks trimmed", trimmed, {'a', 'b', ' ', ' ', ' ', ' '}, "ab"},
      {"blanks before a NUL trimmed", trimmed, {'a', ' ', 0, 'd', ' ', ' '}, "a"},
      {"counted", counted, {3, 'a', 'b', ' ', 'x', 'x'}, "ab "},
      {"counted, trimmed", countedTrimmed, {3, 'a', 'b', ' ', 'x', 'x'}, "ab"},
      {"a count past the place is cut", counted, {200, 'a', 'b', 'c', 'd', 'e'}, "abcde"},
  };
  for (const Read& r : reads) {
    SCOPED_TRACE(r.what);
    char out[16];
    // Filled with 'Z', the buffer has no NUL of its own, so a read that forgot to end the text
    // would fail the comparison. The output needs one byte more than the characters: seven for a
    // full six-byte place.
    std::memset(out, 'Z', sizeof out);
    ASSERT_TRUE(ReadParamValue(r.row, r.place, out));
    EXPECT_STREQ(out, r.out);
  }
}

TEST(ParamRowTest, ACountedTextOfItsOwnLengthReachesAsFarAsItsCount) {
  // With kParamCounted as its length the row has no fixed size: the place is the count byte plus
  // as many characters as it says.
  const ParamRow open = Number(ParamForm::kCountedText, kParamCounted, 0xFF, kParamRead);
  char out[8] = {};
  ASSERT_TRUE(ReadParamValue(open, Bytes{2, 'h', 'i'}, out));
  EXPECT_STREQ(out, "hi");
  // The count byte is included: 1 + 2 = 3.
  EXPECT_EQ(ParamBytesTaken(open, Bytes{2, 'h', 'i'}), 3u);
  // A count past the bytes held is refused, and so is a place with no count byte.
  std::memset(out, 'Z', sizeof out);
  // A count of 3 needs four bytes and three are held. In a row of fixed length a count that is too
  // large is cut, but here it decides the size of the place, so the read is refused and the output
  // stays untouched.
  EXPECT_FALSE(ReadParamValue(open, Bytes{3, 'h', 'i'}, out));
  EXPECT_EQ(out[0], 'Z');
  EXPECT_FALSE(ReadParamValue(open, Bytes{}, nullptr));
  // It is never written.
  Bytes place{2, 'h', 'i'};
  // This row grants writing, unlike the one above, so the refusal comes from its open length and
  // not from the access bits.
  EXPECT_FALSE(WriteParamValue({0, 1, 0, kParamCounted, 0xFF, ParamForm::kCountedText,
                                kParamReadWrite},
                               place, "ho"));
}

TEST(ParamRowTest, RawBytesAndNoValue) {
  // Raw bytes are copied as they stand, exactly as many as the row's length; the fourth byte of
  // the place below stays 0x55.
  const ParamRow raw = Number(ParamForm::kRaw, 3, 0xFF, kParamReadWrite);
  EXPECT_EQ(ReadOut(raw, {1, 2, 3}), "01 02 03 EE EE EE EE EE");
  const uint8_t in[3] = {9, 8, 7};
  Bytes place{0, 0, 0, 0x55};
  ASSERT_TRUE(WriteParamValue(raw, place, in));
  EXPECT_EQ(Hex(place), "09 08 07 55");

  // A row without a value still succeeds both ways: the read gives nothing out, and the write is
  // accepted through kParamWriteIgnored and changes nothing.
  const ParamRow none = Number(ParamForm::kNone, 2, 0xFF, kParamRead | kParamWriteIgnored);
  EXPECT_EQ(ReadOut(none, {1, 2}), "EE EE EE EE EE EE EE EE");
  EXPECT_EQ(Written(none, {1, 2}, uint32_t{5}), "01 02");
}

TEST(ParamRowTest, APlacePastTheBytesHeldIsRefusedAndNothingIsTouched) {
  // The refusal must not depend on the form, so even the row that carries no value is here. Each
  // length is at least 2, which leaves at least one byte in the shortened block.
  const ParamRow rows[] = {
      Number(ParamForm::kU32, 4),
      Number(ParamForm::kI32, 3),
      Number(ParamForm::kTenths, 2, 0xFF, kParamReadWrite),
      Number(ParamForm::kText, 4, 0xFF, kParamReadWrite),
      Number(ParamForm::kCountedText, 4, 0xFF, kParamReadWrite),
      Number(ParamForm::kRaw, 4, 0xFF, kParamReadWrite),
      Number(ParamForm::kNone, 4, 0xFF, kParamRead | kParamWriteIgnored),
  };
  for (const ParamRow& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.form));
    // The block holds one byte less than the place (a vector of exactly that size lets the
    // address sanitizer see any step past it).
    std::vector<uint8_t> held(static_cast<size_t>(row.length) - 1, 0x11);
    uint8_t out[16];
    std::memset(out, 0xEE, sizeof out);
    EXPECT_FALSE(ReadParamValue(row, held, out));
    // A null value pointer turns the call into a question whether the row could be read from these
    // bytes. It has to give the same refusal as the real read.
    EXPECT_FALSE(ReadParamValue(row, held, nullptr));
    EXPECT_EQ(out[0], 0xEE);
    // The input is longer than what these forms take from it, and the zeros after the letters end
    // it as a text, so the write can fail only because of the place.
    const uint8_t in[16] = {'x', 'y', 'z', 'w', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_FALSE(WriteParamValue(row, held, in));
    EXPECT_FALSE(WriteParamValue(row, held, nullptr));
    EXPECT_EQ(Hex(held), Hex(Bytes(held.size(), 0x11)));
    // One more byte and the place is held.
    held.push_back(0x11);
    // With the last byte present the same check succeeds, which puts the limit exactly at the
    // row's length. No value is passed, so no output is needed.
    EXPECT_TRUE(ReadParamValue(row, held, nullptr));
    EXPECT_TRUE(WriteParamValue(row, held, nullptr));
  }
}

TEST(ParamRowTest, AccessDecidesWhichWaysAValueGoes) {
  const Bytes place{0x12};
  struct Case {
    const char* what;
    uint16_t access;
    bool read;
    bool write;
    const char* after;
  };
  // An input width alone grants nothing; reading and writing each need their own bit. With
  // kParamWriteIgnored a write reports success although the byte stays 0x12, so a true result does
  // not prove that the value was stored.
  const Case cases[] = {
      {"both ways", kParamReadWrite32, true, true, "34"},
      {"read only", kParamRead | kParamIn32, true, false, "12"},
      {"write only", kParamWrite | kParamIn32, false, true, "34"},
      {"a write taken, nothing changed", kParamRead | kParamWriteIgnored | kParamIn32, true, true,
       "12"},
      {"neither", 0, false, false, "12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ParamRow row = Number(ParamForm::kU8, 1, 0xFF, c.access);
    uint8_t out = 0;
    EXPECT_EQ(ReadParamValue(row, place, &out), c.read);
    // A refused read leaves the caller's variable as it was, here 0.
    EXPECT_EQ(out, c.read ? 0x12 : 0);
    Bytes written = place;
    EXPECT_EQ(WriteParamValue(row, written, &kValue34), c.write);
    EXPECT_EQ(Hex(written), c.after);
  }
}

TEST(ParamRowTest, ATypesOwnFormIsLeftToItsModel) {
  const ParamRow own = {0, 1, 0, 2, 0xFF, OwnParamForm(3), kParamReadWrite};
  // Own forms are numbered from 0 and kept apart from the shared ones: the first own form is
  // recognised as such, and kRaw is not taken for one.
  static_assert(IsOwnParamForm(OwnParamForm(0)) && !IsOwnParamForm(ParamForm::kRaw));
  Bytes place{1, 2};
  uint8_t out[2] = {};
  // Held and readable: a check says so, a value is the model's to give.
  EXPECT_TRUE(ReadParamValue(own, place, nullptr));
  // The check with a null pointer succeeds and the call with a value fails. A model therefore has
  // to handle its own forms itself and must not take this false for a place that is not held.
  EXPECT_FALSE(ReadParamValue(own, place, out));
  EXPECT_TRUE(WriteParamValue(own, place, nullptr));
  // The buffer serves as input here. The shared code cannot interpret the form, so it refuses and
  // leaves the place as it was.
  EXPECT_FALSE(WriteParamValue(own, place, out));
  EXPECT_EQ(Hex(place), "01 02");
}

// The soundness of a table is known when it compiles.
constexpr ParamRow kSoundRows[] = {
    {0, 1, 0, 1, 0x0F, ParamForm::kU8, kParamReadWrite8},
    {1, 1, 1, 2, 0xFF, ParamForm::kTenths, kParamReadWrite},
    {2, 1, 3, 0, 0xFF, ParamForm::kNone, 0},
    {3, 1, 3, 1, 0x01, ParamForm::kBit, kParamReadWrite32 | kParamBitInverted},
    {4, 1, 4, 8, 0xFF, ParamForm::kText, kParamReadWrite | kParamTrimBlanks},
    {5, 1, 4, 8, 0xFF, OwnParamForm(0), kParamReadWrite | kParamIn32},
};
// The rows count up from 0. The table also shows what is allowed: a row of length 0 with no
// access, two rows with the same position and length in different forms, and an own form that
// names an input width.
static_assert(ParamRowsAreSound(kSoundRows));
// The single row is numbered 1 where a table has to begin with 0, so a row's number must match its
// index.
constexpr ParamRow kOutOfOrder[] = {{1, 1, 0, 1, 0xFF, ParamForm::kU8, kParamReadWrite8}};
static_assert(!ParamRowsAreSound(kOutOfOrder));
// The rows state the limits by breaking them: a partial mask goes with one byte only, a number has
// at most four bytes, a writable number names its input width while raw bytes must not, and a
// counted text needs at least two bytes, one for the count and one for a character.
constexpr ParamRow kUnsound[] = {
    {0, 1, 0, 2, 0x0F, ParamForm::kU16, kParamReadWrite16},             // a mask on two bytes
    {0, 1, 0, 2, 0xFF, ParamForm::kBit, kParamReadWrite32},             // a bit of two bytes
    {0, 1, 0, 5, 0xFF, ParamForm::kU32, kParamReadWrite32},             // five bytes of number
    {0, 1, 0, 1, 0x00, ParamForm::kU8, kParamReadWrite8},               // an empty mask
    {0, 1, 0, 1, 0xFF, ParamForm::kU8, kParamReadWrite},                // written at no width
    {0, 1, 0, 4, 0xFF, ParamForm::kRaw, kParamReadWrite32},             // bytes as a number
    {0, 1, 0, 1, 0xFF, ParamForm::kU8, kParamReadWrite8 | kParamTrimBlanks},  // a trimmed number
    {0, 1, 0, 1, 0xFF, ParamForm::kU8, kParamReadWrite8 | kParamBitInverted},  // inverted number
    {0, 1, 0, 1, 0xFF, ParamForm::kCountedText, kParamReadWrite},       // no room for a character
};
// The rows are checked one at a time because a check of the whole table would fail as soon as a
// single row was unsound and would hide a row wrongly accepted.
constexpr bool NoneIsSound() {
  for (const ParamRow& row : kUnsound) {
    if (ParamRowIsSound(row)) return false;
  }
  return true;
}
// Evaluated by the compiler, so a soundness check that accepts one of these rows stops the build
// instead of failing a test run.
static_assert(NoneIsSound());

}  // namespace
