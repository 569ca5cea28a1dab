// The dynamic splitter: rows and columns of views on one document, split up to the
// maximum and unsplit down to one pane, never leaving a view behind.
#include "program/framework/splitter_wnd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "framework_test_support.h"

namespace {

using fw::CSplitterWnd;
using fwtest::TestView;

class SplitterTest : public ::testing::Test, fwtest::UsesQt {
 protected:
  // A splitter on the test's document whose panes come from NewView.
  void Create(int maxRows = 2, int maxCols = 2) {
    ASSERT_TRUE(splitter_.CreateDynamic(maxRows, maxCols, QSize(10, 10), [this] { return NewView(); },
                                        &document_));
  }
  // Fails for the `failAt_`-th view (and after it); 0 never fails.
  fw::CView* NewView() {
    if (failAt_ != 0 && made_ + 1 >= failAt_) return nullptr;
    ++made_;
    return new TestView();
  }
  // Each row and column holds distinct views, and the document holds exactly those.
  void ExpectConsistent(int rows, int cols) {
    ASSERT_EQ(splitter_.GetRowCount(), rows);
    ASSERT_EQ(splitter_.GetColumnCount(), cols);
    std::vector<fw::CView*> panes;
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) panes.push_back(splitter_.GetPane(r, c));
    std::vector<fw::CView*> views = document_.Views();
    std::sort(panes.begin(), panes.end());
    std::sort(views.begin(), views.end());
    EXPECT_EQ(panes, views);
    EXPECT_EQ(std::adjacent_find(panes.begin(), panes.end()), panes.end());
  }

  fwtest::TestDocument document_;
  CSplitterWnd splitter_;
  int made_ = 0;
  int failAt_ = 0;
};

TEST_F(SplitterTest, SplitsUpToTheMaximumAndUnsplitsDownToOnePane) {
  Create();
  ExpectConsistent(1, 1);
  struct Step {
    const char* what;
    bool (CSplitterWnd::*split)();
    bool (CSplitterWnd::*unsplit)(int);
    int index;
    bool result;
    int rows, cols;
  } steps[] = {
      {"split a row", &CSplitterWnd::SplitRow, nullptr, 0, true, 2, 1},
      {"no third row", &CSplitterWnd::SplitRow, nullptr, 0, false, 2, 1},
      {"split a column", &CSplitterWnd::SplitColumn, nullptr, 0, true, 2, 2},
      {"no third column", &CSplitterWnd::SplitColumn, nullptr, 0, false, 2, 2},
      {"no such row", nullptr, &CSplitterWnd::DeleteRow, 2, false, 2, 2},
      {"first row goes", nullptr, &CSplitterWnd::DeleteRow, 0, true, 1, 2},
      {"the last row stays", nullptr, &CSplitterWnd::DeleteRow, 0, false, 1, 2},
      {"no such column", nullptr, &CSplitterWnd::DeleteColumn, -1, false, 1, 2},
      {"second column goes", nullptr, &CSplitterWnd::DeleteColumn, 1, true, 1, 1},
      {"the last column stays", nullptr, &CSplitterWnd::DeleteColumn, 0, false, 1, 1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    bool result = s.split != nullptr ? (splitter_.*s.split)() : (splitter_.*s.unsplit)(s.index);
    EXPECT_EQ(result, s.result);
    ExpectConsistent(s.rows, s.cols);
  }
  EXPECT_EQ(splitter_.GetPane(0, 1), nullptr);
  EXPECT_EQ(splitter_.GetPane(-1, 0), nullptr);
}

TEST_F(SplitterTest, DeletingARowKeepsTheOtherRowsViews) {
  Create();
  ASSERT_TRUE(splitter_.SplitRow());
  fw::CView* second = splitter_.GetPane(1, 0);
  ASSERT_TRUE(splitter_.DeleteRow(0));
  EXPECT_EQ(splitter_.GetPane(0, 0), second);
  EXPECT_EQ(document_.Views(), std::vector<fw::CView*>{second});
}

TEST_F(SplitterTest, NewPanesGetTheirFirstUpdateOnce) {
  Create();
  ASSERT_TRUE(splitter_.DoKeyboardSplit());
  ExpectConsistent(2, 2);
  EXPECT_FALSE(splitter_.DoKeyboardSplit());  // nothing left to split
  // The first pane belongs to the frame that made the splitter; the others to the splitter.
  for (auto [r, c] : {std::pair{0, 1}, {1, 0}, {1, 1}})
    EXPECT_EQ(static_cast<TestView*>(splitter_.GetPane(r, c))->initialUpdates, 1) << r << "," << c;
}

TEST_F(SplitterTest, AViewThatCannotBeMadeLeavesTheSplitAsItWas) {
  Create();
  ASSERT_TRUE(splitter_.SplitRow());
  failAt_ = made_ + 2;  // the second view of the new column fails
  EXPECT_FALSE(splitter_.SplitColumn());
  ExpectConsistent(2, 1);

  CSplitterWnd none;
  EXPECT_FALSE(none.CreateDynamic(2, 2, QSize(), [] { return nullptr; }, &document_));
  EXPECT_FALSE(none.SplitRow());
}

TEST_F(SplitterTest, AOneByOneSplitterNeverSplits) {
  Create(1, 1);
  EXPECT_FALSE(splitter_.SplitRow());
  EXPECT_FALSE(splitter_.SplitColumn());
  EXPECT_FALSE(splitter_.DoKeyboardSplit());
  ExpectConsistent(1, 1);
}

}  // namespace
