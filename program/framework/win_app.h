// The application object's base: the start and end of a run, the document templates,
// the recent-file list and the main window. It is not the QApplication: the program
// makes one of each, the QApplication first.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "program/framework/cmd_target.h"

namespace fw {

class CDocTemplate;
class CDocument;
class CMDIFrameWnd;
class CRecentFileList;

enum class ShowCommand { Hide, Normal, Maximized };

class CWinApp : public CCmdTarget {
 public:
  CWinApp();
  ~CWinApp() override;
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  // False ends the program before the message loop.
  virtual bool InitInstance() { return true; }
  // After the message loop (or a failed start); returns the exit code.
  virtual int ExitInstance();
  // InitInstance, the message loop, ExitInstance.
  int Run();

  // Shows the help topic `context` (0: the contents); the base has no help.
  virtual void WinHelp(uint32_t /*context*/) {}

  // The name the program shows (message boxes, the main window).
  QString m_appName;
  CMDIFrameWnd* m_pMainWnd = nullptr;
  ShowCommand m_nCmdShow = ShowCommand::Normal;

  // Puts the settings below "Software\<company>\Velmora".
  void SetRegistryKey(const std::string& company);

  void AddDocTemplate(std::unique_ptr<CDocTemplate> docTemplate);
  const std::vector<std::unique_ptr<CDocTemplate>>& DocTemplates() const { return templates_; }
  // Opens a file with the template that fits it best; null when it cannot be opened.
  virtual CDocument* OpenDocumentFile(const QString& path);
  // The open document of a file, brought to the front (its first frame, then the main
  // window); null when no template has it open.
  CDocument* ActivateOpenDocument(const QString& path);
  // Offers every modified document for saving, each once: also one that opens while
  // another is asked, none that closes before its turn. False when the user refused.
  bool SaveAllModified();
  void CloseAllDocuments();

  // The recent-file list of `count` entries (0: none kept), filled from where the
  // application keeps it (ReadRecentFiles); ExitInstance hands it back (WriteRecentFiles).
  void LoadStdProfileSettings(unsigned count);
  CRecentFileList* RecentFiles() const { return recentFiles_.get(); }
  void AddToRecentFileList(const QString& path);
  // Opens entry `index` of the recent-file list; a file that fails to open leaves it.
  bool OpenRecentFile(int index);

 protected:
  // Where the recent-file list is kept between runs; the base keeps it nowhere.
  virtual QStringList ReadRecentFiles(unsigned /*count*/) { return {}; }
  virtual void WriteRecentFiles(const QStringList& /*files*/, unsigned /*count*/) {}

  std::unique_ptr<CRecentFileList> recentFiles_;

 private:
  std::vector<std::unique_ptr<CDocTemplate>> templates_;
};

// The one application object; null when none exists.
CWinApp* AfxGetApp();

}  // namespace fw
