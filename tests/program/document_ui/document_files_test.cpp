// Data files the real library wrote from loggers downloaded over pseudo-terminals, opened
// through the document: every reading and text as the simulated logger held it, in every
// display unit; protected files and their three tries; read-only files; saves that read
// back byte for byte; and every export the document sends, against the library's own
// export of the same file with the code the choices stand for.
#include <QFileInfo>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "devicelib/files/compact_file.h"
#include "program/document/brenic_doc.h"
#include "program/document/logger.h"
#include "program/document_ui/file_access_dialog.h"
#include "tests/devicelib/support/test_type_product.h"
#include "tests/program/document/document_test_support.h"
#include "tests/program/document_ui/document_ui_test_support.h"

namespace {

using doctest::Type13File;

// The port the simulated loggers are reached on. The test product type takes the next one, 62, so
// the two never share a port.
constexpr unsigned kCom = 61;
// The fields run year, month, day of week, day, so this is 1 March 2024, 12:00.
const plat::SYSTEMTIME kNow{2024, 3, 0, 1, 12, 0, 0, 0};

// Answers Save As with a fixed file and choices, and remembers that it was asked.
class FixedSaveAs : public CSaveAsPrompt {
 public:
  // The request is counted and kept before the answer is looked at, so a cancelled prompt is seen
  // by the test too. An empty answer stands for Cancel and leaves the choice untouched.
  bool Ask(const SaveAsRequest& request, SaveAsChoice& choice, QWidget*) override {
    ++asked;
    last = request;
    if (!answer) return false;
    choice = *answer;
    return true;
  }
  std::optional<SaveAsChoice> answer;
  SaveAsRequest last;
  int asked = 0;
};

class DocumentFiles : public ::testing::Test {
 protected:
  void SetUp() override { doctest::App(); }

  // Fills file.path as well as returning it. A fatal failure inside the helper ends just the
  // helper, so callers check HasFatalFailure() before they use the file.
  std::string Write(Type13File& file, const std::string& name, const char* password = nullptr) {
    doctest::WriteType13File(file, kCom, folder_.File(name), password);
    return file.path;
  }

  SaveAsChoice Choice(const std::string& name, int filter) {
    SaveAsChoice c;
    c.path = QString::fromStdString(folder_.File(name));
    c.filterIndex = filter;
    c.language = 9;
    return c;
  }

