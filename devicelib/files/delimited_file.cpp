/*
 * Lays an export out as separated text records. SaveDevice in the base class gathers the data and
 * then calls WriteBody for loggers or WriteStoredReadings for the hand-held instrument. Both build
 * their lines from WriteField calls closed by EndRecord, and the two share lineStart_, which
 * decides whether a separator goes before the next field. Text passes through the base class's
 * Emit, which buffers it, so a failed write may show only some fields later; the first false ends
 * the body.
 */
#include "devicelib/files/delimited_file.h"

#include "devicelib/files/export_format.h"
#include "devicelib/files/file_types.h"

namespace {

constexpr int kTextDate = 74;
constexpr int kTextTime = 75;
constexpr int kTextReading = 76;
constexpr int kTextOutOfSpecList = 99;
constexpr int kTextNone = 101;
// The ids also select the value: SummaryValue gives the mean for 95, the highest for 96 and the
// lowest for anything else, so a label added here needs a branch there.
constexpr int kSummaryLabels[] = {95, 96, 97};

bool StartsFormula(std::string_view text) {
  return !text.empty() &&
         (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@');
}

}  // namespace

CDelimitedFile::CDelimitedFile(CConnection* owner, const FILE_SAVE_INFO* settings, char separator,
                               uint32_t variant)
    : CExportFile(owner, settings, variant), separator_(separator) {
  // SaveDevice builds its text encoder from this setting, so it has to stand before a save starts.
  SetUtf16Output(Utf16Requested());
}

CDelimitedFile::~CDelimitedFile() = default;

uint32_t CDelimitedFile::GetTypeCode() const { return 5; }

bool CDelimitedFile::InitNewFile() { return InitNewTextFile(); }

// The text must not be a view of field_, which is cleared first. As the second field of a comma
// line, the free text =A"1 comes out as ,"'=A""1" because the apostrophe goes inside the quotes
// and the inner quote is doubled.
bool CDelimitedFile::WriteField(std::string_view text, Field kind) {
  field_.clear();
  if (!lineStart_) field_ += separator_;
  lineStart_ = false;
  const bool comma = separator_ != '\t';
  const bool quote =
      comma || text.find_first_of(std::string_view("\t\"\r\n", 4)) != std::string_view::npos;
  if (quote) field_ += '"';
  if (kind == Field::kText && StartsFormula(text)) field_ += '\'';
  if (quote) {
    for (char c : text) {
      if (c == '"') field_ += '"';
      field_ += c;
    }
    field_ += '"';
  } else {
    field_.append(text);
  }
  return Emit(field_);
}

// Called with no field before it, this gives an empty line, which WriteBody uses to part its
// sections.
bool CDelimitedFile::EndRecord() {
  lineStart_ = true;
  return Emit("\r\n");
}

bool CDelimitedFile::WriteDateField(const plat::SYSTEMTIME& time) {
  return WriteField(RowDateText(time), Field::kValue);
}

bool CDelimitedFile::WriteTimeField(const plat::SYSTEMTIME& time) {
  return WriteField(RowTimeText(time), Field::kValue);
}

bool CDelimitedFile::WriteBody(CDevice*) {
  const bool numbers = (ColumnOptions() & kExportNumberColumns) != 0;
  const bool dates = (ColumnOptions() & kExportDateTimeColumns) != 0;
  const std::vector<uint16_t>& channels = Channels();

  // Information lines.
  for (const InfoLine& line : BuildInfoLines()) {
    if (line.kind == LineKind::kChannels && line.values.empty()) continue;
    if (!WriteField(line.label)) return false;
    // The first value stands beside the label and each further one on its own line. Channel lines
    // begin those with an empty field, so the values stay under each other in the second column;
    // the others start in the first column.
    for (size_t i = 0; i < line.values.size(); ++i) {
      if (i > 0) {
        if (!EndRecord()) return false;
        if (line.kind == LineKind::kChannels && !WriteField("")) return false;
      }
      if (!WriteField(line.values[i], line.isInteger ? Field::kValue : Field::kText)) {
        return false;
      }
    }
    if (!EndRecord()) return false;
  }

  // Summary lines: the values stand in the readings table's value columns.
  const int leading = (numbers ? 2 : 0) + (dates ? 2 : 0);
  for (int label : kSummaryLabels) {
    if (!WriteField(ReportText(label))) return false;
    for (int i = 1; i < leading; ++i) {
      if (!WriteField("")) return false;
    }
    for (uint16_t c : channels) {
      // A channel without a summary still gets its empty field, or the values of later channels
      // would slip one column to the left.
      const std::string value =
          HasSummary(c) ? FixedText(SummaryValue(label, c), Decimals(c)) : std::string();
      if (!WriteField(value, Field::kValue)) return false;
    }
    if (!EndRecord()) return false;
  }
  if (!EndRecord()) return false;

  // The readings table.
  if (numbers && (!WriteField(ReportText(kTextReading)) || !WriteField(ElapsedHeader()))) {
    return false;
  }
  if (dates && (!WriteField(ReportText(kTextDate)) || !WriteField(ReportText(kTextTime)))) {
    return false;
  }
  for (uint16_t c : channels) {
    if (!WriteField(ChannelCaption(c))) return false;
  }
  if (!EndRecord()) return false;

  std::vector<int> decimals;
  for (uint16_t c : channels) decimals.push_back(Decimals(c));
  // The time starts at the first reading and moves on by one interval per row, also when the date
  // columns are left out.
  plat::SYSTEMTIME time = FirstReadingTime();
  std::string number;
  for (uint32_t r = 0; r < ReadingsCount(); ++r) {
    if (numbers) {
      number.clear();
      AppendUnsigned(number, uint64_t{r} + 1);
      if (!WriteField(number, Field::kValue)) return false;
      number.clear();
      AppendUnsigned(number, ElapsedValue(r));
      if (!WriteField(number, Field::kValue)) return false;
    }
    if (dates && (!WriteDateField(time) || !WriteTimeField(time))) return false;
    for (size_t k = 0; k < channels.size(); ++k) {
      number.clear();
      AppendFixed(number, Reading(channels[k], r), decimals[k]);
      if (!WriteField(number, Field::kValue)) return false;
    }
    if (!EndRecord()) return false;
    NextReadingTime(time);
  }
  if (!EndRecord()) return false;

  // The out-of-specification list.
  if (!WriteField(ReportText(kTextOutOfSpecList)) || !EndRecord()) return false;
  // The channel's name stands in the first column beside its first band; further bands start with
  // an empty field to stay in the second column.
  for (uint16_t c : channels) {
    if (!WriteField(ChannelName(c))) return false;
    const std::vector<std::string> bands = BandLines(c);
    if (bands.empty()) {
      if (!WriteField(ReportText(kTextNone)) || !EndRecord()) return false;
      continue;
    }
    for (size_t i = 0; i < bands.size(); ++i) {
      if (i > 0 && !WriteField("")) return false;
      if (!WriteField(bands[i]) || !EndRecord()) return false;
    }
  }
  return true;
}

std::unique_ptr<CDataFile> MakeDelimitedFile(CConnection* connection,
                                             const FILE_SAVE_INFO* settings,
                                             const FileObjectMaker& row) {
  return std::make_unique<CDelimitedFile>(connection, settings, row.separator, row.variant);
}

bool CDelimitedFile::WriteStoredReadings(CDevice*) {
  std::vector<std::string> header;
  std::vector<StoredRow> rows;
  if (!StoredTable(header, rows)) return false;
  for (const std::string& text : header) {
    if (!WriteField(text)) return false;
  }
  if (!EndRecord()) return false;
  for (const StoredRow& r : rows) {
    // The order has to match the eight header texts of StoredTable; the value is the sixth field.
    // It goes out as a value so that -5.0 gets no apostrophe.
    if (!WriteDateField(r.time) || !WriteTimeField(r.time) || !WriteField(r.product) ||
        !WriteField(r.process) || !WriteField(r.user) ||
        !WriteField(FixedText(r.value, kStoredDecimals), Field::kValue) || !WriteField(r.state) ||
        !WriteField(r.action) || !EndRecord()) {
      return false;
    }
  }
  return true;
}
