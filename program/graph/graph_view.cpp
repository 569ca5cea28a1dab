/*
 * Shows a graph in a window and lets the user zoom, scroll, read values, copy and print it. The
 * model holds the series; the view keeps a stack of zoom windows whose last entry is the one
 * shown. Changes to the window go through UpdateVisibleRange, which recomputes the visible
 * statistics and sets the scroll bars, and then Redraw, which marks the kept bitmap stale.
 * Painting renders into that bitmap and records the plot rectangle, which the mouse handlers use
 * to turn points into times and zoom windows. Copy and print draw the same model with a context of
 * their own size and dpi.
 */
#include "program/graph/graph_view.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

#include "program/document/brenic_doc.h"
#include "program/document_ui/document_classes.h"
#include "program/document/logger.h"
#include "program/document/logger_selection.h"
#include "program/framework/app_printer.h"
#include "program/framework/property_sheet.h"
#include "program/graph/graph_print_plan.h"
#include "program/graph/graph_time_base.h"
#include "program/binding/app_settings.h"
#include "program/binding/app_services.h"
#include "program/binding/user_session.h"
#include "program/controls/command_ids.h"

namespace {

std::function<bool(CGraph2DView&)>& InstalledGraphSheet() {
  // A static inside the function is built on first use, so the sheet can be installed without
  // depending on the order in which other globals are set up.
  static std::function<bool(CGraph2DView&)> sheet;
  return sheet;
}

// The wait cursor while the graph is drawn for a copy or a printer.
class BusyCursor {
 public:
  BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  // Qt stacks override cursors, so each one set must be taken off again; doing it in the
  // destructor covers early returns too.
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

// The printable area of `printer` in its device pixels: HORZRES by VERTRES.
GRect PrintablePage(QPrinter& printer) {
  const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
  return {0, 0, page.width(), page.height()};
}

}  // namespace

CGraphView::CGraphView(QWidget* parent) : fw::CView(parent), model_(CreateGraphData()) {
  // Qt no longer clears the background before a paint, so paintEvent has to cover the whole area
  // itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  // Without tracking, Qt sends moves only while a button is down, and the cursor text would not
  // follow a free pointer.
  setMouseTracking(true);
  hbar_ = new QScrollBar(Qt::Horizontal, this);
  vbar_ = new QScrollBar(Qt::Vertical, this);
  panelBar_ = new QScrollBar(Qt::Horizontal, this);
  for (QScrollBar* bar : {hbar_, vbar_, panelBar_}) {
    bar->setRange(0, 0);
    bar->hide();
  }
  connect(hbar_, &QScrollBar::actionTriggered, this, [this](int action) { OnScrollAction(Qt::Horizontal, action); });
  connect(vbar_, &QScrollBar::actionTriggered, this, [this](int action) { OnScrollAction(Qt::Vertical, action); });
  // This bar stores its value directly instead of going through Scroll: it moves the panel, not
  // the zoom window, so no statistics need computing.
  connect(panelBar_, &QScrollBar::valueChanged, this, [this](int value) {
    panelScroll_ = static_cast<uint16_t>(std::max(0, value));
    Redraw();
  });
  OnCommand(cmd::kUnzoom, [this] { OnGraphUnzoom(); });
  OnUpdateCommand(cmd::kUnzoom, [this](fw::CCmdUI& ui) { ui.Enable(CanUnzoom()); });
  OnCommand(cmd::kEditCopy, [this] { OnEditCopy(); });
  OnCommand(cmd::kFilePrint, [this] { OnFilePrint(); });
  OnCommand(cmd::kFilePrintPreview, [this] { OnFilePrintPreview(); });
  // Print Setup itself is the application's; here it waits for something to print.
  for (int id : {cmd::kEditCopy, cmd::kFilePrint, cmd::kFilePrintPreview, cmd::kPrintSetup})
    OnUpdateCommand(id, [this](fw::CCmdUI& ui) { ui.Enable(OutputAllowed()); });
}

CGraphView::~CGraphView() = default;

// The result is null both without a document and with one of another class, so callers have to
// test it.
CBrenicDoc* CGraphView::Document() const { return dynamic_cast<CBrenicDoc*>(GetDocument()); }

std::string CGraphView::GetTitleText() { return model_.GetTitleText(Document()); }

std::string CGraphView::GetCommentText() { return model_.GetCommentText(Document()); }

void CGraphView::OnInitialUpdate() { RebuildSeries(); }

void CGraphView::OnUpdate(fw::CView* sender, long hint) {
  CBrenicDoc* doc = Document();
  OnUpdateHint(sender, hint, doc != nullptr ? doc->CurrentHintObject() : nullptr);
}

void CGraphView::OnUpdateHint(fw::CView* /*sender*/, long hintNumber, void* object) {
  switch (hintNumber) {
    case hint::kLoggers: RebuildSeries(); break;
    case hint::kTimeZonePage:
      // The document's new zone comes back as hint 4, which redraws.
      if (CBrenicDoc* doc = Document()) doc->ApplyTimeZoneChoice(object);
      Redraw();
      break;
    case hint::kStatistics:
      // Values were switched on or off, or the user's formula changed: every series
      // computes its statistics anew.
      for (CGraphSensorPlot& plot : model_.Plots()) plot.firstComputed = -1;
      UpdateVisibleRange();
      Redraw();
      break;
    case hint::kGraphSettings:
      model_.Settings() = GetDefaultGraphData2D();
      [[fallthrough]];
    case hint::kSettings:
      RefreshPlots();
      Redraw();
      break;
    default: break;
  }
}

void CGraphView::OnActivateView(bool /*activate*/, fw::CView* /*activated*/, fw::CView* /*deactivated*/) {
  UpdateVisibleRange();
}

void CGraphView::PostUpdate(long hintNumber, void* object) {
  // The call runs later from the event loop. Passing this as its context makes Qt drop it when the
  // view is gone first, but object is a bare pointer and must still be valid by then.
  QMetaObject::invokeMethod(
      this, [this, hintNumber, object] { OnUpdateHint(nullptr, hintNumber, object); }, Qt::QueuedConnection);
}

void CGraphView::RebuildSeries() {
  // The series come first because the visible range is computed from them. UpdateVisibleRange is
  // called outright, since ResetZoom reaches it only when the stack was empty.
  model_.RebuildSeries(Document());
  ResetZoom();
  UpdateVisibleRange();
  Redraw();
}

void CGraphView::RefreshPlots() {
  viewFlags_ &= static_cast<uint16_t>(~kBitmapCurrent);
  model_.RefreshPlots();
  UpdateVisibleRange();
}

// ---- painting -------------------------------------------------------------------------

void CGraphView::Redraw() {
  // Calling update() alone would copy the old bitmap again; clearing the flag is what makes the
  // next paint render the graph anew.
  viewFlags_ &= static_cast<uint16_t>(~kBitmapCurrent);
  update();
}

CGraphDrawContext CGraphView::DrawContext(int dpi) const {
  CGraphDrawContext context = CGraphDrawContext::Of(Document(), dpi);
  context.zoom = GetCurrentZoom();
  context.displayRanges = (viewFlags_ & kDisplayRanges) != 0;
  context.steps = DrawsSteps();
  context.everyReading = everyReading_;
  context.panelScroll = panelScroll_;
  return context;
}

GRect CGraphView::ClientRect() const {
  int right = width();
  int bottom = height();
  if (vbar_->isVisible()) right -= vbar_->sizeHint().width();
  if (hbar_->isVisible()) bottom -= hbar_->sizeHint().height();
  // The bars take their room from the right and the bottom. A window smaller than its bars gives
  // an empty rectangle, not a negative size.
  return {0, 0, std::max(0, right), std::max(0, bottom)};
}

QImage CGraphView::RenderImage(const QSize& size, int dpi) { return RenderGraphImage(model_, DrawContext(dpi), size); }

void CGraphView::paintEvent(QPaintEvent* /*event*/) {
  const GRect client = ClientRect();
  const QSize size(client.Width(), client.Height());
  if (size.isEmpty()) return;
  const qreal ratio = devicePixelRatioF();
  // Sizes are rounded up so that a fractional ratio leaves no uncovered edge: 101 units at 1.25
  // are 126.25 pixels and become 127.
  const QSize pixels(static_cast<int>(std::ceil(size.width() * ratio)), static_cast<int>(std::ceil(size.height() * ratio)));
  // The bitmap is made again only when the window grows beyond it; one that cannot be
  // made leaves the view drawing straight onto the window from then on.
  if ((viewFlags_ & kPaintDirect) == 0 &&
      (bitmap_.isNull() || bitmap_.width() < pixels.width() || bitmap_.height() < pixels.height() ||
       bitmap_.devicePixelRatio() != ratio)) {
    // Each dimension only grows: an 800 by 600 bitmap that must hold 700 by 650 becomes 800 by
    // 650, so shrinking the window allocates nothing.
    bitmap_ = QImage(pixels.expandedTo(bitmap_.size()), QImage::Format_RGB32);
    if (bitmap_.isNull()) {
      viewFlags_ |= kPaintDirect;
    } else {
      // With the ratio set, the painter on the bitmap works in window units, so the same drawing
      // code serves the bitmap and the window.
      bitmap_.setDevicePixelRatio(ratio);
    }
    viewFlags_ &= static_cast<uint16_t>(~kBitmapCurrent);
  }
  QPainter painter(this);
  auto draw = [&](QPainter& target) {
    CPainterCanvas canvas(target, logicalDpiY());
    CGraphLayout layout;
    // The plot rectangle is kept from the last rendering; the mouse handlers rely on it and it
    // stays right while the bitmap is merely copied.
    plotRect_ = RenderGraph(canvas, client, model_, DrawContext(logicalDpiY()), &layout);
    PositionPanelScrollBar(layout.panel);
  };
  if ((viewFlags_ & kPaintDirect) != 0) {
    draw(painter);
  } else {
    if ((viewFlags_ & kBitmapCurrent) == 0) {
      // The inner scope ends this painter before the bitmap is copied to the window below.
      QPainter offscreen(&bitmap_);
      draw(offscreen);
      viewFlags_ |= kBitmapCurrent;
    }
    // The source is limited to the window's pixels, since the bitmap may be larger than the
    // window.
    painter.drawImage(QPoint(0, 0), bitmap_, QRect(0, 0, pixels.width(), pixels.height()));
  }
  // The band goes onto the window after the bitmap is copied, never into the bitmap, so the next
  // paint removes it without rendering the graph. An end of -1 means there is no band.
  if (dragging_ && dragEnd_.x >= 0) {
    // The rubber band inverts what lies under it.
    painter.setCompositionMode(QPainter::RasterOp_NotDestination);
    painter.setPen(QPen(Qt::white, 1));
    painter.setBrush(Qt::NoBrush);
    const int x = std::min(dragStart_.x, dragEnd_.x);
    const int y = std::min(dragStart_.y, dragEnd_.y);
    painter.drawRect(x, y, std::abs(dragEnd_.x - dragStart_.x), std::abs(dragEnd_.y - dragStart_.y));
  }
}

void CGraphView::resizeEvent(QResizeEvent* event) {
  fw::CView::resizeEvent(event);
  LayoutBars();
  viewFlags_ &= static_cast<uint16_t>(~kBitmapCurrent);
}

void CGraphView::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) Redraw();
  fw::CView::changeEvent(event);
}

