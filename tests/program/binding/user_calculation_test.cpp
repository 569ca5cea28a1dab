/*
 * Checks that a user calculation comes back from the registry as it was saved, and that values
 * written there directly are read sensibly. Tests save with one CUserCalculation and load into a
 * fresh one, or seed the key through MachineKey and then load; StoredText shows the raw text in
 * between. The fixture empties the registry and makes the comma the decimal sign before each test,
 * so number texts that followed the locale would show up.
 */
#include "program/binding/user_calculation.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <clocale>
#include <locale>
#include <string>

#include "tests/program/binding/binding_test_support.h"

namespace {

const char kKey[] = "Software\\Ombrelo\\Velmora\\CalcValue1";

// Creates the key when it is absent, so a test can seed values before anything has been saved.
plat::RegistryKey MachineKey() {
  plat::RegistryKey key;
  plat::RegistryKey::Create(plat::RegHive::LocalMachine, kKey, key);
  return key;
}

std::string StoredText(const char* name) {
  plat::RegistryKey key;
  plat::RegistryKey::Open(plat::RegHive::LocalMachine, kKey, key);
  std::string text;
  key.QueryString(name, text);
  return text;
}

// A decimal comma wherever the process's locale can give one: the C library's when a German
// locale is installed, the C++ and Qt defaults always.
struct CommaDecimal : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
};

class UserCalculationStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bindtest::ResetProgramRegistry();
    // A null name only asks for the current locale. The answer is copied because later setlocale
    // calls may overwrite the returned string.
    savedC_ = std::setlocale(LC_ALL, nullptr);
    savedCpp_ = std::locale();
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"})
      if (std::setlocale(LC_ALL, name) != nullptr) break;
    // The new locale owns the facet and deletes it, so there is no delete here.
    std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  }
  void TearDown() override {
    std::setlocale(LC_ALL, savedC_.c_str());
    std::locale::global(savedCpp_);
    QLocale::setDefault(QLocale::c());
  }
  std::string savedC_;
  std::locale savedCpp_;
};

TEST_F(UserCalculationStoreTest, LimitsRoundTripExactlyUnderAGermanLocale) {
  // Six fixed decimals could not keep 5e-7, and the comparison below is exact.
  for (const double limit : {0.1, 5e-7, -273.15, 1e300, 123456.789}) {
    SCOPED_TRACE(limit);
    CUserCalculation out;
    out.LimitMax = limit;
    out.LimitMin = -limit;
    out.Save();
    EXPECT_EQ(StoredText("LimitMax").find(','), std::string::npos);
    CUserCalculation in;
    in.Load();
    EXPECT_EQ(in.LimitMax, limit);
    EXPECT_EQ(in.LimitMin, -limit);
  }
}

TEST_F(UserCalculationStoreTest, TheOlderSixDecimalFormsStillRead) {
  struct Case {
    const char* stored;
    double value;
  } cases[] = {{"0.100000", 0.1}, {"-273,150000", -273.15}, {"5", 5.0}, {"junk", 0.0}, {"", 0.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    MachineKey().SetString("LimitMin", c.stored);
    CUserCalculation in;
    // Neither 0 nor a stored value, so a 0 for "junk" or an empty text must come from Load.
    in.LimitMin = 42.0;
    in.Load();
    EXPECT_EQ(in.LimitMin, c.value);
  }
}

TEST_F(UserCalculationStoreTest, DefinitionRoundTripsWithALongFormulaInPieces) {
  std::string formula = "$";
  while (formula.size() < 598) formula += " + 1";
  // The loop stops at 601 characters. Cutting to 598 drops the last "+ 1" but keeps the blank
  // before it, so adding "+1" gives a valid formula of exactly 600.
  formula.resize(598);
  formula += "+1";
  ASSERT_EQ(formula.size(), 600u);
  CUserCalculation out;
  out.Name = "Degree minutes";
  out.SetFormula(formula);
  ASSERT_TRUE(out.IsValid());
  out.Interval = 3600;
  out.flags |= CUserCalculation::kCheckLimitMax;
  out.LimitMax = 8.5;
  out.Save();

  uint32_t pieces = 0;
  MachineKey().QueryDWord("FStrings", pieces);
  // Pieces hold 256 characters: 600 is 256 + 256 + 88.
  EXPECT_EQ(pieces, 3u);
  EXPECT_EQ(StoredText("Formula003").size(), 600u - 512u);

  CUserCalculation in;
  in.Load();
  EXPECT_EQ(in.Formula, formula);
  EXPECT_TRUE(in.IsValid());
  EXPECT_EQ(in.Name, "Degree minutes");
  EXPECT_EQ(in.Interval, 3600u);
  EXPECT_EQ(in.flags, CUserCalculation::kValid | CUserCalculation::kCheckLimitMax);
  EXPECT_EQ(in.LimitMax, 8.5);

  // An empty formula writes no piece and a count of 1.
  CUserCalculation empty;
  // Removes the three pieces of the long formula, which would otherwise still be in the key.
  plat::RegistryKey::DeleteKey(plat::RegHive::LocalMachine, kKey);
  empty.Save();
  MachineKey().QueryDWord("FStrings", pieces);
  EXPECT_EQ(pieces, 1u);
  EXPECT_TRUE(StoredText("Formula001").empty());
}

TEST_F(UserCalculationStoreTest, AHugePieceCountReadsNoMoreThanAFormulaHolds) {
  plat::RegistryKey key = MachineKey();
  key.SetDWord("FStrings", 1000000);
  key.SetString("Formula001", "$ * 2");
  key.SetDWord("Interval", 0);
  CUserCalculation in;
  in.Load();
  EXPECT_EQ(in.Formula, "$ * 2");
  EXPECT_TRUE(in.IsValid());
  // A stored interval of 0 is raised to 1.
  EXPECT_EQ(in.Interval, 1u);
  // Piece names end in three digits, so 999 is the highest number they can carry.
  EXPECT_LE(CUserCalculation::kMaxPieces, 999u);
}

}  // namespace
