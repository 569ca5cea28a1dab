// The device object behind a handle: one subclass per product type, all sharing this
// base. The base owns the device's two memory images, its product family and product
// model, its connection holder and its channel set (made by the subclass), and it runs
// the exchange with the device: framing and checksums, one request with its retries,
// answers from the memory image for devices rebuilt from a data file, and the block runs
// of the read and write plans the product model builds.
//
// Results are 1 (success) or 0 (failure, the error recorded on the owner connection).
// The virtual operations are what a product type's device class may replace; each says
// what the base does, and subclasses override them by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "devicelib/base/lib_object.h"
#include "devicelib/device/held_trip.h"
#include "devicelib/memory/memory_image.h"
#include "vmapi.h"

class CBlockTransfer;
class CChannelSet;
class CConnectionHolder;
class CDataFile;
class CMemBlock;
class CMemBlockList;
class CPort;
class CProductFamily;
class CProductModel;
class CRequestBlocks;
struct DEVICE_RECORDS;
struct PasswordRule;
struct READING_LAYOUT;
struct RECORDS_REQUEST;

// The longest device password any product type holds (characters). A caller's text
// said to end at its NUL is never read further than one character past it, so a text
// without a NUL cannot be overrun and a longer one can never match.
inline constexpr size_t kLongestDevicePassword = 31;
// The length of a caller's password text that ends at its NUL, read at most
// kLongestDevicePassword + 1 characters far (0 for no text).
int32_t BoundedPasswordLength(const char* text);
// Copies a password text into a caller's buffer of size bytes, cut to fit and terminated;
// nothing for no buffer or a size of 0.
void CopyPasswordOut(char* buffer, uint16_t size, const char* text);
// A password length that means "up to the terminating zero".
inline constexpr int32_t kPasswordZeroTerminated = 0xFFFF;
// The length of the text a caller gives a product type's SetPassword: BoundedPasswordLength
// for kPasswordZeroTerminated or a negative length, else the length given (0 for no text).
size_t GivenPasswordLength(const char* text, int32_t length);

// Where a read takes what it reads (the reads of CDevice and the block runs under them).
enum class ReadSource : int32_t {
  // What the images hold; what they lack is asked of the device (a device rebuilt from a
  // file has nothing but its images).
  kImages = 0,
  // Everything afresh from the device.
  kDevice = 1,
  // A look at the device's trip (GetInfo and the block runs under it): what holds the
  // places of the trip comes from the device, the rest from the images, and the read
  // fixes no trip.
  kLookAtTrip = 2,
  // What the running call asked the device for since it began or last wrote to it comes
  // from the images (the records a programming call compares its writes with, read right
  // after the identity exchange that opened it, or after a read of the same call), and
  // the rest from the device.
  kAskedOnce = 3,
};
// True for every source that may ask the device for anything (all but kImages): a look
// and a read asked once go to the device for part of what they read.
constexpr bool ReachesDevice(ReadSource source) { return source != ReadSource::kImages; }
// The source a caller of the exports asks for by its flags: none, the images; any other
// value, the device (VMAPI_READ_FROM_DEVICE). The other sources are the library's own
// and reach a device only from inside it.
constexpr ReadSource SourceOf(uint32_t flags) {
  return flags == 0 ? ReadSource::kImages : ReadSource::kDevice;
}

// Device flags.
inline constexpr uint8_t kDeviceAnnounceLong = 0x01;  // long operations announce their steps (code 5)
inline constexpr uint8_t kDeviceReportSteps = 0x02;   // block runs report progress steps (code 3)

// The record the readers of older data files hand to a freshly made device before they
// program it from the file's settings (ApplyStartRecord).
struct START_RECORD {
  SYSTEMTIME current;
  SYSTEMTIME start;
  uint16_t baseYear;
  uint16_t flags;
};
static_assert(sizeof(START_RECORD) == 36);

// A range of a memory image part (block key 1 or 3 to 10) that a reply from the device
// filled.
struct FRESH_RANGE {
  int32_t key;
  uint32_t address;
  uint32_t length;
};

