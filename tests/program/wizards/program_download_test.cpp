// The running program downloads a simulated logger: Logger > Download finds it on its
// port, downloads it and opens its trip as a document. (One program start per process:
// the library is loaded once.)
#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "program/document/brenic_doc.h"
#include "program/document_ui/document_classes.h"
#include "program/document/logger.h"
#include "program/document/logger_list.h"
#include "program/framework/doc_template.h"
#include "program/binding/app_settings.h"
#include "program/shell/brenic_app.h"
#include "program/shell/main_frame.h"
#include "program/wizards/wizard_commands.h"
#include "tests/program/wizards/wizard_test_support.h"

namespace {

constexpr unsigned kCom = 73;

TEST(ProgramDownload, ALoggerOnAPortBecomesADocument) {
  doctest::TempFolder programFolder;
  doctest::TempFolder data;
  wiztest::PrepareProgramStart(programFolder.Path(), data.Path());
  {
    // The inner scope ends this test's own hold on the library before the program starts. The
    // profile is stored through it first, and a result of 1 means it was taken.
    doctest::BoundLibrary library;
    ASSERT_EQ(SetStoredProfile(type12test::QuickProfile(), 12, COMM_KIND_SERIAL), 1);
  }
  doctest::Type13File trip = doctest::ColdRoomTrip(0, 48);
  auto sim = wiztest::StartLogger(kCom, trip.config, trip.codes);

  InstallDocumentClasses();
  ForgetDownloadSettings();
  auto app = std::make_unique<CBrenicApp>();
  // Set before InitInstance so the program's settings get this probe, which reports port 1 alone
  // instead of searching the machine's ports.
  app->m_configureSettings = [](CAppSettings& s) { s.m_probePorts = [] { return std::vector<uint16_t>{1}; }; };
  app->SetProgramFolder(programFolder.Path());
  InstallWizardCommands(*app);
  doctest::CapturedMessages messages;
  ASSERT_TRUE(app->InitInstance());
  // A message during start-up fails the test. The list is then emptied, so the later check sees
  // only what the download shows.
  for (const auto& m : messages.shown) ADD_FAILURE() << m.text.toStdString();
  messages.shown.clear();
  app->Settings()->m_ports = {CAppSettings::MakePortEntry(CAppSettings::kPortSerial, kCom, true)};
  app->Settings()->m_identifyOrder = {13, 14};
  CMainFrame* frame = app->MainFrame();
  ASSERT_NE(frame, nullptr);
  // The port list changed after start-up, so the command states are worked out again before 823 is
  // checked.
  frame->UpdateCommandUI();
  ASSERT_TRUE(frame->CommandAction(823)->isEnabled());

  // The user's part, played inside the wizard's own loop: Next through the prompt, the
  // search, the download and the restart options.
  std::vector<int16_t> pages;
  QTimer user;
  user.setInterval(5);
  // Each tick does at most one click, then returns to the wizard's loop. Ticks before the wizard
  // is visible do nothing.
  QObject::connect(&user, &QTimer::timeout, [&] {
    auto* wizard = qobject_cast<CDownloadWiz*>(QApplication::activeModalWidget());
    if (wizard == nullptr || !wizard->isVisible()) return;
    QPushButton* next = wizard->Button(CTaskWizard::kIdNext);
    const int16_t page = wizard->CurrentIndex();
    // Many ticks fall on one page, so a page is noted only when it differs from the last one
    // noted.
    if (pages.empty() || pages.back() != page) pages.push_back(page);
    if (page == 1) {
      auto* search = qobject_cast<CWizPage_GetLocate*>(wizard->CurrentPage());
      if (search == nullptr || !search->SearchDone()) return;
    }
    if (page == 2) {
      auto* progress = qobject_cast<CWizPage_GetProgress*>(wizard->CurrentPage());
      // Next waits until the worker has stopped and Again is enabled. Either sign alone is not
      // enough, and a later tick looks again.
      if (progress == nullptr || progress->Running() || !progress->AgainButton()->isEnabled()) return;
    }
    if (next->isEnabled()) next->click();
  });
  user.start();
  // The wizard runs modally inside this call, so the timer must already be ticking or nobody would
  // press Next.
  frame->CommandAction(823)->trigger();
  user.stop();
  EXPECT_EQ(pages, (std::vector<int16_t>{0, 1, 2, 3}));

  std::vector<CBrenicDoc*> docs;
  // Every template is searched, so a second document of whatever kind would break the count of
  // one.
  for (const auto& t : app->DocTemplates())
    for (const auto& d : t->Documents()) docs.push_back(dynamic_cast<CBrenicDoc*>(d.get()));
  ASSERT_EQ(docs.size(), 1u);
  CLogger* logger = docs[0]->Logger(0);
  ASSERT_NE(logger, nullptr);
  EXPECT_EQ(logger->ReadingCount(), 48u);
  EXPECT_TRUE(logger->IsModified());
  EXPECT_EQ(GetLoggerList().Size(), 1);
  const auto* readings = static_cast<const READING_RECORD*>(logger->ChannelData(0)->entries);
  for (size_t i = 0; i < trip.codes.size(); ++i) {
    const double value = readings[i].value;  // the records are packed
    // The comparison is exact, without tolerance: each reading must equal the conversion of the
    // code at the same index.
    ASSERT_EQ(value, type12test::CelsiusOf(trip.codes[i])) << i;
  }
  for (const auto& m : messages.shown) ADD_FAILURE() << m.text.toStdString();

  // Closing the program asks about the unsaved download.
  messages.shown.clear();
  // The answer is queued before close(), which asks its question before it returns.
  messages.answers = {fw::kIdNo};
  frame->close();
  EXPECT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(GetLoggerList().Size(), 0);
  // Worker threads are joined while the program and the simulated logger still exist.
  CWizardThreads::Instance().JoinAll();
  app->ExitInstance();
  app.reset();
  sim->Stop();
  CBrenicApp::SetDocumentClasses({});
}

}  // namespace
