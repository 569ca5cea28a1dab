#include "program/reports/report_view.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <cstring>

#include "program/document/brenic_doc.h"
#include "program/reports/report_range_page.h"
#include "program/binding/app_settings.h"
#include "program/binding/app_services.h"
#include "program/binding/user_session.h"
#include "program/controls/command_ids.h"
#include "program/controls/draw_edge.h"
#include "program/binding/resource_module.h"

// ---- row heights ----

void CRowHeights::Reset(int rows) {
  // Every row in one run of height 0 until measured: nothing per row is held.
  rows_ = std::max(0, rows);
  runFirst_ = 0;
  runEnd_ = rows_;
  runHeight_ = 0;
  heights_.clear();
}

void CRowHeights::SetRun(int first, int end, int height) {
  first = std::clamp(first, 0, rows_);
  end = std::clamp(end, first, rows_);
  // Rows outside the new run keep their heights.
  std::vector<int> all;
  all.reserve(static_cast<size_t>(rows_ - (end - first)));
  for (int r = 0; r < first; ++r) all.push_back(Get(r));
  for (int r = end; r < rows_; ++r) all.push_back(Get(r));
  heights_ = std::move(all);
  runFirst_ = first;
  runEnd_ = end;
  runHeight_ = height;
}

void CRowHeights::Set(int row, int height) {
  if (row < 0 || row >= rows_) return;
  if (row >= runFirst_ && row < runEnd_) {
    if (height == runHeight_) return;
    // A row leaves the run only at one of its ends.
    if (row == runFirst_) {
      heights_.insert(heights_.begin() + runFirst_, height);
      ++runFirst_;
    } else if (row == runEnd_ - 1) {
      heights_.insert(heights_.begin() + Index(runEnd_), height);
      --runEnd_;
    } else {
      runHeight_ = height;  // a row inside the run changes the run
    }
    return;
  }
  heights_[static_cast<size_t>(Index(row))] = height;
}

int CRowHeights::Get(int row) const {
  if (row < 0 || row >= rows_) return 0;
  if (row >= runFirst_ && row < runEnd_) return runHeight_;
  return heights_[static_cast<size_t>(Index(row))];
}

int64_t CRowHeights::Sum(int first, int end) const {
  first = std::clamp(first, 0, rows_);
  end = std::clamp(end, first, rows_);
  int64_t total = 0;
  const int inFirst = std::max(first, runFirst_);
  const int inEnd = std::min(end, runEnd_);
  if (inEnd > inFirst) total += int64_t{inEnd - inFirst} * runHeight_;
  for (int r = first; r < std::min(end, runFirst_); ++r) total += heights_[static_cast<size_t>(Index(r))];
  for (int r = std::max(first, runEnd_); r < end; ++r) total += heights_[static_cast<size_t>(Index(r))];
  return total;
}

// ---- pagination ----