void CGraphView::LayoutBars() {
  const int barHeight = hbar_->sizeHint().height();
  const int barWidth = vbar_->sizeHint().width();
  // isVisibleTo tells whether a bar would show once the view does, so the layout is right even
  // before the window is on screen. When both bars show, each stops short of the corner.
  const bool h = hbar_->isVisibleTo(this);
  const bool v = vbar_->isVisibleTo(this);
  hbar_->setGeometry(0, height() - barHeight, width() - (v ? barWidth : 0), barHeight);
  vbar_->setGeometry(width() - barWidth, 0, barWidth, height() - (h ? barHeight : 0));
}

void CGraphView::SetBar(QScrollBar* bar, bool shown, int page, int position) {
  // Blocked signals keep a bar set from code from coming back as a scroll by the user.
  const QSignalBlocker block(bar);
  if (shown) {
    // A very narrow window can round down to a page of 0, so at least 1 is used. Ending the range
    // at kScrollRange - page lets the page touch the end but not pass it.
    page = std::clamp(page, 1, kScrollRange);
    bar->setRange(0, kScrollRange - page);
    bar->setPageStep(page);
    bar->setSingleStep(1);
    bar->setValue(std::clamp(position, 0, kScrollRange - page));
  } else {
    bar->setRange(0, 0);
  }
  // Only a bar that appears or goes changes the room left for the graph, so only then are the bars
  // laid out again and the bitmap marked stale.
  if (bar->isVisibleTo(this) != shown) {
    bar->setVisible(shown);
    LayoutBars();
    viewFlags_ &= static_cast<uint16_t>(~kBitmapCurrent);
  }
}

