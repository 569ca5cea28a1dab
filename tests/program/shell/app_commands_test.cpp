// The program as a user meets it, with the libraries the build puts beside it: the end of
// start-up in its order (tip of the day, port message, product question), the distributor
// file, the menus from the string table, the enabling of the application's commands, the
// web pages and the status bar's lock indicators.
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/named_mutex.h"
#include "program/framework/cmd_target.h"
#include "program/framework/dialog_base.h"
#include "program/framework/help_window.h"
#include "program/binding/app_settings.h"
#include "program/shell/brenic_app.h"
#include "program/controls/command_ids.h"
#include "program/shell/distributor_info.h"
#include "program/shell/frame_resources.h"
#include "program/shell/keyboard_locks.h"
#include "program/binding/library_api.h"
#include "program/controls/list_ctrl.h"
#include "program/shell/main_frame.h"
#include "program/shell/product_support_dlg.h"
#include "program/binding/resource_module.h"
#include "program/shell/splash_wnd.h"
#include "program/shell/tip_of_day.h"
#include "shell_test_support.h"
#include "tests/program/offscreen_app.h"

namespace {

namespace fs = std::filesystem;

// Each test gets a program folder with the real libraries and an application that is built but not
// started, so a test can still add files, settings or hooks before it calls Start() or
// InitInstance(). Message boxes land in messages_ instead of waiting for a user.
class AppCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    progtest::OffscreenApp();
    shelltest::SettingsForProgramIn(folder_);
    folder_.AddRealLibraries();
    app_ = std::make_unique<CBrenicApp>();
    app_->SetProgramFolder(folder_.Path());
  }
  // The application goes first and the communications library after it. app_ is null when a test
  // has already shut it down, and MainFrame() is null when it was never started. The lock source
  // is cleared because a test's lambda refers to that test's locals.
  void TearDown() override {
    if (app_) {
      if (app_->MainFrame() != nullptr) app_->MainFrame()->close();
      app_->ExitInstance();
      app_.reset();
    }
    FreeLibraryApi();
    SetKeyboardLockSource({});
  }
  // Skips the first run's boxes, which would wait for an answer. A message during start-up is a
  // failure here, and the list is emptied so that tests count only the messages they cause
  // themselves.
  void Start() {
    shelltest::AfterTheFirstRun(*app_);
    ASSERT_TRUE(app_->InitInstance());
    for (const auto& m : messages_.shown) ADD_FAILURE() << m.text.toStdString();
    messages_.shown.clear();
  }
  bool Enabled(int id) {
    QAction* action = app_->MainFrame()->CommandAction(id);
    // The enabled state is worked out on demand, so it must be refreshed before it is read; tests
    // change settings between calls.
    app_->MainFrame()->UpdateCommandUI();
    return action->isEnabled();
  }
  void WriteFile(const std::string& name, const std::string& text) {
    std::FILE* f = std::fopen((folder_.Path() + "/" + name).c_str(), "wb");
    // fputs stops at the first NUL, so this suits text files only; the distributor file is written
    // with fwrite and its length.
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }

  shelltest::ProgramFolder folder_;
  std::unique_ptr<CBrenicApp> app_;
  shelltest::CapturedMessages messages_;
};

std::string Format(uint32_t id, const char* a) { return FormatString(LoadDisplayString(id).c_str(), a); }

