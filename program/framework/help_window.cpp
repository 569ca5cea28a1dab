/*
 * Shows help topics as pages of a text browser, with every move going through the browser's source
 * address. ShowTopic turns an id into an address, the browser asks loadResource for its page, and
 * PageOf builds the HTML from the help file. The sourceChanged signal then brings the window's
 * current topic up to date, so links and the back and forward buttons are followed in the same way
 * as a call to ShowTopic.
 */
#include "program/framework/help_window.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "program/framework/screen_fit.h"

namespace fw {

namespace {
const QLatin1String kScheme("topic");
// The window's first size, in characters and lines of its font.
constexpr int kColumns = 96;
constexpr int kLines = 40;
}  // namespace

// ---- CHelpBrowser ---------------------------------------------------------------------

CHelpBrowser::CHelpBrowser(const CHelpFile& file, QWidget* parent) : QTextBrowser(parent), file_(file) {
  setOpenLinks(true);
  setOpenExternalLinks(false);
}

QString CHelpBrowser::PageOf(uint32_t id) const {
  const CHelpFile::Topic* topic = file_.Find(id);
  // An unknown id falls back to the contents; a file without contents either gives an empty page.
  if (topic == nullptr) topic = file_.Find(CHelpFile::kContents);
  if (topic == nullptr) return {};
  // The title is plain text and is escaped, while the body is already HTML and goes in as it
  // stands.
  return QStringLiteral("<html><body><h2>") + topic->title.toHtmlEscaped() + QStringLiteral("</h2>") + topic->body +
         QStringLiteral("</body></html>");
}

QVariant CHelpBrowser::loadResource(int type, const QUrl& name) {
  uint32_t id = 0;
  if (type == QTextDocument::HtmlResource && CHelpWindow::TopicOf(name, id)) return PageOf(id);
  // Nothing else is loaded: no file of the system and nothing from a network.
  return {};
}

// ---- CHelpWindow ----------------------------------------------------------------------

CHelpWindow::CHelpWindow(std::shared_ptr<const CHelpFile> file, const Texts& texts, QWidget* parent)
    : QDialog(parent, Qt::Window), file_(std::move(file)), texts_(texts) {
  // Closing only hides the window, so ShowTopic can bring the same one back with its history.
  setAttribute(Qt::WA_DeleteOnClose, false);
  // The browser keeps a reference to the file, not a share in it; file_ is what holds the file for
  // the window's life.
  browser_ = new CHelpBrowser(*file_, this);
  auto* contents = new QPushButton(texts_.contents, this);
  back_ = new QPushButton(texts_.back, this);
  forward_ = new QPushButton(texts_.forward, this);
  auto* close = new QPushButton(texts_.close, this);
  // Otherwise the dialog would let Enter press one of these buttons.
  for (QPushButton* button : {contents, back_, forward_, close}) button->setAutoDefault(false);
  connect(contents, &QPushButton::clicked, this, [this] { ShowTopic(CHelpFile::kContents); });
  connect(back_, &QPushButton::clicked, browser_, &QTextBrowser::backward);
  connect(forward_, &QPushButton::clicked, browser_, &QTextBrowser::forward);
  connect(close, &QPushButton::clicked, this, &QDialog::close);
  connect(browser_, &QTextBrowser::backwardAvailable, back_, &QPushButton::setEnabled);
  connect(browser_, &QTextBrowser::forwardAvailable, forward_, &QPushButton::setEnabled);
  connect(browser_, &QTextBrowser::sourceChanged, this, &CHelpWindow::OnSourceChanged);
  // No availability signal has come before the first page, so both start disabled by hand.
  back_->setEnabled(false);
  forward_->setEnabled(false);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(contents);
  buttons->addWidget(back_);
  buttons->addWidget(forward_);
  buttons->addStretch(1);
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(buttons);
  layout->addWidget(browser_, 1);
  const QFontMetrics metrics(font());
  resize(metrics.averageCharWidth() * kColumns, metrics.height() * kLines);
}

QUrl CHelpWindow::UrlOf(uint32_t id) { return QUrl(kScheme + QLatin1Char(':') + QString::number(id)); }

bool CHelpWindow::TopicOf(const QUrl& url, uint32_t& id) {
  if (url.scheme() != kScheme) return false;
  bool ok = false;
  // Decimal only, matching what UrlOf writes: "topic:12" has the path "12" and gives 12. When the
  // number does not parse, id has been overwritten with 0.
  id = url.path().toUInt(&ok);
  return ok;
}

void CHelpWindow::ShowTopic(uint32_t id) {
  if (!file_->Has(id)) id = CHelpFile::kContents;
  // A new window already has the contents as its current topic but no page loaded, so the empty
  // source must also lead to a load.
  if (id != current_ || browser_->source().isEmpty()) {
    browser_->setSource(UrlOf(id), QTextDocument::HtmlResource);
  } else {
    OnSourceChanged(browser_->source());
  }
  // Fitted only when coming up from hidden, so a window already in view keeps the place and size
  // the user gave it.
  if (!isVisible()) FitToScreen(this);
  show();
  raise();
  activateWindow();
}

void CHelpWindow::OnSourceChanged(const QUrl& url) {
  uint32_t id = CHelpFile::kContents;
  if (!TopicOf(url, id)) id = CHelpFile::kContents;
  current_ = id;
  setWindowTitle(texts_.caption);
}

}  // namespace fw
