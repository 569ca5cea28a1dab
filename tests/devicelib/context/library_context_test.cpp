// The library context: start-up from the user's locale and the settings store, the
// parameter and version exports, the report languages, duration texts and fixed names.
#include "devicelib/context/library_context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "devicelib/locale/language_ids.h"
#include "devicelib/base/library_names.h"
#include "devicelib/context/library_options.h"
#include "devicelib/locale/library_texts.h"
#include "devicelib/locale/report_texts.h"
#include "tests/devicelib/support/library_store_fixture.h"
#include "platform/module_version.h"
#include "vmapi_library.h"

// C linkage carries no parameter types, so the linker would not notice if this declaration and the
// definition drifted apart; keep the two in step by hand.
extern "C" int VelmoraModuleVersion(plat::ModuleVersionRecord* record) noexcept;

namespace {

using LibraryContextTest = LibraryStoreTest;

// The size must be set before the call, because GetApiParams refuses a record whose size is 0.
API_PARAMS ApiParams() {
  API_PARAMS params{};
  params.size = sizeof params;
  EXPECT_EQ(1, GetApiParams(&params));
  return params;
}

// Fills the record with 0xCC first, so a field the export fails to write shows up as garbage
// instead of passing for a zero. The checks of the reserved fields depend on this.
LIB_PARAMS LibParams() {
  LIB_PARAMS params;
  std::memset(&params, 0xCC, sizeof params);
  EXPECT_EQ(1, GetLibParams(0, &params));
  return params;
}

TEST_F(LibraryContextTest, StartsFromTheUsersLocale) {
  // The environment's locale decides the default report language (English when the
  // language has no report texts) and the default temperature scale.
  struct Case {
    // The three variables stand in order of precedence. An empty LC_ALL counts as not set, which
    // is how the rows with "" reach the other two.
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    uint16_t language;
    // 1 is Celsius and 2 is Fahrenheit; 8, used in later tests, is Kelvin.
    uint16_t tempScale;
  };
  // Language and scale are chosen separately: pt_BR falls back to English (9) for the texts but
  // keeps Celsius, while "C" gives English and Fahrenheit.
  const Case cases[] = {
      {"de_DE.UTF-8", nullptr, nullptr, 7, 1},
      {"en_US.UTF-8", nullptr, nullptr, 9, 2},
      {"ja_JP.UTF-8", nullptr, nullptr, 0x11, 1},
      {"cs_CZ", nullptr, nullptr, 5, 1},
      {"nl_NL@euro", nullptr, nullptr, 0x13, 1},
      {"pl_PL.ISO-8859-2", nullptr, nullptr, 0x15, 1},
      {"pt_BR.UTF-8", nullptr, nullptr, 9, 1},  // no Portuguese report texts
      {"C", nullptr, nullptr, 9, 2},
      {"", "fr_FR.UTF-8", "de_DE.UTF-8", 0xC, 1},  // LC_MESSAGES before LANG
      {"", nullptr, "es_ES.UTF-8", 0xA, 1},
      {"it_IT", "de_DE", "fr_FR", 0x10, 1},  // LC_ALL first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lcAll) + "/" + (c.lcMessages ? c.lcMessages : "-") + "/" +
                 (c.lang ? c.lang : "-"));
    ::setenv("LC_ALL", c.lcAll, 1);
    // Null removes the variable instead of leaving the previous row's value. Otherwise fr_FR from
    // the row before would outrank LANG in the es_ES row and give 0xC instead of 0xA.
    if (c.lcMessages)
      ::setenv("LC_MESSAGES", c.lcMessages, 1);
    else
      ::unsetenv("LC_MESSAGES");
    if (c.lang)
      ::setenv("LANG", c.lang, 1);
    else
      ::unsetenv("LANG");
    // The locale is taken at start-up, so the restart has to come after the environment is set.
    Restart();
    EXPECT_EQ(c.language, GetDefaultLanguage());
    // The report texts follow the library's default language.
    EXPECT_EQ(c.language, GetDefaultReportLanguage());
    const API_PARAMS api = ApiParams();
    EXPECT_EQ(8u, api.size);
    EXPECT_EQ(5u, api.ProductIdRetryCount);
    EXPECT_EQ(c.tempScale, api.TempScale);
  }
  // Unloading hands the report texts back their own default.
  ShutdownLibraryContext();
  // The last row left Italian (0x10) in force, so the 9 read here shows that the shutdown reset
  // it.
  EXPECT_EQ(9u, GetDefaultReportLanguage());
}