std::vector<CReportPage> PaginateGrid(const std::vector<int>& columnWidths, const CRowHeights& rowHeights,
                                      int pageWidth, int pageHeight) {
  std::vector<CReportPage> pages;
  if (pageWidth <= 0 || pageHeight <= 0) return pages;
  const int columns = static_cast<int>(columnWidths.size());
  const int rows = rowHeights.Count();
  auto paginateRows = [&](int firstColumn, int endColumn, int xOffset) {
    int64_t y = 0;
    int first = 0;
    int end = 0;
    int yOffset = 0;
    for (int r = 0; r < rows; ++r) {
      int64_t h = rowHeights.Get(r);
      if (y + h <= pageHeight) {
        ++end;
        y += h;
        if (r == rows - 1) pages.push_back({firstColumn, first, endColumn, end, xOffset, yOffset});
        continue;
      }
      if (y > 0) {
        if (end > first) pages.push_back({firstColumn, first, endColumn, end, xOffset, yOffset});
        first = end;
        y = 0;
        yOffset = 0;
      }
      ++end;
      while (h > pageHeight) {
        h -= pageHeight;
        pages.push_back({firstColumn, first, endColumn, end, xOffset, yOffset});
        yOffset -= pageHeight;
      }
      y = h;
      if (r == rows - 1) pages.push_back({firstColumn, first, endColumn, end, xOffset, yOffset});
    }
  };
  int64_t x = 0;
  int first = 0;
  int end = 0;
  int xOffset = 0;
  for (int c = 0; c < columns; ++c) {
    int64_t w = columnWidths[static_cast<size_t>(c)];
    if (x + w <= pageWidth) {
      ++end;
      x += w;
      if (c == columns - 1) paginateRows(first, end, xOffset);
      continue;
    }
    if (x > 0) {
      if (end > first) paginateRows(first, end, xOffset);
      first = end;
      x = 0;
      xOffset = 0;
    }
    ++end;
    while (w > pageWidth) {
      w -= pageWidth;
      paginateRows(first, end, xOffset);
      xOffset -= pageWidth;
    }
    x = w;
    if (c == columns - 1) paginateRows(first, end, xOffset);
  }
  return pages;
}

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
    QPainter painter(viewport());
    view_->PaintGrid(painter, viewport()->size());
  }
  void resizeEvent(QResizeEvent* event) override {
    QAbstractScrollArea::resizeEvent(event);
    view_->UpdateScrollBars();
  }
  void scrollContentsBy(int /*dx*/, int /*dy*/) override { viewport()->update(); }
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

CReportView::CReportView(QWidget* parent)
    : fw::CView(parent), data_(std::make_unique<CReportData>()), grid_(new Grid(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(grid_);
  setFocusProxy(grid_);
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

void CReportView::OnInitialUpdate() { BuildGrid(); }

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
      if (other != nullptr && other != data_.get()) {
        data_->flags = static_cast<uint16_t>((data_->flags & ~CReportData::kRangeSelected) |
                                             (other->flags & CReportData::kRangeSelected));
        data_->rangeStart = other->rangeStart;
        data_->rangeEnd = other->rangeEnd;
      }
      Rebuild();
      break;
    }
    default:
      break;
  }
}

void CReportView::SetGridSize(int columns, int rows) {
  columns_ = std::max(0, columns);
  rows_ = std::max(0, rows);
  if (columns_ == 0 || rows_ == 0) columns_ = rows_ = 0;
  columnRecords_.assign(static_cast<size_t>(columns_) + 1, ColumnRecord());
  displayHeights_.Reset(rows_);
  printHeights_.Reset(rows_);
}

void CReportView::BuildGrid() {
  UpdateScrollBars();
  grid_->viewport()->update();
}

std::string CReportView::GetCellText(int, int, bool) const { return {}; }

int CReportView::GetColumnWidth(int column, bool display) const {
  if (column < 0 || column >= columns_) return 0;
  const ColumnRecord& record = columnRecords_[static_cast<size_t>(column)];
  return (display ? record.displayWidth : record.printWidth) + (column == 0 ? 2 : 0);
}

int CReportView::GetRowHeight(int row, bool display) const {
  return (display ? displayHeights_ : printHeights_).Get(row) + (row == 0 ? 2 : 0);
}

void CReportView::SetColumnWidth(int column, int width, bool display) {
  if (column < 0 || column >= columns_) return;
  ColumnRecord& record = columnRecords_[static_cast<size_t>(column)];
  (display ? record.displayWidth : record.printWidth) = width;
}

void CReportView::SetRowHeight(int row, int height, bool display) {
  (display ? displayHeights_ : printHeights_).Set(row, height);
}

void CReportView::SetRowRunHeight(int first, int end, int height, bool display) {
  (display ? displayHeights_ : printHeights_).SetRun(first, end, height);
}

int64_t CReportView::GetTotalHeight() const { return displayHeights_.Sum(0, rows_) + (rows_ > 0 ? 2 : 0); }

