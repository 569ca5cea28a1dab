/*
 * Starts and ends the program and ties its parts together: language modules, settings, the
 * communications library, the user session and the main window. InitInstance brings these up in a
 * fixed order, since later steps need the texts, settings and library calls that earlier ones
 * provide, and a step that fails returns false. Library files pass through LoadCheckedLibrary,
 * which compares versions before handing a module over. The display and print modules are plain
 * pointers that may share one object, so SetDisplay governs who owns it. After a logon a timer
 * watches for idle time and logs the user off. ExitInstance releases the libraries, while the
 * destructor saves the settings.
 */
#include "program/shell/brenic_app.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QStatusBar>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/module.h"
#include "platform/named_mutex.h"
#include "program/framework/frame_wnd.h"
#include "program/framework/doc_template.h"
#include "program/framework/idle_tracker.h"
#include "program/framework/property_sheet.h"
#include "program/framework/context_help.h"
#include "program/framework/message_box.h"
#include "program/framework/termination.h"
#include "program/binding/app_settings.h"
#include "program/shell/child_frame.h"
#include "program/controls/command_ids.h"
#include "program/shell/distributor_info.h"
#include "program/shell/instance_channel.h"
#include "program/binding/language_table.h"
#include "program/binding/library_api.h"
#include "program/controls/logon_dialogs.h"
#include "program/shell/main_frame.h"
#include "program/shell/program_icon.h"
#include "program/binding/resource_module.h"
#include "program/shell/splash_wnd.h"

// Two steps are needed because # does not expand its argument: the outer macro expands a version
// macro to its number first, and the inner one turns that number into text. With one step the text
// would be the macro's name.
#define VELMORA_STR2(x) #x
#define VELMORA_STR(x) VELMORA_STR2(x)

namespace {

CBrenicApp* g_brenicApp = nullptr;

constexpr char kCommLibrary[] = "VMAPI32A.DLL";
constexpr char kProgramFile[] = "velmora";
constexpr uint32_t kMainFrameStyle = 0xCF0000 | fw::FWS_ADDTOTITLE;
// Marks a version part that is not asked for: LoadCheckedLibrary skips it, and VersionText prints
// it as 0 where a later part needs its place held.
constexpr int32_t kAny = -1;
// A help file shorter than this is taken for a damaged one; a tips file needs a line.
constexpr std::uintmax_t kMinHelpFileSize = 30000;
constexpr std::uintmax_t kMinTipFileSize = 8;

constexpr int kProgramMajor = VELMORA_VERSION_MAJOR;
constexpr int kProgramMinor = VELMORA_VERSION_MINOR;
constexpr int kProgramBuild = VELMORA_VERSION_BUILD;

// The same library file name with another extension ("libVelmora0409.hlp").
std::string Sibling(const std::string& libraryPath, const char* extension) {
  return std::filesystem::path(libraryPath).replace_extension(extension).string();
}

// A missing or unreadable file sets ec and counts as too small, so no exception leaves this
// function.
bool FileAtLeast(const std::string& path, std::uintmax_t size) {
  std::error_code ec;
  std::uintmax_t actual = std::filesystem::file_size(path, ec);
  return !ec && actual >= size;
}

std::string VersionText(int32_t major, int32_t minor, int32_t build, int32_t platform) {
  QString separator = QLocale::system().decimalPoint();
  std::string sep = separator.isEmpty() ? std::string(".") : separator.toStdString();
  auto part = [](int32_t v) { return v == kAny ? std::string("0") : std::to_string(v); };
  std::string text = part(major) + sep + part(minor);
  if (build != kAny || platform != kAny) text += sep + part(build);
  if (platform != kAny) text += sep + part(platform);
  return text;
}

}  // namespace

// The literals are joined at compile time, so the pointer stays valid for the whole run and must
// not be freed.
const char* ProgramVersionText() {
  return VELMORA_STR(VELMORA_VERSION_MAJOR) "." VELMORA_STR(VELMORA_VERSION_MINOR) "." VELMORA_STR(
      VELMORA_VERSION_BUILD);
}

const char* GetRegistryCompanyName() { return "Ombrelo"; }

