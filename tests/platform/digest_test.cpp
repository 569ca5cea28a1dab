#include "platform/digest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

std::string Hex(const std::vector<std::uint8_t>& bytes, const char* digits = "0123456789abcdef") {
  std::string out;
  for (std::uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// Our own small encoder, so that the search below does not lean on the one under test.
std::string Base64(std::string_view bytes) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::uint32_t bits = 0;
  int count = 0;
  for (unsigned char c : bytes) {
    bits = (bits << 8) | c;
    count += 8;
    while (count >= 6) {
      count -= 6;
      out += kAlphabet[(bits >> count) & 63];
    }
  }
  if (count > 0) out += kAlphabet[(bits << (6 - count)) & 63];
  return out;
}

TEST(Pbkdf2Sha256, PublishedVectors) {
  struct Case {
    const char* password;
    const char* salt;
    std::uint32_t iterations;
    std::size_t length;
    const char* hex;
  };
  const Case cases[] = {
      // RFC 7914, section 11.
      {"passwd", "salt", 1, 64,
       "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
       "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"},
      {"Password", "NaCl", 80000, 64,
       "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
       "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d"},
      {"password", "salt", 1, 32, "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b"},
      {"password", "salt", 2, 32, "ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43"},
      {"password", "salt", 4096, 32, "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Hex(plat::Pbkdf2Sha256(c.password, c.salt, c.iterations, c.length)), c.hex)
        << c.password << " / " << c.salt << " / " << c.iterations;
  }
}

TEST(Pbkdf2Sha256, RefusesUnusableArguments) {
  EXPECT_TRUE(plat::Pbkdf2Sha256("password", "salt", 0, 32).empty());
  EXPECT_TRUE(plat::Pbkdf2Sha256("password", "salt", 1, 0).empty());
  EXPECT_TRUE(plat::Pbkdf2Sha256("password", "salt", 1, 1025).empty());
  EXPECT_EQ(plat::Pbkdf2Sha256("password", "salt", 1, 1024).size(), 1024u);
  // Empty inputs are legal.
  EXPECT_EQ(plat::Pbkdf2Sha256("", "", 1, 32).size(), 32u);
}

TEST(PasswordDigest, StoredFormNeverRevealsThePassword) {
  for (std::string_view password : {"Tr0ub4dor&3-correct-horse", "lowercase-only-secret",
                                    "0123456789012345678901234567890"}) {
    const std::string digest = plat::MakePasswordDigest(password);
    ASSERT_EQ(digest.size(), plat::kPasswordDigestLength) << digest;
    EXPECT_EQ(digest.rfind(plat::kPasswordDigestMarker, 0), 0u) << digest;
    EXPECT_TRUE(plat::IsPasswordDigest(digest));

    std::vector<std::uint8_t> bytes(password.begin(), password.end());
    std::vector<std::string> forms = {std::string(password), Hex(bytes),
                                      Hex(bytes, "0123456789ABCDEF")};
    // Base64 of the password in each of the three byte alignments, less the edge
    // characters that depend on the neighbouring bytes.
    for (std::size_t shift : {0, 1, 2}) {
      const std::size_t mixedLead[] = {0, 2, 3};
      std::string encoded = Base64(std::string(shift, 'x') + std::string(password));
      forms.push_back(encoded.substr(mixedLead[shift], encoded.size() - mixedLead[shift] - 2));
    }
    for (const std::string& form : forms) {
      EXPECT_EQ(digest.find(form), std::string::npos) << form << " in " << digest;
    }
  }
}

TEST(PasswordDigest, SaltMakesEveryDigestDifferent) {
  const std::string first = plat::MakePasswordDigest("same password");
  const std::string second = plat::MakePasswordDigest("same password");
  EXPECT_NE(first, second);
  // The salt field differs, not only the hash.
  const std::size_t saltStart =
      plat::kPasswordDigestMarker.size() + std::to_string(plat::kPasswordDigestIterations).size() + 1;
  EXPECT_NE(first.substr(saltStart, 22), second.substr(saltStart, 22));
  EXPECT_TRUE(plat::VerifyPasswordDigest("same password", first));
  EXPECT_TRUE(plat::VerifyPasswordDigest("same password", second));
}

TEST(PasswordDigest, VerifiesOnlyTheRightPassword) {
  using namespace std::string_literals;
  const std::string password = "Secret-42";
  const std::string digest = plat::MakePasswordDigest(password);
  EXPECT_TRUE(plat::VerifyPasswordDigest(password, digest));
  for (const std::string& wrong : {"secret-42"s, "Secret-4"s, "Secret-42 "s, ""s,
                                   "Secret-43"s, digest}) {
    EXPECT_FALSE(plat::VerifyPasswordDigest(wrong, digest)) << wrong;
  }

  const std::string empty = plat::MakePasswordDigest("");
  EXPECT_TRUE(plat::VerifyPasswordDigest("", empty));
  EXPECT_FALSE(plat::VerifyPasswordDigest(" ", empty));
}

// Stored texts written by an independent tool: the iteration count and salt come from the
// text, and the whole base64 alphabet and non-ASCII passwords are read correctly.
TEST(PasswordDigest, VerifiesDigestsWrittenElsewhere) {
  EXPECT_TRUE(plat::VerifyPasswordDigest(
      "correct horse",
      "$pbkdf2-sha256$1000$AAECAwQFBgcICQoLDA0ODw$yRTMTwbMbo9G0VfjobWqerzuuxe7BETNTErBbKKumGQ"));
  const std::string alphabet =
      "$pbkdf2-sha256$1$+/+/+/+/+/+/+/+/+/+//g$MUOubgeStU8PuMeIJBMYc21iNQOoD3YXOB3iJdxp/no";
  EXPECT_TRUE(plat::VerifyPasswordDigest("P\xC3\xA4ssw\xC3\xB6rd", alphabet));
  // The same letters composed differently are other bytes.
  EXPECT_FALSE(plat::VerifyPasswordDigest("P\xC3\xA4sswo\xCC\x88rd", alphabet));
}

TEST(PasswordDigest, MalformedStoredTextsNeverVerify) {
  using namespace std::string_literals;
  const std::string head = "$pbkdf2-sha256$";
  const std::string salt = "AAECAwQFBgcICQoLDA0ODw";
  const std::string hash = "yRTMTwbMbo9G0VfjobWqerzuuxe7BETNTErBbKKumGQ";
  const std::string good = head + "1000$" + salt + "$" + hash;
  ASSERT_TRUE(plat::VerifyPasswordDigest("correct horse", good));

  // One of the cases below is a true digest with one iteration more than the cap.
  static_assert(plat::kPasswordDigestMaxIterations < 1000001);
  struct Case {
    std::string text;
    bool looksLikeDigest;
  };
  const Case cases[] = {
      {"", false},
      {"correct horse", false},
      {"$pbkdf2-sha1$1000$" + salt + "$" + hash, false},
      {"$PBKDF2-SHA256$1000$" + salt + "$" + hash, false},
      {" " + good, false},
      {head, true},
      {head + "1000", true},
      {head + "1000$" + salt, true},
      {head + "1000$" + salt + "$", true},
      // Iteration counts: none, zero, signs, leading zero, junk, over the cap, and values
      // that wrap around to 1000 in 32 or 64 bits.
      {head + "$" + salt + "$" + hash, true},
      {head + "0$" + salt + "$" + hash, true},
      {head + "01000$" + salt + "$" + hash, true},
      {head + "+1000$" + salt + "$" + hash, true},
      {head + "-1000$" + salt + "$" + hash, true},
      {head + " 1000$" + salt + "$" + hash, true},
      {head + "1e3$" + salt + "$" + hash, true},
      // A true digest, but with more work than we agree to do.
      {head + "1000001$" + salt + "$Uw/8oDNRtx8omFrUxV6QeMMvtz4QjJFO42MeGuqO50w", true},
      {head + "4294968296$" + salt + "$" + hash, true},
      {head + "18446744073709552616$" + salt + "$" + hash, true},
      // Salt: padded, short, long, foreign characters, unused bits set, empty.
      {head + "1000$" + salt + "==$" + hash, true},
      {head + "1000$" + salt.substr(1) + "$" + hash, true},
      {head + "1000$" + salt + "A$" + hash, true},
      {head + "1000$AAECAwQFBgcICQoLDA0OD!$" + hash, true},
      {head + "1000$AAECAwQFBgcICQoLDA0ODx$" + hash, true},
      {head + "1000$$" + hash, true},
      // Hash: cut, lengthened, padded, unused bits set, trailing bytes, a further field.
      {head + "1000$" + salt + "$" + hash.substr(0, hash.size() - 1), true},
      {head + "1000$" + salt + "$" + hash + "A", true},
      {head + "1000$" + salt + "$" + hash + "=", true},
      {head + "1000$" + salt + "$" + hash.substr(0, hash.size() - 1) + "R", true},
      {good + "\n", true},
      {good + "\0"s, true},
      {good + "$", true},
      {good + "$extra", true},
      // An altered hash of the right shape.
      {head + "1000$" + salt + "$" + "z" + hash.substr(1), true},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(plat::VerifyPasswordDigest("correct horse", c.text)) << c.text;
    EXPECT_EQ(plat::IsPasswordDigest(c.text), c.looksLikeDigest) << c.text;
  }
}

TEST(SecureWipe, ClearsTypedPasswords) {
  char typed[] = "hunter2";
  plat::SecureWipe(typed, sizeof typed);
  EXPECT_EQ(std::string(typed, sizeof typed), std::string(sizeof typed, '\0'));

  std::string text = "a typed password";
  plat::SecureWipe(text);
  EXPECT_TRUE(text.empty());
  plat::SecureWipe(nullptr, 0);  // nothing to do, no fault
}

}  // namespace
