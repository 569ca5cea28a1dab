// Empty device records, for saves through file formats whose test devices write their
// own images and never look at the records a real save reads once.
#pragma once

#include "devicelib/device/device_records.h"

inline const DEVICE_RECORDS& NoRecords() {
  static const DEVICE_RECORDS records;
  return records;
}
