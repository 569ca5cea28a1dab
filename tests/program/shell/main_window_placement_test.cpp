// The main window's placement from one start to the next on the screens of small
// laptops, at scale 1 and 2: it comes back as the user left it, a placement that a
// session at the other scale left keeps its size on the screen, and one that does not fit
// the screen, or is smaller than the window can be made, is not used.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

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

// The placement "Window" holds for `rect` of the interface at `scale`: in the screen's
// own pixels.
std::string InScreenPixels(const QRect& rect, int scale) {
  const QRect stored(rect.topLeft() * scale, rect.size() * scale);
  return QStringLiteral("%1,%2,%3,%4")
      .arg(stored.left())
      .arg(stored.top())
      .arg(stored.left() + stored.width())
      .arg(stored.top() + stored.height())
      .toStdString();
}

// Whatever size the user gives the window, down to the least the window lets itself be
// made, comes back at the next start, at either scale: also a window narrower than the
// least size it opens at without a placement, which at scale 2 is most of the screen.
TEST_P(MainWindowPlacement, ComesBackAsTheUserLeftItInTheScreensOwnPixels) {
  const int scale = GetParam().setup.scale;
  const struct {
    const char* what;
    std::function<QSize(const CMainFrame&, const QSize&)> size;  // of the frame, in the free screen's size
    QPoint offset;
  } cases[] = {
      {"a little larger than its least size", [](const CMainFrame& f, const QSize&) { return f.LeastSize() + QSize(40, 30); },
       QPoint(30, 20)},
      {"half the screen", [](const CMainFrame&, const QSize& room) { return room / 2; }, QPoint(30, 20)},
      {"three fifths of the screen", [](const CMainFrame&, const QSize& room) { return room * 3 / 5; }, QPoint(200, 10)},
      {"as small as the window lets itself be made", [](const CMainFrame& f, const QSize&) { return f.minimumSize(); },
       QPoint(30, 20)},
      {"the whole free screen", [](const CMainFrame&, const QSize& room) { return room; }, QPoint(0, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QRect left;
    Session([&](CMainFrame& frame) {
      const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
      ASSERT_FALSE(frame.minimumSize().isEmpty()) << "the window has a least size of its own";
      frame.setGeometry(QRect(available.topLeft() + c.offset, c.size(frame, available.size())));
      // What the window became of it (no smaller than it lets itself be made).
      left = frame.geometry();
      ASSERT_TRUE(available.contains(left));
    });
    EXPECT_EQ(StoredWindow(), InScreenPixels(left, scale));
    Session([&](CMainFrame& frame) {
      EXPECT_EQ(Text(frame.normalGeometry().size()), Text(left.size()));
      EXPECT_LE((frame.normalGeometry().topLeft() - left.topLeft()).manhattanLength(), 16);
      SaveScreenShot(frame, QStringLiteral("%1x-placement-%2").arg(scale).arg(QString::fromLatin1(c.what).replace(' ', '-')));
    });
  }
}

// A placement that a session at the other scale left comes back at the size it had on
// the screen, where it fits: the window is as large as it was, its interface larger or
// smaller.
TEST_P(MainWindowPlacement, APlacementOfTheOtherScaleKeepsItsSizeOnTheScreen) {
  const int scale = GetParam().setup.scale;
  // At scale 1, what a session at scale 2 left at half its screen; at scale 2, the
  // default window of a session at scale 1.
  const char* stored = scale == 2 ? "128,80,1152,720" : "100,100,900,600";
  const QRect expected = scale == 2 ? QRect(64, 40, 512, 320) : QRect(100, 100, 800, 500);
  StoreWindow(stored);
  Session([&](CMainFrame& frame) {
    EXPECT_EQ(Text(frame.normalGeometry().size()), Text(expected.size()));
    EXPECT_LE((frame.normalGeometry().topLeft() - expected.topLeft()).manhattanLength(), 16);
  });
}

TEST_P(MainWindowPlacement, APlacementThatDoesNotFitOrIsBelowTheWindowsLeastIsNotUsed) {
  struct Case {
    const char* why;
    const char* stored;  // in the screen's pixels
  };
  std::vector<Case> cases = {
      {"larger than the screen", "100,50,5100,4050"},
      {"wholly above and left of the screen", "-900,-700,-100,-60"},
      {"a sliver, smaller than the window can be made", "100,100,400,220"},
  };
  // What a session at scale 2 leaves on its 1600 x 1000 screen does not fit 1280 x 800.
  if (GetParam().setup.scale == 1) cases.push_back({"a session at scale 2 that nearly filled its screen", "20,20,1580,980"});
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

// The View Manager's width comes back as the user left it at the same scale; one that a
// session at the other scale left keeps its size on the screen, as the window does: a bar
// that a narrow window squeezed at scale 2 is not squeezed at scale 1, where the same
// pixels hold twice the interface.
TEST_P(MainWindowPlacement, TheViewManagerKeepsItsWidthOnTheScreen) {
  const int scale = GetParam().setup.scale;
  const int other = scale == 1 ? 2 : 1;
  // At scale 1 what a narrow session at scale 2 left (148 of its pixels, half the bar's
  // items); at scale 2 a wide bar of a session at scale 1.
  const int left = scale == 1 ? 148 : 300;
  auto leave = [left](CMainFrame& frame) {
    frame.resizeDocks({frame.ViewManager()}, {left}, Qt::Horizontal);
    QCoreApplication::processEvents();
    ASSERT_EQ(frame.ViewManager()->width(), left);
  };
  auto width = [](CMainFrame& frame) {
    QCoreApplication::processEvents();
    return frame.ViewManager()->width();
  };

  Session(leave);
  uint32_t stored = 0;
  shelltest::SettingsKey("Docking").QueryDWord("ViewManager.Width", stored);
  EXPECT_EQ(stored, static_cast<uint32_t>(left * scale));
  Session([&](CMainFrame& frame) { EXPECT_EQ(width(frame), left) << "at the same scale"; });

  // The same bar left by a session at the other scale: the docking state says `left` in
  // that session's units, the width in the screen's pixels says what it was.
  Session(leave);
  shelltest::SettingsKey("Docking").SetDWord("ViewManager.Width", static_cast<uint32_t>(left * other));
  Session([&](CMainFrame& frame) {
    EXPECT_EQ(width(frame), left * other / scale) << "from the other scale";
    // At scale 1 the bar shows its items whole again.
    if (scale == 1) EXPECT_GE(width(frame), frame.ViewManager()->WidthForItems());
    SaveScreenShot(frame, QStringLiteral("%1x-view-manager-from-%2x").arg(scale).arg(other));
  });
}

// A View Manager the user left at its default width keeps no width in the screen's
// pixels: a session at either scale opens it at that session's own default, the same
// size on the screen (a default of a session at scale 1 kept in the screen's pixels
// opened it at half its width at scale 2), whatever width the docking state holds.
TEST_P(MainWindowPlacement, TheViewManagersDefaultWidthIsNoWidthOfTheUsers) {
  auto width = [](CMainFrame& frame) {
    QCoreApplication::processEvents();
    return frame.ViewManager()->width();
  };
  int opened = 0;
  Session([&](CMainFrame& frame) {
    opened = width(frame);
    SaveScreenShot(frame, QStringLiteral("%1x-view-manager-first-start").arg(GetParam().setup.scale));
  });
  ASSERT_GT(opened, 0);
  uint32_t stored = 1;
  shelltest::SettingsKey("Docking").QueryDWord("ViewManager.Width", stored);
  EXPECT_EQ(stored, 0u) << "the default is no width in the screen's pixels";
  Session([&](CMainFrame& frame) { EXPECT_EQ(width(frame), opened) << "the next session"; });

  // The docking state holds a wider bar, which a session at the other scale left at its
  // default: this session's default it is.
  Session([&](CMainFrame& frame) {
    frame.resizeDocks({frame.ViewManager()}, {opened + 40}, Qt::Horizontal);
    QCoreApplication::processEvents();
  });
  shelltest::SettingsKey("Docking").SetDWord("ViewManager.Width", 0);
  Session([&](CMainFrame& frame) { EXPECT_EQ(width(frame), opened) << "after the other scale's default"; });
}

INSTANTIATE_TEST_SUITE_P(Laptops, MainWindowPlacement, ::testing::ValuesIn(progtest::kSmallScreens),
                         progtest::SmallScreenName);

}  // namespace
