// The commands of the application object (those that need no open document), their
// enabling, the web commands of the Help menu, and the last steps of start-up.
#include <QApplication>
#include <QDesktopServices>
#include <QHostInfo>
#include <QUrl>

#include <algorithm>
#include <cstdio>

#include "platform/module.h"
#include "program/framework/app_printer.h"
#include "program/framework/context_help.h"
#include "program/framework/doc_template.h"
#include "program/framework/frame_wnd.h"
#include "program/framework/message_box.h"
#include "program/framework/termination.h"
#include "program/shell/about_dlg.h"
#include "program/binding/app_settings.h"
#include "program/shell/brenic_app.h"
#include "program/controls/command_ids.h"
#include "program/shell/distributor_info.h"
#include "program/shell/instance_channel.h"
#include "program/controls/logon_dialogs.h"
#include "program/shell/main_frame.h"
#include "program/shell/page_setup_dlg.h"
#include "program/shell/product_support_dlg.h"
#include "program/shell/program_icon.h"
#include "program/binding/resource_module.h"
#include "program/shell/splash_wnd.h"
#include "program/shell/tip_of_day.h"
#include "program/shell/update_check.h"

namespace {

constexpr uint32_t kStrProductName = 110;
// The help of the display language is missing or damaged.
constexpr uint32_t kStrNoHelp = 108;
// The help window's caption and buttons.
constexpr uint32_t kStrHelpCaption = 62250;
constexpr uint32_t kStrHelpContents = 62251;
constexpr uint32_t kStrHelpBack = 58600;
constexpr uint32_t kStrHelpForward = 62252;
constexpr uint32_t kStrHelpClose = 14082;

QString FormatText(uint32_t id, const QString& value) {
  QString text = DisplayText(id);
  text.replace(QLatin1String("%s"), value);
  return text;
}

bool LookUpHost(const QString& host) {
  // Only a name that is known not to exist stops the command; a lookup that fails for
  // another reason (no name server answers) leaves it to the browser.
  return QHostInfo::fromName(host).error() != QHostInfo::HostNotFound;
}

}  // namespace

void CBrenicApp::InstallCommands() {
  m_openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  m_hostResolves = LookUpHost;

  OnCommand(cmd::kFileOpen, [this] { OnFileOpen(); });
  OnUpdateCommand(cmd::kFileOpen, [this](fw::CCmdUI& ui) {
    ui.Enable(GetDocumentClasses().newDocument != nullptr && LogonAllowed());
  });
  // The printer every printout starts from.
  OnCommand(cmd::kPrintSetup, [this] {
    CPageSetupDlg setup(fw::AppPrinter(), m_pMainWnd);
    setup.DoModal();
  });
  OnUpdateCommand(cmd::kPrintSetup, [this](fw::CCmdUI& ui) { ui.Enable(LogonAllowed()); });
  OnCommand(cmd::kAbout, [this] { OnAppAbout(); });
  OnCommand(cmd::kTipOfDay, [this] { OnTipOfDay(); });
  OnUpdateCommand(cmd::kTipOfDay, [this](fw::CCmdUI& ui) { ui.Enable(!tipFile_.empty()); });
  OnCommand(cmd::kLogOn, [this] { OnLogOn(); });
  OnUpdateCommand(cmd::kLogOn, [this](fw::CCmdUI& ui) {
    ui.Enable(!session_.IsLoggedOn() && session_.HasDatabase() && library_ != nullptr && session_.IsEnabled());
  });
  OnCommand(cmd::kLogOff, [this] { OnLogOff(); });
  OnUpdateCommand(cmd::kLogOff, [this](fw::CCmdUI& ui) { ui.Enable(session_.IsLoggedOn()); });
  OnCommand(cmd::kChangeDetails, [this] { OnChangeDetails(); });
  OnUpdateCommand(cmd::kChangeDetails, [this](fw::CCmdUI& ui) {
    ui.Enable(session_.IsLoggedOn() && (session_.LogonFlags() & LOGON_FLAG_MAY_CHANGE_PASSWORD) != 0);
  });
  OnCommand(cmd::kHomePage, [this] { OnVisitHomePage(); });
  OnUpdateCommand(cmd::kHomePage, [this](fw::CCmdUI& ui) { ui.Enable(socketsReady_ && !homeHost_.empty()); });
  OnCommand(cmd::kCheckNewVersion, [this] { OnCheckForNewVersion(); });
  OnUpdateCommand(cmd::kCheckNewVersion, [this](fw::CCmdUI& ui) {
    ui.Enable(socketsReady_ && !versionAddress_.empty() && downloadProbe_);
  });
  OnCommand(cmd::kHelpFinder, [this] { WinHelp(fw::CHelpFile::kContents); });
  for (int id : {cmd::kHelp, cmd::kDefaultHelp}) OnCommand(id, [this] { OnHelp(); });
  OnCommand(cmd::kContextHelp, [] { fw::BeginContextHelp(); });

  // The layers above give the handlers of the device tasks and of the options; here is
  // when they may run.
  if (HasOptionsSheet()) OnCommand(cmd::kOptions, [this] { ShowOptionsSheet(); });
  for (int id : {cmd::kProgram, cmd::kRestart, cmd::kDownload, cmd::kCurrentReadings}) {
    OnUpdateCommand(id, [this, id](fw::CCmdUI& ui) {
      ui.Enable(HasCommandHandler(id) && LogonAllowed() && settings_ != nullptr && !settings_->m_ports.empty());
    });
  }
  OnUpdateCommand(cmd::kOptions, [this](fw::CCmdUI& ui) { ui.Enable(HasCommandHandler(cmd::kOptions) && LogonAllowed()); });
}

