// The combo boxes of a plotted sensor's look: its line styles (CGraphFrameComboBox), line
// weights (CGraphWeightComboBox) and marker shapes (CGraphWigetComboBox). Each entry is a
// sample drawn in the sensor's colour, in the list and in the closed box alike; the
// markers come from the graph's own marker routine, so the list shows what the graph
// draws. An entry's item data is its style number.
#pragma once

#include <QRect>

#include <cstdint>

#include "program/controls/combo_box.h"

class QPainter;
class QPalette;

using COLORREF = uint32_t;

class CGraphStyleComboBox : public CMyComboBox {
  Q_OBJECT

 public:
  enum class Kind { kLineStyle, kLineWeight, kMarker };
  // The height of an entry, in device-independent pixels.
  static constexpr int kItemHeight = 14;
  // The side of a marker's square.
  static constexpr int kMarkerCell = 10;

  CGraphStyleComboBox(Kind kind, int entries, QWidget* parent);

  Kind SampleKind() const { return kind_; }
  // The samples take `colour` (markers take black for white, which would not show).
  void SetColour(COLORREF colour);
  COLORREF Colour() const { return colour_; }

  // One entry's sample in `rect`: its frame in the text colour when selected, else the
  // base colour; then, for `value` 0 and up, the line (style or weight) or the marker.
  static void DrawSample(QPainter& painter, const QRect& rect, const QPalette& palette, Kind kind, int value,
                         COLORREF colour, bool selected, bool enabled);

 protected:
  void paintEvent(QPaintEvent* event) override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 private:
  class Delegate;
  Kind kind_;
  COLORREF colour_ = 0;
};

// Line styles 0 to 4: solid, dash, dot, dash-dot, dash-dot-dot.
class CGraphFrameComboBox : public CGraphStyleComboBox {
  Q_OBJECT

 public:
  explicit CGraphFrameComboBox(QWidget* parent = nullptr) : CGraphStyleComboBox(Kind::kLineStyle, 5, parent) {}
};

// Line weights 0 to 3 (0 the thinnest pen, as 1).
class CGraphWeightComboBox : public CGraphStyleComboBox {
  Q_OBJECT

 public:
  explicit CGraphWeightComboBox(QWidget* parent = nullptr) : CGraphStyleComboBox(Kind::kLineWeight, 4, parent) {}
};

// Marker shapes 0 to 12.
class CGraphWigetComboBox : public CGraphStyleComboBox {
  Q_OBJECT

 public:
  static constexpr int kMarkers = 13;
  explicit CGraphWigetComboBox(QWidget* parent = nullptr) : CGraphStyleComboBox(Kind::kMarker, kMarkers, parent) {}
};
