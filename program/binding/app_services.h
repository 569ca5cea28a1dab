// What the layers below the application object ask of it, and what the layers above them
// give it before it starts. The application object registers itself while it lives;
// without one (a lower layer on its own, as its tests run it) nobody answers, and each
// caller takes its neutral answer.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CUserSession;
namespace fw {
class CDocTemplate;
class CDocument;
class CIdleTracker;
class CView;
}  // namespace fw
namespace plat {
class Module;
class NamedMutex;
}  // namespace plat

class CAppServices {
 public:
  virtual ~CAppServices() = default;

  // The user.
  // Has a user been logged on by the program (not only by the library's own rules)?
  virtual bool IsUserActive() const = 0;
  // Logs the user off after the idle time, as the idle timer does.
  virtual void AutoLogOff() = 0;
  // The logged-on user, the user policy and the audit log.
  virtual CUserSession& UserSession() = 0;
  // What the library answered about the logon (bits 0 and 1 ask for the logon dialog).
  virtual uint32_t LogonRequest() const = 0;
  // The watch on the user's input for the idle limit; null while none runs.
  virtual fw::CIdleTracker* IdleTracker() const = 0;

  // Documents and the main window (the window itself is fw::CWinApp's m_pMainWnd).
  // The template of a view type; null for any other type.
  virtual fw::CDocTemplate* GetDocTemplate(uint32_t viewType) const = 0;
  // Shows `text` in the message pane of the main window's status bar.
  virtual void SetStatusMessage(const QString& text) = 0;
  // The wait cursor around long work, nested.
  virtual void BeginBusy() = 0;
  virtual void EndBusy() = 0;

  // Locks shared by every window of the program.
  // The lock of the live loggers; null until start-up has made it.
  virtual plat::NamedMutex* LoggerLock() const = 0;
  // A lock named after the title and the first free number, owned by nobody else.
  virtual std::unique_ptr<plat::NamedMutex> CreateInstanceMutex() const = 0;

  // The program's libraries.
  // The folder the program loads its libraries from.
  virtual const std::string& ProgramFolder() const = 0;
  // The communications library; null until start-up has loaded it.
  virtual plat::Module* CommLibrary() const = 0;
  // "<program folder>/libVelmora<library id>.so" for a language.
  virtual std::string GetLanguageLibraryPath(uint16_t languageId) const = 0;
  // Loads the print language's library, falling back to the display module quietly.
  virtual int LoadPrintLanguageLibrary() = 0;

  // Commands the layers above the application handle (the task wizards' commands),
  // added before start-up.
  virtual void AddCommand(int id, std::function<void()> handler) = 0;
};

// The registered application, or null.
CAppServices* GetAppServices();
// A lock of its own for one object (a selection, a pane): the application's numbered
// lock, or, while no application runs, one with a name of ours that nobody else holds.
std::unique_ptr<plat::NamedMutex> MakeInstanceLock();
// Registers `services` (null: none); the caller keeps it alive while registered.
void SetAppServices(CAppServices* services);

// What the document layers give the application: the document every template makes, the
// first view of a view type, the opening of a data file (whatever way it comes: command
// line, File Open, a drop, the recent files, a second start), and what happens to the
// live loggers when the main window goes. Set before start-up; without them no document
// can be opened.
struct CDocumentClasses {
  std::function<std::unique_ptr<fw::CDocument>()> newDocument;
  std::function<fw::CView*(uint32_t viewType)> newView;
  std::function<fw::CDocument*(const QString& path)> openFile;
  std::function<void()> mainWindowGone;
};
void SetDocumentClasses(CDocumentClasses classes);
const CDocumentClasses& GetDocumentClasses();

// The option sheet, which the options layer gives the application; set before the
// application object is made, which then opens it for Options. Without it Options is
// disabled.
void SetOptionsSheet(std::function<void()> show);
const std::function<void()>& GetOptionsSheet();
