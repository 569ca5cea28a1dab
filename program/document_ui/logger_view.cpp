/*
 * Shows the document's loggers as plain lines in a single label. OnUpdate rebuilds the whole text
 * from the document each time, whatever the sender or hint, so no list of loggers is kept here
 * that could fall out of step. Text reads back what the label holds.
 */
#include "program/document_ui/logger_view.h"

#include <QLabel>
#include <QVBoxLayout>

#include <cstdio>
#include <cstring>

#include "program/document/brenic_doc.h"
#include "program/document_ui/document_text_ids.h"
#include "program/document/lang_text.h"
#include "program/document/logger.h"
#include "program/binding/resource_module.h"

CLoggerView::CLoggerView(QWidget* parent) : fw::CView(parent), label_(new QLabel(this)) {
  label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label_->setWordWrap(true);
  label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label_->setMargin(8);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(label_);
}

QString CLoggerView::Text() const { return label_->text(); }

void CLoggerView::OnUpdate(fw::CView* /*sender*/, long /*hint*/) {
  auto* doc = dynamic_cast<CBrenicDoc*>(GetDocument());
  QStringList lines;
  const std::string pattern = LoadDisplayString(doctext::kLoggerViewText);
  // The document is tested in the loop condition, so a view without a CBrenicDoc still reaches
  // setText and ends up empty.
  for (int i = 0; doc != nullptr && i < doc->LoggerCount(); ++i) {
    const CLogger* logger = doc->Logger(i);
    if (logger == nullptr) continue;
    const std::string family = logger->GetDeviceFamilyText();
    const std::string description = LibraryText(logger->Info().description, sizeof logger->Info().description);
    const std::string serial = LibraryText(logger->Info().serial, sizeof logger->Info().serial);
    const std::string interval = FormatIntervalText(logger->Interval(), true);
    char line[1024];
    // A pattern from the resources must take the same arguments in the same order as the fallback:
    // three strings, an unsigned long, a string. Lines beyond 1023 bytes are cut.
    std::snprintf(line, sizeof line, pattern.empty() ? "%s: %s, %s, %lu, %s" : pattern.c_str(), family.c_str(),
                  description.c_str(), serial.c_str(), static_cast<unsigned long>(logger->ReadingCount()),
                  interval.c_str());
    lines << QString::fromUtf8(line);
  }
  label_->setText(lines.join('\n'));
  update();
}
