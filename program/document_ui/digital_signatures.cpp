/*
 * Lists, adds and prints the signatures of a logger. The property page shows the rows from
 * ReadSignatures and opens a signing dialog, whose OnOK checks the password, the meaning and a
 * confirmation in that order. The dialog itself stores nothing: it leaves the accepted meaning
 * behind, and the page passes it to AddSignature with the session's user name. Printing reads the
 * signatures again and lays out the pages line by line. Wrong passwords are counted in the
 * session, so the signing dialogs share one count.
 */
#include "program/document_ui/digital_signatures.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/clock.h"
#include "platform/digest.h"
#include "program/document/brenic_doc.h"
#include "program/document/logger.h"
#include "program/document/signature_session.h"
#include "program/document_ui/document_sheet.h"
#include "program/document_ui/document_text_ids.h"
#include "program/document_ui/print_status_dialog.h"
#include "program/framework/app_printer.h"
#include "program/framework/frame_wnd.h"
#include "program/framework/message_box.h"
#include "program/framework/win_app.h"
#include "program/binding/resource_module.h"
#include "program/binding/sys_time.h"

namespace {

constexpr int kMaxPasswordChars = 128;

QString Qs(const std::string& text) { return QString::fromStdString(text); }

// The pattern must take a single string. The result is cut at 511 bytes, and a missing pattern
// gives an empty text.
std::string FormatPrintText(uint32_t id, const char* a) {
  const std::string pattern = LoadPrintString(id);
  if (pattern.empty()) return {};
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, pattern.c_str(), a);
  return buffer;
}

}  // namespace

int SignatureLinesPerPage(int pageHeight, int lineHeight, bool instrumentLine) {
  if (lineHeight <= 0) return 1;
  // Takes off the lines above the rows: file name, blank, serial, description, zone, blank and
  // headings make 7, the identity makes 8. A page of 1000 with lines of 20 holds 861 / 20 = 43
  // rows, or 42 with the identity. The added 1 lets a page one pixel short keep its last row: 999
  // also gives 43.
  const int lines = (pageHeight - lineHeight * (instrumentLine ? 8 : 7) + 1) / lineHeight;
  // At least one row, even on a page too small for the heading, because the page count is divided
  // by this number.
  return lines > 0 ? lines : 1;
}

