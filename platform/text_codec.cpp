/*
 * Converts text between UTF-8, UTF-16 and numbered code pages by way of one middle form, a string
 * of code points: each conversion decodes its source into that form and encodes the target from
 * it. Ill-formed or unmappable input is replaced and the conversion goes on; the empty optional is
 * kept for a code page iconv cannot open. Code page work shares a per-thread cache of iconv
 * handles, which are reset before reuse. The little-endian byte helpers at the end stand apart:
 * they move UTF-16 units as they are, without checking surrogates.
 */
#include "platform/text_codec.h"

#include <iconv.h>

#include <cerrno>
#include <string>

namespace plat {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// ---- Unicode forms ----

// Decodes UTF-8; each maximal ill-formed part becomes one U+FFFD, as the Unicode standard
// recommends, so that the valid text around it survives.
std::u32string DecodeUtf8(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const auto b0 = static_cast<uint8_t>(s[i]);
    if (b0 < 0x80) {
      out.push_back(b0);
      ++i;
      continue;
    }
    int need = 0;
    // These bounds apply to the first continuation byte only; later ones take the full 80..BF.
    // Narrowing them per lead byte rejects overlong forms, surrogates and values past U+10FFFF
    // before any code point is built.
    uint8_t lower = 0x80, upper = 0xBF;
    char32_t cp = 0;
    // C0 and C1 are left out because they could only start overlong forms of ASCII. They fall to
    // the last branch along with stray continuation bytes and F5..FF.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      need = 1;
      cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      need = 2;
      cp = b0 & 0x0F;
      if (b0 == 0xE0) lower = 0xA0;
      if (b0 == 0xED) upper = 0x9F;  // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      need = 3;
      cp = b0 & 0x07;
      if (b0 == 0xF0) lower = 0x90;
      if (b0 == 0xF4) upper = 0x8F;  // nothing above U+10FFFF
    } else {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    // j stops at the first byte that does not fit, so a bad sequence consumes only its good
    // prefix. E2 82 41 gives one U+FFFD and then "A"; ED A0 80 fails at A0 already, and A0 and 80
    // then fail singly, giving three.
    size_t j = i + 1;
    bool ok = true;
    for (int k = 0; k < need; ++k, ++j) {
      if (j >= s.size()) {
        ok = false;
        break;
      }
      const auto b = static_cast<uint8_t>(s[j]);
      const uint8_t lo = k == 0 ? lower : 0x80;
      const uint8_t hi = k == 0 ? upper : 0xBF;
      if (b < lo || b > hi) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (b & 0x3F);
    }
    out.push_back(ok ? cp : kReplacement);
    i = j;  // on failure the offending byte starts the next sequence
  }
  return out;
}

