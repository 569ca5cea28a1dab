// Document templates: which document, child frame and view make up one kind of window,
// and the document strings that name it. A template owns the documents it opened.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace fw {

class CDocument;
class CMDIChildWnd;
class CView;

// What a new child frame needs to build its views.
struct CCreateContext {
  CDocument* document = nullptr;
  class CDocTemplate* docTemplate = nullptr;
  std::function<CView*()> newView;  // makes a view of the template's class
};

class CDocTemplate {
 public:
  using DocumentFactory = std::function<std::unique_ptr<CDocument>()>;
  using FrameFactory = std::function<CMDIChildWnd*()>;
  using ViewFactory = std::function<CView*()>;

  // The fields of the document string, "\n"-separated in this order.
  enum DocStringIndex {
    windowTitle,
    docName,
    fileNewName,
    filterName,
    filterExt,
    regFileTypeId,
    regFileTypeName,
  };

  // A template whose document or view factory is empty cannot make documents yet.
  CDocTemplate(uint32_t resourceId, const QString& docString, DocumentFactory newDocument,
               FrameFactory newFrame, ViewFactory newView);
  virtual ~CDocTemplate();
  CDocTemplate(const CDocTemplate&) = delete;
  CDocTemplate& operator=(const CDocTemplate&) = delete;

  uint32_t ResourceId() const { return resourceId_; }
  // One field of the document string; false (and an empty text) when it is empty.
  bool GetDocString(QString& out, DocStringIndex index) const;

  void SetViewFactory(ViewFactory newView) { newView_ = std::move(newView); }
  void SetDocumentFactory(DocumentFactory newDocument) { newDocument_ = std::move(newDocument); }
  bool CanCreateDocuments() const { return newDocument_ && newView_; }

  // How well a file fits this template; yesAlreadyOpen names the open document.
  enum Confidence { noAttempt, maybeAttemptForeign, maybeAttemptNative, yesAttemptForeign,
                    yesAttemptNative, yesAlreadyOpen };
  virtual Confidence MatchDocType(const QString& path, CDocument*& match) const;

  // A new document owned by this template; null when none can be made.
  CDocument* CreateNewDocument();
  // A new child frame for the document in the main window; null on failure.
  CMDIChildWnd* CreateNewFrame(CDocument* document, CMDIChildWnd* other);
  // Shows the frame and runs the first update of its views.
  void InitialUpdateFrame(CMDIChildWnd* frame, CDocument* document, bool visible = true);
  // A further frame with this template's view of an open document, updated and shown;
  // null when none can be made.
  CMDIChildWnd* OpenFrame(CDocument* document, bool visible = true);
  // Opens a file (or, with an empty path, a new document) in a new frame; null on failure.
  virtual CDocument* OpenDocumentFile(const QString& path, bool visible = true);

  const std::vector<std::unique_ptr<CDocument>>& Documents() const { return documents_; }
  // Takes the document out of the list and deletes it (once it has answered, when it is
  // being asked whether it may close: CDocument::AskSaveModified).
  void RemoveDocument(CDocument* document);
  void CloseAllDocuments();

 private:
  uint32_t resourceId_;
  QString docString_;
  DocumentFactory newDocument_;
  FrameFactory newFrame_;
  ViewFactory newView_;
  std::vector<std::unique_ptr<CDocument>> documents_;
  int untitled_ = 0;
};

}  // namespace fw