bool PrintSignatures(CLogger* logger, QPrinter& printer, int from, int to) {
  if (logger == nullptr) return false;
  const std::string serial = LibraryText(logger->Info().serial, sizeof logger->Info().serial);
  fw::CMDIFrameWnd* main = fw::AfxGetApp() != nullptr ? fw::AfxGetApp()->m_pMainWnd : nullptr;
  auto status = std::make_unique<CPrintStatusDialog>(main);
  status->SetDocumentName(Qs(FormatPrintText(401, serial.c_str())));
  status->SetPrinter(printer.printerName(), printer.outputFileName().isEmpty() ? printer.printerName()
                                                                                 : printer.outputFileName());
  printer.setDocName(Qs(FormatPrintText(401, serial.c_str())));
  QWidget* disabled = main;
  if (disabled != nullptr) disabled->setEnabled(false);
  status->show();
  // Each return from here on has to go through this function; otherwise the main window would stay
  // disabled.
  auto finish = [&](bool ok) {
    status->hide();
    if (disabled != nullptr) disabled->setEnabled(true);
    return ok;
  };

  QPainter painter;
  if (!painter.begin(&printer)) {
    fw::ShowMessage(DisplayText(61702), fw::MsgIcon::Stop);
    return finish(false);
  }
  const std::vector<SignatureRow> rows = ReadSignatures(logger);
  const QString fileName = logger->FilePath() != nullptr ? QFileInfo(QFile::decodeName(logger->FilePath())).fileName()
                                                          : QString();
  QFont font = main != nullptr ? main->font() : QFont();
  painter.setFont(font);
  const QFontMetrics metrics(painter.font(), &printer);
  // The sample text with its high and low characters sets a minimum line height, which also serves
  // when the logger has no file path and fileName is empty.
  const int h = std::max(metrics.boundingRect(fileName).height(), metrics.boundingRect(QStringLiteral("Page 1 of ^*y")).height());
  // Only the width and height are used below, since the drawing coordinates start at the corner of
  // the printable area.
  const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
  const std::string identity = logger->GetIdentityText();
  const bool instrumentLine = !identity.empty();
  const int lines = SignatureLinesPerPage(page.height(), h, instrumentLine);
  // Rounds up: with 43 rows a page, 86 signatures need 2 pages and 87 need 3. Without signatures
  // one page with the headings is still printed.
  const int pages = std::max<int>(1, static_cast<int>((rows.size() + lines - 1) / lines));
  // Zero or less stands for the whole range on either side. Other numbers are brought into it:
  // with 3 pages, 5 to 9 prints page 3 alone, and a reversed range prints just its first page.
  int first = from <= 0 ? 1 : std::clamp(from, 1, pages);
  int last = to <= 0 ? pages : std::clamp(to, 1, pages);
  if (last < first) last = first;

  const std::string pagePattern = LoadPrintString(402);
  const std::string zone = logger->GetTimeZoneName(true);
  bool aborted = false;
  for (int p = first; p <= last && !aborted; ++p) {
    status->SetPage(static_cast<unsigned>(p));
    // Asked once before each page, so a page already begun is drawn to its end before an abort
    // takes effect.
    if (CPrintStatusDialog::AbortRequested()) {
      aborted = true;
      break;
    }
    // Starting the painter already opened the first page; a new one here would leave a blank sheet
    // in front.
    if (p != first && !printer.newPage()) {
      aborted = true;
      break;
    }
    const int width = page.width();
    // y is the lower edge of the current line, and text is drawn between y - h and y. The steps
    // down to the headings must add up to the 7 or 8 lines that SignatureLinesPerPage takes off,
    // or the last rows run off the page.
    int y = h;
    char pageText[128];
    std::snprintf(pageText, sizeof pageText, pagePattern.empty() ? "%u / %u" : pagePattern.c_str(),
                  static_cast<unsigned>(p), static_cast<unsigned>(last));
    painter.drawText(QRect(0, y - h, width, h), Qt::AlignLeft | Qt::AlignVCenter, fileName);
    painter.drawText(QRect(0, y - h, width, h), Qt::AlignRight | Qt::AlignVCenter, QString::fromUtf8(pageText));
    y += h;  // an empty line
    auto line = [&](uint32_t label, const std::string& value) {
      y += h;
      painter.drawText(QRect(0, y - h, width, h), Qt::AlignLeft | Qt::AlignVCenter,
                       Qs(LoadPrintString(label) + ": " + value));
    };
    if (instrumentLine) line(8215, identity);
    line(8210, serial);
    line(8216, LibraryText(logger->Info().description, sizeof logger->Info().description));
    line(8220, zone);
    y += h;  // an empty line
    y += h;
    const int columns[3] = {0, width / 3, width * 2 / 3};
    const uint32_t headings[3] = {233, 234, 235};
    for (int c = 0; c < 3; ++c)
      painter.drawText(QRect(columns[c], y - h, width / 3, h), Qt::AlignLeft | Qt::AlignVCenter,
                       Qs(LoadPrintString(headings[c])));
    painter.setPen(QPen(Qt::black, 1, Qt::SolidLine));
    painter.drawLine(0, y, width, y);
    // Pages count from 1 and rows from 0: with 43 rows a page, page 2 covers rows 43 to 85. A
    // range that starts later therefore still shows the rows that belong to its page numbers.
    const size_t begin = static_cast<size_t>(p - 1) * static_cast<size_t>(lines);
    for (size_t r = begin; r < rows.size() && r < begin + static_cast<size_t>(lines); ++r) {
      y += h;
      const QString cells[3] = {Qs(rows[r].user), Qs(rows[r].meaning), FormatSignatureTime(rows[r].utc, rows[r].daylight)};
      for (int c = 0; c < 3; ++c)
        painter.drawText(QRect(columns[c], y - h, width / 3, h), Qt::AlignLeft | Qt::AlignVCenter, cells[c]);
    }
  }
  if (aborted) {
    // Aborted while the painter is still active, because ending the painter first would complete
    // the job.
    printer.abort();
    painter.end();
    return finish(false);
  }
  painter.end();
  return finish(true);
}

