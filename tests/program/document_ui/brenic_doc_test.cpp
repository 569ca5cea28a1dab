// The document's commands and hints on the offscreen platform: titles of several loggers,
// Save and the close question over several loggers, the hints its views receive, File
// Properties and Send through the desktop's mail command.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "program/document/brenic_doc.h"
#include "program/document/logger.h"
#include "program/document_ui/document_sheet.h"
#include "program/document_ui/file_summary_pages.h"
#include "program/document_ui/mail_sender.h"
#include "program/framework/cmd_target.h"
#include "program/framework/view.h"
#include "tests/devicelib/loggers/type4/type4_test_support.h"
#include "tests/program/document/document_test_support.h"
#include "tests/program/document/logger_edit.h"
#include "tests/program/document_ui/document_ui_test_support.h"

namespace {

// Calls CBrenicDoc's commands on real files and compares what comes out: titles, prompts,
// messages, hints, property pages and bytes on disk. The fixture writes trip files into a
// temporary folder, opens them as loggers and puts in a Save As prompt that records each request
// and refuses it. Message boxes and modal sheets are answered by local objects, which must exist
// before the command runs. The mail tests change PATH so that scripts of their own are found in
// place of the desktop's commands. Loggers made with new are handed over through SelectLogger and
// are not deleted here.
constexpr unsigned kCom = 71;

// Keeps hints in order of arrival, so a test can check their sequence as well as their values.
class CountingView : public fw::CView {
 public:
  void OnUpdate(fw::CView*, long hint) override { hints.push_back(hint); }
  std::vector<long> hints;
};

class CancelSaveAs : public CSaveAsPrompt {
 public:
  // Returning false means the user cancelled; the choice is left untouched. The proposed name is
  // kept so that tests can count the prompts and see which file each one was for.
  bool Ask(const SaveAsRequest& request, SaveAsChoice&, QWidget*) override {
    asked.push_back(request.initialName);
    return false;
  }
  std::vector<QString> asked;
};

class DocumentCommands : public ::testing::Test {
 protected:
  void SetUp() override { doctest::App(); }

  // Variant 0 gives a type 13 file and 1 a type 14 file. Returns the full path of the file
  // written.
  std::string Write(uint8_t variant, const std::string& name, size_t readings = 20) {
    doctest::Type13File file = doctest::ColdRoomTrip(variant, readings);
    doctest::WriteType13File(file, kCom, folder_.File(name));
    return file.path;
  }
  // A document of two files' loggers (types 13 and 14); the second logger.
  CLogger* OpenTwo(CBrenicDoc& doc, const std::string& a, const std::string& b) {
    // A helper that returns a value cannot use the ASSERT macros, so failures here are recorded
    // and the test runs on.
    EXPECT_TRUE(doc.OnOpenDocument(QString::fromStdString(a)));
    return AddFile(doc, b);
  }
  // A logger of the file, added to the document with every sensor.
  CLogger* AddFile(CBrenicDoc& doc, const std::string& path) {
    auto* logger = new CLogger();
    EXPECT_EQ(logger->LoadFile(path.c_str(), nullptr, 0), 1);
    EXPECT_EQ(logger->LoadReadings(), 1);
    SELECTION_ENTRY entry;
    entry.logger = logger;
    // -1 has every bit set, which selects all channels.
    entry.channelMask = -1;
    doc.SelectLogger(entry, true);
    return logger;
  }

