#include "program/graph/graph_view.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

#include "program/document/brenic_doc.h"
#include "program/document_ui/document_classes.h"
#include "program/document/logger.h"
#include "program/document/logger_selection.h"
#include "program/graph/graph_time_base.h"
#include "program/binding/app_settings.h"
#include "program/binding/app_services.h"
#include "program/controls/command_ids.h"

namespace {

// Labels of the information panel, in the order the view keeps them.
constexpr uint32_t kLabelIds[24] = {8207, 8205, 8206, 8226, 8227, 8228, 8241, 8216, 8222, 8229, 8230, 8238,
                                    8231, 8232, 8210, 8233, 8221, 8215, 0,    8220, 8217, 8246, 8252, 8253};

// The appearance a user may have given a sensor survives a rebuild of the entries.
void CopyAppearance(CGraphSensorPlot& to, const CGraphSensorPlot& from) {
  constexpr uint16_t kKept = 0x0FFF;
  to.flags = static_cast<uint16_t>((to.flags & ~kKept) | (from.flags & kKept));
  to.lineStyle = from.lineStyle;
  to.limitStyle = from.limitStyle;
  to.markerStyle = from.markerStyle;
  to.markedStyle = from.markedStyle;
  to.lineWidth = from.lineWidth;
  to.markerSize = from.markerSize;
  to.markerFrequency = from.markerFrequency;
  to.sensorColour = from.sensorColour;
  to.aboveColour = from.aboveColour;
  to.belowColour = from.belowColour;
  to.withinColour = from.withinColour;
  to.markedColour = from.markedColour;
}

uint32_t ProductTypeRows(const CLogger* logger) {
  if (logger == nullptr) return 0;
  const bool zoned = (logger->StatusFlags() & CLogger::kStatusTimesLocal) == 0;
  switch (logger->ProductType()) {
    case 1:
    case 3: return 0x100 | (zoned ? 0x800 : 0);
    case 2:
    case 13:
    case 14: return 0x800;
    case 4: return 0x10 | 0x100 | (zoned ? 0x800 : 0);
    case 10: return 0x900;
    default: return 0;
  }
}

}  // namespace

void CGraphDrawContext::Reset() {
  flags = calculated = custom = 0;
  bottomMargin = xLabelWidth = yLabelSpacing = rightMargin = topMargin = 0;
  dpi = 96;
  labelColumns = 0;
  std::fill(std::begin(labelWidths), std::end(labelWidths), 0);
  zoom.Reset();
  settings.reset();
}

CGraphView::CGraphView(QWidget* parent) : fw::CView(parent), data_(CreateGraphData()) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  for (size_t i = 0; i < std::size(kLabelIds); ++i) {
    if (kLabelIds[i] != 0) labels_[i].LoadString(kLabelIds[i]);
  }
  hbar_ = new QScrollBar(Qt::Horizontal, this);
  vbar_ = new QScrollBar(Qt::Vertical, this);
  panelBar_ = new QScrollBar(Qt::Horizontal, this);
  for (QScrollBar* bar : {hbar_, vbar_, panelBar_}) {
    bar->setRange(0, 0);
    bar->hide();
  }
  connect(hbar_, &QScrollBar::actionTriggered, this, [this](int action) { OnScrollAction(Qt::Horizontal, action); });
  connect(vbar_, &QScrollBar::actionTriggered, this, [this](int action) { OnScrollAction(Qt::Vertical, action); });
  connect(panelBar_, &QScrollBar::valueChanged, this, [this](int value) {
    panelScroll_ = static_cast<uint16_t>(std::max(0, value));
    Redraw();
  });
  OnCommand(cmd::kUnzoom, [this] { OnGraphUnzoom(); });
  OnUpdateCommand(cmd::kUnzoom, [this](fw::CCmdUI& ui) { ui.Enable(CanUnzoom()); });
}

CGraphView::~CGraphView() {
  // The axes point into the plot entries: they go first.
  if (data_) {
    for (auto& axis : data_->axisY) axis.ClearPlots();
  }
}

CBrenicDoc* CGraphView::Document() const { return dynamic_cast<CBrenicDoc*>(GetDocument()); }

std::string CGraphView::GetTitleText() {
  if (!data_) return {};
  CBrenicDoc* doc = Document();
  if ((data_->flags & CGraphData::kAutoTitle) != 0 && doc != nullptr) data_->title = doc->GetFirstCustomText(0);
  return data_->title;
}

