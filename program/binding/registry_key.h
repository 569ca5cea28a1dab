// The program's way into the registry for its own settings: one section key below
// "Software\<company>\Velmora" under a root hive the caller chooses, typed reads that fall
// back to defaults, and plain writes. Every failure is silent: reads give their default,
// writes report 0 and change nothing.
#pragma once

#include <cstdint>
#include <string>

#include "platform/registry.h"
#include "program/binding/log_font.h"

class CRegistryKey {
 public:
  // Access masks of the callers.
  static constexpr uint32_t kReadAccess = 0x20019;
  static constexpr uint32_t kWriteAccess = 0x20006;
  // Setting values and making subkeys: the rights that let an open create the key.
  static constexpr uint32_t kCreatingRights = 0x0006;

  CRegistryKey() = default;
  CRegistryKey(const char* section, uint32_t access,
               plat::RegHive root = plat::RegHive::CurrentUser);
  ~CRegistryKey() = default;
  CRegistryKey(const CRegistryKey&) = delete;
  CRegistryKey& operator=(const CRegistryKey&) = delete;

  // Opens "Software\<company>\Velmora\<section>" ("Software\<company>" for an empty or
  // null section). Nothing opens while the company name is not set.
  void Open(const char* section, uint32_t access, plat::RegHive root = plat::RegHive::CurrentUser);
  void Close();
  bool IsOpen() const { return key_.IsOpen(); }
  // The section of the last open ("Default" when none was given); empty when closed.
  const std::string& Section() const { return section_; }

  // The value's bytes as a number when they are four (a shorter value replaces only the low
  // bytes of the default); the default otherwise.
  uint32_t ReadDword(const char* name, uint32_t defaultValue) const;
  // Reads the value's bytes into `buffer` (`size` bytes) and returns how many it occupies,
  // terminator included (0 for an empty value). Missing, unreadable or too long: copies
  // the default (empty for null, cut to the buffer) and returns its length.
  int ReadString(const char* name, char* buffer, uint32_t size, const char* defaultText) const;
  // The texts "yes" and "no", compared exactly: with default 1 only "no" gives 0, with
  // default 0 only "yes" gives 1.
  int ReadYesNo(const char* name, int defaultValue) const;

  int WriteDword(const char* name, uint32_t value);
  int WriteString(const char* name, const char* text);
  // 1 when the value is gone (also when there was none); 0 when no key is open.
  int DeleteValue(const char* name);

  // The font values "<prefix>.Height", ".Weight", ".Italic", ".Underline", ".Strikeout",
  // ".Charset", ".Pitch" and ".FaceName". Reading keeps the caller's width, escapement and
  // orientation and clears the three rendering fields.
  void ReadFont(const char* prefix, LOGFONT& font) const;
  void WriteFont(const char* prefix, const LOGFONT& font);

 private:
  // The value's bytes as the platform's registry would hold them (a text with its
  // terminator); false when it cannot be read.
  bool RawValue(const char* name, std::string& bytes) const;

  plat::RegistryKey key_;
  std::string section_;
};