// ---- the signature list ---------------------------------------------------------------

CFileDigiSignPropPage::CFileDigiSignPropPage(CLogger* logger, CBrenicDoc* document)
    : logger_(logger),
      document_(document),
      list_(new QTreeWidget(this)),
      reason_(new QLabel(this)),
      add_(new QPushButton(DisplayText(doctext::kSignatureAdd), this)),
      print_(new QPushButton(DisplayText(doctext::kSignaturePrint), this)) {
  setObjectName(QStringLiteral("11000"));
  list_->setObjectName(QString::number(kListId));
  reason_->setObjectName(QString::number(kReasonId));
  add_->setObjectName(QString::number(kAddId));
  print_->setObjectName(QString::number(kPrintId));
  list_->setRootIsDecorated(false);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setHeaderLabels({DisplayText(233), DisplayText(234), DisplayText(235)});
  list_->header()->setSectionResizeMode(QHeaderView::Stretch);
  list_->setMinimumSize(440, 180);
  reason_->setWordWrap(true);

  auto* layout = new QVBoxLayout(this);
  auto* caption = new QLabel(DisplayText(doctext::kSignatureListLabel), this);
  caption->setBuddy(list_);
  layout->addWidget(caption);
  layout->addWidget(list_, 1);
  layout->addWidget(reason_);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  buttons->addWidget(add_);
  buttons->addWidget(print_);
  layout->addLayout(buttons);
  connect(add_, &QPushButton::clicked, this, [this] { OnAdd(); });
  connect(print_, &QPushButton::clicked, this, [this] { OnPrint(); });

  // The state of the Add button and the reason are worked out once, when the page is built; a
  // later logon or a saved document does not change them on an open page.
  CSignatureSession* session = GetSignatureSession();
  const bool modified = document_ != nullptr && document_->IsModified();
  const bool loggedOn = IsUserLoggedOn();
  const bool hasGroups = session != nullptr && !session->GroupNames().empty();
  add_->setEnabled(!modified && loggedOn && hasGroups);
  uint32_t reason = 0;
  // Only the first obstacle is named. The order matters: without a session the user also counts as
  // not logged on and without groups, so testing those first would hide the real cause.
  if (session == nullptr || !session->IsBound()) reason = 244;
  else if (!loggedOn) reason = 241;
  else if (!hasGroups) reason = 242;
  else if (modified) reason = 243;
  reason_->setText(reason != 0 ? DisplayText(reason) : QString());
  FillList();
}

void CFileDigiSignPropPage::AddRow(const QString& user, const QString& meaning, const QString& time) {
  auto* item = new QTreeWidgetItem(list_);
  item->setText(0, user);
  item->setText(1, meaning);
  item->setText(2, time);
}

void CFileDigiSignPropPage::FillList() {
  list_->clear();
  for (const SignatureRow& row : ReadSignatures(logger_))
    AddRow(Qs(row.user), Qs(row.meaning), FormatSignatureTime(row.utc, row.daylight));
  // Printing from the page needs at least one signature; OnAdd enables the button again after the
  // first one.
  print_->setEnabled(list_->topLevelItemCount() > 0);
}

void CFileDigiSignPropPage::OnAdd() {
  // Tested again because the session can have changed since the page enabled the button.
  CSignatureSession* session = GetSignatureSession();
  if (session == nullptr || logger_ == nullptr || session->UserName().empty() || session->GroupNames().empty())
    return;
  CDigitalSignDlg dialog(document_, this);
  // After too many wrong passwords the dialog also closes by way of OK, but with an empty meaning.
  // The second test is what keeps that from becoming a signature.
  if (dialog.DoModal() != QDialog::Accepted || dialog.Meaning().isEmpty()) return;
  const CSysTime local(plat::LocalNow());
  // When the signature could not be added, the list stays as it was. On success the new row is
  // appended directly, with the time taken just before the call, and the list is not read again.
  if (!AddSignature(*logger_, session->UserName(), dialog.Meaning().toStdString())) return;
  AddRow(Qs(session->UserName()), dialog.Meaning(), FormatSignatureStamp(local));
  print_->setEnabled(true);
}