CBrenicApp* GetBrenicApp() { return g_brenicApp; }

void CBrenicApp::AddCommand(int id, std::function<void()> handler) { OnCommand(id, std::move(handler)); }

void CBrenicApp::ShowOptionsSheet() {
  if (const auto& show = ::GetOptionsSheet()) show();
}


// Row order matters: InitInstance adds the templates in this order, and GetDocTemplate pairs row i
// with DocTemplates()[i]. The text of the first row also serves templates that have none of their
// own.
const CBrenicApp::TemplateInfo CBrenicApp::kTemplates[8] = {
    {112, 0x101}, {113, 0x102}, {114, 0x201}, {115, 0x202},
    {117, 0x800}, {118, 0x801}, {120, 0x803}, {119, 0x802},
};

CBrenicApp::CBrenicApp()
    : programFolder_(plat::ExecutableFolder()),
      display_(CResourceModule::Program()),
      print_(CResourceModule::Program()) {
  g_brenicApp = this;
  SetAppServices(this);
  m_appName = QString::fromLatin1(kProgramFile);
  InstallCommands();
  // The file prompt is held as a function object, and OnFileOpen does nothing when it is empty.
  // The texts and the folder are looked up at each call, so a language or setting loaded after
  // construction takes effect.
  m_promptOpenFiles = [this] {
    // The data files the library reads, then every file.
    QString patterns = QStringLiteral("*.lcf *.cvf *.dat");
    // Adds " *.0*" to " *.9*", so that a name such as "run.001" passes the first filter.
    for (char digit = '0'; digit <= '9'; ++digit) patterns += QStringLiteral(" *.") + QLatin1Char(digit) + QLatin1Char('*');
    const QString data = DisplayText(214);
    const QString all = DisplayText(211);
    const QStringList filters = {(data.isEmpty() ? QString() : data + QLatin1Char(' ')) + QLatin1Char('(') + patterns + QLatin1Char(')'),
                                 (all.isEmpty() ? QString() : all + QLatin1Char(' ')) + QStringLiteral("(*)")};
    QString folder = settings_ ? QString::fromStdString(settings_->m_fileLocation) : QString();
    // A remembered folder that no longer exists is dropped, which leaves the starting place to the
    // dialog.
    if (!folder.isEmpty() && !QFileInfo(folder).isDir()) folder.clear();
    return QFileDialog::getOpenFileNames(m_pMainWnd, QString(), folder, filters.join(QStringLiteral(";;")));
  };
}

void CBrenicApp::OnFileOpen() {
  if (!m_promptOpenFiles) return;
  // A cancelled dialog gives an empty list, so nothing is opened.
  for (const QString& path : m_promptOpenFiles()) OpenDocumentFile(path);
}

CBrenicApp::~CBrenicApp() {
  ShowSplash(false);
  StopIdleWatch();
  // Saving waits on settingsLoaded_, which InitInstance sets after Load(). Without that test, a
  // start that failed earlier would write out settings that had not been read.
  if (settings_ && settingsLoaded_) settings_->Save();
  // The shared pointer is cleared before the object goes, so that nobody can reach freed settings
  // through it.
  SetAppSettings(nullptr);
  settings_.reset();
  loggerLock_.reset();
  SetDisplayModule(nullptr);
  SetPrintModule(nullptr);
  if (g_brenicApp == this) g_brenicApp = nullptr;
  if (GetAppServices() == this) SetAppServices(nullptr);
}

// Gives null before the main window exists and also when it is of another type, so callers have to
// test the result.
CMainFrame* CBrenicApp::MainFrame() const { return dynamic_cast<CMainFrame*>(m_pMainWnd); }

void CBrenicApp::SetStatusMessage(const QString& text) {
  CMainFrame* frame = MainFrame();
  if (frame == nullptr || frame->statusBar() == nullptr) return;
  // The pane is found by its object name, which must be the decimal text of the command id.
  // Without such a label the message is dropped.
  if (auto* pane = frame->statusBar()->findChild<QLabel*>(QString::number(cmd::kStrIdleMessage))) pane->setText(text);
}

