// velmora-properties on data files the real library wrote from a simulated product type 4
// logger: the summary page with its instrument id and its hardware version as the program
// writes it, the signature page with the signatures in the order they were added (or
// none), a summer signature at the time the program's own signature list shows (the zone
// pinned), the file untouched; the summary's durations and the product type 7 layout;
// and, run as the file manager runs it, what a file it cannot show gets: one line and an
// exit status.
#include <QApplication>
#include <QLocale>
#include <QProcess>
#include <QTabWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "properties/data_file_properties.h"
#include "properties/properties_dialog.h"
#include "properties/signature_page.h"
#include "properties/summary_page.h"
#include "tests/devicelib/readers/type7/type7_test_support.h"
#include "tests/program/offscreen_app.h"
#include "tests/properties/properties_test_support.h"
#include "vmapi_version_text.h"

namespace {

constexpr unsigned kCom = 95;
constexpr unsigned kInstrumentCom = 96;

std::vector<char> Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

timespec Modified(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mtim;
}

// 1 July 2024, 10:00 UTC: summer in Berlin (UTC+2, the standard bias -60 minutes).
int64_t SummerMorningMs() {
  int64_t ms = 0;
  plat::SystemTimeToMs(plat::SYSTEMTIME{2024, 7, 1, 1, 10, 0, 0, 0}, ms);
  return ms;
}

class Properties : public ::testing::Test {
 protected:
  Properties() : clock_(SummerMorningMs(), {-60, -60, plat::DaylightState::Daylight}) {}

  void SetUp() override {
    progtest::OffscreenApp();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    folder_ = std::filesystem::path(::testing::TempDir()) / ("properties-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    plat::SetClockForTesting(nullptr);
    std::filesystem::remove_all(folder_);
  }

  std::string SaveLogger(const std::string& name) {
    const std::string path = (folder_ / name).string();
    EXPECT_TRUE(files_.Save(path)) << std::hex << files_.Error();
    return path;
  }
  // Signed on a summer morning; the program's lists read the times from here on.
  void Sign(const std::string& path, const std::vector<std::string>& meanings) {
    plat::SetClockForTesting(&clock_);
    ASSERT_TRUE(files_.Sign(users_, path, meanings)) << std::hex << files_.Error();
  }

  // The program as a file manager starts it, with the zone pinned.
  int Run(const QStringList& arguments, QString* errors = nullptr) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("TZ", "Europe/Berlin");
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(VELMORA_PROPERTIES), arguments);
    process.waitForFinished(60000);
    if (errors != nullptr) *errors = QString::fromUtf8(process.readAllStandardError());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  }

  plat::FakeClock clock_;
  std::filesystem::path folder_;
  userdb_test::UserDbFolder users_;
  proptest::Type4Files files_{kCom};
};

TEST_F(Properties, ASignedFileShowsItsSummaryAndItsSignaturesInOrder) {
  const std::string path = SaveLogger("signed.lcf");
  Sign(path, {"Reviewed", "Approved", "Released"});
  const std::vector<char> bytes = Bytes(path);
  const timespec modified = Modified(path);

  CDataFileProperties properties;
  ASSERT_EQ(properties.Read(path), CDataFileProperties::kShown);
  CPropertiesDialog dialog(QString::fromStdString(path), properties);
  QTabWidget* pages = dialog.Pages();
  ASSERT_EQ(pages->count(), 2);
  EXPECT_EQ(pages->tabText(0), QStringLiteral("Summary"));
  EXPECT_EQ(pages->tabText(1), QStringLiteral("Digital Signatures"));

  auto* summary = dynamic_cast<CSummaryPage*>(pages->widget(0));
  ASSERT_NE(summary, nullptr);
  EXPECT_EQ(summary->FieldText(CSummaryPage::kSerialNumber), QStringLiteral("CC250300"));
  EXPECT_EQ(summary->FieldText(CSummaryPage::kInstrumentId), QStringLiteral("Lot 12"));
  EXPECT_EQ(summary->LabelText(CSummaryPage::kDescription), QStringLiteral("Supplier:"));
  EXPECT_EQ(summary->LabelText(CSummaryPage::kInstrumentId), QStringLiteral("Instrument ID#:"));
  EXPECT_EQ(summary->FieldText(CSummaryPage::kInterval), QStringLiteral("10 minutes"));
  EXPECT_TRUE(summary->FieldText(CSummaryPage::kStarted).startsWith(QStringLiteral("Wednesday, May 1, 2024, ")))
      << summary->FieldText(CSummaryPage::kStarted).toStdString();

  auto* signatures = dynamic_cast<CSignaturePage*>(pages->widget(1));
  ASSERT_NE(signatures, nullptr);
  QTreeWidget* list = signatures->List();
  ASSERT_EQ(list->topLevelItemCount(), 3);
  const char* meanings[] = {"Reviewed", "Approved", "Released"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(list->topLevelItem(i)->text(0), QStringLiteral("alice"));
    EXPECT_EQ(list->topLevelItem(i)->text(1), QString::fromLatin1(meanings[i]));
    // Signed at 10:00 UTC in summer: 12:00 in Berlin, as the program's own list shows it
    // (the standard bias alone would give 11:00).
    EXPECT_TRUE(list->topLevelItem(i)->text(2).startsWith(QStringLiteral("7/1/24 12:00")))
        << list->topLevelItem(i)->text(2).toStdString();
  }
  EXPECT_EQ(list->currentItem(), list->topLevelItem(0));
  EXPECT_EQ(list->headerItem()->text(2), QStringLiteral("Timestamp"));

  // Nothing was written.
  EXPECT_EQ(Bytes(path), bytes);
  const timespec after = Modified(path);
  EXPECT_EQ(after.tv_sec, modified.tv_sec);
  EXPECT_EQ(after.tv_nsec, modified.tv_nsec);
}

