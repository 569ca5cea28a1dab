// The line and step graph views of a document: one plot entry per series of the document's
// data set, value axes shared by alike sensors, a stack of zoom windows, scroll bars, the
// cursor's time and readings in the status bar, and the information panel. One drawing
// routine (DrawGraph) lays out and draws title, panel, comment, legend, axes,
// specification bands and series on any canvas: the screen's cached bitmap, a clipboard
// bitmap or a printer page.
#pragma once

#include <QImage>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "program/document/lang_text.h"
#include "program/framework/view.h"
#include "program/graph/graph_canvas.h"
#include "program/graph/graph_data.h"
#include "program/graph/graph_sensor_plot.h"
#include "program/graph/graph_zoom.h"

class CBrenicDoc;
class QScrollBar;

// View types of the document templates.
inline constexpr uint32_t kLineGraphViewType = 0x201;
inline constexpr uint32_t kStepGraphViewType = 0x202;

// What one paint, copy or printed page draws with.
struct CGraphDrawContext {
  static constexpr uint16_t kPrinting = 0x0001;

  void Reset();
  bool Printing() const { return (flags & kPrinting) != 0; }

  uint16_t flags = 0;
  uint16_t calculated = 0;
  uint16_t custom = 0;
  int bottomMargin = 0;
  int xLabelWidth = 0;
  int yLabelSpacing = 0;
  int rightMargin = 0;
  int topMargin = 0;
  int dpi = 96;
  int labelColumns = 0;
  int labelWidths[CGraphData::kAxes] = {};
  CGraphZoomRect zoom;
  std::unique_ptr<CGraphData> settings;
};

class CGraphView : public fw::CView {
  Q_OBJECT

 public:
  // View flags.
  static constexpr uint16_t kDisplayRanges = 0x0001;
  static constexpr uint16_t kBitmapCurrent = 0x0002;
  static constexpr uint16_t kPaintDirect = 0x0008;
  static constexpr uint32_t kBasePanelRows = 0x06EF;
  static constexpr int kScrollRange = 32767;

  explicit CGraphView(QWidget* parent = nullptr);
  ~CGraphView() override;

  void OnInitialUpdate() override;
  void OnUpdate(fw::CView* sender, long hint) override;
  // The document's hint with its hint object.
  void OnUpdateHint(fw::CView* sender, long hint, void* object);
  // The same update after the current message.
  void PostUpdate(long hint, void* object = nullptr);
  QSize sizeHint() const override { return QSize(720, 480); }

  virtual std::unique_ptr<CGraphData> CreateGraphData() const { return std::make_unique<CGraphData>(); }
  std::string GetTitleText();
  std::string GetCommentText();
  void RebuildSeries();
  void RefreshPlots();

  // ---- drawing (Parts of one routine) ----
  // Draws the whole graph inside `rect`; on return `rect` is the plot area (empty when
  // there is none).
  void DrawGraph(CGraphCanvas& canvas, GRect& rect, CGraphDrawContext& context);
  // Fills `context` for a paint of this view at `dpi`.
  void PrepareContext(CGraphDrawContext& context, int dpi) const;
  virtual void DrawSegment(CGraphCanvas& /*canvas*/, GPoint /*from*/, GPoint /*to*/) {}
  // Whether a segment goes across first and then up or down (a step) rather than straight.
  virtual bool DrawsSteps() const { return false; }
  virtual void DrawShapeMarker(CGraphCanvas& /*canvas*/, GPoint /*centre*/, int /*points*/, int /*shape*/,
                               const CGraphDrawContext& /*context*/, unsigned /*limit*/) {}
  virtual void DrawLineMarker(CGraphCanvas& /*canvas*/, GPoint /*centre*/, int /*points*/, int /*shape*/,
                              const CGraphDrawContext& /*context*/, unsigned /*limit*/) {}
  int LayoutPlotArea(CGraphCanvas& canvas, CGraphDrawContext& context);
  int MeasureYLabels(CGraphCanvas& canvas, int axis, CGraphDrawContext& context);

  // ---- zoom and scrolling ----
  CGraphZoomRect GetCurrentZoom() const;
  void PushZoom(const CGraphZoomRect& window);
  void ReplaceZoom(const CGraphZoomRect& window);
  void ResetZoom();
  void OnGraphUnzoom();
  bool CanUnzoom() const { return zoomStack_.size() > 1; }
  void UpdateVisibleRange();
  void Scroll(Qt::Orientation orientation, ScrollCode code, int position = 0);
  size_t ZoomDepth() const { return zoomStack_.size(); }
  double HorizontalStep() const { return hStep_; }

  // ---- cursor ----
  // The status-bar text for a point of the view (empty outside the plot).
  std::string CursorText(GPoint point) const;
  void ShowCursorInfo(GPoint point);

