// Digital signatures end to end: a user database written by the tests' own writer, the
// user logged on through the real libraries, the signature page's reasons, the two
// signing dialogs with their wrong-password limits kept across reopening, and the
// printed list checked with pdfinfo and pdftotext.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "devicelib/context/user_forwarding.h"
#include "platform/digest.h"
#include "platform/text_codec.h"
#include "program/document/brenic_doc.h"
#include "program/document_ui/digital_signatures.h"
#include "program/document/logger.h"
#include "program/document/signature_session.h"
#include "tests/program/document/document_test_support.h"
#include "tests/userdb/user_db_folder.h"
#include "tests/userdb/user_db_writer.h"

namespace {

// Runs the signature code against a small user database and one logger file that the fixture
// writes afresh for a test. The fixture installs a LibrarySession as the signature session; tests
// log a user on through it, open the file in a CBrenicDoc and then drive the page, the dialogs or
// the printing. The dialogs check passwords and keep their count of failures through that session,
// so a test reads the outcome from its counters. The database path has to be set before the first
// logon, and the session is taken out again before the fixture that owns it goes.
constexpr unsigned kCom = 81;

// The session of a user logged on through the library, its policy and groups as the
// user database has them.
class LibrarySession : public CSignatureSession {
 public:
  // Returns false before touching a member, so a refused logon leaves the previous user, groups
  // and policy in place.
  bool LogOn(const std::u16string& name, const std::u16string& password) {
    LOGON_INFO info = userdb_test::MakeLogon(name, password);
    std::vector<char16_t> groups(512);
    // The length counts UTF-16 units, not bytes. The vector starts zero-filled, so a buffer left
    // untouched reads as an empty list.
    info.groupLength = static_cast<uint32_t>(groups.size());
    info.groups = reinterpret_cast<USERDB_CHAR16*>(groups.data());
    if (LibUserLogon(0, &info) != 0) return false;
    name_ = plat::Utf16ToUtf8(name);
    groups_.clear();
    // The names lie one after another, each ended by a zero, and an empty name ends the list. For
    // alice, "Reviewed" and "Approved" have eight letters each, so the loop stands at 0, 9 and
    // then 18, where the zero stops it.
    for (size_t at = 0; at < groups.size() && groups[at] != 0;) {
      std::u16string group(groups.data() + at);
      groups_.push_back(plat::Utf16ToUtf8(group));
      at += group.size() + 1;
    }
    USER_POLICY policy{};
    policy.size = USER_POLICY_SIZE;
    LibGetUserProfile(0, &policy);
    flags_ = policy.logonFlags;
    limit_ = policy.maxFailedLogons;
    // A successful logon clears the count of wrong signature passwords. Otherwise it changes only
    // through SetFailedSignaturePasswords or when the whole session is replaced.
    failed_ = 0;
    return true;
  }

  bool IsBound() const override { return bound_; }
  std::string UserName() const override { return name_; }
  std::vector<std::string> GroupNames() const override { return groups_; }
  uint32_t PolicyFlags() const override { return flags_; }
  uint16_t WrongPasswordLimit() const override { return limit_; }
  int32_t VerifyPassword(const std::string& password) override {
    // Counts right and wrong passwords alike, so a test can tell whether a dialog went to the
    // library at all.
    ++verifications;
    LOGON_INFO info = userdb_test::MakeLogon(plat::Utf8ToUtf16(name_), plat::Utf8ToUtf16(password));
    const int32_t result = LibUserVerify(0, &info);
    // The result is already stored, so the password can be erased from the structure before
    // returning.
    plat::SecureWipe(info.password, sizeof info.password);
    return result;
  }
  // The count lives in the session and not in a dialog, which is what lets it outlast the dialog
  // that raised it.
  int FailedSignaturePasswords() const override { return failed_; }
  void SetFailedSignaturePasswords(int count) override { failed_ = count; }

  // Public so that a test can play a program without a user database while the real one stays set
  // up.
  bool bound_ = true;
  int verifications = 0;