// Calls InitInstance itself, since Start() would skip the first run. The boxes open inside that
// call, so a timer and a message handler answer them from within, and steps records the order in
// which they came.
TEST_F(AppCommandsTest, AFirstRunEndsWithTheTipThePortMessageAndTheProductQuestion) {
  WriteFile("libVelmora0409.tod", "First tip.\nSecond tip.\nThird tip.\n");
  // Replaces the search for serial ports, so the result does not depend on the machine: ports 3
  // and 7 are found, and the message is expected to name 3.
  app_->m_configureSettings = [](CAppSettings& s) { s.m_probePorts = [] { return std::vector<uint16_t>{3, 7}; }; };
  std::vector<std::string> steps;
  bool splashSeenWithABox = false;
  // Stands in for the previous handler until that is put back below; it refers to locals of this
  // test and must not outlive them.
  fw::MessageHandler previous = fw::SetMessageHandler([&](const fw::MessageRequest& r) {
    steps.push_back("message: " + r.text.toStdString());
    splashSeenWithABox = splashSeenWithABox || app_->Splash() != nullptr;
    return fw::kIdOk;
  });
  QTimer answer;
  answer.setInterval(10);
  QObject::connect(&answer, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    // The timer also fires while no box is up or a box is not yet shown; such ticks are skipped
    // and the next one, 10 ms later, looks again.
    if (modal == nullptr || !modal->isVisible()) return;
    splashSeenWithABox = splashSeenWithABox || app_->Splash() != nullptr;
    if (auto* tips = dynamic_cast<CTipOfDay*>(modal)) {
      steps.push_back("tip");
      tips->findChild<QPushButton*>(QString::number(CTipOfDay::kIdNextTip))->click();
      tips->findChild<QPushButton*>(QString::number(CTipOfDay::kIdClose))->click();
    } else if (auto* products = dynamic_cast<CProductSupportDlg*>(modal)) {
      steps.push_back("products");
      products->List()->Toggle(3);  // type 1
      products->findChild<QPushButton*>(QString::number(CDialogEx::kIdOk))->click();
    }
  });
  answer.start();
  ASSERT_TRUE(app_->InitInstance());
  answer.stop();
  fw::SetMessageHandler(previous);

  const std::string product = LoadDisplayString(110);
  const std::string port = FormatString(LoadDisplayString(20158).c_str(), product.c_str(), static_cast<unsigned short>(3));
  EXPECT_EQ(steps, (std::vector<std::string>{"tip", "message: " + QString::fromStdString(port + Format(20159, product.c_str())).trimmed().toStdString(), "products"}));
  EXPECT_FALSE(splashSeenWithABox);
  EXPECT_EQ(app_->Splash(), nullptr);
  EXPECT_TRUE(app_->StartupFinished());
  EXPECT_EQ(app_->Settings()->m_identifyOrder, (std::vector<uint32_t>{1}));
  // The tip's choice is stored at once; the first run is over once the settings are saved.
  uint32_t lastTip = 0, firstTime = 0;
  shelltest::SettingsKey().QueryDWord("LastTipOfDay", lastTip);
  EXPECT_EQ(lastTip, 3u);
  // Shuts down as TearDown does, because the settings below are read after the application has
  // saved them; the reset makes TearDown skip its own shutdown.
  app_->MainFrame()->close();
  app_->ExitInstance();
  app_.reset();
  EXPECT_EQ(shelltest::SettingsKey().QueryDWord("FirstTime", firstTime), plat::RegStatus::Ok);
  EXPECT_EQ(firstTime, 1u);
  uint32_t product1 = 0;
  shelltest::SettingsKey().QueryDWord("Comm.Product4", product1);
  // The low word holds the type and bit 16 the enabled flag: 0x10000 + 1 = 0x10001.
  EXPECT_EQ(product1, 0x10001u);  // type 1, enabled
}

