/*
 * Holds one password in one of two forms, plain text or digest, and turns the first into the
 * second on writing. Read decides the form from the field's first units, fills the string for that
 * form and clears the other; isDigest_ then steers Matches and Write. Setting, reading as text and
 * comparing share the same cut to 31 characters, so an overlong password that is set and later
 * typed the same way still matches.
 */
#include "userdb/profile_password.h"

#include <algorithm>

#include "platform/digest.h"
#include "platform/text_codec.h"
#include "userdb/scrambled_body.h"

namespace userdb {
namespace {

std::u16string_view CutPassword(std::u16string_view text) {
  return text.substr(0, std::min(text.size(), kMaxPasswordChars));
}

// The UTF-8 form the digests are made of; wiped when it goes.
class Utf8Password {
 public:
  explicit Utf8Password(std::u16string_view text) : bytes_(plat::Utf16ToUtf8(text)) {}
  ~Utf8Password() { plat::SecureWipe(bytes_); }
  Utf8Password(const Utf8Password&) = delete;
  Utf8Password& operator=(const Utf8Password&) = delete;
  std::string_view View() const { return bytes_; }

 private:
  std::string bytes_;
};

// Compares unit by unit because the marker is 8-bit text and the field holds 16-bit units. A field
// shorter than the marker counts as text.
bool StartsWithMarker(std::u16string_view units) {
  const std::string_view marker = plat::kPasswordDigestMarker;
  if (units.size() < marker.size()) return false;
  for (size_t i = 0; i < marker.size(); ++i) {
    if (units[i] != static_cast<char16_t>(marker[i])) return false;
  }
  return true;
}

}  // namespace

CProfilePassword::~CProfilePassword() {
  plat::SecureWipe(text_.data(), text_.size() * sizeof(char16_t));
}

CProfilePassword CProfilePassword::FromText(std::u16string_view text) {
  CProfilePassword password;
  password.text_ = std::u16string(CutPassword(text));
  return password;
}

std::optional<CProfilePassword> CProfilePassword::MakeDigest(std::u16string_view text) {
  const Utf8Password utf8(CutPassword(text));
  std::string digest = plat::MakePasswordDigest(utf8.View());
  if (digest.empty()) return std::nullopt;
  CProfilePassword password;
  password.isDigest_ = true;
  password.digest_ = std::move(digest);
  return password;
}

bool CProfilePassword::Matches(std::u16string_view given) const {
  given = CutPassword(given);
  if (isDigest_) {
    const Utf8Password utf8(given);
    return plat::VerifyPasswordDigest(utf8.View(), digest_);
  }
  // Every unit is looked at, whatever differs first.
  unsigned diff = given.size() == text_.size() ? 0u : 1u;
  // A difference in length has already set diff, so the loop need only cover the given units:
  // "abc" against a stored "abcd" starts at 1 and stays there, although its three units agree.
  for (size_t i = 0; i < given.size(); ++i) {
    const char16_t stored = i < text_.size() ? text_[i] : u'\0';
    diff |= static_cast<unsigned>(given[i] ^ stored);
  }
  return diff == 0;
}

bool CProfilePassword::Read(CScrambledBodyReader& reader) {
  std::u16string units;
  bool terminated = false;
  if (!reader.ReadText(kTextPasswordUnits, units, terminated)) return false;
  isDigest_ = StartsWithMarker(units);
  if (isDigest_ && !terminated) {
    // A digest goes on past the text form's 32 units, up to its NUL.
    std::u16string rest;
    // The units already read count toward the longest digest plus its NUL, so only the remainder
    // may follow.
    const size_t maxUnits = plat::kPasswordDigestLength + 1 - units.size();
    if (!reader.ReadText(maxUnits, rest, terminated) || !terminated) return false;
    units += rest;
  }
  if (isDigest_) {
    digest_ = plat::Utf16ToUtf8(units);
    text_.clear();
  } else {
    text_ = std::u16string(CutPassword(units));
    digest_.clear();
  }
  // In the text form these units are the password itself, so this working copy is overwritten
  // before it is freed.
  plat::SecureWipe(units.data(), units.size() * sizeof(char16_t));
  return true;
}

bool CProfilePassword::Write(CScrambledBodyWriter& writer) {
  if (!isDigest_) {
    std::optional<CProfilePassword> digest = MakeDigest(text_);
    if (!digest) return false;
    // Overwritten while text_ still has its old length; the assignment that follows replaces it
    // with the digest object's empty text. The object itself stays in digest form from here on, so
    // a later Write skips the conversion.
    plat::SecureWipe(text_.data(), text_.size() * sizeof(char16_t));
    *this = *digest;
  }
  return writer.WriteUnits(plat::Utf8ToUtf16(digest_), true);
}

}  // namespace userdb
