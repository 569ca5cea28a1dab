// Closing documents: a document is asked whether it may close (the place where it offers
// to save its changes) before its last frame goes, before the main window closes and
// before "close all"; a refusal keeps everything open. Each is asked once, whatever opens
// or closes while a question waits for its answer.
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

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

// ---- documents that open and close while another is asked ----

// What the documents were asked, by title, and what happens while one of them is asked.
struct Questions {
  std::map<QString, int> asked;
  QString during;                // the title of the document whose question it happens in
  std::function<void()> happens;
};

// A document whose question, like a message box or Save As, runs an event loop until it
// is answered; in that loop whatever `Questions::happens` does takes place.
class AskedDocument : public fw::CDocument {
 public:
  explicit AskedDocument(Questions& questions) : questions_(questions) {}
  bool SaveModified() override {
    Questions& questions = questions_;  // the document may be gone once the loop ends
    ++questions.asked[GetTitle()];
    if (GetTitle() == questions.during && questions.happens) {
      QEventLoop loop;
      QTimer::singleShot(0, &loop, [&] {
        std::exchange(questions.happens, {})();
        loop.quit();
      });
      loop.exec();
    }
    return true;
  }

 private:
  Questions& questions_;
};

// A main window with three kinds of view (list, graph, statistics), each a template of
// its own, and six documents open: L1 and L2, G1 to G3, S1.
class OpenDocuments {
 public:
  OpenDocuments() {
    for (uint32_t id : {1u, 2u, 3u}) {
      env_.app.AddDocTemplate(std::make_unique<fw::CDocTemplate>(
          id, QStringLiteral("\nTrip\n\n\n.lcf"), [this] { return std::make_unique<AskedDocument>(questions); },
          nullptr, [] { return new fwtest::TestView(); }));
    }
    for (const char* name : {"L1", "L2"}) Open(0, name);
    for (const char* name : {"G1", "G2", "G3"}) Open(1, name);
    Open(2, "S1");
  }
  fw::CDocument* Open(size_t kind, const char* name) {
    return env_.app.DocTemplates()[kind]->OpenDocumentFile(QStringLiteral("/data/%1").arg(name));
  }
  fw::CDocument* Find(const char* name) const {
    for (const auto& t : env_.app.DocTemplates())
      for (const auto& doc : t->Documents())
        if (doc->GetTitle() == QLatin1String(name)) return doc.get();
    return nullptr;
  }
  fw::CMDIChildWnd* FrameOf(const char* name) const { return Find(name)->Views().front()->GetParentFrame(); }
  size_t OpenCount() const {
    size_t count = 0;
    for (const auto& t : env_.app.DocTemplates()) count += t->Documents().size();
    return count;
  }
  fwtest::AppWithMainWindow& Env() { return env_; }

  Questions questions;

 private:
  fwtest::AppWithMainWindow env_;
};

struct WhileAsked {
  const char* what;
  const char* during;
  std::function<void(OpenDocuments&)> happens;
  std::map<QString, int> unlike;  // the documents not asked once (all others are)
};

const WhileAsked kWhileAsked[] = {
    {"the next document of the same kind closes", "G1", [](OpenDocuments& d) { d.Find("G2")->OnCloseDocument(); },
     {{"G2", 0}}},
    {"a document asked before closes", "G2", [](OpenDocuments& d) { d.Find("G1")->OnCloseDocument(); }, {}},
    {"the document asked closes", "G2", [](OpenDocuments& d) { d.Find("G2")->OnCloseDocument(); }, {}},
    {"the user closes a window, whose document is asked then", "G1",
     [](OpenDocuments& d) { d.FrameOf("G3")->close(); }, {}},
    {"a document of the same kind opens", "G1", [](OpenDocuments& d) { d.Open(1, "G4"); }, {}},
    {"a document of a kind asked before opens", "S1", [](OpenDocuments& d) { d.Open(0, "L3"); }, {}},
    {"several open and close", "L2",
     [](OpenDocuments& d) {
       d.Find("L1")->OnCloseDocument();
       d.Open(1, "G4");
       d.Find("G1")->OnCloseDocument();
       d.Open(0, "L3");
     },
     {{"G1", 0}}},
    {"the main window is told to close again", "G2", [](OpenDocuments& d) { d.Env().Frame()->close(); }, {}},
};

// Quitting (the main window closes) offers every document for saving once, whether it
// was open when the program was told to end or opened while another was asked; only a
// document that closed before its turn is not asked.
TEST(SaveAllModified, EveryDocumentIsAskedOnceWhateverOpensOrClosesWhileOneIsAsked) {
  for (const WhileAsked& c : kWhileAsked) {
    SCOPED_TRACE(c.what);
    OpenDocuments documents;
    ASSERT_EQ(documents.OpenCount(), 6u);
    documents.questions.during = QString::fromLatin1(c.during);
    documents.questions.happens = [&] { c.happens(documents); };
    QPointer<fw::CMDIFrameWnd> frame = documents.Env().Frame();
    frame->close();
    EXPECT_FALSE(documents.questions.happens) << "it happened";
    for (const auto& [title, count] : documents.questions.asked) {
      const auto unlike = c.unlike.find(title);
      EXPECT_EQ(count, unlike != c.unlike.end() ? unlike->second : 1) << title.toStdString();
    }
    for (const auto& [title, count] : c.unlike) {
      if (count == 0) EXPECT_FALSE(documents.questions.asked.contains(title)) << title.toStdString();
    }
    // Everything asked agreed: the documents are closed and the window is gone.
    EXPECT_EQ(documents.OpenCount(), 0u);
    EXPECT_EQ(documents.Env().app.m_pMainWnd, nullptr);
    fwtest::DeleteLater();
    EXPECT_TRUE(frame.isNull());
  }
}

// Close All, and the close of a document's only window, ask the document once and go on
// when it closed while it was asked.
TEST(SaveAllModified, ClosingWindowsGoesOnWhenTheDocumentAskedClosesMeanwhile) {
  const struct {
    const char* what;
    std::function<void(OpenDocuments&)> close;
  } closers[] = {
      {"Close All", [](OpenDocuments& d) { EXPECT_TRUE(d.Env().Frame()->CloseAllChildren()); }},
      {"its window's close", [](OpenDocuments& d) { EXPECT_TRUE(d.FrameOf("G2")->close()); }},
  };
  for (const auto& closer : closers) {
    SCOPED_TRACE(closer.what);
    OpenDocuments documents;
    documents.questions.during = QStringLiteral("G2");
    documents.questions.happens = [&] { documents.Find("G2")->OnCloseDocument(); };
    closer.close(documents);
    fwtest::DeleteLater();
    EXPECT_FALSE(documents.questions.happens) << "it happened";
    EXPECT_EQ(documents.questions.asked[QStringLiteral("G2")], 1);
    EXPECT_EQ(documents.Find("G2"), nullptr);
    for (const auto& [title, count] : documents.questions.asked) EXPECT_EQ(count, 1) << title.toStdString();
    EXPECT_EQ(documents.Env().ChildCount(), static_cast<int>(documents.OpenCount()));
  }
}

}  // namespace