// ---- copy and print -------------------------------------------------------------------

bool CGraphView::OutputAllowed() const {
  CBrenicDoc* doc = Document();
  if (doc == nullptr || doc->DataSet().SeriesCount() == 0) return false;
  CAppServices* app = GetAppServices();
  // Without application services there is no session to ask, and output is allowed.
  if (app == nullptr) return true;
  const CUserSession& session = app->UserSession();
  // A user who is not logged on may still copy and print when the policy does not require a logon.
  return session.IsLoggedOn() || (session.Policy().logonFlags & USER_LOGON_REQUIRED) == 0;
}

QImage CGraphView::CopyImage() {
  const GRect client = ClientRect();
  // The copy has a context of its own: the screen's picture and flags stay as they are.
  return RenderGraphImage(model_, DrawContext(96), QSize(2 * client.Width(), 2 * client.Height()));
}

void CGraphView::OnEditCopy() {
  BusyCursor busy;
  const QImage image = CopyImage();
  // A failed rendering leaves the clipboard's present content in place.
  if (image.isNull()) return;
  QApplication::clipboard()->setImage(image);
}

int CGraphView::CountPrintPages(QPrinter& printer) {
  // Measured with the printer's fonts, without starting a print job.
  CDeviceTextMeasure measure(&printer);
  // The count comes from the same plan that PrintTo builds, with the same page, model and context,
  // so the two agree for the same printer settings.
  return CGraphPrintPlan(measure, PrintablePage(printer), model_, DrawContext(printer.resolution())).PageCount();
}

