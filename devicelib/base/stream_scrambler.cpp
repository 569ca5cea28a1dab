/*
 * Turns a key text into 72 key bytes, deals them to three streams of different lengths and XORs
 * data with one byte drawn from each. Stream positions carry over between Process calls, so data
 * handled in pieces comes out the same as in one go. Keying comes first, since Process refuses to
 * work until all three streams hold bytes.
 */
#include "devicelib/base/stream_scrambler.h"

#include <cstring>
#include <new>

bool ExpandScramblerKey(const uint8_t* key, size_t keyLength,
                        uint8_t (&out)[kExpandedScramblerKeySize]) {
  if (key == nullptr || keyLength == 0) return false;
  uint8_t s = 0;
  for (size_t i = 0; i < kExpandedScramblerKeySize; ++i) {
    const uint8_t c = key[i % keyLength];
    // The index enters the sum, so a repeated key byte still gives varying output: the one-letter
    // key "A" (65) gives s = 65 * 17 mod 256 = 81 and the byte 210, then s = 179 and the byte 180.
    s = static_cast<uint8_t>(s + static_cast<uint8_t>(c + i) * 17);
    out[i] = static_cast<uint8_t>(c * s + key[(i + 1) % keyLength]);
  }
  return true;
}

bool CKeyStream::SetKey(const uint8_t* bytes, size_t count) {
  if (HasKey() || bytes == nullptr || count == 0) return false;
  try {
    bytes_.assign(bytes, bytes + count);
  } catch (const std::bad_alloc&) {
    return false;
  }
  position_ = 0;
  return true;
}

uint8_t CKeyStream::Next() {
  const uint8_t b = bytes_[static_cast<size_t>(position_)];
  if (++position_ >= Length()) position_ = 0;
  return b;
}

void CKeyStream::Seek(uint64_t position) {
  // An unkeyed stream has length 0, which the modulo could not take.
  if (HasKey()) position_ = static_cast<int32_t>(position % bytes_.size());
}

CStreamScrambler::CStreamScrambler(const char* keyText, int direction, int mode)
    : direction_(direction), mode_(mode) {
  if (keyText != nullptr && keyText[0] != '\0') SetKey(keyText);
}

CStreamScrambler::~CStreamScrambler() = default;

int CStreamScrambler::SetKey(const char* keyText) {
  if (keyText == nullptr || keyText[0] == '\0') return 0;
  uint8_t expanded[kExpandedScramblerKeySize];
  ExpandScramblerKey(reinterpret_cast<const uint8_t*>(keyText), std::strlen(keyText), expanded);

  // Stream i gets the next (72 - 3) / 3 + i bytes: 23, 24 and 25.
  constexpr size_t kBase = (kExpandedScramblerKeySize - (1 + 2)) / kStreamCount;
  static_assert(kBase * kStreamCount + (0 + 1 + 2) == kExpandedScramblerKeySize);
  int all = 1;
  size_t offset = 0;
  for (int i = 0; i < kStreamCount; ++i) {
    const size_t length = kBase + static_cast<size_t>(i);
    if (!streams_[i].SetKey(expanded + offset, length)) all = 0;
    offset += length;
  }
  return all;
}

bool CStreamScrambler::IsKeyed() const {
  for (const CKeyStream& s : streams_) {
    if (!s.HasKey()) return false;
  }
  return true;
}

uint8_t CStreamScrambler::NextKeyByte() {
  uint8_t k = 0;
  for (CKeyStream& s : streams_) k ^= s.Next();
  return k;
}

int CStreamScrambler::Process(uint8_t* buffer, size_t length) {
  if (!IsKeyed()) return 0;
  // With a key set, zero length succeeds even for a null buffer.
  if (length == 0) return 1;
  if (buffer == nullptr) return 0;
  const bool feedback = mode_ == kFeedback;
  for (size_t i = 0; i < length; ++i) {
    // Saved before the in-place write, because unscrambling in feedback mode chains on the
    // scrambled input.
    const uint8_t b = buffer[i];
    const uint8_t k = NextKeyByte();
    if (direction_ == kScramble) {
      const uint8_t out = static_cast<uint8_t>(b ^ k ^ (feedback ? previousOut_ : 0));
      if (feedback) previousOut_ = out;
      buffer[i] = out;
    } else {
      buffer[i] = static_cast<uint8_t>(b ^ k ^ (feedback ? previousIn_ : 0));
      if (feedback) previousIn_ = b;
    }
  }
  return 1;
}

void CStreamScrambler::Seek(uint64_t position) {
  // Position 100 becomes 8, 4 and 0 in the streams of 23, 24 and 25 bytes; the previous bytes of
  // feedback mode are left alone.
  for (CKeyStream& s : streams_) s.Seek(position);
}

void CStreamScrambler::Reset() {
  for (CKeyStream& s : streams_) s.Reset();
}
