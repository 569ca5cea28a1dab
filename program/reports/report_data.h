// CReportData: what a report view remembers about how it shows readings: which readings
// it would show, the colours of its cells and page, and the time range the user chose.
// A view owns one, made with the defaults below; the "Report" key holds the readings-shown
// choices and the cell colours between runs.
#pragma once

#include <QColor>

#include <array>
#include <cstdint>

#include "program/shell/sys_time.h"

class CRegistryKey;

// One colour choice: flag bit 0 fills the cell with the back colour, bit 1 draws the
// text in the text colour; bits 2 and 3 say the colours are stored settings.
struct CColourItem {
  static constexpr uint16_t kFill = 0x01;
  static constexpr uint16_t kText = 0x02;

  uint16_t flags = 0;
  uint32_t back = 0;  // COLORREF: red in the low byte
  uint32_t text = 0;

  // "<name>.BackColor", ".TextColor" and ".Flags"; missing values keep the current ones.
  void Read(const CRegistryKey& key, const char* name);
  void Write(CRegistryKey& key, const char* name) const;
};

// A COLORREF as a colour, and back.
QColor ColorFromRef(uint32_t ref);
constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16; }

class CReportData {
 public:
  // Flags.
  static constexpr uint16_t kModified = 0x0001;
  static constexpr uint16_t kAboveShown = 0x0004;
  static constexpr uint16_t kBelowShown = 0x0008;
  static constexpr uint16_t kWithinShown = 0x0010;
  static constexpr uint16_t kInterpolatedShown = 0x0020;
  static constexpr uint16_t kSystemColours = 0x0040;
  static constexpr uint16_t kRangeSelected = 0x0200;

  // The colour items, in the order of their registry names.
  enum Item {
    kAboveSpec, kBelowSpec, kWithinSpec, kAboveCalibration, kBelowCalibration,
    kReading, kInterpolated, kHasNote, kMarked, kDewPoint, kItemCount
  };
  static const char* ItemName(int item);

  CReportData();
  virtual ~CReportData() = default;
  CReportData(const CReportData& other) { *this = other; }
  // Every field but the modified mark, which becomes 0.
  CReportData& operator=(const CReportData& other);

  // Reads the subkey "Report": the four readings-shown values (1 when missing) and the
  // colour items; clears the modified mark.
  virtual void Load();
  // Writes them only when the modified mark is set, then clears it.
  virtual void Save();

  uint16_t flags = 0;
  std::array<CColourItem, kItemCount> items{};
  uint32_t pageBack = Rgb(255, 255, 255);
  uint32_t textColour = Rgb(0, 0, 0);
  CSysTime rangeStart;
  CSysTime rangeEnd;
};