 private:
  std::string name_;
  std::vector<std::string> groups_;
  uint32_t flags_ = 0;
  uint16_t limit_ = 0;
  int failed_ = 0;
};

// Members are destroyed in reverse order, so the session and the folders go before the bound
// library does.
class Signatures : public ::testing::Test {
 protected:
  void SetUp() override {
    doctest::App();
    userdb_test::TestDatabase db;
    db.logonFlags = USER_LOGON_REQUIRED | USER_LOGON_SIGNATURE_PASSWORD;
    // The wrong-password test builds on this limit of 3: its expected counts of 4 and 5 follow
    // from it.
    db.maxFailedLogons = 3;
    // The groups become the meanings a user can sign with. Alice has two and so a real choice, bob
    // and dave have one each, and carol has none and may not sign.
    db.users = {{1, u"alice", u"Alice", u"", 0x40, {u"Reviewed", u"Approved"}},
                {2, u"bob", u"Bob", u"", 0x40, {u"Checked"}},
                {3, u"carol", u"Carol", u"", 0x40, {}},
                {4, u"dave", u"Dave", u"", 0x40, {u"Checked"}}};
    // Profiles belong to users by number: 1 is alice with "a-pass", 4 is dave with "d-pass".
    const std::vector<userdb_test::TestProfile> profiles = {
        {1, u"a-pass"}, {2, u"b-pass"}, {3, u"c-pass"}, {4, u"d-pass"}};
    users_.Write(db, &profiles);
    SetUserDbLibraryFolderForTesting(userdb_test::AdminLibraryFolder());
    ASSERT_EQ(Velmora_SetUserDatabasePath(0, users_.DatabasePath().string().c_str(), VMAPI_USERDB_STORE), 0);
    ShutdownUserDbForwarding();
    SetSignatureSession(&session_);

    doctest::Type13File file = doctest::ColdRoomTrip(0, 10);
    doctest::WriteType13File(file, kCom, folder_.File("signed.lcf"));
    path_ = file.path;
  }
  void TearDown() override {
    // The installed pointer refers to a fixture member, so it must be cleared before that member
    // is destroyed.
    SetSignatureSession(nullptr);
    SetUserDbLibraryFolderForTesting("");
    ShutdownUserDbForwarding();
  }

  // Adds signatures through the library as the logged-on user.
  void Sign(CLogger& logger, int n, const std::string& meaning) {
    // An item is the user name and the meaning, each ended by a zero: "alice", zero, "QA0", zero
    // makes 10 bytes. The length is passed along because the text has a zero in its middle. A
    // failed assertion leaves just this helper, so the caller has to check for it.
    for (int i = 0; i < n; ++i) {
      std::string item = session_.UserName();
      item.push_back('\0');
      item += meaning + std::to_string(i);
      item.push_back('\0');
      ASSERT_EQ(logger.AddFileItem(item.data(), static_cast<uint32_t>(item.size())), 1);
    }
  }

