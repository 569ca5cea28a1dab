// The dialog, page and sheet bases: the options' texture, the task wizard's keys routed
// through a page, the item and combo-box functions, and password edits left empty.
#include "program/controls/dialog_ex.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

#include "platform/module.h"
#include "program/binding/app_settings.h"
#include "program/controls/property_sheet_ex.h"
#include "program/framework/context_help.h"
#include "program/framework/page_scroller.h"
#include "program/binding/resource_module.h"
#include "tests/program/binding/binding_test_support.h"
#include "tests/program/offscreen_app.h"

namespace {

class DialogBasesTest : public ::testing::Test {
 protected:
  // The order is fixed: Qt first, then the language folder, then the library loaded from it. If
  // loading fails, the ASSERT ends SetUp and gtest skips the test's body but still runs TearDown.
  void SetUp() override {
    progtest::OffscreenApp();
    folder.AddLanguage("0409");
    plat::Module library;
    ASSERT_EQ(library.LoadFile(folder.Path() + "/libVelmora0409.so"), plat::ModuleStatus::kOk);
    texts = std::make_unique<CResourceModule>(std::move(library));
    // Only a plain pointer is installed; texts keeps the ownership.
    SetDisplayModule(texts.get());
    settings.m_localeInfo = LocaleInfoFromQLocale(QLocale("de_DE"));
    settings.m_localeFormats = ReadLocaleFormats(settings.m_localeInfo);
    SetAppSettings(&settings);
  }
  void TearDown() override {
    SetAppSettings(nullptr);
    SetDisplayModule(nullptr);
  }

  // Members are destroyed from the bottom up, so the loaded library is released before the folder
  // it came from.
  bindtest::ProgramFolder folder;
  std::unique_ptr<CResourceModule> texts;
  CAppSettings settings;
};

// A wizard stand-in: it records the commands its pages send it.
class Wizard : public QWidget {
  Q_OBJECT

 public:
  // Has buttons for 1004 and 1005 only. Other ids, such as 1009, have no button here, which the
  // routing test relies on.
  Wizard() {
    auto* layout = new QVBoxLayout(this);
    for (int id : {1004, 1005}) {
      auto* button = new QPushButton(QString::number(id), this);
      button->setObjectName(QString::number(id));
      layout->addWidget(button);
    }
  }
  // Q_INVOKABLE enters the function in the meta-object, so code that knows this wizard only as a
  // QWidget can still call it by name.
  Q_INVOKABLE bool OnCommand(int id) {
    commands.push_back(id);
    return true;
  }
  std::vector<int> commands;
};

TEST_F(DialogBasesTest, TheTextureComesWithTheOptionsAndAResetMessage) {
  CDialogEx dialog(100);
  auto* label = new QLabel("Interval", &dialog);
  auto* slider = new QSlider(Qt::Horizontal, &dialog);
  dialog.resize(40, 30);
  EXPECT_FALSE(dialog.Texture().HasImage());

  settings.m_dwDialogTexture = 901;
  // Qt takes over a posted event and deletes it after delivery. Nothing happens until
  // processEvents runs, so the texture is checked after that.
  QApplication::postEvent(&dialog, new QEvent(CDialogEx::kResetBackgroundEvent));
  QApplication::processEvents();
  ASSERT_TRUE(dialog.Texture().HasImage());
  // Texture 901 is a dark one: static texts turn white; the trackbar keeps its face.
  EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::white));
  EXPECT_TRUE(slider->autoFillBackground());

  // Tiled from the top-left corner: blue, white / red, green, over and over.
  label->hide();
  // Both controls are hidden so that they don't cover the pixels sampled below.
  slider->hide();
  QImage image(dialog.size(), QImage::Format_RGB32);
  dialog.render(&image);
  EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::blue));
  EXPECT_EQ(image.pixelColor(1, 0), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(0, 1), QColor(Qt::red));
  // The tile is two pixels wide and high, so (3, 3) falls on the same spot as (1, 1), its green
  // corner.
  EXPECT_EQ(image.pixelColor(3, 3), QColor(Qt::green));

  settings.m_dwDialogTexture = 0;
  // Calling the handler directly has the same effect as the posted event; with the option at 0 the
  // image goes and the label returns to the application's text colour.
  dialog.OnResetBackground();
  EXPECT_FALSE(dialog.Texture().HasImage());
  EXPECT_EQ(label->palette().color(QPalette::WindowText), QPalette().color(QPalette::WindowText));
}

