/*
 * Creates and checks salted password digests on top of OpenSSL, and wipes memory that held
 * sensitive bytes. Creating draws a random salt, derives a hash and joins marker, iteration count,
 * salt and hash into one text. Verifying takes that text apart from left to right, derives again
 * with the stored salt and count, and compares the two hashes. Both directions go through the same
 * derivation helper, and a field that fails to parse ends verification before any derivation is
 * run.
 */
#include "platform/digest.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <climits>
#include <optional>

namespace plat {

namespace {

// Upper limit in bytes for one derived key, checked before the output buffer is allocated.
constexpr std::size_t kMaxDerivedLength = 1024;

constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Standard base64 without padding.
std::string Base64Encode(const std::uint8_t* data, std::size_t size) {
  std::string out;
  // This is size * 8 / 6 rounded up: 16 bytes need 22 characters and 32 bytes need 43.
  out.reserve((size * 4 + 2) / 3);
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    std::uint32_t v = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8) | data[i + 2];
    out += kBase64Alphabet[(v >> 18) & 63];
    out += kBase64Alphabet[(v >> 12) & 63];
    out += kBase64Alphabet[(v >> 6) & 63];
    out += kBase64Alphabet[v & 63];
  }
  // One byte left over fills two characters; the low 4 bits of the second are zero, which the
  // decoder insists on.
  if (size - i == 1) {
    std::uint32_t v = std::uint32_t{data[i]} << 16;
    out += kBase64Alphabet[(v >> 18) & 63];
    out += kBase64Alphabet[(v >> 12) & 63];
  } else if (size - i == 2) {
    // Two bytes left over fill three characters, with the low 2 bits of the last one zero.
    std::uint32_t v = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8);
    out += kBase64Alphabet[(v >> 18) & 63];
    out += kBase64Alphabet[(v >> 12) & 63];
    out += kBase64Alphabet[(v >> 6) & 63];
  }
  return out;
}

// Inverse of kBase64Alphabet; -1 marks a character outside it, including the padding sign '='.
int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Decodes exactly `size` bytes from unpadded base64; the text must be the one encoding
// of them (right length, unused low bits zero), so every digest has a single spelling.
bool Base64DecodeExact(std::string_view text, std::uint8_t* out, std::size_t size) {
  // The length check also bounds the writes below: 22 characters carry 132 bits, which is 16 bytes
  // and 4 spare bits, so out is never overrun.
  if (text.size() != (size * 4 + 2) / 3) return false;
  std::uint32_t bits = 0;
  int bitCount = 0;
  std::size_t written = 0;
  for (char c : text) {
    int v = Base64Value(c);
    if (v < 0) return false;
    bits = (bits << 6) | static_cast<std::uint32_t>(v);
    bitCount += 6;
    if (bitCount >= 8) {
      bitCount -= 8;
      out[written++] = static_cast<std::uint8_t>(bits >> bitCount);
      // Keeps just the bits not yet written, at most 6 of them, so the next shift cannot overflow
      // and the final test sees only the spare bits.
      bits &= (1u << bitCount) - 1;
    }
  }
  return written == size && bits == 0;
}

// Digits only, no sign, no leading zero, within the cap.
std::optional<std::uint32_t> ParseIterations(std::string_view text) {
  // Ten digits fit easily in 64 bits, so the sum below cannot wrap before it is compared with the
  // cap. Refusing a leading zero also rules out a count of 0.
  if (text.empty() || text.size() > 10 || text.front() == '0') return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value > kPasswordDigestMaxIterations) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

// Fills out with length bytes, or returns false. The limits are checked first because OpenSSL
// takes the sizes and the count as int, and a larger value would change in the casts.
bool Derive(std::string_view password, const std::uint8_t* salt, std::size_t saltSize,
            std::uint32_t iterations, std::uint8_t* out, std::size_t length) {
  if (iterations == 0 || iterations > static_cast<std::uint32_t>(INT_MAX) || length == 0 ||
      length > kMaxDerivedLength || password.size() > static_cast<std::size_t>(INT_MAX) ||
      saltSize > static_cast<std::size_t>(INT_MAX)) {
    return false;
  }
  // OpenSSL wants non-null pointers even for empty inputs.
  static const char kEmpty[1] = {0};
  const char* pass = password.empty() ? kEmpty : password.data();
  const unsigned char* saltBytes = saltSize == 0 ? reinterpret_cast<const unsigned char*>(kEmpty) : salt;
  return PKCS5_PBKDF2_HMAC(pass, static_cast<int>(password.size()), saltBytes,
                           static_cast<int>(saltSize), static_cast<int>(iterations), EVP_sha256(),
                           static_cast<int>(length), out) == 1;
}

}  // namespace