// The range of stored readings one readings request delivers, resolved by
// CDevice::ResolveReadingRange: indices first .. last - 1, count = last - first.
struct READING_RANGE {
  uint32_t first;
  uint32_t last;
  uint32_t count;
};

// What the readings walk needs of one decode of the device's information: the readings
// record, the channel records (decoded in askedUnit) and their number.
struct READINGS_SOURCE {
  const READINGS_INFO& info;
  const CHANNEL_RECORD* records;
  uint16_t channelCount;
  uint16_t askedUnit;
};

// What a device holds after a command that acts each time it arrives (kMemBlockSendOnce)
// went out and no good reply came back: it took the command, it did not (the command may
// go again), or nothing tells.
enum class CommandOutcome { kTaken, kNotTaken, kUnknown };

class CDevice : public CLibObject {
 public:
  // Flags kDeviceAnnounceLong and kDeviceReportSteps set, empty images, no family,
  // model, holder or channel set yet. productType: the product type whose family
  // CreateProductFamily makes (0: none).
  explicit CDevice(CConnection* connection, uint32_t productType = 0);
  // Frees the channel set, the custom data, the holder (closing its port), the model, the
  // family and the images.
  ~CDevice() override;

  // ---- operations a product type may replace ----

  // 1 when the device may be programmed.
  virtual int32_t CanWrite();
  // Checks a password the caller typed against the device's and remembers the levels
  // it opens in the connection's password cache; length -1: up to the terminating zero.
  virtual int32_t ConfirmPassword(const char* text, int32_t length, uint16_t levels);
  // Replaces the family by one of the device's product type; 1 when it was made. A device
  // of product type 0 has none (VMAPI_ERR_UNSUPPORTED).
  virtual int32_t CreateProductFamily();
  // Replaces the model by a new one of the family's product type, keeping the old
  // model's stored-logger flag. 0 without a family or when the factory gives none.
  virtual int32_t CreateProductModel();
  // Rebuilds the device's status from an older data file's start record; base: 0.
  virtual int32_t ApplyStartRecord(const START_RECORD* record);
  virtual int32_t GetAboutInfo(ABOUT_INFO* record, ReadSource source);
  virtual int32_t GetSelectedDataGroup(uint32_t* group);
  // Current values of the channels in *mask (in: asked, out: filled). The base has
  // none (VMAPI_ERR_UNSUPPORTED).
  virtual int32_t GetCurrentReadings(CURRENT_READING* entries, uint32_t* mask);
  // A device for a logger stored in this one (readers); base: VMAPI_ERR_UNSUPPORTED, null.
  virtual CDevice* OpenDataGroup(CConnection* connection, uint32_t group, uint32_t readInfo,
                                 intptr_t argument);
  virtual int32_t GetExtendedInfo(EXTENDED_REQUEST* request, ReadSource source);
  virtual int32_t GetInfo(INFO_REQUEST* request, ReadSource source);
  // The device password of the levels into buffer (at most size - 1 characters and a
  // zero), from the channel set after a GetInfo (source as GetInfo takes it); the one
  // password every product type keeps answers for every level its model gives index 0
  // (another index: VMAPI_ERR_PARAMETER). A device without a password rule has none: an
  // empty text and VMAPI_ERR_UNSUPPORTED. Never logged or shown.
  virtual int32_t GetPassword(char* buffer, uint16_t size, uint16_t levels, ReadSource source);
  // Stored readings of one channel: kind READING_KIND_*; request is a READINGS_REQUEST
  // (kinds 0, 1) or READINGS_REQUEST_KIND2 (kind 2). first/last -1 and recentCount as
  // ResolveReadingRange takes them.
  virtual int32_t GetReadings(uint32_t kind, void* request, uint16_t channel, int32_t first,
                              int32_t last, int32_t recentCount, ReadSource source);
  // Reads the identity block into reply. The base has none (VMAPI_ERR_UNSUPPORTED).
  virtual int32_t ReadIdentity(CMemBlock* reply, ReadSource source);
  // Exchanges identity and status with the device (or reads them from a loaded image)
  // and fills record when one is given; a null record only checks that the device still
  // answers. identifying is 1 while the identify loop probes.
  virtual int32_t GetVersionInfo(VERSION_INFO* record, int32_t identifying);
  // The 16-bit protection state (0xFFFF when not available).
  virtual uint16_t HasPassword();
  // The product model's version check with mode; 0 without a model.
  virtual int32_t IsIdentified(uint32_t mode);
  virtual int32_t LogOn(intptr_t first, intptr_t second);
  // The number of device passwords, 0xFFFF when the model gives none.
  virtual uint16_t PasswordCount();
  virtual int32_t PasswordProtection(PASSWORD_INFO* record, uint32_t index);
  // Reads every record of the device into the images (before a data file is saved).
  virtual int32_t ReadAllInfo();
  virtual int32_t ReadMemoryBlocks(CBlockTransfer* transfer, ReadSource source);
  // One request and its reply, with retries; the reply goes into both images.
  virtual int32_t Transact(CRequestBlocks* blocks, ReadSource source);
  // Rebuilds the device from its section of a data file.
  virtual int32_t LoadFromFile(CDataFile* file);
  // Reads readings 0 .. n - 1 of channel so that the reading memory lands in the image.
  virtual int32_t ReadSingleReading(uint32_t n, uint16_t channel);
  virtual int32_t SelectDataGroup(uint32_t group);
  // Writes a list: what the write rebuilds is read from the device in the call itself
  // (with a source that reaches the device, on a device connection), so that the plan builds on what the device
  // holds now and writes only what differs from it.
  virtual int32_t SetExtendedInfo(EXTENDED_REQUEST* request, ReadSource source);
  // Whether the device takes the write SetExtendedInfo would make of request now: the
  // write is planned as SetExtendedInfo plans it and nothing is sent. 0 with the reason
  // recorded (VMAPI_ERR_UNSUPPORTED: the device takes no list of that kind).
  int32_t CanSetExtendedInfo(EXTENDED_REQUEST* request, ReadSource source);
  virtual int32_t SetInfo(INFO_REQUEST* request, ReadSource source);
  // Programs a new device password: the text (length characters as
  // GivenPasswordLength takes them, ending at a zero byte) and the levels it guards. A text
  // the password rule says the device cannot keep is refused with the rule's error before
  // anything is sent. Otherwise the channel set takes it as a change waiting to be written
  // (kStatusPasswordPending, the protection flags of the rule's levels) and SetInfo with
  // flags programs it; when that fails, the set gets back the text and protection it had.
  // Without a password rule: VMAPI_ERR_UNSUPPORTED.
  virtual int32_t SetPassword(const char* text, int32_t length, uint16_t levels, uint32_t flags);
  // Adds (add != 0) the levels without a text to the password cache for this device, or
  // clears them from its entry.
  virtual int32_t CachePassword(uint16_t levels, int32_t add);
  // Writes block into the device image when both is set, then into the working image;
  // the working image's result.
  virtual int32_t StoreImageBlock(const CMemBlock* block, int32_t both);
  virtual int32_t WriteMemoryBlocks(CBlockTransfer* transfer, ReadSource source);
  // One request the device answers with an echo.
  virtual int32_t SendRequest(CRequestBlocks* blocks, ReadSource source);
  // After a command that acts each time it arrives (request, as it was sent, unframed)
  // got a bad reply or none: reads from the device whether it took it. The base cannot
  // tell (kUnknown), and the call that sent it fails rather than send it again.
  virtual CommandOutcome CheckCommand(const CMemBlock& request);
  // Writes the device section of a data file from records read once for the whole save
  // (null: the device reads them itself, with its reading memory).
  virtual int32_t SaveToFile(CDataFile* file, const DEVICE_RECORDS* records = nullptr);
  // Framing. Each does nothing for a null block; 0 only when memory runs out.
  virtual int32_t UnframeReply(CMemBlock* block);
  virtual int32_t UnframeRequest(CMemBlock* block);
  virtual int32_t UnframePacket(CMemBlock* block, int32_t withChecksum);
  // VMAPI_ERR_INVALID_RESPONSE when the trailing checksum does not match.
  virtual int32_t CheckReplyChecksum(CMemBlock* block);
  // CCheckSum kind of the frames. The base has none (kind 0).
  virtual uint16_t GetChecksumKind();
  // Reads the status block into out. The base has none (VMAPI_ERR_UNSUPPORTED).
  virtual int32_t ReadStatus(CMemBlock* out, ReadSource source);
  // Whether the status block changes only when the device is programmed through this
  // object (the versions of its configuration, nothing it logs): then, while the device
  // answers the identity exchange as it did when its status was read, the status comes
  // from the images and each call's exchange costs the identity alone. The base: no.
  virtual bool StatusFollowsProgramming() const { return false; }
  // The serial text: at most size - 1 characters and a zero (size 0: nothing, 1).
  virtual int32_t GetSerialNumber(char* buffer, uint32_t size, ReadSource source);
  virtual uint16_t GetStatusFlag();
  // Gives a received (time set) or stored (time null) block to the model.
  virtual int32_t HandleReply(CMemBlock* block, const SYSTEMTIME* time);
  virtual int32_t ReserveReplyFrame(CRequestBlocks* blocks);
  virtual int32_t FrameRequest(CMemBlock* block);
  virtual int32_t FramePacket(CMemBlock* block, int32_t withChecksum);
  virtual int32_t PrepareReply(CMemBlock* block);
  virtual int32_t PrepareRequest(CMemBlock* block);
  virtual int32_t PrepareExpected(CMemBlock* block);
  // Fills the reply from the working image; nonzero when the image covers the request.
  virtual int32_t ReadReplyFromImage(CRequestBlocks* blocks);
  virtual int32_t DecodeReply(CMemBlock* block);

