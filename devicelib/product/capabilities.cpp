/*
 * Answers capability questions from fixed tables, keeping a plain "no" apart from a question the
 * table lacks.
 */
#include "devicelib/product/capabilities.h"

std::optional<bool> AnswerCapability(std::span<const CapabilityRow> rows, uint32_t code,
                                     void* out) {
  for (const CapabilityRow& row : rows) {
    // The first row with the code wins.
    if (row.code != code) continue;
    switch (row.value) {
      case CapabilityValue::kNone: break;
      case CapabilityValue::kU16: PutCapability(out, static_cast<uint16_t>(row.data)); break;
      case CapabilityValue::kU32: PutCapability(out, row.data); break;
      case CapabilityValue::kDouble: PutCapability(out, row.real); break;
    }
    return row.answer;
  }
  return std::nullopt;
}

bool AnswerOnePassword(void* out, uint16_t levels) {
  // out brings in the password index, so it is read before the levels overwrite it.
  if (out != nullptr && LoadNative<uint16_t>(out) != 0) return false;
  return PutCapability(out, levels);
}
