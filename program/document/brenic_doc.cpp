/*
 * The document behind the logger views: a selection of loggers, and a graph data set derived from
 * it for one time zone. Changes to masks, offsets or the zone take effect through RebuildDataSet,
 * and views hear of them through Notify, which also does the work a hint calls for before passing
 * it on. Opening a file loads a logger and hands it to the selection. The save commands meet in
 * SaveLogger, reached either in place or through the Save As prompt, and each logger is saved to
 * its own file.
 */
#include "program/document/brenic_doc.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/digest.h"
#include "program/document/document_prompts.h"
#include "program/document/logger.h"
#include "program/document/signature_session.h"
#include "program/document/time_zone_list.h"
#include "program/framework/doc_template.h"
#include "program/framework/frame_wnd.h"
#include "program/framework/message_box.h"
#include "program/framework/view.h"
#include "program/framework/win_app.h"
#include "program/binding/app_services.h"
#include "program/binding/app_settings.h"
#include "program/binding/product_type_facts.h"
#include "program/binding/resource_module.h"

namespace {

constexpr size_t kTitleLimit = 520;
constexpr int kPasswordTries = 3;

QString BaseName(const QString& path) { return QFileInfo(path).completeBaseName(); }

QString Qs(const std::string& text) { return QString::fromStdString(text); }

std::string FormatText(uint32_t id, const char* a, const char* b = "") {
  // The pattern comes from the string resources and may take at most the two strings given here. A
  // missing pattern gives an empty text.
  const std::string pattern = LoadDisplayString(id);
  if (pattern.empty()) return {};
  std::vector<char> buffer(pattern.size() + std::strlen(a) + std::strlen(b) + 64);
  std::snprintf(buffer.data(), buffer.size(), pattern.c_str(), a, b);
  return buffer.data();
}

// Read-only as the user sees it: no write permission on the file, whoever may override it.
bool IsReadOnly(const char* path) {
  struct stat st{};
  // A file that cannot be examined counts as read-only, which sends SaveInPlace to the Save As
  // prompt.
  if (::stat(path, &st) != 0) return true;
  // The permission bits are tested as well because access() succeeds for a superuser even when no
  // one has write permission.
  return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path, W_OK) != 0;
}

uint16_t DisplayUnit() {
  CAppSettings* settings = GetAppSettings();
  // Falls back to 1, Celsius, without settings.
  return settings != nullptr ? settings->m_wTempScale : 1;
}

// The export code of a filter with the dialog's choices.
uint32_t ExportCode(int filter, const SaveAsChoice& choice) {
  // For filter 2, both time columns give 2, no date and time gives 6, and date and time alone
  // gives 7; filter 4 gives 4, 8 and 9 in the same way. The UTF-16 flag is added for the text
  // filters 2, 3 and 5 only.
  uint32_t code = static_cast<uint32_t>(filter);
  const bool both = choice.elapsedTime && choice.dateAndTime;
  switch (filter) {
    case 2: code = both ? 2 : (!choice.dateAndTime ? 6 : 7); break;
    case 4: code = both ? 4 : (!choice.dateAndTime ? 8 : 9); break;
    default: break;
  }
  if (choice.unicode && (filter == 2 || filter == 3 || filter == 5)) code |= FILE_TYPE_UTF16_TEXT;
  return code;
}

void CopyPattern(uint8_t* field, size_t size, const std::string& text) {
  // The field stays zero-terminated: at most size - 1 bytes are copied, 63 of a 64-byte field, and
  // longer text is cut. The size must be at least 1.
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

}  // namespace

