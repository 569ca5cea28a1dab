// The main window's placement from one start to the next on the screens of small
// laptops, at scale 1 and 2: it comes back as the user left it, and a placement that a
// session at the other scale left does not open the window too large or too small.
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "program/binding/library_api.h"
#include "program/shell/brenic_app.h"
#include "program/shell/main_frame.h"
#include "shell_test_support.h"
#include "tests/program/window_checks.h"

namespace {

using progtest::SmallScreen;

// With VELMORA_WINDOW_SHOTS naming a folder: the screen with the window where it opened,
// saved there as `name`.png, for people to look at.
void SaveScreenShot(CMainFrame& frame, const QString& name) {
  const char* folder = std::getenv("VELMORA_WINDOW_SHOTS");
  if (folder == nullptr) return;
  QScreen* screen = QGuiApplication::primaryScreen();
  QPixmap picture(screen->geometry().size() * screen->devicePixelRatio());
  picture.setDevicePixelRatio(screen->devicePixelRatio());
  picture.fill(Qt::darkCyan);
  QPainter painter(&picture);
  painter.drawPixmap(frame.geometry().topLeft(), frame.grab());
  painter.end();
  picture.save(QString::fromLocal8Bit(folder) + "/" + name + ".png");
}

// A size as the failure message shows it.
std::string Text(const QSize& size) { return std::to_string(size.width()) + " x " + std::to_string(size.height()); }

class MainWindowPlacement : public ::testing::TestWithParam<SmallScreen> {
 protected:
  void SetUp() override {
    VELMORA_ON_SMALL_SCREEN(GetParam());
    shelltest::SettingsForProgramIn(folder_);
    folder_.AddLanguage("0409");
    folder_.AddCommLibrary("good");
  }
  void TearDown() override { FreeLibraryApi(); }

  // Starts the program, lets `act` do what the user does with its window, and closes it.
  template <typename Act>
  void Session(Act act) {
    CBrenicApp app;
    shelltest::AfterTheFirstRun(app);
    app.SetProgramFolder(folder_.Path());
    shelltest::CapturedMessages messages;
    ASSERT_TRUE(app.InitInstance());
    CMainFrame* frame = app.MainFrame();
    ASSERT_NE(frame, nullptr);
    act(*frame);
    frame->close();
    app.ExitInstance();
  }
  static std::string StoredWindow() {
    std::string window;
    shelltest::SettingsKey("Main").QueryString("Window", window);
    return window;
  }
  static void StoreWindow(const char* window) {
    plat::RegistryKey main = shelltest::SettingsKey("Main");
    main.SetString("Window", window);
    main.SetDWord("Show", 1);
  }
  // Where the window opens without a placement of its own: most of the free part of the
  // screen, centred, and no smaller than its least size.
  static QSize DefaultSize(const CMainFrame& frame) {
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    return QSize(available.width() * 4 / 5, available.height() * 4 / 5).expandedTo(frame.LeastSize());
  }

  shelltest::ProgramFolder folder_;
};

TEST_P(MainWindowPlacement, ComesBackAsTheUserLeftItInTheScreensOwnPixels) {
  const int scale = GetParam().setup.scale;
  QRect left;
  Session([&](CMainFrame& frame) {
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    left = QRect(available.topLeft() + QPoint(30, 20), frame.LeastSize() + QSize(40, 30));
    frame.setGeometry(left);
  });
  // In the pixels of the screen, whatever the scale of the interface.
  const QRect stored(left.topLeft() * scale, left.size() * scale);
  EXPECT_EQ(StoredWindow(), QStringLiteral("%1,%2,%3,%4")
                                .arg(stored.left())
                                .arg(stored.top())
                                .arg(stored.left() + stored.width())
                                .arg(stored.top() + stored.height())
                                .toStdString());
  Session([&](CMainFrame& frame) {
    EXPECT_EQ(Text(frame.normalGeometry().size()), Text(left.size()));
    EXPECT_LE((frame.normalGeometry().topLeft() - left.topLeft()).manhattanLength(), 16);
  });
}

TEST_P(MainWindowPlacement, APlacementThatDoesNotFitOrIsBelowTheLeastSizeIsNotUsed) {
  struct Case {
    const char* why;
    const char* stored;  // in the screen's pixels
  };
  const bool twice = GetParam().setup.scale == 2;
  const Case cases[] = {
      // What the other scale's session leaves on its 1280 x 800 or 1600 x 1000 screen.
      twice ? Case{"the default of a session at scale 1", "128,80,1152,720"}
            : Case{"a session at scale 2 that nearly filled its screen", "20,20,1580,980"},
      {"larger than the screen", "100,50,5100,4050"},
      {"a sliver", "100,100,400,220"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    StoreWindow(c.stored);
    Session([&](CMainFrame& frame) {
      const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
      EXPECT_EQ(Text(frame.normalGeometry().size()), Text(DefaultSize(frame)));
      EXPECT_TRUE(available.contains(frame.normalGeometry()));
      SaveScreenShot(frame, QStringLiteral("%1x-placement-after-%2").arg(GetParam().setup.scale).arg(c.stored));
    });
  }
}

INSTANTIATE_TEST_SUITE_P(Laptops, MainWindowPlacement, ::testing::ValuesIn(progtest::kSmallScreens),
                         progtest::SmallScreenName);

}  // namespace
