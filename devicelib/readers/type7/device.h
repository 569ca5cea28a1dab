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
#include <vector>

#include "devicelib/readers/fast_link/addressed_device.h"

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
  // Writes a list (or, kind 0 with flags, copies every list from the images over).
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
  bool WritesAllowed() const { return writesAllowed_; }

 protected:
  // A level or set-clock request that reached the instrument is done, not pending.
  int32_t StoreWritten(CMemBlock* request) override;
  // The settings and areas 1 and 3 from the instrument (once a call: what the call
  // writes goes into the images as well), and the user table they hold, which the write
  // keeps or replaces and whose rights it is written with.
  int32_t ReadListsProgrammed(const EXTENDED_REQUEST& request) override;

 private:
  void AllowWrites(bool allowed);
  // Learns the largest transfer before a plan is made (a live line only).
  int32_t LearnBlockLimit();
  // A list read for the images only (no buffer).
  int32_t ReadList(uint32_t kind, ReadSource source);
  // One list planned on the instrument's areas and written; a write the line cut keeps
  // what it meant to write (updateOpen_).
  int32_t WriteList(EXTENDED_REQUEST* request, ReadSource source);
  // The user table taken again after a write of the lists, from the images, which hold
  // what the instrument took.
  int32_t RereadUsers();
  // Keeps areas 1 and 3 as the images hold them at the levels in force, when they read
  // as lists (a list read from the instrument, or a write it took): what a write of every
  // list copies over, whatever the images hold by then.
  void KeepListsRead();

  bool writesAllowed_ = false;
  // The lists were read from the instrument in the running call (the status read that
  // opens every call clears it).
  bool listsRead_ = false;
  // A list write of this device the line cut, and the areas it meant to write: while the
  // instrument's lists do not read, the next write builds on these and sends them whole.
  bool updateOpen_ = false;
  std::vector<uint8_t> open1_;
  std::vector<uint8_t> open3_;
  // The lists this handle last read or wrote (KeepListsRead): another program may give the
  // areas other lengths meanwhile, and the status read that opens every call then brings
  // its area-1 header and levels into the images.
  bool listsKept_ = false;
  std::vector<uint8_t> kept1_;
  std::vector<uint8_t> kept3_;
  char serial_[16] = {};
  uint32_t savedCount_ = 0;
  bool savePending_ = false;
  uint32_t pendingCount_ = 0;
};