  doctest::BoundLibrary library_;
  doctest::EnglishTexts texts_;
  doctest::TestSettings settings_;
  doctest::TempFolder folder_;
  CancelSaveAs prompt_;
  // Holds a reference to prompt_, so it must stay declared after it: it is then built later and
  // destroyed earlier.
  uitest::DialogsAsPrompts dialogs_{prompt_};
};

TEST_F(DocumentCommands, TitlesOfOneAndOfSeveralLoggers) {
  const std::string a = Write(0, "north.lcf");
  // A fatal assertion inside a helper leaves only that helper, so the test has to look for it and
  // stop by itself.
  if (HasFatalFailure()) return;
  CBrenicDoc doc;
  ASSERT_TRUE(doc.OnOpenDocument(QString::fromStdString(a)));
  EXPECT_EQ(doc.GetTitle(), "north");
  CLogger* second = AddFile(doc, a);
  // Both loggers come from the same file; the new path alone gives the second its own name in the
  // title.
  second->SetFilePath(folder_.File("south.lcf").c_str());
  auto* third = new CLogger();  // a downloaded logger without a file: its default name
  doctest::EditInfo(*third, [&](LOGGER_INFO& i) {
    i.productType = 14;
    std::strcpy(i.serial, "VT7");
  });
  SELECTION_ENTRY entry;
  entry.logger = third;
  entry.channelMask = -1;
  doc.SelectLogger(entry, true);
  EXPECT_EQ(doc.GetTitle(), "Multi-Link: (north; south; VT7)");
  // Names that would make the title reach 520 characters leave it as it was.
  third->SetFilePath((folder_.Path() + "/" + std::string(500, 'x') + ".lcf").c_str());
  doc.UpdateTitle();
  EXPECT_EQ(doc.GetTitle(), "Multi-Link: (north; south; VT7)");
}

TEST_F(DocumentCommands, SaveStopsAtTheFirstCancelledSaveAs) {
  const std::string a = Write(0, "first.lcf");
  const std::string b = Write(1, "second.lcf");
  if (HasFatalFailure()) return;
  CBrenicDoc doc;
  CLogger* second = OpenTwo(doc, a, b);
  ::chmod(a.c_str(), 0444);
  // Both loggers are changed, so Save has work to do for each. The first file has just been made
  // read-only, which turns its save into a Save As prompt.
  doc.Logger(0)->SetCustomText(0, "one");
  second->SetCustomText(0, "two");
  // Taken after the edit but before the save, to show that the second file is not written once the
  // first prompt is cancelled.
  const std::vector<uint8_t> before = doctest::ReadBytes(b);
  doc.OnFileSave();
  ASSERT_EQ(prompt_.asked.size(), 1u);
  EXPECT_EQ(prompt_.asked[0], QString::fromStdString(a));
  EXPECT_TRUE(second->IsModified());
  EXPECT_EQ(doctest::ReadBytes(b), before);
  // Save As asks for every logger whatever the answer before.
  doc.OnFileSaveAs();
  // One prompt from Save plus two from Save As, one for each logger.
  EXPECT_EQ(prompt_.asked.size(), 3u);
}

TEST_F(DocumentCommands, TheCloseQuestionForEachChangedLogger) {
  const std::string a = Write(0, "q1.lcf");
  const std::string b = Write(1, "q2.lcf");
  if (HasFatalFailure()) return;
  CBrenicDoc doc;
  CLogger* second = OpenTwo(doc, a, b);
  EXPECT_TRUE(doc.SaveModified());  // nothing changed: nothing asked
  doc.Logger(0)->SetCustomText(0, "changed");
  second->SetCustomText(1, "changed too");
  {
    doctest::CapturedMessages messages;
    // One answer per changed logger. No lets the close go on but saves nothing, so both loggers
    // are still changed for the blocks that follow.
    messages.answers = {fw::kIdNo, fw::kIdNo};
    EXPECT_TRUE(doc.SaveModified());
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[0].text, "Do you want to save the changes to the file \"" + QString::fromStdString(a) +
                                          "\", which contains the data about the trip with a description of \"Cold "
                                          "room 3\"?");
    EXPECT_EQ(messages.shown[0].icon, fw::MsgIcon::Question);
    EXPECT_EQ(messages.shown[0].buttons, fw::kMbYesNoCancel);
  }
  {
    // Cancel ends the questions at once: one message for two changed loggers, and the close is
    // refused.
    doctest::CapturedMessages messages(fw::kIdCancel);
    EXPECT_FALSE(doc.SaveModified());
    EXPECT_EQ(messages.shown.size(), 1u);
  }
  {
    // Yes saves each logger to its own file and clears the changed state.
    doctest::CapturedMessages messages(fw::kIdYes);
    EXPECT_TRUE(doc.SaveModified());
    EXPECT_FALSE(doc.IsModified());
  }
  // Reads the second file into a new document, which shows that the text reached the disk and not
  // just the logger in memory.
  CBrenicDoc back;
  ASSERT_TRUE(back.OnOpenDocument(QString::fromStdString(b)));
  EXPECT_EQ(back.GetFirstCustomText(1), "changed too");
}

