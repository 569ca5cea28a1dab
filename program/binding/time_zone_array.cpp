/*
 * Builds the sorted list of time zones and the offset texts shown for them. Load takes zones from
 * a source, swaps the offset word of each for one in the program's own pattern and separator, and
 * sorts the result. The Find methods return positions in that order, so an index is valid only
 * until the next Load or RemoveAll. GetOffsetText builds its texts anew from the string tables
 * with the separator kept by Load.
 */
#include "program/binding/time_zone_array.h"

#include <QString>

#include <algorithm>
#include <cstdlib>

#include "program/binding/resource_module.h"

namespace {

constexpr size_t kMaxEntryText = 255;
constexpr size_t kMaxOffsetText = 128;

// Cuts UTF-8 text to at most `bytes` bytes without splitting a character.
std::string CutUtf8(const std::string& text, size_t bytes) {
  if (text.size() <= bytes) return text;
  // text[end] is the first byte to be dropped. While it is a continuation byte the cut would split
  // a character, so it moves back to the lead byte: a two-byte character with a limit of 1 is
  // dropped whole.
  size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

const char* IcuLanguage(uint16_t languageId) {
  // The low ten bits hold the primary language, so regional variants such as 0x0407 and 0x0807
  // both give "de".
  switch (languageId & 0x3FF) {
    case 0x07: return "de";
    case 0x0A: return "es";
    case 0x0C: return "fr";
    case 0x10: return "it";
    case 0x15: return "pl";
    default: return "en";
  }
}

}  // namespace

std::vector<SourceTimeZone> SystemTimeZones(uint16_t languageId) { return plat::SystemTimeZones(IcuLanguage(languageId)); }

std::string FormatBiasText(int32_t bias, const std::string& separator) {
  if (bias == 0) return {};
  const int32_t magnitude = std::abs(bias);
  // The sign is reversed because the bias is what must be added to local time to reach UTC: with
  // ":" a bias of -600 gives "+10:00" and 210 gives "-3:30".
  return std::string(bias > 0 ? "-" : "+") + std::to_string(magnitude / 60) + separator +
         (magnitude % 60 < 10 ? "0" : "") + std::to_string(magnitude % 60);
}

CTimeZoneEntry::CTimeZoneEntry(const TIME_ZONE_DATA& data, const std::string& text) : data_(data) {
  SetName(text);
  // A month of 0 marks a zone without daylight rules.
  daylight_ = data_.daylightDate.wMonth != 0 && data_.daylightDate.wDay != 0 ? 1 : 0;
}

void CTimeZoneEntry::SetName(const std::string& text) {
  display_.clear();
  short_.clear();
  hasShort_ = false;
  if (text.empty()) return;
  display_ = text;
  if (text.front() != ' ') {
    // Without a blank, find returns npos and the whole text becomes the short text.
    short_ = text.substr(0, text.find(' '));
    hasShort_ = true;
  }
}

void CTimeZoneArray::RemoveAll() { entries_.clear(); }

void CTimeZoneArray::Load(const TimeZoneSource& source, const std::string& timeSeparator) {
  std::vector<SourceTimeZone> zones = source ? source() : std::vector<SourceTimeZone>();
  if (zones.empty()) return;
  RemoveAll();
  separator_ = timeSeparator;
  const QString pattern = DisplayText(8250);
  for (const SourceTimeZone& zone : zones) {
    const size_t blank = zone.display.find(' ');
    // The names keep their leading blank, so they can be appended directly: "(UTC+10:00) Brisbane"
    // leaves " Brisbane". A text of one word leaves no names.
    const std::string names = blank == std::string::npos ? std::string() : zone.display.substr(blank);
    std::string text =
        FormatOneText(pattern, QString::fromStdString(FormatBiasText(zone.data.bias, separator_))).toStdString() +
        names;
    entries_.emplace_back(zone.data, CutUtf8(text, kMaxEntryText));
  }
  std::stable_sort(entries_.begin(), entries_.end(), [](const CTimeZoneEntry& a, const CTimeZoneEntry& b) {
    // A larger bias lies further west, so 480 comes before -600. Equal biases are ordered by text,
    // descending, which also decides the entry FindByBias returns for a shared bias.
    if (a.Bias() != b.Bias()) return a.Bias() > b.Bias();
    return a.DisplayText() > b.DisplayText();
  });
}

int CTimeZoneArray::FindByBias(int32_t seconds) const {
  const int32_t minutes = seconds / 60;
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].Bias() == minutes) return static_cast<int>(i);
  }
  return -1;
}

int CTimeZoneArray::FindEntry(int32_t bias, const std::string& displayText) const {
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].Bias() == bias && entries_[i].DisplayText() == displayText) return static_cast<int>(i);
  }
  // FindByBias takes seconds, hence the factor 60.
  return FindByBias(bias * 60);
}

void CTimeZoneArray::GetOffsetText(std::string& display, std::string& print, int index, int daylight) const {
  display.clear();
  print.clear();
  if (index < 0) return;
  std::string offset;
  // An index past the end only leaves the offset empty; the pattern and the suffix are still
  // written.
  if (index < GetSize()) offset = FormatBiasText(At(index).Bias(), separator_);
  const uint32_t suffix = daylight < 0 ? 0 : daylight == 0 ? 8249 : 8248;
  auto build = [&](bool displayLanguage) {
    char pattern[kMaxOffsetText];
    LoadLangString(8250, pattern, sizeof pattern, displayLanguage);
    std::string text = FormatOneText(QString::fromUtf8(pattern), QString::fromStdString(offset)).toStdString();
    if (suffix != 0) {
      char tail[kMaxOffsetText];
      LoadLangString(suffix, tail, sizeof tail, displayLanguage);
      text += tail;
    }
    // Pattern and suffix each fit their buffer but together may not, so the joined text is cut
    // again to 127 bytes.
    return CutUtf8(text, kMaxOffsetText - 1);
  };
  display = build(true);
  print = build(false);
}
