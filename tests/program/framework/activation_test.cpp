// The main window's active view: which view hears what when the active child frame
// changes, that the window lets go of a view (and so of its document) before either is
// deleted, and New Window's further frame of the active document.
#include <QFontMetrics>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework_test_support.h"

namespace {

using fwtest::TestDocument;

std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}

// A view named after its template's id that writes down what it hears.
class NamedView : public fwtest::TestView {
 public:
  explicit NamedView(std::string name) : name_(std::move(name)) {}
  void OnActivateView(bool activate, fw::CView* activated, fw::CView* deactivated) override {
    Log().push_back(name_ + (activate ? " on" : " off") + (activated == this ? " (it)" : "") +
                    (deactivated == this ? " (was)" : ""));
  }
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
};

// A document that writes down its end.
class LoggedDocument : public TestDocument {
 public:
  ~LoggedDocument() override { Log().push_back("document gone"); }
};

// The window's own parts, told after the views.
class RecordingFrame : public fw::CMDIFrameWnd {
 protected:
  void OnActiveViewChanged(fw::CView* view) override {
    auto* named = dynamic_cast<NamedView*>(view);
    Log().push_back("window: " + (named != nullptr ? named->Name() : std::string("none")));
  }
};

class Activation : public ::testing::Test, fwtest::UsesQt {
 protected:
  Activation() {
    Log().clear();
    frame_ = new RecordingFrame();
    frame_->LoadFrame(1, 0);
    app_.m_pMainWnd = frame_;
    frame_->show();
    for (uint32_t id : {1u, 2u}) {
      app_.AddDocTemplate(std::make_unique<fw::CDocTemplate>(
          id, QStringLiteral("\nTrip"), [] { return std::make_unique<LoggedDocument>(); }, nullptr,
          [id] { return new NamedView("view " + std::to_string(id)); }));
    }
  }
  ~Activation() override {
    app_.CloseAllDocuments();
    delete app_.m_pMainWnd;
    fwtest::DeleteLater();
  }
  fw::CDocTemplate* Template(int n) { return app_.DocTemplates()[static_cast<size_t>(n - 1)].get(); }
  NamedView* ActiveView() { return dynamic_cast<NamedView*>(frame_->GetActiveView()); }

  fwtest::TestApp app_;
  RecordingFrame* frame_;
};

TEST_F(Activation, TheViewThatGoesHearsItFirstThenTheOneThatComesThenTheWindow) {
  fw::CDocument* first = Template(1)->OpenDocumentFile(QString());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Log(), (std::vector<std::string>{"view 1 on (it)", "window: view 1"}));
  fw::CDocument* second = Template(2)->OpenDocumentFile(QString());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(ActiveView()->Name(), "view 2");

  Log().clear();
  frame_->MdiArea()->setActiveSubWindow(first->Views()[0]->GetParentFrame());
  EXPECT_EQ(Log(), (std::vector<std::string>{"view 2 off (was)", "view 1 on (it)", "window: view 1"}));
  EXPECT_EQ(ActiveView(), first->Views()[0]);

  // The same view again: nobody hears anything.
  Log().clear();
  frame_->SetActiveView(first->Views()[0]);
  EXPECT_TRUE(Log().empty());
}

TEST_F(Activation, AClosingDocumentLeavesTheWindowBeforeItIsDeletedAndHandsOnTheActiveView) {
  fw::CDocument* staying = Template(1)->OpenDocumentFile(QString());
  fw::CDocument* closing = Template(2)->OpenDocumentFile(QString());
  ASSERT_NE(staying, nullptr);
  ASSERT_NE(closing, nullptr);
  Log().clear();
  closing->OnCloseDocument();
  // The window lets go of the closing document's view, and the frame that stays comes to
  // the front with its view, before the document goes.
  const std::vector<std::string> heard = {"window: none", "view 1 on (it)", "window: view 1", "document gone"};
  EXPECT_EQ(Log(), heard);
  fwtest::DeleteLater();
  EXPECT_EQ(ActiveView(), staying->Views()[0]);

  // The last one goes: no active view remains.
  staying->OnCloseDocument();
  fwtest::DeleteLater();
  EXPECT_EQ(frame_->GetActiveView(), nullptr);
}