TEST_F(DocumentCommands, HintsTheViewsReceive) {
  const std::string a = Write(0, "h.lcf");
  if (HasFatalFailure()) return;
  CBrenicDoc empty;
  CountingView emptyView;
  empty.AddView(&emptyView);
  empty.Notify(nullptr, hint::kShelfLife, nullptr);
  // A document without loggers passes no hint on to its views.
  EXPECT_TRUE(emptyView.hints.empty());
  empty.RemoveView(&emptyView);

  CBrenicDoc doc;
  ASSERT_TRUE(doc.OnOpenDocument(QString::fromStdString(a)));
  CountingView view;
  doc.AddView(&view);
  doc.Notify(nullptr, hint::kShelfLife, nullptr);
  doc.SetDisplayFlags(0x40, 1, true);
  EXPECT_EQ(doc.DataSet().displayFlags & 0x40, 0x40);
  // 0x8000 addresses the second set of flags, which keeps only the low eight bits: 0x1FF is stored
  // as 0xFF.
  doc.SetDisplayFlags(0x8000, 0x1FF, false);
  EXPECT_EQ(doc.DataSet().secondDisplayFlags, 0xFF);
  doc.SetTimeZone(-1, true, true);
  doc.Notify(nullptr, 9, nullptr);
  CLogger* closing = doc.Logger(0);
  // Names the logger that is leaving; the document drops it while handling the hint, so the count
  // afterwards is 0.
  CDocViewInfo info{nullptr, closing};
  doc.Notify(nullptr, hint::kLoggerClosing, &info);
  // Six calls since the view was added leave five hints. The 9 arrives as it was sent, and the 1
  // after it belongs to the closing logger.
  EXPECT_EQ(view.hints, (std::vector<long>{2, 2, 4, 9, 1}));
  EXPECT_EQ(doc.LoggerCount(), 0);
  // The view is declared after the document and so destroyed before it; it has to be taken off the
  // list first.
  doc.RemoveView(&view);
  closing->CloseWhenUnused();  // the closer of a live logger lets it go
}

TEST_F(DocumentCommands, PropertiesShowOnePagePerKnownFamily) {
  const std::string a = Write(0, "p.lcf", 1);
  if (HasFatalFailure()) return;
  CBrenicDoc doc;
  ASSERT_TRUE(doc.OnOpenDocument(QString::fromStdString(a)));
  auto* stranger = new CLogger();
  // A product type that no summary page handles; its logger must add no tab beside the first
  // logger's.
  doctest::EditInfo(*stranger, [&](LOGGER_INFO& i) { i.productType = 0x7E57; });
  SELECTION_ENTRY entry;
  entry.logger = stranger;
  entry.channelMask = -1;
  doc.SelectLogger(entry, false);
  QStringList seen;
  // Runs while OnFileProperties waits in the modal sheet, so it must be set up before that call.
  // It has to finish by accepting the sheet, or the command would not return.
  doctest::ModalAnswers answers([&](QWidget* w) {
    auto* sheet = qobject_cast<CDocumentSheet*>(w);
    ASSERT_NE(sheet, nullptr);
    seen << sheet->windowTitle();
    ASSERT_EQ(sheet->Tabs()->count(), 1);
    seen << sheet->Tabs()->tabText(0);
    auto* page = qobject_cast<CFileSummaryPage*>(sheet->Tabs()->widget(0));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->TemplateId(), 11110u);
    // Labels are found by object name, which is the control's id written in decimal.
    auto text = [&](int id) { return page->findChild<QLabel*>(QString::number(id))->text(); };
    // One reading: it started and finished at the same time.
    EXPECT_EQ(text(CFileSummaryPage::kStartedId), "2024-02-01  08:00:00");
    EXPECT_EQ(text(CFileSummaryPage::kFinishedId), text(CFileSummaryPage::kStartedId));
    EXPECT_EQ(text(CFileSummaryPage::kIntervalId), "15 Minutes");
    EXPECT_EQ(text(CFileSummaryPage::kSerialId), "VTBF001564");
    EXPECT_EQ(text(CFileSummaryPage::kHardwareId), "1.2");
    EXPECT_EQ(text(CFileSummaryPage::kDescriptionId), "Cold room 3");
    // The overheat label exists on the page but is hidden for this logger.
    EXPECT_TRUE(page->findChild<QLabel*>(QString::number(CFileSummaryPage::kOverheatId))->isHidden());
    static_cast<QDialog*>(sheet)->accept();
  });
  doc.OnFileProperties();
  // Also proves that the callback ran; without it the checks inside would be skipped unnoticed.
  EXPECT_EQ(seen, (QStringList{"File Properties", "VTBF001564"}));
}

