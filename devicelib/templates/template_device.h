// The template device: the device behind a template handle (product type 0xF000). It holds
// a configuration without hardware, in the same records a real device reports through
// GetInfo and accepts through SetInfo, together with stored extended-information lists, a
// TEMPLATE_INFO record and a mask record. It answers the configuration calls from these
// copies, writes and reads them as its device section in a template data file, and
// refuses everything that needs a real device (readings, passwords, identity, status)
// with VMAPI_ERR_UNSUPPORTED. It never talks to a port.
//
// Its device section, behind the CDevice head (little-endian):
//   settings record (DISPLAY_INFO, 106 bytes, its size word first)
//   information record (GENERAL_INFO, 264)
//   further record (LOGGING_INFO, 74)
//   u32 16, then per product type 0 to 15 the type record (EXTENDED_INFO) whole, its size
//     word first, or a u32 0 (type 0 is always empty)
//   u32 number of lists, then each list as CTemplateList::WriteTo writes it
//   TEMPLATE_INFO (216)
//   the mask record whole (its length word first), or a u32 0
// Channel records are not part of the section. Files of earlier writers hold 15 type
// records; any number up to 16 is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "devicelib/device/device.h"

class CTemplateList;

// The pseudo product type of the template device.
inline constexpr uint32_t kTemplateProductType = 0xF000;
// Type records (EXTENDED_INFO) are kept for product types 1 to this one.
inline constexpr uint32_t kTemplateLastTypeRecord = 15;

class CTemplateDevice : public CDevice {
 public:
  // The largest type record or mask record a template file may hold; a larger length read
  // from a file means the file is damaged.
  static constexpr uint32_t kMaxStoredRecord = 1u << 20;

  // All records empty with their size words, no channel records, type records, lists or
  // mask record.
  explicit CTemplateDevice(CConnection* connection);
  ~CTemplateDevice() override;

  // ---- device operations the template answers itself ----
  int32_t CreateProductFamily() override;  // 1, nothing made
  int32_t CreateProductModel() override;   // 1, nothing made
  // Cleared after its size; the template's product type, an empty serial and the stored
  // description.
  int32_t GetAboutInfo(ABOUT_INFO* record, ReadSource source) override;
  // A stored list (see template_device.cpp for the needed sizes and conversions).
  int32_t GetExtendedInfo(EXTENDED_REQUEST* request, ReadSource source) override;
  // The stored records into the request's records, each cut to the caller's size, then
  // the information defaults of the product model of the request's product type.
  int32_t GetInfo(INFO_REQUEST* request, ReadSource source) override;
  int32_t GetReadings(uint32_t kind, void* request, uint16_t channel, int32_t first, int32_t last,
                      int32_t recentCount, ReadSource source) override;
  // Cleared after its size, product type 0xF000; 1.
  int32_t GetVersionInfo(VERSION_INFO* record, int32_t identifying) override;
  uint16_t HasPassword() override;               // 0
  int32_t IsIdentified(uint32_t mode) override;  // 1
  uint16_t PasswordCount() override;             // 0
  // Cleared after its size; 1.
  int32_t PasswordProtection(PASSWORD_INFO* record, uint32_t index) override;
  // Reads the section (see above). A damaged section (VMAPI_ERR_FILE_CORRUPT with the
  // path) or a failed read gives 0 and leaves the stored records as they were.
  int32_t LoadFromFile(CDataFile* file) override;
  // Stores a list: replaces the one of the same product type and kind, else adds one. A
  // sub-kind (item) of 0 stores nothing. 0 when the list cannot be stored.
  int32_t SetExtendedInfo(EXTENDED_REQUEST* request, ReadSource source) override;
  // Stores the request's records (see template_device.cpp).
  int32_t SetInfo(INFO_REQUEST* request, ReadSource source) override;
  int32_t CachePassword(uint16_t levels, int32_t add) override;
  // Writes the section (see above).
  int32_t SaveToFile(CDataFile* file, const DEVICE_RECORDS* records = nullptr) override;
  int32_t GetSerialNumber(char* buffer, uint32_t size, ReadSource source) override;

  // ---- the template record and the mask record ----

