// The digital signatures of a saved data file as the library keeps them: who signed, with
// which meaning and when, and the times as the signature list shows them.
#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/systemtime.h"

class CLogger;

// One signature of a file.
struct SignatureRow {
  std::string user;
  std::string meaning;
  plat::SYSTEMTIME utc{};
  uint16_t daylight = 0;  // 2: signed in daylight time
};

// The signatures of the logger's file; empty without a path or when the library fails.
std::vector<SignatureRow> ReadSignatures(CLogger* logger);
// Signs the logger's file as `user` (UTF-8) with `meaning`; the library stamps the time.
// False when the library refuses.
bool AddSignature(CLogger& logger, const std::string& user, const std::string& meaning);
// A signing time as the list shows it: UTC less the computer's standard bias, an hour
// later when signed in daylight time; short date, a blank, the time without seconds.
QString FormatSignatureTime(const plat::SYSTEMTIME& utc, uint16_t daylight);
// A local time as the list shows it: short date, a blank, the time without seconds.
QString FormatSignatureStamp(const plat::SYSTEMTIME& local);
