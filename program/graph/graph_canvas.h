// The one surface every graph drawing goes through: pens, brushes, fonts and the few
// shapes a graph needs, in device pixels of a device with a known dpi. A QPainter back end
// draws the screen, a clipboard bitmap or a printed page; a recording back end keeps the
// calls so that tests can check what was drawn without a font or a screen. What a layout
// needs of a device, the size of text in a font, is a smaller interface of its own.
#pragma once

#include <QFont>

#include <cstdint>
#include <string>
#include <vector>

class QPaintDevice;
class QPainter;

using COLORREF = uint32_t;

struct GPoint {
  int x = 0;
  int y = 0;
  bool operator==(const GPoint&) const = default;
};

struct GRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  bool Contains(GPoint p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  bool operator==(const GRect&) const = default;
};

// Pen styles as the settings store them: 0 solid, 1 dash, 2 dot, 3 dash-dot,
// 4 dash-dot-dot, 5 none.
enum : int { kPenSolid = 0, kPenDash = 1, kPenDot = 2, kPenDashDot = 3, kPenDashDotDot = 4, kPenNull = 5 };

// Text alignment of Text(): the x is the left edge, the centre or the right edge.
enum class TextAlign { kLeft, kCentre, kRight };

// Points to pixels: MulDiv(points, dpi, 72), rounded to nearest.
int PointsToPixels(int points, int dpi);

// Sizes of text in the font set last.
class CGraphTextMeasure {
 public:
  virtual ~CGraphTextMeasure() = default;

  // A font of `pixelHeight` pixels (cell height) and a weight (400 normal, 700 bold).
  virtual void SetFont(const std::string& face, int pixelHeight, int weight) = 0;
  virtual int TextWidth(const std::string& text) = 0;
  virtual int TextHeight() = 0;
  virtual int AverageCharWidth() = 0;
};

// Every character half the font height wide and the height the font's: layouts that are
// the same on any machine, with or without fonts.
class CFixedPitchMeasure : public CGraphTextMeasure {
 public:
  void SetFont(const std::string& face, int pixelHeight, int weight) override;
  int TextWidth(const std::string& text) override;
  int TextHeight() override { return fontHeight_; }
  int AverageCharWidth() override { return fontHeight_ / 2; }

 private:
  int fontHeight_ = 12;
};

// Text as a device (a screen, an image, a printer) sets it, without painting on it: a
// printer is measured without starting a print job.
class CDeviceTextMeasure : public CGraphTextMeasure {
 public:
  explicit CDeviceTextMeasure(const QPaintDevice* device) : device_(device) {}

  void SetFont(const std::string& face, int pixelHeight, int weight) override;
  int TextWidth(const std::string& text) override;
  int TextHeight() override;
  int AverageCharWidth() override;
  const QFont& Font() const { return font_; }

 private:
  const QPaintDevice* device_;
  QFont font_;
};

class CGraphCanvas : public CGraphTextMeasure {
 public:
  virtual int Dpi() const = 0;
  virtual void SetPen(int style, int width, COLORREF colour) = 0;
  virtual void SetBrush(COLORREF colour) = 0;
  virtual void SetNullBrush() = 0;
  virtual void SetTextColour(COLORREF colour) = 0;
  virtual COLORREF TextColour() const = 0;

  virtual void FillRect(const GRect& rect, COLORREF colour) = 0;
  // The rectangle's edges in `colour`, one pixel inside it.
  virtual void FrameRect(const GRect& rect, COLORREF colour) = 0;
  virtual void Line(GPoint from, GPoint to) = 0;
  virtual void Polyline(const GPoint* points, size_t count) = 0;
  // Separate segments: ends[2i] to ends[2i + 1] for each of `segments`.
  virtual void Lines(const GPoint* ends, size_t segments) {
    for (size_t i = 0; i < segments; ++i) Line(ends[2 * i], ends[2 * i + 1]);
  }
  // Rectangles filled in one colour.
  virtual void FillRects(const GRect* rects, size_t count, COLORREF colour) {
    for (size_t i = 0; i < count; ++i) FillRect(rects[i], colour);
  }
  // Filled with the brush, outlined with the pen.
  virtual void Polygon(const GPoint* points, size_t count) = 0;
  virtual void Ellipse(const GRect& rect) = 0;
  virtual void Rectangle(const GRect& rect) = 0;
  // One line of text whose top is at y, clipped to `clip` when given.
  virtual void Text(int x, int y, const std::string& text, TextAlign align, const GRect* clip) = 0;
};

