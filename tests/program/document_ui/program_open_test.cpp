// The program with the libraries the build puts beside it opens data files as documents:
// named on the command line, chosen with File Open and dropped on the main window; an
// open file is activated, not opened twice; the document's commands are reached through
// the main window. (One program start per process: the library is loaded once.)
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDropEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QProcess>
#include <QUrl>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "program/document/brenic_doc.h"
#include "program/document_ui/document_classes.h"
#include "program/document/logger.h"
#include "program/document/logger_list.h"
#include "program/document_ui/logger_view.h"
#include "program/document_ui/save_as_prompt.h"
#include "program/framework/doc_template.h"
#include "program/framework/recent_file_list.h"
#include "program/binding/app_settings.h"
#include "program/shell/brenic_app.h"
#include "program/shell/main_frame.h"
#include "tests/program/document/document_test_support.h"

namespace {

namespace fs = std::filesystem;
constexpr unsigned kCom = 91;

// Save As that the user cancels, remembering the name it offered.
class RememberSaveAs : public CSaveAsPrompt {
 public:
  bool Ask(const SaveAsRequest& request, SaveAsChoice&, QWidget*) override {
    asked.push_back(request.initialName);
    return false;
  }
  std::vector<QString> asked;
};

class ProgramOpen : public ::testing::Test {
 protected:
  void SetUp() override {
    doctest::App();
    plat::RegistryKey::DeleteKey(plat::RegHive::CurrentUser, "Software\\Ombrelo");
    fw::SetProfileCompanyName("Ombrelo");
    for (const char* name : {"libVMAPI32A.so", "libVelmoraAdmin.so", "libVelmora0409.so"})
      fs::copy_file(fs::path(VELMORA_PROGRAM_DIR) / name, fs::path(programFolder_.Path()) / name);
    ::setenv("HOME", programFolder_.Path().c_str(), 1);
    plat::RegistryKey settings;
    plat::RegistryKey::Create(plat::RegHive::CurrentUser, "Software\\Ombrelo\\Velmora\\Settings", settings);
    settings.SetDWord("DisplayLanguage", 0x0409);
    settings.SetDWord("FirstTime", 1);  // no first-run question
    settings.SetString("FileLocation", data_.Path());
    // The files are written by the library linked into the test, before the program
    // binds its own copy.
    {
      doctest::BoundLibrary library;
      for (const char* name : {"one.lcf", "two.lcf"}) {
        doctest::Type13File file = doctest::ColdRoomTrip(name[0] == 'o' ? 0 : 1, 30);
        doctest::WriteType13File(file, kCom, data_.File(name));
      }
    }
    InstallDocumentClasses();
  }
  void TearDown() override { CBrenicApp::SetDocumentClasses({}); }

  // The program in the test's program folder, after its first run, on a machine with one
  // serial port.
  std::unique_ptr<CBrenicApp> MakeApp() {
    auto app = std::make_unique<CBrenicApp>();
    app->m_configureSettings = [](CAppSettings& s) { s.m_probePorts = [] { return std::vector<uint16_t>{1}; }; };
    app->SetProgramFolder(programFolder_.Path());
    return app;
  }
  // A file that is no data file, in the data folder.
  std::string WriteJunk() {
    const std::string junk = data_.File("junk.lcf");
    FILE* f = std::fopen(junk.c_str(), "wb");
    std::fputs("not a data file", f);
    std::fclose(f);
    return junk;
  }

  static std::vector<CBrenicDoc*> Documents(CBrenicApp& app) {
    std::vector<CBrenicDoc*> docs;
    for (const auto& t : app.DocTemplates())
      for (const auto& d : t->Documents()) docs.push_back(dynamic_cast<CBrenicDoc*>(d.get()));
    return docs;
  }