std::string CGraphView::GetCommentText() {
  if (!data_) return {};
  CBrenicDoc* doc = Document();
  if ((data_->flags & CGraphData::kAutoComment) != 0 && doc != nullptr) data_->comment = doc->GetFirstCustomText(1);
  return data_->comment;
}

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
      UpdateVisibleRange();
      Redraw();
      break;
    case hint::kGraphSettings:
      *data_ = GetDefaultGraphData2D();
      [[fallthrough]];
    case hint::kSettings:
      RefreshPlots();
      Redraw();
      break;
    default: break;
  }
}

void CGraphView::PostUpdate(long hintNumber, void* object) {
  QMetaObject::invokeMethod(
      this, [this, hintNumber, object] { OnUpdateHint(nullptr, hintNumber, object); }, Qt::QueuedConnection);
}

void CGraphView::RebuildSeries() {
  CBrenicDoc* doc = Document();
  const size_t n = doc != nullptr ? doc->DataSet().SeriesCount() : 0;
  // The axes hold pointers into the entries about to be replaced.
  for (auto& axis : data_->axisY) axis.ClearPlots();
  std::vector<CGraphSensorPlot> fresh(n);
  for (size_t i = 0; i < n; ++i) {
    fresh[i].Init();
    fresh[i].Attach(doc, static_cast<uint16_t>(i));
  }
  // A sensor keeps its appearance across rebuilds. It is found by its logger and its
  // position there: plot numbers repeat within a logger.
  for (CGraphSensorPlot& entry : fresh) {
    for (const CGraphSensorPlot& old : plots_) {
      if (old.Logger() != nullptr && old.Logger() == entry.Logger() && old.SensorPosition() == entry.SensorPosition()) {
        CopyAppearance(entry, old);
        break;
      }
    }
  }
  plots_ = std::move(fresh);
  // Automatic colours and markers.
  int marker = 0;
  for (size_t i = 0; i < plots_.size(); ++i) {
    if ((plots_[i].flags & CGraphSensorPlot::kUserStyle) != 0) continue;
    for (size_t k = i + 1; k < plots_.size(); ++k) {
      if ((plots_[k].flags & CGraphSensorPlot::kUserStyle) == 0 && plots_[k].sensorColour == plots_[i].sensorColour)
        plots_[k].DeriveColour();
    }
    plots_[i].markerStyle = marker;
    marker = marker == 12 ? 0 : marker + 1;
  }
  AssignAxes();
  ResetZoom();
  UpdateVisibleRange();
  GetTitleText();
  GetCommentText();
  Redraw();
}

void CGraphView::AssignAxes() {
  for (uint16_t i = 0; i < CGraphData::kAxes; ++i) {
    data_->axisY[i].Reset(i);
    data_->axisY[i].ClearPlots();
  }
  AssignPlots();
}

void CGraphView::AssignPlots() {
  viewFlags_ &= static_cast<uint16_t>(~kBitmapCurrent);
  panelRows_ = kBasePanelRows;
  data_->usedAxes = 0;
  data_->flags &= static_cast<uint16_t>(~CGraphData::kTimeZonePage);
  for (CGraphSensorPlot& entry : plots_) {
    if (!entry.IsPlotted()) continue;
    for (uint16_t j = 0; j < CGraphData::kAxes; ++j) {
      if (data_->usedAxes < j) data_->usedAxes = j;
      if (data_->axisY[j].MergeSensorRange(&entry, j)) break;
    }
    panelRows_ |= ProductTypeRows(entry.Logger());
  }
  data_->usedAxes = static_cast<uint16_t>(data_->usedAxes + 1);
  if ((panelRows_ & 0x800) != 0) data_->flags |= CGraphData::kTimeZonePage;
}

void CGraphView::RefreshPlots() {
  for (CGraphSensorPlot& entry : plots_) {
    entry.RebuildSummary();
    entry.UpdateRange();
  }
  // Only the lists: the axes keep their settings.
  for (auto& axis : data_->axisY) axis.ClearPlots();
  AssignPlots();
  UpdateVisibleRange();
}

// ---- painting -------------------------------------------------------------------------

void CGraphView::Redraw() {
  viewFlags_ &= static_cast<uint16_t>(~kBitmapCurrent);
  update();
}

void CGraphView::PrepareContext(CGraphDrawContext& context, int dpi) const {
  context.Reset();
  context.settings = std::make_unique<CGraphData>();
  *context.settings = *data_;
  context.zoom = GetCurrentZoom();
  context.dpi = dpi;
  if (CBrenicDoc* doc = Document()) {
    context.calculated = doc->DataSet().displayFlags;
    context.custom = doc->DataSet().secondDisplayFlags;
  }
}

