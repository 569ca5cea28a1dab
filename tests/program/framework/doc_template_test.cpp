// Document templates: the document string's fields, how well a file fits a template, and
// opening new and stored documents into frames of the main window.
#include "program/framework/doc_template.h"

#include <QDir>
#include <QFileInfo>
#include <QMdiArea>

#include <gtest/gtest.h>

#include "framework_test_support.h"

namespace {

using fw::CDocTemplate;
using fwtest::AppWithMainWindow;
using fwtest::AsTest;

// Seven fields joined by newlines. The tests read the first as windowTitle, the second as docName,
// the fourth as filterName, the fifth as filterExt and the last as regFileTypeName, so a newline
// added or dropped here shifts every field after it.
const QString kGraphString = QStringLiteral(
    "Velmora\nGraph\nGraph\nData Files (*.lcf)\n.lcf\nVelmora.Document\nVelmora Data File");

TEST(DocTemplateTest, DocumentStringFieldsByIndex) {
  CDocTemplate full(1, kGraphString, nullptr, nullptr, nullptr);
  // The leading newline makes the first field present but empty, while the extension lies past the
  // end of the string. GetDocString must answer both the same way: false and an empty string.
  CDocTemplate shortOne(2, QStringLiteral("\nReport"), nullptr, nullptr, nullptr);
  struct Case {
    const CDocTemplate* docTemplate;
    CDocTemplate::DocStringIndex index;
    const char* expected;  // empty: the field is missing or empty
  } cases[] = {
      {&full, CDocTemplate::windowTitle, "Velmora"},
      {&full, CDocTemplate::docName, "Graph"},
      {&full, CDocTemplate::filterName, "Data Files (*.lcf)"},
      {&full, CDocTemplate::filterExt, ".lcf"},
      {&full, CDocTemplate::regFileTypeName, "Velmora Data File"},
      {&shortOne, CDocTemplate::windowTitle, ""},
      {&shortOne, CDocTemplate::docName, "Report"},
      {&shortOne, CDocTemplate::filterExt, ""},
  };
  for (const Case& c : cases) {
    // Filled beforehand so that a lookup that fails has to clear the output. If it left the string
    // alone, the comparison with an empty expected value would find "stale".
    QString out = QStringLiteral("stale");
    EXPECT_EQ(c.docTemplate->GetDocString(out, c.index), *c.expected != '\0') << c.index;
    EXPECT_EQ(out, QString::fromUtf8(c.expected)) << c.index;
  }
}

TEST(DocTemplateTest, AFileFitsByItsExtensionOrAsTheDocumentAlreadyOpen) {
  AppWithMainWindow env;
  CDocTemplate* graph = env.AddTemplate(1, kGraphString);
  CDocTemplate* plain = env.AddTemplate(2, QStringLiteral("\nReport"));
  // This document gives the yesAlreadyOpen rows something to find, and its pointer is what
  // MatchDocType must hand back for them.
  fw::CDocument* open = graph->OpenDocumentFile(QStringLiteral("/data/open.lcf"));
  ASSERT_NE(open, nullptr);

  // The rows fix three rules: the extension is compared without regard to case, another extension
  // is still accepted as foreign, and paths are normalised before they are compared with open
  // documents, so "/data/../data/open.lcf" finds "/data/open.lcf".
  struct Case {
    CDocTemplate* docTemplate;
    const char* path;
    CDocTemplate::Confidence expected;
  } cases[] = {
      {graph, "/data/trip.lcf", CDocTemplate::yesAttemptNative},
      {graph, "/data/TRIP.LCF", CDocTemplate::yesAttemptNative},
      {graph, "/data/trip.csv", CDocTemplate::yesAttemptForeign},
      {graph, "/data/open.lcf", CDocTemplate::yesAlreadyOpen},
      {graph, "/data/../data/open.lcf", CDocTemplate::yesAlreadyOpen},
      {plain, "/data/trip.lcf", CDocTemplate::yesAttemptForeign},  // no extension to match
  };
  for (const auto& c : cases) {
    // A pointer that is neither null nor a real document, used only for comparison. It shows that
    // MatchDocType writes null itself when no open document matches.
    fw::CDocument* match = reinterpret_cast<fw::CDocument*>(1);
    EXPECT_EQ(c.docTemplate->MatchDocType(QString::fromUtf8(c.path), match), c.expected) << c.path;
    EXPECT_EQ(match, c.expected == CDocTemplate::yesAlreadyOpen ? open : nullptr) << c.path;
  }
}

TEST(DocTemplateTest, NewDocumentsAreNamedAfterTheTemplateAndCounted) {
  AppWithMainWindow env;
  CDocTemplate* graph = env.AddTemplate(1, kGraphString);
  CDocTemplate* unnamed = env.AddTemplate(2, QString());
  QStringList titles;
  // The third title is "Untitled1", not "Untitled3": the two graph documents do not advance the
  // number of the other template. Its empty document string has no name field, so "Untitled" takes
  // the place of the name.
  for (CDocTemplate* t : {graph, graph, unnamed}) {
    // An empty path asks for a new document instead of a stored one, which is why the path name
    // stays empty below.
    fw::CDocument* doc = t->OpenDocumentFile(QString());
    ASSERT_NE(doc, nullptr);
    titles << doc->GetTitle();
    EXPECT_TRUE(doc->GetPathName().isEmpty());
    ASSERT_EQ(doc->Views().size(), 1u);
    // The static cast holds because the view factory given by AddTemplate makes nothing but
    // TestViews.
    EXPECT_EQ(static_cast<fwtest::TestView*>(doc->Views()[0])->initialUpdates, 1);
    EXPECT_EQ(env.Frame()->MDIGetActive(), doc->Views()[0]->GetParentFrame());
  }
  EXPECT_EQ(titles, (QStringList{"Graph1", "Graph2", "Untitled1"}));
  EXPECT_EQ(env.ChildCount(), 3);
  EXPECT_TRUE(env.app.RecentFiles() == nullptr || env.app.RecentFiles()->Size() == 0);
}

TEST(DocTemplateTest, AStoredDocumentOpensUnderItsFullPathAndFileName) {
  AppWithMainWindow env;
  // The recent-file list is read further down, so it has to be created before the document opens.
  // Nothing is stored in the test application, so the opened file must be its only entry.
  env.app.LoadStdProfileSettings(4);
  CDocTemplate* graph = env.AddTemplate(1, kGraphString);
  // The "./" and the relative form tell two paths apart: OnOpenDocument receives the string
  // exactly as given, while the document's path name and the recent-file entry are absolute and
  // cleaned.
  QString relative = QStringLiteral("trips/./cold room.lcf");
  // absoluteFilePath only puts the directory in front and does not clean the result, so the
  // expected path is written without the "./".
  QString full = QDir::current().absoluteFilePath(QStringLiteral("trips/cold room.lcf"));

  fw::CDocument* doc = graph->OpenDocumentFile(relative);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(AsTest(doc)->opened, QStringList{relative});
  EXPECT_EQ(doc->GetPathName(), full);
  EXPECT_EQ(doc->GetTitle(), QStringLiteral("cold room.lcf"));
  EXPECT_EQ(env.app.RecentFiles()->Files(), QStringList{full});
  EXPECT_EQ(env.Frame()->MDIGetActive()->FrameTitle(), QStringLiteral("cold room.lcf"));
}

TEST(DocTemplateTest, AFailedOpenLeavesNoDocumentAndNoFrame) {
  AppWithMainWindow env;
  CDocTemplate* graph = env.AddTemplate(1, kGraphString);
  // The replacement factory makes documents whose OnOpenDocument answers false, so the open fails
  // after the document has already been made and the template has to take it back.
  graph->SetDocumentFactory([] {
    auto doc = std::make_unique<fwtest::TestDocument>();
    doc->opens = false;
    return doc;
  });
  EXPECT_EQ(graph->OpenDocumentFile(QStringLiteral("/data/damaged.lcf")), nullptr);
  // A frame given up with deleteLater stays a child until its deferred deletion runs, so the
  // deletions are run before anything is counted.
  fwtest::DeleteLater();
  EXPECT_TRUE(graph->Documents().empty());
  EXPECT_EQ(env.ChildCount(), 0);

  // A template without a view class cannot make documents at all.
  graph->SetViewFactory(nullptr);
  EXPECT_FALSE(graph->CanCreateDocuments());
  EXPECT_EQ(graph->OpenDocumentFile(QString()), nullptr);
  EXPECT_TRUE(graph->Documents().empty());
}

TEST(DocTemplateTest, TheApplicationOpensWithTheBestFittingTemplateAndReusesAnOpenDocument) {
  AppWithMainWindow env;
  // Registered first on purpose: it must lose "/data/trip.lcf" to the better match behind it, yet
  // win "/data/notes.csv", which is foreign to both templates.
  CDocTemplate* report = env.AddTemplate(1, QStringLiteral("\nReport\n\nText (*.txt)\n.txt"));
  CDocTemplate* graph = env.AddTemplate(2, kGraphString);

  fw::CDocument* first = env.app.OpenDocumentFile(QStringLiteral("/data/trip.lcf"));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetDocTemplate(), graph);
  fw::CDocument* foreign = env.app.OpenDocumentFile(QStringLiteral("/data/notes.csv"));
  ASSERT_NE(foreign, nullptr);
  EXPECT_EQ(foreign->GetDocTemplate(), report);  // equal fit: the first template
  EXPECT_EQ(env.ChildCount(), 2);

  // Between the two opens the frame of notes.csv was the active one, so the active-frame check
  // below shows that asking for an open file brings its existing frame to the front.
  EXPECT_EQ(env.app.OpenDocumentFile(QStringLiteral("/data/trip.lcf")), first);
  EXPECT_EQ(env.ChildCount(), 2);  // no second frame
  EXPECT_EQ(env.Frame()->MDIGetActive(), first->Views()[0]->GetParentFrame());
  EXPECT_EQ(graph->Documents().size(), 1u);
}

}  // namespace