CBrenicDoc::CBrenicDoc() {
  // The zone is copied from the settings once; later changes reach this document only through
  // SetTimeZone.
  if (CAppSettings* settings = GetAppSettings()) {
    zoneIndex_ = settings->m_nTimeZoneIndex;
    daylight_ = (settings->m_wFlags & CAppSettings::kUseDaylightTime) != 0 ? 1 : 0;
  }
  OnCommand(kFileSave, [this] { OnFileSave(); });
  OnCommand(kFileSaveAs, [this] { OnFileSaveAs(); });
  OnCommand(kFileProperties, [this] { OnFileProperties(); });
  OnCommand(kDigitalSignatures, [this] { OnFileDigitalSignatures(); });
  OnCommand(kFileSendMail, [this] { OnFileSendMail(); });
  // Asked on each update, so the commands follow the loggers and the permission as they change.
  for (int id : {kFileSave, kFileSaveAs, kFileProperties, kDigitalSignatures}) {
    OnUpdateCommand(id, [this](fw::CCmdUI& ui) { ui.Enable(HasLoggers() && MayUseDocuments()); });
  }
  OnUpdateCommand(kFileSendMail,
                  [this](fw::CCmdUI& ui) { ui.Enable(GetDocumentPrompts().CanSendMail() && HasLoggers() && MayUseDocuments()); });
}

CBrenicDoc::~CBrenicDoc() {
  // The data set is freed before the selection it was built from.
  zoneText_.Clear();
  dataSet_.Free();
  selection_.ReleaseAll();
}

CLogger* CBrenicDoc::Logger(int index) {
  // An index out of range gives null, and so may an entry without a logger, so callers test the
  // result.
  if (index < 0 || index >= selection_.Count()) return nullptr;
  return selection_.At(index)->logger;
}

bool CBrenicDoc::IsModified() const {
  // Only reads; the cast is there to use the selection's At from a const method.
  auto& selection = const_cast<CLoggerSelection&>(selection_);
  for (int i = 0; i < selection.Count(); ++i) {
    if (selection.At(i)->logger != nullptr && selection.At(i)->logger->IsModified()) return true;
  }
  return false;
}

bool CBrenicDoc::OnNewDocument() {
  if (!fw::CDocument::OnNewDocument()) return false;
  SetModifiedFlag(true);
  return true;
}

bool CBrenicDoc::OnOpenDocument(const QString& path) {
  // A probe that the file can be read, made before the base class is called. It is closed at once
  // because the logger opens the file again by its path.
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  file.close();
  if (!fw::CDocument::OnOpenDocument(path)) return false;

  auto logger = std::make_unique<CLogger>();
  const std::string local = QFile::encodeName(path).toStdString();
  DATAFILE_ATTRIBUTES attributes{};
  attributes.size = DATAFILE_ATTRIBUTES_SIZE;
  // Zero means the call failed. Otherwise the low 16 bits of the type must be 1, so flags in the
  // upper half do not matter.
  if (logger->GetFileAttributes(local.c_str(), &attributes) == 0 || (attributes.fileType & 0xFFFF) != 1) {
    logger->RecordError(static_cast<uint32_t>(logger->GetLastError()));
    // A message appears only when an error was recorded.
    if (logger->RecordedError() != 0) fw::ShowMessage(Qs(logger->GetErrorText()), fw::MsgIcon::Stop);
    return false;
  }

  bool loaded = false;
  bool cancelled = false;
  if ((attributes.passwordFlags & DATAFILE_OPEN_PROTECTED) != 0) {
    const size_t length = attributes.passwordLength;
    // One byte more than the password length, for the terminating zero.
    std::vector<char> typed(length + 1, '\0');
    for (int attempt = 0; attempt < kPasswordTries && !loaded; ++attempt) {
      if (!GetDocumentPrompts().AskFilePassword(path, typed.data(), length)) {
        cancelled = true;
        break;
      }
      loaded = logger->LoadFile(local.c_str(), typed.data(), 0) != 0;
      // Wiped after every attempt, successful or not, so the typed password does not stay in
      // memory and the next prompt starts empty.
      plat::SecureWipe(typed.data(), typed.size());
    }
  } else {
    loaded = logger->LoadFile(local.c_str(), nullptr, 0) != 0;
  }
  if (!loaded) {
    // Cancelling the password prompt is the user's own choice and shows no error.
    if (!cancelled) {
      logger->RecordError(static_cast<uint32_t>(logger->GetLastError()));
      fw::ShowMessage(Qs(logger->GetErrorText()), fw::MsgIcon::Stop);
    }
    return false;
  }
  // The readings are loaded in a second step. Until release() below, each early return also
  // deletes the logger.
  if (logger->LoadReadings() == 0) {
    fw::ShowMessage(Qs(logger->GetErrorText()), fw::MsgIcon::Stop);
    return false;
  }
  logger->MarkFromFile();
  // Cleared so that closing a file just opened does not ask to save it, since SaveModified skips
  // unmodified loggers.
  logger->SetModified(false);
  SetModifiedFlag(false);
  SELECTION_ENTRY entry;
  // The selection holds the logger from here on, so the smart pointer must let go of it.
  entry.logger = logger.release();
  // All bits set, so every channel is selected.
  entry.channelMask = -1;
  // No retitling or view update here, as the path and title follow just below.
  SelectLogger(entry, false);
  SetPathName(path, false);
  UpdateTitle();
  return true;
}