TEST_F(Properties, AFileWithoutSignaturesShowsItsSummaryAlone) {
  const std::string path = SaveLogger("plain.lcf");
  CDataFileProperties properties;
  ASSERT_EQ(properties.Read(path), CDataFileProperties::kShown);
  EXPECT_TRUE(properties.Signatures().empty());
  CPropertiesDialog dialog(QString::fromStdString(path), properties);
  ASSERT_EQ(dialog.Pages()->count(), 1);
  EXPECT_NE(dynamic_cast<CSummaryPage*>(dialog.Pages()->widget(0)), nullptr);
}

// The hardware version of a file reads as the program shows it for the same logger:
// firmware 1.2 with its revision letter.
TEST_F(Properties, TheHardwareVersionReadsAsTheProgramShowsIt) {
  const std::string path = SaveLogger("version.lcf");
  VERSION_INFO version{};
  version.size = VERSION_INFO_SIZE;
  ASSERT_EQ(Velmora_GetVersionInfo(files_.Handle(), &version), 1) << std::hex << files_.Error();
  char program[32] = "";
  VMAPI_FormatFirmwareVersion(4, &version, program, sizeof program);
  CDataFileProperties properties;
  ASSERT_EQ(properties.Read(path), CDataFileProperties::kShown);
  const CSummaryPage page(properties.Summary());
  EXPECT_EQ(page.FieldText(CSummaryPage::kHardwareVersion).toStdString(), "1.2a");
  EXPECT_EQ(page.FieldText(CSummaryPage::kHardwareVersion).toStdString(), program);
}

// What the file manager gets for a file the program does not show.
TEST_F(Properties, FilesItCannotShowGetALineAndAnExitStatus) {
  const std::string guarded = SaveLogger("guarded.lcf");
  ASSERT_EQ(Velmora_SetFilePassword(files_.Handle(), guarded.c_str(), VMAPI_FILE_LEVEL_OPEN, nullptr, "secret"), 1)
      << std::hex << files_.Error();
  const std::vector<char> bytes = Bytes(guarded);
  const std::string junk = (folder_ / "junk.lcf").string();
  std::ofstream(junk) << "not a data file";
  struct Case {
    const char* name;
    QStringList arguments;
    int status;
    const char* says;
  };
  const Case cases[] = {
      {"guarded for opening", {QString::fromStdString(guarded)}, 5, "protected by a password"},
      {"no data file", {QString::fromStdString(junk)}, 4, "cannot be read"},
      {"two files", {QString::fromStdString(guarded), QString::fromStdString(junk)}, 2, "exactly one"},
      {"no file", {}, 2, "exactly one"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QString errors;
    EXPECT_EQ(Run(c.arguments, &errors), c.status);
    EXPECT_EQ(errors.count(QLatin1Char('\n')), 1) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QLatin1String(c.says))) << errors.toStdString();
  }
  EXPECT_EQ(Bytes(guarded), bytes);
  CDataFileProperties properties;
  EXPECT_EQ(properties.Read(guarded), CDataFileProperties::kGuarded);
  EXPECT_FALSE(properties.HasSummary());
}

