// The application object: the start-up sequence (settings, language libraries, the
// communications library, document templates, main window, command line), the objects it
// owns for the whole run, and the orderly end.
#pragma once

#include <QPointer>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "program/binding/app_services.h"
#include "program/binding/user_session.h"
#include "program/framework/help_window.h"
#include "program/framework/win_app.h"

class QTimer;
namespace fw {
class CDocTemplate;
class CMDIChildWnd;
class CIdleTracker;
class CDocument;
class CView;
}
namespace plat {
class Module;
class NamedMutex;
}
class CAppSettings;
class CInstanceChannel;
class CMainFrame;
class CResourceModule;
class CSplashWnd;
class QUrl;
struct DISTRIBUTOR_INFO;

// The program's own version, "major.minor.build".
const char* ProgramVersionText();

class CBrenicApp : public fw::CWinApp, public CAppServices {
 public:
  // The document templates: resource id and view type, in the order they are made.
  struct TemplateInfo {
    uint32_t resourceId;
    uint32_t viewType;
  };
  static const TemplateInfo kTemplates[8];

  // The document classes and the option sheet the layers above give the application
  // (binding/app_services.h), under the application's own names.
  using DocumentClasses = CDocumentClasses;
  static void SetDocumentClasses(DocumentClasses classes) { ::SetDocumentClasses(std::move(classes)); }
  static const DocumentClasses& GetDocumentClasses() { return ::GetDocumentClasses(); }
  static void SetOptionsSheet(std::function<void()> show) { ::SetOptionsSheet(std::move(show)); }
  static bool HasOptionsSheet() { return static_cast<bool>(::GetOptionsSheet()); }
  // Options (command 819): the option sheet, modal.
  void ShowOptionsSheet();

  CBrenicApp();
  ~CBrenicApp() override;

  bool InitInstance() override;
  int ExitInstance() override;

  // The folder the program loads its libraries from: its own, unless a test chose another.
  const std::string& ProgramFolder() const override { return programFolder_; }
  void SetProgramFolder(const std::string& folder) { programFolder_ = folder; }
  // Files named on the command line, opened at the end of start-up.
  QStringList m_commandLineFiles;
  // File Open (command 57601): asks for data files and opens each. The question is asked
  // by m_promptOpenFiles (a file dialog unless replaced).
  void OnFileOpen();
  std::function<QStringList()> m_promptOpenFiles;

  // A command the layers above the shell handle (the task wizards' commands); set before
  // start-up.
  void AddCommand(int id, std::function<void()> handler) override;

  // The program file's full path.
  std::string GetModuleLongPath() const;
  // The distributor file beside the program: its path without extension and ".dci".
  std::string GetDistributorInfoPath() const;
  // The distributor's contact data (the file's, or the string table's defaults).
  const DISTRIBUTOR_INFO* DistributorInfo() const { return distributor_.get(); }
  // The six default texts from the display language; nonzero when the firm is named.
  int LoadDistributorDefaults(DISTRIBUTOR_INFO* record) const;
  // The file a module name stands for beside the program ("VMAPI32A.DLL" ->
  // "<program folder>/libVMAPI32A.so"): what the messages name.
  std::string ModulePath(const std::string& moduleName) const;
  // "<program folder>/libVelmora<library id>.so" for a language.
  std::string GetLanguageLibraryPath(uint16_t languageId) const override;
  // Loads the display language's library; true when a library (not the program itself)
  // is now the display module.
  bool LoadLanguageLibrary(bool report);
  // Loads the print language's library, falling back to the display module (and the
  // display language) quietly. Returns 1.
  int LoadPrintLanguageLibrary() override;
  // Loads a library from the program folder (a plain module name) or an absolute path
  // and checks its version: exactly, or at least, the given one; -1 parts are not
  // compared. With `report` a failure is shown to the user.
  std::unique_ptr<plat::Module> LoadCheckedLibrary(const std::string& file, int32_t major,
                                                   int32_t minor, int32_t build, int32_t platform,
                                                   bool exact, bool report);
  // Each of " * / : < > ? \ | becomes '-'.
  static std::string SanitizeTitle(std::string title);
  // A lock named after the title and the first free number, owned by nobody else.
  std::unique_ptr<plat::NamedMutex> CreateInstanceMutex() const override;
  // What start-up shows last: the tip of the day, the port message, the first run's
  // product question.
  void OnTipOfDay();
  void ShowCommPortMessage();
  void ShowProductSupport();
  // Shows (or closes) the window shown while the program starts.
  void ShowSplash(bool show);
  CSplashWnd* Splash() const;

