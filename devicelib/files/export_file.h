// The base of the export writers (formatted text report, SYLK, comma- and tab-delimited
// text). An export is a data file that only writes: SaveDevice gathers what the export
// shows from the device (version, information, trip and channel records, extended
// information, the readings of every enabled channel and their statistics), fixes the
// date and time patterns and the temperature unit, and hands over to the writer's body.
// This class also builds the content all writers share: the information lines, the
// summary values, the readings table's texts and the out-of-specification list.
//
// Texts: every text an export writes is in the code page of its report language
// (GetCodePage): the report texts come that way, and the device's texts (system code
// page) and the channels' names and units (the library's default language) are converted
// to it. In UTF-16 output every text is converted from that code page, precomposed
// characters split into base and combining characters, through one CTextEncoder that
// also holds the output until it is written in large pieces.
//
// Numbers are written with "." and no grouping whatever the locale; dates and times
// through the Windows-picture formatter in the export locale.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "devicelib/stream/data_file.h"
#include "devicelib/files/export_locale.h"
#include "devicelib/files/export_statistics.h"
#include "devicelib/locale/text_encoder.h"
#include "platform/text_codec.h"
#include "platform/systemtime.h"

class CDevice;
class CSensorChannel;

// ColumnOptions bits of the export writers (the complement of the factory's variant).
inline constexpr uint16_t kExportDateTimeColumns = 0x1;  // date and time of each reading
inline constexpr uint16_t kExportNumberColumns = 0x2;    // reading number and elapsed time
inline constexpr uint16_t kExportInformation = 0x4;      // SYLK: information and summary
inline constexpr uint16_t kExportOutOfSpecList = 0x8;    // SYLK: out-of-specification list

// The most readings per channel an export takes: a trip record counting more is refused
// as out of memory before anything is allocated.
inline constexpr uint32_t kMaxExportReadings = 1u << 24;

class CExportFile : public CDataFile {
 public:
  static constexpr uint16_t kChannelCount = 16;

  // variant: the factory's column argument; its complement becomes ColumnOptions. The save
  // record's language word is a locale id: its primary language chooses the report texts,
  // the whole word the formatting of dates and times.
  CExportFile(CConnection* owner, const FILE_SAVE_INFO* settings, uint32_t variant);
  ~CExportFile() override;

  // 0 here; each writer reports its own.
  uint32_t GetTypeCode() const override;
  // Gathers, reads and writes the export (see the class comment): the readings table, or
  // for product type 7 its stored readings. Product types without an export (readers,
  // base stations, templates) are refused with VMAPI_ERR_UNSUPPORTED.
  bool SaveDevice(CDevice* device, const DEVICE_RECORDS& records) override;
  // The channel records of an export are decoded in its unit (GetExportUnit).
  uint16_t RecordsUnit() const override;
  // A new file: the date and time patterns.
  bool InitNewFile() override;
  // A writer never works on an existing file: VMAPI_ERR_FILE_VERSION with the path.
  bool CheckHeader() override;

  // Fixes the locale, the date pattern and the time pattern: the save record's patterns
  // when given (at most 63 characters), else built from the locale's short-date order and
  // separators ("MMM/d/yyyy", "d.MMM.yyyy", "yyyy/MMM/d"; "HH:mm:ss"). The locale is the
  // save record's language word when not 0, else the library's locale id. True.
  bool LoadDateTimePatterns();
  // The save record's temperature unit when it is 1, 2 or 8, else the library's scale.
  uint16_t GetExportUnit() const;
  // The code page of the report language (the library's default language for 0).
  unsigned GetCodePage() const;
  // LoadDateTimePatterns, then the byte-order mark FF FE when UTF-16 is asked for.
  bool InitNewTextFile();
  // The save record's type code asks for UTF-16 text.
  bool Utf16Requested() const { return (SaveTypeCode() & FILE_TYPE_UTF16_TEXT) != 0; }

  const std::string& DatePattern() const { return datePattern_; }
  const std::string& TimePattern() const { return timePattern_; }

 protected:
  // ---- the steps of SaveDevice ----
  void ReleaseBuffers();
  bool GatherDeviceInfo(CDevice* device, const DEVICE_RECORDS& records);
  bool ReadReadings(CDevice* device, const DEVICE_RECORDS& records);
  // Writes the export; the base has none (VMAPI_ERR_UNSUPPORTED).
  virtual bool WriteBody(CDevice* device);

  // ---- the stored readings of product type 7 ----
  // One row of the stored-readings table, as every writer shows it.
  struct StoredRow {
    plat::SYSTEMTIME time{};
    std::string product;  // the item text
    std::string process;  // the group name: the process or location
    std::string user;
    double value = 0;     // in the table's unit
    std::string state;    // above, below or within the item's limits
    std::string action;   // the corrective action chosen
  };
  // Reads the records of the save record's list kind (0: the stored readings) through the
  // device's extended information.
  bool ReadStoredReadings(CDevice* device);
  // Writes the stored-readings table; the base has none (VMAPI_ERR_UNSUPPORTED).
  virtual bool WriteStoredReadings(CDevice* device);
  // The table's eight header texts and its rows; false (nothing to write,
  // VMAPI_ERR_NO_LOG_DATA) unless the save record asks for the stored readings and there
  // are some. The unit is the save
  // record's when it is a temperature unit, else the first record's; values carry one
  // decimal.
  bool StoredTable(std::vector<std::string>& header, std::vector<StoredRow>& rows) const;
  static constexpr int kStoredDecimals = 1;