int64_t CReportView::GetTotalWidth() const {
  int64_t total = 0;
  for (int c = 0; c < columns_; ++c) total += GetColumnWidth(c, true);
  return total;
}

int CReportView::MeasureColumn(const QFontMetrics& metrics, int column, int dpi, bool display) {
  int widest = 0;
  for (int r = 0; r < rows_; ++r) widest = std::max(widest, TextSize(metrics, GetCellText(column, r, display)).width());
  return widest + 2 * GetCellMargin(dpi) + 2;
}

int CReportView::MeasureRow(const QFontMetrics& metrics, int row, int dpi, bool display) {
  int tallest = metrics.height();
  for (int c = 0; c < columns_; ++c) tallest = std::max(tallest, TextSize(metrics, GetCellText(c, row, display)).height());
  return tallest + 2 * GetCellMargin(dpi) + 2;
}

QFont CReportView::ReportFont(int dpi) {
  QFont font = QApplication::font();
  const CAppSettings* settings = GetAppSettings();
  int points = 10;
  if (settings != nullptr) {
    const LOGFONT& lf = settings->m_dataViewFont;
    if (lf.lfHeight != 0) points = std::abs(lf.lfHeight);
    const std::string face(lf.lfFaceName, strnlen(lf.lfFaceName, sizeof lf.lfFaceName));
    if (!face.empty() && face != "SYSTEM") font.setFamily(QString::fromStdString(face));
    if (lf.lfWeight >= 600) font.setBold(true);
    font.setItalic(lf.lfItalic != 0);
  }
  font.setPixelSize(std::max(1, (points * dpi + 36) / 72));
  return font;
}

int CReportView::ScreenDpi() const { return std::max(1, grid_->viewport()->logicalDpiY()); }

void CReportView::MeasureDisplay() {
  const int dpi = ScreenDpi();
  const QFontMetrics metrics(ReportFont(dpi), grid_->viewport());
  MeasureGrid(metrics, dpi, true);
}

void CReportView::MeasureGrid(const QFontMetrics& metrics, int dpi, bool display) {
  SetRowRunHeight(rows_, rows_, 0, display);
  for (int c = columns_ - 1; c >= 0; --c) SetColumnWidth(c, MeasureColumn(metrics, c, dpi, display), display);
  for (int r = 0; r < rows_; ++r) SetRowHeight(r, MeasureRow(metrics, r, dpi, display), display);
}

void CReportView::MarkLoggerRuns(int firstSensorColumn) {
  int c = firstSensorColumn;
  while (c < columns_) {
    int end = c + 1;
    while (end < columns_ && columnRecords_[static_cast<size_t>(end)].logger == columnRecords_[static_cast<size_t>(c)].logger &&
           columnRecords_[static_cast<size_t>(c)].logger != nullptr)
      ++end;
    ColumnRecord& first = columnRecords_[static_cast<size_t>(c)];
    first.run = end - c;
    if (first.run > 1) first.flags |= ColumnRecord::kRunStart;
    for (int o = c + 1; o < end; ++o) columnRecords_[static_cast<size_t>(o)].covered = true;
    c = end;
  }
}

int CReportView::CellSpan(int column, int row) const {
  if (column < 0 || column >= columns_ || !IsMergedRow(row)) return 0;
  const ColumnRecord& record = columnRecords_[static_cast<size_t>(column)];
  if (record.covered) return -1;
  return record.run - 1;
}

// ---- drawing ----

void CReportView::DrawCell(QPainter& painter, const QRect& rect, int column, int row,
                           const CReportDrawContext& context) const {
  // The borders: right and bottom always, left and top as the neighbours leave them.
  painter.drawLine(rect.right(), rect.top(), rect.right(), rect.bottom());
  painter.drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
  const int left = column == 0 ? rect.left() : rect.left() - 1;
  painter.drawLine(left, rect.top(), left, rect.bottom());
  painter.drawLine(rect.left(), rect.top(), rect.right(), rect.top());
  const std::string text = GetCellText(column, row, context.Display());
  if (text.empty()) return;
  const int m = GetCellMargin(context.dpi);
  painter.drawText(rect.adjusted(m, m, -m, -m), Qt::TextSingleLine, QString::fromStdString(text));
}

