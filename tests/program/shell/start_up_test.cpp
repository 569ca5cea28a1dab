// The program starts on the offscreen platform in the test's settings folder, shows its
// main window and keeps its placement.
#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/module.h"
#include "program/framework/cmd_target.h"
#include "program/binding/app_services.h"
#include "program/binding/app_settings.h"
#include "program/shell/brenic_app.h"
#include "program/binding/library_api.h"
#include "program/controls/list_ctrl.h"
#include "program/shell/main_frame.h"
#include "program/shell/product_support_dlg.h"
#include "shell_test_support.h"
#include "tests/program/offscreen_app.h"

namespace {

// Starts the whole application in a temporary program folder and checks the window it opens, the
// messages it shows and the settings it leaves behind. A test first puts a communication library
// into the folder, either one of the fakes or the real ones, and stores any settings it needs,
// because InitInstance works from both. It then normally closes the frame and calls ExitInstance
// before the application object goes. The settings key is the state shared between test and
// program: values written there steer the start, and values read back show what was saved.
class StartUpTest : public ::testing::Test {
 protected:
  // The language library matches the 0x0409 that SettingsForProgramIn stores as display language.
  // The communication library is left to each test, since the tests differ in which one they need.
  void SetUp() override {
    progtest::OffscreenApp();
    shelltest::SettingsForProgramIn(folder_);
    folder_.AddLanguage("0409");
  }
  // The loaded library is global and would outlive the test; it is released while the folder it
  // came from still exists.
  void TearDown() override { FreeLibraryApi(); }

  shelltest::ProgramFolder folder_;
};

// A separator is listed as 0, so comparing the list checks the grouping of the buttons as well as
// their order.
std::vector<int> ToolbarIds(QToolBar* bar) {
  std::vector<int> ids;
  for (QAction* a : bar->actions()) ids.push_back(a->isSeparator() ? 0 : fw::CommandIdOf(a));
  return ids;
}

TEST_F(StartUpTest, MainWindowShowsMenusToolbarStatusBarAndViewManager) {
  folder_.AddCommLibrary("good");
  // Held by pointer so that the test can destroy the application in the middle and read the saved
  // settings afterwards.
  auto app = std::make_unique<CBrenicApp>();
  shelltest::AfterTheFirstRun(*app);
  app->SetProgramFolder(folder_.Path());
  shelltest::CapturedMessages messages;
  ASSERT_TRUE(app->InitInstance());
  EXPECT_TRUE(messages.shown.empty());
  EXPECT_TRUE(app->StartupFinished());
  EXPECT_EQ(app->m_appName, "Velmora 0409");
  EXPECT_EQ(app->m_bNewLibrary, 1);  // 2.5.68 is above 2.5.31

  CMainFrame* frame = app->MainFrame();
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(frame->isVisible());
  EXPECT_EQ(frame->windowTitle(), QStringLiteral("Velmora Test ") + ProgramVersionText());

  // The menus by their captions' string ids (this test's language library has no texts
  // for them).
  QStringList menus;
  // The action's menu is used without a check, so every entry of the menu bar must open a menu.
  for (QAction* a : frame->menuBar()->actions()) menus << a->menu()->objectName();
  EXPECT_EQ(menus, (QStringList{"62200", "62201", "62202", "62203", "62205"}));

  EXPECT_EQ(ToolbarIds(frame->ToolBar()),
            (std::vector<int>{57601, 57603, 57607, 0, 861, 862, 802, 0, 822, 821, 823, 824, 0, 57634, 0,
                              53506, 0, 852, 57664, 57669}));
  EXPECT_EQ(frame->ToolBar()->objectName(), QString::number(0xE800));
  EXPECT_FALSE(frame->ToolBar()->isHidden());

  QStatusBar* status = frame->statusBar();
  EXPECT_TRUE(status->isVisible());
  for (int id : {59137, 59138, 59139}) EXPECT_NE(status->findChild<QLabel*>(QString::number(id)), nullptr);

  QDockWidget* manager = frame->ViewManager();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->objectName(), "8000");
  EXPECT_EQ(frame->dockWidgetArea(manager), Qt::LeftDockWidgetArea);
  EXPECT_FALSE(manager->features() & QDockWidget::DockWidgetFloatable);
  EXPECT_TRUE(manager->isVisible());
  EXPECT_EQ(qobject_cast<QTabWidget*>(manager->widget())->count(), 3);

