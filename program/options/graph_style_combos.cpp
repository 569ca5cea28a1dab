/*
 * Provides combo boxes whose entries are drawn samples of a line style, line weight or marker
 * instead of text. Each entry's data is the value it stands for. The closed box (paintEvent) and
 * the open list (Delegate) both draw through DrawSample, so they share one look, and SetColour
 * changes the ink for both.
 */
#include "program/options/graph_style_combos.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPalette>
#include <QStyledItemDelegate>
#include <QStylePainter>

#include <algorithm>

#include "program/graph/graph_canvas.h"
#include "program/graph/graph_drawing.h"

namespace {

constexpr COLORREF kWhite = 0xFFFFFF;
// The samples are drawn at the screen's logical resolution: a marker of 3 points is the
// 4-pixel half size the graph draws on screen.
constexpr int kSampleDpi = 96;
constexpr int kMarkerPoints = 3;

// Red goes in the lowest byte and blue in the third: red 255, green 128, blue 0 gives 0x0080FF.
COLORREF ToColourRef(const QColor& c) {
  return static_cast<COLORREF>(c.red()) | static_cast<COLORREF>(c.green()) << 8 |
         static_cast<COLORREF>(c.blue()) << 16;
}

}  // namespace

class CGraphStyleComboBox::Delegate : public QStyledItemDelegate {
 public:
  explicit Delegate(CGraphStyleComboBox* box) : QStyledItemDelegate(box), box_(box) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The row's data is what gets drawn, not its row number; -1 leaves just the frame.
    const int value = index.isValid() ? static_cast<int>(box_->GetItemDataAt(index.row())) : -1;
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    const bool enabled = (option.state & QStyle::State_Enabled) != 0;
    DrawSample(*painter, option.rect, option.palette, box_->SampleKind(), value, box_->Colour(), selected, enabled);
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    return {std::max(option.rect.width(), 60), kItemHeight};
  }

 private:
  CGraphStyleComboBox* box_;
};

CGraphStyleComboBox::CGraphStyleComboBox(Kind kind, int entries, QWidget* parent) : CMyComboBox(parent), kind_(kind) {
  setItemDelegate(new Delegate(this));
  // The texts are empty because the delegate draws the entries; the data runs from 0 to entries -
  // 1.
  for (int value = 0; value < entries; ++value) AddString(QString(), value);
}

void CGraphStyleComboBox::SetColour(COLORREF colour) {
  colour_ = colour;
  update();
  // The open list is a widget of its own, so updating the box does not repaint its samples.
  if (view() != nullptr) view()->viewport()->update();
}

QSize CGraphStyleComboBox::sizeHint() const {
  QSize size = CMyComboBox::sizeHint();
  size.setWidth(std::max(size.width(), 110));
  return size;
}

void CGraphStyleComboBox::paintEvent(QPaintEvent* /*event*/) {
  QStylePainter painter(this);
  QStyleOptionComboBox option;
  initStyleOption(&option);
  // Text and icon are cleared so that the style draws only the box and arrow, leaving the field
  // free for the sample.
  option.currentText.clear();
  option.currentIcon = QIcon();
  painter.drawComplexControl(QStyle::CC_ComboBox, option);
  const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
  const int value = currentIndex() >= 0 ? static_cast<int>(GetSelData()) : -1;
  DrawSample(painter, field, palette(), kind_, value, colour_, false, isEnabled());
}

void CGraphStyleComboBox::DrawSample(QPainter& painter, const QRect& area, const QPalette& palette, Kind kind,
                                     int value, COLORREF colour, bool selected, bool enabled) {
  // The painter belongs to the caller, so its pen and brush are put back at the end.
  painter.save();
  // An entry's own height, in the middle of what it is given.
  QRect rect = area;
  if (rect.height() > kItemHeight) rect = QRect(rect.left(), rect.center().y() - kItemHeight / 2 + 1, rect.width(), kItemHeight);
  painter.setPen(palette.color(selected ? QPalette::WindowText : QPalette::Base));
  painter.setBrush(Qt::NoBrush);
  // An outline drawn by drawRect reaches one pixel past the rectangle's width and height, so -2
  // leaves the same one-pixel margin as on the left and top.
  painter.drawRect(rect.adjusted(1, 1, -2, -2));
  if (value >= 0) {
    CPainterCanvas canvas(painter, kSampleDpi);
    if (kind == Kind::kMarker) {
      // The marker's cell is always filled white, so a white marker is drawn in black to stay
      // visible.
      const COLORREF ink = colour == kWhite ? 0 : colour;
      const QRect cell(rect.center().x() - kMarkerCell / 2 + 1, rect.center().y() - kMarkerCell / 2 + 1, kMarkerCell,
                       kMarkerCell);
      // QRect::right() and bottom() name the last pixel inside, so 1 is added to get the edge
      // beyond it.
      canvas.FillRect({cell.left(), cell.top(), cell.right() + 1, cell.bottom() + 1}, kWhite);
      canvas.SetPen(kPenSolid, 1, ink);
      canvas.SetBrush(ink);
      DrawShapeMarker(canvas, {cell.center().x(), cell.center().y()}, kMarkerPoints, value, kSampleDpi,
                      static_cast<unsigned>(kMarkerCell / 2 - 1));
    } else {
      const QRect inner = rect.adjusted(2, 2, -2, -2);
      // Only a disabled line style sample gets the button colour behind it; weights keep the base
      // colour.
      const bool plain = kind == Kind::kLineWeight || enabled;
      canvas.FillRect({inner.left(), inner.top(), inner.right() + 1, inner.bottom() + 1},
                      ToColourRef(palette.color(plain ? QPalette::Base : QPalette::Button)));
      // Only the property being chosen varies: styles are shown at weight 1, weights as solid
      // lines.
      const int style = kind == Kind::kLineStyle ? value : kPenSolid;
      const int weight = kind == Kind::kLineWeight ? value : 1;
      canvas.SetPen(style, weight, colour);
      // A thicker pen keeps its middle on the entry's middle.
      const int y = kind == Kind::kLineWeight ? inner.top() + (inner.height() - std::max(1, weight)) / 2
                                              : inner.top() + inner.height() / 2;
      // For a weight of 4 in an inner height of 16, y lies 6 below the top; a style sample there
      // lies at 8.
      canvas.Line({inner.left() + 2, y}, {inner.right() - 2, y});
    }
  }
  painter.restore();
}
