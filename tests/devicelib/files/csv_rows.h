// Exports read back by Python's csv module (export_check.py beside this header): the rows
// as the module parses them, for the tests to compare with what they expect.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace csvrows {

using Rows = std::vector<std::vector<std::string>>;

inline std::string Quote(const std::string& text) { return "'" + text + "'"; }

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

// The rows export_check.py prints: hex fields, "-" for an empty one.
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

// The rows of a delimited export as the csv module reads them; status gets the checker's
// exit status (0: the module took the file).
inline Rows ReadCsv(const std::filesystem::path& checker, const std::string& path,
                    const char* encoding, bool tab, int* status) {
  const std::string out = RunCommand("python3 " + Quote(checker.string()) + " csv " + Quote(path) +
                                         " " + encoding + (tab ? " tab" : " comma"),
                                     status);
  return ParseRows(out);
}

}  // namespace csvrows