  // ---- connection ----

  // A device connection needs a holder with a port (else VMAPI_ERR_INCOMPLETE_OBJECT).
  int32_t CheckConnection();
  // 1 for a connection that is not a device connection, else whether the port is open.
  int32_t IsConnectionOpen() const;
  int32_t AcquireConnection();
  void ReleaseConnection();
  // At the end of a call made to the library: the port is let go whatever exchange
  // opened it, so that a call that failed half way does not keep others off the port.
  void EndCall();
  CPort* GetPort() const;
  // Frees the old holder and makes a new one (CreateConnectionHolder); 1 when one exists.
  int32_t CreateConnection(uint32_t mode, const char* portText);
  // True when the owner connection's descriptor is a device connection (a live port).
  bool IsDeviceConnection() const;

  // ---- passwords and data files (see device_passwords.cpp, device_file_section.cpp) ----

  // 1 when the connection's password cache grants the levels for this device.
  int32_t CheckPasswordLevel(uint16_t levels, const char* serial, uint32_t productType,
                             const char* text);
  // Sets the channel set's reading area and, with bytes, writes bits / 8 of them at the
  // model's reading-area address into both images.
  int32_t SetReadingArea(const uint8_t* bytes, uint32_t start, uint32_t bits);

  // ---- custom data (the caller's own block, saved with the device) ----

