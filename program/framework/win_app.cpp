#include "program/framework/win_app.h"

#include <QApplication>
#include <QFileInfo>

#include <set>

#include "program/framework/doc_template.h"
#include "program/framework/document.h"
#include "program/framework/frame_wnd.h"
#include "program/framework/profile.h"
#include "program/framework/recent_file_list.h"
#include "program/framework/termination.h"
#include "program/framework/view.h"

namespace fw {

namespace {
CWinApp* g_app = nullptr;
}

CWinApp* AfxGetApp() { return g_app; }

CWinApp::CWinApp() { g_app = this; }

CWinApp::~CWinApp() {
  templates_.clear();
  if (g_app == this) g_app = nullptr;
}

int CWinApp::ExitInstance() {
  if (recentFiles_) WriteRecentFiles(recentFiles_->Files(), recentFiles_->MaxSize());
  return 0;
}

int CWinApp::Run() {
  if (!InitInstance()) {
    ExitInstance();
    // A start cut short by a request to end is no failure.
    return TerminationRequested() ? 0 : 1;
  }
  // A request that came while start-up ran ends the run now that its loop runs.
  if (TerminationRequested()) ContinueTermination();
  int code = qApp != nullptr ? QApplication::exec() : 0;
  int exitCode = ExitInstance();
  return code != 0 ? code : exitCode;
}

void CWinApp::SetRegistryKey(const std::string& company) { SetProfileCompanyName(company); }

void CWinApp::AddDocTemplate(std::unique_ptr<CDocTemplate> docTemplate) {
  if (docTemplate) templates_.push_back(std::move(docTemplate));
}

CDocument* CWinApp::OpenDocumentFile(const QString& path) {
  if (CDocument* open = ActivateOpenDocument(path)) return open;
  CDocTemplate* best = nullptr;
  CDocTemplate::Confidence bestMatch = CDocTemplate::noAttempt;
  for (const auto& t : templates_) {
    CDocument* open = nullptr;
    CDocTemplate::Confidence match = t->MatchDocType(path, open);
    if (match > bestMatch) {
      bestMatch = match;
      best = t.get();
    }
  }
  return best != nullptr ? best->OpenDocumentFile(path) : nullptr;
}

CDocument* CWinApp::ActivateOpenDocument(const QString& path) {
  for (const auto& t : templates_) {
    CDocument* open = nullptr;
    if (t->MatchDocType(path, open) != CDocTemplate::yesAlreadyOpen || open == nullptr) continue;
    if (!open->Views().empty()) {
      if (CMDIChildWnd* frame = open->Views().front()->GetParentFrame()) frame->ActivateFrame();
    }
    if (m_pMainWnd != nullptr) {
      m_pMainWnd->raise();
      m_pMainWnd->activateWindow();
    }
    return open;
  }
  return nullptr;
}

bool CWinApp::SaveAllModified() {
  // A question may run an event loop (a message box, Save As, a save that pumps the
  // events) in which documents open and close: the documents are looked up afresh after
  // each answer, and every one that is open then and was not asked yet is asked.
  std::set<uint64_t> asked;
  for (;;) {
    CDocument* next = nullptr;
    for (const auto& t : templates_) {
      for (const auto& doc : t->Documents()) {
        if (!asked.contains(doc->Serial())) {
          next = doc.get();
          break;
        }
      }
      if (next != nullptr) break;
    }
    if (next == nullptr) return true;
    asked.insert(next->Serial());
    if (!next->AskSaveModified()) return false;
  }
}

void CWinApp::CloseAllDocuments() {
  for (const auto& t : templates_) t->CloseAllDocuments();
}

void CWinApp::LoadStdProfileSettings(unsigned count) {
  recentFiles_.reset();
  if (count == 0) return;
  recentFiles_ = std::make_unique<CRecentFileList>(count);
  recentFiles_->Assign(ReadRecentFiles(count));
}

void CWinApp::AddToRecentFileList(const QString& path) {
  if (recentFiles_) recentFiles_->Add(path);
}

bool CWinApp::OpenRecentFile(int index) {
  if (!recentFiles_ || index < 0 || index >= recentFiles_->Size()) return false;
  QString path = recentFiles_->At(index);
  if (OpenDocumentFile(path) != nullptr) return true;
  recentFiles_->Remove(index);
  return false;
}

}  // namespace fw