class CPainterCanvas : public CGraphCanvas {
 public:
  CPainterCanvas(QPainter& painter, int dpi);
  ~CPainterCanvas() override;

  int Dpi() const override { return dpi_; }
  void SetPen(int style, int width, COLORREF colour) override;
  void SetBrush(COLORREF colour) override;
  void SetNullBrush() override;
  void SetFont(const std::string& face, int pixelHeight, int weight) override;
  void SetTextColour(COLORREF colour) override { textColour_ = colour; }
  COLORREF TextColour() const override { return textColour_; }
  void FillRect(const GRect& rect, COLORREF colour) override;
  void FrameRect(const GRect& rect, COLORREF colour) override;
  void Line(GPoint from, GPoint to) override;
  void Polyline(const GPoint* points, size_t count) override;
  void Lines(const GPoint* ends, size_t segments) override;
  void FillRects(const GRect* rects, size_t count, COLORREF colour) override;
  void Polygon(const GPoint* points, size_t count) override;
  void Ellipse(const GRect& rect) override;
  void Rectangle(const GRect& rect) override;
  void Text(int x, int y, const std::string& text, TextAlign align, const GRect* clip) override;
  int TextWidth(const std::string& text) override;
  int TextHeight() override;
  int AverageCharWidth() override;

 private:
  static constexpr int kMaxSquarePen = 4;
  QPainter& painter_;
  int dpi_;
  bool clipped_ = false;  // the canvas set the painter's clip
  int wide_ = 1;  // the pen's square, in pixels
  bool stroked_ = false;  // a pen wider than the square: stroked as an outline
  COLORREF textColour_ = 0;
  CDeviceTextMeasure text_;
};

// Keeps every call. Text is measured at a fixed pitch (CFixedPitchMeasure).
class CRecordingCanvas : public CGraphCanvas {
 public:
  enum class Op { kFill, kFrame, kLine, kPolyline, kPolygon, kEllipse, kRectangle, kText };
  struct Call {
    Op op;
    std::vector<GPoint> points;  // lines, polylines, polygons; two corners of a rectangle
    std::string text;
    COLORREF colour = 0;          // fill colour, pen colour or text colour
    int penStyle = 0;
    int penWidth = 0;
    bool brush = false;           // a brush was selected
    COLORREF brushColour = 0;
  };

  explicit CRecordingCanvas(int dpi = 96) : dpi_(dpi) {}

  int Dpi() const override { return dpi_; }
  void SetPen(int style, int width, COLORREF colour) override;
  void SetBrush(COLORREF colour) override;
  void SetNullBrush() override { brush_ = false; }
  void SetFont(const std::string& face, int pixelHeight, int weight) override;
  void SetTextColour(COLORREF colour) override { textColour_ = colour; }
  COLORREF TextColour() const override { return textColour_; }
  void FillRect(const GRect& rect, COLORREF colour) override;
  void FrameRect(const GRect& rect, COLORREF colour) override;
  void Line(GPoint from, GPoint to) override;
  void Polyline(const GPoint* points, size_t count) override;
  void Polygon(const GPoint* points, size_t count) override;
  void Ellipse(const GRect& rect) override;
  void Rectangle(const GRect& rect) override;
  void Text(int x, int y, const std::string& text, TextAlign align, const GRect* clip) override;
  int TextWidth(const std::string& text) override { return text_.TextWidth(text); }
  int TextHeight() override { return text_.TextHeight(); }
  int AverageCharWidth() override { return text_.AverageCharWidth(); }

  std::vector<Call> calls;

 private:
  Call Base(Op op) const;
  int dpi_;
  int penStyle_ = 0;
  int penWidth_ = 1;
  COLORREF penColour_ = 0;
  bool brush_ = false;
  COLORREF brushColour_ = 0;
  COLORREF textColour_ = 0;
  CFixedPitchMeasure text_;
};