GRect CGraphView::ClientRect() const {
  int right = width();
  int bottom = height();
  if (vbar_->isVisible()) right -= vbar_->sizeHint().width();
  if (hbar_->isVisible()) bottom -= hbar_->sizeHint().height();
  return {0, 0, std::max(0, right), std::max(0, bottom)};
}

QImage CGraphView::RenderImage(const QSize& size, int dpi) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  CPainterCanvas canvas(painter, dpi);
  CGraphDrawContext context;
  PrepareContext(context, dpi);
  GRect rect{0, 0, size.width(), size.height()};
  DrawGraph(canvas, rect, context);
  return image;
}

void CGraphView::paintEvent(QPaintEvent* /*event*/) {
  const GRect client = ClientRect();
  const QSize size(client.Width(), client.Height());
  if (size.isEmpty()) return;
  const qreal ratio = devicePixelRatioF();
  const QSize pixels(static_cast<int>(std::ceil(size.width() * ratio)), static_cast<int>(std::ceil(size.height() * ratio)));
  // The bitmap is made again only when the window grows beyond it; one that cannot be
  // made leaves the view drawing straight onto the window from then on.
  if ((viewFlags_ & kPaintDirect) == 0 &&
      (bitmap_.isNull() || bitmap_.width() < pixels.width() || bitmap_.height() < pixels.height() ||
       bitmap_.devicePixelRatio() != ratio)) {
    bitmap_ = QImage(pixels.expandedTo(bitmap_.size()), QImage::Format_RGB32);
    if (bitmap_.isNull()) {
      viewFlags_ |= kPaintDirect;
    } else {
      bitmap_.setDevicePixelRatio(ratio);
    }
    viewFlags_ &= static_cast<uint16_t>(~kBitmapCurrent);
  }
  QPainter painter(this);
  auto draw = [&](QPainter& target) {
    CPainterCanvas canvas(target, logicalDpiY());
    CGraphDrawContext context;
    PrepareContext(context, logicalDpiY());
    GRect rect = client;
    DrawGraph(canvas, rect, context);
    plotRect_ = rect;
    PositionPanelScrollBar();
  };
  if ((viewFlags_ & kPaintDirect) != 0) {
    draw(painter);
  } else {
    if ((viewFlags_ & kBitmapCurrent) == 0) {
      QPainter offscreen(&bitmap_);
      draw(offscreen);
      viewFlags_ |= kBitmapCurrent;
    }
    painter.drawImage(QPoint(0, 0), bitmap_, QRect(0, 0, pixels.width(), pixels.height()));
  }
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
  const bool h = hbar_->isVisibleTo(this);
  const bool v = vbar_->isVisibleTo(this);
  hbar_->setGeometry(0, height() - barHeight, width() - (v ? barWidth : 0), barHeight);
  vbar_->setGeometry(width() - barWidth, 0, barWidth, height() - (h ? barHeight : 0));
}

void CGraphView::SetBar(QScrollBar* bar, bool shown, int page, int position) {
  const QSignalBlocker block(bar);
  if (shown) {
    page = std::clamp(page, 1, kScrollRange);
    bar->setRange(0, kScrollRange - page);
    bar->setPageStep(page);
    bar->setSingleStep(1);
    bar->setValue(std::clamp(position, 0, kScrollRange - page));
  } else {
    bar->setRange(0, 0);
  }
  if (bar->isVisibleTo(this) != shown) {
    bar->setVisible(shown);
    LayoutBars();
    viewFlags_ &= static_cast<uint16_t>(~kBitmapCurrent);
  }
}

// ---- zoom and scrolling ---------------------------------------------------------------

CGraphZoomRect CGraphView::GetCurrentZoom() const { return zoomStack_.empty() ? CGraphZoomRect{} : zoomStack_.back(); }

void CGraphView::PushZoom(const CGraphZoomRect& window) {
  if (!zoomStack_.empty() && window == zoomStack_.back()) return;
  CGraphZoomRect ordered = window;
  ordered.Order();
  zoomStack_.push_back(ordered);
  UpdateVisibleRange();
}

void CGraphView::ReplaceZoom(const CGraphZoomRect& window) {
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
  if (zoomStack_.size() < 2) return;
  zoomStack_.pop_back();
  UpdateVisibleRange();
  Redraw();
}