  // Replaces the block by a copy; null or length 0 clears it.
  int32_t SetCustomData(const void* bytes, uint32_t length);
  // With buffer and size: copies min(size, stored) bytes and zero-fills the rest; without
  // stored data the 4-byte little-endian value 4 (at most size bytes). Returns the bytes
  // placed; without buffer or size the stored size (4 when none).
  uint32_t GetCustomData(void* buffer, uint32_t size) const;
  const uint8_t* CustomData() const { return customData_.get(); }
  uint32_t CustomDataSize() const { return customSize_; }

  // ---- one operation, one device ----

  // A call on the device begins: a loss of the line from here on makes the device prove,
  // once the line is back, that it is still the one the call began with (Transact). A call
  // that programs the device (programming) lets go of the trip the handle held: the logger
  // starts another, and what the call compares its writes with is read from the device in
  // the call itself, its status included.
  void BeginOperation(bool programming = false);
  // Lets go of the trip a read fixed (HELD_TRIP): a read of the readings record answers
  // from the device's images again, until a read of the trip fixes another.
  void ReleaseTrip();
  // True while the handle holds the trip a read fixed.
  bool HoldsTrip() const { return trip_.held; }

  // ---- records read once ----

  // Reads and decodes every record of the device in one read of its information (and,
  // when asked, its reading memory), for a save or an export to pass down.
  int32_t ReadRecords(DEVICE_RECORDS& out, const RECORDS_REQUEST& what);
  // The number of decodes of the device's information so far (each GetInfo decodes once).
  uint32_t DecodeCount() const { return decodeCount_; }

