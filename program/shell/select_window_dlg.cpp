/*
 * Shows the window titles in a list and keeps the row chosen with OK. Rows stand in the order of
 * the titles passed in, so the chosen row is directly an index into the caller's list; it stays -1
 * until OnOK has run.
 */
#include "program/shell/select_window_dlg.h"

#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "program/binding/resource_module.h"

namespace {

constexpr uint32_t kStrCaption = 62351;  // "Select Window"
constexpr uint32_t kStrPrompt = 62352;   // "&Select window:"

}  // namespace

CSelectWindowDlg::CSelectWindowDlg(const QStringList& titles, int current, QWidget* parent)
    : CDialogEx(kTemplateId, parent), list_(new QListWidget(this)) {
  setWindowTitle(DisplayText(kStrCaption));
  auto* layout = new QVBoxLayout(this);
  auto* prompt = new QLabel(DisplayText(kStrPrompt), this);
  prompt->setBuddy(list_);
  layout->addWidget(prompt);
  SetControlId(list_, kIdList);
  list_->addItems(titles);
  // An index outside the titles, such as -1, falls back to the first row.
  list_->setCurrentRow(current >= 0 && current < titles.size() ? current : 0);
  // Ten rows of titles without scrolling, and the longest title whole where it fits.
  const QFontMetrics metrics = list_->fontMetrics();
  // The width lies between 40 and 80 average characters, plus two as a margin: at 7 pixels a
  // character, from 294 to 574 pixels.
  int widest = metrics.averageCharWidth() * 40;
  for (const QString& title : titles) widest = std::max(widest, metrics.horizontalAdvance(title));
  list_->setMinimumSize(std::min(widest, metrics.averageCharWidth() * 80) + 2 * metrics.averageCharWidth(),
                        metrics.height() * 10);
  connect(list_, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
  layout->addWidget(list_, 1);
  layout->addLayout(MakeButtonRow({kIdOk, kIdCancel}));
}

void CSelectWindowDlg::OnOK() {
  chosen_ = list_->currentRow();
  CDialogEx::OnOK();
}
