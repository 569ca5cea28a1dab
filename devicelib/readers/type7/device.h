// The device object of the hand-held probe instrument (product type 7). It has no current
// readings and no device password: it knows users instead, and most of what it does
// needs a user who has logged on (CChannelSetType7). It hands out its stored readings
// through the readings interface, keeps its lists (checklist, users, stored readings) in
// the memory images before a save, and refuses to be programmed while it holds stored
// readings that have not been saved.
//
// Writes are allowed once the stored readings have been saved to a data file, for as
// long as the instrument is the one saved (its serial number) and holds the readings that
// were saved (their count): a reading taken after the save locks writes again, so that a
// clear can never erase readings nobody saved.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "devicelib/readers/fast_link/addressed_device.h"
#include "devicelib/readers/type7/areas.h"

class CChannelSetType7;
class CModelType7;

class CDeviceType7 : public CAddressedDevice {
 public:
  // Makes its CChannelSetType7 (none when memory runs out; the user operations then fail).
  explicit CDeviceType7(CConnection* connection);

  // Off a live line, or with the stored readings saved, or with none: 1; otherwise
  // VMAPI_ERR_UNSAVED_DATA and 0.
  int32_t CanWrite() override;
  // The instrument has no device password: VMAPI_ERR_UNSUPPORTED.
  int32_t ConfirmPassword(const char* text, int32_t length, uint16_t levels) override;
  // An empty information read first (identity and levels fresh), then the list.
  int32_t GetExtendedInfo(EXTENDED_REQUEST* request, ReadSource source) override;
  // The base read; a serial number other than the last one read locks writes.
  int32_t GetInfo(INFO_REQUEST* request, ReadSource source) override;
  // Stored readings (kind 2 only, flag 0): read as extended records and handed out by
  // index, first up to but not including last, converted to the request's unit.
  int32_t GetReadings(uint32_t kind, void* request, uint16_t channel, int32_t first, int32_t last,
                      int32_t recentCount, ReadSource source) override;
  // first: the user name, second: the password (zero-terminated texts, or null). Reads
  // the instrument's user table for itself (internal access, dropped on every way out),
  // selects the user and gives the connection's password cache that user's rights for
  // this instrument. A table that cannot be read fails with its checksum error; only a
  // table truly without users takes an empty logon. Off a live line:
  // VMAPI_ERR_OFFLINE_UPDATE.
  int32_t LogOn(intptr_t first, intptr_t second) override;
  // The base read, then the checklist and the stored readings into the images.
  int32_t ReadAllInfo() override;
  // Readings 0 .. n - 1 read (so that they are in the images); the values are not kept.
  int32_t ReadSingleReading(uint32_t n, uint16_t channel) override;
  // Writes a list, or (kind 0 with flags) every list as this handle last read or wrote
  // them, over what the instrument holds now; a write the line cut is finished by the next
  // one (see open_).
  int32_t SetExtendedInfo(EXTENDED_REQUEST* request, ReadSource source) override;
  // Level writes update the level reply held; an end of update of the stored readings
  // sets the held count to 0; settings written replace those read, and the reverse.
  int32_t StoreImageBlock(const CMemBlock* block, int32_t both) override;
  // With the stored readings saved, a plan may give their memory to the lists.
  int32_t WriteMemoryBlocks(CBlockTransfer* transfer, ReadSource source) override;
  // The base section; the save takes effect (writes allowed) once the file is in place.
  int32_t SaveToFile(CDataFile* file, const DEVICE_RECORDS* records = nullptr) override;
  void SaveCompleted() override;
  // An update's end whose reply went astray: taken when the instrument holds what the
  // update wrote (its stored readings gone, areas 1 and 3 as written), not taken when it
  // still holds stored readings it would have cleared. Nothing tells of an update's
  // beginning: the call ends there, before anything was written.
  CommandOutcome CheckCommand(const CMemBlock& request) override;
  // The status plan; its area-1 header into out (the default header of layout 0.0 when
  // the instrument has no area 1).
  int32_t ReadStatus(CMemBlock* out, ReadSource source) override;
  // The model takes the exchange time; an identify from the instrument checks that the
  // same instrument holds the same readings as when they were saved.
  int32_t HandleReply(CMemBlock* block, const SYSTEMTIME* time) override;
  // The checklist and the users into the images (their damage does not stop a save).
  int32_t ReadHeldLists(ReadSource source) override;
  // The stored readings into the images.
  int32_t ReadReadingMemory(uint16_t channel, const READING_RANGE& range, ReadSource source) override;

  CChannelSetType7* Users() const;
  CModelType7* Model7() const;

 protected:
  // A level or set-clock request that reached the instrument is done, not pending.
  int32_t StoreWritten(CMemBlock* request) override;
  // The settings and areas 1 and 3 from the instrument (once a call: what the call
  // writes goes into held_ as well), and the user table of what a write builds on, which
  // it keeps or replaces and whose rights it is written with.
  int32_t ReadListsProgrammed(const EXTENDED_REQUEST& request) override;

 private:
  // A write of the lists the line cut: the states each area may hold, from what it held
  // before (before the first of several such writes, each built on the last) to what the
  // last meant to leave; area 1 may hold its user table alone between.
  struct OpenWrite {
    std::vector<std::vector<uint8_t>> checklists;
    std::vector<std::vector<uint8_t>> passwords;
    type7::ListAreas Target() const { return {checklists.back(), passwords.back()}; }
  };

  void AllowWrites(bool allowed);
  // Learns the largest transfer before a plan is made (a live line only).
  int32_t LearnBlockLimit();
  // Takes the lists the instrument was just read to hold: a write the line cut is done
  // when they are what it meant to leave (the lists as this handle wrote them), over when
  // they are what it found or what another program wrote, and open while they are a step
  // of it.
  void SettleOpenWrite(const type7::ListAreas& now);

  bool writesAllowed_ = false;
  // The lists as the instrument holds them, read from it in the running call, or as a
  // write of the call left them (the status read that opens every call forgets them).
  std::optional<type7::ListAreas> held_;
  // The lists as this handle last read them from the instrument, or wrote them: what a
  // write of every list writes, whatever another program wrote since.
  std::optional<type7::ListAreas> read_;
  // The next write builds on what it meant to leave, and finishes it.
  std::optional<OpenWrite> open_;
  char serial_[16] = {};
  uint32_t savedCount_ = 0;
  bool savePending_ = false;
  uint32_t pendingCount_ = 0;
};