// Swaps characters that file names on some systems forbid for '-', one for one, so the length
// stays the same: "A/B:C" becomes "A-B-C". Working byte by byte leaves UTF-8 text whole, since the
// bytes of its multi-byte characters are all above the ASCII range.
std::string CBrenicApp::SanitizeTitle(std::string title) {
  for (char& c : title) {
    switch (c) {
      case '"': case '*': case '/': case ':': case '<': case '>': case '?': case '\\': case '|':
        c = '-';
        break;
      default:
        break;
    }
  }
  return title;
}

std::string CBrenicApp::GetModuleLongPath() const {
  if (programFolder_.empty()) return {};
  return programFolder_ + "/" + kProgramFile;
}

std::string CBrenicApp::GetDistributorInfoPath() const {
  const std::string program = GetModuleLongPath();
  if (program.empty()) return {};
  return std::filesystem::path(program).replace_extension(".dci").string();
}

// Gives the path shown in messages. A full path is returned unchanged, and a name the platform
// layer cannot turn into a file name comes back as it was given.
std::string CBrenicApp::ModulePath(const std::string& moduleName) const {
  if (!moduleName.empty() && moduleName.front() == '/') return moduleName;
  const std::string file = plat::ModuleFileName(moduleName);
  return file.empty() ? moduleName : programFolder_ + "/" + file;
}

int CBrenicApp::LoadDistributorDefaults(DISTRIBUTOR_INFO* record) const { return ::LoadDistributorDefaults(record); }

std::string CBrenicApp::GetLanguageLibraryPath(uint16_t languageId) const {
  char name[32];
  // The id is padded to four hex digits, so 0x409 is written as "0409". The longest name takes 18
  // bytes with its end mark, well within the buffer.
  std::snprintf(name, sizeof name, "libVelmora%04hX.so", LibraryLanguageOf(languageId));
  return programFolder_ + "/" + name;
}

// The splash is taken down first so that it cannot lie over the box.
void CBrenicApp::ShowStop(const std::string& text) {
  ShowSplash(false);
  // Also for a start from a terminal or a desktop that shows no box of a failed start.
  std::fprintf(stderr, "%s: %s\n", kProgramFile, text.c_str());
  fw::ShowMessage(QString::fromStdString(text), fw::MsgIcon::Stop);
}

// Loads a library and hands it over if its version fits, else returns null with the module
// unloaded. Parts given as kAny are not compared. With exact set the other parts must match,
// otherwise they are a minimum. With report unset a failure is silent, which lets
// LoadLanguageLibrary try one language after another.
std::unique_ptr<plat::Module> CBrenicApp::LoadCheckedLibrary(const std::string& file, int32_t major,
                                                             int32_t minor, int32_t build,
                                                             int32_t platform, bool exact, bool report) {
  if (file.empty()) return nullptr;
  auto module = std::make_unique<plat::Module>();
  plat::ModuleStatus status =
      file.front() == '/' ? module->LoadFile(file) : module->Load(file, programFolder_);
  if (status != plat::ModuleStatus::kOk) {
    if (report) ShowStop(FormatString(LoadDisplayString(107).c_str(), ModulePath(file).c_str()));
    return nullptr;
  }

  // The communications library answers DllGetVersion; the language libraries carry the
  // suite's version record, made for the one platform we build for.
  bool known = false;
  int64_t have[4] = {0, 0, 0, 0};
  if (module->Symbol("DllGetVersion") != nullptr) {
    DLLVERSIONINFO info{};
    info.cbSize = sizeof info;
    if (CallDllGetVersion(module.get(), &info) == 0) {
      known = true;
      have[0] = info.dwMajorVersion;
      have[1] = info.dwMinorVersion;
      have[2] = info.dwBuildNumber;
      have[3] = info.dwPlatformID;
    }
  } else {
    plat::ModuleVersionRecord record{};
    if (module->ReadVersion(record)) {
      known = true;
      have[0] = record.fileVersion.major;
      have[1] = record.fileVersion.minor;
      have[2] = record.fileVersion.build;
      have[3] = 1;
    }
  }

  // The platform has to match whenever it is given, also when the other parts are just a minimum.
  bool accepted = known && (platform == kAny || have[3] == platform);
  if (accepted) {
    const int32_t asked[3] = {major, minor, build};
    if (exact) {
      for (int i = 0; i < 3; ++i) {
        if (asked[i] != kAny && have[i] != asked[i]) accepted = false;
      }
    } else {
      // Compares from the major part down, and the first part that differs decides. With 2.5 asked
      // for, 3.0 is accepted at the major part although its minor part is lower, while 2.4 is
      // refused at the minor part. If no part differs, the library stays accepted.
      for (int i = 0; i < 3; ++i) {
        if (asked[i] == kAny || have[i] == asked[i]) continue;
        accepted = have[i] > asked[i];
        break;
      }
    }
  }
  if (accepted) return module;

  module.reset();
  if (report) {
    std::string text = LoadDisplayString(exact ? 105 : 106);
    ShowStop(FormatString(text.c_str(), ModulePath(file).c_str(), m_appName.toStdString().c_str(),
                          VersionText(major, minor, build, platform).c_str()));
  }
  return nullptr;
}

