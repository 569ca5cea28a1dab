// The part of the product models of types 1, 3 and 4 that their shared frames and clock
// make the same: the version reply's versions, the logger clock and how programming sets it,
// the status byte, and the requests of the family (version command, memory reads and
// writes, the clock-and-start command and the sub-commands) with their reply and expected
// blocks. Types 3 and 4, single-channel loggers with a header and one byte a reading, also
// share the steps of their decoding, programming and saved image given at the end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vmapi.h"

#include "devicelib/loggers/family134/family134.h"
#include "devicelib/product/product_model.h"
#include "platform/systemtime.h"

class CBlockTransfer;
class CChannelSetFamily134;
class CDataFile;
class CDevice;
class CMemBlock;
class CMemBlockList;
class CRequestBlocks;
class CSensorChannel;
struct MEASUREMENT_BLOCK;

// How programming sets the logger clock (the general record's clock modes): kept as it
// runs, the computer's local time, UTC, or the time the caller gave.
enum class Family134ClockSource : uint16_t { kLogger = 0, kLocal = 1, kUtc = 2, kGiven = 3 };

class CModelFamily134 : public CProductModel {
 public:
  // The product type of the tables names the family's requests.
  CModelFamily134(CConnection* owner, const ProductTables& tables);
  ~CModelFamily134() override;

  // 'a' + the sub code.
  char GetRevisionLetter() const override;
  // "%hu.%hu%c" of major, minor and revision letter; false, the buffer untouched, when the
  // text and its terminator do not fit.
  bool GetFirmwareVersionText(char* buffer, uint32_t size) const override;
  // Code kCapClockReference (the 16-byte clock reference) only.
  bool SetCapability(uint32_t code, const void* value) override;
  // The status block's versions; the secondary version and the type's readings area are
  // forgotten until the header is read again, then the firmware check.
  bool ParseVersionReply(CMemBlock& reply) override;
  // The hardware version of the header block (HeaderVersionId) as the secondary version's
  // major, then the firmware check; without it VMAPI_ERR_INCOMPLETE_OBJECT.
  bool ParseStatusReply(CMemBlock& reply) override;
  // The clock-and-start command gets the logger's time as it is sent.
  bool PrepareRequest(CMemBlock& request) override;

  // ---- the type's own answers the family's operations use ----

  // The parameter id whose read request is the version command, and the one the status
  // read takes the header's version from.
  virtual uint32_t VersionRequestId() const = 0;
  virtual uint32_t HeaderVersionId() const = 0;
  // The first address of the reading area and where it ends (the ring wraps there).
  virtual uint32_t ReadingAreaStart() const = 0;
  virtual uint32_t ReadingAreaEnd() const = 0;

  // ---- requests ----

  // A memory read request of block (key, address, length set): cut to the chunk length at
  // its address and to the end of memory; VMAPI_ERR_INCOMPLETE_OBJECT for a length above
  // the chunk length. Address bytes by AddressBytes.
  bool BuildMemoryRead(CMemBlock& block) const;
  // A memory write request of the data at block's key and address, cut to WriteLength.
  bool BuildMemoryWrite(CMemBlock& block, const uint8_t* data, uint32_t length) const;
  // Adds a read to the plan: the request, its expected echo and a zeroed reply with room
  // for the data.
  bool AddReadRequest(CBlockTransfer& transfer, const CMemBlock& request) const;
  // Adds a request the logger echoes (a write, the clock-and-start command) to the plan;
  // its reply and expected blocks are the request itself.
  bool AddEchoedRequest(CBlockTransfer& transfer, const CMemBlock& request) const;
  // Makes blocks' reply and expected blocks the one byte a command is answered with (a
  // tagged item at address, not kept in the image).
  bool AnswerWithByte(CRequestBlocks& blocks, uint8_t byte, uint32_t address, uint16_t item) const;
  // Adds the sub-command [F0, code, n, 0, data] answered by 0xF0; extraReceiveMs lengthens
  // its reply window, and nothing goes to the logger until postWaitMs have passed after
  // the reply (a logger busy with the command hears nothing meanwhile).
  bool AddSubCommand(CBlockTransfer& transfer, uint8_t code, const uint8_t* data, uint8_t n,
                     uint16_t extraReceiveMs, uint16_t postWaitMs = 0) const;
  // True when request has its request and reply blocks (else VMAPI_ERR_INCOMPLETE_OBJECT).
  bool CheckReadBlocks(CRequestBlocks& request) const;
  // Fills request's three blocks with the version command.
  bool BuildVersionRequest(CRequestBlocks& request) const;
  // A new clock-and-start command block (key 2, address 0xE0, 12 bytes), sent once.
  bool BuildClockCommand(CMemBlock& block) const;
  // The clock-and-start command a programming sends: BuildClockCommand, its bytes those of
  // the earlier one when the device's working image holds it (held says whether it did).
  bool BuildProgrammedClockCommand(CMemBlock& block, CDevice& device, bool& held) const;