TEST_F(AppCommandsTest, ThePortMessageSaysWhatIsMissing) {
  Start();
  const std::string p = LoadDisplayString(110);
  const char* product = p.c_str();
  auto port = [&](unsigned short n) { return FormatString(LoadDisplayString(20158).c_str(), product, n); };
  // The expected texts are joined from numbered display texts. In the first case both missing-port
  // flags are set, yet only the two texts for no port at all are expected, so kNoSerialPort takes
  // precedence. With kFirstTimeOver alone nothing is wrong and nothing is shown.
  struct Case {
    const char* what;
    uint16_t flags;
    std::vector<uint16_t> ports;
    uint16_t preferred;  // the port ticked (0: none)
    std::string text;    // empty: no message
  } cases[] = {
      {"no serial port at all", CAppSettings::kNoSerialPort | CAppSettings::kUsualPortMissing | CAppSettings::kFirstTimeOver,
       {}, 0, Format(20155, product) + Format(20156, product)},
      {"the usual port is gone", CAppSettings::kUsualPortMissing | CAppSettings::kFirstTimeOver, {4, 9}, 4,
       Format(20157, product) + port(4) + Format(20159, product)},
      {"the first run", 0, {2}, 2, port(2) + Format(20159, product)},
      // The message names the port the searches use, not the first one listed.
      {"the first run with a later port ticked", 0, {1, 3}, 3, port(3) + Format(20159, product)},
      {"the usual port is gone and another ticked", CAppSettings::kUsualPortMissing | CAppSettings::kFirstTimeOver,
       {1, 3, 4}, 4, Format(20157, product) + port(4) + Format(20159, product)},
      {"all is well", CAppSettings::kFirstTimeOver, {2}, 2, ""},
  };
  for (const Case& c : cases) {
    messages_.shown.clear();
    app_->Settings()->m_wFlags = c.flags;
    app_->Settings()->m_ports.clear();
    for (uint16_t n : c.ports) app_->Settings()->m_ports.push_back(CAppSettings::MakePortEntry(1, n, n == c.preferred));
    app_->ShowCommPortMessage();
    if (c.text.empty()) {
      EXPECT_TRUE(messages_.shown.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(messages_.shown.size(), 1u) << c.what;
    EXPECT_EQ(messages_.shown[0].text, QString::fromStdString(c.text).trimmed()) << c.what;
    EXPECT_EQ(messages_.shown[0].icon, fw::MsgIcon::Exclamation) << c.what;
  }
}

// A distributor file as a distributor's tool would write it.
std::string DistributorFile(const char* firm, const char* web) {
  // Layout: the header, two 32-bit numbers, a 776-byte body, then a CRC-32 of everything before
  // it. The CRC has to be added last, and a later change to the earlier bytes makes it wrong.
  std::string file(kDistributorHeader, kDistributorHeaderSize);
  auto le32 = [&](uint32_t v) {
    // Writes the low byte first whatever the machine's own byte order: 780 is 0x30C and becomes 0C
    // 03 00 00.
    for (int i = 0; i < 4; ++i) file += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  le32(1);
  le32(780);
  // The zero fill ends both texts, which are copied without their NUL, and leaves the rest of the
  // body empty. The web address starts at 640 and has 776 - 640 = 136 bytes, so callers must keep
  // it to 135 characters.
  std::string body(776, '\0');
  std::memcpy(&body[0], firm, std::strlen(firm));
  std::memcpy(&body[640], web, std::strlen(web));
  file += body;
  le32(static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(file.data()), static_cast<uInt>(file.size()))));
  return file;
}

TEST_F(AppCommandsTest, TheDistributorFileBesideTheProgramNamesTheSupplierAndItsSite) {
  const std::string file = DistributorFile("Cold Chain Supplies", "http://coldchain.example/velmora/");
  {
    std::FILE* f = std::fopen((folder_.Path() + "/velmora.dci").c_str(), "wb");
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
  }
  Start();
  ASSERT_NE(app_->DistributorInfo(), nullptr);
  EXPECT_STREQ(app_->DistributorInfo()->firm, "Cold Chain Supplies");
  EXPECT_EQ(app_->HomeHost(), "www.coldchain.example");
  EXPECT_EQ(app_->HomeAddress(), "http://www.coldchain.example/velmora/");
  EXPECT_EQ(app_->VersionAddress(), "http://www.coldchain.example/software/velmora.txt");
}

TEST_F(AppCommandsTest, ADamagedDistributorFileGivesTheDefaults) {
  std::string file = DistributorFile("Cold Chain Supplies", "http://coldchain.example/");
  file[100] ^= 0x20;
  {
    std::FILE* f = std::fopen((folder_.Path() + "/velmora.dci").c_str(), "wb");
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
  }
  Start();
  ASSERT_NE(app_->DistributorInfo(), nullptr);
  // Start-up still succeeds: the firm comes from display text 160, unlike the case further down
  // where the language names no distributor and InitInstance fails.
  EXPECT_EQ(std::string(app_->DistributorInfo()->firm), LoadDisplayString(160));
  EXPECT_EQ(app_->HomeHost(), "www.ombrelo.example");
}

TEST_F(AppCommandsTest, EveryMenuSetTakesItsCaptionsFromTheStringTable) {
  Start();
  CMainFrame* frame = app_->MainFrame();
  for (int resource : kMenuResources) {
    QMenuBar bar;
    BuildMenuBar(&bar, resource, frame);
    QStringList popups;
    for (QAction* popup : bar.actions()) {
      QMenu* menu = popup->menu();
      ASSERT_NE(menu, nullptr);
      popups << popup->text();
      // A popup's object name carries the id of its caption in the string table.
      EXPECT_EQ(popup->text(), DisplayText(menu->objectName().toUInt())) << resource;
      for (QAction* item : menu->actions()) {
        // The recent files and the open windows are named by their names.
        const int id = fw::CommandIdOf(item);
        if (item->isSeparator() || (id >= cmd::kFileMru1 && id <= cmd::kFileMru16) ||
            (id >= cmd::kWindowFirstChild && id <= cmd::kWindowLastChild))
          continue;
        EXPECT_FALSE(item->text().isEmpty()) << resource << " command " << id;
      }
    }
    const QStringList expected = resource == cmd::kMainFrameResource
                                     ? QStringList{"&File", "&Edit", "&View", "&Action", "&Help"}
                                     : QStringList{"&File", "&Edit", "&View", "&Action", "&Window", "&Help"};
    EXPECT_EQ(popups, expected) << resource;
  }
  // The view menus of graphs and reports differ by their views' commands.
  auto hasCommand = [&](int resource, int id) {
    // Looks two levels deep, at popups and their direct items; a command in a nested submenu would
    // not be found.
    for (const MenuItem& popup : MenuResource(resource))
      for (const MenuItem& item : popup.items)
        if (item.id == id) return true;
    return false;
  };
  EXPECT_TRUE(hasCommand(114, cmd::kUnzoom));
  EXPECT_FALSE(hasCommand(114, cmd::kCustomiseReport));
  EXPECT_TRUE(hasCommand(118, cmd::kCustomiseReport));
  EXPECT_FALSE(hasCommand(118, cmd::kUnzoom));
  for (int resource : kMenuResources) EXPECT_TRUE(hasCommand(resource, cmd::kHelpFinder)) << resource;
  // Compares addresses: 119 and 118 share one table, so an edit to it changes both.
  EXPECT_EQ(&MenuResource(119), &MenuResource(118));
}

TEST_F(AppCommandsTest, KeysOpenExitAndHelp) {
  Start();
  CMainFrame* frame = app_->MainFrame();
  EXPECT_EQ(frame->CommandAction(cmd::kFileOpen)->shortcut(), QKeySequence(QKeySequence::Open));
  EXPECT_EQ(frame->CommandAction(cmd::kAppExit)->shortcut(), QKeySequence(QKeySequence::Quit));
  EXPECT_EQ(frame->CommandAction(cmd::kHelp)->shortcut(), QKeySequence(QKeySequence::HelpContents));
  // F1 anywhere: no help comes with this program folder, and the user is told.
  frame->activateWindow();
  // Qt matches a window's shortcuts only while it is active, so the key press has to wait for
  // that.
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
  QTest::keyClick(frame, Qt::Key_F1);
  ASSERT_EQ(messages_.shown.size(), 1u);
  EXPECT_EQ(messages_.shown[0].text, DisplayText(108));
  EXPECT_EQ(app_->HelpWindow(), nullptr);
}

TEST_F(AppCommandsTest, TheHelpBesideTheLanguageLibraryOpensInTheProgramsHelpWindow) {
  std::string help = "VELMORA HELP 1\n@topic 0 Contents\n<p>All topics</p>\n@topic 100 About\n<p>Versions.</p>\n";
  help += "@topic 9 Padding\n" + std::string(30000, 'h') + "\n";
  WriteFile("libVelmora0409.hlp", help);
  Start();
  std::vector<QUrl> opened;
  app_->m_openUrl = [&](const QUrl& url) {
    opened.push_back(url);
    return true;
  };
  EXPECT_TRUE(Enabled(cmd::kHelpFinder));
  app_->MainFrame()->CommandAction(cmd::kHelpFinder)->trigger();
  fw::CHelpWindow* window = app_->HelpWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->CurrentTopic(), 0u) << "Help Topics shows the contents";
  EXPECT_EQ(window->parentWidget(), app_->MainFrame());
  EXPECT_TRUE(window->Browser()->toPlainText().contains("All topics"));

  // F1 in a modal dialog: its topic, in a window that belongs to the dialog (so that it
  // takes input while the dialog is up).
  fw::CDialogBase dialog(100, app_->MainFrame());
  uint32_t topic = 0;
  QWidget* owner = nullptr;
  // Runs inside exec(), whose loop would otherwise wait for the user. Topic and owner are copied
  // out while the dialog is up and checked once it has closed.
  QTimer::singleShot(0, &dialog, [&] {
    dialog.activateWindow();
    QTest::keyClick(&dialog, Qt::Key_F1);
    if (fw::CHelpWindow* shown = app_->HelpWindow()) {
      topic = shown->CurrentTopic();
      owner = shown->parentWidget();
    }
    dialog.done(QDialog::Rejected);
  });
  dialog.exec();
  EXPECT_EQ(topic, 100u);
  EXPECT_EQ(owner, &dialog);
  EXPECT_TRUE(opened.empty()) << "no browser is needed";
  EXPECT_TRUE(messages_.shown.empty());
}