// A type-4 logger downloaded and saved as a data file, keeping `instrument` as its
// instrument id.
std::string WriteType4File(const std::string& instrument, const std::string& path) {
  EXPECT_TRUE(a5test::UseQuickProfiles());
  const type4test::Map& map = type4test::kMaps[3];
  const simdev::A5Layout layout = type4test::LayoutOf(map);
  type4test::Header header;
  header.userText = instrument;
  header.latestMinutes = a5test::Minutes(2020, 2024, 5, 1, 18, 0);
  a5test::Bytes memory = type4test::MemoryOf(map, header, layout.memorySize);
  simdev::A5Logger sim(kCom, layout);
  sim.SetLineRate(0);
  // The three readings go into the image before SetMemory hands it to the device.
  sim.LogReadings(memory, {{50}, {60}, {70}});
  sim.SetMemory(memory);
  sim.SetClock(a5test::Minutes(2020, 2024, 5, 2, 9, 0), 12);
  sim.SetStart(header.startMinutes);
  sim.Start();
  // The device has to be running for the whole download, hence the start before and the stop
  // after.
  doctest::SaveLoggerOnPort(kCom, {4}, path);
  sim.Stop();
  return path;
}

// The summary page of a type-4 file names its instrument id only when the logger keeps one.
TEST_F(DocumentCommands, TheInstrumentIdOfAType4SummaryOnlyWhenKept) {
  for (const std::string instrument : {"Lot 12", ""}) {
    SCOPED_TRACE(instrument);
    // The text's length keeps the two file names apart: fk6.lcf and fk0.lcf.
    const std::string path = WriteType4File(instrument, folder_.File("fk" + std::to_string(instrument.size()) + ".lcf"));
    // HasFailure rather than HasFatalFailure, because the helper reports with EXPECT.
    if (HasFailure()) return;
    CBrenicDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(QString::fromStdString(path)));
    QStringList labels;
    // Set inside the callback. Once the sheet has closed it is only compared with null and not
    // followed, since the label may be gone by then.
    const QLabel* value = nullptr;
    doctest::ModalAnswers answers([&](QWidget* w) {
      auto* sheet = qobject_cast<CDocumentSheet*>(w);
      ASSERT_NE(sheet, nullptr);
      ASSERT_EQ(sheet->Tabs()->count(), 1);
      auto* page = qobject_cast<CFileSummaryPage*>(sheet->Tabs()->widget(0));
      ASSERT_NE(page, nullptr);
      EXPECT_EQ(page->TemplateId(), 11100u);
      for (const QLabel* label : page->findChildren<QLabel*>()) labels << label->text();
      value = page->findChild<QLabel*>(QString::number(CFileSummaryPage::kInstrumentId));
      if (value != nullptr) {
        EXPECT_EQ(value->text().toStdString(), instrument);
      }
      static_cast<QDialog*>(sheet)->accept();
    });
    doc.OnFileProperties();
    // Caption and value must appear or be missing together; a caption beside an empty value would
    // fail the first case of absence.
    EXPECT_EQ(labels.contains("Instrument ID#:"), !instrument.empty()) << labels.join(" | ").toStdString();
    EXPECT_EQ(value != nullptr, !instrument.empty());
    // Expected in both rounds, which shows that the labels were collected even when the id is
    // absent.
    EXPECT_TRUE(labels.contains("Supplier:"));
  }
}

