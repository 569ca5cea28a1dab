/*
 * Reads a data file's signatures through the logger, adds new ones and formats signing times.
 * Reading asks the logger for the size, then for the records, and copies the texts out, so the
 * rows outlive the buffer. Adding packs two texts into one block. Stamps take their patterns and
 * names from the application settings, with fixed defaults when there are none.
 */
#include "program/document/file_signatures.h"

#include <cstring>

#include "platform/clock.h"
#include "platform/win_format.h"
#include "program/document/logger.h"
#include "program/binding/app_settings.h"

namespace {

// A text the library wrote into the caller's buffer: it must end inside the buffer.
std::string BufferText(const char* text, const uint8_t* begin, const uint8_t* end) {
  const auto* p = reinterpret_cast<const uint8_t*>(text);
  // The pointer comes out of a record, so it is checked against the buffer before it is read; one
  // that lies outside gives an empty text.
  if (text == nullptr || p < begin || p >= end) return {};
  const size_t n = strnlen(text, static_cast<size_t>(end - p));
  return LibraryText(text, n);
}

std::string ShortDatePattern() {
  CAppSettings* settings = GetAppSettings();
  if (settings != nullptr && settings->m_localeInfo.shortDateFormat) return *settings->m_localeInfo.shortDateFormat;
  return "M/d/yyyy";
}

std::string TimePatternWithoutSeconds() {
  CAppSettings* settings = GetAppSettings();
  return settings != nullptr ? settings->GetTimeFormatPattern(false) : std::string("HH:mm");
}

}  // namespace

std::vector<SignatureRow> ReadSignatures(CLogger* logger) {
  std::vector<SignatureRow> rows;
  if (logger == nullptr || logger->FilePath() == nullptr) return rows;
  uint32_t count = 0;
  uint32_t size = 0;
  // The call without a buffer only learns the size. Failure and a size of zero both end as an
  // empty list.
  if (logger->GetFileItems(nullptr, &count, &size) == 0 || size == 0) return rows;
  // 64-bit words align the records and round the room up: a size of 20 takes (20 + 7) / 8 = 3
  // words, 24 bytes.
  std::vector<uint64_t> storage((size + 7) / 8);
  auto* buffer = reinterpret_cast<uint8_t*>(storage.data());
  count = 0;
  if (logger->GetFileItems(reinterpret_cast<FILE_ITEM*>(buffer), &count, &size) == 0) return rows;
  const uint8_t* end = buffer + storage.size() * 8;
  // Stops at whichever ends first, the reported count or the records that fit whole into the
  // reported size.
  for (uint32_t i = 0; i < count && (i + 1) * sizeof(FILE_ITEM) <= size; ++i) {
    const auto* item = reinterpret_cast<const FILE_ITEM*>(buffer + i * sizeof(FILE_ITEM));
    SignatureRow row;
    row.user = BufferText(item->firstText, buffer, end);
    row.meaning = BufferText(item->secondText, buffer, end);
    row.utc = item->time;
    row.daylight = item->daylight;
    rows.push_back(row);
  }
  return rows;
}

QString FormatSignatureStamp(const plat::SYSTEMTIME& local) {
  CAppSettings* settings = GetAppSettings();
  const plat::WinLocaleData names = settings != nullptr ? settings->m_localeInfo.names : plat::EnglishUsLocaleData();
  const std::string date = plat::FormatDate(local, ShortDatePattern(), names).value_or(std::string());
  const std::string time = plat::FormatTime(local, TimePatternWithoutSeconds(), names).value_or(std::string());
  return QString::fromStdString(date + " " + time);
}

bool AddSignature(CLogger& logger, const std::string& user, const std::string& meaning) {
  // The item is the user, a zero byte, the meaning and a zero byte, and both zeros count in the
  // size: converted texts of 3 and 2 bytes make 7.
  std::string item = ToLibraryText(user);
  item.push_back('\0');
  item += ToLibraryText(meaning);
  item.push_back('\0');
  return logger.AddFileItem(item.data(), static_cast<uint32_t>(item.size())) != 0;
}

QString FormatSignatureTime(const plat::SYSTEMTIME& utc, uint16_t daylight) {
  plat::SYSTEMTIME local{};
  if (!plat::StampedLocalTime(utc, daylight, local)) return {};
  return FormatSignatureStamp(local);
}