int CBrenicDoc::SelectLogger(const SELECTION_ENTRY& entry, bool retitle) {
  if (entry.logger == nullptr) return 0;
  // A logger has at most one entry. An unchanged mask returns 0 before the rebuild, so 1 means
  // that the selection really changed.
  if (SELECTION_ENTRY* existing = selection_.Find(entry.logger)) {
    // Mask 0 removes the logger, also one that was linked and never showed a sensor.
    if (entry.channelMask == 0)
      selection_.Remove(existing);
    else if (existing->channelMask == entry.channelMask)
      return 0;
    else
      existing->channelMask = entry.channelMask;
  } else {
    if (entry.channelMask == 0) return 0;
    selection_.AddEntry(entry);
  }
  RebuildDataSet();
  // This hint also makes Notify set the title.
  if (retitle) Notify(nullptr, hint::kLoggers, nullptr);
  return 1;
}

int CBrenicDoc::CommitSelection() {
  RebuildDataSet();
  // The views are not told in this case. The data set has already been rebuilt, so the caller has
  // to restore usable offsets and commit again.
  if ((dataSet_.state & CGraphDataSet::kNoCommonTimeBase) != 0) return kNoCommonTimeBase;
  Notify(nullptr, hint::kLoggers, nullptr);
  return 1;
}

int CBrenicDoc::LinkLogger(CLogger* logger) {
  if (logger == nullptr) return 0;
  // Linking twice is harmless and counts as success.
  if (selection_.Find(logger) != nullptr) return 1;
  if (selection_.IsEmpty()) {
    // The first logger sets the time base and needs no synchronising. Mask 0 means that it is
    // linked but shows no sensor until SelectLogger gives it a mask.
    selection_.Add(logger, CLoggerSelection::kNoOffset, 0);
    return 1;
  }
  // The mark must cover just the time the prompt runs, so it is cleared before the answer is
  // looked at.
  logger->MarkInSyncWizard(true);
  const bool linked = GetDocumentPrompts().SynchroniseTrip(*logger, selection_);
  logger->MarkInSyncWizard(false);
  // Rebuilt whatever the answer, since the prompt was given the selection itself and may have
  // changed it.
  RebuildDataSet();
  // A positive answer alone is not enough: the logger must really be in the selection.
  return linked && selection_.Find(logger) != nullptr ? 1 : 0;
}

void CBrenicDoc::EditSynchronisation() {
  if (selection_.IsEmpty()) return;
  // The prompt edits the offsets in place, so the old ones are copied first, by position.
  std::vector<int32_t> before;
  for (int i = 0; i < selection_.Count(); ++i) before.push_back(selection_.At(i)->offset);
  if (!GetDocumentPrompts().EditSynchronisation(selection_)) return;
  if (CommitSelection() != kNoCommonTimeBase) return;
  // Offsets that leave no common time base are not taken.
  for (int i = 0; i < selection_.Count() && i < static_cast<int>(before.size()); ++i)
    selection_.At(i)->offset = before[static_cast<size_t>(i)];
  // The second commit rebuilds the data set from the restored offsets and updates the views.
  CommitSelection();
  fw::ShowMessage(DisplayText(kStrNoCommonTimeBase), fw::MsgIcon::Exclamation);
}

