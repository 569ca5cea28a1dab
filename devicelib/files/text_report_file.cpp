/*
 * Lays out the export as aligned text, either as a full report (information lines, summary,
 * readings table, out-of-specification list) or as a flat table of stored readings. Both forms run
 * in two passes: Widen first raises the entries of widths_, then WriteCell and EndLine emit the
 * cells padded to those widths. The widths must therefore be set before the first cell is written.
 * column_ holds the next free column of the current line, so the cells of a line are written in
 * ascending order. A failed write ends the export with false.
 */
#include "devicelib/files/text_report_file.h"

#include <algorithm>
#include <array>
#include <string>

#include "devicelib/device/device.h"
#include "devicelib/channels/sensor_channel.h"
#include "devicelib/files/export_format.h"
#include "devicelib/files/file_types.h"
#include "devicelib/product/channel_set.h"

namespace {

// These numbers are keys for ReportText, which supplies the wording; they are not widths or
// columns.
constexpr int kTextInstrument = 72;
constexpr int kTextDate = 74;
constexpr int kTextTime = 75;
constexpr int kTextReading = 76;
constexpr int kTextOutOfSpecList = 99;
constexpr int kTextNone = 101;
constexpr int kSummaryLabels[] = {95, 96, 97};
// Labels that only widen the label column (the statistics labels of the printed reports).
constexpr int kMoreColumn0Labels[] = {76, 95, 96, 97, 103, 104, 98, 106, 105, 99};
constexpr int kCalibrationLabels[] = {108, 107};

// Columns 0 to 3 are fixed and 4 to 19 leave room for 16 channels. A channel at k = 16 would land
// in column 20, which Widen ignores and Width reports as 0, so its cells would get a single blank
// and no alignment.
constexpr uint16_t kColumns = 20;
constexpr uint16_t kFirstValueColumn = 4;
// Readings are not measured beforehand; this floor makes room for them. A 5-byte caption gives a
// column of 8, a 12-byte caption one of 12.
constexpr size_t kMinValueWidth = 8;

// The pattern's length plus what its letter runs may add beyond their own letters.
uint32_t EstimateWidth(const std::string& pattern, std::string_view letters) {
  // For "d/M/yyyy" the start is 8; the single d and the single M add 1 each for a second digit,
  // and yyyy adds nothing, giving 10.
  uint32_t width = static_cast<uint32_t>(pattern.size());
  size_t i = 0;
  while (i < pattern.size()) {
    const char c = pattern[i];
    size_t run = 1;
    while (i + run < pattern.size() && pattern[i + run] == c) ++run;
    const bool ended = i + run < pattern.size();
    if (ended && letters.find(c) != std::string_view::npos) {
      // Four or more d or M stand for a spelled-out day or month name, whose length depends on the
      // language, hence the flat allowance.
      if ((c == 'd' || c == 'M') && run >= 4) {
        width += 16;
      } else if (c == 'y' ? (run == 1 || run == 3) : run == 1) {
        width += 1;
      }
    }
    i += run;
  }
  return width;
}

}  // namespace

CTextReportFile::CTextReportFile(CConnection* owner, const FILE_SAVE_INFO* settings)
    : CExportFile(owner, settings, 0) {
  SetUtf16Output(Utf16Requested());
}

CTextReportFile::~CTextReportFile() = default;

uint32_t CTextReportFile::GetTypeCode() const { return 3; }

bool CTextReportFile::InitNewFile() { return InitNewTextFile(); }

uint32_t CTextReportFile::EstimateDateWidth() const { return EstimateWidth(DatePattern(), "dMy"); }

uint32_t CTextReportFile::EstimateTimeWidth() const { return EstimateWidth(TimePattern(), "hHms"); }

// Widths only grow, so the order of calls and repeated texts do not matter.
void CTextReportFile::Widen(uint16_t column, size_t width) {
  if (column >= widths_.size()) return;
  widths_[column] = std::max(widths_[column], static_cast<uint32_t>(std::min<size_t>(width, UINT32_MAX)));
}

bool CTextReportFile::WriteCell(std::string_view text, uint16_t column) {
  size_t before = 0;
  // Blanks for skipped columns are collected here and emitted before the text. Skipping a column
  // of width 10 adds 11 blanks, the same space a filled cell would take.
  while (column_ < column) {
    before += Width(column_) + 1;
    ++column_;
  }
  column_ = static_cast<uint16_t>(column + 1);
  const uint32_t width = Width(column);
  return EmitRepeated(' ', before) && Emit(text) &&
         EmitRepeated(' ', text.size() <= width ? width - text.size() + 1 : 1);
}

