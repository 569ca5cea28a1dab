/*
 * Builds documents with their frames and views, and owns the documents in a list. OpenDocumentFile
 * makes the document, then the frame, then fills the document, and only then calls
 * InitialUpdateFrame, so the views' first update finds the content in place. When a step fails,
 * what was already made is taken down again. OpenFrame adds a further frame to a document that is
 * already open.
 */
#include "program/framework/doc_template.h"

#include "program/framework/context_help.h"

#include <QFileInfo>
#include <QStringList>

#include "program/framework/document.h"
#include "program/framework/frame_wnd.h"
#include "program/framework/view.h"
#include "program/framework/win_app.h"

namespace fw {

CDocTemplate::CDocTemplate(uint32_t resourceId, const QString& docString,
                           DocumentFactory newDocument, FrameFactory newFrame, ViewFactory newView)
    : resourceId_(resourceId),
      docString_(docString),
      newDocument_(std::move(newDocument)),
      newFrame_(std::move(newFrame)),
      newView_(std::move(newView)) {}

CDocTemplate::~CDocTemplate() = default;

bool CDocTemplate::GetDocString(QString& out, DocStringIndex index) const {
  QStringList fields = docString_.split('\n');
  // A string with fewer fields gives an empty text for those it lacks.
  out = index < fields.size() ? fields[index] : QString();
  return !out.isEmpty();
}

CDocTemplate::Confidence CDocTemplate::MatchDocType(const QString& path, CDocument*& match) const {
  match = nullptr;
  QString full = QFileInfo(path).absoluteFilePath();
  for (const auto& doc : documents_) {
    if (!doc->GetPathName().isEmpty() && doc->GetPathName() == full) {
      match = doc.get();
      return yesAlreadyOpen;
    }
  }
  QString ext;
  // With ".abc" as filterExt, "X.ABC" counts as native. Other paths, and every path when the
  // template has no extension, count as foreign.
  if (GetDocString(ext, filterExt) && path.endsWith(ext, Qt::CaseInsensitive)) return yesAttemptNative;
  return yesAttemptForeign;
}

CDocument* CDocTemplate::CreateNewDocument() {
  if (!newDocument_) return nullptr;
  std::unique_ptr<CDocument> doc = newDocument_();
  if (!doc) return nullptr;
  doc->template_ = this;
  documents_.push_back(std::move(doc));
  // The vector may move its unique_ptrs as it grows, but not the documents, so this pointer holds
  // until the document is deleted.
  return documents_.back().get();
}

CMDIChildWnd* CDocTemplate::CreateNewFrame(CDocument* document, CMDIChildWnd* /*other*/) {
  // A view factory is required, while an empty frame factory falls back to a plain CMDIChildWnd.
  if (!newView_ || AfxGetApp() == nullptr || AfxGetApp()->m_pMainWnd == nullptr) return nullptr;
  CMDIChildWnd* frame = newFrame_ ? newFrame_() : new CMDIChildWnd();
  if (frame == nullptr) return nullptr;
  CCreateContext context{document, this, newView_};
  if (!frame->LoadFrame(resourceId_, AfxGetApp()->m_pMainWnd, context)) {
    delete frame;
    return nullptr;
  }
  // The help of a view is its template's topic.
  SetHelpId(frame, resourceId_);
  return frame;
}

void CDocTemplate::InitialUpdateFrame(CMDIChildWnd* frame, CDocument* document, bool visible) {
  if (frame == nullptr) return;
  if (document != nullptr) {
    for (CView* view : document->Views()) {
      // Views in the document's other frames have already had their first update and must not get
      // it again when OpenFrame adds a frame.
      if (view->GetParentFrame() == frame) view->OnInitialUpdate();
    }
  }
  frame->OnUpdateFrameTitle();
  // The document's other frames are numbered anew with this one.
  if (document != nullptr) document->UpdateFrameCounts();
  if (visible) frame->ActivateFrame();
}

CMDIChildWnd* CDocTemplate::OpenFrame(CDocument* document, bool visible) {
  if (document == nullptr) return nullptr;
  CMDIFrameWnd* main = AfxGetApp() != nullptr ? AfxGetApp()->m_pMainWnd : nullptr;
  CMDIChildWnd* frame = CreateNewFrame(document, main != nullptr ? main->MDIGetActive() : nullptr);
  InitialUpdateFrame(frame, document, visible);
  return frame;
}

CDocument* CDocTemplate::OpenDocumentFile(const QString& path, bool visible) {
  CDocument* doc = CreateNewDocument();
  if (doc == nullptr) return nullptr;
  CMDIChildWnd* frame = CreateNewFrame(doc, nullptr);
  if (frame == nullptr) {
    RemoveDocument(doc);
    return nullptr;
  }
  if (path.isEmpty()) {
    QString name;
    if (!GetDocString(name, docName)) name = QStringLiteral("Untitled");
    // The number is used up before OnNewDocument can refuse: after a refused Untitled2 the next
    // one is Untitled3.
    doc->SetTitle(name + QString::number(++untitled_));
    if (!doc->OnNewDocument()) {
      frame->DestroyFrame();
      RemoveDocument(doc);
      return nullptr;
    }
  } else {
    if (!doc->OnOpenDocument(path)) {
      // The frame goes first, because its views were built on this document.
      frame->DestroyFrame();
      RemoveDocument(doc);
      return nullptr;
    }
    doc->SetPathName(path);
  }
  InitialUpdateFrame(frame, doc, visible);
  return doc;
}

void CDocTemplate::RemoveDocument(CDocument* document) {
  for (auto it = documents_.begin(); it != documents_.end(); ++it) {
    if (it->get() == document) {
      // Ownership leaves the list before the entry is erased, so the list no longer holds the
      // document when its destructor runs. The erase invalidates the iterator, hence the return
      // straight after.
      std::unique_ptr<CDocument> doomed = std::move(*it);
      documents_.erase(it);
      // A document that is being asked whether it may close goes once it has answered.
      if (doomed->questions_ > 0) doomed.release()->leftOver_ = true;
      return;
    }
  }
}

// Works from the newest document back. OnCloseDocument has to take its document out of the list,
// since the loop ends only when the list is empty.
void CDocTemplate::CloseAllDocuments() {
  while (!documents_.empty()) documents_.back()->OnCloseDocument();
}

}  // namespace fw
