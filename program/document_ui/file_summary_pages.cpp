/*
 * Builds a read-only form of a logger's identity, trip times and overheating note.
 * MakeFileSummaryPage picks the derived class by product type; those classes differ only in the
 * template id and the instrument flag they pass to the common constructor, which does all the
 * work. The values are read once, there, so a page does not follow later changes to its logger.
 */
#include "program/document_ui/file_summary_pages.h"

#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cstring>

#include "program/document_ui/document_text_ids.h"
#include "program/document/lang_text.h"
#include "program/document/logger.h"
#include "program/binding/resource_module.h"

namespace {

// Callers pass the size of the whole field, not the length of its text.
QString Field(const char* text, size_t size) { return QString::fromStdString(LibraryText(text, size)); }

}  // namespace

// The id becomes the label's object name in decimal, such as "11052" for the serial number, so a
// value can be found among the page's children by its id.
QLabel* CFileSummaryPage::Value(int id, const QString& text) {
  auto* label = new QLabel(text, this);
  label->setObjectName(QString::number(id));
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

CFileSummaryPage::CFileSummaryPage(uint32_t templateId, CLogger* logger, CBrenicDoc* document, bool instrument)
    : templateId_(templateId), logger_(logger), document_(document) {
  setObjectName(QString::number(templateId));
  setWindowTitle(DisplayText(doctext::kSummaryCaption));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout();
  form->setLabelAlignment(Qt::AlignLeft);
  layout->addLayout(form);
  // Without a logger the page keeps its caption and an empty form; everything below reads through
  // the pointer.
  if (logger_ == nullptr) return;
  const LOGGER_INFO& info = logger_->Info();

  // A logger that keeps no instrument id has no row for one.
  if (const std::string identity = instrument ? logger_->GetIdentityText() : std::string(); !identity.empty()) {
    form->addRow(DisplayText(doctext::kInstrumentNumberLabel),
                 Value(kInstrumentId, QString::fromStdString(identity)));
  }
  form->addRow(DisplayText(doctext::kSerialLabel), Value(kSerialId, Field(info.serial, sizeof info.serial)));
  form->addRow(DisplayText(doctext::kProductCodeLabel),
               Value(kProductCodeId, Field(info.modelCode, sizeof info.modelCode)));
  form->addRow(DisplayText(doctext::kHardwareLabel),
               Value(kHardwareId, QString::fromStdString(logger_->FormatFirmwareVersion())));
  // One row with one id for both kinds of page: the instrument flag changes its label, not the
  // field it shows.
  form->addRow(DisplayText(instrument ? doctext::kSupplierLabel : doctext::kDescriptionLabel),
               Value(kDescriptionId, Field(info.description, sizeof info.description)));

  const CSysTime started = logger_->GetLocalFirstReadingTime();
  CSysTime finished = started;
  // The count includes the first reading, so n readings span n - 1 intervals: 10 readings at 60
  // seconds end 540 seconds after the start. With one reading or none, the finish equals the
  // start.
  if (logger_->ReadingCount() > 1)
    finished.AddSeconds(static_cast<int>((logger_->ReadingCount() - 1) * logger_->Interval()));
  form->addRow(DisplayText(doctext::kStartedLabel), Value(kStartedId, QString::fromStdString(FormatDateTime(started, true))));
  form->addRow(DisplayText(doctext::kFinishedLabel),
               Value(kFinishedId, QString::fromStdString(FormatDateTime(finished, true))));
  form->addRow(DisplayText(doctext::kIntervalLabel),
               Value(kIntervalId, QString::fromStdString(FormatIntervalText(logger_->Interval(), true))));

  QLabel* note = Value(kOverheatId, DisplayText(doctext::kOverheatNote));
  note->setWordWrap(true);
  // The note is built for each logger and only its visibility depends on the status bit, so the
  // label exists under its id even when hidden.
  note->setVisible((logger_->StatusFlags() & CLogger::kStatusOverheated) != 0);
  layout->addWidget(note);
  layout->addStretch(1);
}

// The page is created without a parent, so the caller owns it until it is placed in a widget that
// takes it over. Types 3, 13 and 14 share one page; callers must be ready for null.
CFileSummaryPage* MakeFileSummaryPage(CLogger* logger, CBrenicDoc* document) {
  if (logger == nullptr) return nullptr;
  switch (logger->ProductType()) {
    case 1: return new CFileSummaryPkPropPage(logger, document);
    case 2: return new CFileSummaryZqPropPage(logger, document);
    case 3: case 13: case 14: return new CFileSummaryPbPropPage(logger, document);
    case 4: return new CFileSummaryFkPropPage(logger, document);
    case 10: return new CFileSummaryVxPropPage(logger, document);
    default: return nullptr;
  }
}
