/*
 * Locates the text fields of a reader's record, picks which of two stored limits holds for a
 * device, and guards the request to delete data blocks. FieldLimit reads both limits of a
 * TextField and leaves the choice to ApplyingLimit.
 */
#include "program/wizards/reader_layout.h"

#include "program/binding/product_type_facts.h"
#include "program/document/logger.h"
#include "program/wizards/reader_config_records.h"

uint16_t ApplyingLimit(const CLogger& device, uint16_t longLimit, uint16_t shortLimit) {
  return (device.StatusFlags() & readerlayout::kLongDescriptions) != 0 ? longLimit : shortLimit;
}

TextField AssetField() { return {readerlayout::kAsset, readerlayout::kAssetLimits, readerlayout::kAssetField}; }

TextField LineField(int n) {
  using namespace readerlayout;
  // Line n counts from 0: for n = 2 the text lies at 126 + 264 = 390 and its limits at 386.
  return {kLineText + kLineStride * static_cast<size_t>(n), kLineLimits + kLineStride * static_cast<size_t>(n), kLineField};
}

uint16_t FieldLimit(const CConfigRecords& records, const TextField& field) {
  return ApplyingLimit(*records.Device(), records.U16(field.limits), records.U16(field.limits + 2));
}

bool OffersDataBlockDeletion(const CLogger& device) {
  return ProductTypeFacts::Of(device.ProductType()).deletesStoredLoggers && device.Info().limit != 0;
}

void RequestDataBlockDeletion(CConfigRecords& records) {
  // The check must come before the limit is cleared, since a limit of 0 means nothing to delete. A
  // repeated request therefore changes nothing.
  if (records.Device() == nullptr || !OffersDataBlockDeletion(*records.Device())) return;
  records.Info().limit = 0;
  records.Info().flags = static_cast<uint16_t>(records.Info().flags | readerlayout::kDeleteBlocks);
}
