// A dynamic splitter: up to a fixed number of rows and columns of panes, each a view of
// the same class on the same document. Splitting makes new views; unsplitting deletes them.
#pragma once

#include <QSize>
#include <QWidget>

#include <functional>
#include <vector>

class QSplitter;

namespace fw {

class CDocument;
class CView;

class CSplitterWnd : public QWidget {
  Q_OBJECT

 public:
  explicit CSplitterWnd(QWidget* parent = nullptr);
  ~CSplitterWnd() override;

  // Starts with one pane made by newView; false when that fails.
  bool CreateDynamic(int maxRows, int maxCols, QSize minPane, std::function<CView*()> newView,
                     CDocument* document);

  int GetRowCount() const { return static_cast<int>(panes_.size()); }
  int GetColumnCount() const { return panes_.empty() ? 0 : static_cast<int>(panes_[0].size()); }
  int GetMaxRowCount() const { return maxRows_; }
  int GetMaxColumnCount() const { return maxCols_; }
  CView* GetPane(int row, int col) const;

  // Adds a row (or column) of new views; false at the maximum or when a view cannot be made.
  bool SplitRow();
  bool SplitColumn();
  // Deletes the views of one row (or column); the last one is never deleted.
  bool DeleteRow(int row);
  bool DeleteColumn(int col);
  // The keyboard split: splits into every row and column the splitter allows.
  bool DoKeyboardSplit();

 private:
  CView* NewPane();
  void Relayout();

  int maxRows_ = 1;
  int maxCols_ = 1;
  QSize minPane_;
  std::function<CView*()> newView_;
  CDocument* document_ = nullptr;
  std::vector<std::vector<CView*>> panes_;  // [row][column]
  QSplitter* rows_ = nullptr;
};

}  // namespace fw
