// A folder of a fuzz target's own, made once per process and removed at exit: it holds
// the settings store and the files the target writes. Checksum testing is switched off
// there, so that damaged inputs reach every check that stands behind the checksums.
#pragma once

#include <cstdlib>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include <stdlib.h>
#include <unistd.h>

#include "devicelib/context/library_context.h"
#include "vmapi_library.h"

namespace fuzzsupport {

// The folder's path, kept where nothing is destroyed before the exit handler runs.
inline char g_folder[4096];

// The folder (made on first use); `tag` names it in the temporary folder.
inline const std::string& Workspace(const char* tag) {
  static const std::string folder = [tag] {
    std::string templ =
        (std::filesystem::temp_directory_path() / (std::string("velmora-") + tag + "-XXXXXX"))
            .string();
    if (templ.size() >= sizeof g_folder || ::mkdtemp(templ.data()) == nullptr) std::abort();
    templ.copy(g_folder, templ.size());
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(g_folder, ec);
    });
    if (std::getenv("OMBRELO_CONFIG_DIR") == nullptr) ::setenv("OMBRELO_CONFIG_DIR", g_folder, 1);
    ChangeLibraryOptions([](LIBRARY_OPTIONS& options) {
      options.lib.options &= ~static_cast<uint32_t>(LIB_OPTION_VERIFY_CHECKSUMS);
    });
    return templ;
  }();
  return folder;
}

// Writes the fuzz input to path as the whole file.
inline void WriteInput(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) std::abort();
}

}  // namespace fuzzsupport
