// What one paint, copy or printed page of a graph draws with besides the graph itself: the
// document, the device's dpi, the window onto the data, and the choices of whoever asks
// for the drawing (a view passes its zoom window and panel scroll position).
#pragma once

#include <cstdint>

#include "program/graph/graph_zoom.h"

class CBrenicDoc;
class CGraphData;

struct CGraphDrawContext {
  static constexpr uint16_t kPrinting = 0x0001;

  // A full window of `document` on a device of `dpi`, with the document's calculated values.
  static CGraphDrawContext Of(CBrenicDoc* document, int dpi);

  bool Printing() const { return (flags & kPrinting) != 0; }

  CBrenicDoc* document = nullptr;
  uint16_t flags = 0;
  uint16_t calculated = 0;  // the document's calculated values
  uint16_t custom = 0;      // and its second set (the user's calculation)
  int dpi = 96;
  CGraphZoomRect zoom;
  // Y positions on the axes' display ranges, else on their sensor ranges.
  bool displayRanges = true;
  // A segment goes across first and then up or down (a step) rather than straight.
  bool steps = false;
  // Readings one by one even when they are more than the pixels: the reference the
  // column-by-column drawing is compared with.
  bool everyReading = false;
  // The first panel column shown when not all fit.
  int panelScroll = 0;
  // Whether the information panel is part of the drawing: a printed graph whose panel
  // needs pages of its own leaves it out of the graph's page.
  bool panel = true;
  // The settings to draw with in place of the graph's own (a printout's copy in black on
  // white); null: the graph's own.
  const CGraphData* settings = nullptr;
};
