// CMyProgressBar: a solid or segmented progress bar with its percentage, advanced by the
// wizards' device threads while the user-interface thread paints it.
//
// The position and the range are atomics: a worker's StepBy changes the position
// without a lock and asks for one queued repaint; the widget itself is touched only on
// its own thread, and painting works from one snapshot of position and range (the
// percentage text is made from that snapshot, never kept between threads).
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <atomic>
#include <cstdint>

class CMyProgressBar : public QWidget {
  Q_OBJECT

 public:
  // Flags.
  static constexpr uint16_t kOwnBarColour = 0x01;
  static constexpr uint16_t kOwnBackColour = 0x02;
  static constexpr uint16_t kVertical = 0x04;
  static constexpr uint16_t kDrawNothing = 0x08;
  static constexpr uint16_t kKeepOrientation = 0x10;
  static constexpr uint16_t kNoText = 0x20;
  // Edge styles.
  static constexpr uint32_t kEdgeEtched = 1;
  static constexpr uint32_t kEdgeRaised = 2;
  static constexpr uint32_t kEdgeSunken = 3;

  explicit CMyProgressBar(QWidget* parent = nullptr);

  // A consistent view of position and range.
  struct Snapshot {
    int32_t position;
    int32_t minimum;
    int32_t maximum;
    // (position - minimum) / (maximum - minimum), the divisor 1 when the range is empty.
    double Fraction() const;
  };
  Snapshot Read() const;

  void SetRange(int32_t minimum, int32_t maximum);
  void SetPos(int32_t position);
  int32_t GetPos() const { return position_.load(); }
  void SetStep(int32_t step) { step_.store(step); }
  int32_t GetStep() const { return step_.load(); }
  // Moves the position by `delta`, held inside the range; safe from any thread.
  void StepBy(int32_t delta);
  void StepIt() { StepBy(step_.load()); }

  void SetFlags(uint16_t flags);
  uint16_t Flags() const { return flags_; }
  void SetEdgeStyle(uint32_t style);
  // Segments of `size` position units (0: a solid bar), each `fill` percent in the bar
  // colour.
  void SetSegments(uint16_t size, uint16_t fill = 100);
  void SetDecimals(uint16_t decimals);
  void SetMargins(uint16_t horizontal, uint16_t vertical);
  void SetBarColour(const QColor& colour);
  void SetBackColour(const QColor& colour);

  // The percentage of a snapshot in the user's number format, followed by "%".
  QString PercentText(const Snapshot& snapshot) const;
  // Asks for a repaint after the current event; safe from any thread.
  void UpdateText();
  // Repaints at once; only on the widget's thread.
  void Redraw() { update(); }

  QSize sizeHint() const override;
  // A bar is never squeezed thinner than its text is high.
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  Q_INVOKABLE void RepaintNow();
  bool IsVertical() const { return (flags_ & kVertical) != 0; }

  std::atomic<int32_t> position_{0};
  std::atomic<int32_t> minimum_{0};
  std::atomic<int32_t> maximum_{20};
  std::atomic<int32_t> step_{1};
  std::atomic<bool> repaintAsked_{false};
  uint16_t flags_ = 0;
  uint32_t edge_ = kEdgeSunken;
  uint16_t segmentSize_ = 0;
  uint16_t segmentFill_ = 100;
  uint16_t decimals_ = 0;
  uint16_t marginH_ = 0;
  uint16_t marginV_ = 0;
  QColor bar_;
  QColor back_;
};