// Returns the number of pages finished: 0 when the printer cannot be opened, 2 when the third page
// cannot be started.
int CGraphView::PrintTo(QPrinter& printer) {
  BusyCursor busy;
  QPainter painter;
  if (!painter.begin(&printer)) return 0;
  const int dpi = printer.resolution();
  CPainterCanvas canvas(painter, dpi);
  // The plan measures text on the printing canvas itself, so the painter must already be active on
  // the printer.
  const CGraphPrintPlan plan(canvas, PrintablePage(printer), model_, DrawContext(dpi));
  for (int page = 1; page <= plan.PageCount(); ++page) {
    // Beginning the painter already opens page 1, so a new page is asked for only before the later
    // ones; asking first would put out a blank sheet.
    if (page > 1 && !printer.newPage()) return page - 1;
    plan.PrintPage(canvas, page);
  }
  return plan.PageCount();
}

void CGraphView::OnFilePrint() {
  QPrinter& printer = fw::AppPrinter();
  QPrintDialog dialog(&printer, this);
  // The whole graph prints: no page numbers and no selection to choose.
  dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
  dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
  dialog.setPrintRange(QAbstractPrintDialog::AllPages);
  // This count belongs to the printer as it is before the dialog. PrintTo plans anew afterwards,
  // because the user may pick another printer or paper there.
  dialog.setMinMax(1, CountPrintPages(printer));
  if (dialog.exec() != QDialog::Accepted) return;
  PrintTo(printer);
  Redraw();
}

