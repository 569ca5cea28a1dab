#include "program/framework/document.h"

#include <QFileInfo>

#include <algorithm>

#include "program/framework/doc_template.h"
#include "program/framework/frame_wnd.h"
#include "program/framework/view.h"
#include "program/framework/win_app.h"

namespace fw {

namespace {
uint64_t g_lastSerial = 0;
}

CDocument::CDocument() : serial_(++g_lastSerial) {}

CDocument::~CDocument() {
  // Views outlive their document only while their frames are being torn down.
  for (CView* view : views_) view->document_ = nullptr;
}

void CDocument::SetTitle(const QString& title) {
  title_ = title;
  UpdateFrameCounts();
}

std::vector<CMDIChildWnd*> CDocument::Frames() const {
  std::vector<CMDIChildWnd*> frames;
  for (CView* view : views_) {
    CMDIChildWnd* frame = view->GetParentFrame();
    if (frame != nullptr && std::find(frames.begin(), frames.end(), frame) == frames.end()) frames.push_back(frame);
  }
  return frames;
}

void CDocument::UpdateFrameCounts() {
  for (CMDIChildWnd* frame : Frames()) frame->OnUpdateFrameTitle();
}

void CDocument::SetPathName(const QString& path, bool addToRecent) {
  pathName_ = QFileInfo(path).absoluteFilePath();
  SetTitle(QFileInfo(path).fileName());
  if (addToRecent && AfxGetApp() != nullptr) AfxGetApp()->AddToRecentFileList(pathName_);
}

void CDocument::AddView(CView* view) {
  if (view == nullptr || std::find(views_.begin(), views_.end(), view) != views_.end()) return;
  views_.push_back(view);
  view->document_ = this;
}

void CDocument::RemoveView(CView* view) {
  auto it = std::find(views_.begin(), views_.end(), view);
  if (it == views_.end()) return;
  views_.erase(it);
  view->document_ = nullptr;
  // A view without its document is no active view: whoever follows the active view lets
  // go of the document before it may go.
  if (view->activeIn_ != nullptr) view->activeIn_->ForgetView(view);
  UpdateFrameCounts();
}

void CDocument::UpdateAllViews(CView* sender, long hint) {
  for (CView* view : views_) {
    if (view != sender) view->OnUpdate(sender, hint);
  }
}

bool CDocument::OnNewDocument() {
  modified_ = false;
  pathName_.clear();
  return true;
}

bool CDocument::OnOpenDocument(const QString& /*path*/) {
  modified_ = false;
  return true;
}

bool CDocument::SaveModified() { return true; }

bool CDocument::AskSaveModified(bool* stillOpen) {
  ++questions_;
  const bool agreed = SaveModified();
  const bool closed = leftOver_;
  if (stillOpen != nullptr) *stillOpen = !closed;
  if (--questions_ == 0 && closed) delete this;
  return agreed;
}

bool CDocument::CanCloseFrame(CMDIChildWnd* frame) {
  // Another frame still shows this document: closing this one loses nothing.
  for (CView* view : views_) {
    CMDIChildWnd* other = view->GetParentFrame();
    if (other != nullptr && other != frame) return true;
  }
  return AskSaveModified();
}

void CDocument::OnCloseDocument() {
  if (closing_) return;
  closing_ = true;
  // Each frame's close removes its views: the frames are listed first.
  for (CMDIChildWnd* frame : Frames()) frame->DestroyFrame();
  // The frame that remains active hands its view on before the document goes.
  if (CWinApp* app = AfxGetApp(); app != nullptr && app->m_pMainWnd != nullptr) app->m_pMainWnd->SyncActiveView();
  if (template_ != nullptr) {
    template_->RemoveDocument(this);  // deletes this
    return;
  }
  closing_ = false;
}

}  // namespace fw
