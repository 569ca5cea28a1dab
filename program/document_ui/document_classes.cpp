#include "program/document_ui/document_classes.h"

#include <QDir>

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
  classes.mainWindowGone = [] { GetLoggerList().ReleaseAll(); };
  SetDocumentClasses(std::move(classes));
  // The document asks the user through its dialogs.
  InstallDocumentDialogs();
  // Documents show their times in the zone the settings choose from the machine's list.
  if (GetTimeZoneList() == nullptr) InstallSettingsTimeZones();
}

CBrenicDoc* OpenLoggerDocument(const QString& path, CLogger* logger, uint32_t viewType) {
  // Documents open only in the application, whose templates they belong to.
  CAppServices* app = GetAppServices();
  fw::CWinApp* windows = fw::AfxGetApp();
  if (app == nullptr || windows == nullptr) return nullptr;
  if (!path.isEmpty()) return dynamic_cast<CBrenicDoc*>(windows->OpenDocumentFile(path));
  if (logger == nullptr) return nullptr;
  CAppSettings* settings = GetAppSettings();
  if (viewType == 0 && settings != nullptr) viewType = settings->m_dwDefaultDocViewType;
  fw::CDocTemplate* tmpl = app->GetDocTemplate(viewType);
  fw::CDocument* created = tmpl != nullptr ? tmpl->CreateNewDocument() : nullptr;
  auto* doc = dynamic_cast<CBrenicDoc*>(created);
  if (doc == nullptr) {
    if (created != nullptr) tmpl->RemoveDocument(created);
    fw::ShowMessage(DisplayText(61700), fw::MsgIcon::Stop);
    return nullptr;
  }
  fw::CMDIChildWnd* frame = tmpl->CreateNewFrame(doc, nullptr);
  if (frame == nullptr) {
    tmpl->RemoveDocument(doc);
    fw::ShowMessage(DisplayText(61700), fw::MsgIcon::Stop);
    return nullptr;
  }
  logger->InitCallback(nullptr, 0);
  SELECTION_ENTRY entry;
  entry.logger = logger;
  entry.channelMask = -1;
  doc->SelectLogger(entry, false);
  doc->OnNewDocument();
  std::string name;
  logger->GetDefaultFileName(name);
  const QString location = settings != nullptr ? QString::fromStdString(settings->m_fileLocation) : QString();
  const QString file = QString::fromStdString(name);
  doc->SetPathName(location.isEmpty() ? file : QDir(location).filePath(file), false);
  tmpl->InitialUpdateFrame(frame, doc);
  return doc;
}