void CGraphView::UpdateVisibleRange() {
  const CGraphZoomRect w = GetCurrentZoom();
  CBrenicDoc* doc = Document();
  CGraphTimeBase base;
  if (doc != nullptr) base = CGraphTimeBase::Of(*doc);
  const double n = base.intervals == 0 ? 1.0 : static_cast<double>(base.intervals);
  const int64_t firstSlot = static_cast<int64_t>(std::floor(w.x0 * n));
  const int64_t lastSlot = static_cast<int64_t>(std::floor(w.x1 * n + 0.5));
  for (CGraphSensorPlot& entry : plots_) {
    // Slots of the common grid become this series' own reading numbers.
    CSeriesPlacement place;
    if (doc == nullptr || !base.Place(*doc, entry, place)) continue;
    const int64_t first = std::max<int64_t>(0, place.FirstReadingAtOrAfter(firstSlot));
    const int64_t last = std::min<int64_t>(place.count - 1, place.LastReadingAtOrBefore(lastSlot));
    if (last < first) continue;
    entry.ComputeSeries(static_cast<int32_t>(first), static_cast<int32_t>(last));
  }
  if (w.x0 > 0.0 || w.x1 < 1.0) {
    hStep_ = HorizontalLineStep(w.x0, base.intervals);
    SetBar(hbar_, true, static_cast<int>(std::floor((w.x1 - w.x0) * kScrollRange)),
           static_cast<int>(std::floor(w.x0 * kScrollRange)));
  } else {
    SetBar(hbar_, false, 0, 0);
  }
  if (zoomStack_.size() >= 2) {
    vStep_ = 0.01;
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
  if (moved == w) return;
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
  grabMouse(Qt::CrossCursor);
  dragging_ = true;
  dragStart_ = dragEnd_ = p;
}

void CGraphView::mouseMoveEvent(QMouseEvent* event) {
  const GPoint p{event->position().toPoint().x(), event->position().toPoint().y()};
  ShowCursorInfo(p);
  if (!dragging_) return;
  dragEnd_.x = std::clamp(p.x, plotRect_.left, std::max(plotRect_.left, plotRect_.right));
  dragEnd_.y = std::clamp(p.y, plotRect_.top, std::max(plotRect_.top, plotRect_.bottom));
  update();
}

void CGraphView::mouseReleaseEvent(QMouseEvent* event) {
  const GPoint p{event->position().toPoint().x(), event->position().toPoint().y()};
  if (event->button() == Qt::RightButton) {
    viewFlags_ |= kDisplayRanges;
    if (!dragging_) OnGraphUnzoom();
    return;
  }
  if (event->button() != Qt::LeftButton || !dragging_) return;
  releaseMouse();
  dragging_ = false;
  CBrenicDoc* doc = Document();
  const uint32_t intervals = doc != nullptr ? CGraphTimeBase::Of(*doc).intervals : 0;
  if (auto window = ZoomFromDrag(GetCurrentZoom(), plotRect_, dragStart_, p, intervals)) PushZoom(*window);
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
  const double t = w.x0 + static_cast<double>(point.x - plotRect_.left) / plotRect_.Width() * (w.x1 - w.x0);
  const uint32_t grid = doc->DataSet().GetGridCount();
  uint32_t slot = 0;
  if (grid > 0) {
    slot = static_cast<uint32_t>(std::floor(t * (grid - 1) + 0.5));
    slot = std::min(slot, grid - 1);
  }
  std::string text = base.SlotText(slot, true);
  text += "; ";
  bool firstEntry = true;
  for (const CGraphSensorPlot& entry : plots_) {
    if (!entry.IsPlotted() || entry.summary == nullptr) continue;
    CSeriesPlacement place;
    if (!base.Place(*doc, entry, place)) continue;
    // The reading at this time, counted on the series' own interval.
    const int64_t offset = static_cast<int64_t>(slot) - place.firstSlot;
    if (offset < 0 || offset >= place.count * place.slotsPerReading) continue;
    const uint32_t j = static_cast<uint32_t>(offset / place.slotsPerReading);
    if (!entry.summary->IsValid(j)) continue;
    if (!firstEntry) text += ", ";
    firstEntry = false;
    text += entry.displayName + " " + FormatSettingsNumber(entry.summary->Value(j), entry.decimals, false);
    if (entry.sensor != nullptr) text += entry.sensor->GetUnitText(true);
    if (text.size() >= 512) break;
  }
  if (text.size() > 512) text.resize(512);
  return text;
}

void CGraphView::ShowCursorInfo(GPoint point) {
  lastCursorText_ = CursorText(point);
  if (CAppServices* app = GetAppServices()) app->SetStatusMessage(QString::fromStdString(lastCursorText_));
}

void InstallGraphViews() {
  RegisterViewClass(kLineGraphViewType, [] { return new CGraph2DLineView(); });
  RegisterViewClass(kStepGraphViewType, [] { return new CGraph2DStepView(); });
}