TEST_F(LibraryContextTest, EmptyStoreGivesTheBuiltInOptions) {
  const LIB_PARAMS lib = LibParams();
  EXPECT_EQ(1024u, lib.localeId);
  EXPECT_EQ(1u, lib.options);
  // Comparing doubles exactly works here, since 15.0 and 40.0 both have exact binary forms.
  EXPECT_EQ(15.0, lib.humidityTemperature);
  EXPECT_EQ(0u, lib.reserved1);
  EXPECT_EQ(0u, lib.reserved2);
  EXPECT_EQ(40.0, lib.maxProgrammingTemperature);
  // Without "InstallDir" the settings folder stands in for the installation folder.
  EXPECT_EQ(SettingsFolder() + "/Catalog.Dat", std::string(lib.LogCycleCatalogue));
  EXPECT_EQ(SettingsFolder() + "/Active.Dat", std::string(lib.FieldActiveLog));
  // Starting writes nothing.
  EXPECT_FALSE(StoredDword("Options", "ProductIdRetryCount"));
}

TEST_F(LibraryContextTest, LoadsStoredOptionsOverTheDefaults) {
  // The locale is German here, so the locale's scale (Celsius) differs from the
  // Fahrenheit a fixed default would give.
  struct Case {
    const char* what;
    // Optional keeps an absent value apart from a stored 0, which has a row of its own.
    std::optional<uint32_t> retries{};
    std::optional<uint32_t> tempScale{};
    const char* tempScaleText = nullptr;  // a value of the wrong type
    const char* catalogue = nullptr;
    const char* activeLog = nullptr;
    const char* installDir = nullptr;
    // The wanted values default to what an empty store gives under the German locale, so a row
    // names only what it changes.
    uint16_t wantRetries = 5;
    uint16_t wantScale = 1;
    std::string wantCatalogue = "@/Catalog.Dat";  // "@" stands for the settings folder
    std::string wantActiveLog = "@/Active.Dat";
  };
  // A stored 0x10003 is cut to its low 16 bits and reads as 3. Scales 0 and 3 are replaced by the
  // locale's scale, and so is the text "8", which is not converted to a number. One trailing
  // separator is dropped before "/Catalog.Dat" is added, so "/opt/velmora//" still shows a double
  // slash in the result.
  const Case cases[] = {
      {.what = "nothing stored"},
      {.what = "retry 0 reads as 5", .retries = 0u},
      {.what = "retry 9", .retries = 9u, .tempScale = 8u, .wantRetries = 9, .wantScale = 8},
      {.what = "retry keeps 16 bits", .retries = 0x10003u, .wantRetries = 3},
      {.what = "scale 3 is the locale's", .tempScale = 3u},
      {.what = "scale 0 is the locale's", .tempScale = 0u},
      {.what = "scale 2", .tempScale = 2u, .wantScale = 2},
      {.what = "scale as text", .tempScaleText = "8"},
      {.what = "catalogue only",
       .catalogue = "/var/lib/x/cat.dat",
       .wantCatalogue = "/var/lib/x/cat.dat"},
      {.what = "active log only", .activeLog = "/a/act.dat", .wantActiveLog = "/a/act.dat"},
      {.what = "both paths",
       .catalogue = "/c",
       .activeLog = "/d",
       .installDir = "/ignored",
       .wantCatalogue = "/c",
       .wantActiveLog = "/d"},
      {.what = "install dir",
       .installDir = "/opt/velmora",
       .wantCatalogue = "/opt/velmora/Catalog.Dat",
       .wantActiveLog = "/opt/velmora/Active.Dat"},
      {.what = "install dir drops one separator",
       .activeLog = "/a",
       .installDir = "/opt/velmora//",
       .wantCatalogue = "/opt/velmora//Catalog.Dat",
       .wantActiveLog = "/a"},
  };
  SetLocale("de_DE.UTF-8");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearStore();
    // Tests for presence, not for a nonzero value, so the row with retry 0 really stores 0.
    if (c.retries) StoreDword("Options", "ProductIdRetryCount", *c.retries);
    if (c.tempScale) StoreDword("Options", "TempScale", *c.tempScale);
    if (c.tempScaleText) StoreString("Options", "TempScale", c.tempScaleText);
    if (c.catalogue) StoreString("Options", "LogCycleCatalogue", c.catalogue);
    if (c.activeLog) StoreString("Options", "FieldActiveLog", c.activeLog);
    if (c.installDir) StoreString("", "InstallDir", c.installDir);
    // Options are loaded at start-up, so the stored values take effect only after this restart.
    Restart();

    // Replaces a leading '@' with the settings folder, which is known only at run time:
    // "@/Catalog.Dat" becomes that folder followed by "/Catalog.Dat". Other texts pass through
    // unchanged.
    auto expand = [](std::string text) {
      if (!text.empty() && text[0] == '@') text.replace(0, 1, SettingsFolder());
      return text;
    };
    const API_PARAMS api = ApiParams();
    EXPECT_EQ(c.wantRetries, api.ProductIdRetryCount);
    EXPECT_EQ(c.wantScale, api.TempScale);
    const LIB_PARAMS lib = LibParams();
    EXPECT_EQ(expand(c.wantCatalogue), std::string(lib.LogCycleCatalogue));
    EXPECT_EQ(expand(c.wantActiveLog), std::string(lib.FieldActiveLog));
  }
}

