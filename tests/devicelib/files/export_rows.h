// Running a command for the export tests and reading what export_check.py prints: one row
// per line, each field the hex of its UTF-8 bytes, fields separated by one blank and an
// empty field written "-".
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace exportrows {

using Rows = std::vector<std::vector<std::string>>;

// Runs a command and returns its standard output; the exit status goes to `status`.
inline std::string RunCommand(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int result = ::pclose(pipe);
  if (status != nullptr) *status = result;
  return out;
}

// The rows export_check.py prints.
inline Rows ParseRows(const std::string& text) {
  Rows rows;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::vector<std::string> row;
    size_t i = start;
    while (i < end) {
      size_t blank = text.find(' ', i);
      if (blank == std::string::npos || blank > end) blank = end;
      std::string field;
      const std::string hex = text.substr(i, blank - i);
      if (hex != "-") {
        for (size_t k = 0; k + 1 < hex.size(); k += 2) {
          field += static_cast<char>(std::stoi(hex.substr(k, 2), nullptr, 16));
        }
      }
      row.push_back(field);
      i = blank + 1;
    }
    rows.push_back(row);
    start = end + 1;
  }
  return rows;
}

inline std::string Quote(const std::string& text) { return "'" + text + "'"; }

// The rows of a delimited file as Python's csv module reads it (export_check.py in
// `folder`); status gets the script's exit status.
inline Rows ReadCsvRows(const std::string& folder, const std::string& path, const char* encoding,
                        bool tab, int* status) {
  return ParseRows(RunCommand("python3 " + Quote(folder + "/export_check.py") + " csv " + Quote(path) +
                                  " " + encoding + (tab ? " tab" : " comma"),
                              status));
}

}  // namespace exportrows