bool CBrenicApp::LogonAllowed() const {
  return session_.IsLoggedOn() || (session_.Policy().logonFlags & USER_LOGON_REQUIRED) == 0;
}

void CBrenicApp::OnAppAbout() {
  CAboutDlg about(library_ ? library_->Path() : std::string(), distributor_.get(), m_pMainWnd);
  about.DoModal();
}

void CBrenicApp::OnTipOfDay() {
  if (tipFile_.empty() || !settings_) return;
  ShowSplash(false);
  CTipOfDay tips(tipFile_, settings_->m_nLastTipOfDay, (settings_->m_wFlags & CAppSettings::kTipOfDay) != 0,
                 m_pMainWnd);
  tips.DoModal();
  settings_->m_nLastTipOfDay = tips.LastTipShown() + 1;
  if (tips.ShowAtStartup())
    settings_->m_wFlags |= CAppSettings::kTipOfDay;
  else
    settings_->m_wFlags &= static_cast<uint16_t>(~CAppSettings::kTipOfDay);
  settings_->SaveTipState();
}

void CBrenicApp::OnLogOn() {
  LogOn();
  CheckUserDatabase();
}

void CBrenicApp::OnLogOff() {
  if (!session_.IsLoggedOn()) return;
  session_.LogOff();
  if (!session_.IsLoggedOn()) StopIdleWatch();
  CheckUserDatabase();
}

void CBrenicApp::OnChangeDetails() {
  if (!session_.IsLoggedOn() || (session_.LogonFlags() & LOGON_FLAG_MAY_CHANGE_PASSWORD) == 0) return;
  CUserPasswordDlg change(session_, MainFrame());
  change.DoModal();
}

void CBrenicApp::OnHelp() { WinHelp(fw::HelpIdOf(QApplication::focusWidget())); }

void CBrenicApp::WinHelp(uint32_t context) {
  if (!help_ && !helpFile_.empty()) {
    auto file = std::make_shared<fw::CHelpFile>();
    if (file->Load(QString::fromStdString(helpFile_))) help_ = std::move(file);
  }
  if (!help_) {
    fw::ShowMessage(DisplayText(kStrNoHelp), fw::MsgIcon::Stop);
    return;
  }
  // A window beside a modal dialog would take no input: the help then belongs to the
  // dialog, and goes with it.
  QWidget* owner = QApplication::activeModalWidget();
  if (owner == nullptr) owner = MainFrame();
  if (helpWindow_ && helpWindow_->parentWidget() != owner) {
    helpWindow_->close();
    helpWindow_->deleteLater();
    helpWindow_ = nullptr;
  }
  if (!helpWindow_) {
    fw::CHelpWindow::Texts texts;
    texts.caption = FormatText(kStrHelpCaption, m_appName);
    texts.contents = DisplayText(kStrHelpContents);
    texts.back = DisplayText(kStrHelpBack);
    texts.forward = DisplayText(kStrHelpForward);
    texts.close = DisplayText(kStrHelpClose);
    helpWindow_ = new fw::CHelpWindow(help_, texts, owner);
    helpWindow_->setWindowIcon(ProgramIcon());
  }
  helpWindow_->ShowTopic(context);
}