  // Commands whose work is not there are greyed; the frame's own are live.
  frame->UpdateCommandUI();
  EXPECT_FALSE(frame->CommandAction(821)->isEnabled());
  EXPECT_FALSE(frame->CommandAction(831)->isEnabled());  // no child window
  EXPECT_TRUE(frame->CommandAction(59392)->isEnabled());
  // 59392 is 0xE800, the number that names the toolbar above; its action is checked while the
  // toolbar is shown.
  EXPECT_TRUE(frame->CommandAction(59392)->isChecked());

  // Eight templates; the default view types have one each.
  EXPECT_EQ(app->DocTemplates().size(), 8u);
  EXPECT_NE(app->GetDocTemplate(0x803), nullptr);
  EXPECT_EQ(app->GetDocTemplate(0x401), nullptr);

  app->AddToRecentFileList(QStringLiteral("/data/trip.lcf"));
  // Stored below as left, top, right, bottom, with right and bottom one past the last pixel: 40 +
  // 640 = 680 and 50 + 420 = 470. QRect::right() would give 679.
  frame->setGeometry(40, 50, 640, 420);
  frame->close();
  app->ExitInstance();
  app.reset();  // saves the settings

  std::string recent;
  EXPECT_EQ(shelltest::SettingsKey("Recent File List").QueryString("File1", recent), plat::RegStatus::Ok);
  EXPECT_EQ(recent, "/data/trip.lcf");

  plat::RegistryKey main = shelltest::SettingsKey("Main");
  std::string window;
  uint32_t show = 0;
  EXPECT_EQ(main.QueryString("Window", window), plat::RegStatus::Ok);
  EXPECT_EQ(window, "40,50,680,470");
  EXPECT_EQ(main.QueryDWord("Show", show), plat::RegStatus::Ok);
  EXPECT_EQ(show, 1u);
  uint32_t language = 0;
  EXPECT_EQ(shelltest::SettingsKey().QueryDWord("DisplayLanguage", language), plat::RegStatus::Ok);
  EXPECT_EQ(language, 0x0409u);
}

