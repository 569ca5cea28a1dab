// The progress bar (solid and segmented, advanced from several threads), the static text
// with its edge and alignment, the flashing text, the message button and the zoom
// functions.
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "controls_test_support.h"
#include "program/controls/progress_bar.h"
#include "program/binding/resource_module.h"
#include "program/controls/static_text.h"
#include "program/controls/zoom_functions.h"

namespace {

const QColor kBar(0x20, 0x40, 0xC0);
const QColor kBack(0xF0, 0xF0, 0xF0);

QImage Render(QWidget& widget) {
  QImage image(widget.size(), QImage::Format_RGB32);
  widget.render(&image);
  return image;
}

// The bar's pixels along the middle row (or column) inside the edge, as 'B' (bar
// colour), '.' (background) or '?' (anything else).
std::string Strip(const QImage& image, bool vertical) {
  std::string out;
  const int length = vertical ? image.height() : image.width();
  for (int i = 2; i < length - 2; ++i) {
    QColor c = vertical ? image.pixelColor(image.width() / 2, image.height() - 1 - i) : image.pixelColor(i, 4);
    out += c == kBar ? 'B' : c == kBack ? '.' : '?';
  }
  return out;
}

struct BarFixture : ::testing::Test {
  BarFixture() : settings("en_US") {
    bar.SetBarColour(kBar);
    bar.SetBackColour(kBack);
    bar.resize(104, 24);  // 100 pixels inside the sunken edge
  }
  ctltest::LocaleSettings settings;
  ctltest::RecordingParent parent;
  CMyProgressBar bar{&parent};
};

TEST_F(BarFixture, HalfWayIsHalfFilledAndShowsFiftyPercent) {
  bar.SetRange(10, 20);
  bar.SetPos(15);
  EXPECT_EQ(bar.PercentText(bar.Read()), "50%");
  bar.SetFlags(bar.Flags() | CMyProgressBar::kNoText);
  const std::string strip = Strip(Render(bar), false);
  EXPECT_EQ(strip, std::string(50, 'B') + std::string(50, '.'));

  bar.SetDecimals(1);
  bar.SetPos(12);
  EXPECT_EQ(bar.PercentText(bar.Read()), "20.0%");
  bar.SetRange(5, 5);  // an empty range divides by one
  bar.SetPos(5);
  EXPECT_EQ(bar.PercentText(bar.Read()), "0.0%");
}

TEST_F(BarFixture, ThePercentageIsDrawnInBothColours) {
  bar.SetRange(0, 100);
  bar.SetPos(50);
  bar.resize(204, 40);
  const QImage image = Render(bar);
  // Text over the filled half is in the background colour, over the rest in the bar's.
  bool backOnBar = false;
  bool barOnBack = false;
  for (int y = 2; y < image.height() - 2; ++y) {
    for (int x = 2; x < image.width() - 2; ++x) {
      const QColor c = image.pixelColor(x, y);
      if (x < 102 && c == kBack) backOnBar = true;
      if (x >= 102 && c == kBar) barOnBack = true;
    }
  }
  EXPECT_TRUE(backOnBar);
  EXPECT_TRUE(barOnBack);
}

TEST_F(BarFixture, SegmentsAreDrawnWhole) {
  bar.SetRange(0, 20);
  bar.SetPos(4);
  bar.SetSegments(3, 100);  // 15 pixels a segment
  const std::string strip = Strip(Render(bar), false);
  EXPECT_EQ(strip, std::string(30, 'B') + std::string(70, '.'));

  bar.SetSegments(3, 60);  // 9 of each 15 pixels
  EXPECT_EQ(Strip(Render(bar), false), "BBBBBBBBB......BBBBBBBBB" + std::string(76, '.'));
}

TEST_F(BarFixture, ATallBarFillsFromTheBottom) {
  bar.SetRange(0, 4);
  bar.SetPos(1);
  bar.SetFlags(bar.Flags() | CMyProgressBar::kNoText);
  bar.resize(24, 104);
  EXPECT_EQ(Strip(Render(bar), true), std::string(25, 'B') + std::string(75, '.'));
  EXPECT_TRUE(bar.Flags() & CMyProgressBar::kVertical);
}

TEST_F(BarFixture, StepByStopsAtTheEndsOfTheRange) {
  bar.SetRange(0, 20);
  bar.SetPos(18);
  bar.StepBy(5);
  EXPECT_EQ(bar.GetPos(), 20);
  bar.StepBy(-50);
  EXPECT_EQ(bar.GetPos(), 0);
  bar.StepBy(0);
  bar.SetStep(3);
  bar.StepIt();
  EXPECT_EQ(bar.GetPos(), 3);
}

TEST_F(BarFixture, WorkersStepWhileTheWindowPaints) {
  constexpr int kThreads = 8;
  constexpr int kSteps = 2000;
  bar.SetRange(0, kThreads * kSteps);
  bar.show();
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([this] {
      for (int i = 0; i < kSteps; ++i) bar.StepBy(1);
    });
  }
  // The user-interface thread keeps painting what the workers leave.
  bool running = true;
  while (running) {
    QApplication::processEvents();
    Render(bar);
    running = bar.GetPos() < kThreads * kSteps;
  }
  for (std::thread& w : workers) w.join();
  QApplication::processEvents();
  EXPECT_EQ(bar.GetPos(), kThreads * kSteps);
  EXPECT_EQ(bar.PercentText(bar.Read()), "100%");
}