TEST_F(DialogBasesTest, APageTakesItsSheetsTexture) {
  CMyPropertySheet sheet(QStringLiteral("Options"));
  auto* page = new CMyPropertyPageEx(9100, 0);
  sheet.AddPage(page);
  sheet.SetBackground(901);
  // Setting the sheet's background does not reach the page yet; the page takes it over when the
  // sheet is shown.
  EXPECT_FALSE(page->Texture().HasImage());
  sheet.show();
  EXPECT_EQ(page->Texture().Texture(), 901u);
  EXPECT_TRUE(page->Texture().HasImage());
  EXPECT_EQ(sheet.HelpContext(), CMyPropertySheet::kHelpContextOptions);
  sheet.SetGraphHelp();
  EXPECT_EQ(sheet.HelpContext(), CMyPropertySheet::kHelpContextGraph);
}

TEST_F(DialogBasesTest, WizardKeysReachEnabledButtonsOnly) {
  Wizard wizard;
  auto* page = new CDialogEx(1510, &wizard);
  // A dialog is a window of its own by default, even with a parent. This flag makes it an ordinary
  // child inside the wizard.
  page->setWindowFlags(Qt::Widget);
  auto* inner = new CDialogEx(1511, page);
  inner->setWindowFlags(Qt::Widget);
  auto* innerNext = new QPushButton("Next", inner);
  innerNext->setObjectName("1004");
  int innerClicks = 0;
  QObject::connect(innerNext, &QPushButton::clicked, [&innerClicks] { ++innerClicks; });

  // Two buttons are named 1004. findChild prefers the nearer one, so this disables the wizard's
  // own and leaves the inner dialog's enabled.
  wizard.findChild<QPushButton*>("1004")->setEnabled(false);
  page->RouteWizardKey(CDialogEx::kWizardKeyNext);
  EXPECT_TRUE(wizard.commands.empty());
  EXPECT_EQ(innerClicks, 1);  // the page's own dialog has an enabled Next

  page->RouteWizardKey(CDialogEx::kWizardKeyBack);
  // The wizard has no button for 1009 and still gets the command: a disabled button holds a key
  // back, a missing one does not.
  page->RouteWizardKey(CDialogEx::kWizardKey1009);
  EXPECT_EQ(wizard.commands, (std::vector<int>{1005, 1009}));

  page->EnableWizardKeys(false);
  page->RouteWizardKey(CDialogEx::kWizardKeyBack);
  EXPECT_EQ(wizard.commands.size(), 2u);

  // The wizard keys are still switched off here, yet both posts arrive below, so that switch does
  // not govern them.
  page->PostUpdateNextText();
  page->PostTaskComplete();
  EXPECT_EQ(wizard.commands.size(), 2u);  // posted, not sent
  QApplication::processEvents();
  EXPECT_EQ(wizard.commands, (std::vector<int>{1005, 1009, 1045, 1047}));
}

// A wizard's page that records the commands the wizard keys send it.
class RecordingPage : public CDialogEx {
 public:
  // Unlike Wizard, this page derives from CDialogEx and receives its commands through the virtual
  // OnCommand.
  explicit RecordingPage(QWidget* parent) : CDialogEx(5020, parent) { setWindowFlags(Qt::Widget); }
  bool OnCommand(int id) override {
    commands.push_back(id);
    return true;
  }
  std::vector<int> commands;
};

TEST_F(DialogBasesTest, AWizardsKeysReachItsPageInItsScrollingPageArea) {
  CDialogEx wizard(5000);
  auto* page = new RecordingPage(nullptr);
  auto* area = new fw::CPageScroller(page, &wizard);
  // A dialog inside the page is the page's to route to, not the wizard's.
  auto* inner = new RecordingPage(page);
  (void)area;
  // Here the key travels down, from the wizard to the page in its scroller, where the test before
  // sent it up from a page.
  wizard.RouteWizardKey(CDialogEx::kWizardKey1008);
  wizard.RouteWizardKey(CDialogEx::kWizardKey1009);
  EXPECT_EQ(page->commands, (std::vector<int>{1008, 1009}));
  EXPECT_TRUE(inner->commands.empty());
}

