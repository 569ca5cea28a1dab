// What the properties of one data file show, read as a file manager asks for them: the
// summary of the file's first log cycle and its digital signatures, read through the
// communications library's file layer without changing the file. A file that is guarded
// for opening, or that the library cannot read, shows nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "devicelib/include/vmapi_files.h"
#include "platform/systemtime.h"

// One signature of the file, its texts in UTF-8.
struct FileSignature {
  std::string signer;
  std::string meaning;
  plat::SYSTEMTIME utc{};
  uint16_t daylight = 0;  // 2: signed in daylight time
};

class CDataFileProperties {
 public:
  // The outcome of a read, which is also the program's exit status.
  enum Result : int { kShown = 0, kNotOneFile = 2, kUnreadable = 4, kGuarded = 5 };

  // Reads the file at `path` (a UTF-8 file name).
  Result Read(const std::string& path);

  bool HasSummary() const { return hasSummary_; }
  const FILE_SUMMARY& Summary() const { return summary_; }
  const std::vector<FileSignature>& Signatures() const { return signatures_; }

 private:
  bool hasSummary_ = false;
  FILE_SUMMARY summary_{};
  std::vector<FileSignature> signatures_;
};