  // record (or null): min(size, 216) bytes of the stored TEMPLATE_INFO after its size word
  // (a larger record is cleared after its size first; the caller's size word is kept),
  // with its set-B fields replaced by what productType supports (0: the template's own
  // product type). mask (or null; a self-sized record, its first u32 its size): cleared
  // after its size, then min(its size, stored size) bytes of the stored mask record, its
  // own size kept. 1.
  int32_t GetTemplateInfo(uint32_t productType, TEMPLATE_INFO* record, void* mask);
  // record (or null): stored (a record smaller than 216 bytes clears the stored one
  // first). mask (or null): the stored mask record becomes a copy of it (length from its
  // first u32, at most LargestTemplateMaskSize; a length below 4 leaves none). 0 with
  // VMAPI_ERR_OUT_OF_MEMORY when memory runs out (the stored mask record is then gone),
  // else 1.
  int32_t SetTemplateInfo(uint32_t productType, const TEMPLATE_INFO* record, const void* mask);

  // ---- what is stored (for tests and the template exports) ----
  uint32_t TemplateProductType() const;  // the general record's product type
  const DISPLAY_INFO& StoredDisplay() const { return stored_.display; }
  const GENERAL_INFO& StoredGeneral() const { return stored_.general; }
  const LOGGING_INFO& StoredLogging() const { return stored_.logging; }
  // The channel-record count (SetInfo takes it from the information record's channel
  // count, and from the channel records themselves when they are given).
  uint16_t StoredChannelCount() const { return stored_.channelCount; }
  // Stored channel record index (1,876 bytes, size word 1876), or null when there is none
  // for that index.
  const CHANNEL_RECORD* StoredChannel(uint32_t index) const;
  // The type record of a product type (its first u32 its size), or null.
  const EXTENDED_INFO* StoredTypeRecord(uint32_t productType) const;
  const TEMPLATE_INFO& StoredTemplateInfo() const { return stored_.templateInfo; }
  size_t StoredListCount() const { return stored_.lists.size(); }
  const CTemplateList* StoredList(size_t index) const;
  // The mask record (its first u32 its length), or null.
  const uint8_t* StoredMask() const { return stored_.mask.get(); }

 private:
  // Everything the template stores; a load builds a new one and takes it only when the
  // whole section was read.
  struct Records {
    Records();
    ~Records();
    Records(Records&&) noexcept;
    Records& operator=(Records&&) noexcept;

    DISPLAY_INFO display{};  // the settings record
    GENERAL_INFO general{};  // the information record
    LOGGING_INFO logging{};  // the further record
    uint16_t channelCount = 0;
    std::unique_ptr<CHANNEL_RECORD[]> channels;  // channelRecords records
    uint32_t channelRecords = 0;
    // Type records (EXTENDED_INFO, each its first u32 its size) by product type; index 0
    // is always empty.
    std::unique_ptr<uint8_t[]> typeRecords[kTemplateLastTypeRecord + 1];
    std::vector<std::unique_ptr<CTemplateList>> lists;
    TEMPLATE_INFO templateInfo{};
    std::unique_ptr<uint8_t[]> mask;  // its first u32 is its length; null when none
  };

  // Frees channel records, type records, lists and the mask record.
  void FreeRecords();
  CTemplateList* FindList(uint32_t productType, uint32_t kind) const;
  // Reads a u32 length b and then the record: b <= 4 clears it; b below capacity reads
  // b - 4 bytes and clears the rest; otherwise capacity - 4 bytes and skips the remainder.
  // The record's size word becomes capacity.
  bool ReadSizedRecord(CDataFile* file, void* record, uint32_t capacity);
  // A u32 length and, for a length of 5 or more, that many bytes with the length word
  // first (type records and the mask record). False for a length above kMaxStoredRecord
  // (VMAPI_ERR_FILE_CORRUPT with the path) or a failed read.
  bool ReadLengthRecord(CDataFile* file, std::unique_ptr<uint8_t[]>& out);
  // Takes the channel records a template file carries as a list into `into`. False when
  // memory runs out.
  bool TakeChannelList(const CTemplateList& list, Records& into);
  // Stores the channel records of a request; see SetInfo.
  bool StoreChannels(const CHANNEL_RECORD* records, uint16_t count);

  Records stored_;
};
