// The compact data file: the system's own read-write format for downloaded devices
// (file type code 0x100001; 0x000001 names the same format).
//
// Layout (little-endian, absolute offsets) of revisions 2 and 3:
//   0    64  header text kCompactHeaderText, zero-padded
//   64    2  stream mode 0, then 14 zero parameter bytes
//   80  170  header record: revision (u32), creator and last-writer versions (4 x u32
//            each), 3 zero bytes, password flags (119), password fields A (120, level 2),
//            B (152, level 1) and C (184), 4 bytes once the old check (216), creation
//            zone offset i32 (220, minutes to add to UTC), zone state u16 (224), creation
//            time in UTC as six u16 (226), reserved u32 (238), item-block offset u32
//            (242; up to 253 means none) and the CRC-32C of bytes 80..245 (246)
//   250   4  number of log cycles, then the log cycles
//   then the item block: u32 0, u32 length L, L bytes of data (items, then the CRC-32C of
//   the items).
// Revisions 0 and 1 end their header record at 220 with a 32-bit byte sum of 80..215 at
// 216; revision 1 keeps its log-cycle count at 220, revision 0 has one cycle at 220 and
// no count. Log cycles: u32 length (the whole cycle), u32 product type, the device image,
// and the running checksum (kind 4 up to revision 2, CRC-32C in revision 3) of product
// type and image.
//
// Items: i32 bias, u16 zone state, six u16 UTC time, signer text NUL, meaning text NUL,
// one zero byte. Every item and text is bounded by the block; a block that is not whole
// is reported, never read past.
//
// Every change goes to the working copy of the stream and reaches the file only with
// Close(); a failed operation leaves the file as it was once the object is dropped.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "devicelib/files/compact_file_password.h"
#include "devicelib/files/compact_file_sections.h"
#include "devicelib/stream/data_file.h"

inline constexpr uint32_t kCompactRevisionCurrent = 3;

// Offsets of the layout above.
inline constexpr uint64_t kCompactStreamModeOffset = 64;
inline constexpr uint64_t kCompactRecordOffset = 80;
inline constexpr size_t kCompactRecordSize = 170;     // revisions 2 and 3
inline constexpr size_t kCompactOldRecordSize = 140;  // revisions 0 and 1
inline constexpr uint64_t kCompactCreatorVersionOffset = 84;
inline constexpr uint64_t kCompactWriterVersionOffset = 100;
inline constexpr uint64_t kCompactPasswordFlagsOffset = 119;
inline constexpr uint64_t kCompactFieldAOffset = 120;
inline constexpr uint64_t kCompactFieldBOffset = 152;
inline constexpr uint64_t kCompactFieldCOffset = 184;
inline constexpr uint64_t kCompactOldCheckOffset = 216;
inline constexpr uint64_t kCompactCreationOffset = 220;
inline constexpr size_t kCompactCreationSize = 18;
inline constexpr uint64_t kCompactReservedOffset = 238;
inline constexpr uint64_t kCompactItemBlockField = 242;
inline constexpr uint64_t kCompactCheckOffset = 246;
inline constexpr uint64_t kCompactCountOffset = 250;
inline constexpr uint64_t kCompactFirstCycle = 254;
inline constexpr uint64_t kCompactOldCountOffset = 220;
inline constexpr uint64_t kCompactRev0FirstCycle = 220;
inline constexpr uint64_t kCompactRev1FirstCycle = 224;
// Item-block offsets up to this value mean "no item block".
inline constexpr uint32_t kCompactNoItemBlockMax = 253;

// Password flag bits (byte 119).
inline constexpr uint8_t kCompactGuardLevel1 = 0x01;
inline constexpr uint8_t kCompactGuardLevel2 = 0x02;

// The smallest log cycle: length, product type and checksum around an empty image.
inline constexpr uint32_t kCompactMinCycleLength = 12;
// Fixed part of an item before its texts, and the least an item takes in the block.
inline constexpr size_t kCompactItemFixedSize = 18;
inline constexpr size_t kCompactMinItemSize = 21;

// The version the library writes as creator and last writer.
inline constexpr std::array<uint32_t, 4> kCompactLibraryVersion = {2, 5, 68, 1};

// One item of an item block, its texts pointing into the block.
struct CompactItem {
  int32_t bias = 0;
  uint16_t state = 0;
  std::array<uint16_t, 6> time{};  // UTC year, month, day, hour, minute, second
  std::string_view signer;
  std::string_view meaning;
};

