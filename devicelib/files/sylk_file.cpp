/*
 * Writes a report as SYLK text, one CRLF-ended record after another. InitNewFile writes the
 * header; then WriteBody or WriteStoredReadings writes the bounds, the column formats, the cells
 * and the E record. The cell writers build each record in record_ through StartCell, which
 * remembers the last row in currentRow_ and leaves the row number out while it stays the same.
 * Cells must therefore be written row by row, and currentRow_ must be 0 before the first one, as
 * rows count from 1.
 */
#include "devicelib/files/sylk_file.h"

#include <algorithm>
#include <charconv>

#include "devicelib/locale/calendar.h"
#include "devicelib/files/export_format.h"
#include "devicelib/files/file_types.h"
#include "platform/module_version.h"

// The library's own version record (defined with the library's exports).
extern "C" int VelmoraModuleVersion(plat::ModuleVersionRecord* record) noexcept;

namespace {

constexpr int kTextDate = 74;
constexpr int kTextTime = 75;
constexpr int kTextReading = 76;
constexpr int kTextOutOfSpecList = 99;
constexpr int kTextNone = 101;
// These text numbers also choose the value: SummaryValue is called with the same number as the
// label.
constexpr int kSummaryLabels[] = {95, 96, 97};

constexpr double kSecondsToDays = 0.000011574074074074073;

}  // namespace

CSylkFile::CSylkFile(CConnection* owner, const FILE_SAVE_INFO* settings, uint32_t variant)
    : CExportFile(owner, settings, variant) {}

CSylkFile::~CSylkFile() = default;

uint32_t CSylkFile::GetTypeCode() const { return 4; }

std::string CSylkFile::EscapeText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == ';') {
      out += ";;";
    } else if (c == '\r' || c == '\n') {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

bool CSylkFile::InitNewFile() {
  LoadDateTimePatterns();
  plat::ModuleVersionRecord version{};
  version.size = sizeof version;
  std::string id = "ID;P";
  if (VelmoraModuleVersion(&version) != 0) {
    id += EscapeText(FieldText(version.product, sizeof version.product));
    id += ' ';
    const plat::ModuleVersionNumber& n = version.productVersion;
    id += UnsignedText(n.major) + "." + UnsignedText(n.minor) + "." + UnsignedText(n.build);
  }
  std::string datePicture = DatePattern();
  // The pictures write the month as m where the loaded pattern has M: dd.MM.yyyy becomes
  // dd.mm.yyyy.
  std::replace(datePicture.begin(), datePicture.end(), 'M', 'm');
  // The P records are numbered from 0 by their order: General is 0, the date 1 and the time 2. The
  // F;P1 and F;P2 column formats written later depend on this order.
  const std::string header = id + "\r\nP;PGeneral\r\nP;P" + EscapeText(datePicture) +
                             "\r\nP;P" + EscapeText(TimePattern()) + "\r\nF;P0;DG0G8\r\n";
  return Write(header.data(), header.size());
}

uint32_t CSylkFile::SerialDay(const plat::SYSTEMTIME& time) {
  if (time.wYear < 1900) return 0;
  const uint32_t d = time.wYear - 1900u;
  // Four-year blocks of 1461 days, the first year of each block counted as 366. For 1 March 2023,
  // d = 123 gives 30 blocks or 43830 days, the three years after them add 1096, and day 60 of the
  // year makes 44986.
  uint32_t day = 1461 * (d / 4);
  if (d % 4 != 0) day += 366 + 365 * (d % 4 - 1);
  return day + static_cast<uint32_t>(GetDayOfYear(time));
}

void CSylkFile::StartCell(uint32_t column, uint32_t row) {
  // Replaces the record, so the previous cell must be emitted first. In row 5 the first cell
  // starts C;Y5;X1;K and the next C;X2;K, taking the row from the one before.
  record_ = "C;";
  if (row != currentRow_) {
    record_ += 'Y';
    AppendUnsigned(record_, row);
    record_ += ';';
    currentRow_ = row;
  }
  record_ += 'X';
  AppendUnsigned(record_, column);
  record_ += ";K";
}

bool CSylkFile::WriteBounds(uint32_t columns, uint32_t rows) {
  // Five columns and 20 rows give B;Y20;X5;D0 0 19 4: the sizes, then the zero-based first and
  // last row and column. The tests for 0 keep the subtractions from wrapping.
  std::string text = "B;Y" + UnsignedText(rows) + ";X" + UnsignedText(columns) + ";D0 0 " +
                     UnsignedText(rows > 0 ? rows - 1 : 0) + " " +
                     UnsignedText(columns > 0 ? columns - 1 : 0) + "\r\n";
  return Emit(text);
}

bool CSylkFile::WriteTextCell(std::string_view text, uint32_t column, uint32_t row) {
  // Returns before StartCell, so a skipped cell does not use up the row number; the next cell
  // written in the row still carries it.
  if (text.empty()) return true;
  StartCell(column, row);
  record_ += '"';
  record_ += EscapeText(text);
  record_ += "\"\r\n";
  return Emit(record_);
}

bool CSylkFile::WriteNumberCell(double value, int decimals, uint32_t column, uint32_t row) {
  StartCell(column, row);
  AppendFixed(record_, value, std::max(decimals, 0));
  record_ += "\r\n";
  return Emit(record_);
}

bool CSylkFile::WriteIntegerCell(uint64_t value, uint32_t column, uint32_t row) {
  StartCell(column, row);
  AppendUnsigned(record_, value);
  record_ += "\r\n";
  return Emit(record_);
}

bool CSylkFile::WriteDateCell(const plat::SYSTEMTIME& time, uint32_t column, uint32_t row) {
  return WriteIntegerCell(SerialDay(time), column, row);
}

bool CSylkFile::WriteTimeCell(const plat::SYSTEMTIME& time, uint32_t column, uint32_t row) {
  StartCell(column, row);
  const uint32_t seconds = time.wHour * 3600u + time.wMinute * 60u + time.wSecond;
  // Eight decimals, whatever the cap on channel decimals.
  char buffer[32];
  // 12:00:00 is 43200 seconds and gives 0.50000000. One second is about 0.0000116 days, so eight
  // decimals keep neighbouring seconds apart.
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, seconds * kSecondsToDays,
                                 std::chars_format::fixed, 8);
  record_.append(buffer, end.ptr);
  record_ += "\r\n";
  return Emit(record_);
}

