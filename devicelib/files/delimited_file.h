// The export as delimited text: one record per line, fields separated by a comma or a
// TAB, in the report language's code page or (type code bit 0x1000) UTF-16 after a
// byte-order mark. Kinds 2, 6 and 7 write commas, 5, 10 and 11 TABs; variant 1 leaves out
// the date and time columns of the readings table, variant 2 the reading-number and
// elapsed columns.
//
// Fields follow RFC 4180: with commas every field is quoted and a quote inside it is
// doubled (a line break inside stays inside the quotes); with TABs a field is quoted only
// when it holds a TAB, a quote or a line break. A free text that begins with "=", "+",
// "-" or "@" gets a leading apostrophe so that no spreadsheet runs it as a formula;
// numbers, dates and times are written as they are.
#pragma once

#include <cstdint>
#include <string_view>

#include "devicelib/files/export_file.h"

class CDelimitedFile : public CExportFile {
 public:
  // separator: ',' or '\t'.
  CDelimitedFile(CConnection* owner, const FILE_SAVE_INFO* settings, char separator,
                 uint32_t variant);
  ~CDelimitedFile() override;

  // 5 for both separators.
  uint32_t GetTypeCode() const override;
  // The patterns, then FF FE for UTF-16.
  bool InitNewFile() override;

  // One field: a free text (neutralised) or a value (written as it is).
  enum class Field { kText, kValue };
  bool WriteField(std::string_view text, Field kind = Field::kText);
  // Ends the line with CR LF.
  bool EndRecord();
  bool WriteDateField(const plat::SYSTEMTIME& time);
  bool WriteTimeField(const plat::SYSTEMTIME& time);

 protected:
  bool WriteBody(CDevice* device) override;
  bool WriteStoredReadings(CDevice* device) override;

 private:
  char separator_;
  bool lineStart_ = true;
  std::string field_;  // the field being formatted
};

// The factory's maker (kinds 2, 5, 6, 7, 10 and 11).
struct FileObjectMaker;
std::unique_ptr<CDataFile> MakeDelimitedFile(CConnection* connection,
                                             const FILE_SAVE_INFO* settings,
                                             const FileObjectMaker& row);