std::vector<std::uint8_t> Pbkdf2Sha256(std::string_view password, std::string_view salt,
                                       std::uint32_t iterations, std::size_t length) {
  // Checked ahead of the allocation, so an oversized request costs no memory.
  if (length == 0 || length > kMaxDerivedLength) return {};
  std::vector<std::uint8_t> out(length);
  if (!Derive(password, reinterpret_cast<const std::uint8_t*>(salt.data()), salt.size(), iterations,
              out.data(), out.size())) {
    return {};
  }
  return out;
}

std::string MakePasswordDigest(std::string_view password) {
  std::array<std::uint8_t, kPasswordDigestSaltBytes> salt{};
  // Without random bytes no digest is made; the empty result must be treated as a failure and not
  // stored.
  if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1) return {};
  std::array<std::uint8_t, kPasswordDigestHashBytes> hash{};
  if (!Derive(password, salt.data(), salt.size(), kPasswordDigestIterations, hash.data(),
              hash.size())) {
    return {};
  }
  std::string text(kPasswordDigestMarker);
  text += std::to_string(kPasswordDigestIterations);
  text += '$';
  text += Base64Encode(salt.data(), salt.size());
  text += '$';
  text += Base64Encode(hash.data(), hash.size());
  OPENSSL_cleanse(hash.data(), hash.size());
  return text;
}

bool VerifyPasswordDigest(std::string_view password, std::string_view stored) {
  if (!IsPasswordDigest(stored)) return false;
  // The marker ends with '$', so rest begins directly at the iteration count.
  std::string_view rest = stored.substr(kPasswordDigestMarker.size());

  std::size_t end = rest.find('$');
  if (end == std::string_view::npos) return false;
  std::optional<std::uint32_t> iterations = ParseIterations(rest.substr(0, end));
  if (!iterations) return false;
  rest.remove_prefix(end + 1);

  end = rest.find('$');
  if (end == std::string_view::npos) return false;
  std::array<std::uint8_t, kPasswordDigestSaltBytes> salt{};
  // A salt of another length is refused, so the stored text cannot choose its own salt size.
  if (!Base64DecodeExact(rest.substr(0, end), salt.data(), salt.size())) return false;
  rest.remove_prefix(end + 1);

  std::array<std::uint8_t, kPasswordDigestHashBytes> expected{};
  // The hash takes all the remaining text; a further '$' or a trailing newline makes the decoding
  // fail.
  if (!Base64DecodeExact(rest, expected.data(), expected.size())) return false;

  std::array<std::uint8_t, kPasswordDigestHashBytes> actual{};
  if (!Derive(password, salt.data(), salt.size(), *iterations, actual.data(), actual.size())) {
    return false;
  }
  // CRYPTO_memcmp takes the same time wherever the first difference lies, so timing does not show
  // how much of the hash matched.
  bool same = CRYPTO_memcmp(actual.data(), expected.data(), actual.size()) == 0;
  OPENSSL_cleanse(actual.data(), actual.size());
  return same;
}

bool IsPasswordDigest(std::string_view text) {
  // Clear-text fields of older files never start with the marker in practice; judging by
  // the marker alone also keeps a damaged digest from being compared as clear text.
  return text.substr(0, kPasswordDigestMarker.size()) == kPasswordDigestMarker;
}

void SecureWipe(void* data, std::size_t size) {
  if (data != nullptr && size != 0) OPENSSL_cleanse(data, size);
}

void SecureWipe(std::string& text) {
  // Earlier, longer contents may linger past the current size.
  text.resize(text.capacity());
  // Growing to the capacity does not reallocate, so this overwrites the very buffer that held the
  // text; clear() alone would only reset the length.
  SecureWipe(text.data(), text.size());
  text.clear();
}

}  // namespace plat
