// Helpers of the framework tests: Qt on the offscreen platform, an application with a
// main window, and a document and a view that record what the framework asks of them.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QMdiArea>
#include <QStringList>

#include <memory>

#include "program/framework/doc_template.h"
#include "program/framework/document.h"
#include "program/framework/frame_wnd.h"
#include "program/framework/recent_file_list.h"
#include "program/framework/view.h"
#include "program/framework/win_app.h"
#include "tests/program/offscreen_app.h"

namespace fwtest {

inline QApplication& Qt() { return progtest::OffscreenApp(); }

// A fixture base that starts Qt before the fixture's own widgets are made.
struct UsesQt {
  UsesQt() { Qt(); }
};

// Runs the deletions that widgets asked for with deleteLater.
inline void DeleteLater() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

class TestView : public fw::CView {
 public:
  int initialUpdates = 0;
  void OnInitialUpdate() override { ++initialUpdates; }
};

class TestDocument : public fw::CDocument {
 public:
  // What OnOpenDocument answers, and the paths it was given.
  bool opens = true;
  QStringList opened;
  // What SaveModified answers, and how often it was asked.
  bool agreesToClose = true;
  int closeQuestions = 0;

  bool OnOpenDocument(const QString& path) override {
    opened << path;
    return opens && fw::CDocument::OnOpenDocument(path);
  }
  bool SaveModified() override {
    ++closeQuestions;
    return agreesToClose;
  }
};

// The application keeps its recent-file list in memory, where a test can see it.
class TestApp : public fw::CWinApp {
 public:
  QStringList stored;
  unsigned readCount = 0;
  unsigned writtenCount = 0;
  int writes = 0;

 protected:
  QStringList ReadRecentFiles(unsigned count) override {
    readCount = count;
    return stored;
  }
  void WriteRecentFiles(const QStringList& files, unsigned count) override {
    stored = files;
    writtenCount = count;
    ++writes;
  }
};

// An application with a shown main window whose templates make TestDocuments and
// TestViews.
class AppWithMainWindow {
 public:
  AppWithMainWindow() {
    Qt();
    frame_ = new fw::CMDIFrameWnd();
    frame_->LoadFrame(1, 0);
    app.m_pMainWnd = frame_;
    frame_->show();
  }
  ~AppWithMainWindow() {
    app.CloseAllDocuments();
    delete app.m_pMainWnd;
    DeleteLater();
  }
  AppWithMainWindow(const AppWithMainWindow&) = delete;
  AppWithMainWindow& operator=(const AppWithMainWindow&) = delete;

  // A template whose document string is `docString`.
  fw::CDocTemplate* AddTemplate(uint32_t id, const QString& docString) {
    app.AddDocTemplate(std::make_unique<fw::CDocTemplate>(
        id, docString, [] { return std::make_unique<TestDocument>(); }, nullptr,
        [] { return new TestView(); }));
    return app.DocTemplates().back().get();
  }
  fw::CMDIFrameWnd* Frame() const { return frame_; }
  int ChildCount() const { return static_cast<int>(frame_->MdiArea()->subWindowList().size()); }

  TestApp app;

 private:
  fw::CMDIFrameWnd* frame_;
};

inline TestDocument* AsTest(fw::CDocument* doc) { return dynamic_cast<TestDocument*>(doc); }

}  // namespace fwtest