void CGraphView::OnFilePrintPreview() {
  QPrintPreviewDialog preview(&fw::AppPrinter(), this);
  // The preview asks again whenever its page setup changes, and each request builds a fresh plan
  // for the printer it hands over.
  connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* printer) { PrintTo(*printer); });
  preview.exec();
  Redraw();
}

// ---- the graph's options sheet ----------------------------------------------------------

void CGraphView::OnPageApplied(fw::CPropertyPage* page) {
  if (fw::CPropertySheet* sheet = page != nullptr ? page->GetParentSheet() : nullptr) {
    for (int i = 0; i < sheet->GetPageCount(); ++i) {
      const fw::CPropertyPage* other = sheet->GetPage(i);
      // While another page still has changes to apply, nothing is taken yet; the last page applied
      // brings all of them in with one refresh. A page without a sheet is taken at once.
      if (other != page && other->IsModified()) return;
    }
  }
  TakeNewSettings();
}

void CGraphView::TakeNewSettings() {
  // Clearing the flag here keeps OnCustomiseGraph from taking the same settings a second time
  // after the sheet closes.
  model_.Settings().flags &= static_cast<uint16_t>(~CGraphData::kModified);
  CBrenicDoc* doc = Document();
  model_.GetTitleText(doc);
  model_.GetCommentText(doc);
  RefreshPlots();
  Redraw();
}

// ---- zoom and scrolling ---------------------------------------------------------------

CGraphZoomRect CGraphView::GetCurrentZoom() const { return zoomStack_.empty() ? CGraphZoomRect{} : zoomStack_.back(); }

// Adds a zoom level and recomputes what is visible, but does not repaint; that is left to the
// caller. Pushing the window already shown adds no level, so an unzoom always has a visible
// effect.
void CGraphView::PushZoom(const CGraphZoomRect& window) {
  if (!zoomStack_.empty() && window == zoomStack_.back()) return;
  CGraphZoomRect ordered = window;
  // A window dragged from right to left or upwards may have its ends swapped; the code that uses
  // the stack expects them in order.
  ordered.Order();
  zoomStack_.push_back(ordered);
  UpdateVisibleRange();
}

void CGraphView::ReplaceZoom(const CGraphZoomRect& window) {
  // With fewer than two entries the window is pushed instead, so that the bottom entry survives
  // and Unzoom can return to it. In the other case the caller has to update the visible range
  // itself.
  if (zoomStack_.size() < 2) {
    PushZoom(window);
    return;
  }
  zoomStack_.back() = window;
}

void CGraphView::ResetZoom() {
  if (zoomStack_.empty()) {
    PushZoom(CGraphZoomRect{});
    return;
  }
  if (zoomStack_.front().IsFull()) return;
  zoomStack_.resize(1);
  zoomStack_.front().Reset();
}

void CGraphView::OnGraphUnzoom() {
  // The bottom entry is never popped, so there is always a window to show once one has been
  // pushed.
  if (zoomStack_.size() < 2) return;
  zoomStack_.pop_back();
  UpdateVisibleRange();
  Redraw();
}