// Takes ownership of the new display module; null means going back to the program's own module.
// Both shared pointers are set again at the end.
void CBrenicApp::SetDisplay(std::unique_ptr<CResourceModule> module) {
  // This sharing arises when LoadPrintLanguageLibrary falls back to the display module. Moving the
  // owning pointer leaves the object at its address, so print_ stays usable after displayOwned_ is
  // replaced below.
  if (print_ == displayOwned_.get() && displayOwned_) {
    // The print module leans on the display module being replaced: it keeps it.
    printOwned_ = std::move(displayOwned_);
    print_ = printOwned_.get();
  }
  displayOwned_ = std::move(module);
  display_ = displayOwned_ ? displayOwned_.get() : CResourceModule::Program();
  SetDisplayModule(display_);
  SetPrintModule(print_);
}

// Loads the library for the display language in the settings and makes it the source of texts. On
// failure the program's own module takes over, so that a message can still be built. The settings
// are left as they are; trying other languages is up to InitInstance.
bool CBrenicApp::LoadLanguageLibrary(bool report) {
  if (!settings_) return false;
  std::string path = GetLanguageLibraryPath(settings_->m_wDisplayLanguage);
  std::unique_ptr<plat::Module> library =
      LoadCheckedLibrary(path, kProgramMajor, kProgramMinor, kProgramBuild, kAny, true, report);
  if (!library) {
    SetDisplay(nullptr);
    return false;
  }
  SetDisplay(std::make_unique<CResourceModule>(std::move(*library)));

  // Help and tips live beside the library, named after it.
  std::string help = Sibling(path, ".hlp");
  // An empty path stands for a help file that is missing or too short; the tips file below is
  // treated the same way.
  helpFile_ = FileAtLeast(help, kMinHelpFileSize) ? help : std::string();
  std::string tips = Sibling(path, ".tod");
  tipFile_ = FileAtLeast(tips, kMinTipFileSize) ? tips : std::string();
  return !display_->IsProgram();
}

// Must run after the display library is loaded, because the fallback borrows display_ without
// owning it. The fallback also sets the print language to the display language, so the settings
// agree with the module in use. The result is 1 in either case.
int CBrenicApp::LoadPrintLanguageLibrary() {
  if (!settings_) return 1;
  std::string path = GetLanguageLibraryPath(settings_->m_wPrintLanguage);
  std::unique_ptr<plat::Module> library =
      LoadCheckedLibrary(path, kProgramMajor, kProgramMinor, kProgramBuild, kAny, true, false);
  if (library) {
    printOwned_ = std::make_unique<CResourceModule>(std::move(*library));
    print_ = printOwned_.get();
  } else {
    printOwned_.reset();
    print_ = display_;
    settings_->m_wPrintLanguage = settings_->m_wDisplayLanguage;
  }
  SetPrintModule(print_);
  return 1;
}

// Finds the lowest free number for this running copy: while one copy holds the name ending in 1,
// the next one gets 2. A mutex that already existed is released at the end of its pass. The loop
// ends with null when n wraps round to 0.
std::unique_ptr<plat::NamedMutex> CBrenicApp::CreateInstanceMutex() const {
  std::string title = m_appName.toStdString();
  for (uint32_t n = 1; n != 0; ++n) {
    auto mutex = std::make_unique<plat::NamedMutex>(title + std::to_string(n));
    if (!mutex->AlreadyExisted()) return mutex;
  }
  return nullptr;
}