TEST_F(AppCommandsTest, TheLockIndicatorsShowTheLockKeys) {
  KeyboardLocks locks;
  locks.caps = true;
  locks.scroll = true;
  // The lambda holds locks by reference, so a later assignment changes what the program reads. It
  // is installed before Start() so that the first display already uses it.
  SetKeyboardLockSource([&] { return locks; });
  Start();
  QStatusBar* status = app_->MainFrame()->statusBar();
  auto pane = [&](int id) { return status->findChild<QLabel*>(QString::number(id))->text(); };
  EXPECT_EQ(pane(cmd::kIndicatorCaps), "CAP");
  EXPECT_EQ(pane(cmd::kIndicatorNum), "");
  EXPECT_EQ(pane(cmd::kIndicatorScroll), "SCRL");
  // Pressing a lock key updates them.
  locks = KeyboardLocks{};
  locks.num = true;
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_NumLock, Qt::NoModifier);
  // Only Num Lock is released, yet Caps and Scroll go blank too: the event makes the program read
  // all the locks again rather than toggle the one for the key.
  QApplication::sendEvent(app_->MainFrame(), &release);
  EXPECT_EQ(pane(cmd::kIndicatorCaps), "");
  EXPECT_EQ(pane(cmd::kIndicatorNum), "NUM");
  EXPECT_EQ(pane(cmd::kIndicatorScroll), "");
}

