// The channel through which a second start of the program hands the files of its command
// line to the program that runs already.
#include <QEventLoop>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <thread>

#include "program/shell/instance_channel.h"
#include "tests/program/offscreen_app.h"

namespace {

// A running program that is busy when the second start comes (its start-up, a file it
// opens, a loaded machine): it listens, and only later gets to its event loop, where it
// takes the files. The second start, connected, waits for it and does not start a program
// of its own beside it.
TEST(InstanceChannel, ASecondStartWaitsForTheAnswerOfABusyProgram) {
  progtest::OffscreenApp();
  const QString channel =
      QString::fromStdString((std::filesystem::path(std::getenv("TMPDIR")) / "busy.socket").string());
  std::promise<bool> listening;
  QStringList taken;
  std::thread running([&] {
    CInstanceChannel listener;
    QEventLoop loop;
    const bool ok = listener.Listen(channel, [&](const QStringList& files) {
      taken = files;
      loop.quit();
    });
    listening.set_value(ok);
    if (!ok) return;
    // Busy for longer than the second start takes to connect.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    loop.exec();
  });
  ASSERT_TRUE(listening.get_future().get());
  const bool handed = CInstanceChannel::SendFiles(channel, {QStringLiteral("/data/one.lcf")}, 50);
  running.join();
  EXPECT_TRUE(handed);
  EXPECT_EQ(taken, QStringList{QStringLiteral("/data/one.lcf")});
}

}  // namespace
