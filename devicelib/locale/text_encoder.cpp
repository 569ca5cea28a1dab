#include "devicelib/locale/text_encoder.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/text_codec.h"

// What each character of a code page becomes in UTF-16 output.
struct CodePageUnits {
  struct Entry {
    uint32_t offset = 0;  // into pool
    uint16_t length = 0;  // code units; 0 for a byte pair that is no character
  };
  Entry single[256];
  // For a lead byte, the start of its 256 entries in pairs (by trail byte); else -1.
  int32_t trails[256];
  std::vector<Entry> pairs;
  std::u16string pool;
};

namespace {

const icu::Normalizer2* SplitForm() {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  return U_SUCCESS(status) ? nfd : nullptr;
}

// Precomposed characters as base and combining characters; the text as it is when the
// normaliser is not at hand.
std::u16string Split(std::u16string text) {
  const icu::Normalizer2* nfd = SplitForm();
  if (nfd == nullptr) return text;
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString source(false, text.data(), static_cast<int32_t>(text.size()));
  const icu::UnicodeString split = nfd->normalize(source, status);
  if (U_SUCCESS(status)) text.assign(split.getBuffer(), static_cast<size_t>(split.length()));
  return text;
}

class UnitsBuilder {
 public:
  explicit UnitsBuilder(unsigned codePage) : codePage_(codePage) {}

  std::unique_ptr<CodePageUnits> Build() {
    if (!plat::CodePageToUtf16(codePage_, "A")) return nullptr;
    auto units = std::make_unique<CodePageUnits>();
    std::u16string decoded[256];
    for (int b = 0; b < 256; ++b) decoded[b] = Decode(std::string(1, static_cast<char>(b)));
    for (int b = 0; b < 256; ++b) {
      units->single[b] = Store(*units, decoded[b]);
      units->trails[b] = -1;
      // A byte that is no character alone may start a pair: one that the converter
      // reads as a unit, not as this byte and the next one apart.
      if (decoded[b] != u"\uFFFD") continue;
      std::vector<CodePageUnits::Entry> block(256);
      bool any = false;
      for (int t = 0; t < 256; ++t) {
        const char bytes[2] = {static_cast<char>(b), static_cast<char>(t)};
        const std::u16string pair = Decode(std::string_view(bytes, 2));
        if (pair == decoded[b] + decoded[t]) continue;
        block[t] = Store(*units, pair);
        any = true;
      }
      if (!any) continue;
      units->trails[b] = static_cast<int32_t>(units->pairs.size());
      units->pairs.insert(units->pairs.end(), block.begin(), block.end());
    }
    return units;
  }

 private:
  std::u16string Decode(std::string_view bytes) const {
    return plat::CodePageToUtf16(codePage_, bytes).value_or(std::u16string());
  }

  static CodePageUnits::Entry Store(CodePageUnits& units, const std::u16string& decoded) {
    const std::u16string split = Split(decoded);
    CodePageUnits::Entry entry;
    entry.offset = static_cast<uint32_t>(units.pool.size());
    entry.length = static_cast<uint16_t>(split.size());
    units.pool += split;
    return entry;
  }

  unsigned codePage_;
};

// The code pages converted through tables: those of the report texts. Each of their
// characters converts alone as it does within a text, and none splits into a combining
// character that would have to move before the marks of the character before it, so a
// text converts character by character. Other code pages convert text by text.
constexpr unsigned kTabledCodePages[] = {1250, 1252, 932};

// The tables live for the life of the process; null for a code page without one.
const CodePageUnits* UnitsOf(unsigned codePage) {
  if (codePage == 0) codePage = plat::kSystemCodePage;
  if (std::find(std::begin(kTabledCodePages), std::end(kTabledCodePages), codePage) ==
      std::end(kTabledCodePages)) {
    return nullptr;
  }
  static std::mutex mutex;
  static std::map<unsigned, std::unique_ptr<CodePageUnits>> tables;
  std::lock_guard<std::mutex> lock(mutex);
  auto found = tables.find(codePage);
  if (found == tables.end()) {
    found = tables.emplace(codePage, UnitsBuilder(codePage).Build()).first;
  }
  return found->second.get();
}

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

void PutUnit(std::string& out, char16_t unit) {
  out.push_back(static_cast<char>(unit & 0xFF));
  out.push_back(static_cast<char>(unit >> 8));
}

}  // namespace

CTextEncoder::CTextEncoder(unsigned codePage, bool utf16) : codePage_(codePage), utf16_(utf16) {
  if (utf16_) units_ = UnitsOf(codePage);
}

void CTextEncoder::Append(std::string_view text) {
  if (text.empty()) return;
  if (!utf16_) {
    buffer_.append(text);
  } else if (IsAscii(text)) {
    const size_t start = buffer_.size();
    buffer_.resize(start + 2 * text.size());
    char* out = buffer_.data() + start;
    for (const char c : text) {
      *out++ = c;
      *out++ = '\0';
    }
  } else if (units_ != nullptr) {
    AppendConverted(text);
  } else if (std::optional<std::u16string> wide = plat::CodePageToUtf16(codePage_, text)) {
    for (const char16_t unit : Split(std::move(*wide))) PutUnit(buffer_, unit);
  }
}

void CTextEncoder::AppendConverted(std::string_view text) {
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const auto b = static_cast<uint8_t>(text[i]);
    const CodePageUnits::Entry* entry = &units_->single[b];
    size_t step = 1;
    if (units_->trails[b] >= 0 && i + 1 < n) {
      const CodePageUnits::Entry& pair =
          units_->pairs[static_cast<size_t>(units_->trails[b]) + static_cast<uint8_t>(text[i + 1])];
      if (pair.length != 0) {
        entry = &pair;
        step = 2;
      }
    }
    for (uint32_t k = 0; k < entry->length; ++k) PutUnit(buffer_, units_->pool[entry->offset + k]);
    i += step;
  }
}

void CTextEncoder::AppendRepeated(char c, size_t n) {
  if (!utf16_) {
    buffer_.append(n, c);
    return;
  }
  const size_t start = buffer_.size();
  buffer_.resize(start + 2 * n);
  char* out = buffer_.data() + start;
  for (size_t k = 0; k < n; ++k) out[2 * k] = c;
}

void CTextEncoder::AppendBytes(const void* bytes, size_t n) {
  buffer_.append(static_cast<const char*>(bytes), n);
}