void CBrenicApp::BeginBusy() {
  if (busy_ == 0 && qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  ++busy_;
}

void CBrenicApp::EndBusy() {
  if (busy_ == 0) return;
  if (--busy_ == 0 && qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr)
    QApplication::restoreOverrideCursor();
}

fw::CMDIChildWnd* CBrenicApp::OpenDocView(fw::CDocument* document, uint32_t viewType) {
  fw::CDocTemplate* tmpl = GetDocTemplate(viewType);
  return tmpl != nullptr ? tmpl->OpenFrame(document) : nullptr;
}

fw::CDocument* CBrenicApp::OpenDocumentFile(const QString& path) {
  if (const auto& open = GetDocumentClasses().openFile) return open(path);
  return fw::CWinApp::OpenDocumentFile(path);
}

// ---- the web -----------------------------------------------------------------------

void CBrenicApp::BuildUpdateUrls() {
  const std::string web = distributor_ ? std::string(distributor_->web) : LoadDisplayString(165);
  const UpdateUrls urls = ::BuildUpdateUrls(web, m_appName.toStdString());
  homeHost_ = urls.homeHost;
  homeAddress_ = urls.homeAddress;
  versionAddress_ = urls.versionAddress;
}

void CBrenicApp::OnVisitHomePage() {
  if (!homeHost_.empty()) OpenWebPage(homeAddress_);
}

namespace {

// Hands a web address to the browser: only http and https ever go, so that an address
// from outside never starts a program or opens a local file.
bool OpenInBrowser(const std::function<bool(const QUrl&)>& open, const std::string& address) {
  const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
  if (!IsWebLink(url)) return false;
  if (open && open(url)) return true;
  fw::ShowMessage(QString::fromStdString(FormatString(LoadDisplayString(20124).c_str(), address.c_str())),
                  fw::MsgIcon::Stop);
  return false;
}

}  // namespace

bool CBrenicApp::OpenWebPage(const std::string& address) {
  if (m_pMainWnd == nullptr || !socketsReady_) return false;
  if (m_hostResolves && !m_hostResolves(QString::fromStdString(homeHost_))) {
    fw::ShowMessage(QString::fromStdString(FormatString(LoadDisplayString(20125).c_str(), homeHost_.c_str())),
                    fw::MsgIcon::Stop);
    return false;
  }
  return OpenInBrowser(m_openUrl, address);
}

void CBrenicApp::OnCheckForNewVersion() {
  if (versionAddress_.empty()) return;
  BeginBusy();
  QByteArray bytes;
  const bool read = FetchVersionFile(QString::fromStdString(versionAddress_), bytes);
  EndBusy();
  if (!read) {
    fw::ShowMessage(DisplayText(20126), fw::MsgIcon::Stop);
    return;
  }
  const VersionFileAnswer answer = ParseVersionFile(bytes);
  if (!IsUsableAnswer(answer)) {
    fw::ShowMessage(DisplayText(20127), fw::MsgIcon::Stop);
    return;
  }
  if (CompareVersions(answer.version, ProgramVersionText()) > 0) {
    if (fw::ShowMessage(DisplayText(20129), fw::MsgIcon::Question, fw::kMbYesNo) == fw::kIdYes)
      OpenInBrowser(m_openUrl, answer.link);
  } else {
    fw::ShowMessage(DisplayText(20128), fw::MsgIcon::Information);
  }
}

// ---- the end of start-up -----------------------------------------------------------

void CBrenicApp::ShowCommPortMessage() {
  if (!settings_) return;
  const uint16_t flags = settings_->m_wFlags;
  const bool noPort = (flags & CAppSettings::kNoSerialPort) != 0;
  const bool firstRunOver = (flags & CAppSettings::kFirstTimeOver) != 0;
  const bool usualMissing = (flags & CAppSettings::kUsualPortMissing) != 0;
  if (!noPort && firstRunOver && !usualMissing) return;
  const std::string product = LoadDisplayString(kStrProductName);
  auto text = [&product](uint32_t id) { return FormatString(LoadDisplayString(id).c_str(), product.c_str()); };
  // The port the searches use: the preferred one (the settings mark one when they hold ports).
  const std::vector<uint32_t>& ports = settings_->m_ports;
  const auto used = std::find_if(ports.begin(), ports.end(), CAppSettings::IsPreferredPort);
  const unsigned short port = ports.empty() ? 0 : CAppSettings::PortNumberOf(used != ports.end() ? *used : ports.front());
  auto portText = [&] { return FormatString(LoadDisplayString(20158).c_str(), product.c_str(), port); };
  std::string message;
  if (noPort)
    message = text(20155) + text(20156);
  else if (firstRunOver && usualMissing)
    message = text(20157) + portText() + text(20159);
  else
    message = portText() + text(20159);
  // Its parts begin with a blank to follow one another; the first needs none.
  fw::ShowMessage(QString::fromStdString(message).trimmed(), fw::MsgIcon::Exclamation);
}

void CBrenicApp::ShowProductSupport() {
  if (!settings_) return;
  CProductSupportDlg products(m_pMainWnd);
  products.DoModal();
  // The first run is over once its question was answered; the next save records it. A
  // dialog closed by a request to end was not answered: the question comes next time.
  if (fw::TerminationRequested()) return;
  settings_->m_wFlags |= CAppSettings::kFirstTimeOver | CAppSettings::kChanged;
}

CSplashWnd* CBrenicApp::Splash() const { return splash_.data(); }

void CBrenicApp::ShowSplash(bool show) {
  if (!show) {
    if (splash_) splash_->close();
    splash_ = nullptr;
    return;
  }
  if (!splash_) splash_ = new CSplashWnd();
}

// ---- a second start ------------------------------------------------------------------

bool CBrenicApp::HandOverToRunningProgram(const QStringList& files) {
  return CInstanceChannel::SendFiles(CInstanceChannel::ChannelName(), files);
}

void CBrenicApp::OnFilesFromSecondStart(const QStringList& files) {
  // Until start-up has finished the files wait, so that none is lost.
  pendingFiles_ << files;
  if (startupFinished_) OpenPendingFiles();
}

void CBrenicApp::OpenPendingFiles() {
  const QStringList files = pendingFiles_;
  pendingFiles_.clear();
  for (const QString& file : files) OpenDocumentFile(file);
  if (!files.isEmpty() && m_pMainWnd != nullptr) {
    m_pMainWnd->raise();
    m_pMainWnd->activateWindow();
  }
}
