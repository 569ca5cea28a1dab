// The summary pages of a document's File Properties, one per logger, chosen by product
// family. Each shows what the file says of its logger and trip; none changes anything.
#pragma once

#include <QWidget>

#include <cstdint>

class CBrenicDoc;
class CLogger;
class QLabel;

class CFileSummaryPage : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kInstrumentId = 11051;
  static constexpr int kSerialId = 11052;
  static constexpr int kProductCodeId = 11053;
  static constexpr int kHardwareId = 11054;
  static constexpr int kDescriptionId = 11055;
  static constexpr int kStartedId = 11056;
  static constexpr int kFinishedId = 11057;
  static constexpr int kIntervalId = 11058;
  static constexpr int kOverheatId = 11059;

  CLogger* Logger() const { return logger_; }
  uint32_t TemplateId() const { return templateId_; }

 protected:
  // `instrument`: the page shows the instrument id (when the logger keeps one) and calls
  // the description "Supplier".
  CFileSummaryPage(uint32_t templateId, CLogger* logger, CBrenicDoc* document, bool instrument);

 private:
  QLabel* Value(int id, const QString& text);

  uint32_t templateId_;
  CLogger* logger_;
  CBrenicDoc* document_;
};

class CFileSummaryPkPropPage : public CFileSummaryPage {
 public:
  CFileSummaryPkPropPage(CLogger* logger, CBrenicDoc* document) : CFileSummaryPage(11120, logger, document, false) {}
};
class CFileSummaryZqPropPage : public CFileSummaryPage {
 public:
  CFileSummaryZqPropPage(CLogger* logger, CBrenicDoc* document) : CFileSummaryPage(11130, logger, document, false) {}
};
class CFileSummaryPbPropPage : public CFileSummaryPage {
 public:
  CFileSummaryPbPropPage(CLogger* logger, CBrenicDoc* document) : CFileSummaryPage(11110, logger, document, false) {}
};
class CFileSummaryFkPropPage : public CFileSummaryPage {
 public:
  CFileSummaryFkPropPage(CLogger* logger, CBrenicDoc* document) : CFileSummaryPage(11100, logger, document, true) {}
};
class CFileSummaryVxPropPage : public CFileSummaryPage {
 public:
  CFileSummaryVxPropPage(CLogger* logger, CBrenicDoc* document) : CFileSummaryPage(11140, logger, document, false) {}
};

// The page of the logger's product type (1, 2, 3, 4, 10, 13, 14); null for any other.
CFileSummaryPage* MakeFileSummaryPage(CLogger* logger, CBrenicDoc* document);