  // The two address bytes of a request at address; false when the logger has none.
  virtual bool AddressBytes(uint32_t address, uint8_t& high, uint8_t& low) const = 0;
  // The bytes a write at address may carry.
  virtual uint32_t WriteLength(uint32_t address) const = 0;
  // The size of the logger's memory (0: unknown).
  virtual uint32_t MemorySize() const = 0;

  // The tail of a model code: "-" and the sensor codes of the two channels (the second
  // only where it differs; nothing without either), then "-" and the memory in kilobytes.
  static void AppendSensorsAndMemory(std::string& text, const CSensorChannel* c0,
                                     const CSensorChannel* c1, uint32_t memoryBytes);

  // ---- the version reply ----

  // True for a block that is the version reply (the status block).
  static bool IsVersionReply(const CMemBlock& block);
  // Takes firmware major, minor and sub code from the reply's bytes 9 and 10.
  void TakeVersions(const uint8_t* reply);
  // Takes a received version reply into the clock state: the reference time (the exchange
  // time, or now when the block came from the image and none is held), the clock minutes and
  // seconds; the clock source goes back to the logger's own.
  void TakeClock(const CMemBlock& reply, bool received);

  // ---- the logger clock ----

  // The logger's time now by the clock source, its minutes counted from 1 January of
  // 1990 + yearOffset; VMAPI_ERR_LINKAGE for an unknown source.
  bool GetLoggerTime(plat::SYSTEMTIME& out, uint16_t yearOffset) const;
  // The time the clock command sets the logger to when it is sent at `utc`.
  plat::SYSTEMTIME ClockSetting(const plat::SYSTEMTIME& utc) const;
  // Chooses the clock source and offset of a programming from the general record's clock
  // mode (none: the logger keeps its time).
  void ChooseClock(uint16_t clockMode, const plat::SYSTEMTIME* given);
  // The year offset all times of a programming count from (FitYearOffset); records
  // VMAPI_ERR_BAD_TIMES for times no offset holds.
  bool FitYearOffset(std::span<const plat::SYSTEMTIME> times, uint16_t current,
                     uint16_t& offset) const;
  // Minutes of a time since 1 January of 1990 + the year offset; 0 for none.
  uint32_t MinutesSinceBase(const plat::SYSTEMTIME& time, uint16_t yearOffset) const;
  // The clock a programming sets, chosen by the general record's clock mode (none: the
  // logger's own), with the year offset taken from the set's clock year; what it replaced
  // comes back with RestoreClock.
  struct ClockChoice {
    Family134ClockSource source;
    int32_t offset;
  };
  ClockChoice ChooseProgrammedClock(const GENERAL_INFO* general, const CChannelSetFamily134& set);
  void RestoreClock(const ClockChoice& choice);

