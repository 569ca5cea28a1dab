/*
 * Shows the results of a finished read in tabs, one for each part that has content; with neither
 * summary nor signatures the tab area stays empty.
 */
#include "properties/properties_dialog.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "properties/property_texts.h"
#include "properties/signature_page.h"
#include "properties/summary_page.h"

namespace {

constexpr uint32_t kTitle = 63030;   // "%s Properties"
constexpr uint32_t kClose = 14082;   // "&Close"
constexpr int kSummaryTitle = 120;   // report texts
constexpr int kSignaturesTitle = 121;

}  // namespace

CPropertiesDialog::CPropertiesDialog(const QString& path, const CDataFileProperties& properties, QWidget* parent)
    : QDialog(parent), pages_(new QTabWidget(this)) {
  // The title carries the file name without its directories.
  setWindowTitle(TableText(kTitle).replace(QStringLiteral("%s"), QFileInfo(path).fileName()));
  if (properties.HasSummary()) pages_->addTab(new CSummaryPage(properties.Summary()), ReportText(kSummaryTitle));
  if (!properties.Signatures().empty())
    pages_->addTab(new CSignaturePage(properties.Signatures()), ReportText(kSignaturesTitle));
  auto* buttons = new QDialogButtonBox(this);
  // The reject role makes a click emit rejected, which the connection below turns into closing the
  // dialog.
  QPushButton* close = buttons->addButton(TableText(kClose), QDialogButtonBox::RejectRole);
  close->setDefault(true);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pages_, 1);
  layout->addWidget(buttons);
  // Each dimension is raised separately: a hint of 600 by 200 opens at 600 by 360.
  resize(sizeHint().expandedTo(QSize(480, 360)));
}