TEST_F(LibraryContextTest, ApiParamsExports) {
  // The checks of SetApiParams, each tried on a fresh start.
  struct Case {
    const char* what;
    bool null;
    // The initialisers give size, retry count and scale in that order, so {8, 9, 4} is a record of
    // size 8 with 9 retries and scale 4.
    API_PARAMS record;
    int32_t result;
    API_PARAMS after;  // what GetApiParams then reads (the locale's scale is Fahrenheit)
  };
  // A record is taken or refused as a whole: with scale 4 the valid retry count 9 is dropped too,
  // and {8, 5, 2} stays. A retry count of 0 set through the export stays 0 in memory, unlike a
  // stored 0, which reads as 5 at the next start.
  const Case cases[] = {
      {"null", true, {}, 0, {8, 5, 2}},
      {"size below 8", false, {7, 9, 1}, 0, {8, 5, 2}},
      {"scale 4", false, {8, 9, 4}, 0, {8, 5, 2}},
      {"scale 0", false, {8, 9, 0}, 0, {8, 5, 2}},
      {"kelvin", false, {8, 9, 8}, 1, {8, 9, 8}},
      {"celsius, retry 0 kept in memory", false, {8, 0, 1}, 1, {8, 0, 1}},
      {"a larger size is taken with the record", false, {12, 3, 2}, 1, {12, 3, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearStore();
    // Clearing the store does not undo what an accepted row left in memory; the restart brings
    // back 5 and the locale's scale.
    Restart();
    EXPECT_EQ(c.result, SetApiParams(c.null ? nullptr : &c.record));
    API_PARAMS got{};
    // The size only has to pass the check on entry. The call then overwrites it, which is why the
    // last row reads back 12.
    got.size = 8;
    EXPECT_EQ(1, GetApiParams(&got));
    EXPECT_EQ(c.after.size, got.size);
    EXPECT_EQ(c.after.ProductIdRetryCount, got.ProductIdRetryCount);
    EXPECT_EQ(c.after.TempScale, got.TempScale);
    // Refused records store nothing.
    EXPECT_EQ(c.result == 1, StoredDword("Options", "TempScale").has_value());
  }

  // Size 0 makes the call fail, and the marker 77 shows that a refused record is left as it was.
  API_PARAMS zero{};
  zero.ProductIdRetryCount = 77;
  EXPECT_EQ(0, GetApiParams(&zero));
  EXPECT_EQ(77u, zero.ProductIdRetryCount);
  EXPECT_EQ(0, GetApiParams(nullptr));
  EXPECT_EQ(0, GetLibParams(0, nullptr));
  EXPECT_EQ(0, SetLibParams(0, nullptr));
}

TEST_F(LibraryContextTest, OptionsSurviveARestart) {
  // The retry count 7 and the Kelvin scale differ from the start-up values, so reading them after
  // the restart proves that they came from the store.
  const API_PARAMS api = {8, 7, 8};
  ASSERT_EQ(1, SetApiParams(&api));
  // SetLibParams takes a whole record, so the test starts from the current one and changes only
  // some fields.
  LIB_PARAMS lib = LibParams();
  std::strcpy(lib.LogCycleCatalogue, "/srv/logs/catalogue.dat");
  std::strcpy(lib.FieldActiveLog, "/srv/logs/active.dat");
  // This field and the options are changed as well, to show at the end that they go back to 15.0
  // and 1 after a restart.
  lib.humidityTemperature = 21.5;
  lib.options = 0;
  ASSERT_EQ(1, SetLibParams(0, &lib));
  EXPECT_EQ(21.5, LibParams().humidityTemperature);

  // The store holds the four values by their names.
  EXPECT_EQ(7u, StoredDword("Options", "ProductIdRetryCount"));
  EXPECT_EQ(8u, StoredDword("Options", "TempScale"));
  EXPECT_EQ("/srv/logs/catalogue.dat", StoredString("Options", "LogCycleCatalogue"));
  EXPECT_EQ("/srv/logs/active.dat", StoredString("Options", "FieldActiveLog"));

  Restart();
  const API_PARAMS after = ApiParams();
  EXPECT_EQ(7u, after.ProductIdRetryCount);
  EXPECT_EQ(8u, after.TempScale);
  const LIB_PARAMS libAfter = LibParams();
  EXPECT_STREQ("/srv/logs/catalogue.dat", libAfter.LogCycleCatalogue);
  EXPECT_STREQ("/srv/logs/active.dat", libAfter.FieldActiveLog);
  // Only the retry count, the scale and the paths are kept.
  EXPECT_EQ(15.0, libAfter.humidityTemperature);
  EXPECT_EQ(1u, libAfter.options);
}

TEST_F(LibraryContextTest, SetLibParamsTerminatesFullPaths) {
  LIB_PARAMS lib = LibParams();
  // Fills the arrays to their last byte and leaves no terminator. The set has to put one at index
  // 259, so 259 of the 260 characters survive.
  std::memset(lib.LogCycleCatalogue, 'A', sizeof lib.LogCycleCatalogue);
  std::memset(lib.FieldActiveLog, 'B', sizeof lib.FieldActiveLog);
  ASSERT_EQ(1, SetLibParams(0, &lib));

  const std::string as(259, 'A');
  const std::string bs(259, 'B');
  const LIB_PARAMS got = LibParams();
  EXPECT_EQ(0, got.LogCycleCatalogue[259]);
  EXPECT_EQ(0, got.FieldActiveLog[259]);
  EXPECT_EQ(as, std::string(got.LogCycleCatalogue));
  EXPECT_EQ(bs, std::string(got.FieldActiveLog));
  // The store receives the shortened text too, so memory and store agree after the set.
  EXPECT_EQ(as, StoredString("Options", "LogCycleCatalogue"));
  EXPECT_EQ(bs, StoredString("Options", "FieldActiveLog"));

  Restart();
  EXPECT_EQ(as, std::string(LibParams().LogCycleCatalogue));
}

TEST_F(LibraryContextTest, AnUnwritableStoreKeepsTheChangeInMemoryAndSaysSo) {
  // One set of values stored beforehand; then the store refuses writes.
  struct Case {
    const char* what;
    Block block;
    uint16_t retriesAfterRestart;  // what a start reads while the store is blocked
  };
  // A blocked lock stops writers only, so a start still reads the stored 9. With a folder in place
  // of the hive file nothing can be read, and the built-in 5 applies.
  const Case cases[] = {
      {"writers' lock is a folder", Block::kLockIsFolder, 9},
      {"hive file is a folder", Block::kHiveIsFolder, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UnblockStore();
    ClearStore();
    StoreDword("Options", "ProductIdRetryCount", 9);
    StoreString("Options", "LogCycleCatalogue", "/old/cat");
    // Loads the old values while the store can still be read; the block has to come after this.
    Restart();
    BlockStore(c.block);

    const API_PARAMS api = {8, 3, 8};
    // Here 0 means that the value was not saved, though it is already in force in memory. A record
    // that fails the checks also returns 0 but changes nothing, so the result alone does not tell
    // the two apart.
    EXPECT_EQ(0, SetApiParams(&api));
    EXPECT_EQ(3u, ApiParams().ProductIdRetryCount);
    LIB_PARAMS lib = LibParams();
    std::strcpy(lib.LogCycleCatalogue, "/new/cat");
    EXPECT_EQ(0, SetLibParams(0, &lib));
    EXPECT_STREQ("/new/cat", LibParams().LogCycleCatalogue);

    // Restarts with the block still in place, which discards the values held only in memory.
    Restart();
    EXPECT_EQ(c.retriesAfterRestart, ApiParams().ProductIdRetryCount);

    // Once the block is lifted the old values are back unchanged and no TempScale has appeared, so
    // the failed sets left no partial write.
    UnblockStore();
    EXPECT_EQ(9u, StoredDword("Options", "ProductIdRetryCount"));
    EXPECT_EQ("/old/cat", StoredString("Options", "LogCycleCatalogue"));
    EXPECT_FALSE(StoredDword("Options", "TempScale"));
  }
}

TEST(LibraryVersion, DllGetVersionChecksTheRecordSize) {
  struct Case {
    bool null;
    uint32_t size;
    int32_t result;
  };
  // Only a size of exactly 20, five fields of four bytes, is accepted; the larger 24 is refused as
  // well. Success is 0 here, the reverse of the parameter exports, where it is 1.
  const Case cases[] = {
      {true, 0, 1}, {false, 0, 1}, {false, 16, 1}, {false, 24, 1}, {false, 20, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    DLLVERSIONINFO info;
    // The pattern makes a refused call visible: dwMajorVersion must still read 0xABABABAB. The
    // size is set afterwards, since the fill would overwrite it.
    std::memset(&info, 0xAB, sizeof info);
    info.cbSize = c.size;
    EXPECT_EQ(c.result, DllGetVersion(c.null ? nullptr : &info));
    if (c.result == 0) {
      EXPECT_EQ(20u, info.cbSize);
      EXPECT_EQ(2u, info.dwMajorVersion);
      EXPECT_EQ(5u, info.dwMinorVersion);
      EXPECT_EQ(68u, info.dwBuildNumber);
      EXPECT_EQ(1u, info.dwPlatformID);
    } else {
      EXPECT_EQ(c.size, info.cbSize);
      EXPECT_EQ(0xABABABABu, info.dwMajorVersion);
    }
  }
}

TEST(LibraryVersion, ModuleVersionRecordAgreesWithDllGetVersion) {
  plat::ModuleVersionRecord record{};
  record.size = sizeof record;
  // Stops the test on failure, because the version fields mean nothing unless the call filled
  // them. Success is 1 here, not 0 as for DllGetVersion.
  ASSERT_EQ(1, VelmoraModuleVersion(&record));
  EXPECT_EQ(2u, record.fileVersion.major);
  EXPECT_EQ(5u, record.fileVersion.minor);
  EXPECT_EQ(68u, record.fileVersion.build);
  EXPECT_EQ(2u, record.productVersion.major);
  EXPECT_EQ(5u, record.productVersion.minor);
}

TEST(LibraryLanguages, OnlyBarePrimaryIdsAreSupported) {
  struct Case {
    uint32_t id;
    int32_t supported;
  };
  // 0x409 is refused although its primary language 9 is supported, because the sublanguage bits
  // are not stripped. 0x10009 passes, since its low 16 bits are just 9.
  const Case cases[] =
      {
          {5, 1},     {0x13, 1}, {9, 1},    {0xC, 1},   {7, 1},
          {0x10, 1},  {0x11, 1}, {0x15, 1}, {0xA, 1},   {0x409, 0},
          {0x407, 0}, {0, 0},    {0x16, 0}, {0x3FF, 0}, {0x10009, 1},  // only the low 16 bits count
      };
  for (const Case& c : cases) EXPECT_EQ(c.supported, IsLanguageSupported(c.id)) << std::hex << c.id;
}

TEST(LibraryLanguages, SupportedLanguagesListByCount) {
  // The order counts: a short list is compared with the first entries of this one.
  const uint16_t all[] = {5, 0x13, 9, 0xC, 7, 0x10, 0x11, 0x15, 0xA};
  uint32_t count = 0;
  // A null list asks only for the number of languages, which comes back in count.
  GetSupportedLanguages(nullptr, count);
  EXPECT_EQ(9u, count);

  uint16_t ids[12];
  std::fill(std::begin(ids), std::end(ids), 0xEEEE);
  // The count goes in as the room in the array and comes back as the number written. With 3 only
  // 5, 0x13 and 9 are stored, and the 0xEEEE behind them shows that nothing went past the limit.
  count = 3;
  GetSupportedLanguages(ids, count);
  EXPECT_EQ(3u, count);
  EXPECT_EQ(std::vector<uint16_t>(all, all + 3), std::vector<uint16_t>(ids, ids + 3));
  EXPECT_EQ(0xEEEE, ids[3]);

  // More room than needed is no error; the count drops from 12 to the 9 entries written.
  count = 12;
  GetSupportedLanguages(ids, count);
  EXPECT_EQ(9u, count);
  EXPECT_EQ(std::vector<uint16_t>(all, all + 9), std::vector<uint16_t>(ids, ids + 9));
  EXPECT_EQ(0xEEEE, ids[9]);
}

TEST(LibraryLanguages, LocaleNamesAndLanguageIds) {
  struct Case {
    const char* locale;
    plat::LANGID primary;
  };
  // Both '_' and '-' end the language part, and case does not matter. The part must match as a
  // whole: "english" gives 0 and is not shortened to "en".
  const Case cases[] = {
      {"de_DE.UTF-8", 7}, {"de-AT", 7}, {"DE", 7},    {"fr_CA@x", 0xC}, {"ja", 0x11},
      {"pt_BR", 0},       {"C", 0},     {"POSIX", 0}, {"", 0},          {"english", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.primary, PrimaryLanguageOfLocale(c.locale)) << c.locale;

  struct Back {
    plat::LANGID id;
    const char* code;
  };
  // This direction does accept a sublanguage: 0x0407 is reduced to its primary language 7 and
  // gives "de". An id without a code gives an empty string, not null.
  const Back back[] = {{0x0407, "de"}, {0x0C, "fr"}, {0x0411, "ja"},
                       {0x0415, "pl"}, {0x16, ""},   {0, ""}};
  for (const Back& b : back) EXPECT_STREQ(b.code, LocaleLanguageOfLanguageId(b.id)) << b.id;
}

TEST(LibraryTexts, DurationUnits) {
  struct Case {
    uint32_t seconds;
    uint32_t unit;
  };
  // The unit is the largest one that divides the duration without remainder. 90000 is 25 hours but
  // no whole number of days, so it gives 3600; 90 gives 1. Zero is divisible by every unit and so
  // gets the day.
  const Case cases[] = {{7200, 3600}, {90, 1},   {0, 86400},      {60, 60},      {1, 1},
                        {59, 1},      {120, 60}, {259200, 86400}, {90000, 3600}, {0xFFFFFFFF, 1}};
  for (const Case& c : cases) EXPECT_EQ(c.unit, GetDurationUnit(c.seconds)) << c.seconds;
}

TEST(LibraryTexts, FormatDuration) {
  struct Case {
    uint32_t seconds;
    uint32_t language;
    size_t size;
    const char* text;
  };
  // The plural starts at 2, so zero reads "0 day". The size includes the terminator: "2 minutes"
  // in 5 bytes becomes "2 mi", and 1234567 seconds in 4 bytes becomes "123", where even the number
  // is cut.
  const Case cases[] = {
      {120, 9, 64, "2 minutes"}, {60, 9, 64, "1 minute"},   {7200, 9, 64, "2 hours"},
      {3600, 9, 64, "1 hour"},   {90, 9, 64, "90 seconds"}, {1, 9, 64, "1 second"},
      {0, 9, 64, "0 day"},       {172800, 9, 64, "2 days"}, {120, 7, 64, "2 Minuten"},
      {86400, 7, 64, "1 Tag"},   {120, 9, 5, "2 mi"},       {120, 9, 2, "2"},
      {1234567, 9, 4, "123"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    char buffer[64];
    std::memset(buffer, 'x', sizeof buffer);
    const size_t n = FormatDuration(c.seconds, buffer, c.size, c.language);
    EXPECT_STREQ(c.text, buffer);
    // The result is the length of the text actually written, not the length it would have needed,
    // so a caller cannot detect a cut from it.
    EXPECT_EQ(std::strlen(c.text), n);
  }
  char untouched = 'x';
  EXPECT_EQ(0u, FormatDuration(60, &untouched, 0, 9));
  EXPECT_EQ('x', untouched);
}

TEST_F(LibraryContextTest, DurationTextsInTheDefaultLanguage) {
  SetLocale("de_DE.UTF-8");
  Restart();
  char buffer[32];
  // Language 0 selects the default language, which the restart has just taken from the German
  // locale.
  FormatDuration(120, buffer, sizeof buffer, 0);
  EXPECT_STREQ("2 Minuten", buffer);
  GetDurationUnitText(1, buffer, sizeof buffer, 0);
  EXPECT_STREQ("Sekunde", buffer);
}

TEST(LibraryNames, ModelNamesAndPlatform) {
  struct Case {
    uint32_t type;
    const char* name;
  };
  // Names are not unique: 5, 9 and 11 share one, as do 12 and 14, so a type cannot be recovered
  // from its name. Types 15, 16 and 0xF000 give the same name as 0 and 1.
  const Case cases[] = {
      {0, "Velmora Standard"},
      {1, "Velmora Standard"},
      {2, "Velmora Dravik"},
      {3, "Velmora Kestrel"},
      {4, "Fennick"},
      {5, "Quillor"},
      {6, "Quintel"},
      {7, "Calvetta"},
      {8, "Pro Ventrix"},
      {9, "Quillor"},
      {10, "Velmora Orbis"},
      {11, "Quillor"},
      {12, "Velmora Kestrel Orbis"},
      {13, "Fennick LCD"},
      {14, "Velmora Kestrel Orbis"},
      {15, "Velmora Standard"},
      {16, "Velmora Standard"},
      {0xF000, "Velmora Standard"},
  };
  for (const Case& c : cases) EXPECT_STREQ(c.name, GetModelName(c.type)) << c.type;

  EXPECT_STREQ("WINNT", GetPlatformName());
  // Ids 0 and 6 lie on either side of the named platforms and both give "OS". The call without an
  // argument answers like id 3. The loop bound has to match the length of this array.
  const char* names[] = {"OS", "WIN16", "WIN32", "WINNT", "WINCE", "PALM", "OS"};
  for (uint32_t id = 0; id < 7; ++id) EXPECT_STREQ(names[id], GetPlatformName(id)) << id;
}

}  // namespace
