#include "program/controls/column_fit.h"

#include <QAbstractItemModel>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QTimer>
#include <QTreeView>

#include <algorithm>

namespace {

// The width that column `column` needs for its widest entry among the rows shown (the
// children of expanded rows included), with the indentation of the first column.
int ContentWidth(const QTreeView* view, int column) {
  const QAbstractItemModel* model = view->model();
  int widest = 0;
  const auto walk = [&](const auto& self, const QModelIndex& parent, int depth) -> void {
    for (int row = 0; row < model->rowCount(parent); ++row) {
      if (view->isRowHidden(row, parent)) continue;
      const QModelIndex cell = model->index(row, column, parent);
      int width = view->sizeHintForIndex(cell).width();
      if (column == 0) width += view->indentation() * (depth + (view->rootIsDecorated() ? 1 : 0));
      widest = std::max(widest, width);
      const QModelIndex first = model->index(row, 0, parent);
      if (view->isExpanded(first)) self(self, first, depth + 1);
    }
  };
  walk(walk, QModelIndex(), 0);
  return widest;
}

class CColumnFitter : public QObject {
 public:
  explicit CColumnFitter(QTreeView* view) : QObject(view), view_(view) { view->installEventFilter(this); }

  // Once the present changes have settled (rows come one by one, widths are set after).
  void Schedule() {
    if (pending_) return;
    pending_ = true;
    QTimer::singleShot(0, this, [this] {
      pending_ = false;
      Fit();
    });
  }

 protected:
  // Shown (in its dialog now), the list measures what it holds.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == view_ && event->type() == QEvent::Show) Schedule();
    return false;
  }

 private:
  void Fit() {
    // In dialogs, sheets and wizards; the panes of the main window keep the widths their
    // user gave them (and that come back at the next start).
    if (qobject_cast<const QDialog*>(view_->window()) == nullptr) return;
    QHeaderView* header = view_->header();
    const QAbstractItemModel* model = view_->model();
    if (model == nullptr) return;
    for (int column = 0; column < model->columnCount(); ++column) {
      if (view_->isColumnHidden(column)) continue;
      int needed = ContentWidth(view_, column);
      if (!header->isHidden()) needed = std::max(needed, header->sectionSizeHint(column));
      if (view_->columnWidth(column) < needed) view_->setColumnWidth(column, needed);
    }
  }

  QTreeView* view_;
  bool pending_ = false;
};

}  // namespace

void KeepColumnsReadable(QTreeView* view) {
  if (view == nullptr || view->model() == nullptr) return;
  auto* fitter = new CColumnFitter(view);
  const auto schedule = [fitter] { fitter->Schedule(); };
  const QAbstractItemModel* model = view->model();
  QObject::connect(model, &QAbstractItemModel::rowsInserted, fitter, schedule);
  QObject::connect(model, &QAbstractItemModel::columnsInserted, fitter, schedule);
  QObject::connect(model, &QAbstractItemModel::dataChanged, fitter, schedule);
  QObject::connect(model, &QAbstractItemModel::headerDataChanged, fitter, schedule);
  QObject::connect(model, &QAbstractItemModel::layoutChanged, fitter, schedule);
  QObject::connect(model, &QAbstractItemModel::modelReset, fitter, schedule);
  QObject::connect(view, &QTreeView::expanded, fitter, schedule);
  // A dialog that sets its widths (on showing, on resizing) gets them widened where they
  // would cut a text; a width the user drags is the user's.
  QObject::connect(view->header(), &QHeaderView::sectionResized, fitter, [fitter] {
    if (QGuiApplication::mouseButtons() == Qt::NoButton) fitter->Schedule();
  });
}