  doctest::BoundLibrary library_;
  doctest::EnglishTexts texts_;
  doctest::TestSettings settings_;
  doctest::TempFolder folder_;
  userdb_test::UserDbFolder users_;
  LibrarySession session_;
  std::string path_;
};

// The page's controls carry their numeric id, written in decimal, as object name; the lookups here
// and in the dialogs rely on that.
QString Reason(CFileDigiSignPropPage& page) {
  return page.findChild<QLabel*>(QString::number(CFileDigiSignPropPage::kReasonId))->text();
}
QPushButton* Button(CFileDigiSignPropPage& page, int id) { return page.findChild<QPushButton*>(QString::number(id)); }

TEST_F(Signatures, ThePageSaysWhySigningIsNotPossible) {
  CBrenicDoc doc;
  ASSERT_TRUE(doc.OnOpenDocument(QString::fromStdString(path_)));
  struct Case {
    const char* name;
    std::u16string user, password;
    bool bound, modify;
    const char* reason;
    bool add;
  } cases[] = {
      {"no user database", u"", u"", false, false,
       "You cannot add a digital signature as your administrator has not provided you with access to the user "
       "database.",
       false},
      {"nobody logged on", u"", u"", true, false, "You must logon to the software to be able to add digital signature(s)",
       false},
      {"a user without groups", u"carol", u"c-pass", true, false,
       "Your administrator has not provided you with permission to add digital signature(s)", false},
      {"unsaved changes", u"alice", u"a-pass", true, true,
       "You must save this file to disk to be able to add digital signature(s)", false},
      {"ready", u"alice", u"a-pass", true, false, "", true},
  };
  for (const Case& c : cases) {
    // Assigning a new session drops the last case's user, groups and count but keeps the object's
    // address, so the installed pointer stays valid.
    session_ = LibrarySession();
    session_.bound_ = c.bound;
    if (!c.user.empty()) {
      ASSERT_TRUE(session_.LogOn(c.user, c.password)) << c.name;
    }
    // The document is shared by the cases, so the flag is set both ways and not just raised.
    doc.Logger(0)->SetModified(c.modify);
    // Built after the session and the flag are set, because the reason is read straight after
    // construction.
    CFileDigiSignPropPage page(doc.Logger(0), &doc);
    EXPECT_EQ(Reason(page), c.reason) << c.name;
    EXPECT_EQ(Button(page, CFileDigiSignPropPage::kAddId)->isEnabled(), c.add) << c.name;
    // No case signs the file, so there is nothing to print even when adding is possible.
    EXPECT_FALSE(Button(page, CFileDigiSignPropPage::kPrintId)->isEnabled()) << c.name;
  }
}

TEST_F(Signatures, SigningAddsARowThatTheFileKeeps) {
  CBrenicDoc doc;
  ASSERT_TRUE(doc.OnOpenDocument(QString::fromStdString(path_)));
  ASSERT_TRUE(session_.LogOn(u"alice", u"a-pass"));
  CFileDigiSignPropPage page(doc.Logger(0), &doc);
  QStringList meanings;
  // Must be in place before OnAdd, which runs the dialog modally; this function acts as the user
  // meanwhile.
  doctest::ModalAnswers answers([&](QWidget* w) {
    auto* dialog = qobject_cast<CDigitalSignDlg*>(w);
    ASSERT_NE(dialog, nullptr);
    auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("11012"));
    for (int i = 0; i < combo->count(); ++i) meanings << combo->itemText(i);
    EXPECT_TRUE(combo->isEnabled());
    EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("11011"))->text(), "alice");
    // Picks the second meaning, so that the row below proves the choice was used and not simply
    // the first entry.
    combo->setCurrentIndex(1);
    dialog->findChild<QLineEdit*>(QStringLiteral("30137"))->setText(QStringLiteral("a-pass"));
    // Called through QDialog, where accept is a public virtual slot, so an override in the dialog
    // still runs.
    static_cast<QDialog*>(dialog)->accept();
  });
  doctest::CapturedMessages messages(fw::kIdYes);
  page.OnAdd();
  EXPECT_EQ(meanings, (QStringList{"Reviewed", "Approved"}));
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].text, "Are you sure you want to permantly add this digital signature for the user "
                                    "\"alice\" with the comment \"Approved\" to the file \"signed\"?");
  ASSERT_EQ(page.List()->topLevelItemCount(), 1);
  EXPECT_EQ(page.List()->topLevelItem(0)->text(0), "alice");
  EXPECT_EQ(page.List()->topLevelItem(0)->text(1), "Approved");
  EXPECT_TRUE(Button(page, CFileDigiSignPropPage::kPrintId)->isEnabled());
  // The file keeps it.
  const std::vector<SignatureRow> rows = ReadSignatures(doc.Logger(0));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].user, "alice");
  EXPECT_EQ(rows[0].meaning, "Approved");
  // A second page built from the same logger shows the row too, so it does not live just in the
  // first page's list.
  CFileDigiSignPropPage again(doc.Logger(0), &doc);
  EXPECT_EQ(again.List()->topLevelItemCount(), 1);
}

