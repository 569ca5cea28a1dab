// A termination signal ends the program as File > Exit does: modified documents are offered
// for saving first (a refusal keeps the program running), then the main window goes.
#include <QCoreApplication>
#include <QPointer>

#include <gtest/gtest.h>

#include <signal.h>

#include <functional>

#include "framework_test_support.h"
#include "program/framework/termination.h"

namespace {

using fwtest::AppWithMainWindow;
using fwtest::AsTest;

// Runs the event loop until `done` holds (the signal arrives through a socket the loop watches).
bool PumpUntil(const std::function<bool()>& done) {
  for (int i = 0; i < 2000 && !done(); ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return done();
}

TEST(TerminationTest, ASignalClosesTheMainWindowAsExitDoes) {
  AppWithMainWindow env;
  fw::CDocTemplate* graph = env.AddTemplate(1, QStringLiteral("\nGraph\n\n\n.lcf"));
  fwtest::TestDocument* doc = AsTest(graph->OpenDocumentFile(QStringLiteral("/data/trip.lcf")));
  ASSERT_NE(doc, nullptr);
  ASSERT_TRUE(fw::InstallTerminationHandler());
  EXPECT_TRUE(fw::InstallTerminationHandler()) << "a second call keeps the first handlers";

  doc->agreesToClose = false;
  ::raise(SIGTERM);
  ASSERT_TRUE(PumpUntil([&] { return doc->closeQuestions == 1; }));
  EXPECT_EQ(env.app.m_pMainWnd, env.Frame()) << "the user kept the document, so the program goes on";

  QPointer<fw::CMDIFrameWnd> frame = env.Frame();
  doc->agreesToClose = true;
  ::raise(SIGINT);
  EXPECT_TRUE(PumpUntil([&] { return env.app.m_pMainWnd == nullptr; }));
  EXPECT_TRUE(graph->Documents().empty());
  fwtest::DeleteLater();
  EXPECT_TRUE(frame.isNull());
}

}  // namespace
