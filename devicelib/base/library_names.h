// Fixed names of the library: where its settings live, the model names that key the
// comm profiles, and the platform name in front of them.
#pragma once

#include <cstdint>

// The key below HKEY_LOCAL_MACHINE that holds every setting of the library.
inline constexpr char kLibraryRegistryRoot[] = "Software\\Ombrelo";
// The interface registration file is named from this prefix.
inline constexpr char kInterfaceFilePrefix[] = "VMIFACE";

// The model name of a product type; "Velmora Standard" for 1 and any unknown type.
const char* GetModelName(uint32_t productType);

// 1 16-bit hosted, 2 Windows 9x, 3 NT-class. This build always answers 3, so that the
// comm profiles are stored under the same "WINNT" key as they always were.
uint32_t GetPlatformId();
// "WIN16", "WIN32", "WINNT", "WINCE" (4), "PALM" (5), else "OS".
const char* GetPlatformName();
const char* GetPlatformName(uint32_t platformId);
