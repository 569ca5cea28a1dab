// What a command line prints, for tests that read the files they made with the system's
// tools (pdfinfo, pdftotext, pdftoppm, desktop-file-validate).
#pragma once

#include <cstdio>
#include <string>

namespace progtest {

// The command's standard output; empty when it could not be run.
inline std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

}  // namespace progtest
