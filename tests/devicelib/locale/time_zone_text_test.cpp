// The time-zone lines of exports: the fixed names for known biases, the zone names of
// any other bias, and how the names are joined into a buffer.
#include "devicelib/locale/time_zone_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "devicelib/base/connection.h"
#include "devicelib/stream/data_file.h"
#include "devicelib/locale/report_texts.h"
#include "platform/clock.h"

namespace {

// The computer's zone is pinned to a standard bias of -60 minutes (UTC+1).
class TimeZoneTextTest : public ::testing::Test {
 protected:
  void SetUp() override { plat::SetClockForTesting(&clock_); }
  void TearDown() override { plat::SetClockForTesting(nullptr); }

  static std::string Text(const CDataFile& file, int32_t bias, int32_t sender, uint32_t product) {
    char text[512];
    std::memset(text, 'x', sizeof text);
    const size_t length = file.GetTimeZoneText(text, sizeof text, bias, sender, product);
    EXPECT_EQ(length, std::strlen(text));
    return text;
  }
  static size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }

  plat::FakeClock clock_{0, plat::ZoneInfo{-60, -60, plat::DaylightState::Standard}};
  CConnection connection_{0};
};

TEST_F(TimeZoneTextTest, KnownBiasesHaveFixedNames) {
  struct Case {
    uint32_t product;
    int32_t bias;
    int32_t sender;
    int textId;
  };
  const Case cases[] = {
      {1, 0, 0, 78},     // GMT
      {1, 0, 60, 78},    // GMT wins over sender local (0 = 60 - 60)
      {1, 60, 120, 79},  // sender local: 120 + -60
      {2, -60, 0, 79},   // sender local wins over PC local
      {1, -60, 5, 80},   // PC local
      {15, -60, 7, 80},
  };
  CDataFile english(&connection_, nullptr, 0);
  FILE_SAVE_INFO settings{};
  settings.size = FILE_SAVE_INFO_SIZE;
  settings.language = kReportLanguageGerman;
  CDataFile german(&connection_, &settings, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "product " << c.product << " bias " << c.bias
                                      << " sender " << c.sender);
    EXPECT_EQ(Text(english, c.bias, c.sender, c.product), GetReportText(c.textId, 9));
    EXPECT_EQ(Text(german, c.bias, c.sender, c.product), GetReportText(c.textId, 7));
  }
  EXPECT_EQ(Text(english, 0, 0, 1), "GMT");

  char text[8] = "keep";
  EXPECT_EQ(english.GetTimeZoneText(text, 0, 0, 0, 1), 0u);
  EXPECT_STREQ(text, "keep");
}

TEST_F(TimeZoneTextTest, OtherBiasesListTheZonesOfThatOffset) {
  CDataFile file(&connection_, nullptr, 0);
  // Product types 0 and 4 always list zones, also for bias 0 and the computer's bias.
  for (uint32_t product : {0u, 4u}) {
    const std::string utc = Text(file, 0, 0, product);
    EXPECT_EQ(utc.rfind("(UTC+00:00) ", 0), 0u) << utc;
    EXPECT_NE(utc.find("Greenwich Mean Time"), std::string::npos) << utc;

    const std::string plusOne = Text(file, -60, 0, product);
    EXPECT_EQ(plusOne.rfind("(UTC+01:00) ", 0), 0u) << plusOne;
    EXPECT_EQ(Count(plusOne, "(UTC"), 1u) << plusOne;  // the shared prefix stands once
    EXPECT_NE(plusOne.find("Central European Standard Time"), std::string::npos) << plusOne;
    EXPECT_NE(plusOne.find(", West Africa Standard Time"), std::string::npos) << plusOne;
  }
  // A bias that no fixed name fits, for any product type.
  EXPECT_EQ(Text(file, -330, 0, 1), "(UTC+05:30) India Standard Time");
  const std::string west = Text(file, 300, 0, 1);
  EXPECT_EQ(west.rfind("(UTC-05:00) ", 0), 0u) << west;
  EXPECT_NE(west.find("Eastern Standard Time"), std::string::npos) << west;
  // No zone keeps these offsets.
  for (int32_t bias : {7, -60 * 30, INT32_MIN}) {
    char text[16] = "keep";
    EXPECT_EQ(file.GetTimeZoneText(text, sizeof text, bias, 0, 0), 0u) << bias;
    EXPECT_STREQ(text, "");
  }
}

TEST_F(TimeZoneTextTest, ZoneNamesFollowTheReportLanguageAndItsCodePage) {
  FILE_SAVE_INFO settings{};
  settings.size = FILE_SAVE_INFO_SIZE;
  settings.language = kReportLanguageGerman;
  CDataFile german(&connection_, &settings, 0);
  const std::string text = Text(german, -60, 0, 0);
  EXPECT_NE(text.find("Mitteleurop\xE4ische Normalzeit"), std::string::npos) << text;

  const std::vector<std::string> english = GetTimeZoneDisplayTexts(-60, 0);
  EXPECT_EQ(GetTimeZoneDisplayTexts(-60, 24), english);  // no table of its own: English
  EXPECT_TRUE(std::is_sorted(english.begin(), english.end()));
}

TEST_F(TimeZoneTextTest, CaptionNamesTheDeviceZoneOrNone) {
  CDataFile file(&connection_, nullptr, 0);
  char text[256];
  EXPECT_EQ(file.GetTimeZoneCaption(text, sizeof text, false, 3600, 1),
            std::strlen(GetReportText(73, 9)));
  EXPECT_STREQ(text, "Unsupported and unknown");

  // A device in the computer's zone: bias -60, its offset 0 makes it the sender's zone.
  file.GetTimeZoneCaption(text, sizeof text, true, 0, 1);
  EXPECT_STREQ(text, "Sender Local");
  // A device one hour further east: the zones of UTC+2.
  file.GetTimeZoneCaption(text, sizeof text, true, 3600, 1);
  EXPECT_EQ(std::string(text).rfind("(UTC+02:00) ", 0), 0u) << text;
  EXPECT_NE(std::string(text).find("Eastern European Standard Time"), std::string::npos) << text;
}

TEST(TimeZoneTextJoin, FurtherNamesJoinFromTheirFirstBlankWhileTheyFit) {
  const std::vector<std::string> names = {"(UTC+01:00) Alpha", "(UTC+01:00) Beta Time",
                                          "(UTC+01:00) Gamma"};
  struct Case {
    size_t size;
    const char* expected;
  };
  const Case cases[] = {
      {100, "(UTC+01:00) Alpha, Beta Time, Gamma"},
      {36, "(UTC+01:00) Alpha, Beta Time, Gamma"},  // exactly fits with its NUL
      {35, "(UTC+01:00) Alpha, Beta Time"},
      {26, "(UTC+01:00) Alpha, Gamma"},  // the longer one is skipped, the next still fits
      {18, "(UTC+01:00) Alpha"},
      {17, ""},  // no name fits whole
      {1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    char text[128];
    std::memset(text, 'x', sizeof text);
    const size_t length = JoinTimeZoneDisplayTexts(names, text, c.size);
    EXPECT_STREQ(text, c.expected);
    EXPECT_EQ(length, std::strlen(c.expected));
    EXPECT_EQ(text[c.size], 'x');  // nothing written beyond the size
  }
  char untouched[4] = "abc";
  EXPECT_EQ(JoinTimeZoneDisplayTexts(names, untouched, 0), 0u);
  EXPECT_STREQ(untouched, "abc");
}

}  // namespace
