// The export as a SYLK spreadsheet: a header naming the library and defining the date and
// time pictures, the bounds of the sheet, column formats, one cell record per value
// (dates as serial day numbers, times as fractions of a day, shown through the pictures)
// and the end record. Written in the report language's code page; there is no UTF-16
// form. Kind 4 writes everything, kind 8 (variant 13) only the readings table with reading
// number and elapsed time, kind 9 (variant 14) only the readings table with date and time.
//
// Text cells double every ";" (a lone one would end the cell and start a field of its
// own, such as a formula) and hold no line breaks (each becomes a blank). The bounds
// record gives exactly the rows and columns the cells use.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "devicelib/files/export_file.h"

class CSylkFile : public CExportFile {
 public:
  CSylkFile(CConnection* owner, const FILE_SAVE_INFO* settings, uint32_t variant);
  ~CSylkFile() override;

  // 4.
  uint32_t GetTypeCode() const override;
  // The patterns, then the identification, picture and default-format records.
  bool InitNewFile() override;

  bool WriteBounds(uint32_t columns, uint32_t rows);
  // Cells of `column` in `row`; the row number is written only when the cell starts a
  // new row. An empty text writes no cell.
  bool WriteTextCell(std::string_view text, uint32_t column, uint32_t row);
  bool WriteNumberCell(double value, int decimals, uint32_t column, uint32_t row);
  bool WriteIntegerCell(uint64_t value, uint32_t column, uint32_t row);
  // The serial day number of the date (1 for 1 January 1900; 0 before 1900).
  bool WriteDateCell(const plat::SYSTEMTIME& time, uint32_t column, uint32_t row);
  // The time of day as a fraction of a day, 8 decimals.
  bool WriteTimeCell(const plat::SYSTEMTIME& time, uint32_t column, uint32_t row);

  static uint32_t SerialDay(const plat::SYSTEMTIME& time);
  // A text as a SYLK field holds it: ";" doubled, CR and LF as blanks.
  static std::string EscapeText(std::string_view text);

 protected:
  bool WriteBody(CDevice* device) override;
  bool WriteStoredReadings(CDevice* device) override;

 private:
  void StartCell(uint32_t column, uint32_t row);

  std::string record_;
  uint32_t currentRow_ = 0;
};

struct FileObjectMaker;
std::unique_ptr<CDataFile> MakeSylkFile(CConnection* connection, const FILE_SAVE_INFO* settings,
                                        const FileObjectMaker& row);