void CReportView::DrawOneCell(QPainter& painter, const QRect& rect, int column, int row,
                              const CReportDrawContext& context) const {
  const QPen pen = painter.pen();
  DrawCell(painter, rect, column, row, context);
  painter.setPen(pen);
}

void CReportView::DrawCellRange(QPainter& painter, const QRect& origin, int firstColumn, int firstRow,
                                int endColumn, int endRow, const CReportDrawContext& context) const {
  const bool display = context.Display();
  const CReportData* data = context.data != nullptr ? context.data : data_.get();
  const bool system = (data->flags & CReportData::kSystemColours) != 0 && display;
  const QPalette& palette = QApplication::palette();
  const QColor back = system ? palette.color(QPalette::Base) : ColorFromRef(data->pageBack);
  painter.fillRect(origin, back);
  if (!HasSensors()) return;
  const QColor ink = system ? palette.color(QPalette::Text) : ColorFromRef(data->textColour);
  painter.setPen(QPen(system ? palette.color(QPalette::Mid) : ink, 0));
  painter.setFont(ReportFont(context.dpi));
  painter.setBackgroundMode(Qt::TransparentMode);
  endColumn = std::min(endColumn, columns_);
  endRow = std::min(endRow, rows_);
  int x = origin.left();
  for (int c = firstColumn; c < endColumn && x <= origin.right(); ++c) {
    const int w = GetColumnWidth(c, display);
    int y = origin.top();
    for (int r = firstRow; r < endRow && y <= origin.bottom(); ++r) {
      const int h = GetRowHeight(r, display);
      const int span = CellSpan(c, r);
      if (span >= 0) {
        int width = w;
        for (int s = 1; s <= span && c + s < columns_; ++s) width += GetColumnWidth(c + s, display);
        DrawOneCell(painter, QRect(x, y, width, h), c, r, context);
      } else if (c == firstColumn) {
        // The first column of the range is covered by a span that starts to its left.
        int owner = c;
        int ox = x;
        while (owner > 0 && CellSpan(owner, r) < 0) {
          --owner;
          ox -= GetColumnWidth(owner, display);
        }
        int width = 0;
        for (int s = 0; s <= CellSpan(owner, r) && owner + s < columns_; ++s) width += GetColumnWidth(owner + s, display);
        DrawOneCell(painter, QRect(ox, y, width, h), owner, r, context);
      }
      y += h;
    }
    x += w;
  }
}

