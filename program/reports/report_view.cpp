#include "program/reports/report_view.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "program/document/brenic_doc.h"
#include "program/framework/app_printer.h"
#include "program/reports/report_range_page.h"
#include "program/binding/app_settings.h"
#include "program/binding/app_services.h"
#include "program/binding/user_session.h"
#include "program/controls/command_ids.h"

// ---- the scrolled grid widget ----

class CReportView::Grid : public QAbstractScrollArea {
 public:
  explicit Grid(CReportView* view) : QAbstractScrollArea(view), view_(view) {
    setFrameShape(QFrame::NoFrame);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setSingleStep(1);
  }

 protected:
  void paintEvent(QPaintEvent* /*event*/) override {
    if (view_->placeFirstValues_) {
      view_->BringFirstValuesIntoSight();
      view_->placeFirstValues_ = false;
    }
    QPainter painter(viewport());
    view_->PaintGrid(painter, viewport()->size());
  }
  void resizeEvent(QResizeEvent* event) override {
    QAbstractScrollArea::resizeEvent(event);
    view_->OnGridResized();
  }
  void scrollContentsBy(int /*dx*/, int /*dy*/) override { viewport()->update(); }
  void keyPressEvent(QKeyEvent* event) override {
    // As in a list: Home and End, with Ctrl or without, go to the first and the last row
    // (the bar's ends: the last row down to its bottom line); the area itself knows only
    // the arrows and the page keys.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool homeOrEnd = event->key() == Qt::Key_Home || event->key() == Qt::Key_End;
    if (homeOrEnd && (modifiers == Qt::NoModifier || modifiers == Qt::ControlModifier)) {
      verticalScrollBar()->triggerAction(event->key() == Qt::Key_Home ? QAbstractSlider::SliderToMinimum
                                                                      : QAbstractSlider::SliderToMaximum);
      event->accept();
      return;
    }
    QAbstractScrollArea::keyPressEvent(event);
  }
  void wheelEvent(QWheelEvent* event) override {
    const QPoint delta = event->angleDelta();
    if (delta.y() != 0) {
      view_->OnMouseWheel(delta.y());
      event->accept();
      return;
    }
    QAbstractScrollArea::wheelEvent(event);
  }

 private:
  CReportView* view_;
};

// ---- the view ----

CReportView::CReportView(uint32_t viewType, QWidget* parent)
    : fw::CView(parent), report_(viewType), grid_(new Grid(this)) {
  // A report shows no dew-point marks; the views that always show the mean, highest and
  // lowest reading say so in their constructors.
  m_wExcludedCalcs = 0x0010;
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(grid_);
  setFocusProxy(grid_);
  // Once the user scrolls sideways, the report stays where the user put it.
  connect(grid_->horizontalScrollBar(), &QScrollBar::actionTriggered, this, [this] { placeFirstValues_ = false; });
  // Copy and printing need a user (when logons are asked for) and a sensor to show.
  auto userPresent = [] {
    CAppServices* app = GetAppServices();
    return app == nullptr || app->UserSession().IsLoggedOn() || (app->LogonRequest() & 3) == 0;
  };
  auto enableOutput = [this, userPresent](fw::CCmdUI& ui) { ui.Enable(userPresent() && HasSensors()); };
  OnCommand(cmd::kEditCopy, [this] { OnEditCopy(); });
  OnUpdateCommand(cmd::kEditCopy, enableOutput);
  OnCommand(cmd::kFilePrint, [this] { OnFilePrint(); });
  OnUpdateCommand(cmd::kFilePrint, enableOutput);
  OnCommand(cmd::kFilePrintPreview, [this] { OnFilePrintPreview(); });
  OnUpdateCommand(cmd::kFilePrintPreview, enableOutput);
  OnCommand(cmd::kCustomiseReport, [this] { OnReportOptions(); });
  OnUpdateCommand(cmd::kCustomiseReport, [this, userPresent](fw::CCmdUI& ui) {
    CBrenicDoc* doc = Doc();
    ui.Enable(userPresent() && doc != nullptr && doc->LoggerCount() == 1);
  });
}

CReportView::~CReportView() = default;

CBrenicDoc* CReportView::Doc() const { return dynamic_cast<CBrenicDoc*>(GetDocument()); }

bool CReportView::HasSensors() const {
  CBrenicDoc* doc = Doc();
  return doc != nullptr && doc->DataSet().SeriesCount() > 0;
}

void CReportView::OnInitialUpdate() {
  report_.SetDocument(Doc());
  report_.LoadLabels();
  placeFirstValues_ = true;
  BuildGrid();
}

