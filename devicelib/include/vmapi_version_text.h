/*
 * The firmware version of a device as people read it, one text wherever it is shown: the
 * program's windows and reports, and a data file's summary.
 *
 * By product type: 1, 3 and 4 add the revision letter ("3.4b"); 2 gives a minor number
 * below 10 a trailing 0 ("2.50", "2.12"); 10 adds its revision letter when it has one,
 * else its build number ("1.7C", "1.7-03"); every other type writes major and minor
 * ("1.2").
 */
#ifndef VELMORA_VMAPI_VERSION_TEXT_H
#define VELMORA_VMAPI_VERSION_TEXT_H

#include <stddef.h>
#include <stdio.h>

#include "vmapi_records.h"

/* Writes the text of `version`, a version record of a device of `productType`, into
 * `out` (`size` bytes, the text cut to fit); the length of the whole text. */
static inline int VMAPI_FormatFirmwareVersion(uint32_t productType, const VERSION_INFO* version, char* out,
                                              size_t size) {
  const unsigned major = version->firmwareMajor;
  const unsigned minor = version->firmwareMinor;
  const char letter = (char)version->revision;
  switch (productType) {
    case 1:
    case 3:
    case 4:
      if (letter == 0) break;
      return snprintf(out, size, "%u.%u%c", major, minor, letter);
    case 2:
      return snprintf(out, size, "%u.%u%s", major, minor, minor < 10 ? "0" : "");
    case 10:
      if (letter != 0) return snprintf(out, size, "%u.%u%c", major, minor, letter);
      return snprintf(out, size, "%u.%u-%02u", major, minor, (unsigned)version->subCode);
    default:
      break;
  }
  return snprintf(out, size, "%u.%u", major, minor);
}

#endif /* VELMORA_VMAPI_VERSION_TEXT_H */
