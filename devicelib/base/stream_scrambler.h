// The stream scrambler that hides the contents of the small files and registry values
// the system keeps for itself. Every byte is XORed with a key byte made of three cyclic
// key streams of 23, 24 and 25 bytes (together they repeat after 13,800 bytes),
// expanded from a key text; in feedback mode each byte is also chained with the
// previous scrambled byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "devicelib/base/lib_object.h"

// Bytes of an expanded key.
inline constexpr size_t kExpandedScramblerKeySize = 72;

// Expands a key of keyLength bytes into kExpandedScramblerKeySize bytes. False (out
// untouched) for an empty or missing key.
bool ExpandScramblerKey(const uint8_t* key, size_t keyLength,
                        uint8_t (&out)[kExpandedScramblerKeySize]);

// One cyclic stream of key bytes.
class CKeyStream {
 public:
  bool HasKey() const { return !bytes_.empty(); }
  int32_t Length() const { return static_cast<int32_t>(bytes_.size()); }
  int32_t Position() const { return position_; }

  // Takes the bytes and starts at position 0; false (nothing changed) when the stream
  // already holds key bytes, when there are none to take, or when memory runs out.
  bool SetKey(const uint8_t* bytes, size_t count);
  // The byte at the position; the position then advances, wrapping at the length.
  // Only for a keyed stream.
  uint8_t Next();
  // Position = position modulo the length.
  void Seek(uint64_t position);
  void Reset() { position_ = 0; }

 private:
  std::vector<uint8_t> bytes_;
  int32_t position_ = 0;
};

class CStreamScrambler : public CLibObject {
 public:
  static constexpr int kScramble = 0;    // direction: scramble
  static constexpr int kUnscramble = 1;  // direction: any nonzero value unscrambles
  static constexpr int kPlain = 0;       // mode: plain XOR (any value but kFeedback)
  static constexpr int kFeedback = 1;    // mode: chained with the previous byte

  static constexpr int kStreamCount = 3;

  // Keys the scrambler when keyText (zero-terminated) is not empty.
  CStreamScrambler(const char* keyText, int direction, int mode);
  ~CStreamScrambler() override;

  // Expands the key text (up to its terminating zero) and deals the 72 bytes in order
  // to the three streams. 1 when every stream took its bytes. A scrambler that is
  // already keyed keeps its key (0). An empty or missing text gives 0.
  int SetKey(const char* keyText);
  bool IsKeyed() const;

  // Scrambles or unscrambles length bytes in place. 0 (the bytes untouched) when the
  // scrambler has no key.
  int Process(uint8_t* buffer, size_t length);
  // Every stream's position = position modulo its length.
  void Seek(uint64_t position);
  // Every stream back to position 0; the previous bytes of feedback mode stay.
  void Reset();

  void SetDirection(int direction) { direction_ = direction; }
  int GetDirection() const { return direction_; }
  void SetMode(int mode) { mode_ = mode; }
  int GetMode() const { return mode_; }

 private:
  uint8_t NextKeyByte();

  CKeyStream streams_[kStreamCount];
  int32_t direction_ = kScramble;
  int32_t mode_ = kPlain;
  uint8_t previousIn_ = 0;   // unscrambling: the previous input byte
  uint8_t previousOut_ = 0;  // scrambling: the previous scrambled byte
};
