// Password digests: salted PBKDF2-HMAC-SHA256, so that no file the system writes holds
// a password or anything from which it can be read back.
//
// The stored form is printable text that names its own scheme, iteration count and salt:
//   $pbkdf2-sha256$<iterations>$<salt>$<hash>
// with salt (16 bytes) and hash (32 bytes) in standard base64 without padding. With the
// default iteration count the text is always kPasswordDigestLength characters long.
// Passwords are bytes here: a caller holding UTF-16 text converts it to UTF-8 first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

inline constexpr std::uint32_t kPasswordDigestIterations = 100000;
// Digests asking for more work than this are refused rather than computed, so that a
// tampered file cannot stall a logon.
inline constexpr std::uint32_t kPasswordDigestMaxIterations = 1000000;
inline constexpr std::size_t kPasswordDigestSaltBytes = 16;
inline constexpr std::size_t kPasswordDigestHashBytes = 32;
// "$pbkdf2-sha256$" + "100000" + "$" + 22 + "$" + 43.
inline constexpr std::size_t kPasswordDigestLength = 88;
// Every stored digest starts with this; a field without it is older clear text.
inline constexpr std::string_view kPasswordDigestMarker = "$pbkdf2-sha256$";

// PBKDF2-HMAC-SHA256 of `password` with `salt`. Empty when iterations is 0, length is 0
// or above 1024, or the library fails.
std::vector<std::uint8_t> Pbkdf2Sha256(std::string_view password, std::string_view salt,
                                       std::uint32_t iterations, std::size_t length);

// A fresh digest of `password` with a random salt; empty only when no random bytes
// could be had.
std::string MakePasswordDigest(std::string_view password);

// True when `stored` is a well-formed digest of `password`. Malformed text, an
// iteration count of 0 or above kPasswordDigestMaxIterations give false.
bool VerifyPasswordDigest(std::string_view password, std::string_view stored);

// True when a stored password field holds a digest rather than older clear text: it
// starts with kPasswordDigestMarker (a damaged digest is still a digest, and fails to
// verify rather than being compared as text).
bool IsPasswordDigest(std::string_view text);

// Overwrites memory in a way the compiler may not remove (for typed passwords).
void SecureWipe(void* data, std::size_t size);
// Wipes the string's characters and leaves it empty.
void SecureWipe(std::string& text);

}  // namespace plat
