#include "program/wizards/reader_program_again.h"

#include <string>

#include "program/document/logger.h"
#include "program/document/sensor_units.h"
#include "program/wizards/reader_config_records.h"
#include "program/wizards/reader_layout.h"

using namespace readerlayout;

namespace {

// The device's word with the bits it offers taken from the source's.
template <typename W>
W WithOffered(W own, W from, W offered) {
  return static_cast<W>((own & ~offered) | (from & offered));
}

void TakeStationSettings(const CConfigRecords& from, CConfigRecords& to) {
  const uint32_t offered = to.U32(kStationOffered) & kDisplayBits;
  to.SetU32(kStationFlags, WithOffered(to.U32(kStationFlags), from.U32(kStationFlags), offered));
  // A unit the station offers (bit 0 Celsius, bit 1 Fahrenheit).
  if (const uint16_t unit = from.U16(kStationUnit); (unit == 1 || unit == 2) && (to.Display().unitMask & unit) != 0)
    to.SetU16(kStationUnit, unit);
}

void TakeOnlyReaderSettings(const CConfigRecords& from, CConfigRecords& to) {
  // General options: the three switches (the byte's other bits are the reader's own),
  // the turn-off time within its bound, the date format it offers, the unit.
  const auto options = static_cast<uint16_t>(to.U16(kOptionsOffered) & (kBeeper | kRearm | kMultiple));
  to.SetU16(kOptions, WithOffered(to.U16(kOptions), from.U16(kOptions), options));
  if (const uint16_t minutes = from.U16(kTurnOff); minutes != 0 && minutes <= to.U16(kTurnOffMost))
    to.SetU16(kTurnOff, minutes);
  const auto date = static_cast<uint16_t>((from.U16(kDateWord) & kDateMask) >> kDateShift);
  const uint16_t dateOffered = date == 1 ? kDateOffered1 : date == 2 ? kDateOffered2 : 0;
  if (dateOffered != 0 && (to.U16(kDateWord) & dateOffered) != 0)
    to.SetU16(kDateWord, static_cast<uint16_t>((to.U16(kDateWord) & ~kDateMask) | (date << kDateShift)));
  if (const uint16_t unit = from.U16(kUnit); unit == 1 || unit == 2) {
    const uint16_t own = to.U16(kUnit);
    for (size_t at : kTemperatures) to.SetF64(at, ConvertTemperatureUnits(to.F64(at), unit, own));
    to.SetU16(kUnit, unit);
  }

  // Print and graph options: each flag it offers; orientation and compression only when it
  // offers them, and a compression value only within its bounds for the kind.
  to.SetU16(kListFlags, WithOffered(to.U16(kListFlags), from.U16(kListFlags), to.U16(kListOffered)));
  constexpr uint16_t kLayoutBits = kGraphLandscape | kGraphLength | kGraphRatio;
  const uint16_t graphOffered = to.U16(kGraphOffered);
  uint16_t graph = WithOffered(to.U16(kGraphFlags), from.U16(kGraphFlags), static_cast<uint16_t>(graphOffered & ~kLayoutBits));
  if ((graphOffered & kGraphLandscape) != 0) {
    const bool length = (from.U16(kGraphFlags) & kGraphLength) != 0;
    const uint16_t least = to.U16(length ? kLengthLeast : kRatioLeast), most = to.U16(length ? kLengthMost : kRatioMost);
    const uint32_t value = from.U32(kCompression);
    if (most == 0 || (value >= least && value <= most)) {
      graph = WithOffered(graph, from.U16(kGraphFlags), kLayoutBits);
      to.SetU32(kCompression, most == 0 ? 0 : value);
    }
  }
  to.SetU16(kGraphFlags, graph);
  const uint32_t rangeOffered = to.U32(kRangeOffered);
  if (const uint32_t range = from.U32(kRange) & (kRangeFull | kRangeSpec); (range & rangeOffered) != 0)
    to.SetU32(kRange, WithOffered(to.U32(kRange), range, static_cast<uint32_t>(kRangeFull | kRangeSpec)));
  if ((rangeOffered & kRangeSpec) != 0) {
    if (const uint16_t steps = from.U16(kIncrements); steps != 0 && steps <= to.U16(kIncrementsMost))
      to.SetU16(kIncrements, steps);
    to.SetF64(kRounding, from.F64(kRounding));
  }

  // The asset number and the message lines, cut to what the reader keeps.
  for (const TextField& field : {AssetField(), LineField(0), LineField(1), LineField(2), LineField(3)}) {
    const std::string text = from.Text(field.text, field.field);
    if (const uint16_t limit = FieldLimit(to, field); !text.empty() && limit != 0)
      to.SetText(field.text, field.field, text, limit);
  }
}

}  // namespace

void KeepReaderSettings(CLogger* device, CLogger* copy) {
  if (device == nullptr || copy == nullptr || device->IsReaderClass() == 0) return;
  if (EXTENDED_INFO* extended = CConfigRecords(device).ExtendedCopy()) copy->TakeExtended(extended);
}

void TakeReaderSettings(CLogger* source, CLogger* device) {
  if (source == nullptr || device == nullptr || source == device) return;
  const CConfigRecords from(source);
  CConfigRecords to(device);
  if (!from.HasExtended() || !to.HasExtended()) return;
  if (device->ProductType() == 15)
    TakeStationSettings(from, to);
  else
    TakeOnlyReaderSettings(from, to);
  to.Commit();
}
