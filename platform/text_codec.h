// Text conversions between UTF-8 (our strings), UTF-16 (char16_t, what API records and
// the user database carry) and the Windows code pages the data files and reports use
// (1252 for the system code page; 1250 and 932 for the report languages that need them).
//
// Conversions never fail on content: a character the target cannot hold becomes '?', as
// Windows writes it, and bytes that are not valid in the source become U+FFFD (or '?' when
// the target is a code page). Only an unknown code page is an error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// The code page that code page 0 (the system's) stands for.
constexpr unsigned kSystemCodePage = 1252;

// True when texts can be converted to and from the code page (0: the system's).
bool IsCodePageSupported(unsigned codePage);

std::u16string Utf8ToUtf16(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);

// nullopt only for an unsupported code page.
std::optional<std::string> Utf8ToCodePage(unsigned codePage, std::string_view utf8);
std::optional<std::string> CodePageToUtf8(unsigned codePage, std::string_view bytes);
std::optional<std::string> Utf16ToCodePage(unsigned codePage, std::u16string_view utf16);
std::optional<std::u16string> CodePageToUtf16(unsigned codePage, std::string_view bytes);

// UTF-16 as little-endian bytes, without a terminator.
std::vector<uint8_t> Utf16ToLeBytes(std::u16string_view text);
// Reads size / 2 little-endian code units, up to the first NUL; an odd last byte is ignored.
std::u16string Utf16FromLeBytes(const uint8_t* data, size_t size);
// Fills a fixed field of fieldChars code units (2 x fieldChars bytes): at most
// fieldChars - 1 units of the text, a NUL, zeros to the end. A surrogate pair that does
// not fit whole is left out. A field of 0 units is left alone.
void WriteUtf16LeField(uint8_t* field, size_t fieldChars, std::u16string_view text);

}  // namespace plat