void CGraphView::UpdateVisibleRange() {
  const CGraphZoomRect w = GetCurrentZoom();
  CBrenicDoc* doc = Document();
  model_.ComputeVisible(doc, w);
  CGraphTimeBase base;
  // Without a document the base keeps its defaults, so the line step is worked out from 0
  // intervals.
  if (doc != nullptr) base = CGraphTimeBase::Of(*doc);
  if (w.x0 > 0.0 || w.x1 < 1.0) {
    // A window from 0.25 to 0.75 gives a page of half of kScrollRange at a quarter of it.
    hStep_ = HorizontalLineStep(w.x0, base.intervals);
    SetBar(hbar_, true, static_cast<int>(std::floor((w.x1 - w.x0) * kScrollRange)),
           static_cast<int>(std::floor(w.x0 * kScrollRange)));
  } else {
    SetBar(hbar_, false, 0, 0);
  }
  if (zoomStack_.size() >= 2) {
    vStep_ = 0.01;
    // Values grow upwards but the bar grows downwards, so its position is measured from the top: a
    // window from 0.5 to 0.75 sits a quarter of the way down, and one reaching 1.0 sits at 0.
    SetBar(vbar_, true, static_cast<int>(std::floor((w.y1 - w.y0) * kScrollRange)),
           kScrollRange - static_cast<int>(std::floor(w.y1 * kScrollRange)));
  } else {
    SetBar(vbar_, false, 0, 0);
  }
}

void CGraphView::Scroll(Qt::Orientation orientation, ScrollCode code, int position) {
  const CGraphZoomRect w = GetCurrentZoom();
  CGraphZoomRect moved = orientation == Qt::Horizontal ? ScrollX(w, code, hStep_, position)
                                                       : ScrollY(w, code, vStep_ == 0.0 ? 0.01 : vStep_, position);
  // At the edge of the range the window does not move, and neither a recomputation nor a new zoom
  // entry is wanted.
  if (moved == w) return;
  // Scrolling replaces the top entry once there is a zoom level, so one unzoom undoes the zoom
  // together with all the scrolling done in it.
  ReplaceZoom(moved);
  // The visible readings, their statistics and the next line step follow the window.
  UpdateVisibleRange();
  Redraw();
}

void CGraphView::OnScrollAction(Qt::Orientation orientation, int action) {
  QScrollBar* bar = orientation == Qt::Horizontal ? hbar_ : vbar_;
  ScrollCode code;
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub: code = ScrollCode::kLineBack; break;
    case QAbstractSlider::SliderSingleStepAdd: code = ScrollCode::kLineForward; break;
    case QAbstractSlider::SliderPageStepSub: code = ScrollCode::kPageBack; break;
    case QAbstractSlider::SliderPageStepAdd: code = ScrollCode::kPageForward; break;
    case QAbstractSlider::SliderToMinimum: code = ScrollCode::kToStart; break;
    case QAbstractSlider::SliderToMaximum: code = ScrollCode::kToEnd; break;
    case QAbstractSlider::SliderMove: code = ScrollCode::kThumb; break;
    default: return;
  }
  Scroll(orientation, code, bar->sliderPosition());
  // The bar shows where the window went, not where Qt would have moved it.
  const CGraphZoomRect w = GetCurrentZoom();
  // Qt takes over the slider position as the bar's value after this slot returns, so correcting
  // the position here is enough.
  bar->setSliderPosition(orientation == Qt::Horizontal ? static_cast<int>(std::floor(w.x0 * kScrollRange))
                                                       : kScrollRange - static_cast<int>(std::floor(w.y1 * kScrollRange)));
}