  // ---- shared content ----
  enum class LineKind {
    kSingle,    // one value (or none)
    kEntries,   // product type 2's entry lists: further values stand alone
    kChannels,  // one value per channel; the line is left out by some writers when empty
  };
  struct InfoLine {
    std::string label;
    std::vector<std::string> values;
    LineKind kind = LineKind::kSingle;
    bool isInteger = false;  // the trip number: values[0] holds its digits
  };
  // The information lines of the device's product type, in order.
  std::vector<InfoLine> BuildInfoLines() const;

  // Enabled channels, in index order (each has a channel object once the readings are read).
  const std::vector<uint16_t>& Channels() const { return enabled_; }
  // A channel's name as the program shows it: its record's description, else the name its
  // product type's rule gives it (vmapi_channel_name.h) in the library's language.
  std::string ChannelName(uint16_t c) const;
  std::string ChannelCaption(uint16_t c) const;
  std::string ActiveRangeText(uint16_t c) const;
  // The specification range followed by the out-of-specification count and the time it
  // stands for (vmapi_out_of_spec.h).
  std::string SpecRangeText(uint16_t c) const;
  // The band lines of a channel in ascending order, each with its time; none when it has
  // no bands.
  std::vector<std::string> BandLines(uint16_t c) const;
  int Decimals(uint16_t c) const;
  double Reading(uint16_t c, uint32_t r) const;
  // Whether a channel's summary values are shown (its first reading lies in the trip, and
  // a reading of it is present).
  bool HasSummary(uint16_t c) const;
  // The value of summary label 95 (mean), 96 (highest) or 97 (lowest).
  double SummaryValue(int label, uint16_t c) const;
  std::string ElapsedHeader() const;
  // Reading r's elapsed time in units of the interval's duration unit.
  uint64_t ElapsedValue(uint32_t r) const { return uint64_t{r} * ElapsedStep(); }
  uint64_t ElapsedStep() const;

  std::string ReportText(int id) const;
  std::string DateText(const plat::SYSTEMTIME& time) const;
  std::string TimeText(const plat::SYSTEMTIME& time) const;
  // The date text of the reading times in turn, formatted once per day.
  const std::string& RowDateText(const plat::SYSTEMTIME& time);
  // The time text of a reading time, formatted once per time of day.
  const std::string& RowTimeText(const plat::SYSTEMTIME& time);
  const plat::SYSTEMTIME& FirstReadingTime() const { return trip_.firstReadingTime; }
  // Moves a reading time on by one interval (false when it leaves the calendar).
  bool NextReadingTime(plat::SYSTEMTIME& time) const;

  uint32_t ReadingsCount() const { return readingsCount_; }
  uint32_t Interval() const { return trip_.interval; }
  uint32_t ProductType() const { return version_.productType; }
  const CExportStatistics& Statistics() const { return statistics_; }
  const EXTENDED_INFO* ExtendedInfo() const { return extended_.get(); }
  // Product type 2's entry texts (at most 16).
  std::vector<std::string> EntryTexts() const;

  // ---- output ----
  // Writes a text of the report code page: its bytes, or in UTF-16 output its code units
  // (CTextEncoder's rule, text by text).
  bool Emit(std::string_view text);
  // Writes n copies of an ASCII character.
  bool EmitRepeated(char c, size_t n);
  // Writes what Emit has kept back.
  bool FlushOutput();
  bool Utf16Output() const { return utf16Output_; }
  // Text output as UTF-16 (text report and delimited writers); SYLK stays in the code page.
  void SetUtf16Output(bool on) { utf16Output_ = on; }

 private:
  struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
  };

  const CHANNEL_RECORD& Record(uint16_t c) const { return channels_[c]; }
  CSensorChannel* ChannelObject(uint16_t c) const;
  std::string UnitSymbol(uint16_t c) const;
  std::string RangeText(uint16_t c, double low, double high) const;
  std::string DurationText(uint64_t seconds, uint64_t fallback) const;
  std::string DeviceText(std::string_view text) const;
  std::string ChannelText(std::string_view text) const;
  std::string VersionText() const;
  std::string BatteryText() const;
  std::string StartFinishText(uint64_t offsetSeconds) const;
  std::string TimesText() const;

  uint16_t localeWord_;  // the save record's language word: the locale of dates and times
  std::string datePattern_;
  std::string timePattern_;
  ExportLocale locale_;

  VERSION_INFO version_{};
  GENERAL_INFO info_{};
  READINGS_INFO trip_{};
  std::unique_ptr<CHANNEL_RECORD[]> channels_;
  uint32_t channelRecordCount_ = 0;
  std::unique_ptr<EXTENDED_INFO, FreeDeleter> extended_;
  std::unique_ptr<READINGS_REQUEST[]> requests_;
  // Zeroed by calloc: the pages of a large trip come zeroed from the system, so that
  // only the device's walk touches them.
  std::unique_ptr<READING_VALUE_STATUS[], FreeDeleter> buffers_[kChannelCount];
  uint32_t readingsCount_ = 0;
  std::vector<uint16_t> enabled_;
  std::unique_ptr<uint8_t[]> stored_;  // STORED_READING records with their texts
  uint32_t storedCount_ = 0;
  CExportStatistics statistics_;
  CDevice* device_ = nullptr;  // during SaveDevice

  plat::SYSTEMTIME rowDate_{};
  std::string rowDateText_;
  std::unordered_map<uint32_t, std::string> rowTimes_;  // by second of the day
  std::string rowTimeText_;

  bool utf16Output_ = false;
  // Made for the report code page and the output form when a save starts.
  CTextEncoder output_{plat::kSystemCodePage, false};
};