// The data set is derived and does not follow its sources by itself: call this after any change to
// the entries, the zone or daylight time.
void CBrenicDoc::RebuildDataSet() { selection_.BuildDataSet(dataSet_, zoneIndex_, daylight_ != 0); }

void CBrenicDoc::SetTimeZone(int zoneIndex, bool daylight, bool notify) {
  zoneIndex_ = zoneIndex;
  daylight_ = daylight ? 1 : 0;
  RebuildDataSet();
  // Without notify, the data set is already current but the views are not told.
  if (notify) Notify(nullptr, hint::kSettings, nullptr);
}

bool CBrenicDoc::ApplyTimeZoneChoice(const void* hintObject) {
  // Both casts are unchecked: the hint object must be a CDocViewInfo whose pointer, if set, leads
  // to a CTimeZoneChoice.
  const auto* info = static_cast<const CDocViewInfo*>(hintObject);
  const auto* choice = info != nullptr ? static_cast<const CTimeZoneChoice*>(info->pointer) : nullptr;
  if (choice == nullptr) return false;
  // Every view of the document passes the hint on; the first one changes the zone.
  if (choice->ZoneIndex() == zoneIndex_ && choice->Daylight() == (daylight_ != 0)) return true;
  // The new zone is stored before the views are notified, so a view that passes the hint on again
  // meanwhile stops at the test above.
  SetTimeZone(choice->ZoneIndex(), choice->Daylight(), true);
  return true;
}

void CBrenicDoc::SetDisplayFlags(uint16_t bits, uint16_t set, bool notify) {
  // Bit 0x8000 selects the second flag word, whose value is replaced by the low byte of `set`.
  // Otherwise `set` only says on or off: bits 4 with set 0 clears that one bit and leaves the
  // rest.
  if ((bits & 0x8000) != 0) {
    dataSet_.secondDisplayFlags = static_cast<uint16_t>(set & 0xFF);
  } else if (set != 0) {
    dataSet_.displayFlags |= bits;
  } else {
    dataSet_.displayFlags &= static_cast<uint16_t>(~bits);
  }
  if (notify) Notify(nullptr, hint::kStatistics, nullptr);
}

// In minutes; daylight time takes off an hour, so a zone bias of 300 becomes 240.
int32_t CBrenicDoc::GetTimeZoneBias() const { return TimeZoneBias(zoneIndex_) - (daylight_ != 0 ? 60 : 0); }

std::string CBrenicDoc::RefreshTimeZone(bool display) {
  if (CAppSettings* settings = GetAppSettings()) {
    languageCache_[0] = static_cast<int16_t>(settings->m_wDisplayLanguage);
    languageCache_[1] = static_cast<int16_t>(settings->m_wPrintLanguage);
  }
  GetTimeZoneOffsetText(zoneText_, zoneIndex_, daylight_);
  return zoneText_.Get(display);
}

void CBrenicDoc::SetAllCustomText(int field, const std::string& text) {
  for (int i = 0; i < selection_.Count(); ++i) {
    if (CLogger* logger = selection_.At(i)->logger) logger->SetCustomText(field, text);
  }
}

std::string CBrenicDoc::GetFirstCustomText(int field) {
  for (int i = 0; i < selection_.Count(); ++i) {
    CLogger* logger = selection_.At(i)->logger;
    if (logger == nullptr) continue;
    std::string text = logger->GetCustomText(field);
    // The first logger with a text wins; loggers with an empty one are passed over.
    if (!text.empty()) return text;
  }
  return {};
}

bool CBrenicDoc::OpenView(uint32_t viewType) {
  CAppServices* app = GetAppServices();
  fw::CDocTemplate* tmpl = app != nullptr ? app->GetDocTemplate(viewType) : nullptr;
  return tmpl != nullptr && tmpl->OpenFrame(this) != nullptr;
}