void CReportView::OnActivateView(bool /*activate*/, fw::CView* /*activated*/, fw::CView* /*deactivated*/) {
  UpdateScrollBars();
}

void CReportView::OnUpdate(fw::CView* sender, long hintNumber) {
  switch (hintNumber) {
    case hint::kTimeZonePage:
      // The page's zone goes to the document, whose hint 4 then rebuilds every view.
      if (CBrenicDoc* doc = Doc(); doc != nullptr && doc->ApplyTimeZoneChoice(doc->CurrentHintObject())) break;
      BuildGrid();
      break;
    case hint::kLoggers:
    case hint::kStatistics:
    case hint::kSettings:
      BuildGrid();
      break;
    case hint::kReportRange: {
      CBrenicDoc* doc = Doc();
      const auto* other = doc != nullptr ? static_cast<const CReportData*>(doc->CurrentHintObject()) : nullptr;
      if (sender == this) break;
      CReportData& data = report_.Data();
      if (other != nullptr && other != &data) {
        data.flags = static_cast<uint16_t>((data.flags & ~CReportData::kRangeSelected) |
                                           (other->flags & CReportData::kRangeSelected));
        data.rangeStart = other->rangeStart;
        data.rangeEnd = other->rangeEnd;
      }
      Rebuild();
      break;
    }
    default:
      break;
  }
}

void CReportView::BuildGrid() {
  report_.SetDocument(Doc());
  report_.Build();
  if (report_.Columns() > 0) MeasureForScreen();
  UpdateScrollBars();
  grid_->viewport()->update();
}

void CReportView::MeasureForScreen() {
  const int dpi = ScreenDpi();
  measuredWidth_ = AvailableWidth();
  const QFontMetrics metrics(CReportGrid::ReportFont(dpi), grid_->viewport());
  lineHeight_ = std::max(1, metrics.lineSpacing());
  report_.Measure(metrics, dpi, true, measuredWidth_);
}

void CReportView::OnGridResized() {
  // A narrower window wraps the texts that no longer fit beside the labels, a wider one
  // unwraps them.
  if (report_.Columns() > 0 && AvailableWidth() != measuredWidth_) MeasureForScreen();
  UpdateScrollBars();
  grid_->viewport()->update();
}

int CReportView::AvailableWidth() const {
  const QScrollBar* bar = grid_->verticalScrollBar();
  return std::max(1, grid_->width() - 2 * grid_->frameWidth() -
                         grid_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, bar));
}

int CReportView::ScreenDpi() const { return std::max(1, grid_->viewport()->logicalDpiY()); }

// ---- drawing ----

QRect CReportView::PaintArea(bool headingColumn, bool headingRow) const {
  const QSize size = grid_->viewport()->size();
  const int rows = report_.Rows();
  const int w0 = report_.GetColumnWidth(0, true);
  const int h0 = report_.GetRowHeight(0, true);
  const int64_t scrolledWidth = report_.ColumnsWidth(1, HorizontalPosition() + 1, true);
  const int right = static_cast<int>(std::min<int64_t>(size.width() - 1, report_.GetTotalWidth() - scrolledWidth - 1));
  const int64_t bodyHeight = report_.RowsHeight(VerticalPosition() + 1, rows, true) - VerticalOffset();
  const int bottom = static_cast<int>(std::min<int64_t>(size.height() - 1, h0 + bodyHeight - 1));
  return QRect(QPoint(headingColumn ? 0 : w0, headingRow ? 0 : h0),
               QPoint(headingColumn ? w0 - 1 : right, headingRow ? h0 - 1 : bottom));
}

void CReportView::PaintGrid(QPainter& painter, const QSize& size) const {
  const QRect all(QPoint(0, 0), size);
  const int columns = report_.Columns();
  const int rows = report_.Rows();
  if (!HasSensors() || columns == 0) {
    painter.fillRect(all, QApplication::palette().color(QPalette::Base));
    return;
  }
  CReportDrawContext context;
  context.dpi = ScreenDpi();
  context.data = &report_.Data();
  const bool system = (report_.Data().flags & CReportData::kSystemColours) != 0;
  painter.fillRect(all, system ? QApplication::palette().color(QPalette::Base) : ColorFromRef(report_.Data().pageBack));
  const int h = HorizontalPosition();
  const int v = VerticalPosition();
  const int offset = VerticalOffset();
  // The corner, the heading row, the heading column and the body, each in its own area.
  const struct {
    bool headingColumn, headingRow;
    int firstColumn, firstRow, endColumn, endRow;
  } parts[] = {{true, true, 0, 0, 1, 1},
               {false, true, h + 1, 0, columns, 1},
               {true, false, 0, v + 1, 1, rows},
               {false, false, h + 1, v + 1, columns, rows}};
  for (const auto& part : parts) {
    const QRect area = PaintArea(part.headingColumn, part.headingRow);
    if (area.isEmpty()) continue;
    painter.save();
    painter.setClipRect(area);
    // Below the heading row the first row may be scrolled up within itself.
    const QRect origin = part.headingRow ? area : area.adjusted(0, -offset, 0, 0);
    report_.DrawCellRange(painter, origin, part.firstColumn, part.firstRow, part.endColumn, part.endRow, context);
    painter.restore();
  }
}