// An unpaired surrogate becomes U+FFFD and consumes just itself, so the unit after it is still
// decoded on its own. The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
std::u32string DecodeUtf16(std::u16string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const char16_t u = s[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
        s[i + 1] <= 0xDFFF) {
      out.push_back(0x10000 + ((char32_t{u} - 0xD800) << 10) + (char32_t{s[i + 1]} - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      out.push_back(kReplacement);
    } else {
      out.push_back(u);
    }
  }
  return out;
}

// Expects scalar values, as the decoders deliver; a surrogate would be encoded as three bytes
// without complaint. U+20AC takes the three-byte branch and comes out as E2 82 AC.
std::string EncodeUtf8(std::u32string_view cps) {
  std::string out;
  out.reserve(cps.size());
  for (const char32_t cp : cps) {
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

std::u16string EncodeUtf16(std::u32string_view cps) {
  std::u16string out;
  out.reserve(cps.size());
  for (const char32_t cp : cps) {
    if (cp < 0x10000) {
      out.push_back(static_cast<char16_t>(cp));
    } else {
      out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    }
  }
  return out;
}

// ---- code pages through iconv ----

// Every code point of the decoders above is a valid scalar value, so the UTF-32 side of
// the converter only ever sees well-formed text.
constexpr const char* kUtf32 = "UTF-32LE";

std::string CodePageName(unsigned codePage) {
  return "CP" + std::to_string(codePage == 0 ? kSystemCodePage : codePage);
}

// Converters are opened once per thread and code page; an iconv handle must not be used
// by two threads at once.
class ConverterCache {
 public:
  ~ConverterCache() {
    for (const Entry& e : entries_) iconv_close(e.handle);
  }

  // nullptr when iconv does not know the code page.
  iconv_t Get(unsigned codePage, bool toCodePage) {
    // Done before the lookup so that 0 and the system code page's own number share one entry.
    if (codePage == 0) codePage = kSystemCodePage;
    for (const Entry& e : entries_) {
      if (e.codePage == codePage && e.toCodePage == toCodePage) {
        iconv(e.handle, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
        return e.handle;
      }
    }
    const std::string name = CodePageName(codePage);
    iconv_t h = toCodePage ? iconv_open(name.c_str(), kUtf32) : iconv_open(kUtf32, name.c_str());
    // iconv_open reports failure as -1, not null. Failures are not cached, so an unknown code page
    // is tried afresh on each call.
    if (h == reinterpret_cast<iconv_t>(-1)) return nullptr;
    entries_.push_back({codePage, toCodePage, h});
    return h;
  }

 private:
  struct Entry {
    unsigned codePage;
    bool toCodePage;
    iconv_t handle;
  };
  std::vector<Entry> entries_;
};

iconv_t Converter(unsigned codePage, bool toCodePage) {
  // The cache keeps ownership: callers must not close the handle or pass it to another thread. It
  // is closed when the thread ends.
  thread_local ConverterCache cache;
  return cache.Get(codePage, toCodePage);
}

// Runs the converter over the whole input. On a unit it cannot convert it writes
// `substitute` and skips `skip` input bytes.
std::string RunIconv(iconv_t h, std::string_view input, std::string_view substitute, size_t skip) {
  std::string out;
  // Only a first guess. 20 bytes of a single-byte code page get 56 bytes here but need 80 as
  // UTF-32, so E2BIG doubles the buffer to 112 and conversion resumes where it stopped.
  out.resize(input.size() * 2 + 16);
  char* in = const_cast<char*>(input.data());
  size_t inLeft = input.size();
  size_t used = 0;
  while (true) {
    // Worked out anew on each pass, since a resize may have moved the buffer.
    char* dst = out.data() + used;
    size_t dstLeft = out.size() - used;
    const size_t rc = inLeft == 0 ? iconv(h, nullptr, nullptr, &dst, &dstLeft)  // flush
                                  : iconv(h, &in, &inLeft, &dst, &dstLeft);
    used = out.size() - dstLeft;
    if (rc != static_cast<size_t>(-1)) {
      if (inLeft == 0) break;
      continue;
    }
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
    } else if (errno == EILSEQ || errno == EINVAL) {
      // Makes room first, so that the replace below overwrites spare bytes and leaves the length
      // of the buffer unchanged.
      if (out.size() - used < substitute.size()) out.resize(out.size() * 2 + substitute.size());
      out.replace(used, substitute.size(), substitute);
      used += substitute.size();
      // Capped because a truncated character at the end can be shorter than the skip. A skip of at
      // least 1 is what keeps the loop moving past bad input.
      const size_t n = skip < inLeft ? skip : inLeft;
      in += n;
      inLeft -= n;
      iconv(h, nullptr, nullptr, nullptr, nullptr);
    } else {
      break;  // not expected from iconv; keep what was converted
    }
  }
  out.resize(used);
  return out;
}

std::optional<std::string> EncodeCodePage(unsigned codePage, std::u32string_view cps) {
  iconv_t h = Converter(codePage, true);
  if (h == nullptr) return std::nullopt;
  std::string utf32;
  utf32.reserve(cps.size() * 4);
  for (const char32_t cp : cps) {
    // Spelled out low byte first to match UTF-32LE whatever the host's byte order: U+20AC becomes
    // AC 20 00 00.
    for (int k = 0; k < 4; ++k) utf32.push_back(static_cast<char>((cp >> (8 * k)) & 0xFF));
  }
  // Skipping 4 bytes drops exactly one code point, so each unmappable character yields one
  // question mark.
  return RunIconv(h, utf32, "?", 4);
}

std::optional<std::u32string> DecodeCodePage(unsigned codePage, std::string_view bytes) {
  iconv_t h = Converter(codePage, false);
  if (h == nullptr) return std::nullopt;
  static constexpr char kReplacementUtf32[] = {'\xFD', '\xFF', '\x00', '\x00'};
  // Skipping a single byte lets decoding restart at the very next one, so a bad lead byte does not
  // swallow what follows it.
  const std::string utf32 = RunIconv(h, bytes, std::string_view(kReplacementUtf32, 4), 1);
  std::u32string out;
  out.reserve(utf32.size() / 4);
  for (size_t i = 0; i + 4 <= utf32.size(); i += 4) {
    char32_t cp = 0;
    for (int k = 3; k >= 0; --k) cp = (cp << 8) | static_cast<uint8_t>(utf32[i + k]);
    out.push_back(cp);
  }
  return out;
}

}  // namespace

// Both directions must open. The handles stay in this thread's cache, so a later conversion reuses
// them.
bool IsCodePageSupported(unsigned codePage) {
  return Converter(codePage, true) != nullptr && Converter(codePage, false) != nullptr;
}

std::u16string Utf8ToUtf16(std::string_view utf8) { return EncodeUtf16(DecodeUtf8(utf8)); }

std::string Utf16ToUtf8(std::u16string_view utf16) { return EncodeUtf8(DecodeUtf16(utf16)); }

std::optional<std::string> Utf8ToCodePage(unsigned codePage, std::string_view utf8) {
  return EncodeCodePage(codePage, DecodeUtf8(utf8));
}

std::optional<std::string> CodePageToUtf8(unsigned codePage, std::string_view bytes) {
  std::optional<std::u32string> cps = DecodeCodePage(codePage, bytes);
  if (!cps) return std::nullopt;
  return EncodeUtf8(*cps);
}

std::optional<std::string> Utf16ToCodePage(unsigned codePage, std::u16string_view utf16) {
  return EncodeCodePage(codePage, DecodeUtf16(utf16));
}

std::optional<std::u16string> CodePageToUtf16(unsigned codePage, std::string_view bytes) {
  std::optional<std::u32string> cps = DecodeCodePage(codePage, bytes);
  if (!cps) return std::nullopt;
  return EncodeUtf16(*cps);
}

std::vector<uint8_t> Utf16ToLeBytes(std::u16string_view text) {
  std::vector<uint8_t> out;
  out.reserve(text.size() * 2);
  for (const char16_t u : text) {
    out.push_back(static_cast<uint8_t>(u & 0xFF));
    out.push_back(static_cast<uint8_t>(u >> 8));
  }
  return out;
}

// Reads a zero-terminated field: stops at the first zero unit or at the end of the data, and
// ignores an odd last byte. Null data gives an empty string.
std::u16string Utf16FromLeBytes(const uint8_t* data, size_t size) {
  std::u16string out;
  if (data == nullptr) return out;
  for (size_t i = 0; i + 2 <= size; i += 2) {
    const auto u = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (u == 0) break;
    out.push_back(u);
  }
  return out;
}

// The field must hold 2 * fieldChars bytes, and all of them are written: text, then zeros, with at
// least one zero unit at the end. With fieldChars 4, "ab" plus a surrogate pair is first cut to 3
// units, then to 2, because the third is a high surrogate.
void WriteUtf16LeField(uint8_t* field, size_t fieldChars, std::u16string_view text) {
  if (field == nullptr || fieldChars == 0) return;
  size_t n = text.size() < fieldChars - 1 ? text.size() : fieldChars - 1;
  // Cutting between the halves of a pair would leave half a character behind.
  if (n > 0 && n < text.size() && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
  for (size_t i = 0; i < fieldChars; ++i) {
    const char16_t u = i < n ? text[i] : u'\0';
    field[2 * i] = static_cast<uint8_t>(u & 0xFF);
    field[2 * i + 1] = static_cast<uint8_t>(u >> 8);
  }
}

}  // namespace plat
