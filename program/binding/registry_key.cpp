/*
 * Opens one settings key and converts its values to and from numbers, texts, yes/no answers and
 * font records. Reads pass through RawValue, which gives plain bytes whatever the stored type, and
 * the typed readers decide whether those bytes fit or the default applies. The font methods are
 * built on the number and text calls, one value per field. A failed open leaves a closed key, on
 * which reads and writes can still be called.
 */
#include "program/binding/registry_key.h"

#include <cstdio>
#include <cstring>

#include "program/framework/profile.h"

CRegistryKey::CRegistryKey(const char* section, uint32_t access, plat::RegHive root) {
  Open(section, access, root);
}

void CRegistryKey::Close() {
  key_ = plat::RegistryKey();
  section_.clear();
}

void CRegistryKey::Open(const char* section, uint32_t access, plat::RegHive root) {
  // Closing first means that a failed open cannot leave the previous key or section name in use.
  Close();
  const std::string& company = fw::ProfileCompanyName();
  if (company.empty()) return;
  bool hasSection = section != nullptr && section[0] != '\0';
  std::string path = "Software\\" + company;
  if (hasSection) path += "\\" + fw::ProfileProgramName() + "\\" + section;
  // The access mask only decides whether a missing key may be created: 0x20019 shares no bit with
  // 0x0006, while 0x20006 contains both.
  if (plat::RegistryKey::Open(root, path, key_) != plat::RegStatus::Ok) {
    key_ = plat::RegistryKey();
    // Only the write rights themselves create a key: reading a missing section leaves the
    // registry as it was.
    if ((access & kCreatingRights) != 0 &&
        plat::RegistryKey::Create(root, path, key_) != plat::RegStatus::Ok) {
      key_ = plat::RegistryKey();
    }
  }
  // Set even when neither opening nor creating succeeded, so a section name does not prove that a
  // key is open; IsOpen tells that.
  section_ = hasSection ? section : "Default";
}

bool CRegistryKey::RawValue(const char* name, std::string& bytes) const {
  if (!key_.IsOpen() || name == nullptr) return false;
  plat::RegValue value;
  if (key_.QueryValue(name, value) != plat::RegStatus::Ok) return false;
  bytes.assign(value.data.begin(), value.data.end());
  // The added terminator counts as a byte for the readers: a stored text "yes" reaches them as
  // four bytes.
  if (value.type == plat::RegType::String) bytes.push_back('\0');
  return true;
}

uint32_t CRegistryKey::ReadDword(const char* name, uint32_t defaultValue) const {
  std::string bytes;
  if (!RawValue(name, bytes) || bytes.size() > 4) return defaultValue;
  uint8_t b[4];
  std::memcpy(b, &defaultValue, 4);  // little-endian host: b[0] is the low byte
  // Stored bytes overwrite the default from the low end: with default 0x11223344, the bytes 01 02
  // give 0x11220201. An empty value leaves the default whole.
  for (size_t i = 0; i < bytes.size(); ++i) b[i] = static_cast<uint8_t>(bytes[i]);
  return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
         static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
}