  // The web: the addresses derived from the distributor's web address at start-up, the
  // home page (command 852) and the check for a newer version (command 851).
  void BuildUpdateUrls();
  const std::string& HomeHost() const { return homeHost_; }
  const std::string& HomeAddress() const { return homeAddress_; }
  const std::string& VersionAddress() const { return versionAddress_; }
  void SetVersionAddress(const std::string& address) { versionAddress_ = address; }
  void OnVisitHomePage();
  // Opens a web page in the browser after checking that the home site's name resolves;
  // only http and https addresses are opened. False when nothing was opened.
  bool OpenWebPage(const std::string& address);
  void OnCheckForNewVersion();
  // Opens an address in the user's browser (QDesktopServices unless replaced); false
  // when no browser took it.
  std::function<bool(const QUrl&)> m_openUrl;
  // Whether a host name resolves (a name lookup unless replaced).
  std::function<bool(const QString&)> m_hostResolves;
  bool SocketsReady() const { return socketsReady_; }

  // The commands of the application object, and their enabling.
  void OnAppAbout();
  void OnLogOn();
  void OnLogOff();
  void OnChangeDetails();
  // F1: the help of the window that has the focus (its topic, else the contents).
  void OnHelp();
  // The help of the display language at topic `context` (0: its contents) in the help
  // window; string 108 when the language has no help.
  void WinHelp(uint32_t context) override;
  // The help window while one is open; null otherwise.
  fw::CHelpWindow* HelpWindow() const { return helpWindow_.data(); }
  // The user may work: a user is logged on, or the user policy does not ask for one.
  bool LogonAllowed() const;

  // The wait cursor, nested.
  void BeginBusy() override;
  void EndBusy() override;
  // A data file opens through the document layer's opening (the settings' default view);
  // the framework's choice of template without it.
  fw::CDocument* OpenDocumentFile(const QString& path) override;
  // A further window of an open document with the template of a view type.
  fw::CMDIChildWnd* OpenDocView(fw::CDocument* document, uint32_t viewType);

  // The second start's files: they open once start-up has finished.
  void OnFilesFromSecondStart(const QStringList& files);
  // Hands the files to the program that already runs for this user's settings; true
  // when it took them (this start then ends).
  static bool HandOverToRunningProgram(const QStringList& files);
  // What the machine offers the settings, for tests: called on the settings object
  // right after it is made.
  std::function<void(CAppSettings&)> m_configureSettings;

  // Refreshes the main window's title.
  void CheckUserDatabase();
  // Refreshes the main window's title at start-up; always true.
  bool EnableUserDatabase();
  // Binds the user session to the communications library and, when the user database
  // asks for it, runs the logon. 0 (start-up ends) when the database cannot be used
  // (the user is told why) or the logon that the user policy requires was not made.
  int ConnectUserDatabase();
  // Runs the logon dialog (and the password change a logon may make due); true when a
  // user is logged on afterwards. Only when nobody is logged on and a database is
  // configured.
  bool LogOn();
  // Logs the user off when one is logged on and the user policy has an idle limit.
  void AutoLogOff() override;
  bool IsUserActive() const override { return m_bUserActive != 0; }
  // Once the user has given no input (keys, mouse) for the policy's idle minutes: with no
  // modal window, or a property sheet on top, the user is logged off at once; a plain
  // modal dialog (a wizard half way through its work among them) only loses the
  // user-active mark, and its next step logs the user off (AutoLogOff). Runs every
  // kIdleCheckMs while such a user is logged on, in any event loop.
  void CheckIdleLogoff();
  static constexpr int kIdleCheckMs = 1000;
  // The template of a view type; null for any other type.
  fw::CDocTemplate* GetDocTemplate(uint32_t viewType) const override;