  doctest::TempFolder programFolder_;
  doctest::TempFolder data_;
};

TEST_F(ProgramOpen, ABadFileOnTheCommandLineSaysWhyAndTheProgramGoesOn) {
  const std::string junk = WriteJunk();
  auto app = MakeApp();
  app->m_commandLineFiles << QString::fromStdString(junk) << QString::fromStdString(data_.File("two.lcf"));
  doctest::CapturedMessages messages;
  ASSERT_TRUE(app->InitInstance());
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_TRUE(messages.shown[0].text.contains("junk.lcf")) << messages.shown[0].text.toStdString();
  std::vector<CBrenicDoc*> docs = Documents(*app);
  ASSERT_EQ(docs.size(), 1u);
  EXPECT_EQ(docs[0]->GetTitle(), "two");
  app->MainFrame()->close();
  EXPECT_EQ(GetLoggerList().Size(), 0);
  app->ExitInstance();
  app.reset();
}

TEST_F(ProgramOpen, ASecondStartHandsItsFilesToTheFirst) {
  auto app = MakeApp();
  doctest::CapturedMessages messages;
  ASSERT_TRUE(app->InitInstance());
  ASSERT_TRUE(Documents(*app).empty());

  // The program as the desktop starts it for a file, while this one runs; it ends at once.
  QProcess second;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  second.setProcessEnvironment(env);
  second.setWorkingDirectory(QString::fromStdString(data_.Path()));
  second.start(QStringLiteral(VELMORA_PROGRAM_DIR "/velmora"), {QStringLiteral("two.lcf")});
  ASSERT_TRUE(second.waitForStarted());
  // A second start that missed this program would run as a program of its own until
  // closed: past the time it has to hand its files over it is stopped, and what it
  // printed tells why.
  QDeadlineTimer deadline(std::chrono::minutes(3));
  while (!second.waitForFinished(10) && !deadline.hasExpired()) QCoreApplication::processEvents();
  if (second.state() != QProcess::NotRunning) {
    second.kill();
    second.waitForFinished();
    ADD_FAILURE() << "the second start did not hand its files over and end; it printed:\n"
                  << second.readAllStandardOutput().toStdString() << second.readAllStandardError().toStdString();
    app->MainFrame()->close();
    app->ExitInstance();
    return;
  }
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
  // Its file (named relative to its own folder) opens here.
  for (int i = 0; i < 100 && Documents(*app).empty(); ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  std::vector<CBrenicDoc*> docs = Documents(*app);
  ASSERT_EQ(docs.size(), 1u);
  EXPECT_EQ(docs[0]->GetPathName(), QString::fromStdString(data_.File("two.lcf")));
  EXPECT_TRUE(messages.shown.empty());
  app->MainFrame()->close();
  app->ExitInstance();
}

TEST_F(ProgramOpen, FilesFromASecondStartWaitUntilStartUpHasFinished) {
  const std::string junk = WriteJunk();
  auto app = MakeApp();
  app->m_commandLineFiles << QString::fromStdString(junk);
  bool openWhileStarting = true;
  fw::MessageHandler previous = fw::SetMessageHandler([&](const fw::MessageRequest&) {
    // The junk file's message comes while start-up runs: a second start's file now waits.
    app->OnFilesFromSecondStart({QString::fromStdString(data_.File("one.lcf"))});
    openWhileStarting = false;
    for (CBrenicDoc* doc : Documents(*app)) openWhileStarting = openWhileStarting || doc->GetTitle() == "one";
    return fw::kIdOk;
  });
  ASSERT_TRUE(app->InitInstance());
  fw::SetMessageHandler(previous);
  EXPECT_FALSE(openWhileStarting);
  std::vector<CBrenicDoc*> docs = Documents(*app);
  ASSERT_EQ(docs.size(), 1u);
  EXPECT_EQ(docs[0]->GetTitle(), "one");
  app->MainFrame()->close();
  app->ExitInstance();
}

TEST_F(ProgramOpen, FilesOpenFromEveryWayIn) {
  auto app = MakeApp();
  app->m_commandLineFiles << QString::fromStdString(data_.File("one.lcf"));
  doctest::CapturedMessages messages;
  ASSERT_TRUE(app->InitInstance());
  for (const auto& m : messages.shown) ADD_FAILURE() << m.text.toStdString();
  messages.shown.clear();
  CMainFrame* frame = app->MainFrame();
  ASSERT_NE(frame, nullptr);

  // The command line's file.
  std::vector<CBrenicDoc*> docs = Documents(*app);
  ASSERT_EQ(docs.size(), 1u);
  EXPECT_EQ(docs[0]->GetTitle(), "one");
  ASSERT_EQ(docs[0]->Views().size(), 1u);
  auto* view = dynamic_cast<CLoggerView*>(docs[0]->Views()[0]);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->Text(), "Larrow Fennick LCD: Cold room 3, serial number VTBF001564, 30 readings every 15 Minutes.");
  EXPECT_EQ(GetLoggerList().Size(), 1);

  // File Open, with a file that is open already: it is activated, not opened again.
  app->m_promptOpenFiles = [&] {
    return QStringList{QString::fromStdString(data_.File("two.lcf")), QString::fromStdString(data_.File("one.lcf"))};
  };
  frame->UpdateCommandUI();
  EXPECT_TRUE(frame->CommandAction(57601)->isEnabled());
  frame->CommandAction(57601)->trigger();
  docs = Documents(*app);
  ASSERT_EQ(docs.size(), 2u);
  EXPECT_EQ(frame->MdiArea()->subWindowList().size(), 2);

  // The recent files: the newest first.
  ASSERT_NE(app->RecentFiles(), nullptr);
  EXPECT_EQ(app->RecentFiles()->At(0), QString::fromStdString(data_.File("two.lcf")));

  // The active document's commands come through the main window.
  frame->MdiArea()->setActiveSubWindow(frame->MdiArea()->subWindowList().front());
  frame->UpdateCommandUI();
  for (int id : {57603, 57604, 801, 802}) EXPECT_TRUE(frame->CommandAction(id)->isEnabled()) << id;

  // A drop opens what it carries.
  fs::copy_file(data_.File("one.lcf"), data_.File("three.lcf"));
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(data_.File("three.lcf")))});
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  // Straight to the window, as the desktop's drop ends there.
  static_cast<QObject*>(frame)->event(&drop);
  EXPECT_EQ(Documents(*app).size(), 3u);

  // A file that is no data file does not open, and says why.
  const std::string junk = WriteJunk();
  EXPECT_EQ(app->OpenDocumentFile(QString::fromStdString(junk)), nullptr);
  EXPECT_EQ(Documents(*app).size(), 3u);
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_TRUE(messages.shown[0].text.contains("junk.lcf")) << messages.shown[0].text.toStdString();

  // A downloaded logger gets a document titled after its default file name in the data
  // folder; Save asks where, starting there.
  auto* downloaded = new CLogger();
  ASSERT_EQ(downloaded->LoadFile(data_.File("two.lcf").c_str(), nullptr, 0), 1);
  ASSERT_EQ(downloaded->LoadReadings(), 1);
  downloaded->SetFilePath(nullptr);
  downloaded->SetModified(true);
  CBrenicDoc* fresh = OpenLoggerDocument(QString(), downloaded, 0);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->GetTitle(), "VTBF001564-0007");
  EXPECT_EQ(fresh->GetPathName(), QString::fromStdString(data_.File("VTBF001564-0007.lcf")));
  RememberSaveAs prompt;
  SetSaveAsPrompt(&prompt);
  fresh->OnFileSave();
  SetSaveAsPrompt(nullptr);
  ASSERT_EQ(prompt.asked.size(), 1u);
  EXPECT_EQ(prompt.asked[0], QString::fromStdString(data_.File("VTBF001564-0007.lcf")));
  EXPECT_EQ(Documents(*app).size(), 4u);

  // Closing the program asks about the unsaved download, closes the documents and lets
  // their loggers go.
  messages.shown.clear();
  messages.answers = {fw::kIdNo};
  frame->close();
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_TRUE(messages.shown[0].text.startsWith("Do you want to save the changes to the file \"VTBF001564-0007.lcf\""))
      << messages.shown[0].text.toStdString();
  EXPECT_EQ(GetLoggerList().Size(), 0);
  app->ExitInstance();
  app.reset();
}

}  // namespace
