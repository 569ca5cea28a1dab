// Property sheets: a page that refuses to be left keeps the user on it, OK and Apply
// reach only the pages that were shown, and Apply is offered while a page is modified.
#include "program/framework/property_sheet.h"

#include <QPushButton>
#include <QTabBar>
#include <QTimer>

#include <vector>

#include <gtest/gtest.h>

#include "framework_test_support.h"

namespace {

class TestPage : public fw::CPropertyPage {
 public:
  TestPage(uint32_t id, const QString& caption) : fw::CPropertyPage(id, caption) {}

  bool valid = true;
  int fills = 0;
  int reads = 0;
  int applies = 0;
  int cancels = 0;
  // The answer to sibling question 7 (0: none), and the questions heard.
  intptr_t answer = 0;
  std::vector<intptr_t> heard;

  intptr_t OnQuerySiblings(intptr_t code, void* data) override {
    heard.push_back(code);
    if (code == 7 && data != nullptr) *static_cast<int*>(data) += 1;
    return code == 7 ? answer : 0;
  }

 protected:
  bool DoDataExchange(bool save) override {
    (save ? reads : fills)++;
    return !save || valid;
  }
  void OnOK() override { ++applies; }
  void OnCancel() override { ++cancels; }
};

// A sheet as the program's sheet class makes one, with its button texts.
struct TestSheet : fw::CPropertySheet {
  TestSheet() {
    for (int id : {kIdOk, kIdCancel, kIdApply, kIdHelp}) SetButtonText(id, QString::number(id));
  }
};

struct SheetFixture : ::testing::Test, fwtest::UsesQt {
  SheetFixture() {
    general = new TestPage(9100, "General");
    files = new TestPage(9140, "Files");
    zoom = new TestPage(9480, "Zoom");
    for (TestPage* page : {general, files, zoom}) sheet.AddPage(page);
  }
  TestSheet sheet;
  TestPage* general;
  TestPage* files;
  TestPage* zoom;
};

TEST_F(SheetFixture, AnInvalidPageKeepsTheUserOnIt) {
  sheet.show();
  EXPECT_EQ(sheet.GetActivePage(), general);
  EXPECT_EQ(general->fills, 1);  // filled once when it was made

  general->valid = false;
  sheet.findChild<QTabBar*>()->setCurrentIndex(1);
  EXPECT_EQ(sheet.GetActiveIndex(), 0);
  EXPECT_EQ(sheet.findChild<QTabBar*>()->currentIndex(), 0);
  EXPECT_FALSE(files->IsCreated());

  general->valid = true;
  ASSERT_TRUE(sheet.SetActivePage(1));
  EXPECT_TRUE(files->IsCreated());
  // Coming back fills the page again from its data.
  ASSERT_TRUE(sheet.SetActivePage(0));
  EXPECT_EQ(general->fills, 2);
}

TEST_F(SheetFixture, OkAppliesTheShownPagesAndCancelCancelsThem) {
  QTimer::singleShot(0, [this] {
    sheet.SetActivePage(2);
    zoom->valid = false;
    sheet.Button(fw::CPropertySheet::kIdOk)->click();  // refused: the sheet stays
    zoom->valid = true;
    sheet.Button(fw::CPropertySheet::kIdOk)->click();
  });
  EXPECT_EQ(sheet.DoModal(), QDialog::Accepted);
  EXPECT_EQ(general->applies, 1);
  EXPECT_EQ(files->applies, 0);  // never shown
  EXPECT_EQ(zoom->applies, 1);

  TestSheet other;
  auto* page = new TestPage(1, "One");
  other.AddPage(page);
  QTimer::singleShot(0, [&other] { other.Button(fw::CPropertySheet::kIdCancel)->click(); });
  EXPECT_EQ(other.DoModal(), QDialog::Rejected);
  EXPECT_EQ(page->cancels, 1);
  EXPECT_EQ(page->applies, 0);
}

TEST_F(SheetFixture, SiblingQuestionsReachTheShownPagesUntilOneAnswers) {
  sheet.show();
  ASSERT_TRUE(sheet.SetActivePage(2));  // files was never shown
  int asked = 0;
  EXPECT_EQ(zoom->QuerySiblings(7, &asked), 0);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(general->heard, (std::vector<intptr_t>{7}));
  EXPECT_TRUE(files->heard.empty());
  EXPECT_EQ(zoom->heard, (std::vector<intptr_t>{7}));

  general->answer = 42;
  zoom->answer = 5;
  asked = 0;
  EXPECT_EQ(zoom->QuerySiblings(7, &asked), 42);
  EXPECT_EQ(asked, 1);  // the first answer ends the question

  TestPage alone(3, "Alone");
  EXPECT_EQ(alone.QuerySiblings(7, nullptr), 0);
}

TEST_F(SheetFixture, ApplyIsOfferedWhileAPageIsModified) {
  sheet.show();
  QPushButton* apply = sheet.Button(fw::CPropertySheet::kIdApply);
  EXPECT_FALSE(apply->isEnabled());
  general->SetModified();
  EXPECT_TRUE(apply->isEnabled());
  EXPECT_TRUE(sheet.Apply());
  EXPECT_EQ(general->applies, 1);
  EXPECT_FALSE(apply->isEnabled());
  EXPECT_FALSE(general->IsModified());
  EXPECT_TRUE(sheet.isVisible());
}

}  // namespace