  // ---- readings ----

  // Reads the reading memory a range of one channel needs into the images, as the last
  // decode described it; nothing is decoded. A device whose readings do not lie in a
  // memory image has nothing to read.
  virtual int32_t ReadReadingMemory(uint16_t channel, const READING_RANGE& range, ReadSource source);
  // Reads into the images the lists a device keeps beside its readings, so that a save
  // takes them into the file; the base has none (1).
  virtual int32_t ReadHeldLists(ReadSource source);
  // The file a save wrote this device into is in place (closed and renamed); the base
  // does nothing.
  virtual void SaveCompleted();
  // The one readings walk: fills the caller's request (kind READING_KIND_*) with the
  // readings of range from the working image (the trip's, while one is held), converted,
  // checked against their limits and stamped with their times. source is the decode that
  // read the configuration (of the trip held: ReadRecords or GetReadings). Product
  // types differ only in their layout (GetReadingLayout); a device whose readings do not
  // lie in a memory image answers them itself.
  virtual int32_t WalkReadings(const READINGS_SOURCE& source, uint32_t kind, void* request,
                       uint16_t channel, const READING_RANGE& range);

  // The one rule for the range of stored readings a request covers. readingCount is the
  // number of readings stored (index 0 the oldest, readingCount - 1 the newest).
  static READING_RANGE ResolveReadingRange(uint32_t readingCount, int32_t first, int32_t last,
                                           int32_t recentCount);
  // Unpacks the raw code of channel c in sample n (unpack_reading.cpp). 0 without a
  // layout; otherwise 1, with raw 0 and status bit 0x8000 for a reading it cannot read.
  static int32_t UnpackReading(uint32_t* raw, uint16_t* status, uint32_t n, uint16_t c,
                               const READING_LAYOUT* layout);

  // ---- members ----

  CConnection* Connection() const { return connection_; }
  uint32_t ProductType() const { return productType_; }
  uint8_t Flags() const { return flags_; }
  void SetFlags(uint8_t flags) { flags_ = flags; }
  CMemoryImage& WorkingImage() { return workingImage_; }
  CMemoryImage& DeviceImage() { return deviceImage_; }
  CProductFamily* Family() const { return family_; }
  CProductModel* Model() const { return model_; }
  // The channel records the device's information takes: its model's channel count, or
  // the 16 of the records' layout when the model gives none; never more than 16.
  uint16_t InfoChannelCount() const;
  CConnectionHolder* Holder() const { return holder_; }
  CChannelSet* ChannelSet() const { return channelSet_; }
  // The product type's password rule; null for a device that keeps no password.
  const PasswordRule* GetPasswordRule() const { return passwordRule_; }
  uint32_t SelectedGroup() const { return selectedGroup_; }
  const SYSTEMTIME& LastExchange() const { return lastExchange_; }

 protected:
  // The head of the device section (its first kDeviceSectionHeadSize bytes), written from
  // the device's identity and the records read for the save. False when a write failed.
  bool WriteSectionHead(CDataFile* file, const DEVICE_RECORDS& records);
  // Reads past the head, recording its version word in the file. False when it is short.
  bool ReadSectionHead(CDataFile* file);