QRect CReportView::CellRect(int column, int row) const {
  const int columns = report_.Columns();
  const int rows = report_.Rows();
  if (column < 0 || column >= columns || row < 0 || row >= rows) return {};
  const int h = HorizontalPosition();
  const int v = VerticalPosition();
  // The heading row and column stay; the body shows from column h + 1 and row v + 1.
  if ((column > 0 && column <= h) || (row > 0 && row <= v)) return {};
  const int span = report_.CellSpan(column, row);
  if (span < 0) return {};
  const int64_t x = column > 0 ? report_.GetColumnWidth(0, true) + report_.ColumnsWidth(h + 1, column, true) : 0;
  const int width = static_cast<int>(report_.ColumnsWidth(column, column + span + 1, true));
  const int64_t y =
      row == 0 ? 0 : report_.GetRowHeight(0, true) + report_.RowsHeight(v + 1, row, true) - VerticalOffset();
  return QRect(static_cast<int>(std::min<int64_t>(x, INT32_MAX / 2)), static_cast<int>(std::min<int64_t>(y, INT32_MAX / 2)),
               width, report_.GetRowHeight(row, true));
}

QRect CReportView::TextRect(int column, int row) const {
  const QRect cell = CellRect(column, row);
  if (cell.isEmpty()) return {};
  CReportDrawContext context;
  context.dpi = ScreenDpi();
  const QRect inner = CReportGrid::CellInner(cell, column, row, context);
  const QRect area = PaintArea(column == 0, row == 0);
  return report_.TextBox(QFontMetrics(CReportGrid::ReportFont(context.dpi), grid_->viewport()), inner,
                         inner.intersected(area), column, row, context);
}

void CReportView::BringFirstValuesIntoSight() {
  const int column = report_.LeadingColumns();
  if (!grid_->isVisible() || column >= report_.Columns()) return;
  QScrollBar* bar = grid_->horizontalScrollBar();
  const QSize size = grid_->viewport()->size();
  // Whether every text of the first value column in sight lies whole in the view.
  auto whole = [&] {
    for (int r = 0; r < report_.Rows(); r = r == 0 ? VerticalPosition() + 1 : r + 1) {
      const QRect cell = CellRect(column, r);
      if (cell.top() >= size.height()) break;
      if (report_.CellSpan(column, r) < 0 || report_.GetCellText(column, r, true).empty()) continue;
      const QRect text = TextRect(column, r);
      if (text.isEmpty() || text.left() < 0 || text.right() >= size.width()) return false;
    }
    return true;
  };
  const int last = std::min(bar->maximum(), column - 1);
  for (int position = 0; position <= last; ++position) {
    bar->setValue(position);
    if (whole()) return;
  }
}

// ---- scrolling ----

int CReportView::HorizontalPosition() const { return grid_->horizontalScrollBar()->value(); }
int CReportView::VerticalPosition() const { return VerticalPlace(grid_->verticalScrollBar()->value()).first; }
void CReportView::SetVerticalPosition(int position) {
  grid_->verticalScrollBar()->setValue(VerticalValue(std::max(position, 0), 0));
}
void CReportView::SetHorizontalPosition(int position) { grid_->horizontalScrollBar()->setValue(position); }
int CReportView::VerticalMaximum() const { return VerticalPlace(grid_->verticalScrollBar()->maximum()).first; }

int CReportView::VerticalOffset() const {
  const auto [position, step] = VerticalPlace(grid_->verticalScrollBar()->value());
  if (step == 0) return 0;
  const int room = grid_->viewport()->height() - report_.GetRowHeight(0, true);
  return std::clamp(step * lineHeight_, 0, std::max(0, report_.GetRowHeight(position + 1, true) - room));
}

std::pair<int, int> CReportView::VerticalPlace(int value) const {
  int steps = 0;  // of the tall rows above
  for (const TallRow& tall : tallRows_) {
    const int top = tall.row - 1 + steps;  // the value that shows the row from its top
    if (value <= top) break;
    if (value <= top + tall.steps) return {tall.row - 1, value - top};
    steps += tall.steps;
  }
  return {value - steps, 0};
}