void CFileDigiSignPropPage::OnPrint() {
  // The reference is to the application's own printer object, so what the user picks in the dialog
  // is set on that object and not on a copy.
  QPrinter& printer = fw::AppPrinter();
  QPrintDialog dialog(&printer, this);
  dialog.setPrintRange(QAbstractPrintDialog::AllPages);
  if (dialog.exec() != QDialog::Accepted) return;
  // Without a page range both numbers are passed as 0, which PrintSignatures takes as all pages.
  const bool range = printer.printRange() == QPrinter::PageRange;
  PrintSignatures(logger_, printer, range ? printer.fromPage() : 0, range ? printer.toPage() : 0);
}

// ---- the signing dialogs ----------------------------------------------------------------

CSignatureDialog::CSignatureDialog(uint32_t templateId, CBrenicDoc* document, QWidget* parent, int userId,
                                   int passwordId, int meaningId, int extraWrong, bool automatic)
    : fw::CDialogBase(templateId, parent),
      user_(new QLineEdit(this)),
      password_(new QLineEdit(this)),
      meanings_(new QComboBox(this)),
      document_(document),
      extraWrong_(extraWrong),
      automatic_(automatic) {
  // Only creates and numbers the fields; the derived constructors place them in a form with their
  // own labels.
  SetControlId(user_, userId);
  SetControlId(password_, passwordId);
  SetControlId(meanings_, meaningId);
  password_->setEchoMode(QLineEdit::Password);
  password_->setMaxLength(kMaxPasswordChars);
  user_->setMinimumWidth(240);
}

bool CSignatureDialog::OnInitDialog() {
  CSignatureSession* session = GetSignatureSession();
  user_->setText(session != nullptr ? Qs(session->UserName()) : QString());
  password_->clear();
  // The field is open only when the policy asks for a password; OnOK tests the same flag and
  // otherwise ignores the field.
  password_->setEnabled(session != nullptr &&
                        (session->PolicyFlags() & CSignatureSession::kSigningNeedsPassword) != 0);
  meanings_->clear();
  if (session != nullptr) {
    for (const std::string& group : session->GroupNames()) meanings_->addItem(Qs(group));
  }
  if (meanings_->count() > 0) meanings_->setCurrentIndex(0);
  // A single meaning is already selected, so there is nothing to choose; with none the box is
  // empty and OnOK does not get past the selection test.
  meanings_->setEnabled(meanings_->count() >= 2);
  return true;
}

