// The export as a plain-text report in fixed columns: every cell is padded with blanks to
// its column's width plus one, the widths measured beforehand from every text the column
// will hold, so that labels, values and readings line up in a fixed-pitch font. A text's
// width is its length in bytes in the report language's code page (also in UTF-16
// output), so a double-byte character takes two positions. Kind 3; no column variants.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "devicelib/files/export_file.h"

class CTextReportFile : public CExportFile {
 public:
  CTextReportFile(CConnection* owner, const FILE_SAVE_INFO* settings);
  ~CTextReportFile() override;

  // 3.
  uint32_t GetTypeCode() const override;
  // The patterns, then FF FE for UTF-16.
  bool InitNewFile() override;

  // Writes text in `column`, first filling every skipped column with blanks, then pads it
  // to the column's width plus one (exactly one blank after a text longer than that).
  bool WriteCell(std::string_view text, uint16_t column);
  // CR LF; the next cell starts in column 0.
  bool EndLine();

  // The widths a date or time written with the export's patterns may take.
  uint32_t EstimateDateWidth() const;
  uint32_t EstimateTimeWidth() const;

 protected:
  bool WriteBody(CDevice* device) override;
  bool WriteStoredReadings(CDevice* device) override;

 private:
  uint32_t Width(uint16_t column) const {
    return column < widths_.size() ? widths_[column] : 0;
  }
  void Widen(uint16_t column, size_t width);

  uint16_t column_ = 0;
  std::vector<uint32_t> widths_;
};

struct FileObjectMaker;
std::unique_ptr<CDataFile> MakeTextReportFile(CConnection* connection,
                                              const FILE_SAVE_INFO* settings,
                                              const FileObjectMaker& row);