  // The start modes a type reports: started at once, at a time, after a delay (0: none).
  struct StartModes {
    uint16_t now;
    uint16_t atTime;
    uint16_t delayed;
  };
  // The start a read gives the caller in the logging record: whether a start condition is
  // set, the start mode and the start-time fields.
  struct ReportedStart {
    bool condition;
    uint16_t mode;
    plat::SYSTEMTIME time;
  };
  // The start a read reports of the status byte, the start time of the status block (minutes
  // counted from clockYear) and the delay the header counts (minutes): after the delay while
  // there is one (its minutes in the time's minute field), else at once while the logger
  // holds no start time, else at the start time.
  static ReportedStart ReportStart(uint8_t status, uint32_t startMinutes, uint32_t delay,
                                   const StartModes& modes, uint16_t clockYear);
  // The start the logger reports now, as a read would give it, from the status block and the
  // header the device's working image holds; false when it holds no status block.
  virtual bool ReportedStartNow(CDevice& device, const CChannelSetFamily134& set,
                                ReportedStart& start) = 0;
  // Whether a programming can take the start of the logging record. One in a single mode the
  // logger offers is a start the caller chose, and is programmed. A start in any other mode
  // is taken only as the record read from the logger carries it written back: the start
  // condition, the mode and the start-time fields the logger reports now (ReportedStartNow);
  // the logger then keeps its start (KeepsProgrammedStart). Any other start the logger cannot
  // take: false, with VMAPI_ERR_UNSUPPORTED and the mode asked, so that the caller learns it
  // and nothing is sent. A device held in a file is no logger to start: its records describe
  // it as it was, and are taken.
  bool CheckProgrammedStart(const LOGGING_INFO* logging, CDevice& device,
                            const CChannelSetFamily134& set);
  // The start a programming's logging record asks for, into the status byte and start: with
  // a start condition in a mode the logger offers, a start at a time (mode atTime) or after a
  // span from the logger's time (afterSpan) gives start and true; another offered mode starts
  // without a start time (keptStart cleared). A start condition in any other mode, which
  // CheckProgrammedStart lets through only as read, leaves the start as the logger holds it
  // (KeepsProgrammedStart). A record without one clears the start flag. A type that programs
  // no start time gives 0 for both modes.
  bool TakeProgrammedStart(const LOGGING_INFO* logging, uint16_t atTime, uint16_t afterSpan,
                           plat::SYSTEMTIME& start, uint32_t& keptStart);
  // Whether a programming's logging record arms a start, one TakeProgrammedStart takes: the
  // logger then ends the trip it holds and begins a new one, whose times the header takes
  // anew and which has neither wrapped nor begun logging (NewTripStatus). Without one the
  // trip the logger holds goes on, its times as they are.
  bool ArmsNewTrip(const LOGGING_INFO* logging) const;
  // The status byte a programming writes: for a new trip without the wrap and logging bits,
  // which belong to the trip the logger ends.
  uint8_t NewTripStatus(bool newTrip) const;
  // Whether the record gives a start condition in no single mode the logger offers: past
  // CheckProgrammedStart, the start the logger holds written back as read (a start at a time,
  // where the logger offers none), which must not move it. The logger keeps its start: its
  // start bits, start time and start delay.
  bool KeepsProgrammedStart(const LOGGING_INFO* logging) const;
  // The minutes a start delay's fields (days, hours, minutes, seconds, milliseconds) hold.
  static uint32_t DelayMinutes(const plat::SYSTEMTIME& fields);
  // The header's parameters that the clock fit of a programming reads and writes: the trip's
  // start, its end (or latest reading) and the year offset the times count from.
  struct TripTimeIds {
    uint32_t start;
    uint32_t end;
    uint32_t yearOffset;
  };
  // The trip times a header holds, counted from the year offset the model holds; a time of 0
  // minutes is none.
  struct HeldTimes {
    bool hasStart = false;
    bool hasEnd = false;
    plat::SYSTEMTIME start{};
    plat::SYSTEMTIME end{};
  };
  HeldTimes ReadHeldTimes(const CMemBlock& header, const TripTimeIds& ids);
  // The start a programming's clock command keeps unless it is given one, in minutes from the
  // year offset the model holds: the earlier command's when the image held one (held), else
  // the last version reply's while the status byte has a start time; 0 for none.
  uint32_t KeptStartMinutes(const uint8_t* command, bool held, CDevice& device) const;
  // What the clock fit of a programming works on.
  struct ClockFit {
    // The time the clock command sets the logger to (null: no command goes out).
    const plat::SYSTEMTIME* clock = nullptr;
    // A start given: the command carries it and the trip's last reading comes lastAfter
    // seconds later. Null: the command keeps keptStart (minutes), or none.
    const plat::SYSTEMTIME* start = nullptr;
    uint64_t lastAfter = 0;
    uint32_t keptStart = 0;
    // The header's trip times when they stay as they are; null: the trip is new, and the
    // header takes the start given and its last reading (or none) as its start and end.
    const HeldTimes* held = nullptr;
    // A device rebuilt from its records: the year offset must stay, and the held times are
    // written as given.
    bool rebuilt = false;
  };
  // Fits the year offset all times of the plan count from (FitYearOffset, from the one the
  // model holds), then puts it into the model and the header, the start into the command and
  // the trip's times into the header: the new trip's, or the held ones counted again where
  // the offset moved. False, the clock choice restored, when no offset holds them all.
  bool FitProgrammedClock(CMemBlock& header, uint8_t* command, const TripTimeIds& ids,
                          const ClockFit& fit, const ClockChoice& old);
  // The bytes of readings the readings record says are stored (its enabled channels times
  // its count) into the header parameter id; nothing without the record. A new trip of a
  // logger holds none: 0, so that no header write after the clock command puts the count of
  // the trip the logger ended back.
  void EncodeStoredBytes(CMemBlock& header, const READINGS_INFO* readings, uint32_t id,
                         bool newTrip);
  // A number parameter (one taken in as u32), read into a wide zeroed value; 0 (found false)
  // for one the block does not hold or that is no such number.
  uint32_t Number(const CMemBlock& block, uint32_t parameterId, uint32_t argument = 0,
                  bool* found = nullptr);