TEST_F(Signatures, WrongPasswordsAreCountedAcrossDialogs) {
  CBrenicDoc doc;
  ASSERT_TRUE(doc.OnOpenDocument(QString::fromStdString(path_)));
  struct Case {
    const char* name;
    bool automatic;
    // With the limit of 3, the dialog from the list closes on the fifth wrong password and the one
    // offered after a download on the fourth.
    int wrongBeforeGivingUp;
    std::u16string user, password;
  } cases[] = {{"from the signature list", false, 5, u"bob", u"b-pass"},
               {"offered after a download", true, 4, u"dave", u"d-pass"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    session_ = LibrarySession();
    ASSERT_TRUE(session_.LogOn(c.user, c.password));
    int shown = 0;
    doctest::ModalAnswers answers([&](QWidget* w) {
      auto* dialog = qobject_cast<CSignatureDialog*>(w);
      ASSERT_NE(dialog, nullptr);
      ++shown;
      // A single group: the list shows it, selected, and cannot be opened.
      auto* combo = dialog->findChild<QComboBox*>(QString::number(c.automatic ? 30132 : 11012));
      EXPECT_FALSE(combo->isEnabled());
      EXPECT_EQ(combo->currentText(), "Checked");
      auto* password = dialog->findChild<QLineEdit*>(QString::number(c.automatic ? 30130 : 30137));
      // Wrong passwords until the dialog gives up.
      for (int i = 0; i < 10 && dialog->isVisible(); ++i) {
        // A wrong password leaves the dialog open until it gives up. The bound of 10 tries ends
        // the loop even if it does not, and the visibility check after it then fails.
        password->setText(QStringLiteral("wrong"));
        static_cast<QDialog*>(dialog)->accept();
      }
      EXPECT_FALSE(dialog->isVisible());
    });
    doctest::CapturedMessages messages;
    std::unique_ptr<CSignatureDialog> dialog;
    if (c.automatic) {
      dialog = std::make_unique<CAutoDigitalSignatureDlg>(&doc, nullptr);
    } else {
      dialog = std::make_unique<CDigitalSignDlg>(&doc, nullptr);
    }
    dialog->DoModal();
    EXPECT_TRUE(dialog->Meaning().isEmpty());
    EXPECT_EQ(session_.verifications, c.wrongBeforeGivingUp);
    EXPECT_EQ(session_.FailedSignaturePasswords(), c.wrongBeforeGivingUp);
    // Each wrong password brings one message, the last one included.
    EXPECT_EQ(messages.shown.size(), static_cast<size_t>(c.wrongBeforeGivingUp));
    // Opening a dialog again gives no fresh guesses: it refuses without asking the library.
    std::unique_ptr<CSignatureDialog> reopened;
    if (c.automatic) {
      reopened = std::make_unique<CAutoDigitalSignatureDlg>(&doc, nullptr);
    } else {
      reopened = std::make_unique<CDigitalSignDlg>(&doc, nullptr);
    }
    reopened->DoModal();
    EXPECT_TRUE(reopened->Meaning().isEmpty());
    // The reopened dialog was also given a wrong password by the same function, yet the number of
    // library calls has not moved.
    EXPECT_EQ(session_.verifications, c.wrongBeforeGivingUp);
    EXPECT_EQ(shown, 2);
  }
  EXPECT_TRUE(ReadSignatures(doc.Logger(0)).empty());
}

TEST_F(Signatures, DaylightSignaturesShowAnHourLater) {
  // The bias of -60 minutes puts local time an hour ahead of UTC, so 08:30 becomes 09:30, and
  // state 2 adds another hour. The clock stands in March and the signature in June: the state
  // passed in decides, not the current date.
  doctest::PinnedClock clock(plat::SYSTEMTIME{2024, 3, 0, 1, 12, 0, 0, 0}, -60);
  const plat::SYSTEMTIME utc{2024, 6, 0, 10, 8, 30, 0, 0};
  EXPECT_EQ(FormatSignatureTime(utc, 1), "2024-06-10 09:30");
  EXPECT_EQ(FormatSignatureTime(utc, 2), "2024-06-10 10:30");
}

TEST_F(Signatures, LinesPerPageNeverReachZero) {
  // 721 / 40 gives 18 lines, and with the last argument true 681 / 40 gives 17.
  EXPECT_EQ(SignatureLinesPerPage(1000, 40, false), (1000 - 280 + 1) / 40);
  EXPECT_EQ(SignatureLinesPerPage(1000, 40, true), (1000 - 320 + 1) / 40);
  // 200 - 280 + 1 is negative, so the result is held at one line. A line height of zero and a
  // negative page height end there as well.
  EXPECT_EQ(SignatureLinesPerPage(200, 40, false), 1);
  EXPECT_EQ(SignatureLinesPerPage(200, 0, false), 1);
  EXPECT_EQ(SignatureLinesPerPage(-5, 10, true), 1);
}

// Returns what the command writes to standard output, or an empty string when it cannot be
// started. The command goes through the shell, so callers put paths in single quotes.
std::string Output(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    ::pclose(p);
  }
  return out;
}

