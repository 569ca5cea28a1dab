// Parses the bytes as a registry hive; whatever parses must write out and read back
// to the same hive, and the written text must be a fixed point of the writer.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/hive_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  plat::HiveData first;
  if (!plat::ParseHive(text, first, nullptr)) return 0;

  std::string written = plat::SerializeHive(first);
  plat::HiveData second;
  std::string error;
  size_t skipped = 0;
  if (!plat::ParseHive(written, second, &error, &skipped)) {
    std::fprintf(stderr, "written hive does not parse: %s\n", error.c_str());
    std::abort();
  }
  if (skipped != 0) {
    std::fprintf(stderr, "written hive has bad lines: %s\n", error.c_str());
    std::abort();
  }
  if (!(second == first)) {
    std::fprintf(stderr, "hive changed on the way through its text\n");
    std::abort();
  }
  if (plat::SerializeHive(second) != written) {
    std::fprintf(stderr, "writer output is not stable\n");
    std::abort();
  }
  return 0;
}