  // ---- state ----
  uint8_t StatusByte() const { return status_; }
  bool RingWrapped() const override { return (status_ & family134::kStatusWrapped) != 0; }
  void SetStatusByte(uint8_t status) { status_ = status; }
  uint16_t YearOffset() const { return yearOffset_; }
  void SetYearOffset(uint16_t offset) { yearOffset_ = offset; }
  Family134ClockSource ClockSource() const { return clockSource_; }
  int32_t ClockOffset() const { return clockOffset_; }
  int32_t UtcOffset() const { return utcOffset_; }
  const plat::SYSTEMTIME& ClockReference() const { return clockReference_; }

  // ---- what types 3 and 4 share ----

  // The reads of an information request: the status block first when the request asks for
  // current values, then the status block and the header (the ids of their read requests).
  bool AddInfoReads(CBlockTransfer& transfer, INFO_REQUEST* request, uint32_t statusId,
                    uint32_t headerId);
  // Adds reads of the memory [from, to) at key, a chunk each.
  bool AddMemoryReads(CBlockTransfer& transfer, int32_t key, uint32_t from, uint32_t to) const;
  // The family's channel set of a request to program (else VMAPI_ERR_PARAMETER or
  // VMAPI_ERR_INCOMPLETE_OBJECT, and null).
  CChannelSetFamily134* ProgrammedSet(INFO_REQUEST* request) const;
  // The header a programming edits (key, address 0, blank's length): as the working image
  // holds it, or blank where the image lacks the whole of it (held false); old: as the
  // device image holds it, or where that lacks it as the edit starts.
  static bool StartHeaderEdit(CDevice& device, int32_t key, const std::vector<uint8_t>& blank,
                              CMemBlock& header, std::vector<uint8_t>& old, bool& held);
  // A programming that ends, however, leaves no new password waiting to be written.
  class PendingPasswordGuard {
   public:
    explicit PendingPasswordGuard(CChannelSetFamily134* set) : set_(set) {}
    ~PendingPasswordGuard();
    PendingPasswordGuard(const PendingPasswordGuard&) = delete;
    PendingPasswordGuard& operator=(const PendingPasswordGuard&) = delete;