void CGraphView::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_PageUp: Scroll(Qt::Vertical, ScrollCode::kPageBack); break;
    case Qt::Key_PageDown: Scroll(Qt::Vertical, ScrollCode::kPageForward); break;
    case Qt::Key_End: Scroll(Qt::Horizontal, ScrollCode::kToEnd); break;
    case Qt::Key_Home: Scroll(Qt::Horizontal, ScrollCode::kToStart); break;
    case Qt::Key_Left: Scroll(Qt::Horizontal, ScrollCode::kPageBack); break;
    case Qt::Key_Right: Scroll(Qt::Horizontal, ScrollCode::kPageForward); break;
    case Qt::Key_Up: Scroll(Qt::Vertical, ScrollCode::kLineBack); break;
    case Qt::Key_Down: Scroll(Qt::Vertical, ScrollCode::kLineForward); break;
    // Keys not used here go to the base class, and the return skips the accept below so that it
    // alone decides what becomes of them.
    default: fw::CView::keyPressEvent(event); return;
  }
  event->accept();
}

void CGraphView::mousePressEvent(QMouseEvent* event) {
  const GPoint p{event->position().toPoint().x(), event->position().toPoint().y()};
  if (event->button() != Qt::LeftButton || !plotRect_.Contains(p)) {
    fw::CView::mousePressEvent(event);
    return;
  }
  // Grabbing the mouse makes sure the release arrives here even when the button is let go outside
  // the window; mouseReleaseEvent gives it back.
  grabMouse(Qt::CrossCursor);
  dragging_ = true;
  dragStart_ = dragEnd_ = p;
}

void CGraphView::mouseMoveEvent(QMouseEvent* event) {
  const GPoint p{event->position().toPoint().x(), event->position().toPoint().y()};
  ShowCursorInfo(p);
  if (!dragging_) return;
  // The band stays inside the plot however far the pointer goes. The inner max is needed because
  // std::clamp requires an upper bound that is not below the lower one, which an empty plot would
  // break.
  dragEnd_.x = std::clamp(p.x, plotRect_.left, std::max(plotRect_.left, plotRect_.right));
  dragEnd_.y = std::clamp(p.y, plotRect_.top, std::max(plotRect_.top, plotRect_.bottom));
  // A plain update() is enough, since the graph itself has not changed and only the band moves
  // over it.
  update();
}

void CGraphView::mouseReleaseEvent(QMouseEvent* event) {
  const GPoint p{event->position().toPoint().x(), event->position().toPoint().y()};
  if (event->button() == Qt::RightButton) {
    viewFlags_ |= kDisplayRanges;
    // The right button steps back one zoom level, but not in the middle of a drag, whose start
    // belongs to the window now shown.
    if (!dragging_) OnGraphUnzoom();
    return;
  }
  if (event->button() != Qt::LeftButton || !dragging_) return;
  releaseMouse();
  dragging_ = false;
  CBrenicDoc* doc = Document();
  const uint32_t intervals = doc != nullptr ? CGraphTimeBase::Of(*doc).intervals : 0;
  // The release point is passed as it is, not held to the plot like dragEnd_. When the drag yields
  // no window the zoom stays as it was.
  if (auto window = ZoomFromDrag(GetCurrentZoom(), plotRect_, dragStart_, p, intervals)) PushZoom(*window);
  // This is the mark paintEvent tests for, so the band disappears with the redraw.
  dragEnd_ = {-1, -1};
  Redraw();
}

// ---- cursor ---------------------------------------------------------------------------