TEST_F(Activation, NewWindowRepeatsTheActiveFramesViewOnTheSameDocument) {
  EXPECT_EQ(frame_->OnWindowNew(), nullptr);  // no document
  fw::CDocument* doc = Template(1)->OpenDocumentFile(QString());
  ASSERT_NE(doc, nullptr);
  // A second frame of the document with the other template's view, made active.
  fw::CMDIChildWnd* other = Template(2)->OpenFrame(doc);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(ActiveView()->Name(), "view 2");

  fw::CMDIChildWnd* repeated = frame_->OnWindowNew();
  ASSERT_NE(repeated, nullptr);
  EXPECT_EQ(repeated->GetDocTemplate(), Template(2));
  EXPECT_EQ(repeated->GetActiveDocument(), doc);
  EXPECT_EQ(doc->Views().size(), 3u);
  EXPECT_EQ(frame_->MDIGetActive(), repeated);
  EXPECT_EQ(ActiveView(), repeated->GetActiveView());
  EXPECT_EQ(repeated->FrameTitle(), QStringLiteral("Trip1:3"));
}

// Every frame's caption numbers it among its document's frames as soon as one comes or
// goes, as the Window menu does.
TEST_F(Activation, EveryCaptionFollowsTheFramesOfItsDocumentAsTheyComeAndGo) {
  fw::CDocument* doc = Template(1)->OpenDocumentFile(QString());
  ASSERT_NE(doc, nullptr);
  std::vector<QPointer<fw::CMDIChildWnd>> frames = {doc->Views()[0]->GetParentFrame()};
  auto captions = [&frames] {
    std::vector<std::string> shown;
    for (const auto& frame : frames) {
      if (frame.isNull()) continue;
      EXPECT_EQ(frame->windowTitle().toStdString(), frame->FrameTitle().toStdString());
      shown.push_back(frame->windowTitle().toStdString());
    }
    return shown;
  };
  EXPECT_EQ(captions(), std::vector<std::string>{"Trip1"});
  for (int n = 2; n <= 7; ++n) frames.push_back(Template(n % 2 + 1)->OpenFrame(doc));
  EXPECT_EQ(captions(), (std::vector<std::string>{"Trip1:1", "Trip1:2", "Trip1:3", "Trip1:4", "Trip1:5", "Trip1:6",
                                              "Trip1:7"}));

  // The third goes: the ones after it move up.
  ASSERT_TRUE(frames[2]->close());
  fwtest::DeleteLater();
  EXPECT_EQ(captions(),
            (std::vector<std::string>{"Trip1:1", "Trip1:2", "Trip1:3", "Trip1:4", "Trip1:5", "Trip1:6"}));

  // One left: it is the document's only frame again.
  for (size_t i = 0; i + 1 < frames.size(); ++i) {
    if (!frames[i].isNull()) {
      ASSERT_TRUE(frames[i]->close());
    }
  }
  fwtest::DeleteLater();
  EXPECT_EQ(captions(), std::vector<std::string>{"Trip1"});
}

// New child frames open at a useful size, not at the workspace's small default.
TEST(ChildPlacement, ANewChildFillsTheWorkspaceThenTakesTheUsersSizeOrTheMaximisedState) {
  fwtest::AppWithMainWindow env;
  env.Frame()->resize(1000, 700);
  fw::CDocTemplate* trip = env.AddTemplate(1, QStringLiteral("\nTrip"));
  QMdiArea* area = env.Frame()->MdiArea();
  const QSize room = area->viewport()->size();

  fw::CDocument* first = trip->OpenDocumentFile(QString());
  ASSERT_NE(first, nullptr);
  QMdiSubWindow* one = area->activeSubWindow();
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->geometry(), QRect(QPoint(0, 0), room)) << "the first child fills the workspace";

  // The user made it smaller: the next one takes that size, whole inside the workspace.
  env.Frame()->SetLastChildSize(QSize(500, 400));
  trip->OpenDocumentFile(QString());
  QMdiSubWindow* two = area->activeSubWindow();
  ASSERT_NE(two, one);
  EXPECT_EQ(two->size(), QSize(500, 400));
  EXPECT_TRUE(QRect(QPoint(0, 0), room).contains(two->geometry()));

  // A size too small to show a few columns of readings is not taken.
  env.Frame()->SetLastChildSize(QSize(40, 30));
  trip->OpenDocumentFile(QString());
  const QFontMetrics metrics = area->activeSubWindow()->fontMetrics();
  EXPECT_GE(area->activeSubWindow()->width(), metrics.averageCharWidth() * fw::CMDIFrameWnd::kLeastChildColumns);
  EXPECT_GE(area->activeSubWindow()->height(), metrics.height() * fw::CMDIFrameWnd::kLeastChildLines);

  area->activeSubWindow()->showMaximized();
  trip->OpenDocumentFile(QString());
  EXPECT_TRUE(area->activeSubWindow()->isMaximized()) << "maximised as the active child was";
}

}  // namespace
