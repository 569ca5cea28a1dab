// The document layer on its own: no application object and no QApplication at all (so
// that not even a widget could be made), data files the real library wrote from a
// simulated download opened, changed, saved in place and through Save As, and opened
// again, with every question the document asks answered by the test's own prompts. And
// what the document does when no prompts are installed: it asks nobody and decides
// nothing for the user.
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "program/binding/app_services.h"
#include "program/document/brenic_doc.h"
#include "program/document/document_prompts.h"
#include "program/document/logger.h"
#include "program/framework/cmd_target.h"
#include "program/framework/message_box.h"
#include "program/framework/win_app.h"
#include "tests/program/document/document_test_support.h"

namespace {

using doctest::Type13File;

constexpr unsigned kCom = 83;
constexpr char kPassword[] = "S3cret";

// Answers the document's questions from a script and writes down each one it was asked.
class ScriptedPrompts : public CDocumentPrompts {
 public:
  bool AskFilePassword(const QString& path, char* buffer, size_t length) override {
    asked.push_back("password " + path.toStdString());
    if (passwords.empty()) return false;
    const std::string typed = passwords.front();
    passwords.erase(passwords.begin());
    const size_t n = std::min(typed.size(), length);
    std::memcpy(buffer, typed.data(), n);
    buffer[n] = '\0';
    return true;
  }
  int AskSaveChanges(const QString& question) override {
    asked.push_back("save changes");
    questions.push_back(question);
    return saveChanges;
  }
  bool AskSaveAs(const SaveAsRequest& request, SaveAsChoice& choice) override {
    asked.push_back("save as " + request.initialName.toStdString());
    if (!saveAs) return false;
    choice = *saveAs;
    return true;
  }
  void ShowProperties(CBrenicDoc& document) override { Shown("properties", document); }
  void ShowSignatures(CBrenicDoc& document) override { Shown("signatures", document); }
  bool CanSendMail() override { return mailAvailable; }
  void SendMail(CBrenicDoc& document) override { Shown("mail", document); }
  bool SynchroniseTrip(CLogger& logger, CLoggerSelection& selection) override {
    asked.push_back("synchronise");
    if (!synchronise) return false;
    selection.Add(&logger, CLoggerSelection::kGivenOffset, synchroniseOffset);
    return true;
  }
  bool EditSynchronisation(CLoggerSelection& selection) override {
    asked.push_back("edit synchronisation");
    if (!editOffsets) return false;
    for (int i = 0; i < selection.Count() && i < static_cast<int>(editOffsets->size()); ++i)
      selection.At(i)->offset = (*editOffsets)[static_cast<size_t>(i)];
    return true;
  }

  std::vector<std::string> passwords;  // typed in turn; none left: Cancel
  int saveChanges = fw::kIdYes;
  std::optional<SaveAsChoice> saveAs;  // none: Cancel
  bool mailAvailable = false;
  bool synchronise = false;  // false: the user cancels
  int32_t synchroniseOffset = 0;
  std::optional<std::vector<int32_t>> editOffsets;  // none: Cancel
  std::vector<std::string> asked;
  std::vector<QString> questions;
  std::vector<const CBrenicDoc*> shownFor;

 private:
  void Shown(const char* what, CBrenicDoc& document) {
    asked.push_back(what);
    shownFor.push_back(&document);
  }
};

class DocumentAlone : public ::testing::Test {
 protected:
  void SetUp() override { SetDocumentPrompts(&prompts_); }
  void TearDown() override { SetDocumentPrompts(nullptr); }

  std::string Write(Type13File& file, const std::string& name, const char* password) {
    doctest::WriteType13File(file, kCom, folder_.File(name), password);
    return file.path;
  }
  // The readings of the document's first logger, as the simulated logger held them.
  static void ExpectReadings(CBrenicDoc& doc, const Type13File& file) {
    ASSERT_EQ(doc.LoggerCount(), 1);
    CLogger* logger = doc.Logger(0);
    ASSERT_EQ(logger->ReadingCount(), file.codes.size());
    const CHANNEL_DATA* data = logger->ChannelData(0);
    ASSERT_NE(data, nullptr);
    const auto* readings = static_cast<const READING_RECORD*>(data->entries);
    for (size_t i = 0; i < file.codes.size(); ++i) {
      const double value = readings[i].value;  // the records are packed
      ASSERT_EQ(value, type12test::CelsiusOf(file.codes[i])) << i;
    }
  }
  SaveAsChoice NativeFile(const std::string& name) {
    SaveAsChoice choice;
    choice.path = QString::fromStdString(folder_.File(name));
    choice.filterIndex = 1;
    return choice;
  }