int CReportView::VerticalValue(int position, int step) const {
  int steps = 0;
  for (const TallRow& tall : tallRows_) {
    if (tall.row - 1 > position) break;
    if (tall.row - 1 == position) return position + steps + std::clamp(step, 0, tall.steps);
    steps += tall.steps;
  }
  return position + steps;
}
int CReportView::VerticalPage() const { return grid_->verticalScrollBar()->pageStep(); }

void CReportView::UpdateScrollBars() {
  QScrollBar* hbar = grid_->horizontalScrollBar();
  QScrollBar* vbar = grid_->verticalScrollBar();
  // The place shown stays where it is while the steps through tall rows change.
  const auto [position, step] = VerticalPlace(vbar->value());
  tallRows_.clear();
  const QSize client = grid_->viewport()->size();
  const int columns = report_.Columns();
  const int rows = report_.Rows();
  const int64_t totalWidth = report_.GetTotalWidth();
  const int64_t totalHeight = report_.GetTotalHeight();
  if (columns == 0 || rows == 0 || totalWidth == 0 || totalHeight == 0) {
    hbar->setRange(0, 0);
    vbar->setRange(0, 0);
    return;
  }
  // A bar scrolls whole columns or rows; its last position shows the last ones that fit
  // beside the heading in full (the heading column or row never scrolls), or the last one
  // alone from its start when it is larger than the room beside the heading: a position
  // past it would show nothing.
  auto setBar = [](QScrollBar* bar, int count, int64_t total, int client, const std::function<int(int)>& size) {
    if (total < client) {
      bar->setRange(0, 0);
      return;
    }
    int maximum = count;
    int64_t available = client - size(0);
    while (maximum > 1 && size(maximum - 1) < available) {
      available -= size(maximum - 1);
      --maximum;
    }
    const int page = std::max(1, count - maximum);
    bar->setRange(0, std::clamp(maximum - 1, 0, std::max(0, count - 2)));
    bar->setPageStep(page);
  };
  setBar(hbar, columns, totalWidth, client.width(), [this](int c) { return report_.GetColumnWidth(c, true); });
  setBar(vbar, rows, totalHeight, client.height(), [this](int r) { return report_.GetRowHeight(r, true); });
  // A row taller than the room below the heading row could show only its top: the bar
  // scrolls through it a line at a time, down to its bottom.
  const int room = client.height() - report_.GetRowHeight(0, true);
  if (room > 0) {
    int steps = 0;
    for (int row : report_.RowsTallerThan(room)) {
      if (row - 1 > vbar->maximum()) break;
      const int through = (report_.GetRowHeight(row, true) - room + lineHeight_ - 1) / lineHeight_;
      tallRows_.push_back({row, through});
      steps += through;
    }
    vbar->setMaximum(vbar->maximum() + steps);
  }
  vbar->setValue(VerticalValue(position, step));
  if (placeFirstValues_) BringFirstValuesIntoSight();
}

void CReportView::OnMouseWheel(int delta) {
  int lines = QApplication::wheelScrollLines();
  if (lines <= 0) lines = 3;
  const int step = std::max(1, 120 / lines);
  const int count = (std::abs(delta) + step - 1) / step;
  QScrollBar* vbar = grid_->verticalScrollBar();
  vbar->setValue(vbar->value() + (delta < 0 ? count : -count));
}

// ---- copying ----

void CReportView::OnEditCopy() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const std::string text = report_.CopyText(0, report_.Rows());
  QApplication::clipboard()->setText(QString::fromStdString(text));
  QApplication::restoreOverrideCursor();
}

// ---- printing ----

void CReportView::OnFilePrint() {
  QPrinter& printer = fw::AppPrinter();
  QPrintDialog dialog(&printer, this);
  // The printer is shared: a page range belongs to the printout it was chosen for.
  dialog.setPrintRange(QAbstractPrintDialog::AllPages);
  if (dialog.exec() != QDialog::Accepted) return;
  const bool range = printer.printRange() == QPrinter::PageRange;
  report_.PrintTo(printer, range ? printer.fromPage() : 0, range ? printer.toPage() : 0);
}

void CReportView::OnFilePrintPreview() {
  QPrintPreviewDialog preview(&fw::AppPrinter(), this);
  connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) { report_.PrintTo(*p); });
  preview.exec();
}

void CReportView::OnReportOptions() {
  CBrenicDoc* doc = Doc();
  if (doc == nullptr || doc->LoggerCount() != 1) return;
  RunReportRangeSheet(report_.Data(), this);
  BuildGrid();
}