TEST_F(DocumentCommands, PropertiesOfLoggersNoPageKnowsAreAnEmptySheet) {
  CBrenicDoc doc;
  auto* stranger = new CLogger();
  doctest::EditInfo(*stranger, [&](LOGGER_INFO& i) { i.productType = 0x7E57; });
  SELECTION_ENTRY entry;
  entry.logger = stranger;
  entry.channelMask = -1;
  doc.SelectLogger(entry, false);
  // Starts at -1 so that the final 0 can only come from a sheet that was really shown.
  int tabs = -1;
  doctest::ModalAnswers answers([&](QWidget* w) {
    auto* sheet = qobject_cast<CDocumentSheet*>(w);
    ASSERT_NE(sheet, nullptr);
    tabs = sheet->Tabs()->count();
    static_cast<QDialog*>(sheet)->accept();
  });
  doc.OnFileProperties();
  EXPECT_EQ(tabs, 0);
}

// A mail command of the test's own: it writes what it was given into a file. Its xdg-mime
// names a default mail program unless `handler` is empty.
class FakeMailCommand {
 public:
  explicit FakeMailCommand(const std::string& folder, int exitCode = 0, const std::string& handler = "mail.desktop")
      : log_(folder + "/mail.log") {
    const std::string script = folder + "/xdg-email";
    std::ofstream out(script);
    // Writes each argument on a line of its own and then exits with the chosen code, so a failing
    // command still leaves its log.
    out << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\" >> '" << log_ << "'; done\nexit " << exitCode << "\n";
    out.close();
    ::chmod(script.c_str(), 0755);
    const std::string query = folder + "/xdg-mime";
    std::ofstream mime(query);
    // Answers only the exact question about the mailto handler. The line on stderr must not be
    // taken for a program name, which matters when `handler` is empty and stdout holds just a
    // blank line.
    mime << "#!/bin/sh\n[ \"$*\" = 'query default x-scheme-handler/mailto' ] && echo '" << handler
         << "'\necho 'noise on stderr' >&2\nexit 0\n";
    mime.close();
    ::chmod(query.c_str(), 0755);
    // Kept for the destructor to put back. The script folder goes in front of the old value, so
    // its commands win while the others can still be found.
    oldPath_ = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    ::setenv("PATH", (folder + ":" + oldPath_).c_str(), 1);
  }
  ~FakeMailCommand() { ::setenv("PATH", oldPath_.c_str(), 1); }
  QStringList Arguments() const {
    QFile file(QString::fromStdString(log_));
    // No log file means that the command was not run with any argument; tests read the empty list
    // that way.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
  }

 private:
  std::string log_;
  std::string oldPath_;
};

