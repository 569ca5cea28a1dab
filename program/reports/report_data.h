// CReportData: what a report view remembers about how it shows readings: which readings
// it would show, the colours of its cells and page, and the time range the user chose.
// A view owns one, made with the defaults below; the "Report" key holds the readings-shown
// choices and the cell colours between runs.
#pragma once

#include <QColor>

#include <array>
#include <cstdint>

#include "program/binding/sys_time.h"

class CRegistryKey;

// One colour choice: flag bit 0 fills the cell with the back colour, bit 1 draws the
// text in the text colour; bit 2 says the element has a back colour and bit 3 a text
// colour (only those are stored settings); bit 4 keeps bit 0 on and bit 5 keeps bit 1
// on. Bits 2 to 5 belong to the owner, which sets them before loading.
struct CColourItem {
  static constexpr uint16_t kFill = 0x01;
  static constexpr uint16_t kText = 0x02;
  static constexpr uint16_t kHasBack = 0x04;
  static constexpr uint16_t kHasText = 0x08;
  static constexpr uint16_t kForceFill = 0x10;
  static constexpr uint16_t kForceText = 0x20;
  static constexpr uint16_t kOwnerBits = kHasBack | kHasText | kForceFill | kForceText;

  uint16_t flags = 0;
  uint32_t back = 0;  // COLORREF: red in the low byte
  uint32_t text = 0;

  // "<name>.BackColor" (only with kHasBack), ".TextColor" (only with kHasText) and
  // ".Flags", whose owner bits are kept as they were; missing values keep the current ones.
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

// The settings' list-report record ("Report"): loaded the first time it is asked for,
// edited by the Colours page of the options and saved with the settings.
CReportData& GetSettingsReportData();
// Forgets it, so that the next use reads the registry again (a new settings folder).
void ForgetSettingsReportData();
