// Exports of the interface registry. Creating, exporting, importing and listing
// interfaces are accepted and have no effect.
#include <cstring>
#include <string>

#include "devicelib/base/export_guard.h"
#include "devicelib/context/interface_registry.h"
#include "devicelib/context/library_context.h"
#include "vmapi_library.h"

namespace {

constexpr size_t kMaxFolderLength = 260;

bool HasText(const char* text) { return text != nullptr && *text != '\0'; }

}  // namespace

int32_t VMAPI_CALL AddInterface(const char* name, const char* data) {
  return GuardExport<int32_t>(0, [&] {
    // An empty name is turned away before the registry is touched, while data goes to Add as
    // given, null included.
    if (!HasText(name)) return 0;
    GetLibraryContext().interfaces.Add(name, data);
    // Add has already run when this is decided, so a result of 0 for an empty file name does not
    // take the entry back.
    return BuildInterfaceFileName().empty() ? 0 : 1;
  });
}

int32_t VMAPI_CALL CreateInterface(const char* name, intptr_t /*arg1*/, intptr_t /*arg2*/) {
  return HasText(name) ? 1 : 0;
}

int32_t VMAPI_CALL ExportInterface(const char* name) { return HasText(name) ? 1 : 0; }

// One entry point under both names.
extern "C" VMAPI_EXPORT int32_t VMAPI_CALL ImportInterface(const char* name)
    __attribute__((alias("ExportInterface")));

int32_t VMAPI_CALL GetRegisteredInterface(char* buffer, int32_t flag, intptr_t /*arg1*/,
                                          intptr_t /*arg2*/, intptr_t /*arg3*/) {
  // The buffer is written only when flag is nonzero; with flag 0 the caller's text stays as it
  // was, and the result is 0 either way.
  if (flag != 0 && buffer != nullptr) buffer[0] = '\0';
  return 0;
}

int32_t VMAPI_CALL GetInterfaceRegistrationPath(char* buffer, uint32_t size) {
  return GuardExport<int32_t>(0, [&] {
    if (buffer == nullptr || size == 0) return 0;
    const std::string folder = GetInterfaceFolder();
    // Keeps one byte for the terminator: with size 4 and a folder of 10 bytes, n is 3 and
    // buffer[3] gets the zero. A folder exactly as long as size is cut too, and a cut text still
    // returns 1.
    const size_t n = folder.size() < size ? folder.size() : size - 1;
    std::memcpy(buffer, folder.data(), n);
    buffer[n] = '\0';
    return 1;
  });
}

int32_t VMAPI_CALL SetInterfaceRegistrationPath(const char* folder) {
  return GuardExport<int32_t>(0, [&] {
    // The bounded scan stops after 261 bytes, so a text without a terminator is not read further;
    // 260 bytes pass and 261 are refused. Null or empty text skips the limit and selects the
    // default folder.
    if (folder != nullptr && ::strnlen(folder, kMaxFolderLength + 1) > kMaxFolderLength) return 0;
    const std::string text = HasText(folder) ? std::string(folder) : GetDefaultInterfaceFolder();
    return StoreInterfaceFolder(text) ? 1 : 0;
  });
}
