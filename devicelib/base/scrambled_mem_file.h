// A memory file whose bytes pass through the stream scrambler (when scrambling is on)
// and a running checksum. The checksum always covers the stored (scrambled) form, so
// a writer can append the checksum of everything it wrote and a reader can test it.
// The scrambler runs in plain XOR mode keyed with the built-in key, so any byte can
// be read or rewritten after a seek.
#pragma once

#include <cstddef>
#include <cstdint>

#include "devicelib/base/check_sum.h"
#include "devicelib/base/mem_file.h"
#include "devicelib/base/stream_scrambler.h"

class CScrambledMemFile : public CMemFile {
 public:
  explicit CScrambledMemFile(size_t growBytes = kDefaultGrowBytes);
  CScrambledMemFile(uint8_t* buffer, size_t size, size_t growBytes = 0);
  ~CScrambledMemFile() override;

  // Off after construction.
  void SetScrambling(bool on) { scrambling_ = on ? 1 : 0; }
  bool IsScrambling() const { return scrambling_ != 0; }

  // The running checksum (kind 9) over every byte read or written in stored form.
  CCheckSum& GetCheckSum() { return checkSum_; }

  // Reads up to count stored bytes, adds them to the checksum and unscrambles them.
  size_t Read(void* buffer, size_t count) override;
  // Scrambles a copy of the bytes, writes it and adds it to the checksum. False, with
  // nothing written and the checksum unchanged, when the file cannot take them.
  bool Write(const void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, SeekFrom from) override;
  void SeekToBegin() override;
  uint64_t SeekToEnd() override;

 private:
  int32_t scrambling_ = 0;
  CCheckSum checkSum_{kCheckSumCrc32C};
  CStreamScrambler scrambler_;
};