  // One exchange of the request that `build` fills in (false: nothing sent, its error
  // recorded by build) into reply, a block of its own when null, with an expected block
  // when withExpected; announced as one step (code 5) on a device that announces long
  // operations.
  int32_t ExchangeBuiltRequest(CMemBlock* reply, bool withExpected, ReadSource source,
                               const std::function<bool(CRequestBlocks&)>& build);
  // One exchange of the model's read request for `area` (its BuildReadRequest), as
  // ExchangeBuiltRequest with an expected block. Without a model VMAPI_ERR_INCOMPLETE_OBJECT.
  int32_t ReadModelRequest(CMemBlock* reply, uint32_t area, ReadSource source);
  // Copies the first block of `replies` that `holds` accepts into out (when out is given):
  // 1 when one was copied, -1 when none is accepted (nothing recorded), 0 when the copy
  // failed (recorded).
  int32_t CopyFirstReply(const CMemBlockList& replies, CMemBlock* out,
                         const std::function<bool(const CMemBlock&)>& holds);
  // Runs the reads the model plans for `area` (BuildReadRequestList, flag 0x1000 set to
  // flagB) and copies the first reply that `holds` accepts, with CopyFirstReply's answer.
  // Without a model VMAPI_ERR_INCOMPLETE_OBJECT.
  int32_t ReadFirstReply(CMemBlock* out, uint32_t area, bool flagB, ReadSource source,
                         const std::function<bool(const CMemBlock&)>& holds);
  // Runs the reads the model plans for `area` (BuildReadRequestList) and copies the first
  // reply that holds parameter `held` into out (when out is given). Without a model, or
  // when no reply holds it, VMAPI_ERR_INCOMPLETE_OBJECT.
  int32_t ReadBlockHolding(CMemBlock* out, uint32_t area, uint32_t held, ReadSource source);

  // Reads from the device, in the programming call itself, the records a programming
  // request writes (general into current, the others into records of its own), so that
  // the device image the plan compares with is what the logger holds now.
  virtual int32_t ReadWhatIsProgrammed(const INFO_REQUEST& request, GENERAL_INFO& current);
  // The same for a write of the lists: reads into the images what a write of request
  // rebuilds. The base writes no list and reads nothing (1).
  virtual int32_t ReadListsProgrammed(const EXTENDED_REQUEST& request);
  // The plan of a list write (SetExtendedInfo's checks, the read above, the model's
  // encoding) into transfer; nothing is sent.
  int32_t PlanExtendedInfo(CBlockTransfer& transfer, EXTENDED_REQUEST* request, ReadSource source);
  // `count` channel records of the library's own, their measurement blocks asked in
  // `unit`; null (VMAPI_ERR_OUT_OF_MEMORY) without the memory.
  std::unique_ptr<CHANNEL_RECORD[]> NewChannelRecords(uint32_t count, uint16_t unit);
  // Sets the holder (owned), freeing the old one.
  void SetHolder(CConnectionHolder* holder);
  // Sets the family (owned), freeing the old one.
  void SetFamily(CProductFamily* family);
  // The product type's password rule (a constant that outlives the device); none: the
  // device keeps no password.
  void SetPasswordRule(const PasswordRule* rule) { passwordRule_ = rule; }
  // Asks the model a capability that is a question: the answer (false without a model),
  // with the connection's error left as it was.
  bool AskModel(uint32_t code, void* out) const;

  // After a loss of the line during an operation, before anything more is sent: reads
  // the serial number and the trip from the device now at the port, through a device
  // object of its own (this device's images, model and channel set stay as they were),
  // and compares them with this device's identity. True when it is the same device on
  // the same trip (its count may have grown); otherwise false with
  // VMAPI_ERR_DIFFERENT_DEVICE, or VMAPI_ERR_COMMUNICATION when who answers cannot be
  // told.
  bool ProveSameDevice();
  // Before a request goes out on port: 1 when it may go (no line was lost since the
  // operation began, or the device proved itself once the line was back); 0 when the
  // line cannot be had yet and an attempt was used up waiting for it (ask again); -1
  // when the operation must end (the error recorded).
  int32_t RegainLine(CPort* port);
  // Takes what a decode of request (of the device's own images on a device connection,
  // during an information read that records its fresh ranges) gave as the device's
  // identity. When the read took anything from the device (kDevice, kAskedOnce) and found another device or
  // another trip, everything the images held from before this read is dropped, so that no
  // block of an older trip reaches a result or a file; another device lets go of the trip
  // held.
  void TakeIdentity(const INFO_REQUEST& request, ReadSource source);
  // Keeps of the images' main memory and sections only the ranges read from the device
  // since `fresh` started recording.
  void KeepOnlyFresh(const std::vector<FRESH_RANGE>& fresh);

