/*
 * Turns string ids, library bytes and broken-down times into QStrings ready for display. Report
 * texts and durations are decoded with the code page of the library's default language, record
 * fields with 1252; when a conversion yields nothing, the raw bytes are taken instead. Dates and
 * times must first pass Qt's validity check and are then written by the default QLocale, whose
 * short time pattern is edited to drop or gain its seconds.
 */
#include "properties/property_texts.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>

#include <cstring>
#include <string>

#include "devicelib/context/library_context.h"
#include "devicelib/locale/library_texts.h"
#include "devicelib/locale/report_texts.h"
#include "platform/text_codec.h"

// The English table the build links in.
extern "C" const char* VelmoraGetString(uint32_t id) noexcept;

namespace {

// The bytes must come from a call made with the same default language, since the code page is
// looked up from it here and not carried with the text.
QString ReportLanguageText(const std::string& bytes) {
  const unsigned codePage = GetReportTextCodePage(GetDefaultLanguage());
  return QString::fromStdString(plat::CodePageToUtf8(codePage, bytes).value_or(bytes));
}

bool ToQt(const plat::SYSTEMTIME& t, QDate& date, QTime& time) {
  date = QDate(t.wYear, t.wMonth, t.wDay);
  time = QTime(t.wHour, t.wMinute, t.wSecond);
  return date.isValid() && time.isValid();
}

// The locale's short time without seconds, which some locales show even there.
QString TimeFormatWithoutSeconds(const QLocale& locale) {
  QString format = locale.timeFormat(QLocale::ShortFormat);
  // The separator goes with the seconds, so "HH:mm:ss" becomes "HH:mm" with no colon left hanging.
  static const QRegularExpression seconds(QStringLiteral("[:.]?s{1,2}(\\.z+)?"));
  return format.remove(seconds);
}

// The locale's short time with its seconds: after the minutes, with the separator that
// comes before them.
QString TimeFormatWithSeconds(const QLocale& locale) {
  QString format = locale.timeFormat(QLocale::ShortFormat);
  if (format.contains(QLatin1Char('s'))) return format;
  const qsizetype minutes = format.indexOf(QLatin1String("mm"));
  // Without "mm" there is no place to insert the seconds, so the locale's long time stands in.
  if (minutes < 0) return locale.timeFormat(QLocale::LongFormat);
  // For "h:mm AP" the minutes start at 2, the separator is the ":" at 1, and ":ss" goes in at 4:
  // "h:mm:ss AP".
  const QString separator = minutes > 0 ? QString(format[minutes - 1]) : QStringLiteral(":");
  return format.insert(minutes + 2, separator + QStringLiteral("ss"));
}

}  // namespace

QString TableText(uint32_t id) {
  const char* text = VelmoraGetString(id);
  return text != nullptr ? QString::fromUtf8(text) : QString();
}

QString ReportText(int id) { return ReportLanguageText(GetReportText(id, GetDefaultLanguage())); }

QString DurationText(uint32_t seconds) {
  char buffer[64];
  FormatDuration(seconds, buffer, sizeof buffer, GetDefaultLanguage());
  return ReportLanguageText(buffer);
}

QString LongDateTime(const plat::SYSTEMTIME& t, bool seconds) {
  QDate date;
  QTime time;
  if (!ToQt(t, date, time)) return {};
  const QLocale locale;
  const QString clock = locale.toString(time, seconds ? TimeFormatWithSeconds(locale) : TimeFormatWithoutSeconds(locale));
  return locale.toString(date, QLocale::LongFormat) + QStringLiteral(", ") + clock;
}

QString ShortDateTime(const plat::SYSTEMTIME& t) {
  QDate date;
  QTime time;
  if (!ToQt(t, date, time)) return {};
  const QLocale locale;
  return locale.toString(date, QLocale::ShortFormat) + QLatin1Char(' ') +
         locale.toString(time, TimeFormatWithoutSeconds(locale));
}

QString FromLibraryText(const char* field, size_t size) {
  // A field filled to its last byte has no NUL, so the search stops at the field's size.
  const std::string raw(field, strnlen(field, size));
  return QString::fromStdString(plat::CodePageToUtf8(1252, raw).value_or(raw));
}