void CSignatureDialog::OnOK() {
  CSignatureSession* session = GetSignatureSession();
  // The automatic dialog drops an earlier result at once, so an attempt that stops halfway leaves
  // no meaning behind.
  if (automatic_) meaning_.clear();
  if (session == nullptr) return;
  if ((session->PolicyFlags() & CSignatureSession::kSigningNeedsPassword) != 0) {
    // A policy limit of 0 counts as 3, and each dialog adds its own extra: 3 + 2 = 5 for
    // CDigitalSignDlg and 3 + 1 = 4 for CAutoDigitalSignatureDlg.
    const int limit = session->WrongPasswordLimit() == 0 ? 3 : session->WrongPasswordLimit();
    // The wrong passwords the dialog takes before it gives up, counted across dialogs.
    const int allowed = limit + extraWrong_;
    // Closes through the base OnOK with the meaning cleared; callers must read an empty meaning as
    // not signed.
    auto giveUp = [&] {
      meaning_.clear();
      password_->clear();
      fw::CDialogBase::OnOK();
    };
    // When earlier dialogs have used up the attempts, the password is not even checked, so a right
    // one does not help here.
    if (session->FailedSignaturePasswords() >= allowed) {
      fw::ShowMessage(DisplayText(798), fw::MsgIcon::Stop, fw::kMbOk, this);
      giveUp();
      return;
    }
    QByteArray typed = password_->text().left(kMaxPasswordChars).toUtf8();
    std::string password(typed.constData(), static_cast<size_t>(typed.size()));
    // The bytes are wiped only after the copy into `password` is made, and that copy right after
    // the check, so neither keeps the password longer than needed.
    plat::SecureWipe(typed.data(), static_cast<size_t>(typed.size()));
    const int32_t result = session->VerifyPassword(password);
    plat::SecureWipe(password);
    if (result != 0) {
      // The count is stored before the message appears. With 5 allowed, the fourth wrong password
      // leaves the dialog open for another try and the fifth closes it.
      const int wrong = session->FailedSignaturePasswords() + 1;
      session->SetFailedSignaturePasswords(wrong);
      fw::ShowMessage(DisplayText(798), fw::MsgIcon::Stop, fw::kMbOk, this);
      if (wrong >= allowed) {
        giveUp();
        return;
      }
      password_->clear();
      password_->setFocus();
      return;
    }
    // A right password clears the count even if the user then declines the confirmation.
    session->SetFailedSignaturePasswords(0);
  }
  // Without a selected meaning nothing is signed. The automatic dialog selects the first one and
  // waits for another OK.
  if (meanings_->currentIndex() < 0) {
    if (automatic_ && meanings_->count() > 0) meanings_->setCurrentIndex(0);
    return;
  }
  const QString meaning = meanings_->currentText();
  const std::string user = session->UserName();
  const std::string title = document_ != nullptr ? document_->GetTitle().toStdString() : std::string();
  const std::string pattern = LoadDisplayString(791);
  // Sized in UTF-8 bytes for the pattern and all three texts with 8 to spare, enough as long as
  // the pattern uses each text once, in the order user, meaning, title.
  std::vector<char> text(pattern.size() + user.size() + static_cast<size_t>(meaning.toUtf8().size()) + title.size() + 8);
  std::snprintf(text.data(), text.size(), pattern.c_str(), user.c_str(), meaning.toUtf8().constData(), title.c_str());
  // Anything but Yes leaves the dialog open with its entries kept; only the focus moves.
  if (fw::ShowMessage(QString::fromUtf8(text.data()), fw::MsgIcon::Question, fw::kMbYesNo, this) != fw::kIdYes) {
    if (automatic_)
      meanings_->setFocus();
    else
      user_->setFocus();
    return;
  }
  // Set only after each check has passed; this is the result the caller reads through Meaning().
  meaning_ = meaning;
  password_->clear();
  fw::CDialogBase::OnOK();
}

CDigitalSignDlg::CDigitalSignDlg(CBrenicDoc* document, QWidget* parent)
    : CSignatureDialog(kTemplateId, document, parent, 11011, 30137, 11012, 2, false) {
  setWindowTitle(DisplayText(doctext::kAddSignatureCaption));
  // The name comes from the session and is the one the signature will carry, so it can be read but
  // not changed.
  user_->setReadOnly(true);
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout();
  form->addRow(DisplayText(doctext::kSignatureNameLabel), user_);
  form->addRow(DisplayText(doctext::kSignaturePasswordLabel), password_);
  form->addRow(DisplayText(doctext::kSignatureMeaningLabel), meanings_);
  layout->addLayout(form);
  layout->addWidget(MakeDialogButtons(this, true));
}

// Works like CDigitalSignDlg but allows one wrong password less. The final true makes OnOK clear
// the old meaning first, preselect a missing one and return the focus to the meanings after a
// declined confirmation.
CAutoDigitalSignatureDlg::CAutoDigitalSignatureDlg(CBrenicDoc* document, QWidget* parent)
    : CSignatureDialog(kTemplateId, document, parent, 30128, 30130, 30132, 1, true) {
  setWindowTitle(DisplayText(doctext::kAutoSignatureCaption));
  user_->setReadOnly(true);
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout();
  form->addRow(DisplayText(doctext::kAutoSignatureUserLabel), user_);
  form->addRow(DisplayText(doctext::kAutoSignaturePasswordLabel), password_);
  form->addRow(DisplayText(doctext::kAutoSignatureMeaningLabel), meanings_);
  layout->addLayout(form);
  layout->addWidget(MakeDialogButtons(this, true, true));
}