TEST_F(StartUpTest, ADamagedSettingsFileIsReportedOnceKeptAsideAndReplaced) {
  folder_.AddCommLibrary("good");
  // The file behind the settings key. Overwriting it also wipes what SetUp stored there, the
  // display language included.
  const std::filesystem::path hive = plat::HiveFile(plat::RegHive::CurrentUser);
  {
    std::FILE* f = std::fopen(hive.c_str(), "wb");
    std::fputs("this is no settings file", f);
    std::fclose(f);
  }
  auto app = std::make_unique<CBrenicApp>();
  // Only the ports are set here. AfterTheFirstRun would also write FirstTime through the registry,
  // and this test needs the first-run question to appear.
  app->m_configureSettings = [](CAppSettings& s) { s.m_probePorts = [] { return std::vector<uint16_t>{1}; }; };
  app->SetProgramFolder(folder_.Path());
  shelltest::CapturedMessages messages;
  // The settings start afresh, so the first run's question comes.
  shelltest::WhenModal<CProductSupportDlg>([](QWidget* dialog) {
    // The cast holds because WhenModal calls this only for a widget that its dynamic_cast found to
    // be this dialog. A row has to be checked first, as OK is disabled until then. All this is set
    // up before InitInstance, which does not return until the dialog is answered.
    auto* products = static_cast<CProductSupportDlg*>(dialog);
    products->List()->Toggle(0);
    products->findChild<QPushButton*>(QString::number(CDialogEx::kIdOk))->click();
  });
  ASSERT_TRUE(app->InitInstance());
  // Said once, before anything else; then the first run's port message.
  ASSERT_EQ(messages.shown.size(), 2u);
  EXPECT_EQ(messages.shown[0].icon, fw::MsgIcon::Exclamation);
  std::filesystem::path aside = hive;
  // += extends the file name itself, where /= would have added a path component.
  aside += ".damaged";
  // (The test's language library has few texts; the message's wording is the real table's.)
  std::FILE* kept = std::fopen(aside.c_str(), "rb");
  ASSERT_NE(kept, nullptr) << "the damaged file is kept for the user";
  char head[32] = {};
  // The text is 24 characters long, so the copy is complete. At most 31 bytes are read into the
  // zeroed buffer of 32, which keeps it terminated for the comparison.
  EXPECT_EQ(std::fread(head, 1, sizeof head - 1, kept), 24u);
  std::fclose(kept);
  EXPECT_STREQ(head, "this is no settings file");

  // A value that goes out with this session and can be read back shows that the replaced settings
  // file works.
  app->AddToRecentFileList(QStringLiteral("/data/trip.lcf"));
  app->MainFrame()->close();
  app->ExitInstance();
  app.reset();
  // The settings are saved again.
  std::string recent;
  EXPECT_EQ(shelltest::SettingsKey("Recent File List").QueryString("File1", recent), plat::RegStatus::Ok);
  EXPECT_EQ(recent, "/data/trip.lcf");
}

TEST_F(StartUpTest, StoredPlacementIsUsedWhenItReachesAndFitsTheScreen) {
  folder_.AddCommLibrary("good");
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  // `show` is 1 for a normal window and 3 for a maximised one. `fitted` counts only where the
  // placement is used and not maximised. In the first case the width is 700 - (-20) = 720 and the
  // height 500 - (-10) = 510: the window keeps its size and only moves. The last case is only 300
  // x 120.
  struct Case {
    const char* stored;
    uint32_t show;
    bool used;
    bool maximised;
    QRect fitted;
  } cases[] = {
      // Moved in whole where it ran off the screen.
      {"-20,-10,700,500", 1, true, false, QRect(available.topLeft(), QSize(720, 510))},
      {"-900,-800,-100,-50", 1, false, false, {}},
      {"30,40,730,540", 3, true, true, {}},
      // Larger than the screen, or smaller than the window can be worked in: as without one.
      {"100,50,5100,4050", 1, false, false, {}},
      {"100,100,400,220", 1, false, false, {}},
  };
  for (const Case& c : cases) {
    // Written before the application exists, so that each start finds its own case and not the
    // placement the previous round saved.
    plat::RegistryKey main = shelltest::SettingsKey("Main");
    main.SetString("Window", c.stored);
    main.SetDWord("Show", c.show);
    CBrenicApp app;
    shelltest::AfterTheFirstRun(app);
    app.SetProgramFolder(folder_.Path());
    shelltest::CapturedMessages messages;
    ASSERT_TRUE(app.InitInstance()) << c.stored;
    CMainFrame* frame = app.MainFrame();
    QRect normal = frame->normalGeometry();
    if (c.used && !c.maximised) {
      // (The platform may move it by its frame's width.)
      EXPECT_EQ(normal.size(), c.fitted.size()) << c.stored;
      EXPECT_TRUE(available.contains(normal.topLeft())) << c.stored;
      EXPECT_LE(normal.left() - c.fitted.left(), 8) << c.stored;
    } else if (!c.used) {
      // Most of the screen, centred.
      EXPECT_EQ(normal.size(), QSize(available.width() * 4 / 5, available.height() * 4 / 5)) << c.stored;
      EXPECT_LE((normal.center() - available.center()).manhattanLength(), 16) << c.stored;
    }
    EXPECT_EQ(frame->isMaximized(), c.maximised) << c.stored;
    frame->close();
    app.ExitInstance();
    uint32_t show = 0;
    main.QueryDWord("Show", show);
    // A refused placement still ends as 1, and the maximised window stays 3 for the next start.
    EXPECT_EQ(show, c.maximised ? 3u : 1u) << c.stored;
  }
}