// A product type 7 instrument's file: its stored records counted, the last one's time as
// the finish, on the instrument's own layout.
TEST(InstrumentProperties, TheStoredRecordsAreCountedAndTheLastIsTheFinish) {
  progtest::OffscreenApp();
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  ASSERT_EQ(SetStoredProfile(type7test::QuickProfile(), 7, COMM_KIND_SERIAL), 1);
  type7test::Type7Instrument sim(kInstrumentCom);
  sim.SetPacing(false);
  type7test::SetUpInstrument(sim);
  sim.Start();
  DEVICE_HANDLE* handle = Velmora_CreateDevice();
  ASSERT_NE(handle, nullptr);
  ASSERT_EQ(Velmora_InitSerialConnection(handle, kInstrumentCom, nullptr, 0), 1);
  uint32_t order[] = {7};
  ASSERT_EQ(Velmora_SetIdentifyOrder(handle, order, 1), 1);
  ASSERT_EQ(Velmora_LogOn(handle, reinterpret_cast<intptr_t>("Anna"), reinterpret_cast<intptr_t>("Secret1")), 1);
  const std::string path = (std::filesystem::path(::testing::TempDir()) / "kitchen.vmd").string();
  std::filesystem::remove(path);
  FILE_SAVE_INFO save{};
  save.size = FILE_SAVE_INFO_SIZE;
  save.fileType = VMAPI_FILE_COMPACT;
  ASSERT_EQ(Velmora_SaveFileEx(handle, path.c_str(), nullptr, &save), 1) << std::hex << Velmora_GetLastError(handle);
  Velmora_CloseDevice(handle);
  sim.Stop();

  CDataFileProperties properties;
  ASSERT_EQ(properties.Read(path), CDataFileProperties::kShown);
  const FILE_SUMMARY& summary = properties.Summary();
  EXPECT_EQ(summary.productType, 7u);
  const std::vector<type7test::Type7Reading> stored = type7test::Readings();
  EXPECT_EQ(summary.readingCount, stored.size());
  const plat::SYSTEMTIME last = type7test::TimeOf(stored.back());
  EXPECT_EQ(summary.finish.wYear, last.wYear);
  EXPECT_EQ(summary.finish.wMonth, last.wMonth);
  EXPECT_EQ(summary.finish.wDay, last.wDay);
  EXPECT_EQ(summary.finish.wHour, last.wHour);
  EXPECT_EQ(summary.finish.wMinute, last.wMinute);
  EXPECT_EQ(summary.finish.wSecond, last.wSecond);
  const CSummaryPage page(summary);
  EXPECT_EQ(page.FieldText(CSummaryPage::kTotalTaken), QString::number(stored.size()));
  EXPECT_EQ(page.LabelText(CSummaryPage::kFinished), QStringLiteral("Last Taken:"));
}

// The summary's fields from a summary alone: durations in the report language's words,
// and the product type 7 layout.
TEST(SummaryPage, DurationsAndTheInstrumentLayout) {
  progtest::OffscreenApp();
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  struct Case {
    uint32_t interval;
    const char* text;
  };
  for (const Case& c : {Case{120, "2 minutes"}, Case{90, "90 seconds"}, Case{60, "1 minute"}, Case{7200, "2 hours"},
                        Case{86400, "1 day"}}) {
    FILE_SUMMARY summary{};
    summary.productType = 13;
    summary.interval = c.interval;
    EXPECT_EQ(CSummaryPage(summary).FieldText(CSummaryPage::kInterval), QString::fromLatin1(c.text)) << c.interval;
  }
  FILE_SUMMARY none{};
  none.productType = 13;
  EXPECT_TRUE(CSummaryPage(none).FieldText(CSummaryPage::kStarted).isEmpty()) << "no date without a year";

  FILE_SUMMARY instrument{};
  instrument.productType = 7;
  instrument.start = plat::SYSTEMTIME{2024, 3, 5, 1, 9, 15, 42, 0};
  instrument.finish = plat::SYSTEMTIME{2024, 3, 5, 1, 17, 5, 7, 0};
  instrument.readingCount = 1234;
  const CSummaryPage page(instrument);
  EXPECT_EQ(page.LabelText(CSummaryPage::kStarted), QStringLiteral("First Taken:"));
  EXPECT_EQ(page.LabelText(CSummaryPage::kFinished), QStringLiteral("Last Taken:"));
  EXPECT_TRUE(page.FieldText(CSummaryPage::kStarted).startsWith(QStringLiteral("Friday, March 1, 2024, 9:15:42")))
      << page.FieldText(CSummaryPage::kStarted).toStdString();
  EXPECT_EQ(page.FieldText(CSummaryPage::kTotalTaken), QStringLiteral("1234"));
  EXPECT_EQ(page.LabelText(CSummaryPage::kInterval), QString()) << "an instrument has no interval";
}

}  // namespace