fw::CDocTemplate* CBrenicApp::GetDocTemplate(uint32_t viewType) const {
  // Both bounds are tested, so a lookup before the templates are added finds nothing instead of
  // reading past the list.
  for (size_t i = 0; i < DocTemplates().size() && i < std::size(kTemplates); ++i) {
    if (kTemplates[i].viewType == viewType) return DocTemplates()[i].get();
  }
  return nullptr;
}

// Refreshes the main window's title and does nothing while there is no main frame.
void CBrenicApp::CheckUserDatabase() {
  if (CMainFrame* frame = MainFrame()) frame->UpdateTitle();
}

bool CBrenicApp::EnableUserDatabase() {
  CheckUserDatabase();
  return true;
}

std::string CBrenicApp::UserDatabaseMessage(int32_t result) const {
  const std::string title = m_appName.toStdString();
  const std::string failed = FormatString(LoadDisplayString(20145).c_str(), title.c_str());
  // The cast to unsigned lets codes with the top bit set match their labels: 0x80000000 is a
  // negative number in the int32_t passed in.
  switch (static_cast<uint32_t>(result)) {
    case USERDB_ERR_PROFILES_READ_ONLY:
      return failed + " " + LoadDisplayString(20146) + "\n " + LoadDisplayString(20150);
    case USERDB_ERR_AUDIT_READ_ONLY:
      return failed + " " + LoadDisplayString(20147) + "\n " + LoadDisplayString(20150);
    case USERDB_ERR_BOTH_READ_ONLY:
      return failed + " " + LoadDisplayString(20146) + "\n " + LoadDisplayString(20147) + "\n " +
             LoadDisplayString(20150);
    case USERDB_ERR_PROFILES:
      return FormatString(LoadDisplayString(20148).c_str(), title.c_str());
    case 0x80000000u:
      return FormatString(LoadDisplayString(792).c_str(), ModulePath(kCommLibrary).c_str());
    default:
      return FormatString(LoadDisplayString(793).c_str(), ModulePath(kCommLibrary).c_str());
  }
}

// Returns 0 when the start must be given up and 1 when it may go on. A failed bind is reported
// here; a logon that does not succeed ends the start if the policy carries USER_LOGON_REQUIRED.
int CBrenicApp::ConnectUserDatabase() {
  session_.SetEnabled(true);
  logonRequest_ = 0;
  const int32_t result = session_.Bind(0, &logonRequest_);
  if (result != 0) {
    ShowStop(UserDatabaseMessage(result));
    return 0;
  }
  // Either of the two low bits asks for a logon, so 1, 2 and 3 bring up the dialog and 4 does not.
  if ((logonRequest_ & 0x3) != 0) {
    ShowSplash(false);
    if (!LogOn() && (session_.Policy().logonFlags & USER_LOGON_REQUIRED) != 0) return 0;
  }
  return 1;
}

// Returns true just for a logon completed in this call; a user who is already logged on gives
// false, like a missing database or library.
bool CBrenicApp::LogOn() {
  if (session_.IsLoggedOn() || !session_.HasDatabase() || !library_ || !session_.IsEnabled()) return false;
  CLogonDlg logon(session_, MainFrame());
  if (logon.DoModal() != QDialog::Accepted) return false;
  const uint32_t flags = session_.LogonFlags();
  if ((flags & LOGON_FLAG_PASSWORD_CHANGE_DUE) != 0) {
    bool changed = false;
    if ((flags & LOGON_FLAG_MAY_CHANGE_PASSWORD) != 0) {
      CUserPasswordDlg change(session_, MainFrame());
      changed = change.DoModal() == QDialog::Accepted;
    }
    // The user is logged on by now, so a due password change that is cancelled or not permitted
    // has to be undone by logging off again.
    if (!changed) {
      session_.LogOff();
      return false;
    }
  }
  m_bUserActive = 1;
  StartIdleWatch();
  return true;
}