TEST_F(StartUpTest, StatusBarAndViewManagerFollowTheSettings) {
  folder_.AddCommLibrary("good");
  plat::RegistryKey settings = shelltest::SettingsKey();
  // 0 means hidden. Both values have to be stored before InitInstance, which opens the window
  // according to them.
  settings.SetDWord("StatusBar", 0);
  settings.SetDWord("ViewManager", 0);
  CBrenicApp app;
  shelltest::AfterTheFirstRun(app);
  app.SetProgramFolder(folder_.Path());
  shelltest::CapturedMessages messages;
  ASSERT_TRUE(app.InitInstance());
  EXPECT_FALSE(app.MainFrame()->statusBar()->isVisible());
  EXPECT_FALSE(app.MainFrame()->ViewManager()->isVisible());
  app.MainFrame()->close();
  app.ExitInstance();
}

TEST_F(StartUpTest, ALibraryMissingARequiredEntryEndsTheStart) {
  folder_.AddCommLibrary("norequired");
  CBrenicApp app;
  shelltest::AfterTheFirstRun(app);
  app.SetProgramFolder(folder_.Path());
  shelltest::CapturedMessages messages;
  EXPECT_FALSE(app.InitInstance());
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].icon, fw::MsgIcon::Stop);
  // The message names the file that was loaded.
  EXPECT_EQ(messages.shown[0].text.toStdString(), "Invalid library " + folder_.Path() + "/libVMAPI32A.so (Velmora 0409).");
  // The start is given up before there is a main window, so there is no frame to close, only
  // ExitInstance to call.
  EXPECT_EQ(app.MainFrame(), nullptr);
  app.ExitInstance();
}

TEST_F(StartUpTest, TheViewManagerCannotBeFloatedByTheUser) {
  folder_.AddCommLibrary("good");
  CBrenicApp app;
  shelltest::AfterTheFirstRun(app);
  app.SetProgramFolder(folder_.Path());
  shelltest::CapturedMessages messages;
  ASSERT_TRUE(app.InitInstance());
  QDockWidget* manager = app.MainFrame()->ViewManager();
  // Half way along the dock and 6 pixels down, which is on its title bar. The drag starts from the
  // same point.
  const QPoint title(manager->width() / 2, 6);
  // A double-click on the title bar, then a drag far into the client area.
  QTest::mouseDClick(manager, Qt::LeftButton, {}, title);
  EXPECT_FALSE(manager->isFloating()) << "double-click";
  QTest::mousePress(manager, Qt::LeftButton, {}, title);
  QTest::mouseMove(manager, title + QPoint(300, 200));
  QTest::mouseRelease(manager, Qt::LeftButton, {}, title + QPoint(300, 200));
  QApplication::processEvents();
  EXPECT_FALSE(manager->isFloating());
  EXPECT_EQ(app.MainFrame()->dockWidgetArea(manager), Qt::LeftDockWidgetArea);
  // Floated by any other way, it comes back as well.
  manager->setFloating(true);
  QApplication::processEvents();
  EXPECT_FALSE(manager->isFloating());
  app.MainFrame()->close();
  app.ExitInstance();
}

TEST_F(StartUpTest, ABuildUpToThirtyOneIsNoNewLibrary) {
  folder_.AddCommLibrary("v2_5_7");
  CBrenicApp app;
  shelltest::AfterTheFirstRun(app);
  app.SetProgramFolder(folder_.Path());
  shelltest::CapturedMessages messages;
  ASSERT_TRUE(app.InitInstance());
  // The counterpart of the first test, where build 68 gives 1; build 7 is below the limit of 31.
  EXPECT_EQ(app.m_bNewLibrary, 0);
  app.MainFrame()->close();
  app.ExitInstance();
}

}  // namespace