void CReportView::PaintGrid(QPainter& painter, const QSize& size) const {
  const QRect all(QPoint(0, 0), size);
  if (!HasSensors() || columns_ == 0) {
    painter.fillRect(all, QApplication::palette().color(QPalette::Base));
    return;
  }
  CReportDrawContext context;
  context.dpi = ScreenDpi();
  context.data = data_.get();
  const bool system = (data_->flags & CReportData::kSystemColours) != 0;
  painter.fillRect(all, system ? QApplication::palette().color(QPalette::Base) : ColorFromRef(data_->pageBack));
  const int w0 = GetColumnWidth(0, true);
  const int h0 = GetRowHeight(0, true);
  const int h = HorizontalPosition();
  const int v = VerticalPosition();
  const int64_t totalWidth = GetTotalWidth();
  const int64_t scrolledWidth = [&] {
    int64_t f = 0;
    for (int c = 1; c <= h && c < columns_; ++c) f += GetColumnWidth(c, true);
    return f;
  }();
  const int right = static_cast<int>(std::min<int64_t>(size.width() - 1, totalWidth - scrolledWidth - 1));
  const int64_t bodyHeight = displayHeights_.Sum(v + 1, rows_);
  const int bottom = static_cast<int>(std::min<int64_t>(size.height() - 1, h0 + bodyHeight - 1));
  painter.save();
  painter.setClipRect(QRect(QPoint(0, 0), QPoint(right, bottom)));
  DrawCellRange(painter, QRect(QPoint(0, 0), QPoint(w0 - 1, h0 - 1)), 0, 0, 1, 1, context);
  painter.setClipRect(QRect(QPoint(w0, 0), QPoint(right, h0 - 1)));
  DrawCellRange(painter, QRect(QPoint(w0, 0), QPoint(right, h0 - 1)), h + 1, 0, columns_, 1, context);
  painter.setClipRect(QRect(QPoint(0, h0), QPoint(w0 - 1, bottom)));
  DrawCellRange(painter, QRect(QPoint(0, h0), QPoint(w0 - 1, bottom)), 0, v + 1, 1, rows_, context);
  painter.setClipRect(QRect(QPoint(w0, h0), QPoint(right, bottom)));
  DrawCellRange(painter, QRect(QPoint(w0, h0), QPoint(right, bottom)), h + 1, v + 1, columns_, rows_, context);
  painter.restore();
}

// ---- scrolling ----

int CReportView::HorizontalPosition() const { return grid_->horizontalScrollBar()->value(); }
int CReportView::VerticalPosition() const { return grid_->verticalScrollBar()->value(); }
void CReportView::SetVerticalPosition(int position) { grid_->verticalScrollBar()->setValue(position); }
void CReportView::SetHorizontalPosition(int position) { grid_->horizontalScrollBar()->setValue(position); }
int CReportView::VerticalMaximum() const { return grid_->verticalScrollBar()->maximum(); }
int CReportView::VerticalPage() const { return grid_->verticalScrollBar()->pageStep(); }

void CReportView::UpdateScrollBars() {
  QScrollBar* hbar = grid_->horizontalScrollBar();
  QScrollBar* vbar = grid_->verticalScrollBar();
  const QSize client = grid_->viewport()->size();
  const int64_t totalWidth = GetTotalWidth();
  const int64_t totalHeight = GetTotalHeight();
  if (columns_ == 0 || rows_ == 0 || totalWidth == 0 || totalHeight == 0) {
    hbar->setRange(0, 0);
    vbar->setRange(0, 0);
    return;
  }
  // A bar scrolls whole columns or rows; its last position shows the last ones that fit
  // beside the heading in full (the heading column or row never scrolls).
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
    bar->setRange(0, std::max(0, maximum - 1));
    bar->setPageStep(page);
  };
  setBar(hbar, columns_, totalWidth, client.width(), [this](int c) { return GetColumnWidth(c, true); });
  setBar(vbar, rows_, totalHeight, client.height(), [this](int r) { return GetRowHeight(r, true); });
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

std::string CReportView::CopyText(int firstRow, int endRow) const {
  std::string text;
  firstRow = std::clamp(firstRow, 0, rows_);
  endRow = std::clamp(endRow, firstRow, rows_);
  text.reserve(static_cast<size_t>(endRow - firstRow) * static_cast<size_t>(columns_) * 12);
  for (int r = firstRow; r < endRow; ++r) {
    for (int c = 0; c < columns_; ++c) {
      std::string cell = GetCellText(c, r, true);
      for (char& ch : cell) {
        if (static_cast<unsigned char>(ch) < 32) ch = ' ';
      }
      text += cell;
      text += c + 1 < columns_ ? "\t" : "\r\n";
    }
  }
  return text;
}

void CReportView::OnEditCopy() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const std::string text = CopyText(0, rows_);
  QApplication::clipboard()->setText(QString::fromStdString(text));
  QApplication::restoreOverrideCursor();
}

// ---- printing ----