bool CTextReportFile::EndLine() {
  column_ = 0;
  return Emit("\r\n");
}

// The device is consulted only for channel kinds and may be null; the humidity labels then stay
// unmeasured.
bool CTextReportFile::WriteBody(CDevice* device) {
  const uint32_t type = ProductType();
  const std::vector<uint16_t>& channels = Channels();
  const std::vector<InfoLine> lines = BuildInfoLines();

  // Widths, from every text each column will hold.
  widths_.assign(kColumns, 0);
  Widen(0, EstimateDateWidth());
  std::vector<int> labels;
  if (type == 4) {
    labels = {59, 60, 61, 63, 64, 65, 66, 67, 68, 69, 70, 71, kTextInstrument};
  } else {
    labels = {44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55};
    if (type == 2) labels.insert(labels.end(), {56, 57, 58});
  }
  for (const InfoLine& line : lines) {
    if (line.label == ReportText(kTextInstrument)) labels.push_back(kTextInstrument);
  }
  // This list also holds labels written below in column 0: 76 heads the table, 95 to 97 the
  // summary lines and 99 the final list.
  labels.insert(labels.end(), std::begin(kMoreColumn0Labels), std::end(kMoreColumn0Labels));
  bool lookupTable = false;
  for (uint16_t c : channels) {
    Widen(0, ChannelName(c).size());
    if (device != nullptr && device->ChannelSet() != nullptr) {
      const CSensorChannel* channel = device->ChannelSet()->GetChannel(c);
      if (channel != nullptr && channel->GetKind() == kChannelHumidity) lookupTable = true;
    }
  }
  if (lookupTable) labels.insert(labels.end(), std::begin(kCalibrationLabels), std::end(kCalibrationLabels));
  for (int label : labels) Widen(0, ReportText(label).size());

  Widen(1, EstimateTimeWidth());
  for (const InfoLine& line : lines) {
    for (const std::string& value : line.values) Widen(1, value.size());
  }
  Widen(1, ElapsedHeader().size());
  // Stands in for the longest elapsed number without visiting each row: 1000 readings at a step of
  // 60 give 60000, five positions. The 64-bit product keeps a long series from wrapping.
  Widen(1, UnsignedText(uint64_t{ReadingsCount()} * ElapsedStep()).size());
  // The summary labels are printed in column 0 but set a minimum for column 1 too, which moves
  // every column after it.
  for (int label : kSummaryLabels) Widen(1, ReportText(label).size());
  for (uint16_t c : channels) {
    const std::vector<std::string> bands = BandLines(c);
    if (bands.empty()) Widen(1, ReportText(kTextNone).size());
    for (const std::string& band : bands) Widen(1, band.size());
  }
  Widen(2, ReportText(kTextDate).size());
  Widen(2, DateText(FirstReadingTime()).size());
  Widen(3, ReportText(kTextTime).size());
  Widen(3, TimeText(FirstReadingTime()).size());
  for (size_t k = 0; k < channels.size(); ++k) {
    const auto column = static_cast<uint16_t>(kFirstValueColumn + k);
    Widen(column, std::max(ChannelCaption(channels[k]).size(), kMinValueWidth));
  }

  // Information lines.
  for (const InfoLine& line : lines) {
    if (!WriteCell(line.label, 0)) return false;
    for (size_t i = 0; i < line.values.size(); ++i) {
      // Each further value gets its own line; since EndLine returns to column 0, WriteCell indents
      // it under the first value.
      if (i > 0 && !EndLine()) return false;
      if (!WriteCell(line.values[i], 1)) return false;
    }
    if (!EndLine()) return false;
  }

  // Summary lines, the values under their channels' columns.
  for (int label : kSummaryLabels) {
    if (!WriteCell(ReportText(label), 0)) return false;
    for (size_t k = 0; k < channels.size(); ++k) {
      // A skipped channel needs no placeholder: the next WriteCell fills the gap, or the line ends
      // early.
      if (!HasSummary(channels[k])) continue;
      const std::string value = FixedText(SummaryValue(label, channels[k]), Decimals(channels[k]));
      if (!WriteCell(value, static_cast<uint16_t>(kFirstValueColumn + k))) return false;
    }
    if (!EndLine()) return false;
  }
  if (!EndLine()) return false;

  // The readings table.
  if (!WriteCell(ReportText(kTextReading), 0) || !WriteCell(ElapsedHeader(), 1) ||
      !WriteCell(ReportText(kTextDate), 2) || !WriteCell(ReportText(kTextTime), 3)) {
    return false;
  }
  for (size_t k = 0; k < channels.size(); ++k) {
    if (!WriteCell(ChannelCaption(channels[k]), static_cast<uint16_t>(kFirstValueColumn + k))) {
      return false;
    }
  }
  if (!EndLine()) return false;

  std::vector<int> decimals;
  for (uint16_t c : channels) decimals.push_back(Decimals(c));
  // The running time of the current row. NextReadingTime advances it in place, so it must run
  // exactly once per row, after the row's date and time are written.
  plat::SYSTEMTIME time = FirstReadingTime();
  std::string text;
  for (uint32_t r = 0; r < ReadingsCount(); ++r) {
    text.clear();
    AppendUnsigned(text, uint64_t{r} + 1);
    if (!WriteCell(text, 0)) return false;
    text.clear();
    AppendUnsigned(text, ElapsedValue(r));
    if (!WriteCell(text, 1) || !WriteCell(RowDateText(time), 2) ||
        !WriteCell(RowTimeText(time), 3)) {
      return false;
    }
    for (size_t k = 0; k < channels.size(); ++k) {
      text.clear();
      AppendFixed(text, Reading(channels[k], r), decimals[k]);
      if (!WriteCell(text, static_cast<uint16_t>(kFirstValueColumn + k))) return false;
    }
    if (!EndLine()) return false;
    NextReadingTime(time);
  }
  if (!EndLine()) return false;

  // The out-of-specification list.
  if (!WriteCell(ReportText(kTextOutOfSpecList), 0) || !EndLine()) return false;
  for (uint16_t c : channels) {
    if (!WriteCell(ChannelName(c), 0)) return false;
    const std::vector<std::string> bands = BandLines(c);
    // Without bands the "none" text shares the channel name's line. With bands the first one does,
    // and later ones are indented below it.
    if (bands.empty() && (!WriteCell(ReportText(kTextNone), 1) || !EndLine())) return false;
    for (const std::string& band : bands) {
      if (!WriteCell(band, 1) || !EndLine()) return false;
    }
  }
  // Reached only on success; after a failure the old widths remain, which is harmless to the next
  // run because it assigns them anew.
  widths_.clear();
  return true;
}