// Unlike the fakes, the real language library has the menu texts, so captions can be compared here
// instead of string ids.
TEST_F(StartUpTest, TheProgramStartsWithTheLibrariesTheBuildPutsBesideIt) {
  folder_.AddRealLibraries();
  CBrenicApp app;
  shelltest::AfterTheFirstRun(app);
  app.SetProgramFolder(folder_.Path());
  shelltest::CapturedMessages messages;
  ASSERT_TRUE(app.InitInstance());
  // Reports each unexpected message by its text, which says more about a failed start than a count
  // would.
  for (const auto& m : messages.shown) ADD_FAILURE() << m.text.toStdString();
  EXPECT_TRUE(MissingRequiredEntries().empty());
  // Fatal, because the next line reads through the pointer.
  ASSERT_NE(g_pLibraryApi, nullptr);
  EXPECT_NE(g_pLibraryApi->CreateTemplate, nullptr);
  CMainFrame* frame = app.MainFrame();
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(frame->isVisible());
  EXPECT_TRUE(frame->windowTitle().startsWith(QStringLiteral("Velmora")));
  QStringList menus;
  for (QAction* a : frame->menuBar()->actions()) menus << a->text();
  EXPECT_EQ(menus, (QStringList{"&File", "&Edit", "&View", "&Action", "&Help"}));
  auto* message = frame->statusBar()->findChild<QLabel*>(QStringLiteral("57345"));
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->text(), QStringLiteral("Ready"));
  frame->close();
  app.ExitInstance();
}

TEST_F(StartUpTest, TheLayersBelowReachTheApplicationOnlyWhileItLives) {
  folder_.AddRealLibraries();
  // Holds only if no earlier test in this process left an application behind.
  EXPECT_EQ(GetAppServices(), nullptr);
  {
    CBrenicApp app;
    shelltest::AfterTheFirstRun(app);
    app.SetProgramFolder(folder_.Path());
    CAppServices* services = GetAppServices();
    // The services are the application object itself, reachable as soon as it is constructed and
    // before InitInstance.
    ASSERT_EQ(services, static_cast<CAppServices*>(&app));
    // Before start-up: no main window to show a message in, no lock, no library.
    services->SetStatusMessage(QStringLiteral("too early"));
    EXPECT_EQ(services->LoggerLock(), nullptr);
    EXPECT_EQ(services->CommLibrary(), nullptr);
    shelltest::CapturedMessages messages;
    ASSERT_TRUE(app.InitInstance());
    CMainFrame* frame = app.MainFrame();
    ASSERT_NE(frame, nullptr);
    auto* pane = frame->statusBar()->findChild<QLabel*>(QStringLiteral("57345"));
    ASSERT_NE(pane, nullptr);
    // The same call as before start-up now reaches the pane, found by its id as object name.
    services->SetStatusMessage(QStringLiteral("Probe 1 21.5 \u00B0C"));
    EXPECT_EQ(pane->text(), QStringLiteral("Probe 1 21.5 \u00B0C"));
    EXPECT_NE(services->LoggerLock(), nullptr);
    ASSERT_NE(services->CommLibrary(), nullptr);
    EXPECT_TRUE(services->CommLibrary()->IsLoaded());
    EXPECT_EQ(services->ProgramFolder(), folder_.Path());
    // The templates of the graph views, by view type; none for a type no template has.
    EXPECT_EQ(services->GetDocTemplate(0x201), app.DocTemplates()[2].get());
    EXPECT_EQ(services->GetDocTemplate(0x202), app.DocTemplates()[3].get());
    EXPECT_EQ(services->GetDocTemplate(0x999), nullptr);
    frame->close();
    app.ExitInstance();
  }
  // The application went out of scope with the block above, and the pointer must not outlive it.
  EXPECT_EQ(GetAppServices(), nullptr);
}
