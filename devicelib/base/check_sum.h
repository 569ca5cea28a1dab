// The checksum object: one of ten checksums over a byte sequence, with a result of
// 0, 1, 2 or 4 bytes that is appended behind the data it covers and verified by
// recomputing it. Device frames, memory-image streams, scrambled memory files, data
// files and user-database files all use it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "devicelib/base/lib_object.h"

class CMemBlock;

// Kinds of checksum.
enum : int {
  kCheckSumNone = 0,
  kCheckSumXor8 = 1,       // XOR of all bytes
  kCheckSumSum8 = 2,       // sum modulo 256
  kCheckSumSum16 = 3,      // sum modulo 65536, least significant byte first
  kCheckSumSum32 = 4,      // sum modulo 2^32, least significant byte first
  kCheckSumFletcher = 5,   // Fletcher-16 (modulo 255) check bytes
  kCheckSumCrc16Kermit = 6,  // CRC-16/KERMIT, most significant byte first
  kCheckSumCrc16X25 = 7,   // CRC-16/X-25, least significant byte first
  kCheckSumCrc32 = 8,      // CRC-32 (ISO-HDLC), least significant byte first
  kCheckSumCrc32C = 9,     // reflected CRC-32 with kSystemCrc32Polynomial
};

// The polynomial of kind 9 (Castagnoli, CRC-32C), in normal (unreflected) form. Every
// file the system writes with kind 9 depends on it: never change it.
inline constexpr uint32_t kSystemCrc32Polynomial = 0x1EDC6F41u;

class CCheckSum : public CLibObject {
 public:
  // The parameter set of one CRC kind.
  struct CrcParams {
    int width;           // 16 or 32 bits
    bool reflectInput;   // each input byte's bits reversed before use
    bool reflectOutput;  // the register's bits reversed before the final XOR
    bool msbFirst;       // result bytes most significant first (else least)
    uint32_t polynomial;
    uint32_t initial;
    uint32_t finalXor;
  };

  // Other kind numbers are accepted; they have size 0 and compute nothing.
  explicit CCheckSum(int kind);
  ~CCheckSum() override;

  // The result size of a kind: 0, 1, 2 or 4 bytes.
  static uint16_t SizeOfKind(int kind);
  // The CRC parameter set of kinds 6 to 9; null for every other kind.
  static const CrcParams* GetCrcParams(int kind);
  // The result of a kind over length bytes (none: the kind's result over nothing) as a
  // number: its bytes read least significant first, as GetValue reads them.
  static uint32_t ValueOf(int kind, const void* data, size_t length);

  int GetKind() const { return kind_; }
  // The current result size; 0 after a Compute over nothing.
  uint16_t GetSize() const { return size_; }

  // Restores the result size and loads the kind's initial value. The constructor
  // does this too, so a new object is ready to be fed.
  void Reset();
  // Feeds bytes into the running value. Kind 0 only sets the size to 0. Returns 0
  // for an unknown kind or for missing data with a nonzero length, else 1.
  int Update(const void* data, size_t length);
  // Refreshes the size and writes that many result bytes of the running value to
  // output (the running value itself is kept, so more data may follow).
  void GetResult(uint8_t* output);
  // Reset, Update, and the result into the object's own value (read it with
  // GetValue). No data or length 0: size 0 and 0; else 1.
  int Compute(const void* data, size_t length);
  // The value field read as a little-endian 32-bit number: after Compute, the result
  // (shorter results zero-extended).
  uint32_t GetValue() const;

  // 1 when the last result-size bytes of the buffer are the checksum of the bytes
  // before them. A buffer not longer than the result fails.
  int Verify(const void* buffer, size_t length);
  int Verify(const CMemBlock& block);
  // Computes over length bytes and writes the result right behind them (the caller
  // provides the room). Returns the number of bytes written (0 for length 0).
  size_t Append(void* buffer, size_t length);
  // Computes over the block's data and appends the result to it. 0 when memory runs
  // out (the block is unchanged).
  int AppendToBlock(CMemBlock& block);

 private:
  void LoadFinalResult(uint8_t* output) const;

  uint16_t size_ = 0;
  uint8_t value_[8] = {};  // running value, least significant byte first
  int kind_ = 0;
};

// The checksum of device frames; the kind comes from the device's product type.
class CPacketCheckSum : public CCheckSum {
 public:
  explicit CPacketCheckSum(int kind) : CCheckSum(kind) {}
};
