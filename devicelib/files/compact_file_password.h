// The password fields of the library's own data files: a fixed-width field holding a
// salted one-way digest of the password, never the password itself. The compact data
// file has 32-byte fields; the template data file one of 28 bytes. Both use the same
// layout, the derived key taking whatever the field leaves after the salt.
//
// Stored form written by this library (one layout, defined here only):
//   byte  0       kCompactDigestMarker (0x01): the field holds a digest. A typed password
//                 never starts with a control character, so no older text field does.
//   byte  1       scheme; kCompactDigestScheme1 = PBKDF2-HMAC-SHA256 with
//                 kCompactDigestIterations iterations
//   bytes 2-13    salt, 12 random bytes
//   bytes 14-end  the first (field size - 14) bytes of the derived key: 18 in a 32-byte
//                 field, 14 in a 28-byte field
// A field of all zero bytes holds no password.
// Older files hold the password's characters, zero-padded (a password as long as the
// field fills it without a NUL); such a field is compared as text, case-sensitive.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

inline constexpr size_t kCompactPasswordFieldSize = 32;
using CompactPasswordField = std::array<uint8_t, kCompactPasswordFieldSize>;

inline constexpr uint8_t kCompactDigestMarker = 0x01;
inline constexpr uint8_t kCompactDigestScheme1 = 0x01;
inline constexpr uint32_t kCompactDigestIterations = 100000;
inline constexpr size_t kCompactDigestSaltOffset = 2;
inline constexpr size_t kCompactDigestSaltBytes = 12;
inline constexpr size_t kCompactDigestHashOffset = 14;
inline constexpr size_t kCompactDigestHashBytes = 18;  // in a 32-byte field
static_assert(kCompactDigestHashOffset + kCompactDigestHashBytes == kCompactPasswordFieldSize);

// The narrowest field that takes a digest: at least 14 bytes (112 bits) of derived key.
inline constexpr size_t kPasswordDigestMinFieldSize = kCompactDigestHashOffset + 14;

// ---- fields of any width ----

// The stored form of password with a fresh random salt, filling the whole field. An empty
// password gives the all-zero field. False (field zeroed) when the field is narrower than
// kPasswordDigestMinFieldSize or no random salt or digest could be had.
bool MakePasswordField(std::string_view password, std::span<uint8_t> field);

// True when the field holds a digest rather than older text: it starts with the marker.
// A digest of an unknown scheme is still a digest (it matches nothing).
bool IsPasswordDigest(std::span<const uint8_t> field);

// True when password opens the field: a digest by recomputing it over the field's own
// width, a text field by equal length and equal characters. An empty field or an empty
// password never match.
bool MatchPasswordField(std::span<const uint8_t> field, std::string_view password);

// ---- the compact file's 32-byte fields ----

inline bool MakeCompactPasswordField(std::string_view password, CompactPasswordField& field) {
  return MakePasswordField(password, field);
}
inline bool IsCompactPasswordDigest(const CompactPasswordField& field) {
  return IsPasswordDigest(field);
}
inline bool MatchCompactPasswordField(const CompactPasswordField& field,
                                      std::string_view password) {
  return MatchPasswordField(field, password);
}