void CBrenicDoc::Notify(fw::CView* sender, long hintNumber, void* object) {
  // The views may be given another number than the one received, as for kShelfLife below.
  long passed = hintNumber;
  switch (hintNumber) {
    case hint::kLoggers:
      UpdateTitle();
      break;
    case hint::kLoggerClosing: {
      auto* info = static_cast<CDocViewInfo*>(object);
      if (info != nullptr && info->second != nullptr) {
        SELECTION_ENTRY entry;
        entry.logger = static_cast<CLogger*>(info->second);
        // Mask 0 takes the closing logger out of the selection.
        entry.channelMask = 0;
        SelectLogger(entry, true);
        UpdateTitle();
      }
      return;  // the views heard hint 1 through the retitle
    }
    case hint::kSettings:
      // Done before the views are called, so that they draw from the new data set.
      RebuildDataSet();
      break;
    case hint::kShelfLife:
      // The product or its days affect the statistics, so these are computed again for each logger
      // with a series, and the views get the statistics hint instead.
      if (selection_.IsEmpty()) return;
      for (size_t s = 0; s < dataSet_.SeriesCount(); ++s) {
        if (SELECTION_ENTRY* entry = dataSet_.GetSeriesEntry(s); entry != nullptr && entry->logger != nullptr)
          entry->logger->ComputeStatistics();
      }
      passed = hint::kStatistics;
      break;
    default:
      break;
  }
  // A view may call Notify again during the update. Saving and restoring the object lets the outer
  // update go on with its own.
  void* previous = hintObject_;
  hintObject_ = object;
  UpdateAllViews(sender, passed);
  hintObject_ = previous;
}

void CBrenicDoc::SetPathName(const QString& path, bool addToRecent) {
  fw::CDocument::SetPathName(path, addToRecent);
  UpdateTitle();
}

void CBrenicDoc::UpdateTitle() {
  // A single logger, or none, takes the title from the document's path; without a path the title
  // stays as it is.
  if (selection_.Count() <= 1) {
    if (!GetPathName().isEmpty()) SetTitle(BaseName(GetPathName()));
    return;
  }
  const std::string separator = LoadDisplayString(14812);
  std::string joined;
  for (int i = 0; i < selection_.Count(); ++i) {
    CLogger* logger = selection_.At(i)->logger;
    if (logger == nullptr) continue;
    std::string name;
    // A logger with a file gives that file's name, one without gives its default name, and one
    // with neither is left out.
    if (logger->FilePath() != nullptr && logger->FilePath()[0] != '\0')
      name = BaseName(QFile::decodeName(logger->FilePath())).toStdString();
    else if (logger->GetDefaultFileName(name))
      name = BaseName(Qs(name)).toStdString();
    if (name.empty()) continue;
    if (!joined.empty()) joined += separator;
    joined += name;
  }
  const std::string pattern = LoadDisplayString(14811);
  // A title that could reach the limit is not set, and the earlier one stays: a pattern of 20
  // bytes with 500 bytes of names makes 520 and is refused.
  if (pattern.size() + joined.size() >= kTitleLimit) return;
  SetTitle(Qs(FormatText(14811, joined.c_str())));
}

// ---- saving ---------------------------------------------------------------------------

int CBrenicDoc::SaveLogger(const QString& path, const FILE_SAVE_INFO& info, int index, bool keepPath) {
  CLogger* logger = Logger(index);
  if (logger == nullptr) return 0;
  // The library writes the new file beside the old one and only then replaces it, so
  // the old file stays whole until the new one is.
  const std::string local = QFile::encodeName(path).toStdString();
  // The logger's present password goes with the new file, so saving does not drop the protection.
  if (logger->SaveFile(local.c_str(), logger->FilePassword(), &info, keepPath, DisplayUnit()) == 0) {
    logger->RecordError(static_cast<uint32_t>(logger->GetLastError()));
    fw::ShowMessage(Qs(logger->GetErrorText()), fw::MsgIcon::Stop);
    return 0;
  }
  // An export leaves the document's path and modified flag alone; only a native file becomes the
  // document's own.
  if (info.fileType == kNativeFile && keepPath) {
    SetPathName(path, true);
    SetModifiedFlag(false);
  }
  return 1;
}