  doctest::BoundLibrary library_;
  doctest::EnglishTexts texts_;
  doctest::TestSettings settings_;
  doctest::TempFolder folder_;
  FixedSaveAs prompt_;
  // Holds a pointer to prompt_, so it must stay declared after it: members are destroyed in
  // reverse order, and the prompt is uninstalled before it goes away.
  uitest::DialogsAsPrompts dialogs_{prompt_};
};

TEST_F(DocumentFiles, EveryReadingAndTextInEachDisplayUnit) {
  // The scale is the setting's own code: 1 for Celsius, 2 for Fahrenheit, 8 for Kelvin.
  struct Case {
    const char* name;
    uint8_t variant;
    size_t logged;
    uint16_t scale;
  } cases[] = {
      {"type 13, Celsius", 0, 300, 1},
      {"type 14 with a wrapped ring, Fahrenheit", 1, 2500, 2},
      {"type 13, Kelvin", 0, 40, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Type13File file = doctest::ColdRoomTrip(c.variant, c.logged);
    // Must be set before Write, which is what carries the configuration into the file.
    file.config.statusWord = 30000;
    Write(file, std::string("trip") + std::to_string(c.variant) + ".lcf");
    if (HasFatalFailure()) return;
    // Chosen before the document opens, because the readings are then expected already converted
    // to this unit.
    settings_->m_wTempScale = c.scale;

    CBrenicDoc doc;
    doctest::CapturedMessages messages;
    ASSERT_TRUE(doc.OnOpenDocument(QString::fromStdString(file.path)));
    EXPECT_TRUE(messages.shown.empty());
    ASSERT_EQ(doc.LoggerCount(), 1);
    CLogger* logger = doc.Logger(0);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(logger->ProductType(), c.variant == 0 ? 13u : 14u);
    EXPECT_NE(logger->IsFromFile(), false);
    EXPECT_EQ(LibraryText(logger->Info().serial, 16), "VTBF001564");
    EXPECT_EQ(LibraryText(logger->Info().description, 128), file.config.description);
    EXPECT_EQ(logger->GetTripNumber(), 7);
    EXPECT_EQ(logger->GetDeviceFamilyText(), c.variant == 0 ? "Larrow Fennick LCD" : "Velmora Kestrel Orbis");
    EXPECT_EQ(logger->FormatFirmwareVersion(), "1.2");
    // A usage counter of 30,000 of 60,000: half the battery is left.
    EXPECT_EQ(logger->GetBatteryText(true), " 50.0 %");
    std::string name;
    ASSERT_TRUE(logger->GetDefaultFileName(name));
    // The name is the serial and the trip number padded to four digits, 7 giving 0007; the
    // extension differs between the two types.
    EXPECT_EQ(name, c.variant == 0 ? "VTBF001564-0007.fnk" : "VTBF001564-0007.lcf");
    EXPECT_EQ(doc.GetTitle(), QFileInfo(QString::fromStdString(file.path)).completeBaseName());

    // A full ring keeps the newest readings. With room for 2,000, say, 2,500 logged readings would
    // leave 2,000 held and 500 lost, and the first one held would be code 500, stamped 500 × 900
    // seconds after the start.
    const size_t held = std::min(file.codes.size(), simdev::Type13Logger::kReadingCapacity);
    const size_t lost = file.codes.size() - held;
    ASSERT_EQ(logger->ReadingCount(), held);
    EXPECT_EQ(logger->Interval(), 900u);
    const CHANNEL_DATA* data = logger->ChannelData(0);
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->count, held);
    EXPECT_EQ(data->unit, c.scale);
    EXPECT_EQ(logger->Sensor(0).GetUnitText(true), c.scale == 1 ? "°C" : (c.scale == 2 ? "°F" : "K"));
    const auto* readings = static_cast<const READING_RECORD*>(data->entries);
    const int64_t start = int64_t{file.config.startMinutes} * 60;
    for (size_t i = 0; i < held; ++i) {
      const double celsius = type12test::CelsiusOf(file.codes[lost + i]);
      double expected = celsius;
      // Converted values are rounded back to one decimal: 4.5 °C is 40.1 °F as it stands, but
      // 277.65 K has a digit too many. Celsius is compared unrounded.
      if (c.scale == 2) expected = doctest::RoundExactToTenths(celsius * 1.8 + 32);
      if (c.scale == 8) expected = doctest::RoundExactToTenths(celsius + 273.15);
      const double value = readings[i].value;
      ASSERT_NEAR(value, expected, 1e-9) << i;
      ASSERT_EQ(type12test::SecondsOf(readings[i].time), start + int64_t(lost + i) * 900) << i;
    }
    EXPECT_EQ(logger->AnalysisFirst(), 0);
    // The end lies one past the last reading, so a whole trip runs from 0 to the count.
    EXPECT_EQ(logger->AnalysisEnd(), static_cast<int32_t>(held));
  }
}

TEST_F(DocumentFiles, TheTestProductTypeOpensWithItsOneLinearSensor) {
  // Declared first so that the registration outlives both the live device and the document that
  // opens the file later.
  testtype::RegisterTestTypes types;
  std::vector<uint8_t> memory = testtype::Sim::MakeMemory("TT000042", "", 50);
  testtype::Sim sim(testtype::kLeadA, kCom + 1);
  sim.SetMemory(memory);
  sim.Start();
  DEVICE_HANDLE* live = Velmora_CreateDevice();
  ASSERT_EQ(Velmora_InitSerialConnection(live, kCom + 1, nullptr, 0), 1);
  // Identification is narrowed to the test type alone.
  uint32_t order[] = {testtype::kTypeA};
  ASSERT_EQ(Velmora_SetIdentifyOrder(live, order, 1), 1);
  ASSERT_EQ(Velmora_ConfirmPassword(live, "", 0, 0x3), 1);
  FILE_SAVE_INFO save{};
  save.size = FILE_SAVE_INFO_SIZE;
  save.fileType = VMAPI_FILE_COMPACT;
  const std::string path = folder_.File("unit.lcf");
  ASSERT_EQ(Velmora_SaveFileEx(live, path.c_str(), nullptr, &save), 1) << std::hex << Velmora_GetLastError(live);
  // The device is closed and the simulator stopped before the document opens, so what is checked
  // below can come from the file alone.
  Velmora_CloseDevice(live);
  sim.Stop();

  CBrenicDoc doc;
  doctest::CapturedMessages messages;
  ASSERT_TRUE(doc.OnOpenDocument(QString::fromStdString(path)));
  CLogger* logger = doc.Logger(0);
  EXPECT_EQ(logger->ProductType(), testtype::kTypeA);
  EXPECT_EQ(LibraryText(logger->Info().serial, 16), "TT000042");
  ASSERT_EQ(logger->ReadingCount(), 50u);
  const auto* readings = static_cast<const READING_RECORD*>(logger->ChannelData(0)->entries);
  // Reading n holds the value n and is taken at minute n, starting at minute 0. Whole numbers this
  // small are exact in a double, so plain equality will do.
  for (uint32_t n = 0; n < 50; ++n) {
    const double value = readings[n].value;
    ASSERT_EQ(value, static_cast<double>(n)) << n;
    ASSERT_EQ(readings[n].time.wMinute, n % 60) << n;
  }
  std::string name;
  ASSERT_TRUE(logger->GetDefaultFileName(name));
  // Unlike the names above, this one carries no trip number.
  EXPECT_EQ(name, "TT000042.lcf");
  // The unit reports no good battery.
  EXPECT_EQ(logger->GetBatteryText(true), "Low");
}

TEST_F(DocumentFiles, AProtectedFileOpensOnlyWithItsPasswordWithinThreeTries) {
  Type13File file = doctest::ColdRoomTrip(0, 20);
  const QString path = QString::fromStdString(Write(file, "locked.lcf", "S3cret"));
  if (HasFatalFailure()) return;
  // In the first case the right password stands fourth and must never be asked for: the third
  // wrong try ends the opening with one message. In the second, "s3cret" fails on its small s
  // alone. Cancel ends the opening at once and without a message.
  struct Case {
    const char* name;
    std::vector<const char*> typed;  // null: Cancel
    bool opens;
    int dialogs;
    size_t messages;
  } cases[] = {
      {"three wrong passwords", {"a", "b", "c", "S3cret"}, false, 3, 1},
      {"right on the second try", {"s3cret", "S3cret"}, true, 2, 0},
      {"cancelled", {"x", nullptr}, false, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    size_t next = 0;
    std::vector<QString> texts;
    // Runs for each modal dialog that appears. An ASSERT in here leaves the lambda, not the test.
    doctest::ModalAnswers answers([&](QWidget* w) {
      auto* dialog = qobject_cast<CFileAccessDialog*>(w);
      ASSERT_NE(dialog, nullptr);
      // Reading the text as a property works without knowing the widget's class.
      texts.push_back(dialog->findChild<QWidget*>(QStringLiteral("351"))->property("text").toString());
      // Running out of entries counts as Cancel, so one dialog too many is closed and shows up in
      // the count instead of blocking the test.
      const char* typed = next < c.typed.size() ? c.typed[next] : nullptr;
      ++next;
      if (typed == nullptr) {
        // Called through QDialog, the slot is reachable whatever access the derived dialog gives
        // it, and being virtual it still runs the dialog's own override.
        static_cast<QDialog*>(dialog)->reject();
        return;
      }
      dialog->findChild<QLineEdit*>(QStringLiteral("352"))->setText(QString::fromLatin1(typed));
      static_cast<QDialog*>(dialog)->accept();
    });
    doctest::CapturedMessages messages;
    CBrenicDoc doc;
    EXPECT_EQ(doc.OnOpenDocument(path), c.opens);
    EXPECT_EQ(answers.Count(), c.dialogs);
    EXPECT_EQ(messages.shown.size(), c.messages);
    if (!texts.empty()) {
      EXPECT_EQ(texts[0], "Access to the file " + path +
                              " is protected by a password. Please provide the correct password to access this file.");
    }
    if (c.messages != 0) {
      EXPECT_TRUE(messages.shown[0].text.contains("was incorrect")) << messages.shown[0].text.toStdString();
    }
    EXPECT_EQ(doc.LoggerCount(), c.opens ? 1 : 0);
  }
}

TEST_F(DocumentFiles, SavesReadBackByteForByteAndNeverLoseTheOldFile) {
  Type13File file = doctest::ColdRoomTrip(0, 120);
  const std::string original = Write(file, "a.lcf");
  if (HasFatalFailure()) return;
  CBrenicDoc first;
  ASSERT_TRUE(first.OnOpenDocument(QString::fromStdString(original)));
  prompt_.answer = Choice("b.lcf", 1);
  ASSERT_EQ(first.SaveLoggerAs(0), 1);
  // Saving in the native format moves the document to the new file: both its path and the logger's
  // follow.
  EXPECT_EQ(first.GetPathName(), QString::fromStdString(folder_.File("b.lcf")));
  EXPECT_EQ(std::string(first.Logger(0)->FilePath()), folder_.File("b.lcf"));

  CBrenicDoc second;
  ASSERT_TRUE(second.OnOpenDocument(QString::fromStdString(folder_.File("b.lcf"))));
  prompt_.answer = Choice("c", 1);  // no extension: the native one is added
  ASSERT_EQ(second.SaveLoggerAs(0), 1);
  // Each new file is stamped with the moment it was made (and its record's check value
  // with it), and a second may pass between the two saves: all else is the same.
  const auto withoutStamp = [](std::vector<uint8_t> bytes) {
    // Blanks the creation stamp and the check value, which changes with it. A file too short to
    // hold them is returned unaltered.
    if (bytes.size() >= kCompactCheckOffset + 4) {
      std::fill_n(bytes.begin() + kCompactCreationOffset, kCompactCreationSize, 0);
      std::fill_n(bytes.begin() + kCompactCheckOffset, 4, 0);
    }
    return bytes;
  };
  const std::vector<uint8_t> b = doctest::ReadBytes(folder_.File("b.lcf"));
  const std::vector<uint8_t> cBytes = doctest::ReadBytes(folder_.File("c.fnk"));
  // Makes sure the file is long enough for withoutStamp to have blanked it; otherwise the
  // comparison would trip over the stamps.
  ASSERT_GT(b.size(), kCompactCheckOffset + 4);
  EXPECT_EQ(withoutStamp(b), withoutStamp(cBytes));

  // A change saved in place reads back; the file is whole at every moment in between.
  second.Logger(0)->SetCustomText(0, "checked by QA");
  EXPECT_TRUE(second.IsModified());
  // The document took over c.fnk when it was saved there, so this writes c.fnk without asking.
  second.OnFileSave();
  EXPECT_FALSE(second.IsModified());
  CBrenicDoc third;
  ASSERT_TRUE(third.OnOpenDocument(QString::fromStdString(folder_.File("c.fnk"))));
  EXPECT_EQ(third.GetFirstCustomText(0), "checked by QA");

  // A save that fails half way leaves the old file as it was: files may grow no further
  // than a kilobyte while it runs.
  const std::vector<uint8_t> before = doctest::ReadBytes(folder_.File("c.fnk"));
  third.Logger(0)->SetCustomText(1, "not written");
  {
    doctest::CapturedMessages messages;
    // By default this signal ends the process when a write passes the size limit. Ignored, it lets
    // the write fail with an error the save can report.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Just the soft limit is lowered. The hard one stays, so the old limit can be put back right
    // after the save without privileges.
    small.rlim_cur = 1024;
    ::setrlimit(RLIMIT_FSIZE, &small);
    third.OnFileSave();
    ::setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(messages.shown.size(), 1u);
  }
  // The failed save leaves the change pending, so the user can still save it elsewhere.
  EXPECT_TRUE(third.IsModified());
  EXPECT_EQ(doctest::ReadBytes(folder_.File("c.fnk")), before);
  // Nothing is left beside it.
  int hidden = 0;
  // Counts names that begin with a dot, the form in which a partly written file is looked for.
  for (const auto& entry : std::filesystem::directory_iterator(folder_.Path()))
    hidden += entry.path().filename().string()[0] == '.' ? 1 : 0;
  EXPECT_EQ(hidden, 0);
  CBrenicDoc fourth;
  ASSERT_TRUE(fourth.OnOpenDocument(QString::fromStdString(folder_.File("c.fnk"))));
  EXPECT_EQ(fourth.GetFirstCustomText(0), "checked by QA");
}

TEST_F(DocumentFiles, AReadOnlyFileIsSavedThroughSaveAs) {
  Type13File file = doctest::ColdRoomTrip(1, 30);
  const std::string path = Write(file, "ro.lcf");
  if (HasFatalFailure()) return;
  ::chmod(path.c_str(), 0444);
  CBrenicDoc doc;
  ASSERT_TRUE(doc.OnOpenDocument(QString::fromStdString(path)));
  const std::vector<uint8_t> before = doctest::ReadBytes(path);
  doc.Logger(0)->SetCustomText(0, "edited");
  // With no answer set, the prompt returns false, as for Cancel: the change stays pending and the
  // file keeps its bytes.
  prompt_.answer.reset();  // the user cancels Save As
  doc.OnFileSave();
  EXPECT_EQ(prompt_.asked, 1);
  // The prompt is offered the path of the read-only file as its starting name.
  EXPECT_EQ(prompt_.last.initialName, QString::fromStdString(path));
  EXPECT_TRUE(doc.IsModified());
  EXPECT_EQ(doctest::ReadBytes(path), before);
  prompt_.answer = Choice("copy.lcf", 1);
  doc.OnFileSave();
  // The count runs on from the cancelled save: the file is still read-only, so the second save had
  // to ask again.
  EXPECT_EQ(prompt_.asked, 2);
  EXPECT_FALSE(doc.IsModified());
  EXPECT_EQ(doctest::ReadBytes(path), before);
  CBrenicDoc copy;
  ASSERT_TRUE(copy.OnOpenDocument(QString::fromStdString(folder_.File("copy.lcf"))));
  EXPECT_EQ(copy.GetFirstCustomText(0), "edited");
}

TEST_F(DocumentFiles, EveryExportIsTheLibrarysOwnForTheCodeItsChoicesStandFor) {
  Type13File file = doctest::ColdRoomTrip(0, 60);
  const std::string path = Write(file, "x.lcf");
  if (HasFatalFailure()) return;
  // Both exports of a pair are written at the same moment.
  doctest::PinnedClock clock(kNow);
  // Must agree with the exportUnit of 2 in the reference export below, or the values would differ.
  settings_->m_wTempScale = 2;
  CBrenicDoc doc;
  ASSERT_TRUE(doc.OnOpenDocument(QString::fromStdString(path)));
  // With both time columns the code is the filter number itself. CSV turns to 6 for elapsed time
  // alone and 7 for date and time alone, and with neither it also falls to 6; SLK has 8 and 9 for
  // the single columns. Unicode adds 0x1000, so 2 becomes 0x1002, except for SLK, which stays at
  // 4.
  struct Case {
    int filter;
    bool elapsed, dateTime, unicode;
    uint32_t code;
    const char* extension;
  } cases[] = {
      {2, true, true, false, 2, ".csv"},      {2, true, false, false, 6, ".csv"},
      {2, false, true, false, 7, ".csv"},     {2, false, false, false, 6, ".csv"},
      {2, true, true, true, 0x1002, ".csv"},  {3, true, false, false, 3, ".txt"},
      {3, true, true, true, 0x1003, ".txt"},  {4, true, true, false, 4, ".slk"},
      {4, true, false, false, 8, ".slk"},     {4, false, true, false, 9, ".slk"},
      {4, true, true, true, 4, ".slk"},       {5, false, true, false, 5, ".txt"},
      {5, true, true, true, 0x1005, ".txt"},
  };
  // This handle loads the same file without the document, so the reference exports owe nothing to
  // the document's code.
  DEVICE_HANDLE* reference = Velmora_CreateDevice();
  ASSERT_EQ(Velmora_LoadFile(reference, path.c_str(), nullptr, 0), 1);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // A fresh stem for each case keeps a later export from meeting an earlier one with the same
    // extension.
    const std::string stem = "export" + std::to_string(++n);
    SaveAsChoice choice = Choice(stem, c.filter);
    choice.elapsedTime = c.elapsed;
    choice.dateAndTime = c.dateTime;
    choice.unicode = c.unicode;
    // Replaces the 9 that Choice sets, and has to match the language of the reference export.
    choice.language = 7;
    prompt_.answer = choice;
    ASSERT_EQ(doc.SaveLoggerAs(0), 1);
    const std::string written = folder_.File(stem + c.extension);
    // The same export made by the library itself with the expected code.
    FILE_SAVE_INFO save{};
    save.size = FILE_SAVE_INFO_SIZE;
    save.fileType = c.code;
    save.exportUnit = 2;
    save.language = 7;
    // The settings block takes the date pattern at byte 4 and the time pattern 64 bytes on, at
    // byte 68. The structure was zeroed when it was made, so the bytes around the texts are zero.
    std::strcpy(reinterpret_cast<char*>(save.exportSettings + 4), "yyyy-MM-dd");
    std::strcpy(reinterpret_cast<char*>(save.exportSettings + 68), "HH:mm:ss");
    const std::string expected = folder_.File(stem + ".reference");
    ASSERT_EQ(Velmora_SaveFileEx(reference, expected.c_str(), nullptr, &save), 1);
    const std::vector<uint8_t> got = doctest::ReadBytes(written);
    // Without this, two empty results would compare equal and the case would pass with nothing
    // exported.
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got, doctest::ReadBytes(expected));
    // An export leaves the document's file and state alone.
    EXPECT_EQ(std::string(doc.Logger(0)->FilePath()), path);
  }
  Velmora_CloseDevice(reference);
}

}  // namespace
