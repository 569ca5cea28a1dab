// CBrenicDoc: the program's one document class. It holds one or more loggers through its
// selection and graph data set, opens data files through the library (asking for a
// protected file's password), saves each logger natively or as an export, offers to save
// changed loggers when it closes, sends its loggers by mail, shows their property and
// signature sheets, keeps its views' time zone and tells its views what changed through
// the update hints. Whatever it asks the user, it asks through the installed prompts
// (document_prompts.h), so that it works without a window.
#pragma once

#include <QString>

#include <cstdint>
#include <string>

#include "devicelib/include/vmapi_records.h"
#include "program/document/graph_data_set.h"
#include "program/document/lang_text.h"
#include "program/document/logger_selection.h"
#include "program/framework/document.h"

class CLogger;

// Update hints of the documents and their views.
namespace hint {
inline constexpr long kLoggers = 1;        // loggers or their names changed
inline constexpr long kStatistics = 2;     // display flags changed, statistics recomputed
inline constexpr long kLoggerClosing = 3;  // object: CDocViewInfo with the logger second
inline constexpr long kSettings = 4;       // settings or time zone changed
inline constexpr long kTimeZonePage = 5;   // object: CDocViewInfo naming the page
inline constexpr long kGraphSettings = 6;  // object: CDocViewInfo
inline constexpr long kShelfLife = 7;      // product or analysis window changed
inline constexpr long kReportRange = 8;    // object: a report's data
}  // namespace hint

// The hint object of hints 3, 5 and 6.
struct CDocViewInfo {
  void* pointer = nullptr;
  void* second = nullptr;
};

// The time-zone option page as hint 5 names it (the first field of its CDocViewInfo): the
// zone and daylight choice the views give their document.
class CTimeZoneChoice {
 public:
  virtual ~CTimeZoneChoice() = default;
  virtual int ZoneIndex() const = 0;
  virtual bool Daylight() const = 0;
};

class CBrenicDoc : public fw::CDocument {
 public:
  // Commands.
  static constexpr int kFileSave = 57603;
  static constexpr int kFileSaveAs = 57604;
  static constexpr int kFileProperties = 801;
  static constexpr int kDigitalSignatures = 802;
  static constexpr int kFileSendMail = 57612;

  // File type codes of the save record.
  static constexpr uint32_t kNativeFile = 1;

  CBrenicDoc();
  ~CBrenicDoc() override;

  // The document is modified when one of its loggers is.
  bool IsModified() const;

  bool OnNewDocument() override;
  bool OnOpenDocument(const QString& path) override;
  bool SaveModified() override;
  void SetPathName(const QString& path, bool addToRecent = true) override;
  // The framework's save of the document to `path`.
  bool OnSaveDocument(const QString& path);

  // Adds, changes or (mask 0) removes a logger's entry; 1 when something changed. With
  // `retitle`, hint 1 follows a change. An entry that shows no sensor yet (a logger just
  // linked) goes with mask 0 too.
  int SelectLogger(const SELECTION_ENTRY& entry, bool retitle);
  // What CommitSelection answers, and what the user is told then.
  static constexpr int kNoCommonTimeBase = -1;
  static constexpr uint32_t kStrNoCommonTimeBase = 18079;
  // After a series of SelectLogger calls without retitling: the data set is built again
  // and, when the loggers' times fit one time base, the title and the views follow (1).
  // kNoCommonTimeBase when they do not (trips too far apart for the shortest interval);
  // then nobody was told, and the caller takes the change back.
  int CommitSelection();
  // Prepares `logger` to be shown by this document: into an empty selection it goes at
  // once; next to other loggers the user first chooses how its trip lines up with
  // theirs. Either way its entry shows no sensor yet (the caller's SelectLogger does).
  // 1 when the logger is in the selection, 0 when the user cancelled.
  int LinkLogger(CLogger* logger);
  // The user reviews the offsets of the loggers (command 1025); after a confirmation the
  // data set is built again and the views follow.
  void EditSynchronisation();
  void SetTimeZone(int zoneIndex, bool daylight, bool notify);
  // Hint 5: takes the zone and daylight choice of the page the hint object names, with
  // notification; false (and nothing changes) without a page.
  bool ApplyTimeZoneChoice(const void* hintObject);
  void SetDisplayFlags(uint16_t bits, uint16_t set, bool notify);
  int32_t GetTimeZoneBias() const;
  std::string RefreshTimeZone(bool display);
  std::string GetTimeZoneName(bool display) const { return zoneText_.Get(display); }
  void SetAllCustomText(int field, const std::string& text);
  std::string GetFirstCustomText(int field);
  // Opens another frame with the view of `viewType` on this document.
  bool OpenView(uint32_t viewType);
  // Acts on a hint, then passes it (or the hint it becomes) to the views.
  void Notify(fw::CView* sender, long hintNumber, void* object);
  void UpdateTitle();

  // Saves logger `index` to `path` with the save record; a native save with `keepPath`
  // makes the path the logger's and the document's.
  int SaveLogger(const QString& path, const FILE_SAVE_INFO& info, int index, bool keepPath);
  // Save As for logger `index`: asks for a name and type, then saves.
  int SaveLoggerAs(int index);
  // Save (command 57603): every modified logger in place, or through Save As.
  void OnFileSave();
  void OnFileSaveAs();
  void OnFileProperties();
  void OnFileDigitalSignatures();
  void OnFileSendMail();

  // The hint object of the hint the views are handling now.
  void* CurrentHintObject() const { return hintObject_; }

  CLoggerSelection& Selection() { return selection_; }
  CGraphDataSet& DataSet() { return dataSet_; }
  int LoggerCount() { return selection_.Count(); }
  CLogger* Logger(int index);
  int ZoneIndex() const { return zoneIndex_; }
  bool Daylight() const { return daylight_ != 0; }

 private:
  void RebuildDataSet();
  bool HasLoggers() { return !selection_.IsEmpty(); }
  // Saves logger `index` where it is (native, keeping the path), or through Save As when
  // it has no path or its file is read-only.
  int SaveInPlace(int index);

  CLoggerSelection selection_;
  CGraphDataSet dataSet_;
  int zoneIndex_ = -1;
  int daylight_ = 0;
  int16_t languageCache_[2] = {-1, -1};
  CLangTextPair zoneText_;
  void* hintObject_ = nullptr;
};

// Every open document of every template; the document acts on the hint first.
void NotifyAllDocuments(fw::CView* sender, long hintNumber, void* object);
// The document of the main window's active view when it is a document of loggers; null
// otherwise.
CBrenicDoc* ActiveDocument();