// Begins a new idle period from now. A policy of 0 minutes means no automatic logoff and stops a
// timer left running from an earlier logon.
void CBrenicApp::StartIdleWatch() {
  if (!idle_) idle_ = std::make_unique<fw::CIdleTracker>();
  idle_->Restart();
  if (session_.Policy().idleMinutes == 0) {
    StopIdleWatch();
    return;
  }
  // The timer is made and connected once, then reused. Connecting at each logon would run
  // CheckIdleLogoff several times per tick.
  if (!idleTimer_) {
    idleTimer_ = std::make_unique<QTimer>();
    QObject::connect(idleTimer_.get(), &QTimer::timeout, [this] { CheckIdleLogoff(); });
  }
  idleTimer_->start(kIdleCheckMs);
}

void CBrenicApp::StopIdleWatch() {
  if (idleTimer_) idleTimer_->stop();
}

void CBrenicApp::CheckIdleLogoff() {
  if (!session_.IsLoggedOn()) {
    StopIdleWatch();
    return;
  }
  const uint32_t minutes = session_.Policy().idleMinutes;
  // Widened before multiplying: 15 minutes give 900000 ms, while a 32-bit product would wrap from
  // 71583 minutes on.
  if (minutes == 0 || !idle_ || idle_->IdleMs() < static_cast<int64_t>(minutes) * 60000) return;
  m_bUserActive = 0;
  // Logging off under a dialog could abandon the work it is doing.
  QWidget* modal = QApplication::activeModalWidget();
  // The timer keeps running, so the logoff is tried again at a later tick once the dialog has
  // closed. An open property sheet does not hold it back.
  if (modal != nullptr && qobject_cast<fw::CPropertySheet*>(modal) == nullptr) return;
  if (session_.LogOff() != 0) {
    // The database refused: tried again only after another idle period, so that the
    // audit log is not flooded with failed logoffs.
    idle_->Restart();
    return;
  }
  StopIdleWatch();
  CheckUserDatabase();
}

void CBrenicApp::AutoLogOff() {
  if (session_.IsLoggedOn() && session_.Policy().idleMinutes != 0) {
    session_.LogOff();
    // The session is asked again because the logoff may be refused, and the watch must then go on.
    if (!session_.IsLoggedOn()) StopIdleWatch();
  }
}

QStringList CBrenicApp::ReadRecentFiles(unsigned count) {
  return settings_ ? settings_->LoadRecentFiles(count) : QStringList();
}

void CBrenicApp::WriteRecentFiles(const QStringList& files, unsigned count) {
  if (settings_) settings_->SaveRecentFiles(files, count);
}