  // ---- state for the panel, tests and printing ----
  CGraphData* Settings() { return data_.get(); }
  std::vector<CGraphSensorPlot>& Plots() { return plots_; }
  CBrenicDoc* Document() const;
  const GRect& PlotRect() const { return plotRect_; }
  uint32_t PanelRows() const { return panelRows_; }
  uint16_t ViewFlags() const { return viewFlags_; }
  // Whether Y positions use the axes' display ranges (else their sensor ranges).
  void SetDisplayRanges(bool on) {
    viewFlags_ = static_cast<uint16_t>(on ? viewFlags_ | kDisplayRanges : viewFlags_ & ~kDisplayRanges);
  }
  // Draws readings one by one even when they are more than the pixels: the reference the
  // column-by-column drawing is compared with.
  void SetDrawEveryReading(bool on) { everyReading_ = on; }
  // The graph as the screen shows it, drawn into an image of `size`.
  QImage RenderImage(const QSize& size, int dpi = 96);
  QScrollBar* HorizontalBar() const { return hbar_; }
  QScrollBar* VerticalBar() const { return vbar_; }
  // Marks the cached bitmap stale and repaints.
  void Redraw();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  friend class CGraphPainter;

  void AssignAxes();
  // Puts every plotted entry on the first axis that takes it.
  void AssignPlots();
  void LayoutBars();
  GRect ClientRect() const;
  void OnScrollAction(Qt::Orientation orientation, int action);
  void SetBar(QScrollBar* bar, bool shown, int page, int position);
  void PositionPanelScrollBar();

  // Drawing steps.
  void DrawTitle(CGraphCanvas& canvas, GRect& rect, CGraphDrawContext& context);
  void DrawComment(CGraphCanvas& canvas, GRect& rect, CGraphDrawContext& context);
  void DrawLegend(CGraphCanvas& canvas, const GRect& rect, CGraphDrawContext& context);
  void DrawXAxis(CGraphCanvas& canvas, const GRect& rect, CGraphDrawContext& context);
  void DrawYAxis(CGraphCanvas& canvas, const GRect& rect, int axis, CGraphDrawContext& context);
  void DrawSpecRegions(CGraphCanvas& canvas, const GRect& plot, CGraphDrawContext& context);
  void DrawSpecLimits(CGraphCanvas& canvas, const GRect& plot, CGraphDrawContext& context);
  void PlotSeries(CGraphCanvas& canvas, const GRect& plot, CGraphDrawContext& context);
  void DrawInfoPanel(CGraphCanvas& canvas, GRect& area, CGraphDrawContext& context);
  void SetFont(CGraphCanvas& canvas, const CGraphDrawContext& context, int extraPoints, int weight) const;
  std::string TimeLabel(uint32_t slot, bool dateRow, bool display) const;

  uint16_t viewFlags_ = kDisplayRanges;
  double hStep_ = 0.0;
  double vStep_ = 0.0;
  std::unique_ptr<CGraphData> data_;
  QImage bitmap_;
  GPoint dragStart_{-1, -1};
  GPoint dragEnd_{-1, -1};
  bool dragging_ = false;
  GRect plotRect_;
  std::vector<CGraphZoomRect> zoomStack_;
  CLangTextPair labels_[24];
  std::vector<CGraphSensorPlot> plots_;
  QScrollBar* hbar_ = nullptr;
  QScrollBar* vbar_ = nullptr;
  QScrollBar* panelBar_ = nullptr;
  uint32_t panelRows_ = kBasePanelRows;
  uint16_t panelScroll_ = 0;
  // Where the last screen paint put the panel's scroll bar.
  bool panelBarShown_ = false;
  int panelBarMaximum_ = 0;
  int panelBarPosition_ = 0;
  GRect panelBarRect_;
  bool everyReading_ = false;
  std::string lastCursorText_;
};

class CGraph2DView : public CGraphView {
  Q_OBJECT

 public:
  explicit CGraph2DView(QWidget* parent = nullptr);
  void DrawShapeMarker(CGraphCanvas& canvas, GPoint centre, int points, int shape, const CGraphDrawContext& context,
                       unsigned limit) override;
  void DrawLineMarker(CGraphCanvas& canvas, GPoint centre, int points, int shape, const CGraphDrawContext& context,
                      unsigned limit) override;
};

class CGraph2DLineView : public CGraph2DView {
  Q_OBJECT

 public:
  using CGraph2DView::CGraph2DView;
  void DrawSegment(CGraphCanvas& canvas, GPoint from, GPoint to) override;
};

class CGraph2DStepView : public CGraph2DView {
  Q_OBJECT

 public:
  using CGraph2DView::CGraph2DView;
  void DrawSegment(CGraphCanvas& canvas, GPoint from, GPoint to) override;
  bool DrawsSteps() const override { return true; }
};

// Makes the document templates' line (0x201) and step (0x202) views graph views.
void InstallGraphViews();
