// The built-in key of the stream scrambler, shared by the communications library's
// scrambled files and registry values and by the user-database library's files.
#pragma once

#include <string>

// The key used when no override is set: 8 non-zero bytes. Files scrambled with it
// can only be read back with it, so it never changes.
inline constexpr char kDefaultScramblerKey[] = "q7Lm#2Zx";

// The key text in force: the string value "ScramblerKey" under HKEY_LOCAL_MACHINE
// "Software\Ombrelo" when it is set and not empty (cut at an embedded zero), else
// kDefaultScramblerKey. Never empty.
std::string GetBuiltInScramblerKey();
