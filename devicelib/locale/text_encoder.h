// CTextEncoder: gathers the texts of one report code page into a buffer, either as they
// stand or as UTF-16LE, so that a writer of millions of fields converts none of them
// through the platform's converters one by one.
//
// UTF-16 output follows one rule per text appended: a text of ASCII characters only
// becomes one code unit per byte; any other text is converted as a whole from the code
// page, precomposed characters split into base and combining characters (Unicode NFD),
// exactly as the platform's conversion and ICU's normaliser give it. The characters of
// the report texts' code pages (1250, 1252 and 932) are converted once per process into a
// table (for code page 932 one for each lead byte), and a text is then looked up
// character by character; a text of any other code page is converted as a whole. A text
// of a code page the platform cannot convert gives nothing, unless it is ASCII.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct CodePageUnits;

class CTextEncoder {
 public:
  CTextEncoder(unsigned codePage, bool utf16);

  // A text of the code page, converted by the rule above in UTF-16 output.
  void Append(std::string_view text);
  // n copies of an ASCII character.
  void AppendRepeated(char c, size_t n);
  // Bytes as they stand, whatever the output (a byte-order mark).
  void AppendBytes(const void* bytes, size_t n);

  bool Utf16() const { return utf16_; }
  const std::string& Buffer() const { return buffer_; }
  size_t Size() const { return buffer_.size(); }
  void Clear() { buffer_.clear(); }

 private:
  void AppendConverted(std::string_view text);

  std::string buffer_;
  unsigned codePage_;
  const CodePageUnits* units_ = nullptr;  // UTF-16 output of a code page with a table
  bool utf16_;
};