  CAppSettings* Settings() const { return settings_.get(); }
  CMainFrame* MainFrame() const;
  // The message pane of the main frame's status bar (nothing without a main frame).
  void SetStatusMessage(const QString& text) override;
  plat::Module* CommLibrary() const override { return library_.get(); }
  CResourceModule* DisplayModule() const { return display_; }
  CResourceModule* PrintModule() const { return print_; }
  const std::string& TipFile() const { return tipFile_; }
  const std::string& HelpFile() const { return helpFile_; }
  bool SettingsLoaded() const { return settingsLoaded_; }
  bool StartupFinished() const { return startupFinished_; }
  plat::NamedMutex* LoggerLock() const override { return loggerLock_.get(); }

  uint8_t m_bNewLibrary = 0;
  // 1 after a completed logon; 0 once the idle limit ran out.
  uint32_t m_bUserActive = 0;
  CUserSession& UserSession() override { return session_; }
  const CUserSession& UserSession() const { return session_; }
  // What the library answered about the logon (bits 0 and 1 ask for the logon dialog).
  uint32_t LogonRequest() const override { return logonRequest_; }
  fw::CIdleTracker* IdleTracker() const override { return idle_.get(); }

 protected:
  // The recent-file list lives in the settings.
  QStringList ReadRecentFiles(unsigned count) override;
  void WriteRecentFiles(const QStringList& files, unsigned count) override;

 private:
  void SetDisplay(std::unique_ptr<CResourceModule> module);
  // A start-up failure: the splash goes, the text is written to standard error and shown
  // with the stop icon.
  void ShowStop(const std::string& text);
  void InstallCommands();
  void OpenPendingFiles();
  // Why the user database cannot be used, for a result of CUserSession::Bind.
  std::string UserDatabaseMessage(int32_t result) const;
  // Starts watching the user's input for the idle limit (when the policy has one).
  void StartIdleWatch();
  void StopIdleWatch();

  std::string programFolder_;
  std::string initialName_;
  std::unique_ptr<CAppSettings> settings_;
  std::unique_ptr<plat::Module> library_;
  std::unique_ptr<CResourceModule> displayOwned_;
  std::unique_ptr<CResourceModule> printOwned_;
  CResourceModule* display_;
  CResourceModule* print_;
  std::string tipFile_;
  std::string helpFile_;
  std::shared_ptr<const fw::CHelpFile> help_;
  QPointer<fw::CHelpWindow> helpWindow_;
  std::unique_ptr<plat::NamedMutex> loggerLock_;
  bool settingsLoaded_ = false;
  bool startupFinished_ = false;
  CUserSession session_;
  uint32_t logonRequest_ = 0;
  std::unique_ptr<fw::CIdleTracker> idle_;
  std::unique_ptr<QTimer> idleTimer_;
  std::unique_ptr<DISTRIBUTOR_INFO> distributor_;
  QPointer<CSplashWnd> splash_;
  std::string homeHost_;
  std::string homeAddress_;
  std::string versionAddress_;
  bool socketsReady_ = false;
  bool downloadProbe_ = false;
  uint16_t busy_ = 0;
  std::unique_ptr<CInstanceChannel> channel_;
  QStringList pendingFiles_;
};

// The application object; null when none exists.
CBrenicApp* GetBrenicApp();
// "Ombrelo": the company word of the program's registry key.
const char* GetRegistryCompanyName();
