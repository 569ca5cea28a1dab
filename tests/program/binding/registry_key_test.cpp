/*
 * Checks the program's registry wrapper against raw registry keys: a raw key plants a value for
 * the wrapper to read, or looks up what the wrapper has written. Where a section lives depends on
 * a company name shared by the whole process, so the fixture resets the registry before each test
 * and restores the name afterwards. Opening for writing creates a section, opening for reading
 * does not, and a read that finds nothing usable gives the caller's default.
 */
#include "program/binding/registry_key.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/program/binding/binding_test_support.h"

namespace {

class RegistryKeyTest : public ::testing::Test {
 protected:
  void SetUp() override { bindtest::ResetProgramRegistry(); }
  void TearDown() override { fw::SetProfileCompanyName("Ombrelo"); }
};

TEST_F(RegistryKeyTest, WithoutCompanyNothingOpensReadsGiveDefaultsWritesFail) {
  // Stored while the company name is still set, so that the 99 read below comes from the closed
  // key and not from a missing value.
  bindtest::SettingsKey().SetDWord("Value", 7);
  fw::SetProfileCompanyName("");
  CRegistryKey key("Settings", CRegistryKey::kWriteAccess);
  EXPECT_FALSE(key.IsOpen());
  EXPECT_EQ(key.ReadDword("Value", 99u), 99u);
  char text[16];
  // A default counts without its terminator, so "dflt" gives 4; a stored text counts with it.
  EXPECT_EQ(key.ReadString("Value", text, sizeof text, "dflt"), 4);
  EXPECT_STREQ(text, "dflt");
  EXPECT_EQ(key.WriteDword("Value", 1), 0);
  EXPECT_EQ(key.WriteString("Text", "x"), 0);
}

TEST_F(RegistryKeyTest, SettingsLiveUnderTheFixedProgramKeyWhateverTheTitle) {
  {
    CRegistryKey key("Settings", CRegistryKey::kWriteAccess);
    ASSERT_TRUE(key.IsOpen());
    EXPECT_EQ(key.WriteDword("Answer", 42), 1);
  }
  plat::RegistryKey raw;
  ASSERT_EQ(plat::RegistryKey::Open(plat::RegHive::CurrentUser, "Software\\Ombrelo\\Velmora\\Settings", raw),
            plat::RegStatus::Ok);
  uint32_t value = 0;
  EXPECT_EQ(raw.QueryDWord("Answer", value), plat::RegStatus::Ok);
  EXPECT_EQ(value, 42u);
}

TEST_F(RegistryKeyTest, ReadingAMissingSectionCreatesNothingWritingCreatesItsParents) {
  CRegistryKey reader("Shelf Life\\Max Days", CRegistryKey::kReadAccess);
  EXPECT_FALSE(reader.IsOpen());
  plat::RegistryKey raw;
  // Even the topmost key of the path is absent, so the failed read left no parent behind.
  EXPECT_EQ(plat::RegistryKey::Open(plat::RegHive::CurrentUser, "Software\\Ombrelo", raw),
            plat::RegStatus::NotFound);

  CRegistryKey writer("Shelf Life\\Max Days", CRegistryKey::kWriteAccess);
  EXPECT_TRUE(writer.IsOpen());
  EXPECT_EQ(writer.Section(), "Shelf Life\\Max Days");
  EXPECT_EQ(plat::RegistryKey::Open(plat::RegHive::CurrentUser,
                                    "Software\\Ombrelo\\Velmora\\Shelf Life\\Max Days", raw),
            plat::RegStatus::Ok);
}

// Only the exact opposite of the default changes the answer: "yes" when the default is 0, "no"
// when it is 1. Any other text, another case or a missing value gives the default. The whole text
// is compared, so a text that merely begins with "no" does not count.
TEST_F(RegistryKeyTest, YesNoTextsCompareExactly) {
  struct Case {
    const char* stored;  // null: missing
    int defaultValue;
    int expected;
  } cases[] = {
      {"yes", 0, 1}, {"Yes", 0, 0}, {"YES", 0, 0}, {"no", 0, 0}, {nullptr, 0, 0},
      {"no", 1, 0},  {"No", 1, 1},  {"Yes", 1, 1}, {"maybe", 1, 1}, {nullptr, 1, 1},
      {"no longer than seven", 1, 1},
  };
  for (const Case& c : cases) {
    plat::RegistryKey raw = bindtest::SettingsKey();
    // Removes the text of the row before, without which the rows for a missing value would read
    // it.
    raw.DeleteValue("Flag");
    if (c.stored != nullptr) raw.SetString("Flag", c.stored);
    CRegistryKey key("Settings", CRegistryKey::kReadAccess);
    EXPECT_EQ(key.ReadYesNo("Flag", c.defaultValue), c.expected)
        << (c.stored ? c.stored : "(missing)") << " default " << c.defaultValue;
  }
}

TEST_F(RegistryKeyTest, ValueBytesAreTakenAsTheyAre) {
  plat::RegistryKey raw = bindtest::SettingsKey();
  raw.SetString("Three", "abc");    // four bytes with the terminator
  raw.SetString("Four", "abcd");    // five bytes
  raw.SetDWord("Number", 0x01020304);
  raw.SetString("Long", "0123456789");
  raw.SetString("Empty", "");                 // just the terminator
  raw.SetBinary("Nothing", nullptr, 0);        // no bytes at all
  CRegistryKey key("Settings", CRegistryKey::kReadAccess);

  // The size decides and not the stored type. The bytes 61 62 63 00, read with the lowest first,
  // make 0x00636261; the five bytes of "abcd" are refused and the default is returned.
  EXPECT_EQ(key.ReadDword("Three", 5u), 0x00636261u);
  EXPECT_EQ(key.ReadDword("Four", 5u), 5u);
  EXPECT_EQ(key.ReadDword("Number", 5u), 0x01020304u);
  EXPECT_EQ(key.ReadDword("Missing", 5u), 5u);

  char text[8];
  EXPECT_EQ(key.ReadString("Three", text, sizeof text, "d"), 4);  // the terminator counts
  EXPECT_STREQ(text, "abc");
  EXPECT_EQ(key.ReadString("Long", text, sizeof text, "dflt"), 4);  // does not fit: the default
  EXPECT_STREQ(text, "dflt");
  // The default is cut as well: seven characters and the terminator fill the eight bytes.
  EXPECT_EQ(key.ReadString("Long", text, sizeof text, "a default too long"), 7);
  EXPECT_STREQ(text, "a defau");
  EXPECT_EQ(key.ReadString("Empty", text, sizeof text, "dflt"), 1);
  EXPECT_STREQ(text, "");
  // A value that exists without any bytes reads as an empty text and not as the default. It
  // returns 0, where a stored empty text returns 1 for its terminator.
  EXPECT_EQ(key.ReadString("Nothing", text, sizeof text, "dflt"), 0);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(key.ReadString("Missing", text, sizeof text, nullptr), 0);
  EXPECT_STREQ(text, "");
}

TEST_F(RegistryKeyTest, AValueWithoutTerminatorThatFillsTheBufferIsNeverLeftUnterminated) {
  plat::RegistryKey raw = bindtest::SettingsKey();
  const uint8_t eight[] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
  raw.SetBinary("Eight", eight, sizeof eight);
  // Seven bytes leave room for the terminator that the read adds. The result is 7, because the
  // stored value has no terminator to count.
  raw.SetBinary("Seven", eight, 7);
  CRegistryKey key("Settings", CRegistryKey::kReadAccess);
  struct Case {
    const char* name;
    int length;
    const char* text;
  } cases[] = {
      {"Eight", 4, "dflt"},  // eight bytes and the terminator do not fit eight: the default
      {"Seven", 7, "abcdefg"},
  };
  for (const Case& c : cases) {
    // One byte larger than the size passed to the read, so the ninth byte works as a guard.
    char text[9];
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(key.ReadString(c.name, text, 8, "dflt"), c.length) << c.name;
    EXPECT_STREQ(text, c.text) << c.name;
    EXPECT_EQ(text[8], 'x') << c.name;  // nothing written past the buffer
  }
}

TEST_F(RegistryKeyTest, FontRoundTripCutsWhatIsWiderThanItsStoredPart) {
  LOGFONT written{};
  written.lfHeight = 0x12345;  // only the low 16 bits are kept
  written.lfWeight = 700;
  written.lfItalic = 1;
  written.lfUnderline = 0;
  written.lfStrikeOut = 1;
  written.lfCharSet = 238;
  written.lfPitchAndFamily = 49;
  std::strcpy(written.lfFaceName, "DejaVu Sans Mono");
  {
    CRegistryKey key("Settings\\Fonts", CRegistryKey::kWriteAccess);
    key.WriteFont("DataView", written);
  }
  LOGFONT read{};
  // Neither field comes back from the registry. Setting them beforehand shows that the read keeps
  // the caller's width but clears the quality.
  read.lfWidth = 3;
  read.lfQuality = 9;
  CRegistryKey key("Settings\\Fonts", CRegistryKey::kReadAccess);
  key.ReadFont("DataView", read);
  EXPECT_EQ(read.lfHeight, 0x2345);
  EXPECT_EQ(read.lfWeight, 700);
  EXPECT_EQ(read.lfItalic, 1);
  EXPECT_EQ(read.lfUnderline, 0);
  EXPECT_EQ(read.lfStrikeOut, 1);
  EXPECT_EQ(read.lfCharSet, 238);
  EXPECT_EQ(read.lfPitchAndFamily, 49);
  EXPECT_STREQ(read.lfFaceName, "DejaVu Sans Mono");
  EXPECT_EQ(read.lfWidth, 3);    // the caller's
  EXPECT_EQ(read.lfQuality, 0);  // cleared

  LOGFONT negative = written;
  // A negative height must survive the 16 bits it is stored in: -13 is kept as 0xFFF3 and has to
  // be read back with its sign.
  negative.lfHeight = -13;
  {
    CRegistryKey w("Settings\\Fonts", CRegistryKey::kWriteAccess);
    w.WriteFont("Other", negative);
  }
  // This key was opened before the font was written through another one, so the read must fetch
  // the current value.
  key.ReadFont("Other", read);
  EXPECT_EQ(read.lfHeight, -13);

  // A missing font replaces what the structure held from the read before with a fixed default
  // font.
  key.ReadFont("Missing", read);
  EXPECT_EQ(read.lfHeight, -10);
  EXPECT_EQ(read.lfWeight, 400);
  EXPECT_EQ(read.lfPitchAndFamily, 32);
  EXPECT_STREQ(read.lfFaceName, "SYSTEM");
}

}  // namespace
