/*
 * Turns a password into the bytes kept in a fixed-width field and checks a typed password against
 * such a field. Making a field draws a fresh salt from the kernel and derives a hash from it and
 * the password; matching takes the salt back out of the field and repeats that derivation, so both
 * must use the same offsets, iteration count and hash width. The first byte selects between this
 * path and a plain text comparison.
 */
#include "devicelib/files/compact_file_password.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/digest.h"

namespace {

bool RandomBytes(uint8_t* out, size_t n) {
  while (n > 0) {
    // getrandom may deliver fewer bytes than asked, so the loop advances by what it got until n is
    // zero.
    const ssize_t got = ::getrandom(out, n, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

// Compares without an early exit, so the time does not tell how many bytes matched.
bool SameBytes(const uint8_t* a, const uint8_t* b, size_t n) {
  uint8_t diff = 0;
  for (size_t i = 0; i < n; ++i) diff = static_cast<uint8_t>(diff | (a[i] ^ b[i]));
  return diff == 0;
}

std::vector<uint8_t> Derive(std::string_view password, const uint8_t* salt, size_t hashBytes) {
  return plat::Pbkdf2Sha256(
      password, std::string_view(reinterpret_cast<const char*>(salt), kCompactDigestSaltBytes),
      kCompactDigestIterations, hashBytes);
}

}  // namespace

bool MakePasswordField(std::string_view password, std::span<uint8_t> field) {
  std::fill(field.begin(), field.end(), uint8_t{0});
  if (password.empty()) return true;
  if (field.size() < kPasswordDigestMinFieldSize) return false;
  const size_t hashBytes = field.size() - kCompactDigestHashOffset;
  field[0] = kCompactDigestMarker;
  field[1] = kCompactDigestScheme1;
  uint8_t* salt = field.data() + kCompactDigestSaltOffset;
  if (!RandomBytes(salt, kCompactDigestSaltBytes)) {
    std::fill(field.begin(), field.end(), uint8_t{0});
    return false;
  }
  std::vector<uint8_t> hash = Derive(password, salt, hashBytes);
  // The copy below relies on this length: a longer hash would run past the field.
  if (hash.size() != hashBytes) {
    std::fill(field.begin(), field.end(), uint8_t{0});
    return false;
  }
  std::memcpy(field.data() + kCompactDigestHashOffset, hash.data(), hash.size());
  plat::SecureWipe(hash.data(), hash.size());
  return true;
}

bool IsPasswordDigest(std::span<const uint8_t> field) {
  return !field.empty() && field[0] == kCompactDigestMarker;
}

bool MatchPasswordField(std::span<const uint8_t> field, std::string_view password) {
  if (password.empty()) return false;
  if (IsPasswordDigest(field)) {
    // The size test comes first, keeping field[1] and the salt in bounds and the subtraction below
    // from wrapping.
    if (field.size() < kPasswordDigestMinFieldSize || field[1] != kCompactDigestScheme1) {
      return false;
    }
    const size_t hashBytes = field.size() - kCompactDigestHashOffset;
    std::vector<uint8_t> hash =
        Derive(password, field.data() + kCompactDigestSaltOffset, hashBytes);
    const bool same = hash.size() == hashBytes &&
                      SameBytes(hash.data(), field.data() + kCompactDigestHashOffset, hashBytes);
    plat::SecureWipe(hash.data(), hash.size());
    return same;
  }
  // With no NUL, end is the field's end and length its full width; a leading zero gives length 0,
  // which matches nothing.
  const auto end = std::find(field.begin(), field.end(), uint8_t{0});
  const size_t length = static_cast<size_t>(end - field.begin());
  if (length == 0 || length != password.size()) return false;
  return SameBytes(field.data(), reinterpret_cast<const uint8_t*>(password.data()), length);
}
