/*
 * Builds a dialog that shows one entry of a text file at a time. The constructor reads the file
 * into tips_ before it creates a widget, lays out the panel and the button row, and ends by
 * showing the requested entry through ShowTip. The next button reaches the same method by way of
 * ShowNextTip. shown_ keeps the zero-based index of the entry on display; stepping forward and the
 * number reported to the caller both derive from it.
 */
#include "program/shell/tip_of_day.h"

#include <QCheckBox>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "program/binding/resource_module.h"

namespace {

constexpr uint32_t kStrHeading = 381;  // "Did you know..."
constexpr uint32_t kStrCaption = 62320;
constexpr uint32_t kStrClose = 62321;
constexpr uint32_t kStrNextTip = 62322;
constexpr uint32_t kStrShowAtStartup = 62323;
// A tips file is a few kilobytes; a far larger file is not one.
constexpr qint64 kMaxTipsFileSize = 1024 * 1024;

// A light bulb, drawn for the dialog's corner.
QPixmap BulbPicture(int size, qreal ratio) {
  // The pixmap is allocated in device pixels but painted in logical ones: size 48 at ratio 2 gives
  // 96 by 96 pixels that still take up 48 by 48 in the layout.
  QPixmap pixmap(QSize(size, size) * ratio);
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // The shapes below use a fixed grid of 48 units, so this scale fits them to the requested size.
  p.scale(size / 48.0, size / 48.0);
  p.setPen(QPen(QColor(0x8a, 0x6d, 0x1f), 1.5));
  p.setBrush(QColor(0xf6, 0xd3, 0x4a));
  p.drawEllipse(QRectF(10, 4, 28, 28));
  p.setBrush(QColor(0xb8, 0xbe, 0xc6));
  p.setPen(QPen(QColor(0x5a, 0x62, 0x6c), 1.5));
  p.drawRoundedRect(QRectF(17, 31, 14, 11), 2, 2);
  p.drawLine(QPointF(17, 35), QPointF(31, 35));
  p.drawLine(QPointF(17, 38.5), QPointF(31, 38.5));
  return pixmap;
}

}  // namespace

std::vector<QString> ReadTipsFile(const std::string& path) {
  std::vector<QString> tips;
  QFile file(QString::fromStdString(path));
  // The size is tested before readAll, so an oversized file is not loaded into memory. The caller
  // gets the same empty list as for a file without tips.
  if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxTipsFileSize) return tips;
  const QString text = QString::fromUtf8(file.readAll());
  for (QString line : text.split(QLatin1Char('\n'))) {
    // Trimming also drops the '\r' that a CRLF file leaves at the end of each line.
    line = line.trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    // Replaced after the split, so a tip with line breaks stays one entry.
    line.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    tips.push_back(line);
  }
  return tips;
}

CTipOfDay::CTipOfDay(const std::string& tipsFile, int tipNumber, bool showAtStartup, QWidget* parent)
    : CDialogEx(kTemplateId, parent), tips_(ReadTipsFile(tipsFile)) {
  setWindowTitle(DisplayText(kStrCaption));
  auto* outer = new QVBoxLayout(this);
  auto* panel = new QFrame(this);
  panel->setFrameShape(QFrame::StyledPanel);
  panel->setAutoFillBackground(true);
  QPalette paper = panel->palette();
  paper.setColor(QPalette::Window, paper.color(QPalette::Base));
  panel->setPalette(paper);
  auto* row = new QHBoxLayout(panel);
  auto* bulb = new QLabel(panel);
  bulb->setPixmap(BulbPicture(48, devicePixelRatioF()));
  bulb->setAlignment(Qt::AlignTop);
  row->addWidget(bulb);
  auto* texts = new QVBoxLayout;
  auto* heading = new QLabel(DisplayText(kStrHeading), panel);
  QFont large = heading->font();
  large.setBold(true);
  large.setPointSizeF(large.pointSizeF() * 1.4);
  heading->setFont(large);
  texts->addWidget(heading);
  tip_ = new QLabel(panel);
  SetControlId(tip_, kIdTip);
  tip_->setWordWrap(true);
  tip_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  tip_->setMinimumHeight(fontMetrics().lineSpacing() * 5);
  texts->addWidget(tip_, 1);
  row->addLayout(texts, 1);
  outer->addWidget(panel, 1);

  auto* buttons = new QHBoxLayout;
  showAtStartup_ = new QCheckBox(DisplayText(kStrShowAtStartup), this);
  SetControlId(showAtStartup_, kIdShowAtStartup);
  showAtStartup_->setChecked(showAtStartup);
  buttons->addWidget(showAtStartup_);
  buttons->addStretch(1);
  auto* next = new QPushButton(DisplayText(kStrNextTip), this);
  SetControlId(next, kIdNextTip);
  // Dialog push buttons are auto-default unless told otherwise; turning that off leaves Enter to
  // the close button.
  next->setAutoDefault(false);
  connect(next, &QPushButton::clicked, this, &CTipOfDay::ShowNextTip);
  buttons->addWidget(next);
  auto* close = new QPushButton(DisplayText(kStrClose), this);
  SetControlId(close, kIdClose);
  close->setDefault(true);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  buttons->addWidget(close);
  outer->addLayout(buttons);
  setMinimumWidth(fontMetrics().averageCharWidth() * 64);

  const int count = static_cast<int>(tips_.size());
  // Must come after tip_ is created. With 5 tips, number 7 gives (7 - 1) % 5 = 1, the second tip;
  // numbers below 1 give the first.
  ShowTip(count == 0 ? 0 : ((std::max(tipNumber, 1) - 1) % count));
}

bool CTipOfDay::ShowAtStartup() const { return showAtStartup_->isChecked(); }

void CTipOfDay::ShowNextTip() {
  const int count = static_cast<int>(tips_.size());
  // Wraps from the last tip to the first; the test also keeps an empty list from dividing by zero.
  if (count != 0) ShowTip((shown_ + 1) % count);
}

void CTipOfDay::ShowTip(int index) {
  shown_ = index;
  // Index 0 of an empty list fails this test and shows a blank text.
  tip_->setText(index < static_cast<int>(tips_.size()) ? tips_[static_cast<size_t>(index)] : QString());
}
