#include "program/document_ui/document_classes.h"

#include <QDir>
#include <QFileInfo>

#include <map>

#include "program/document/brenic_doc.h"
#include "program/document/logger.h"
#include "program/document/logger_list.h"
#include "program/document/time_zone_list.h"
#include "program/document_ui/document_dialogs.h"
#include "program/document_ui/logger_view.h"
#include "program/framework/doc_template.h"
#include "program/framework/message_box.h"
#include "program/framework/win_app.h"
#include "program/binding/app_services.h"
#include "program/binding/app_settings.h"
#include "program/binding/resource_module.h"

namespace {
std::map<uint32_t, std::function<fw::CView*()>>& ViewClasses() {
  static std::map<uint32_t, std::function<fw::CView*()>> classes;
  return classes;
}
}  // namespace

void RegisterViewClass(uint32_t viewType, std::function<fw::CView*()> make) {
  ViewClasses()[viewType] = std::move(make);
}

void InstallDocumentClasses() {
  CDocumentClasses classes;
  classes.newDocument = [] { return std::make_unique<CBrenicDoc>(); };
  // A view type whose view no layer gave opens with the plain logger window.
  classes.newView = [](uint32_t viewType) -> fw::CView* {
    auto found = ViewClasses().find(viewType);
    return found != ViewClasses().end() && found->second ? found->second() : new CLoggerView();
  };
  classes.openFile = [](const QString& path) -> fw::CDocument* { return OpenLoggerDocument(path, nullptr, 0); };
  classes.mainWindowGone = [] { GetLoggerList().ReleaseAll(); };
  SetDocumentClasses(std::move(classes));
  // The document asks the user through its dialogs.
  InstallDocumentDialogs();
  // Documents show their times in the zone the settings choose from the machine's list.
  if (GetTimeZoneList() == nullptr) InstallSettingsTimeZones();
}

namespace {

// The file a path names: one leading quote dropped and the text cut at its last quote (as
// a desktop may hand it), made absolute, and a link followed to its target.
QString DataFilePath(QString path) {
  if (path.startsWith(QLatin1Char('"'))) path.remove(0, 1);
  if (const qsizetype quote = path.lastIndexOf(QLatin1Char('"')); quote >= 0) path.truncate(quote);
  QFileInfo info(path);
  if (info.isSymLink()) {
    const QString target = info.canonicalFilePath();
    if (!target.isEmpty()) return target;
  }
  return info.absoluteFilePath();
}

}  // namespace

CBrenicDoc* OpenLoggerDocument(const QString& path, CLogger* logger, uint32_t viewType, bool visible) {
  // Documents open only in the application, whose templates they belong to.
  CAppServices* app = GetAppServices();
  fw::CWinApp* windows = fw::AfxGetApp();
  if (app == nullptr || windows == nullptr) return nullptr;
  const QString file = path.isEmpty() ? QString() : DataFilePath(path);
  if (file.isEmpty() && logger == nullptr) return nullptr;
  if (!file.isEmpty()) {
    if (fw::CDocument* open = windows->ActivateOpenDocument(file)) return dynamic_cast<CBrenicDoc*>(open);
  }
  CAppSettings* settings = GetAppSettings();
  if (viewType == 0 && settings != nullptr) viewType = settings->m_dwDefaultDocViewType;
  fw::CDocTemplate* tmpl = app->GetDocTemplate(viewType);
  if (tmpl == nullptr) return nullptr;
  fw::CDocument* created = tmpl->CreateNewDocument();
  auto* doc = dynamic_cast<CBrenicDoc*>(created);
  if (doc == nullptr) {
    if (created != nullptr) tmpl->RemoveDocument(created);
    fw::ShowMessage(DisplayText(61700), fw::MsgIcon::Stop);
    return nullptr;
  }
  if (!file.isEmpty()) {
    app->BeginBusy();
    const bool opened = doc->OnOpenDocument(file);
    if (opened) doc->SetPathName(file, true);
    app->EndBusy();
    if (!opened) {
      tmpl->RemoveDocument(doc);
      return nullptr;
    }
  } else {
    logger->InitCallback(nullptr, 0);
    SELECTION_ENTRY entry;
    entry.logger = logger;
    entry.channelMask = -1;
    doc->SelectLogger(entry, false);
    doc->OnNewDocument();
    std::string name;
    logger->GetDefaultFileName(name);
    const QString location = settings != nullptr ? QString::fromStdString(settings->m_fileLocation) : QString();
    const QString title = QString::fromStdString(name);
    doc->SetPathName(location.isEmpty() ? title : QDir(location).filePath(title), false);
  }
  fw::CMDIChildWnd* frame = tmpl->CreateNewFrame(doc, nullptr);
  if (frame == nullptr) {
    tmpl->RemoveDocument(doc);
    fw::ShowMessage(DisplayText(61700), fw::MsgIcon::Stop);
    return nullptr;
  }
  tmpl->InitialUpdateFrame(frame, doc, visible);
  return doc;
}