// F1 anywhere on a sheet (a page's control, the tabs, the buttons) asks for the shown
// page's topic; on the graph's sheet, for the sheet's one topic.
TEST_F(DialogBasesTest, F1OnASheetAsksForTheShownPagesTopic) {
  for (bool graph : {false, true}) {
    CMyPropertySheet sheet(QStringLiteral("Options"));
    std::vector<CMyPropertyPageEx*> pages;
    for (uint32_t id : {9100u, 9180u}) {
      pages.push_back(new CMyPropertyPageEx(id, 0));
      new QLineEdit(pages.back());
      sheet.AddPage(pages.back());
    }
    if (graph) sheet.SetGraphHelp();
    sheet.show();
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(sheet.SetActivePage(i));
      // On an ordinary sheet the expected topic is the shown page's template id, 9100 and then
      // 9180; with graph help it stays the same for both pages.
      const uint32_t topic = graph ? CMyPropertySheet::kHelpContextGraph : pages[static_cast<size_t>(i)]->TemplateId();
      for (const QWidget* where : std::initializer_list<const QWidget*>{
               pages[static_cast<size_t>(i)]->findChild<QLineEdit*>(), sheet.findChild<QTabBar*>(),
               sheet.Button(fw::CPropertySheet::kIdOk), &sheet}) {
        // The tab bar, the OK button and the sheet belong to no page, so their topic has to follow
        // the active page.
        EXPECT_EQ(fw::HelpIdOf(where), topic) << graph << " page " << i << " " << where->metaObject()->className();
      }
    }
  }
}

TEST_F(DialogBasesTest, ItemAndComboFunctions) {
  CDialogEx dialog(9480);
  auto* note = new QLabel(&dialog);
  note->setObjectName("9486");
  auto* range = new QLabel("Between %s and %s, 100%%", &dialog);
  range->setObjectName("9492");
  auto* edit = new QLineEdit(&dialog);
  edit->setObjectName("9488");
  auto* combo = new QComboBox(&dialog);
  combo->setObjectName("9483");
  combo->addItem("Temperature", 7);
  combo->addItem("Humidity", 9);
  // addItem makes the first entry current, so the selection is cleared to get a combo box with
  // nothing chosen.
  combo->setCurrentIndex(-1);

  dialog.FormatItemText("Maximum", 9486);
  EXPECT_EQ(note->text(), "Maximum");
  // One call fills the first "%s" only and leaves the second in place; "%%" becomes a single
  // percent sign.
  dialog.FormatItemText("0", 9492);
  EXPECT_EQ(range->text(), "Between 0 and %s, 100%");
  dialog.FormatItemTextById(138, 9486);  // "Velmora Test"; the item now has no "%s"
  EXPECT_EQ(note->text(), "Maximum");

  dialog.SetItemNumber(9488, 1234.5, 2);
  // Two decimals are asked for, but the trailing zero of 1.234,50 is trimmed.
  EXPECT_EQ(edit->text(), "1.234,5");
  dialog.LimitItemText(9488, 4);
  EXPECT_EQ(edit->maxLength(), 4);
  dialog.EnableItem(9488, false);
  EXPECT_FALSE(edit->isEnabled());

  EXPECT_EQ(dialog.GetComboSelData(9483), -1);
  // No control has id 1: a missing item gives 0, while an existing one without a selection gives
  // -1.
  EXPECT_EQ(dialog.GetComboSelData(1), 0);
  dialog.SelectComboData(9483, 9);
  EXPECT_EQ(dialog.GetComboSelData(9483), 9);
  // No entry carries 8. The selection is cleared and does not stay on "Humidity".
  dialog.SelectComboData(9483, 8);
  EXPECT_EQ(combo->currentIndex(), -1);
}

TEST_F(DialogBasesTest, MessagesCarryTheTitleAndPasswordEditsEndEmpty) {
  fw::SetMessageTitle("Velmora");
  // Has to exist before ShowMessage is called, so that the message is recorded in its list.
  bindtest::CapturedMessages messages;
  CDialogEx dialog(7900);
  auto* password = new QLineEdit(&dialog);
  password->setEchoMode(QLineEdit::Password);
  password->setText("secret");
  auto* name = new QLineEdit(&dialog);
  name->setText("alice");
  dialog.ShowMessage("Careful", fw::MsgIcon::Exclamation);
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].title, "Velmora");
  EXPECT_EQ(messages.shown[0].icon, fw::MsgIcon::Exclamation);
  // reject is public and virtual in QDialog, so a call through the base still runs the override of
  // a derived class.
  static_cast<QDialog&>(dialog).reject();
  EXPECT_EQ(password->text(), "");
  // The echo mode decides which edits are emptied, so the plain name edit keeps its text.
  EXPECT_EQ(name->text(), "alice");
}

}  // namespace

#include "dialog_bases_test.moc"