int CRegistryKey::ReadString(const char* name, char* buffer, uint32_t size,
                             const char* defaultText) const {
  if (buffer == nullptr || size == 0) return 0;
  std::string bytes;
  if (RawValue(name, bytes)) {
    if (bytes.empty()) {
      buffer[0] = '\0';
      return 0;
    }
    // A text needs its terminator inside the buffer; other bytes get one after them.
    bool terminated = bytes.back() == '\0';
    size_t needed = bytes.size() + (terminated ? 0 : 1);
    if (needed <= size) {
      std::memcpy(buffer, bytes.data(), bytes.size());
      buffer[needed - 1] = '\0';
      // This count includes a stored terminator but not one added here, and the default path below
      // counts none: a stored text "yes" returns 4, the default "yes" returns 3.
      return static_cast<int>(bytes.size());
    }
  }
  const char* text = defaultText != nullptr ? defaultText : "";
  size_t n = std::min<size_t>(std::strlen(text), size - 1);
  std::memcpy(buffer, text, n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

int CRegistryKey::ReadYesNo(const char* name, int defaultValue) const {
  // Eight bytes hold a text of up to seven characters; a longer one is replaced by the default.
  // Since only the exact opposite word changes the answer, an empty or unknown text also gives the
  // default.
  char text[8];
  ReadString(name, text, sizeof text, defaultValue != 0 ? "yes" : "no");
  if (defaultValue != 0) return std::strcmp(text, "no") == 0 ? 0 : 1;
  return std::strcmp(text, "yes") == 0 ? 1 : 0;
}

int CRegistryKey::WriteDword(const char* name, uint32_t value) {
  if (!key_.IsOpen() || name == nullptr) return 0;
  return key_.SetDWord(name, value) == plat::RegStatus::Ok ? 1 : 0;
}

int CRegistryKey::WriteString(const char* name, const char* text) {
  if (!key_.IsOpen() || name == nullptr) return 0;
  return key_.SetString(name, text != nullptr ? text : "") == plat::RegStatus::Ok ? 1 : 0;
}

int CRegistryKey::DeleteValue(const char* name) {
  if (!key_.IsOpen() || name == nullptr) return 0;
  plat::RegStatus status = key_.DeleteValue(name);
  // A value that was not there counts as deleted, so repeating the call still reports 1.
  return status == plat::RegStatus::Ok || status == plat::RegStatus::NotFound ? 1 : 0;
}

namespace {
std::string FontValue(const char* prefix, const char* field) {
  return std::string(prefix != nullptr ? prefix : "") + "." + field;
}
}  // namespace

void CRegistryKey::ReadFont(const char* prefix, LOGFONT& font) const {
  // The low 16 bits are sign-extended so that negative heights survive: -10 is 0xFFFFFFF6, is
  // masked to 0xFFF6 and becomes -10 again. The weight below is masked without a sign and stays
  // within 0 to 65535.
  font.lfHeight = static_cast<int16_t>(ReadDword(FontValue(prefix, "Height").c_str(),
                                                 static_cast<uint32_t>(-10)) & 0xFFFF);
  font.lfWeight = static_cast<int32_t>(ReadDword(FontValue(prefix, "Weight").c_str(), 400) & 0xFFFF);
  font.lfItalic = ReadDword(FontValue(prefix, "Italic").c_str(), 0) != 0 ? 1 : 0;
  font.lfUnderline = ReadDword(FontValue(prefix, "Underline").c_str(), 0) != 0 ? 1 : 0;
  font.lfStrikeOut = ReadDword(FontValue(prefix, "Strikeout").c_str(), 0) != 0 ? 1 : 0;
  font.lfCharSet = static_cast<uint8_t>(ReadDword(FontValue(prefix, "Charset").c_str(), 0));
  font.lfPitchAndFamily = static_cast<uint8_t>(ReadDword(FontValue(prefix, "Pitch").c_str(), 32));
  // A stored name fits with up to 31 characters and its terminator; a longer one gives "SYSTEM".
  ReadString(FontValue(prefix, "FaceName").c_str(), font.lfFaceName, sizeof font.lfFaceName, "SYSTEM");
  font.lfOutPrecision = 0;
  font.lfClipPrecision = 0;
  font.lfQuality = 0;
}

void CRegistryKey::WriteFont(const char* prefix, const LOGFONT& font) {
  WriteDword(FontValue(prefix, "Height").c_str(), static_cast<uint32_t>(font.lfHeight));
  WriteDword(FontValue(prefix, "Weight").c_str(), static_cast<uint32_t>(font.lfWeight));
  WriteDword(FontValue(prefix, "Italic").c_str(), font.lfItalic);
  WriteDword(FontValue(prefix, "Underline").c_str(), font.lfUnderline);
  WriteDword(FontValue(prefix, "Strikeout").c_str(), font.lfStrikeOut);
  WriteDword(FontValue(prefix, "Charset").c_str(), font.lfCharSet);
  WriteDword(FontValue(prefix, "Pitch").c_str(), font.lfPitchAndFamily);
  // The extra zero byte ends the text even when the face name fills all 32 bytes of its field.
  char face[sizeof font.lfFaceName + 1] = {};
  std::memcpy(face, font.lfFaceName, sizeof font.lfFaceName);
  WriteString(FontValue(prefix, "FaceName").c_str(), face);
}