int CBrenicDoc::SaveLoggerAs(int index) {
  CLogger* logger = Logger(index);
  if (logger == nullptr) return 0;
  SaveAsRequest request;
  const char* nativeExtension = ProductTypeFacts::Of(logger->ProductType()).fileExtension;
  const QString nativePattern =
      nativeExtension != nullptr ? QStringLiteral("*.") + QString::fromLatin1(nativeExtension) : QStringLiteral("*.*");
  // The order matters: the 1-based position chosen here is what ExportCode and the extension below
  // go by.
  request.filters = {{DisplayText(214), nativePattern},
                     {DisplayText(215), QStringLiteral("*.csv")},
                     {DisplayText(218), QStringLiteral("*.txt")},
                     {DisplayText(216), QStringLiteral("*.slk")},
                     {DisplayText(217), QStringLiteral("*.txt")}};
  request.filterIndex = 1;

  // The initial name: the document's path while its folder exists; else the file name
  // alone. No folder is made before the user has chosen one.
  const QString docPath = GetPathName();
  const QFileInfo info(docPath);
  // The file name alone lets the initial folder from the settings apply when the old folder is
  // gone.
  request.initialName = info.dir().exists() ? docPath : info.fileName();
  if (CAppSettings* settings = GetAppSettings()) {
    const QString location = Qs(settings->m_fileLocation);
    if (!location.isEmpty() && QDir(location).exists()) request.initialFolder = location;
  }

  SaveAsChoice choice;
  if (!GetDocumentPrompts().AskSaveAs(request, choice)) return 0;

  // A position outside 1 to 5 is taken as the native format.
  const int filter = choice.filterIndex >= 1 && choice.filterIndex <= 5 ? choice.filterIndex : 1;
  FILE_SAVE_INFO save{};
  save.size = FILE_SAVE_INFO_SIZE;
  save.fileType = kNativeFile;
  // Drops the star, so "*.abc" gives ".abc"; the pattern for any file gives no extension.
  QString extension = nativePattern == QStringLiteral("*.*") ? QString() : nativePattern.mid(1);
  if (filter > 1) {
    save.fileType = ExportCode(filter, choice);
    save.language = choice.language;
    save.exportUnit = DisplayUnit();
    if (CAppSettings* settings = GetAppSettings()) {
      // Offsets 16 and 80 of the record: the date and the time picture.
      CopyPattern(save.exportSettings + 4, 64, settings->GetDateFormatPattern());
      // The second picture begins where the first ends, 4 + 64 = 68.
      CopyPattern(save.exportSettings + 68, 64, settings->GetTimeFormatPattern(true));
    }
    extension = filter == 2 ? QStringLiteral(".csv") : (filter == 4 ? QStringLiteral(".slk") : QStringLiteral(".txt"));
  }
  QString path = choice.path;
  // Added only where the name has no suffix: "trip" becomes "trip.csv", while "trip.txt" stays,
  // whatever the filter.
  if (QFileInfo(path).suffix().isEmpty() && !extension.isEmpty()) path += extension;
  // The folder the user chose is made only now.
  QDir().mkpath(QFileInfo(path).absolutePath());
  return SaveLogger(path, save, index, true);
}

int CBrenicDoc::SaveInPlace(int index) {
  CLogger* logger = Logger(index);
  if (logger == nullptr) return 0;
  // Saving in place needs a path, a file still there and permission to write it; otherwise the
  // user is asked for a new place.
  const char* path = logger->FilePath();
  if (path == nullptr || path[0] == '\0' || !QFileInfo::exists(QFile::decodeName(path)) || IsReadOnly(path))
    return SaveLoggerAs(index);
  FILE_SAVE_INFO save{};
  save.size = FILE_SAVE_INFO_SIZE;
  save.fileType = kNativeFile;
  return SaveLogger(QFile::decodeName(path), save, index, true);
}