// Returns false when the program cannot run. The order is binding: languages come before the first
// message, the communications library before the full settings, and the settings before the
// templates and the window that use them.
bool CBrenicApp::InitInstance() {
  // The program's own module gives the texts until a language library is loaded.
  display_ = print_ = CResourceModule::Program();
  SetDisplayModule(display_);
  SetPrintModule(print_);
  // Kept because the name is replaced by the language library's title below; ExitInstance puts it
  // back.
  initialName_ = m_appName.toStdString();
  m_appName = QString::fromStdString(SanitizeTitle(initialName_));
  fw::SetMessageTitle(m_appName);

  SetRegistryKey(GetRegistryCompanyName());

  settings_ = std::make_unique<CAppSettings>();
  SetAppSettings(settings_.get());
  if (m_configureSettings) m_configureSettings(*settings_);
  // Just the languages are read here, since they choose the library that later messages need. The
  // rest follows with Load() once the communications library is bound.
  settings_->LoadLanguages();

  // The display language, or the first language of the table whose library loads.
  if (!LoadLanguageLibrary(false)) {
    // Remembered because the loop overwrites the setting with each language it tries. If one
    // loads, its id stays in the settings; if none does, the wanted one is restored.
    uint16_t wanted = settings_->m_wDisplayLanguage;
    bool loaded = false;
    for (const LanguageRow& row : LanguageTable()) {
      if (row.libraryId == settings_->m_wDisplayLanguage) continue;
      settings_->m_wDisplayLanguage = row.libraryId;
      if (LoadLanguageLibrary(false)) {
        loaded = true;
        break;
      }
    }
    if (!loaded) {
      settings_->m_wDisplayLanguage = wanted;
      // Tried once more with reporting on, so that the message names the library of the language
      // the user chose.
      LoadLanguageLibrary(true);
      return false;
    }
  }
  LoadPrintLanguageLibrary();
  settings_->ReadLocaleFormats();

  // (The common controls the program draws with are Qt's, which it is linked with.)
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
    QApplication::setWindowIcon(ProgramIcon());
    fw::InstallHelpKeys([this](uint32_t context) { WinHelp(context); });
    ShowSplash(true);
  }

  std::string title = LoadDisplayString(cmd::kStrAppTitle);
  if (!title.empty()) m_appName = QString::fromStdString(SanitizeTitle(title));
  fw::SetMessageTitle(m_appName);

  const std::string damaged = CAppSettings::SetAsideDamagedSettings();
  if (!damaged.empty()) {
    const std::string text = FormatString(LoadDisplayString(60904).c_str(), damaged.c_str());
    ShowSplash(false);
    std::fprintf(stderr, "%s: %s\n", kProgramFile, text.c_str());
    fw::ShowMessage(QString::fromStdString(text), fw::MsgIcon::Exclamation);
    // A request to end may arrive while the box is open.
    if (fw::TerminationRequested()) return false;
  }

  // The distributor's contact data: its file beside the program, else the defaults.
  distributor_ = std::make_unique<DISTRIBUTOR_INFO>();
  distributor_->size = kDistributorInfoSize;
  const std::string dci = GetDistributorInfoPath();
  // A result of 0 means failure in both calls, and the defaults are tried when the file cannot be
  // read.
  if (ReadDistributorInfo(dci, distributor_.get()) == 0 && LoadDistributorDefaults(distributor_.get()) == 0) {
    distributor_.reset();
    ShowSplash(false);
    // No message box: the distributor's texts are what a box would carry. A language
    // library without the text still names the file.
    const std::string text = LoadDisplayString(62340);
    std::fprintf(stderr, "%s: %s\n", kProgramFile, text.empty() ? dci.c_str() : FormatString(text.c_str(), dci.c_str()).c_str());
    return false;
  }

  library_ = LoadCheckedLibrary(kCommLibrary, 2, 5, kAny, 1, true, true);
  if (!library_) return false;
  if (BindLibraryApi(library_.get()) == 0) {
    ShowStop(FormatString(LoadDisplayString(104).c_str(), library_->Path().c_str(), m_appName.toStdString().c_str()));
    return false;
  }
  DLLVERSIONINFO version{};
  version.cbSize = sizeof version;
  if (CallDllGetVersion(library_.get(), &version) == 0) {
    // Packs the version into one number, major from bit 40, minor from bit 20 and build below, so
    // that a single comparison orders it. The masks keep a large part from running into its
    // neighbour. 2.5.31 gives 0 and 2.5.32 gives 1; since the check above admits nothing but 2.5,
    // the build decides.
    uint64_t packed = static_cast<uint64_t>(version.dwMajorVersion) << 40 |
                      static_cast<uint64_t>(version.dwMinorVersion & 0xFFFFF) << 20 |
                      (version.dwBuildNumber & 0xFFFFF);
    m_bNewLibrary = packed > (uint64_t{2} << 40 | uint64_t{5} << 20 | 31) ? 1 : 0;
  }
  // Qt's network access needs no start of its own.
  socketsReady_ = true;

  settings_->Load();
  settingsLoaded_ = true;
  BuildUpdateUrls();
  LoadStdProfileSettings(settings_->m_wRecentFileCount);

  // The templates; their documents and views come with the document and view classes.
  QString docString = DisplayText(kTemplates[0].resourceId);
  const DocumentClasses& classes = GetDocumentClasses();
  for (const TemplateInfo& info : kTemplates) {
    QString own = DisplayText(info.resourceId);
    fw::CDocTemplate::ViewFactory view;
    // The view type is copied into the function, so it does not depend on the loop's variable.
    // Without a view class the factory stays empty.
    if (classes.newView) view = [make = classes.newView, type = info.viewType] { return make(type); };
    AddDocTemplate(std::make_unique<fw::CDocTemplate>(
        info.resourceId, own.isEmpty() ? docString : own, classes.newDocument,
        [] { return new CChildFrame(); }, view));
  }
  // A stored view type that has no template is replaced by one from kTemplates, so later lookups
  // of the default succeed.
  if (GetDocTemplate(settings_->m_dwDefaultDocViewType) == nullptr) settings_->m_dwDefaultDocViewType = 0x101;
  if (GetDocTemplate(settings_->m_dwDefaultGraphViewType) == nullptr) settings_->m_dwDefaultGraphViewType = 0x201;

  settings_->m_dwCountryFlag = QLocale::system().territory() == QLocale::Australia ? 1 : 0;
  loggerLock_ = CreateInstanceMutex();

  auto* frame = new CMainFrame();
  m_pMainWnd = frame;
  if (!frame->LoadFrame(cmd::kMainFrameResource, kMainFrameStyle)) {
    // Cleared before the frame is deleted, as MainFrame() would otherwise return a dangling
    // pointer.
    m_pMainWnd = nullptr;
    delete frame;
    return false;
  }
  frame->setAcceptDrops(true);

  // A second start hands its files to this program from now on.
  channel_ = std::make_unique<CInstanceChannel>();
  channel_->Listen(CInstanceChannel::ChannelName(), [this](const QStringList& files) { OnFilesFromSecondStart(files); });

  // A start that asks for a hidden window keeps it hidden; otherwise the settings decide between
  // maximised and normal.
  if (m_nCmdShow != fw::ShowCommand::Hide) {
    bool maximised = settings_->LoadMainWindowMaximised(m_nCmdShow == fw::ShowCommand::Maximized);
    m_nCmdShow = maximised ? fw::ShowCommand::Maximized : fw::ShowCommand::Normal;
  }
  downloadProbe_ = socketsReady_;
  frame->StartTimer();
  if (m_nCmdShow == fw::ShowCommand::Maximized)
    frame->showMaximized();
  else if (m_nCmdShow == fw::ShowCommand::Normal)
    frame->show();
  frame->UpdateCommandUI();

  // With no files on the command line the start counts as finished before the logon; with files
  // the flag waits until they have been opened.
  if (m_commandLineFiles.isEmpty()) startupFinished_ = true;
  EnableUserDatabase();
  if (!session_.IsLoggedOn() && ConnectUserDatabase() == 0) return false;
  // A file that cannot be opened has said why; the others still open and the program
  // goes on, as it would after File > Open.
  for (const QString& file : m_commandLineFiles) OpenDocumentFile(file);

  ShowSplash(false);
  // A request to end skips the questions still to come; the main loop then ends the run.
  if ((settings_->m_wFlags & CAppSettings::kTipOfDay) != 0 && (settings_->m_wFlags & CAppSettings::kNoTipThisStart) == 0 &&
      !fw::TerminationRequested())
    OnTipOfDay();
  if (!fw::TerminationRequested()) ShowCommPortMessage();
  if ((settings_->m_wFlags & CAppSettings::kFirstTimeOver) == 0 && !fw::TerminationRequested()) ShowProductSupport();
  startupFinished_ = true;
  OpenPendingFiles();
  frame->UpdateCommandUI();
  return true;
}

// Takes things down in the reverse of their dependence. The channel goes first so that a second
// start can hand over no more files, and the base class ends while the communications library is
// still loaded.
int CBrenicApp::ExitInstance() {
  ShowSplash(false);
  channel_.reset();
  StopIdleWatch();
  m_appName = QString::fromStdString(initialName_);
  int code = fw::CWinApp::ExitInstance();
  // The bound calls point into the library, so they are dropped before it is unloaded.
  FreeLibraryApi();
  library_.reset();
  // Both modules go; the program's own module stays in use for any later text.
  SetDisplayModule(nullptr);
  SetPrintModule(nullptr);
  // Pointed away from the owned modules before these are freed, so neither pointer is left
  // dangling.
  print_ = display_ = CResourceModule::Program();
  printOwned_.reset();
  displayOwned_.reset();
  distributor_.reset();
  return code;
}