  // ---- the trip a read fixed (device_trip.cpp) ----

  // While it lives, the device works on the trip it holds: its working image, its model
  // and its channel set are the trip's (HELD_TRIP), decoded as the trip was taken; on the
  // way out the device's own are back. Nothing happens without a trip held, or while
  // another view has the trip in place.
  class TripView {
   public:
    explicit TripView(CDevice& device);
    ~TripView();
    TripView(const TripView&) = delete;
    TripView& operator=(const TripView&) = delete;

   private:
    CDevice& device_;
    bool entered_ = false;
  };
  // Exchanges the device's working image, model and channel set with the trip's.
  void SwapTrip();
  // The trip held becomes `image` (taken, the caller's left with the old trip's) with its
  // identity, and gets a model and channel set of its own, decoded from the image as a
  // device rebuilt from a file decodes its own: the identity and status it holds, then
  // its readings record and channel records. Nothing goes to the caller; what the image
  // lacks is read from the device. False, the error recorded, when that decode fails.
  bool HoldTrip(CMemoryImage& image, const TRIP_IDENTITY& identity);
  // After a decode of the readings record from the device's own images (not the trip's):
  // that decode fixes the trip the handle holds. The reading memory read for the trip held
  // before stays when it is the same trip and it has not logged on since.
  void FixTrip();
  // Reads the readings record of what the device holds now (its identity exchange, and the
  // blocks that hold the places of its trip, from the device; anything else its decode
  // needs from the images), without fixing it as the handle's trip; the identity it gives
  // is identity_.
  int32_t PeekTrip();
  // True for a device whose model names places of a trip (GetTripPlaces): its logger logs
  // on while it is read, and a read of its trip fixes the trip the handle holds.
  bool LogsTrips() const;
  // True when a request reads a place of the trip (or a tagged item, which may hold one).
  bool TouchesTripPlace(const CMemBlock& request) const;
  // A request as the device is asked it: its key, address and length, then its bytes
  // (requests of one key and address may ask for different things, a type 2's records).
  static std::vector<uint8_t> AskedAs(const CMemBlock& request);
  // True when the running call asked the device the same request, from the `from`th
  // request it asked on (kNoLook: false).
  bool AskedSince(const CMemBlock& request, size_t from) const;
  // Reads the reading memory that a range of the trip held needs (request: the readings
  // record and channel records the range is of, decoded by the caller when `decoded`;
  // first, last and recentCount as ResolveReadingRange takes them) and makes sure that what
  // was read is one state of the logger's ring: when the logger wrote over readings of the
  // trip while they were read from it, the trip moves on to the state the logger holds now
  // (MoveTripOn); when it began another trip meanwhile, that trip is read whole, once
  // (VMAPI_ERR_CHANGED_WHILE_READ when it began yet another). range is resolved for the trip as
  // it ends, and request holds its records.
  int32_t ReadTripRing(INFO_REQUEST& request, bool decoded, uint16_t channel, int32_t first,
                       int32_t last, int32_t recentCount, READING_RANGE& range);
  // After a look found that the logger began another trip since `fixed`: the trip is read
  // as a fresh handle reads it (request's records, everything their decode takes, from the
  // logger), which fixes it, with request holding its records.
  // VMAPI_ERR_CHANGED_WHILE_READ when it logs other channels than `fixed` (the caller chose
  // its channels by that trip); VMAPI_ERR_DIFFERENT_DEVICE when another logger answers it.
  int32_t TakeTripAnew(INFO_REQUEST& request, const TRIP_IDENTITY& fixed);
  // The trip becomes the state the logger holds now (identity_, just read): its places
  // from the images, its ring as read for `fixed`, and the places the logger wrote since
  // forgotten and read again once. VMAPI_ERR_LOGGING_TOO_FAST when the logger wrote over
  // its whole ring while it was read, or reached the places read again while they were
  // read: it logs faster than its ring can be read while it runs. When the look after the
  // places read again finds another trip, anotherTrip is set and 0 returned with no error:
  // identity_ is that trip.
  int32_t MoveTripOn(INFO_REQUEST& request, const READINGS_SOURCE& source, uint16_t channel,
                     int32_t first, int32_t last, int32_t recentCount, READING_RANGE& range,
                     const TRIP_IDENTITY& fixed, bool& anotherTrip);
  // Puts back into the working image's main memory every bit `before` held that does not
  // belong to the samples first .. first + count - 1 (as `source` lays them out), so that
  // a read of those samples changes nothing else, whatever else its blocks brought.
  int32_t KeepOutsideSamples(const CSparseImage& before, const READINGS_SOURCE& source,
                             uint16_t channel, uint32_t first, uint32_t count);
  // Forgets in the working image the bytes of the newest `newest` of the `count` samples
  // the reading memory holds as `source` lays it out, so that the next read of them asks
  // the device.
  void ForgetNewestSamples(const READINGS_SOURCE& source, uint16_t channel, uint32_t count,
                           uint32_t newest);

