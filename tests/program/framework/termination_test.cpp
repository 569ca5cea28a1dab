// A termination signal ends the program as File > Exit does: modified documents are offered
// for saving first (a refusal keeps the program running), then the main window goes.
#include <QCoreApplication>
#include <QDialog>
#include <QTimer>
#include <QPointer>

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <functional>
#include <thread>

#include "framework_test_support.h"
#include "program/framework/termination.h"

namespace {

using fwtest::AppWithMainWindow;
using fwtest::AsTest;

// Runs the event loop until `done` holds (the signal arrives through a socket the loop
// watches, and the end may wait on a timer), for 10 seconds at most.
bool PumpUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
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

TEST(TerminationTest, AnOpenModalDialogIsCancelledBeforeItsWindowGoes) {
  AppWithMainWindow env;
  ASSERT_TRUE(fw::InstallTerminationHandler());
  QPointer<fw::CMDIFrameWnd> frame = env.Frame();
  int answer = -1;
  {
    // As a dialog of the program: on the stack of the code that opened it, a child of the
    // main window.
    QDialog dialog(env.Frame());
    QTimer::singleShot(0, &dialog, [] { ::raise(SIGTERM); });
    answer = dialog.exec();
    EXPECT_FALSE(frame.isNull()) << "the main window outlives the dialog's loop";
  }
  EXPECT_EQ(answer, QDialog::Rejected);
  EXPECT_TRUE(PumpUntil([&] { return env.app.m_pMainWnd == nullptr; }));
  fwtest::DeleteLater();
  EXPECT_TRUE(frame.isNull());
}

// A dialog that insists on an answer, as the first choice of product families does.
class InsistingDialog : public QDialog {
 public:
  using QDialog::QDialog;
  int cancelRequests = 0;
  void reject() override { ++cancelRequests; }
};

TEST(TerminationTest, ADialogThatRefusesCancelIsClosedAllTheSame) {
  AppWithMainWindow env;
  ASSERT_TRUE(fw::InstallTerminationHandler());
  QPointer<fw::CMDIFrameWnd> frame = env.Frame();
  int answer = -1;
  {
    InsistingDialog dialog(env.Frame());
    QTimer::singleShot(0, &dialog, [] { ::raise(SIGTERM); });
    // Had the end waited for the user, this would answer long after.
    QTimer::singleShot(5000, &dialog, [&] { dialog.accept(); });
    answer = dialog.exec();
    EXPECT_EQ(dialog.cancelRequests, 0) << "closed, not asked to cancel";
  }
  EXPECT_EQ(answer, QDialog::Rejected);
  EXPECT_TRUE(fw::TerminationRequested());
  EXPECT_TRUE(PumpUntil([&] { return env.app.m_pMainWnd == nullptr; }));
  fwtest::DeleteLater();
  EXPECT_TRUE(frame.isNull());
}

TEST(TerminationTest, TheEndOfTheSessionEndsTheProgram) {
  AppWithMainWindow env;
  ASSERT_TRUE(fw::InstallTerminationHandler());
  ::raise(SIGHUP);
  EXPECT_TRUE(PumpUntil([&] { return env.app.m_pMainWnd == nullptr; }));
  fwtest::DeleteLater();
}

}  // namespace