// AddCommand gives these five commands an empty handler; without one they stay disabled, as the
// next test shows. Enabled() refreshes the state, so clearing the ports takes effect at once
// without a restart.
TEST_F(AppCommandsTest, CommandsAreEnabledByTheirRules) {
  for (int id : {cmd::kProgram, cmd::kRestart, cmd::kDownload, cmd::kCurrentReadings, cmd::kOptions})
    app_->AddCommand(id, [] {});
  Start();
  // No user database: nobody needs to log on.
  for (int id : {cmd::kProgram, cmd::kRestart, cmd::kDownload, cmd::kCurrentReadings, cmd::kOptions, cmd::kAbout,
                 cmd::kHomePage, cmd::kCheckNewVersion, cmd::kHelpFinder})
    EXPECT_TRUE(Enabled(id)) << id;
  for (int id : {cmd::kLogOn, cmd::kLogOff, cmd::kChangeDetails, cmd::kTipOfDay}) EXPECT_FALSE(Enabled(id)) << id;
  // Without a port the device tasks cannot run.
  app_->Settings()->m_ports.clear();
  for (int id : {cmd::kProgram, cmd::kRestart, cmd::kDownload, cmd::kCurrentReadings}) EXPECT_FALSE(Enabled(id)) << id;
  EXPECT_TRUE(Enabled(cmd::kOptions));
}

TEST_F(AppCommandsTest, CommandsWithoutTheirWorkStayGreyed) {
  Start();
  for (int id : {cmd::kProgram, cmd::kRestart, cmd::kDownload, cmd::kCurrentReadings, cmd::kOptions})
    EXPECT_FALSE(Enabled(id)) << id;
}