int CReportView::PrintTo(QPrinter& printer, int from, int to) {
  pages_.clear();
  QPainter painter;
  if (!painter.begin(&printer)) return 0;
  const int dpi = std::max(1, printer.logicalDpiY());
  const int pageWidth = printer.width();
  const int pageHeight = printer.height();
  // The print copy of the colours: black on white, the cell colours as they are.
  CReportData printData(*data_);
  printData.flags = static_cast<uint16_t>(printData.flags & ~CReportData::kSystemColours);
  printData.pageBack = Rgb(255, 255, 255);
  printData.textColour = Rgb(0, 0, 0);
  CReportDrawContext context;
  context.flags = CReportDrawContext::kPrintSizes | CReportDrawContext::kPrintLook;
  if (CBrenicDoc* doc = Doc()) {
    context.calculatedValues = doc->DataSet().displayFlags;
    context.userCalculation = doc->DataSet().secondDisplayFlags;
  }
  context.dpi = dpi;
  context.data = &printData;
  const QFont font = ReportFont(dpi);
  painter.setFont(font);
  if (!HasSensors() || columns_ == 0) {
    painter.end();
    return 1;
  }
  const QFontMetrics metrics(font, &printer);
  const std::string footer = LoadPrintString(402).substr(0, 63);
  const int footerHeight = footer.empty() ? 0 : 2 * metrics.height();
  MeasureGrid(metrics, dpi, false);
  std::vector<int> widths(static_cast<size_t>(columns_));
  for (int c = 0; c < columns_; ++c) widths[static_cast<size_t>(c)] = GetColumnWidth(c, false);
  CRowHeights heights = printHeights_;
  heights.Set(0, printHeights_.Get(0) + 2);
  pages_ = PaginateGrid(widths, heights, pageWidth, pageHeight - footerHeight);
  const int count = static_cast<int>(pages_.size());
  if (from <= 0) from = 1;
  if (to <= 0 || to > count) to = count;
  bool first = true;
  for (int n = from; n <= to; ++n) {
    if (!first) printer.newPage();
    first = false;
    const CReportPage& page = pages_[static_cast<size_t>(n - 1)];
    painter.fillRect(QRect(0, 0, pageWidth, pageHeight), Qt::white);
    if (!footer.empty()) {
      painter.setPen(ColorFromRef(printData.textColour));
      painter.setFont(font);
      painter.drawText(QRect(0, 0, pageWidth, pageHeight), Qt::AlignBottom | Qt::AlignRight | Qt::TextSingleLine,
                       QString::fromStdString(FormatString(footer.c_str(), static_cast<unsigned>(n),
                                                           static_cast<unsigned>(count))));
    }
    painter.save();
    const QRect area(QPoint(page.xOffset, page.yOffset), QPoint(pageWidth - 1, pageHeight - footerHeight - 1));
    painter.setClipRect(QRect(0, 0, pageWidth, pageHeight - footerHeight));
    DrawCellRange(painter, area, page.firstColumn, page.firstRow, page.endColumn, page.endRow, context);
    painter.restore();
  }
  painter.end();
  return count;
}

void CReportView::OnFilePrint() {
  QPrinter printer(QPrinter::HighResolution);
  QPrintDialog dialog(&printer, this);
  if (dialog.exec() != QDialog::Accepted) return;
  const bool range = printer.printRange() == QPrinter::PageRange;
  PrintTo(printer, range ? printer.fromPage() : 0, range ? printer.toPage() : 0);
}

void CReportView::OnFilePrintPreview() {
  QPrinter printer(QPrinter::HighResolution);
  QPrintPreviewDialog preview(&printer, this);
  connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) { PrintTo(*p); });
  preview.exec();
}

void CReportView::OnReportOptions() {
  CBrenicDoc* doc = Doc();
  if (doc == nullptr || doc->LoggerCount() != 1) return;
  RunReportRangeSheet(*data_, this);
  BuildGrid();
}