bool CSylkFile::WriteBody(CDevice*) {
  const uint16_t options = ColumnOptions();
  const bool numbers = (options & kExportNumberColumns) != 0;
  const bool dates = (options & kExportDateTimeColumns) != 0;
  const bool information = (options & kExportInformation) != 0;
  const bool outOfSpec = (options & kExportOutOfSpecList) != 0;
  const std::vector<uint16_t>& channels = Channels();
  const auto n = static_cast<uint32_t>(channels.size());
  // The column of the first channel: 5 with both pairs of leading columns, 3 with one pair, 1 with
  // neither.
  const uint32_t first = 1 + (numbers ? 2 : 0) + (dates ? 2 : 0);

  std::vector<InfoLine> lines;
  if (information) lines = BuildInfoLines();
  std::vector<std::vector<std::string>> bands;
  if (outOfSpec) {
    for (uint16_t c : channels) bands.push_back(BandLines(c));
  }

  // The bounds: exactly the rows and columns the cells below take.
  uint64_t rows = 0;
  // This count must change together with the writing loops below. With 100 readings, no
  // information and two channels whose lists have 3 and 0 lines, it is 101 + 2 + 3 + 1 = 107: an
  // empty list still takes a row for the text written in its place.
  for (const InfoLine& line : lines) {
    rows += line.kind == LineKind::kChannels ? line.values.size()
                                             : std::max<size_t>(line.values.size(), 1);
  }
  if (information) rows += std::size(kSummaryLabels) + 1;
  rows += 1 + uint64_t{ReadingsCount()};
  if (outOfSpec) {
    rows += 2;
    for (const auto& list : bands) rows += std::max<size_t>(list.size(), 1);
  }
  uint32_t columns = std::max<uint32_t>(first - 1 + n, 1);
  // The information values and the list lines go into column 2, even when the readings table is
  // narrower.
  if (information || outOfSpec) columns = std::max<uint32_t>(columns, 2);
  if (!WriteBounds(columns, static_cast<uint32_t>(std::min<uint64_t>(rows, UINT32_MAX)))) {
    return false;
  }
  std::string widths = "O;L\r\nF;W1 " + UnsignedText(columns) + " 12\r\n";
  if (dates) {
    // The date and time columns move to 3 and 4 when the reading number and elapsed time take 1
    // and 2.
    widths += numbers ? "F;P1;FG0G;C3\r\nF;P2;FG0G;C4\r\n" : "F;P1;FG0G;C1\r\nF;P2;FG0G;C2\r\n";
  }
  if (!Emit(widths)) return false;

  currentRow_ = 0;
  uint32_t row = 0;
  // The information block with the summary rows.
  for (const InfoLine& line : lines) {
    if (line.kind == LineKind::kChannels) {
      for (size_t i = 0; i < line.values.size(); ++i) {
        ++row;
        // A blank is not an empty text, so the rows after the first still get a cell in column 1.
        if (!WriteTextCell(i == 0 ? std::string_view(line.label) : " ", 1, row) ||
            !WriteTextCell(line.values[i], 2, row)) {
          return false;
        }
      }
      continue;
    }
    ++row;
    if (!WriteTextCell(line.label, 1, row)) return false;
    for (size_t i = 0; i < line.values.size(); ++i) {
      if (i > 0) ++row;
      const bool ok = line.isInteger
                          ? WriteIntegerCell(std::stoull(line.values[i]), 2, row)
                          : WriteTextCell(line.values[i], 2, row);
      if (!ok) return false;
    }
  }
  if (information) {
    for (int label : kSummaryLabels) {
      ++row;
      if (!WriteTextCell(ReportText(label), 1, row)) return false;
      for (uint32_t k = 0; k < n; ++k) {
        const uint16_t c = channels[k];
        // A channel without a summary leaves its cell out. first + k puts the value in the column
        // the channel has in the readings table.
        if (HasSummary(c) &&
            !WriteNumberCell(SummaryValue(label, c), Decimals(c), first + k, row)) {
          return false;
        }
      }
    }
    // The blank row before the table, counted as the + 1 after the summary labels in the bounds.
    ++row;
  }

  // The readings table.
  ++row;
  uint32_t column = 1;
  if (numbers && (!WriteTextCell(ReportText(kTextReading), column++, row) ||
                  !WriteTextCell(ElapsedHeader(), column++, row))) {
    return false;
  }
  if (dates && (!WriteTextCell(ReportText(kTextDate), column++, row) ||
                !WriteTextCell(ReportText(kTextTime), column++, row))) {
    return false;
  }
  for (uint16_t c : channels) {
    if (!WriteTextCell(ChannelCaption(c), column++, row)) return false;
  }
  std::vector<int> decimals;
  for (uint16_t c : channels) decimals.push_back(Decimals(c));
  plat::SYSTEMTIME time = FirstReadingTime();
  for (uint32_t r = 0; r < ReadingsCount(); ++r) {
    ++row;
    column = 1;
    if (numbers && (!WriteNumberCell(uint64_t{r} + 1.0, 0, column++, row) ||
                    !WriteIntegerCell(ElapsedValue(r), column++, row))) {
      return false;
    }
    if (dates && (!WriteDateCell(time, column++, row) || !WriteTimeCell(time, column++, row))) {
      return false;
    }
    for (uint32_t k = 0; k < n; ++k) {
      if (!WriteNumberCell(Reading(channels[k], r), decimals[k], column++, row)) return false;
    }
    // Steps the time in place once per row, so the row of reading r shows the first time advanced
    // r times.
    NextReadingTime(time);
  }

  // The out-of-specification list.
  if (outOfSpec) {
    // Leaves one blank row after the table and stands on the title row, the 2 added in the bounds.
    row += 2;
    if (!WriteTextCell(ReportText(kTextOutOfSpecList), 1, row)) return false;
    for (uint32_t k = 0; k < n; ++k) {
      ++row;
      if (!WriteTextCell(ChannelName(channels[k]), 1, row)) return false;
      if (bands[k].empty() && !WriteTextCell(ReportText(kTextNone), 2, row)) return false;
      for (size_t i = 0; i < bands[k].size(); ++i) {
        // The first line shares the row of the channel name; only later ones move down.
        if (i > 0) ++row;
        if (!WriteTextCell(bands[k][i], 2, row)) return false;
      }
    }
  }
  return Emit("E\r\n");
}