TEST_F(AppCommandsTest, WebPagesOpenOnlyWhenTheSiteIsKnownAndOnlyOnTheWeb) {
  Start();
  std::vector<std::string> opened;
  bool resolves = true;
  bool browser = true;
  // Both hooks are replaced, so no name is looked up and no browser starts. resolves and browser
  // are held by reference and choose the outcome of each step.
  app_->m_hostResolves = [&](const QString& host) {
    // The hook gets the bare host, without scheme or path. This check also fails if an address
    // with another host gets as far as the lookup.
    EXPECT_EQ(host, "www.ombrelo.example");
    return resolves;
  };
  app_->m_openUrl = [&](const QUrl& url) {
    opened.push_back(url.toString().toStdString());
    return browser;
  };
  app_->MainFrame()->CommandAction(cmd::kHomePage)->trigger();
  EXPECT_EQ(opened, (std::vector<std::string>{"https://www.ombrelo.example/"}));
  EXPECT_TRUE(messages_.shown.empty());

  opened.clear();
  resolves = false;
  // The lookup comes first: when it fails, the browser is not tried and the message names the
  // host. When the browser fails, the message further down names the whole address.
  EXPECT_FALSE(app_->OpenWebPage(app_->HomeAddress()));
  EXPECT_TRUE(opened.empty());
  ASSERT_EQ(messages_.shown.size(), 1u);
  EXPECT_EQ(messages_.shown[0].text.toStdString(), Format(20125, "www.ombrelo.example"));

  messages_.shown.clear();
  resolves = true;
  browser = false;
  EXPECT_FALSE(app_->OpenWebPage("https://www.ombrelo.example/"));
  ASSERT_EQ(messages_.shown.size(), 1u);
  EXPECT_EQ(messages_.shown[0].text.toStdString(), Format(20124, "https://www.ombrelo.example/"));

  // Nothing but http and https reaches the desktop.
  messages_.shown.clear();
  opened.clear();
  browser = true;
  // Both hooks would report success here, so the refusal has to come from the address itself.
  // "/usr/bin/xterm" has no scheme at all and is refused too.
  for (const char* address : {"file:///etc/passwd", "javascript:alert(1)", "/usr/bin/xterm", "smb://server/share"})
    EXPECT_FALSE(app_->OpenWebPage(address)) << address;
  EXPECT_TRUE(opened.empty());
}

// Uses an application and folder of its own, and app_ is never started. The chosen language names
// no distributor and the test writes no velmora.dci, so nothing names the supplier and
// InitInstance returns false.
TEST_F(AppCommandsTest, StartUpWithoutADistributorEndsWithoutABoxButSaysWhyOnStandardError) {
  shelltest::ProgramFolder folder;
  folder.AddLanguage("0410");  // names no distributor
  folder.AddCommLibrary("good");
  shelltest::SettingsKey().SetDWord("DisplayLanguage", 0x0410);
  CBrenicApp app;
  shelltest::AfterTheFirstRun(app);
  app.SetProgramFolder(folder.Path());
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(app.InitInstance());
  // Ends the capture before the checks, so that their own output is not swallowed.
  const std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(messages_.shown.empty());
  EXPECT_NE(printed.find(folder.Path() + "/velmora.dci"), std::string::npos) << printed;
  EXPECT_EQ(g_pLibraryApi, nullptr);  // it ended before the communications library
  app.ExitInstance();
}

// Each mutex takes the application's name and the lowest number not in use. While 1 is held the
// next caller gets 2; once the first is released, 1 is given out again although 2 still exists.
TEST_F(AppCommandsTest, EachCallerGetsALockOfItsOwn) {
  app_->m_appName = "Velmora";
  std::unique_ptr<plat::NamedMutex> first = app_->CreateInstanceMutex();
  std::unique_ptr<plat::NamedMutex> second = app_->CreateInstanceMutex();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->Name(), "Velmora1");
  EXPECT_EQ(second->Name(), "Velmora2");
  // Re-entrant for its owner.
  EXPECT_TRUE(first->Lock(0));
  EXPECT_TRUE(first->Lock(0));
  EXPECT_TRUE(first->Unlock());
  EXPECT_TRUE(first->Unlock());
  first.reset();
  EXPECT_EQ(app_->CreateInstanceMutex()->Name(), "Velmora1");
}

}  // namespace
