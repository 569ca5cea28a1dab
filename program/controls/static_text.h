// CStaticText: a text drawn with an edge around it, aligned as its style bits say.
// CFlashStatic: a text that blinks (three ticks shown, one hidden, 500 ms a tick) while
// it flashes. CLocateMessageBtn: a button face that shows a long message made of
// consecutive strings, word-wrapped and centred.
#pragma once

#include <QAbstractButton>
#include <QBasicTimer>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <cstdint>

class CStaticText : public QWidget {
  Q_OBJECT

 public:
  // Edge styles (not numbered as the progress bar's).
  static constexpr uint32_t kEdgeSunken = 1;
  static constexpr uint32_t kEdgeRaised = 2;
  static constexpr uint32_t kEdgeEtched = 3;
  // Style bits that place the text.
  static constexpr uint32_t kStyleLeftText = 0x0020;
  static constexpr uint32_t kStyleLeft = 0x0100;
  static constexpr uint32_t kStyleRight = 0x0200;
  static constexpr uint32_t kStyleTop = 0x0400;
  static constexpr uint32_t kStyleBottom = 0x0800;
  static constexpr uint32_t kStyleMultiLine = 0x2000;
  static constexpr int kMaxChars = 127;

  explicit CStaticText(QWidget* parent = nullptr);

  void SetText(const QString& text);
  QString Text() const { return text_; }
  void SetEdgeStyle(uint32_t style);
  uint32_t EdgeStyle() const { return edge_; }
  // Places the text by the style bits; `rightToLeft` reads it from the right.
  void SetTextStyle(uint32_t style, bool rightToLeft = false);
  int TextFlags() const { return textFlags_; }
  // The Qt text flags of style bits: bottom, else top, else word-wrapped from the top,
  // else one line centred vertically; left, else right, else centred.
  static int TextFlagsFromStyle(uint32_t style);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  uint32_t edge_ = kEdgeRaised;
  int textFlags_;
};

class CFlashStatic : public QLabel {
  Q_OBJECT

 public:
  static constexpr int kTickMs = 500;

  explicit CFlashStatic(QWidget* parent = nullptr);

  void StartFlashing();
  void StopFlashing();
  bool IsFlashing() const { return timer_.isActive(); }
  uint16_t TickCount() const { return ticks_; }
  // One tick of the flashing timer.
  void Tick();

 protected:
  void timerEvent(QTimerEvent* event) override;

 private:
  void KeepRoomWhileHidden(bool keep);

  QBasicTimer timer_;
  uint16_t ticks_ = 0;
};

class CLocateMessageBtn : public QAbstractButton {
  Q_OBJECT

 public:
  static constexpr int kMaxMessageBytes = 2048;

  explicit CLocateMessageBtn(QWidget* parent = nullptr);

  // The texts of string ids first, first + 1, ... joined, until an id has no text or
  // the message is full (2,047 bytes of UTF-8).
  void SetMessageId(uint32_t firstId);
  const QString& Message() const { return message_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString message_;
};