// Splits the items of an item block's data (check value excluded). False when an item
// or a text runs past the end or the byte behind an item is not zero.
bool ParseCompactItems(const uint8_t* data, size_t length, std::vector<CompactItem>& items);

// The bytes of one item as the block stores it.
std::vector<uint8_t> EncodeCompactItem(const CompactItem& item);

// The CRC-32C the item block and the header record carry, least significant byte first.
uint32_t CompactCheckValue(const uint8_t* data, size_t length);

class CCompactFile : public CDataFile {
 public:
  // sections: how device images are written and read (null: the library's devices).
  CCompactFile(CConnection* owner, const FILE_SAVE_INFO* settings,
               CCompactDeviceSections* sections = nullptr);
  ~CCompactFile() override;

  bool AddItem(const char* signer, const char* meaning) override;
  bool Authorize(const char* password, uint32_t levels) override;
  bool DeleteLogCycles(uint32_t cycle) override;
  bool GetAttributes(DATAFILE_ATTRIBUTES* attributes) override;
  uint32_t GetTypeCode() const override;
  bool ReadCustomData(DEVICE_HANDLE* handle) override;
  bool GetSummary(FILE_SUMMARY* summary) override;
  bool GetItems(FILE_ITEM* buffer, uint32_t* count, uint32_t* size) override;
  bool LoadDevice(CDevice** device, uint32_t cycle) override;
  bool SetPassword(const char* password, uint32_t levels) override;
  // The flags byte and the three fields (bytes 119 to 215) when a password guards a level.
  bool ReadGuards(std::vector<uint8_t>& guards) override;
  bool WriteGuards(const std::vector<uint8_t>& guards) override;
  bool WriteCustomData(DEVICE_HANDLE* handle) override;
  bool SaveDevice(CDevice* device, const DEVICE_RECORDS& records) override;
  bool CanAppend(uint32_t first, uint32_t second) override;
  bool InitNewFile() override;
  bool CheckHeader() override;

  // Rewrites a revision 0 or 1 file as revision 2: 30 zero bytes go in at 220 (the
  // header record's new part), a revision-0 file gains its log-cycle count, and the
  // header check is rewritten.
  bool UpgradeToRevision2();
  // Recomputes the header record's check value: CRC-32C of 80..245 at 246 (revision 2
  // and later), the byte sum of 80..215 at 216 (older revisions).
  bool RewriteHeaderCheck();

  // The number of log cycles the header gives (1 for revision 0). False when unreadable.
  bool GetLogCycleCount(uint32_t& count);
  // The password levels that are guarded (flags byte 119). False when unreadable.
  bool GetPasswordFlags(uint8_t& flags);

 private:
  struct ItemBlock {
    bool present = false;
    uint32_t offset = 0;
    uint32_t length = 0;         // L of the block
    std::vector<uint8_t> data;   // L bytes, read only when asked for
  };
  enum class BlockRead { kNone, kShort, kOk, kFailed };

  bool ReadAt(uint64_t offset, void* buffer, size_t n);
  bool WriteAt(uint64_t offset, const void* buffer, size_t n);
  bool ReadU32At(uint64_t offset, uint32_t& value);
  bool WriteU32At(uint64_t offset, uint32_t value);
  bool FileSize(uint64_t& size);
  uint64_t CountOffset() const;
  uint64_t FirstCycleOffset() const;
  // Reads the item block's words (and, with data, its bytes with the check verified).
  BlockRead ReadItemBlock(ItemBlock& block, bool withData);
  // Writes block data at the block's place, moving it to the end of the file when it
  // grows and something follows it, and records its offset.
  bool WriteItemBlock(ItemBlock& block, const uint8_t* data, uint32_t length);
  // Where log cycle `cycle` lies (and its length). Records the code on failure.
  bool LocateCycle(uint32_t cycle, uint64_t& offset, uint32_t& length);
  // The offsets and lengths of every log cycle the count names.
  bool ListCycles(std::vector<std::pair<uint64_t, uint32_t>>& cycles);
  bool ReadPasswordField(uint64_t offset, CompactPasswordField& field);
  bool StampWriterVersion();

  CCompactDeviceSections* sections_;
};

// The factory's maker of the format (file type codes 0x100001 and 0x000001).
struct FileObjectMaker;
std::unique_ptr<CDataFile> MakeCompactFile(CConnection* connection, const FILE_SAVE_INFO* settings,
                                           const FileObjectMaker& row);
