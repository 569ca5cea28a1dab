/*
 * Fills a three-column list with one row per signature, in the order of the vector, and puts a
 * label above it. Everything happens in the constructor from data passed in; the widgets are
 * children of the page, which frees them, and no reference to the signatures is kept.
 */
#include "properties/signature_page.h"

#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/clock.h"
#include "properties/property_texts.h"

namespace {

constexpr uint32_t kListLabel = 62763;
// The first of three consecutive report text ids; the other two headers are this plus 1 and plus
// 2.
constexpr int kSignerColumnText = 122;

}  // namespace

CSignaturePage::CSignaturePage(const std::vector<FileSignature>& signatures, QWidget* parent)
    : QWidget(parent), list_(new QTreeWidget(this)) {
  list_->setObjectName(QString::number(kList));
  list_->setRootIsDecorated(false);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setColumnCount(3);
  list_->setHeaderLabels({ReportText(kSignerColumnText), ReportText(kSignerColumnText + 1),
                          ReportText(kSignerColumnText + 2)});
  list_->headerItem()->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
  // Three columns, each a third of the list.
  list_->header()->setSectionResizeMode(QHeaderView::Stretch);
  for (const FileSignature& signature : signatures) {
    // The time as the program's own signature list shows it.
    plat::SYSTEMTIME local{};
    // A time that can't be converted leaves its cell empty, but the signature still gets its row.
    const QString when = plat::StampedLocalTime(signature.utc, signature.daylight, local) ? ShortDateTime(local) : QString();
    auto* row = new QTreeWidgetItem(
        list_, {QString::fromStdString(signature.signer), QString::fromStdString(signature.meaning), when});
    row->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
  }
  // An empty list has no item 0 to select, and it doesn't ask for the focus.
  if (list_->topLevelItemCount() > 0) {
    list_->setCurrentItem(list_->topLevelItem(0));
    list_->setFocus();
  }
  auto* label = new QLabel(TableText(kListLabel), this);
  label->setBuddy(list_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addWidget(list_, 1);
}
