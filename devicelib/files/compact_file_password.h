// The password fields of the compact data file: 32 bytes each, holding a salted one-way
// digest of the password, never the password itself.
//
// Stored form written by this library (one layout, defined here only):
//   byte  0       kCompactDigestMarker (0x01): the field holds a digest. A typed password
//                 never starts with a control character, so no older text field does.
//   byte  1       scheme; kCompactDigestScheme1 = PBKDF2-HMAC-SHA256 with
//                 kCompactDigestIterations iterations
//   bytes 2-13    salt, 12 random bytes
//   bytes 14-31   the first 18 bytes of the derived key
// A field of 32 zero bytes holds no password.
// Older files hold the password's characters, zero-padded (32 characters fill the field
// without a NUL); such a field is compared as text, case-sensitive.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

inline constexpr size_t kCompactPasswordFieldSize = 32;
using CompactPasswordField = std::array<uint8_t, kCompactPasswordFieldSize>;

inline constexpr uint8_t kCompactDigestMarker = 0x01;
inline constexpr uint8_t kCompactDigestScheme1 = 0x01;
inline constexpr uint32_t kCompactDigestIterations = 100000;
inline constexpr size_t kCompactDigestSaltOffset = 2;
inline constexpr size_t kCompactDigestSaltBytes = 12;
inline constexpr size_t kCompactDigestHashOffset = 14;
inline constexpr size_t kCompactDigestHashBytes = 18;
static_assert(kCompactDigestHashOffset + kCompactDigestHashBytes == kCompactPasswordFieldSize);

// The stored form of password with a fresh random salt. An empty password gives the
// all-zero field. False (field zeroed) when no random salt or no digest could be had.
bool MakeCompactPasswordField(std::string_view password, CompactPasswordField& field);

// True when the field holds a digest rather than older text: it starts with the marker.
// A digest of an unknown scheme is still a digest (it matches nothing).
bool IsCompactPasswordDigest(const CompactPasswordField& field);

// True when password opens the field: a digest by recomputing it, a text field by equal
// length and equal characters. An empty field or an empty password never match.
bool MatchCompactPasswordField(const CompactPasswordField& field, std::string_view password);
