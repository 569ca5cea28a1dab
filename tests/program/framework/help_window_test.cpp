// The help: its file read and refused, the window that shows a topic and follows links
// inside the file only, and the help id of a window, asked with F1 or by a click in the
// context-help mode.
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "framework_test_support.h"
#include "program/framework/context_help.h"
#include "program/framework/dialog_base.h"
#include "program/framework/help_window.h"

namespace {

// A header line comes first, then each "@topic" mark gives an id and a title, and the lines up to
// the next mark are the body. The mark with "x" in place of a number is damaged on purpose and
// sits between two good topics, so the tests can see that its body is not added to the topic
// before it.
const char kHelp[] =
    "VELMORA HELP 1\n"
    "@topic 0 Contents\n<p><a href=\"topic:6120\">Finding</a></p>\n"
    "@topic 6120 Finding the products\n<p>Tick each logger. <a href=\"http://example.com/\">web</a></p>\n"
    "@topic x broken mark\n<p>lost</p>\n"
    "@topic 9180 Communications\n<p>Ports.</p>\n";

TEST(HelpFile, ReadsTopicsAndRefusesWhatIsNoHelp) {
  fw::CHelpFile file;
  ASSERT_TRUE(file.Parse(QString::fromLatin1(kHelp)));
  // Four marks but three ids: the damaged one is skipped without making Parse fail for the whole
  // file.
  EXPECT_EQ(file.Ids(), (std::vector<uint32_t>{0, 6120, 9180}));
  ASSERT_NE(file.Find(6120), nullptr);
  EXPECT_EQ(file.Find(6120)->title, "Finding the products");
  EXPECT_FALSE(file.Find(6120)->body.contains("lost")) << "a damaged mark's lines join no topic";
  EXPECT_EQ(file.Find(5), nullptr);

  // In turn: no text at all, another number in the header, a good header with no topic after it,
  // and text without the header. Parse must return false for each.
  for (const char* bad : {"", "VELMORA HELP 2\n@topic 0 X\n", "VELMORA HELP 1\n", "<html>help</html>"}) {
    fw::CHelpFile other;
    EXPECT_FALSE(other.Parse(QString::fromLatin1(bad))) << bad;
  }
  fw::CHelpFile missing;
  EXPECT_FALSE(missing.Load(QStringLiteral("/nonexistent/libVelmora0409.hlp")));
}

struct HelpWindowTest : ::testing::Test, fwtest::UsesQt {
  HelpWindowTest() {
    // Parse changes the object, so it is filled through a non-const pointer first and then kept as
    // the shared const file that the window takes.
    auto made = std::make_shared<fw::CHelpFile>();
    made->Parse(QString::fromLatin1(kHelp));
    file = made;
  }
  std::shared_ptr<const fw::CHelpFile> file;
  fw::CHelpWindow::Texts texts{"Velmora Help", "&Contents", "< &Back", "&Forward >", "&Close"};
};

TEST_F(HelpWindowTest, ShowsTopicsFollowsLinksInsideAndGoesBack) {
  fw::CHelpWindow window(file, texts);
  window.ShowTopic(6120);
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(window.CurrentTopic(), 6120u);
  EXPECT_EQ(window.windowTitle(), "Velmora Help");
  EXPECT_TRUE(window.Browser()->toPlainText().contains("Tick each logger."));
  EXPECT_TRUE(window.Browser()->toPlainText().contains("Finding the products")) << "the title heads the page";

  // Following a link in a QTextBrowser also ends in setSource, so this stands for a click on a
  // topic link. It adds to the history, and that is what enables Back.
  window.Browser()->setSource(fw::CHelpWindow::UrlOf(9180));
  EXPECT_EQ(window.CurrentTopic(), 9180u);
  // The index relies on the order in which the window makes its buttons, Contents and then Back.
  // The assertion on the text stops the test if that order changes.
  auto* back = window.findChildren<QPushButton*>()[1];
  ASSERT_EQ(back->text(), "< &Back");
  EXPECT_TRUE(back->isEnabled());
  back->click();
  EXPECT_EQ(window.CurrentTopic(), 6120u);

  // Nothing outside the file is loaded.
  EXPECT_FALSE(window.Browser()->loadResource(QTextDocument::HtmlResource, QUrl("http://example.com/")).isValid());
  // This file exists on Unix systems, so an invalid result comes from the refusal and not from a
  // file that could not be found.
  EXPECT_FALSE(window.Browser()->loadResource(QTextDocument::HtmlResource, QUrl::fromLocalFile("/etc/passwd")).isValid());

  // A topic the file lacks shows the contents.
  window.ShowTopic(4242);
  // The window reports the topic it really shows, not the 4242 that was asked for.
  EXPECT_EQ(window.CurrentTopic(), fw::CHelpFile::kContents);
  EXPECT_TRUE(window.Browser()->toPlainText().contains("Finding"));
}

TEST(ContextHelp, AWindowsTopicIsTheNearestHelpIdAroundIt) {
  fwtest::Qt();
  fw::CDialogBase dialog(6120);
  // The chain is edit, page, dialog. At first only the dialog has an id, so the search from the
  // edit passes the page and ends at 6120. Once the page has 9180 the search stops there, while
  // the dialog keeps its own id because the search only goes outwards.
  auto* page = new QWidget(&dialog);
  auto* edit = new QLineEdit(page);
  EXPECT_EQ(fw::HelpIdOf(edit), 6120u) << "a dialog's topic is its template's";
  fw::SetHelpId(page, 9180);
  EXPECT_EQ(fw::HelpIdOf(edit), 9180u);
  EXPECT_EQ(fw::HelpIdOf(&dialog), 6120u);
  QWidget alone;
  // 0 means that no id was found, and a null widget gives the same answer.
  EXPECT_EQ(fw::HelpIdOf(&alone), 0u);
  EXPECT_EQ(fw::HelpIdOf(nullptr), 0u);
}

TEST(ContextHelp, F1AndAClickInContextHelpAskForTheTopic) {
  fwtest::Qt();
  std::vector<uint32_t> asked;
  // The handler only records ids, so the order and number of requests can be compared exactly.
  fw::InstallHelpKeys([&](uint32_t id) { asked.push_back(id); });
  fw::CDialogBase dialog(5700);
  auto* layout = new QVBoxLayout(&dialog);
  auto* page = new QWidget(&dialog);
  fw::SetHelpId(page, 9180);
  auto* edit = new QLineEdit(page);
  auto* other = new QPushButton(QStringLiteral("OK"), &dialog);
  layout->addWidget(page);
  layout->addWidget(other);
  (new QVBoxLayout(page))->addWidget(edit);
  dialog.show();
  dialog.activateWindow();
  // A widget gets the keyboard focus only while its window is active, so the test waits for that
  // before it sets the focus.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_F1);
  EXPECT_EQ(asked, (std::vector<uint32_t>{9180}));

  // Shift+F1 only enters the mode and asks for nothing itself: the comparison below finds one new
  // id, and that comes from the click.
  QTest::keyClick(edit, Qt::Key_F1, Qt::ShiftModifier);
  EXPECT_TRUE(fw::InContextHelp());
  // The button has no id of its own, so the click asks for the dialog's 5700. One click also ends
  // the mode.
  QTest::mouseClick(other, Qt::LeftButton);
  EXPECT_FALSE(fw::InContextHelp());
  EXPECT_EQ(asked, (std::vector<uint32_t>{9180, 5700}));

  fw::BeginContextHelp();
  QTest::keyClick(edit, Qt::Key_Escape);
  EXPECT_FALSE(fw::InContextHelp());
  EXPECT_EQ(asked.size(), 2u) << "Escape leaves the mode without help";
  // The handler refers to the local vector, so it is removed before the vector goes out of scope.
  fw::InstallHelpKeys(nullptr);
}

}  // namespace