// The page count pdfinfo reads from a file; -1 when it reads none.
int PdfPages(const std::string& path) {
  const std::string info = Output("pdfinfo '" + path + "'");
  const size_t at = info.find("Pages:");
  // Skips the six characters of "Pages:"; atoi passes over the blanks that follow.
  return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

TEST_F(Signatures, ThePrintedListAsPdf) {
  CBrenicDoc doc;
  ASSERT_TRUE(doc.OnOpenDocument(QString::fromStdString(path_)));
  ASSERT_TRUE(session_.LogOn(u"alice", u"a-pass"));
  // A small page, so that the list runs over two pages: as many entries as a page holds
  // and five more.
  const std::string pdf = folder_.File("list.pdf");
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(pdf));
  printer.setPageSize(QPageSize(QSizeF(100, 120), QPageSize::Millimeter));
  printer.setPageMargins(QMarginsF(5, 5, 5, 5), QPageLayout::Millimeter);
  // Measured for the printer, so that text heights are in the same pixels as the page height
  // below.
  const QFontMetrics metrics(QFont(), &printer);
  const QString fileName = QStringLiteral("signed.lcf");
  // The line height is the taller of the two sample texts. It has to agree with the one used in
  // printing, or the number of entries would not fill the pages as expected.
  const int h = std::max(metrics.boundingRect(fileName).height(), metrics.boundingRect(QStringLiteral("Page 1 of ^*y")).height());
  const int lines = SignatureLinesPerPage(printer.pageLayout().paintRectPixels(printer.resolution()).height(), h, false);
  ASSERT_GT(lines, 1);
  Sign(*doc.Logger(0), lines + 5, "QA");
  // A fatal failure inside Sign ends only Sign, so the test has to stop itself here.
  if (HasFatalFailure()) return;

  ASSERT_TRUE(PrintSignatures(doc.Logger(0), printer));
  EXPECT_EQ(PdfPages(pdf), 2);
  const std::string info = Output("pdfinfo '" + pdf + "'");
  EXPECT_NE(info.find("Digital Signatures: VTBF001564"), std::string::npos) << info;
  const std::string text = Output("pdftotext -layout '" + pdf + "' -");
  for (const char* expected : {"signed.lcf", "Page 1 of 2", "Page 2 of 2", "Serial Number: VTBF001564",
                               "Description: Cold room 3", "Username", "Meaning", "Timestamp", "alice", "QA0"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  }
  // Entries are numbered from 0, so the last of lines + 5 is lines + 4: with 12 lines a page, 17
  // entries end at QA16.
  EXPECT_NE(text.find("QA" + std::to_string(lines + 4)), std::string::npos);

  // A range past the last page is held to the pages there are.
  const std::string part = folder_.File("part.pdf");
  // The same printer gets a new file name, so the first PDF is not overwritten.
  printer.setOutputFileName(QString::fromStdString(part));
  // Pages 3 to 5 of a two-page list come down to page 2 alone, which still counts itself as "Page
  // 2 of 2".
  ASSERT_TRUE(PrintSignatures(doc.Logger(0), printer, 3, 5));
  EXPECT_EQ(PdfPages(part), 1);
  const std::string partText = Output("pdftotext -layout '" + part + "' -");
  EXPECT_NE(partText.find("Page 2 of 2"), std::string::npos) << partText;
  EXPECT_EQ(partText.find("QA0 "), std::string::npos);
}

}  // namespace