TEST(StaticText, StyleBitsPlaceTheText) {
  struct Case {
    uint32_t style;
    int flags;
  } cases[] = {
      {0x0100, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine},
      {0x0020, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine},
      {0x0200, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine},
      {0x0000, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine},
      {0x0C00, Qt::AlignHCenter | Qt::AlignBottom},
      {0x0400, Qt::AlignHCenter | Qt::AlignTop},
      {0x2100, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap},
  };
  for (const Case& c : cases) EXPECT_EQ(CStaticText::TextFlagsFromStyle(c.style), c.flags) << std::hex << c.style;

  ctltest::RecordingParent parent;
  CStaticText text(&parent);
  text.SetText(QString(200, u'x'));
  EXPECT_EQ(text.Text().size(), CStaticText::kMaxChars);
}

TEST(FlashStatic, ShownForThreeTicksHiddenForOne) {
  ctltest::RecordingParent parent;
  CFlashStatic flash(&parent);
  flash.setText("Searching COM port ...");
  parent.show();
  flash.StartFlashing();
  EXPECT_TRUE(flash.IsFlashing());
  std::string seen;
  for (int tick = 0; tick < 8; ++tick) {
    seen += flash.isVisible() ? 'S' : '-';
    flash.Tick();
  }
  EXPECT_EQ(seen, "SSS-SSS-");
  flash.StopFlashing();
  EXPECT_FALSE(flash.IsFlashing());
  EXPECT_FALSE(flash.isVisible());
  EXPECT_EQ(flash.TickCount(), 0);
}

// What lies below a flashing text stays put while it blinks (a bar that jumped up and
// down with the text was hard to read), and takes its room once the flashing stops.
TEST(FlashStatic, WhatLiesBelowStaysPutWhileItBlinks) {
  progtest::OffscreenApp();
  QWidget page;
  auto* layout = new QVBoxLayout(&page);
  auto* flash = new CFlashStatic(&page);
  flash->setText("Please wait ...");
  auto* below = new QLabel("below", &page);
  layout->addWidget(flash);
  layout->addWidget(below);
  layout->addStretch();
  page.resize(300, 200);
  page.show();
  flash->StartFlashing();
  QApplication::processEvents();
  const int top = below->y();
  for (int tick = 0; tick < 8; ++tick) {
    flash->Tick();
    QApplication::processEvents();
    EXPECT_EQ(below->y(), top) << "tick " << tick << (flash->isVisible() ? " shown" : " hidden");
  }
  flash->StopFlashing();
  QApplication::processEvents();
  EXPECT_LT(below->y(), top);
}

const char* MessageTexts(uint32_t id) {
  switch (id) {
    case 5025: return "No products were found. ";
    case 5026: return "Check the cable ";
    case 5027: return "and try again.";
    case 6000: return "\xC3\xA9";  // two bytes
    default: return id > 6000 && id < 8000 ? "\xC3\xA9" : nullptr;
  }
}

TEST(LocateMessage, ConsecutiveStringsMakeTheMessage) {
  CResourceModule::SetProgramLookup(&MessageTexts);
  ctltest::RecordingParent parent;
  CLocateMessageBtn button(&parent);
  button.SetMessageId(5025);
  EXPECT_EQ(button.Message(), "No products were found. Check the cable and try again.");
  button.SetMessageId(5024);
  EXPECT_EQ(button.Message(), "");
  // A message longer than the button holds ends before the character that does not fit.
  button.SetMessageId(6000);
  EXPECT_EQ(button.Message().toUtf8().size(), 2046);
  CResourceModule::SetProgramLookup(nullptr);
}

TEST(ZoomFunctions, FractionsAndCorners) {
  EXPECT_EQ(ClampUnitFraction(1.5), 1.0);
  EXPECT_EQ(ClampUnitFraction(-0.1), 0.0);
  EXPECT_EQ(ClampUnitFraction(0.25), 0.25);
  ZoomRect rect{0.8, 0.9, 0.2, 0.1};
  OrderRect(rect);
  EXPECT_EQ(rect.x1, 0.2);
  EXPECT_EQ(rect.x2, 0.8);
  EXPECT_EQ(rect.y1, 0.1);
  EXPECT_EQ(rect.y2, 0.9);
}

}  // namespace