std::string CGraphView::CursorText(GPoint point) const {
  CBrenicDoc* doc = Document();
  if (doc == nullptr || doc->Selection().IsEmpty() || !plotRect_.Contains(point) || plotRect_.Width() <= 0)
    return {};
  const CGraphTimeBase base = CGraphTimeBase::Of(*doc);
  const CGraphZoomRect w = GetCurrentZoom();
  // The pointer's place in the plot is mapped into the zoom window: halfway across a window from
  // 0.5 to 1.0 gives 0.75.
  const double t = w.x0 + static_cast<double>(point.x - plotRect_.left) / plotRect_.Width() * (w.x1 - w.x0);
  const uint32_t grid = doc->DataSet().GetGridCount();
  uint32_t slot = 0;
  if (grid > 0) {
    // Rounds to the nearest slot: 0.75 on a grid of 101 slots is slot 75. The limit below keeps
    // the right edge on the last slot.
    slot = static_cast<uint32_t>(std::floor(t * (grid - 1) + 0.5));
    slot = std::min(slot, grid - 1);
  }
  std::string text = base.SlotText(slot, true);
  text += "; ";
  bool firstEntry = true;
  for (const CGraphSensorPlot& entry : model_.Plots()) {
    if (!entry.IsPlotted() || entry.summary == nullptr) continue;
    CSeriesPlacement place;
    if (!base.Place(*doc, entry, place)) continue;
    // The reading at this time, counted on the series' own interval.
    const int64_t offset = static_cast<int64_t>(slot) - place.firstSlot;
    // The last reading counts until its own interval ends, so the bound is in slots and not at the
    // last reading's slot.
    if (offset < 0 || offset >= place.count * place.slotsPerReading) continue;
    // For a series starting at slot 10 with 5 slots per reading, slot 23 lies 13 slots in and
    // shows reading 2.
    const uint32_t j = static_cast<uint32_t>(offset / place.slotsPerReading);
    if (!entry.summary->IsValid(j)) continue;
    if (!firstEntry) text += ", ";
    firstEntry = false;
    text += entry.displayName + " " + FormatSettingsNumber(entry.summary->Value(j), entry.decimals, false);
    if (entry.sensor != nullptr) text += entry.sensor->GetUnitText(true);
    // Stops collecting once the text is long enough; the cut below trims what the last entry added
    // beyond 512.
    if (text.size() >= 512) break;
  }
  if (text.size() > 512) text.resize(512);
  return text;
}

void CGraphView::ShowCursorInfo(GPoint point) {
  // The text is kept even when the view is not active and the status bar is left alone.
  lastCursorText_ = CursorText(point);
  // The status bar speaks of the view the user works in; a graph passed over on the way
  // to it says nothing there.
  if (!IsActiveView()) return;
  if (CAppServices* app = GetAppServices()) app->SetStatusMessage(QString::fromStdString(lastCursorText_));
}

void CGraphView::PositionPanelScrollBar(const CGraphPanelLayout& panel) {
  if (!panel.barShown) {
    panelBar_->hide();
    return;
  }
  // This runs during a paint. Without the blocker a changed value would call Redraw from inside it
  // and ask for yet another paint.
  const QSignalBlocker block(panelBar_);
  panelBar_->setRange(0, panel.barMaximum);
  panelBar_->setPageStep(1);
  panelBar_->setValue(panel.barPosition);
  panelBar_->setGeometry(panel.barRect.left, panel.barRect.top, panel.barRect.Width(), panel.barRect.Height());
  panelBar_->show();
}

CGraph2DView::CGraph2DView(QWidget* parent) : CGraphView(parent) {
  *Settings() = GetDefaultGraphData2D();
  OnCommand(cmd::kCustomiseGraph, [this] { OnCustomiseGraph(); });
  OnUpdateCommand(cmd::kCustomiseGraph,
                  [this](fw::CCmdUI& ui) { ui.Enable(InstalledGraphSheet() != nullptr && OutputAllowed()); });
}

void CGraph2DView::OnCustomiseGraph() {
  const auto& sheet = InstalledGraphSheet();
  if (!sheet) return;
  sheet(*this);
  // The flag, not the sheet's result, decides: changes applied while the sheet was open have
  // already been taken and cleared it.
  if ((Settings()->flags & CGraphData::kModified) != 0) TakeNewSettings();
}

// Installing an empty function takes the sheet away again, and the update handler then disables
// the command.
void SetGraphOptionsSheet(std::function<bool(CGraph2DView&)> sheet) { InstalledGraphSheet() = std::move(sheet); }

void InstallGraphViews() {
  RegisterViewClass(kLineGraphViewType, [] { return new CGraph2DLineView(); });
  RegisterViewClass(kStepGraphViewType, [] { return new CGraph2DStepView(); });
}