  doctest::BoundLibrary library_;
  doctest::EnglishTexts texts_;
  doctest::TestSettings settings_;
  doctest::TempFolder folder_;
  ScriptedPrompts prompts_;
};

TEST_F(DocumentAlone, AProtectedFileOpensChangesSavesAndOpensAgainWithoutAWindow) {
  // Nothing of the application or of Qt's widgets exists in this process.
  ASSERT_EQ(QCoreApplication::instance(), nullptr);
  ASSERT_EQ(GetAppServices(), nullptr);
  ASSERT_EQ(fw::AfxGetApp(), nullptr);
  Type13File file = doctest::ColdRoomTrip(0, 96);
  const std::string path = Write(file, "locked.lcf", kPassword);
  if (HasFatalFailure()) return;
  doctest::CapturedMessages messages;

  CBrenicDoc doc;
  prompts_.passwords = {"s3cret", kPassword};
  ASSERT_TRUE(doc.OnOpenDocument(QString::fromStdString(path)));
  EXPECT_EQ(prompts_.asked, (std::vector<std::string>{"password " + path, "password " + path}));
  ExpectReadings(doc, file);
  if (HasFatalFailure()) return;

  // The close question of a changed logger; Yes saves it where it is (the library replaces
  // a protected file only for the password that opened it).
  doc.Logger(0)->SetCustomText(0, "checked by QA");
  ASSERT_TRUE(doc.IsModified());
  prompts_.asked.clear();
  EXPECT_TRUE(doc.SaveModified());
  EXPECT_EQ(prompts_.asked, (std::vector<std::string>{"save changes"}));
  ASSERT_EQ(prompts_.questions.size(), 1u);
  EXPECT_EQ(prompts_.questions[0], "Do you want to save the changes to the file \"" + QString::fromStdString(path) +
                                       "\", which contains the data about the trip with a description of \"Cold "
                                       "room 3\"?");
  EXPECT_FALSE(doc.IsModified());

  // The saved file holds the change.
  CBrenicDoc again;
  prompts_.passwords = {kPassword};
  ASSERT_TRUE(again.OnOpenDocument(QString::fromStdString(path)));
  EXPECT_EQ(again.GetFirstCustomText(0), "checked by QA");
  ExpectReadings(again, file);
  if (HasFatalFailure()) return;

  // Save As under a name the prompts give: the document follows the new file.
  prompts_.asked.clear();
  prompts_.saveAs = NativeFile("copy.lcf");
  again.Logger(0)->SetCustomText(1, "second text");
  ASSERT_EQ(again.SaveLoggerAs(0), 1);
  EXPECT_EQ(prompts_.asked, (std::vector<std::string>{"save as " + path}));
  EXPECT_EQ(again.GetPathName(), QString::fromStdString(folder_.File("copy.lcf")));
  EXPECT_FALSE(again.IsModified());

  CBrenicDoc copy;
  prompts_.passwords = {kPassword};
  ASSERT_TRUE(copy.OnOpenDocument(QString::fromStdString(folder_.File("copy.lcf"))));
  EXPECT_EQ(copy.GetFirstCustomText(0), "checked by QA");
  EXPECT_EQ(copy.GetFirstCustomText(1), "second text");
  ExpectReadings(copy, file);
  EXPECT_TRUE(messages.shown.empty());
}

TEST_F(DocumentAlone, TheCommandsThatShowWindowsGoToThePrompts) {
  Type13File file = doctest::ColdRoomTrip(1, 12);
  const std::string path = Write(file, "plain.lcf", nullptr);
  if (HasFatalFailure()) return;
  CBrenicDoc doc;
  ASSERT_TRUE(doc.OnOpenDocument(QString::fromStdString(path)));
  EXPECT_TRUE(prompts_.asked.empty());  // no password to ask for
  struct Case {
    int command;
    const char* asked;
  } cases[] = {
      {CBrenicDoc::kFileProperties, "properties"},
      {CBrenicDoc::kDigitalSignatures, "signatures"},
      {CBrenicDoc::kFileSendMail, "mail"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    prompts_.asked.clear();
    prompts_.shownFor.clear();
    ASSERT_TRUE(doc.OnCmdMsg(c.command));
    EXPECT_EQ(prompts_.asked, (std::vector<std::string>{c.asked}));
    ASSERT_EQ(prompts_.shownFor.size(), 1u);
    EXPECT_EQ(prompts_.shownFor[0], &doc);
  }
  // Send Mail is offered only when the prompts can send it.
  for (bool available : {false, true}) {
    prompts_.mailAvailable = available;
    fw::CCmdUI ui(CBrenicDoc::kFileSendMail);
    ASSERT_TRUE(doc.OnUpdateCmdMsg(ui));
    EXPECT_EQ(ui.IsEnabled(), available);
  }
}

TEST_F(DocumentAlone, WithoutPromptsNobodyIsAskedAndNothingIsDecided) {
  SetDocumentPrompts(nullptr);
  Type13File locked = doctest::ColdRoomTrip(0, 20);
  const std::string lockedPath = Write(locked, "locked.lcf", kPassword);
  Type13File plain = doctest::ColdRoomTrip(1, 20);
  const std::string plainPath = Write(plain, "plain.lcf", nullptr);
  if (HasFatalFailure()) return;
  doctest::CapturedMessages messages;

  // A protected file stays closed, as if its password had been cancelled: nothing said.
  CBrenicDoc closed;
  EXPECT_FALSE(closed.OnOpenDocument(QString::fromStdString(lockedPath)));
  EXPECT_EQ(closed.LoggerCount(), 0);

  // A changed logger is neither saved nor given up, and Save As writes nothing.
  CBrenicDoc doc;
  ASSERT_TRUE(doc.OnOpenDocument(QString::fromStdString(plainPath)));
  const std::vector<uint8_t> before = doctest::ReadBytes(plainPath);
  doc.Logger(0)->SetCustomText(0, "unsaved");
  EXPECT_FALSE(doc.SaveModified());
  EXPECT_TRUE(doc.IsModified());
  EXPECT_EQ(doc.SaveLoggerAs(0), 0);
  EXPECT_TRUE(doc.IsModified());
  EXPECT_EQ(doctest::ReadBytes(plainPath), before);

  // Mail cannot be sent; the sheets show nothing.
  fw::CCmdUI mail(CBrenicDoc::kFileSendMail);
  ASSERT_TRUE(doc.OnUpdateCmdMsg(mail));
  EXPECT_FALSE(mail.IsEnabled());
  EXPECT_TRUE(doc.OnCmdMsg(CBrenicDoc::kFileProperties));
  EXPECT_TRUE(doc.OnCmdMsg(CBrenicDoc::kDigitalSignatures));
  EXPECT_TRUE(messages.shown.empty());
  EXPECT_TRUE(prompts_.asked.empty());
}

TEST_F(DocumentAlone, ATripJoiningOthersIsLinedUpByTheUserAndItsOffsetsKeepATimeBase) {
  Type13File coldRoom = doctest::ColdRoomTrip(0, 40);
  Type13File dock = doctest::ColdRoomTrip(1, 30);
  dock.config.intervalMinutes = 1;
  const std::string first = Write(coldRoom, "cold.lcf", nullptr);
  const std::string second = Write(dock, "dock.lcf", nullptr);
  if (HasFatalFailure()) return;
  doctest::CapturedMessages messages;
  auto* joining = new CLogger();
  ASSERT_EQ(joining->LoadFile(second.c_str(), nullptr, 0), 1);
  ASSERT_EQ(joining->LoadReadings(), 1);

  // Into an empty document a logger goes without a question, showing nothing yet.
  {
    CBrenicDoc empty;
    ASSERT_EQ(empty.LinkLogger(joining), 1);
    EXPECT_TRUE(prompts_.asked.empty());
    ASSERT_NE(empty.Selection().Find(joining), nullptr);
    EXPECT_EQ(empty.Selection().Find(joining)->channelMask, 0);
    // Mask 0 takes it out again, although it never showed a sensor.
    SELECTION_ENTRY out;
    out.logger = joining;
    EXPECT_EQ(empty.SelectLogger(out, false), 1);
    EXPECT_EQ(empty.LoggerCount(), 0);
  }

  CBrenicDoc doc;
  ASSERT_TRUE(doc.OnOpenDocument(QString::fromStdString(first)));
  // Next to another logger the user is asked; Cancel adds nothing, and without prompts
  // nothing is decided for the user.
  EXPECT_EQ(doc.LinkLogger(joining), 0);
  EXPECT_EQ(prompts_.asked, (std::vector<std::string>{"synchronise"}));
  EXPECT_EQ(doc.LoggerCount(), 1);
  EXPECT_FALSE(joining->InSyncWizard());
  SetDocumentPrompts(nullptr);
  EXPECT_EQ(doc.LinkLogger(joining), 0);
  SetDocumentPrompts(&prompts_);

  prompts_.synchronise = true;
  prompts_.synchroniseOffset = 3600;
  ASSERT_EQ(doc.LinkLogger(joining), 1);
  ASSERT_EQ(doc.LoggerCount(), 2);
  SELECTION_ENTRY shown;
  shown.logger = joining;
  shown.channelMask = -1;
  EXPECT_EQ(doc.SelectLogger(shown, false), 1);
  ASSERT_EQ(doc.CommitSelection(), 1);
  EXPECT_EQ(doc.GetTitle(), "Multi-Link: (cold; dock)");
  EXPECT_EQ(doc.DataSet().SeriesCount(), 2u);
  EXPECT_EQ(doc.Selection().Find(joining)->offset, 3600);

  // The user's offsets are taken while the trips keep a common time base; offsets years
  // apart at a minute's interval are not, and the user is told.
  prompts_.editOffsets = std::vector<int32_t>{0, 7200};
  doc.EditSynchronisation();
  EXPECT_EQ(doc.Selection().Find(joining)->offset, 7200);
  EXPECT_TRUE(messages.shown.empty());
  prompts_.editOffsets = std::vector<int32_t>{0, 2000000000};
  doc.EditSynchronisation();
  EXPECT_EQ(doc.Selection().Find(joining)->offset, 7200);
  EXPECT_NE(doc.DataSet().state & CGraphDataSet::kValid, 0);
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_TRUE(messages.shown[0].text.startsWith("The data of the loggers you are trying to link was not recorded"))
      << messages.shown[0].text.toStdString();
}

}  // namespace
