// The wizard framework offscreen with a stub wizard: moves by the tabs that exist, a page
// that refuses to be left, the header, the busy state and Restart.
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QPushButton>
#include <QVBoxLayout>
#include <QTabBar>

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "program/wizards/task_wizard.h"
#include "program/wizards/wizard_pictures.h"
#include "tests/program/document/document_test_support.h"

namespace {

class StubPage : public CWizardPage {
 public:
  StubPage(uint32_t templateId, bool* valid) : CWizardPage(templateId), valid_(valid) {
    // The last page holds a line longer than the wizard is wide.
    if (templateId == 6200) (new QVBoxLayout(this))->addWidget(new QLabel(QString(300, QLatin1Char('w')), this));
  }
  bool UpdateData(bool save) override { return !save || valid_ == nullptr || *valid_; }

 private:
  bool* valid_;
};

// Pages 0 to 5; tabs for the pages listed in `tabs`; page n has template 6100 + 20 n.
class StubWizard : public CTaskWizard {
 public:
  explicit StubWizard(std::vector<int16_t> tabs, int16_t last = 5) : tabs_(std::move(tabs)), last_(last) {}
  void InitTabs() override {
    for (int16_t page : tabs_) InsertTab(TabCount(), 5931, page);
  }
  void CreatePage(WIZ_PAGE_INFO& info, int16_t index) override {
    created.push_back(index);
    if (index < 0) return;
    info.page = new StubPage(6100 + 20 * static_cast<uint32_t>(index), &valid);
    info.title = info.page->GetTemplateId() / 10 + 1000;
    info.subtitle = info.title + 1;
    info.bitmap = info.page->GetTemplateId();
  }
  void OnLeavePage(CWizardPage*, int16_t from) override { left.push_back(from); }
  int16_t GetLastPageIndex() const override { return last_; }
  void ResetTask() override { ++resets; }

  bool valid = true;
  std::vector<int16_t> created;
  std::vector<int16_t> left;
  int resets = 0;

