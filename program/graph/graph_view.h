// The line and step graph views of a document: the graph itself (CGraphModel), a stack of
// zoom windows, scroll bars, the cursor's time and readings in the status bar, and the
// information panel's scroll bar. A paint draws through the one drawing routine
// (graph_drawing.h) into a cached bitmap, as a clipboard bitmap or a printed page would.
#pragma once

#include <QImage>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "program/document_ui/calc_value_masks.h"
#include "program/framework/view.h"
#include "program/graph/graph_drawing.h"
#include "program/graph/graph_model.h"
#include "program/graph/graph_zoom.h"

class CBrenicDoc;
class QPrinter;
class QScrollBar;
namespace fw {
class CPropertyPage;
}

// View types of the document templates.
inline constexpr uint32_t kLineGraphViewType = 0x201;
inline constexpr uint32_t kStepGraphViewType = 0x202;

class CGraphView : public fw::CView, public CCalcValueMasks {
  Q_OBJECT

 public:
  // View flags.
  static constexpr uint16_t kDisplayRanges = 0x0001;
  static constexpr uint16_t kBitmapCurrent = 0x0002;
  static constexpr uint16_t kPaintDirect = 0x0008;
  static constexpr int kScrollRange = 32767;

  explicit CGraphView(QWidget* parent = nullptr);
  ~CGraphView() override;

  void OnInitialUpdate() override;
  void OnUpdate(fw::CView* sender, long hint) override;
  // Coming or going, the view brings its visible range up to date.
  void OnActivateView(bool activate, fw::CView* activated, fw::CView* deactivated) override;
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

  // What a paint of this view at `dpi` draws with: its window, ranges and panel scroll.
  CGraphDrawContext DrawContext(int dpi) const;
  // Whether a segment goes across first and then up or down (a step) rather than straight.
  virtual bool DrawsSteps() const { return false; }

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

  // ---- the graph ----
  CGraphModel& Model() { return model_; }
  const CGraphModel& Model() const { return model_; }
  CGraphData* Settings() { return &model_.Settings(); }
  std::vector<CGraphSensorPlot>& Plots() { return model_.Plots(); }
  CBrenicDoc* Document() const;
  // The plot area of the last paint.
  const GRect& PlotRect() const { return plotRect_; }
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

  // ---- copy and print ----
  // Whether the commands that hand the graph on (copy, print, print setup, customise)
  // are open: a user is logged on or none need be, and the document has a series.
  bool OutputAllowed() const;
  // Copy: the graph at twice the window's size, at 96 dpi, as a picture on the clipboard.
  void OnEditCopy();
  // That picture.
  QImage CopyImage();
  // Print and Print Preview on the application's printer.
  void OnFilePrint();
  void OnFilePrintPreview();
  // Prints every page of the graph on `printer`; the pages printed, 0 when the printer
  // could not be started.
  int PrintTo(QPrinter& printer);
  // The pages a printout on `printer` takes.
  int CountPrintPages(QPrinter& printer);

  // ---- the graph's options sheet ----
  // A page of the sheet applied: once no page of its sheet holds changes any more, the
  // view takes the settings and plot entries the pages wrote and draws again.
  void OnPageApplied(fw::CPropertyPage* page);
  // Takes what the pages wrote: the settings lose their modified mark, the title and
  // comment follow the document when they should, the entries go on their axes again;
  // the window onto the data stays.
  void TakeNewSettings();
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
  void LayoutBars();
  GRect ClientRect() const;
  void OnScrollAction(Qt::Orientation orientation, int action);
  void SetBar(QScrollBar* bar, bool shown, int page, int position);
  // Shows the panel's scroll bar where the last paint's layout put it, or hides it.
  void PositionPanelScrollBar(const CGraphPanelLayout& panel);

  uint16_t viewFlags_ = kDisplayRanges;
  double hStep_ = 0.0;
  double vStep_ = 0.0;
  CGraphModel model_;
  QImage bitmap_;
  GPoint dragStart_{-1, -1};
  GPoint dragEnd_{-1, -1};
  bool dragging_ = false;
  GRect plotRect_;
  std::vector<CGraphZoomRect> zoomStack_;
  QScrollBar* hbar_ = nullptr;
  QScrollBar* vbar_ = nullptr;
  QScrollBar* panelBar_ = nullptr;
  uint16_t panelScroll_ = 0;
  bool everyReading_ = false;
  std::string lastCursorText_;
};

// The views of the line and step graphs, with the "Graph.2D" settings.
class CGraph2DView : public CGraphView {
  Q_OBJECT

 public:
  explicit CGraph2DView(QWidget* parent = nullptr);

  // Customise Graph (815): the graph's options sheet, when the program has one.
  void OnCustomiseGraph();
};

// The graph's options sheet (Customise Graph) the options install; it runs modally over
// the view and reports whether the user closed it with OK.
void SetGraphOptionsSheet(std::function<bool(CGraph2DView&)> sheet);

class CGraph2DLineView : public CGraph2DView {
  Q_OBJECT

 public:
  using CGraph2DView::CGraph2DView;
};

class CGraph2DStepView : public CGraph2DView {
  Q_OBJECT

 public:
  using CGraph2DView::CGraph2DView;
  bool DrawsSteps() const override { return true; }
};

// Makes the document templates' line (0x201) and step (0x202) views graph views.
void InstallGraphViews();
