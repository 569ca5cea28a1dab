// Closing documents: a document is asked whether it may close (the place where it offers
// to save its changes) before its last frame goes, before the main window closes and
// before "close all"; a refusal keeps everything open.
#include <QPointer>

#include <gtest/gtest.h>

#include "framework_test_support.h"

namespace {

using fwtest::AppWithMainWindow;
using fwtest::AsTest;
using fwtest::TestDocument;

class SaveModifiedTest : public ::testing::Test {
 protected:
  SaveModifiedTest() { graph_ = env_.AddTemplate(1, QStringLiteral("\nGraph\n\n\n.lcf")); }

  TestDocument* Open(const char* path) {
    return AsTest(graph_->OpenDocumentFile(QString::fromUtf8(path)));
  }
  // A second frame on the document, as the window command makes one.
  fw::CMDIChildWnd* SecondFrame(fw::CDocument* doc) {
    fw::CMDIChildWnd* frame = graph_->CreateNewFrame(doc, nullptr);
    graph_->InitialUpdateFrame(frame, doc);
    return frame;
  }
  static fw::CMDIChildWnd* FrameOf(fw::CDocument* doc, size_t view = 0) {
    return doc->Views()[view]->GetParentFrame();
  }

  AppWithMainWindow env_;
  fw::CDocTemplate* graph_ = nullptr;
};

TEST_F(SaveModifiedTest, OnlyTheLastFrameOfADocumentAsksAndARefusalKeepsItOpen) {
  TestDocument* doc = Open("/data/trip.lcf");
  ASSERT_NE(doc, nullptr);
  QPointer<fw::CMDIChildWnd> first = FrameOf(doc);
  QPointer<fw::CMDIChildWnd> second = SecondFrame(doc);
  ASSERT_EQ(doc->Views().size(), 2u);
  EXPECT_EQ(second->FrameTitle(), QStringLiteral("trip.lcf:2"));

  // Another frame still shows the document: nothing to ask.
  EXPECT_TRUE(first->close());
  fwtest::DeleteLater();
  EXPECT_TRUE(first.isNull());
  EXPECT_EQ(doc->closeQuestions, 0);
  EXPECT_EQ(second->FrameTitle(), QStringLiteral("trip.lcf"));

  doc->agreesToClose = false;
  EXPECT_FALSE(second->close());
  fwtest::DeleteLater();
  EXPECT_EQ(doc->closeQuestions, 1);
  ASSERT_FALSE(second.isNull());
  EXPECT_EQ(graph_->Documents().size(), 1u);
  EXPECT_EQ(doc->Views().size(), 1u);

  doc->agreesToClose = true;
  EXPECT_TRUE(second->close());
  fwtest::DeleteLater();
  EXPECT_TRUE(second.isNull());
  EXPECT_TRUE(graph_->Documents().empty());  // the document went with its last frame
}

TEST_F(SaveModifiedTest, SavingAllStopsAtTheFirstRefusal) {
  struct Case {
    bool firstAgrees, secondAgrees;
    bool result;
    int secondAsked;
  } cases[] = {{true, true, true, 1}, {false, true, false, 0}, {true, false, false, 1}};
  for (const Case& c : cases) {
    TestDocument* first = Open("/data/a.lcf");
    TestDocument* second = Open("/data/b.lcf");
    first->agreesToClose = c.firstAgrees;
    second->agreesToClose = c.secondAgrees;
    EXPECT_EQ(env_.app.SaveAllModified(), c.result);
    EXPECT_EQ(first->closeQuestions, 1);
    EXPECT_EQ(second->closeQuestions, c.secondAsked);
    EXPECT_EQ(graph_->Documents().size(), 2u);  // asking closes nothing
    env_.app.CloseAllDocuments();
    EXPECT_TRUE(graph_->Documents().empty());
  }
}

TEST_F(SaveModifiedTest, TheMainWindowClosesOnlyWhenEveryDocumentAgrees) {
  TestDocument* doc = Open("/data/trip.lcf");
  doc->agreesToClose = false;
  QPointer<fw::CMDIFrameWnd> frame = env_.Frame();
  EXPECT_FALSE(frame->close());
  fwtest::DeleteLater();
  ASSERT_FALSE(frame.isNull());
  EXPECT_TRUE(frame->isVisible());
  EXPECT_EQ(env_.ChildCount(), 1);
  EXPECT_EQ(env_.app.m_pMainWnd, frame.data());

  doc->agreesToClose = true;
  frame->close();
  EXPECT_TRUE(graph_->Documents().empty());
  EXPECT_EQ(env_.app.m_pMainWnd, nullptr);
  fwtest::DeleteLater();
  EXPECT_TRUE(frame.isNull());
}

}  // namespace