 private:
  std::vector<int16_t> tabs_;
  int16_t last_;
};

class TaskWizard : public ::testing::Test {
 protected:
  void SetUp() override { doctest::App(); }
  doctest::EnglishTexts texts_;
};

TEST_F(TaskWizard, FindTabGoesToTheNearestPageWithATab) {
  StubWizard wizard({0, 2, 5});
  wizard.InitTabs();
  struct Case {
    int16_t index;
    int direction;
    int32_t expected;
  };
  const Case cases[] = {
      {2, 1, 2},  {2, -1, 2},  {1, 1, 2},         {1, -1, 0},         {3, 1, 5},
      {4, -1, 2}, {6, 1, INT32_MAX}, {-1, -1, INT32_MIN}, {3, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(wizard.FindTab(c.index, c.direction), c.expected) << c.index << " " << c.direction;
  // As 16-bit page indexes: past the last tab ends the wizard, before the first is page 0.
  EXPECT_EQ(static_cast<int16_t>(INT32_MAX), -1);
  EXPECT_EQ(static_cast<int16_t>(INT32_MIN), 0);
  StubWizard empty({});
  EXPECT_EQ(empty.FindTab(3, 0), -1);
}

TEST_F(TaskWizard, NextAndBackSkipPagesWithoutATabAndNextPastTheLastFinishes) {
  StubWizard wizard({0, 2, 3});
  wizard.show();
  EXPECT_EQ(wizard.CurrentIndex(), 0);
  EXPECT_FALSE(wizard.Button(CTaskWizard::kIdBack)->isEnabled());
  // Heading 1610 is absent from the table: only the page's text shows.
  EXPECT_EQ(wizard.GetDlgItem(CTaskWizard::kIdTitle)->property("plainTitle").toString(), DisplayText(1611));
  wizard.Button(CTaskWizard::kIdNext)->click();
  EXPECT_EQ(wizard.CurrentIndex(), 2);
  EXPECT_EQ(wizard.Tabs()->currentIndex(), 1);
  EXPECT_TRUE(wizard.Button(CTaskWizard::kIdBack)->isEnabled());
  wizard.Button(CTaskWizard::kIdBack)->click();
  EXPECT_EQ(wizard.CurrentIndex(), 0);
  wizard.Button(CTaskWizard::kIdNext)->click();
  wizard.Button(CTaskWizard::kIdNext)->click();
  EXPECT_EQ(wizard.CurrentIndex(), 3);
  wizard.Button(CTaskWizard::kIdNext)->click();  // no tab after page 3
  EXPECT_EQ(wizard.result(), QDialog::Accepted);
  EXPECT_EQ(wizard.created.back(), -1);
  EXPECT_EQ(wizard.left, (std::vector<int16_t>{0, 2, 0, 2, 3}));
}

TEST_F(TaskWizard, APageThatRefusesKeepsItsPlaceAndItsTab) {
  StubWizard wizard({0, 1, 2});
  wizard.show();
  wizard.valid = false;
  wizard.Button(CTaskWizard::kIdNext)->click();
  EXPECT_EQ(wizard.CurrentIndex(), 0);
  wizard.Tabs()->setCurrentIndex(2);  // a click on the third tab
  EXPECT_EQ(wizard.CurrentIndex(), 0);
  EXPECT_EQ(wizard.Tabs()->currentIndex(), 0);
  wizard.valid = true;
  wizard.Tabs()->setCurrentIndex(2);
  EXPECT_EQ(wizard.CurrentIndex(), 2);
  // The tab of the page shown changes nothing.
  const size_t made = wizard.created.size();
  wizard.Tabs()->setCurrentIndex(2);
  EXPECT_EQ(wizard.created.size(), made);
}

TEST_F(TaskWizard, BusyKeepsBackAndRestartDisabledAndRestartGoesToPageOne) {
  StubWizard wizard({0, 1, 2, 3});
  wizard.show();
  wizard.Button(CTaskWizard::kIdNext)->click();
  wizard.Button(CTaskWizard::kIdNext)->click();
  EXPECT_EQ(wizard.CurrentIndex(), 2);
  wizard.SetBusy(true);
  EXPECT_FALSE(wizard.Button(CTaskWizard::kIdBack)->isEnabled());
  EXPECT_FALSE(wizard.Button(CTaskWizard::kIdRestart)->isEnabled());
  wizard.SetBusy(false);
  EXPECT_TRUE(wizard.Button(CTaskWizard::kIdBack)->isEnabled());
  EXPECT_TRUE(wizard.Button(CTaskWizard::kIdRestart)->isEnabled());
  wizard.Button(CTaskWizard::kIdRestart)->click();
  EXPECT_EQ(wizard.resets, 1);
  EXPECT_EQ(wizard.CurrentIndex(), 1);
}

TEST_F(TaskWizard, TheSameHeaderPictureIsLoadedOnce) {
  StubWizard wizard({0, 1});
  wizard.show();
  const int loads = wizard.HeaderLoads();
  wizard.SetHeaderBitmap(wizard.HeaderBitmap());
  EXPECT_EQ(wizard.HeaderLoads(), loads);
  wizard.SetHeaderBitmap(4711);
  EXPECT_EQ(wizard.HeaderLoads(), loads + 1);
  // The language library has no such picture: the wizard draws its own.
  auto* picture = qobject_cast<QLabel*>(wizard.GetDlgItem(CTaskWizard::kIdBitmap));
  ASSERT_NE(picture, nullptr);
  EXPECT_TRUE(picture->isVisible());
  EXPECT_FALSE(picture->pixmap().isNull());
  wizard.SetHeaderBitmap(0);
  EXPECT_FALSE(picture->isVisible()) << "a page without a picture has none";
}

TEST(WizardPictures, EachWizardHasItsOwnPictureDrawnSharpAtTheScale) {
  doctest::App();
  EXPECT_EQ(WizardPictureOf(6120), WizardPicture::kDownload);
  EXPECT_EQ(WizardPictureOf(6180), WizardPicture::kDownload);
  EXPECT_EQ(WizardPictureOf(8630), WizardPicture::kMultipleTrips);
  EXPECT_EQ(WizardPictureOf(5020), WizardPicture::kProgram);
  EXPECT_EQ(WizardPictureOf(4711), WizardPicture::kGeneral);
  const WizardPicture all[] = {WizardPicture::kDownload, WizardPicture::kProgram, WizardPicture::kMultipleTrips,
                               WizardPicture::kGeneral};
  std::vector<QImage> drawn;
  for (WizardPicture picture : all) {
    const QPixmap twice = DrawWizardPicture(picture, 2.0);
    EXPECT_EQ(twice.size(), QSize(2 * kHeaderPictureSize, 2 * kHeaderPictureSize)) << "drawn at the device's pixels";
    EXPECT_EQ(twice.devicePixelRatio(), 2.0);
    drawn.push_back(DrawWizardPicture(picture, 1.0).toImage());
  }
  for (size_t i = 0; i < drawn.size(); ++i) {
    for (size_t j = i + 1; j < drawn.size(); ++j) EXPECT_NE(drawn[i], drawn[j]) << i << " " << j;
  }
}

// Pages that fit keep the wizard's size from page to page; a page that wants more makes
// it grow, no further than the free part of the screen, and the wizard does not shrink
// again on the pages after it.
TEST_F(TaskWizard, TheWizardKeepsItsSizeFromPageToPage) {
  StubWizard wizard({0, 1, 2, 3, 4, 5});
  wizard.show();
  const QSize first = wizard.size();
  for (int page = 1; page <= 4; ++page) {
    wizard.Button(CTaskWizard::kIdNext)->click();
    EXPECT_EQ(wizard.size(), first) << "page " << page;
  }
  // Page 5 holds a line longer than the wizard is wide.
  wizard.Button(CTaskWizard::kIdNext)->click();
  const QSize grown = wizard.size();
  EXPECT_GT(grown.width(), first.width());
  EXPECT_TRUE(wizard.screen()->availableGeometry().contains(wizard.frameGeometry()));
  wizard.Button(CTaskWizard::kIdBack)->click();
  EXPECT_EQ(wizard.size(), grown);
}

// A wizard that grows for a taller page makes room for that page and its own header,
// and no more: not for the longer header of the page before, nor for the height a
// wrapping header's hint gives at a width of its own.
class HeaderWizard : public CTaskWizard {
 public:
  void InitTabs() override {
    for (int16_t page : {0, 1}) InsertTab(TabCount(), 5931, page);
  }
  void CreatePage(WIZ_PAGE_INFO& info, int16_t index) override {
    if (index < 0) return;
    auto* page = new StubPage(6100 + 20 * static_cast<uint32_t>(index), nullptr);
    auto* rows = new QVBoxLayout(page);
    // Page 0: a short page under a long header; page 1: a tall page under a short one.
    for (int i = 0; i < (index == 0 ? 1 : 16); ++i) rows->addWidget(new QLabel(QStringLiteral("Row %1").arg(i), page));
    info.page = page;
    info.title = index == 0 ? 1840 : 5931;
  }
  int16_t GetLastPageIndex() const override { return 1; }
};

TEST_F(TaskWizard, GrowsForATallerPageByWhatItAndItsHeaderWant) {
  HeaderWizard wizard;
  wizard.show();
  const QSize first = wizard.size();
  wizard.Button(CTaskWizard::kIdNext)->click();
  QCoreApplication::processEvents();
  ASSERT_GT(wizard.height(), first.height()) << "the tall page makes the wizard grow";
  ASSERT_TRUE(wizard.screen()->availableGeometry().contains(wizard.frameGeometry()));
  QWidget* page = wizard.CurrentPage();
  ASSERT_NE(page, nullptr);
  // The page is given the room it asks for, neither a scroll bar nor a blank below it.
  EXPECT_GE(page->height(), page->sizeHint().height());
  EXPECT_LE(page->height(), page->sizeHint().height() + 4) << "page hint " << page->sizeHint().height();
}

}  // namespace