TEST_F(DocumentCommands, SendAttachesFilesAndCopiesOfUnsavedLoggers) {
  const std::string a = Write(0, "mail1.lcf");
  const std::string b = Write(1, "mail2.lcf");
  if (HasFatalFailure()) return;
  CBrenicDoc doc;
  CLogger* second = OpenTwo(doc, a, b);
  second->SetCustomText(0, "not saved yet");
  {
    // Saved because the search path is cut down to a folder holding only data files, and it is
    // restored before the block ends.
    const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    ::setenv("PATH", folder_.Path().c_str(), 1);  // no mail command anywhere
    fw::CCmdUI ui(CBrenicDoc::kFileSendMail);
    // The command counts as handled even while it is disabled, so both results are checked.
    EXPECT_TRUE(doc.OnUpdateCmdMsg(ui));
    EXPECT_FALSE(ui.IsEnabled());
    ::setenv("PATH", path.c_str(), 1);
  }
  doctest::TempFolder bin;
  // Declared after its folder, so PATH is restored before the folder is removed.
  FakeMailCommand mail(bin.Path());
  fw::CCmdUI ui(CBrenicDoc::kFileSendMail);
  ASSERT_TRUE(doc.OnUpdateCmdMsg(ui));
  EXPECT_TRUE(ui.IsEnabled());
  doctest::CapturedMessages messages;
  doc.OnFileSendMail();
  EXPECT_TRUE(messages.shown.empty());
  const QStringList args = mail.Arguments();
  // Two pairs of "--attach" and a path, in the order of the document's loggers.
  ASSERT_EQ(args.size(), 4);
  EXPECT_EQ(args[0], "--attach");
  EXPECT_EQ(args[1], QString::fromStdString(a));  // unchanged: the file itself
  EXPECT_EQ(args[2], "--attach");
  const QFileInfo copy(args[3]);
  EXPECT_EQ(copy.fileName(), "mail2.lcf");
  // The copy keeps the original's file name but lies in another folder, so the data file itself is
  // not overwritten.
  EXPECT_NE(copy.absolutePath(), QString::fromStdString(folder_.Path()));
  struct stat st{};
  ASSERT_EQ(::stat(copy.absolutePath().toUtf8().constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);  // a folder of the program's own
  EXPECT_TRUE(second->IsModified());    // the copy is not the document's save
  // Opening the attachment shows that it carries the edit the original file does not have yet.
  CBrenicDoc copied;
  ASSERT_TRUE(copied.OnOpenDocument(args[3]));
  EXPECT_EQ(copied.GetFirstCustomText(0), "not saved yet");
}

TEST_F(DocumentCommands, AFailingMailCommandIsReported) {
  const std::string a = Write(0, "m.lcf");
  if (HasFatalFailure()) return;
  CBrenicDoc doc;
  ASSERT_TRUE(doc.OnOpenDocument(QString::fromStdString(a)));
  doctest::TempFolder bin;
  // Exit code 4 leads to the plain failure message, while code 3 in the next test leads to the
  // advice about setting up a mail program.
  FakeMailCommand mail(bin.Path(), 4);
  doctest::CapturedMessages messages;
  doc.OnFileSendMail();
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].text, "Send Mail failed to send message.");
}

TEST_F(DocumentCommands, WithoutAMailProgramTheUserIsToldWhatToDo) {
  const std::string a = Write(0, "n.lcf");
  if (HasFatalFailure()) return;
  CBrenicDoc doc;
  ASSERT_TRUE(doc.OnOpenDocument(QString::fromStdString(a)));
  // The first case must stop before the mail command is started; the second starts it and learns
  // from its exit code.
  struct Case {
    const char* name;
    int exitCode;
    const char* handler;
    bool mailCommandRuns;
  } cases[] = {
      {"the desktop names no mail program", 0, "", false},
      {"the mail command finds no tool", 3, "mail.desktop", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, so one case's log cannot be read as the other's.
    doctest::TempFolder bin;
    FakeMailCommand mail(bin.Path(), c.exitCode, c.handler);
    doctest::CapturedMessages messages;
    doc.OnFileSendMail();
    // Arguments in the log are the evidence that the command ran.
    EXPECT_EQ(!mail.Arguments().isEmpty(), c.mailCommandRuns);
    ASSERT_EQ(messages.shown.size(), 1u);
    const QString& text = messages.shown[0].text;
    EXPECT_TRUE(text.startsWith("Unable to load mail system support.")) << text.toStdString();
    EXPECT_TRUE(text.contains("default program for e-mail")) << "and what to do: " << text.toStdString();
  }
}

}  // namespace