std::unique_ptr<CDataFile> MakeTextReportFile(CConnection* connection,
                                              const FILE_SAVE_INFO* settings,
                                              const FileObjectMaker&) {
  return std::make_unique<CTextReportFile>(connection, settings);
}

// Fetches the table before any output, so a failure there writes nothing. Each row is formatted
// once into eight cells, and the same strings are measured and written.
bool CTextReportFile::WriteStoredReadings(CDevice*) {
  std::vector<std::string> header;
  std::vector<StoredRow> rows;
  if (!StoredTable(header, rows)) return false;
  std::vector<std::array<std::string, 8>> cells;
  cells.reserve(rows.size());
  for (const StoredRow& r : rows) {
    cells.push_back({DateText(r.time), TimeText(r.time), r.product, r.process, r.user,
                     FixedText(r.value, kStoredDecimals), r.state, r.action});
  }
  // Widths, from every text each column will hold.
  widths_.assign(header.size(), 0);
  Widen(0, EstimateDateWidth());
  Widen(1, EstimateTimeWidth());
  Widen(5, 8);
  for (int state : {109, 110, 111}) Widen(6, ReportText(state).size());
  for (uint16_t c = 0; c < header.size(); ++c) Widen(c, header[c].size());
  for (const auto& row : cells) {
    // Only product, process and user are measured row by row. The action in column 7 gets just its
    // header's width, but as the last cell it can push nothing out of line.
    for (uint16_t c = 2; c <= 4; ++c) Widen(c, row[c].size());
  }
  for (uint16_t c = 0; c < header.size(); ++c) {
    if (!WriteCell(header[c], c)) return false;
  }
  if (!EndLine()) return false;
  for (const auto& row : cells) {
    for (uint16_t c = 0; c < row.size(); ++c) {
      if (!WriteCell(row[c], c)) return false;
    }
    if (!EndLine()) return false;
  }
  widths_.clear();
  return true;
}