std::unique_ptr<CDataFile> MakeSylkFile(CConnection* connection, const FILE_SAVE_INFO* settings,
                                        const FileObjectMaker& row) {
  return std::make_unique<CSylkFile>(connection, settings, row.variant);
}

bool CSylkFile::WriteStoredReadings(CDevice*) {
  std::vector<std::string> header;
  std::vector<StoredRow> rows;
  if (!StoredTable(header, rows)) return false;
  // The bounds and widths name every column the cells use: the eight of the table.
  const auto columns = static_cast<uint32_t>(header.size());
  // The heading row plus one row per stored reading: 10 readings give 11 rows.
  const uint64_t rowCount = uint64_t{rows.size()} + 1;
  if (!WriteBounds(columns, static_cast<uint32_t>(std::min<uint64_t>(rowCount, UINT32_MAX))) ||
      !Emit("O;L\r\nF;W1 " + UnsignedText(columns) + " 12\r\nF;P1;FG0G;C1\r\nF;P2;FG0G;C2\r\n")) {
    return false;
  }
  currentRow_ = 0;
  for (uint32_t c = 0; c < columns; ++c) {
    if (!WriteTextCell(header[c], c + 1, 1)) return false;
  }
  uint32_t row = 1;
  for (const StoredRow& r : rows) {
    ++row;
    // The date cell comes first and is written for each reading, even as 0, so the row number is
    // set although text cells after it may be left out.
    if (!WriteDateCell(r.time, 1, row) || !WriteTimeCell(r.time, 2, row) ||
        !WriteTextCell(r.product, 3, row) || !WriteTextCell(r.process, 4, row) ||
        !WriteTextCell(r.user, 5, row) || !WriteNumberCell(r.value, kStoredDecimals, 6, row) ||
        !WriteTextCell(r.state, 7, row) || !WriteTextCell(r.action, 8, row)) {
      return false;
    }
  }
  return Emit("E\r\n");
}