  // How one sample of the reading memory is laid out, for the readings walk: the channels'
  // offsets and widths, the ring start (bits), the wrap address. The base lays the enabled
  // channels of the records one after the other; a product type with another layout
  // supplies its own. The buffer fields are the walk's.
  virtual int32_t GetReadingLayout(READING_LAYOUT& layout, const READINGS_SOURCE& source,
                                   uint16_t channel);

  CConnection* connection_;
  uint32_t productType_;
  uint8_t flags_ = kDeviceAnnounceLong | kDeviceReportSteps;
  CMemoryImage workingImage_;
  CMemoryImage deviceImage_;
  CProductFamily* family_ = nullptr;
  CProductModel* model_ = nullptr;
  CConnectionHolder* holder_ = nullptr;
  CChannelSet* channelSet_ = nullptr;  // made by the subclass
  const PasswordRule* passwordRule_ = nullptr;
  std::unique_ptr<uint8_t[]> customData_;
  uint32_t customSize_ = 0;
  uint32_t selectedGroup_ = 0;
  SYSTEMTIME lastExchange_{};
  uint32_t decodeCount_ = 0;
  TRIP_IDENTITY identity_;
  // The port's loss count when the running operation began, or when the device last
  // proved itself after a loss.
  uint32_t operationLosses_ = 0;
  // While an information read runs: the ranges its replies from the device stored.
  std::vector<FRESH_RANGE>* freshRanges_ = nullptr;
  // What the running call asked the device for since it began or last wrote to it, and
  // where in it the look at the trip under way (PeekTrip) began.
  static constexpr size_t kNoLook = SIZE_MAX;
  std::vector<std::vector<uint8_t>> asked_;
  size_t lookFrom_ = kNoLook;
  // The trip a read of the logger's trip fixed, with its own image, model and channel set.
  HELD_TRIP trip_;
  // Replies from the device the transaction loop has taken so far.
  uint32_t deviceReplies_ = 0;

 private:
  // The identity reply the status block in the images was read from the device with.
  std::vector<uint8_t> statusIdentity_;
  bool readingVersion_ = false;  // GetVersionInfo runs: block runs skip the version check
  bool allLevelsGranted_ = false;  // ReadRecords for a save: no password level is refused

  // The block runs: ReadMemoryBlocks and WriteMemoryBlocks share it.
  int32_t RunBlocks(CBlockTransfer* transfer, ReadSource source, bool write);
  // After a failed attempt at a command that acts each time it arrives: 1 when the device
  // took it (the error of the attempt is gone), 0 when it did not (it may go again), -1
  // when the call must end with the attempt's error.
  int32_t SettleCommand(const CMemBlock& request, CPort* port);
};