void CBrenicDoc::OnFileSave() {
  for (int i = 0; i < selection_.Count(); ++i) {
    CLogger* logger = Logger(i);
    if (logger == nullptr || !logger->IsModified()) continue;
    // A failed or cancelled save ends the command, and the loggers after it stay unsaved.
    if (SaveInPlace(i) == 0) return;
  }
}

void CBrenicDoc::OnFileSaveAs() {
  // Unlike OnFileSave, this asks for every logger, modified or not, and goes on after a cancelled
  // one.
  for (int i = 0; i < selection_.Count(); ++i) SaveLoggerAs(i);
}

bool CBrenicDoc::OnSaveDocument(const QString& path) {
  // One path cannot serve several loggers, so it is ignored here and each logger is asked for its
  // own.
  if (selection_.Count() > 1) {
    bool all = true;
    // The call stands before `&& all`, so the later loggers are still offered after one has
    // failed.
    for (int i = 0; i < selection_.Count(); ++i) all = SaveLoggerAs(i) != 0 && all;
    return all;
  }
  FILE_SAVE_INFO save{};
  save.size = FILE_SAVE_INFO_SIZE;
  save.fileType = kNativeFile;
  // With an empty selection, logger 0 is null and the result is false.
  return SaveLogger(path, save, 0, true) != 0;
}

bool CBrenicDoc::SaveModified() {
  // False tells the caller not to go on, whether through Cancel, a failed save or a logger still
  // modified after saving.
  bool result = true;
  for (int i = 0; i < selection_.Count(); ++i) {
    CLogger* logger = Logger(i);
    if (logger == nullptr || !logger->IsModified()) continue;
    std::string name;
    if (logger->FilePath() != nullptr && logger->FilePath()[0] != '\0')
      name = logger->FilePath();
    else if (!logger->GetDefaultFileName(name))
      continue;
    // The description is a fixed field that may fill its whole size without a terminating zero, so
    // its length is bounded by the field.
    const std::string description(logger->Info().description,
                                  strnlen(logger->Info().description, sizeof logger->Info().description));
    const int answer = GetDocumentPrompts().AskSaveChanges(Qs(FormatText(14813, name.c_str(), description.c_str())));
    if (answer == fw::kIdCancel) return false;
    // No discards nothing here: the logger keeps its modified mark and the next one is asked
    // about.
    if (answer == fw::kIdNo) continue;
    if (SaveInPlace(i) == 0) return false;
    // The loop continues, so the remaining loggers are still offered for saving.
    if (logger->IsModified()) result = false;
  }
  return result;
}

// ---- sheets and mail -------------------------------------------------------------------

void CBrenicDoc::OnFileProperties() { GetDocumentPrompts().ShowProperties(*this); }

void CBrenicDoc::OnFileDigitalSignatures() { GetDocumentPrompts().ShowSignatures(*this); }

void CBrenicDoc::OnFileSendMail() {
  if (selection_.IsEmpty()) return;
  GetDocumentPrompts().SendMail(*this);
}

void NotifyAllDocuments(fw::CView* sender, long hintNumber, void* object) {
  fw::CWinApp* app = fw::AfxGetApp();
  if (app == nullptr) return;
  // The documents are collected first, so the template lists are no longer being walked when view
  // code runs.
  std::vector<CBrenicDoc*> documents;
  for (const auto& tmpl : app->DocTemplates()) {
    for (const auto& doc : tmpl->Documents()) {
      if (auto* brenic = dynamic_cast<CBrenicDoc*>(doc.get())) documents.push_back(brenic);
    }
  }
  for (CBrenicDoc* doc : documents) doc->Notify(sender, hintNumber, object);
}

CBrenicDoc* ActiveDocument() {
  fw::CWinApp* app = fw::AfxGetApp();
  fw::CView* view = app != nullptr && app->m_pMainWnd != nullptr ? app->m_pMainWnd->GetActiveView() : nullptr;
  // Null without an application, main window or active view, and also when the view shows a
  // document of another type.
  return view != nullptr ? dynamic_cast<CBrenicDoc*>(view->GetDocument()) : nullptr;
}
