// The text form of a registry hive, close to the REGEDIT4 files of Windows:
//
//   REGEDIT4
//
//   [HKEY_CURRENT_USER]
//
//   [HKEY_CURRENT_USER\Software\Ombrelo\Ports]
//   "COM1"="/dev/ttyUSB0"
//   "Rate"=dword:0000001e
//   "Blob"=hex:01,02,ff
//   @="the key's default (unnamed) value"
//
// - The first non-blank line is "REGEDIT4" (a UTF-8 byte order mark before it is
//   allowed). A text without it is not a hive; an empty text is an empty hive.
// - A section header names a key by its full path from the hive root. Every key
//   gets a header, empty keys included, parents before children. Key names compare
//   case-insensitively (ASCII) and keep the case they were first written with.
// - Values: "name"="text" (type 1), "name"=dword:XXXXXXXX (type 4, eight hex
//   digits; one to eight are read), "name"=hex:bytes (type 3), "name"=hex(N):bytes
//   (any other type N, and a DWORD whose data is not four bytes). @ names the
//   default value. Hex bytes are two digits each, separated by commas; a line ending
//   in "\" continues on the next line, as long binaries are written.
// - Quoted names and texts are UTF-8. Inside quotes \\ is a backslash, \" a quote,
//   \n, \r and \t line feed, carriage return and tab, and \xHH any byte: every other
//   control byte, DEL, and each byte that is not part of valid UTF-8 are written that
//   way, so every string survives and the file stays valid UTF-8 text.
// - Lines starting with ";" are comments. Lines may end in CR LF and carry spaces
//   around "=" and at either end.
// - Limits as on Windows: a key name up to 255 bytes, a path up to 512 keys deep, a
//   value name up to 16383 bytes.
//
// A hand-edited or torn file is read as far as it is valid: a line that cannot be
// parsed is skipped (with the values below a bad header), the rest is kept. Skipped
// lines and comments are not kept by the writer, so they disappear on the next
// write of the hive; everything that parsed is written back.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace plat {

inline constexpr size_t kMaxKeyNameBytes = 255;
inline constexpr size_t kMaxKeyDepth = 512;
inline constexpr size_t kMaxValueNameBytes = 16383;

struct HiveKey {
  std::string name;               // empty for the hive's root key
  std::vector<RegValue> values;   // in stored order, names unique (case-insensitively)
  std::vector<HiveKey> subkeys;   // in stored order, names unique (case-insensitively)

  HiveKey* FindSubKey(std::string_view keyName);
  const HiveKey* FindSubKey(std::string_view keyName) const;
  RegValue* FindValue(std::string_view valueName);
  const RegValue* FindValue(std::string_view valueName) const;

  bool operator==(const HiveKey&) const = default;
};

struct HiveData {
  std::string root;  // "HKEY_CURRENT_USER" or the like; empty when the text named none
  HiveKey top;       // the root key

  bool operator==(const HiveData&) const = default;
};

// ASCII case-insensitive comparison of key and value names.
bool NamesEqual(std::string_view a, std::string_view b);

// Splits "Software\Ombrelo\Ports" into its key names; "" is the root key (no
// parts). False when a part is empty, too long, holds a control byte, or the path is
// too deep.
bool SplitKeyPath(std::string_view path, std::vector<std::string>& parts);

// The key at parts below top, or null.
HiveKey* FindKey(HiveKey& top, const std::vector<std::string>& parts);
const HiveKey* FindKey(const HiveKey& top, const std::vector<std::string>& parts);

// Parses a hive text. False (with a message in error) when the text is not a hive
// at all. True otherwise, with every line that parsed applied to out; then
// skippedLines counts the lines left out and error describes the first of them
// (empty when none).
bool ParseHive(std::string_view text, HiveData& out, std::string* error,
               size_t* skippedLines = nullptr);

// Writes the text form of a hive (root must be set when there are keys or values).
std::string SerializeHive(const HiveData& hive);
// The same, giving up (false) once the text would pass maxBytes: deep paths repeat
// in every header, so the text can be far larger than the parsed file was.
bool SerializeHive(const HiveData& hive, size_t maxBytes, std::string& out);

}  // namespace plat