   private:
    CChannelSetFamily134* set_;
  };
  // Fills request's blocks with the read of the whole header (key, address 0, length) as
  // its reply block asks.
  bool BuildHeaderRead(CRequestBlocks& request, int32_t key, uint32_t length) const;
  // A temperature block's limits as a programming writes them, in degrees Fahrenheit: low and
  // high clamped to the channel's range, and the third value (1 when the block has none)
  // times thirdScale, as a difference.
  struct FahrenheitLimits {
    double low;
    double high;
    double third;
  };
  static FahrenheitLimits ProgrammedLimits(const MEASUREMENT_BLOCK& block,
                                           const CSensorChannel& channel, double thirdScale);
  // Adds memory writes of the header bytes of `header` that differ from `old` (every byte
  // when the old header is not held), each write as long as its address allows.
  bool AddHeaderWrites(CBlockTransfer& transfer, int32_t key, const uint8_t* header,
                       const uint8_t* old, uint32_t length, bool held) const;
  // Every received block in list order: each status block through DecodeStatusBlock, each
  // header block (key) the logger's current time counted from 1990 + yearOffset into the
  // general record; the request's channel mask then names the current values delivered.
  void DecodeReceivedBlocks(INFO_REQUEST* request, const CMemBlockList& blocks, int32_t key,
                            const CChannelSetFamily134& set, uint32_t startDelay,
                            const StartModes& modes, bool extraNotReady, uint16_t yearOffset);
  // Takes a received status block into the model's clock and the request's records: ready,
  // logging and start flags, the start (ReportStart, with the delay the header counts and
  // the set's clock year), the enabled bit of the channel records and, once, the current
  // value of channel 0 when `asked` has bit 0 (bit 0 of `delivered` then). extraNotReady
  // also marks the logger not ready.
  void DecodeStatusBlock(INFO_REQUEST* request, const uint8_t* reply,
                         const CChannelSetFamily134& set, uint32_t startDelay,
                         const StartModes& modes, bool extraNotReady, uint32_t asked,
                         uint32_t& delivered);
  // The request's readings header for the channel its mask names and the kinds and units of
  // its current-value entries, as the set's channels give them.
  void FillReadingsAndEntries(INFO_REQUEST* request, const CChannelSetFamily134& set,
                              uint32_t interval, const plat::SYSTEMTIME& first, int32_t zone,
                              uint32_t count) const;
  // The family's channel set of a request to decode and the header gathered from the blocks
  // of key (else VMAPI_ERR_PARAMETER or VMAPI_ERR_INCOMPLETE_OBJECT, and null).
  CChannelSetFamily134* DecodedSet(INFO_REQUEST* request, const CMemBlockList& blocks,
                                  int32_t key, CMemBlock& header) const;
  // Makes the set's one temperature channel of the sensor code (else
  // VMAPI_ERR_SENSOR_UNSUPPORTED); sensorMode chooses its flag 2 over the 125-degree limit.
  bool AddTemperatureChannel(CChannelSetFamily134& set, uint16_t code, bool sensorMode) const;
  // The password text damaged digits read as: the factory password (FactoryPassword).
  virtual std::string DamagedPasswordText() const;
  // The family's forms (family134.h): the times, the limits and the password. A text the
  // logger cannot hold as its password records VMAPI_ERR_LINKAGE and changes nothing.
  bool GetOwnParam(void* out, const CMemBlock& block, const ParamRow& row,
                   std::span<const uint8_t> bytes, uint32_t argument) override;
  bool SetOwnParam(CMemBlock& block, const ParamRow& row, std::span<uint8_t> bytes,
                   const void* in, uint32_t argument) override;
  // The status byte's logging and start flags and the logger's readiness into the general
  // record (its clock mode cleared) and the readings record.
  void PutStatusFlags(INFO_REQUEST* request, bool ready) const;
  // Takes the password and its two protection flags from the header (the parameter ids),
  // unless a new password waits to be written.
  void TakePassword(CChannelSetFamily134& set, const CMemBlock& header, uint32_t passwordId,
                    uint32_t protect1Id, uint32_t protect2Id);
  // The model code of the set's channels into the general record (either form).
  void PutModelCode(GENERAL_INFO* general, const CChannelSetFamily134& set);
  // A temperature channel's measurement block: its unit (a temperature scale the caller
  // preset, else the channel's display unit, else the library's scale), its ranges, the
  // limits the header keeps in degrees Fahrenheit (low, high and third value; null when the
  // header lacks one) shown to a tenth in that unit and the third value at least minThird
  // (without them the channel's range and 1, and the block's limits flag clear), and the
  // two raw thresholds through the channel.
  void DecodeTemperatureBlock(MEASUREMENT_BLOCK& block, CSensorChannel& channel,
                              const double* fahrenheit, uint32_t rawThreshold2,
                              uint32_t rawThreshold1, double minThird) const;
  // The saved image's part behind the two version headers: a word of the type's, the clock
  // minutes, the status byte, the clock source and seconds, the clock offset and the clock
  // reference (little-endian). Loading sets the year offset to 0.
  bool SaveClockImage(CDataFile& stream, uint32_t word) const;
  bool LoadClockImage(CDataFile& stream, uint32_t& word);

  // Lends a decode the records the caller did not give (a readings record, and a channel
  // record when readings or current values are asked) and takes them back when it ends.
  class DecodeScratch {
   public:
    explicit DecodeScratch(INFO_REQUEST* request);
    ~DecodeScratch();
    DecodeScratch(const DecodeScratch&) = delete;
    DecodeScratch& operator=(const DecodeScratch&) = delete;

   private:
    INFO_REQUEST* request_;
    READINGS_INFO* readings_;
    CHANNEL_RECORD* channels_;
    uint16_t count_;
    READINGS_INFO ownReadings_{};
    CHANNEL_RECORD ownChannel_{};
  };

 protected:
  uint32_t productType_;
  uint32_t clockMinutes_ = 0;
  uint16_t clockSeconds_ = 0;
  uint8_t status_ = 0;
  Family134ClockSource clockSource_ = Family134ClockSource::kLogger;
  int32_t clockOffset_ = 0;   // seconds the clock command subtracts from UTC
  int32_t utcOffset_ = 0;     // seconds, local minus UTC, as the logger keeps it (type 1)
  uint16_t yearOffset_ = 0;
  plat::SYSTEMTIME clockReference_{};
  // Whole seconds the clock command's time runs ahead of the moment it is stamped.
  uint8_t clockLead_ = 1;
  // The header's hardware version has been read since the last status block.
  bool hardwareRead_ = false;

  // Forgets what the type knows of its readings area until the header is read again.
  virtual void ForgetReadingArea() {}

 private:
  bool WriteTripTime(CMemBlock& header, uint32_t id, const plat::SYSTEMTIME* time);
};
