// The link shared by the instruments that talk one framed, addressed protocol and move
// their long transfers to a faster line rate (the hand-held probe instrument, product type
// 7, and the base station, product type 15): the frame, the request triples of its
// commands and memory transfers, the rate codes, and the rate the instrument listens at.
//
// Frame, both directions (numbers little-endian):
//   lead byte, device address (u16), command code (a reply: the code + 1), payload length
//   (u16), the payload, and the CRC-16/X-25 of every byte before it.
// A block holds a frame without its lead byte and address (kFrameHeader) and without its
// checksum: the code and length (kCommandHeader) come first, then the payload. A memory
// transfer carries eight parameter bytes in front of its data (area, 0, address u32,
// count u16), kept as the block's prefix.
//
// Rates. An instrument starts at kDefaultRate, where a handle sends its identify. A
// set-rate request (kSetBaudRate) goes out at the rate the instrument listens at; its
// reply comes back at the rate it sets, which the instrument keeps from then on. Every
// other request goes out at the rate the instrument listens at. A set-rate request whose
// reply went missing leaves the instrument at either rate; the next set-rate request then
// goes out at the rate the missing one set (an instrument that switched hears it there,
// one that did not is still at the old rate and needs no switch back), and the first
// other request answered settles the question. A set-rate request that would change
// nothing is not sent.
// An instrument keeps the rate it was set to until a set-rate request moves it: one whose
// reply the line lost stays at the fast rate, where an identify at the default rate does
// not reach it, and a fresh handle does not know which rate it is. A handle whose identify
// goes unanswered looks for it (SeekAt): an identify goes out at each fast rate in turn,
// fastest first;
// the instrument that answers one (and so tells its address) is sent back to the default
// rate there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "devicelib/product/password_rule.h"

class CBlockTransfer;
class CConnection;
class CMemBlock;
class CMemBlockList;
class CRequestBlocks;

namespace fastlink {

// ---- frames ----
inline constexpr uint16_t kFrameHeader = 3;       // lead byte and address, framed on and off
inline constexpr uint8_t kCommandHeader = 3;      // code and payload length, kept in blocks
inline constexpr uint16_t kChecksumKind = 7;      // CRC-16/X-25, least significant byte first
inline constexpr uint16_t kChecksumBytes = 2;
inline constexpr uint8_t kParameterBytes = 8;     // area, 0, address (u32), count (u16)
// Offsets within the parameter bytes.
inline constexpr uint32_t kParamArea = 0;
inline constexpr uint32_t kParamAddress = 2;
inline constexpr uint32_t kParamCount = 6;
// The offset of the payload length in a whole frame (lead byte, address, code).
inline constexpr uint32_t kFrameLengthOffset = 4;

inline constexpr uint8_t ReplyCode(uint8_t code) { return static_cast<uint8_t>(code + 1); }

// The two commands every instrument of the link knows the same way.
inline constexpr uint8_t kIdentify = 0xA0;
inline constexpr uint8_t kCommSettings = 0xB8;
inline constexpr uint8_t kSetBaudRate = 0xBA;
// The comm-settings reply: payload byte 0 the rates offered (a mask), bytes 4-5 the
// largest memory transfer in bytes, its eight parameter bytes included.
inline constexpr uint32_t kCommSettingsReplyBytes = 12;
inline constexpr uint32_t kCommSettingsMask = 0;
inline constexpr uint32_t kCommSettingsBlockLimit = 4;
// A mask below this offers nothing above kDefaultRate.
inline constexpr uint8_t kFastRatesMask = 16;
// The set-rate request: rate code, 0, 1, 0; its byte 2 counts the tenths of a second the
// request waits before it goes out when it sends the instrument back to the default rate.
inline constexpr uint32_t kSetBaudRatePayload = 4;
inline constexpr uint16_t kSetBaudRateWaitMs = 100;
// How often a request wrapped in FastWrap goes back to the set-rate request before the
// plan gives up.
inline constexpr uint16_t kWrappedRetries = 3;

// ---- texts ----
// Descriptions (and the base station's password) keep line feed, form feed and the
// printable ASCII characters.
constexpr bool IsDescriptionChar(unsigned char c) {
  return IsKeptChar(PasswordChars::kDescription, c);
}

// ---- clock ----
// The clock field every instrument of the link takes: second, minute and hour (BCD), 0,
// day and month (BCD), the year's remainder when divided by 4, then the rest of the year:
// its last two digits and its hundreds (BCD).
inline constexpr uint32_t kClockFieldBytes = 9;
// The clock field of the time now (UTC) moved by offset seconds.
void StampClockField(uint8_t field[kClockFieldBytes], int32_t offset);

// ---- the settings payload ----
// The settings reply and write of every instrument of the link: the flags (bit 7
// Fahrenheit), flags 2, values 1 to 3, a zero byte, the description's length and the
// description. What the other bits and the values mean is the instrument's own.
namespace settings {
inline constexpr uint32_t kSettingsFlags = 0;
inline constexpr uint32_t kSettingsFlags2 = 1;
inline constexpr uint32_t kSettingsValue1 = 2;
inline constexpr uint32_t kSettingsValue2 = 3;
inline constexpr uint32_t kSettingsValue3 = 4;
inline constexpr uint32_t kSettingsTextLength = 6;
inline constexpr uint32_t kSettingsText = 7;
inline constexpr uint8_t kSettingsFahrenheit = 0x80;
}  // namespace settings

// ---- rates ----
inline constexpr uint32_t kDefaultRate = 9600;
// The rate of a mask's highest set bit (bit 7 115200 ... bit 0 1200); kDefaultRate without one.
uint32_t RateOfMask(uint8_t mask);
// The single-bit code of a rate (0 for 0); kDefaultRate's code for a rate without one.
uint8_t CodeOfRate(uint32_t rate);

// Block flags of the link's requests.
inline constexpr uint16_t kOptionalReply = 0x0020;  // a device rebuilt from a file may lack it

// What the link's requests of one product type carry.
struct LinkProfile {
  uint16_t productType;      // its comm profile times every exchange
  uint16_t setRateDelay;     // the comm profile's reply delay item of kSetBaudRate
};

// One command: its code, the comm profile's reply delay item, its reply payload
// (kVariableReply: as long as the reply's own length field says), and whether a valid
// reply must begin its payload with a status byte of 0 (the reply-match block holds it).
inline constexpr int32_t kVariableReply = -1;
struct CommandShape {
  uint8_t code;
  uint16_t delayItem;
  int32_t replyPayload;
  bool statusZero = false;
};

// Builds a command request into blocks (reply, request and reply-match block): the
// request is block key 2 with the code as address and the payload behind the code and its
// length; the reply is key 2 with the address one higher and room for its payload; the
// reply-match block holds the reply's code and, unless the reply is variable, its length
// (and the status byte 0 of a statusZero command).
// A missing reply or request block records VMAPI_ERR_INCOMPLETE_OBJECT on owner.
bool BuildCommand(CRequestBlocks& blocks, const LinkProfile& link, const CommandShape& shape,
                  const uint8_t* payload, uint32_t length, CConnection* owner);

// A memory transfer of count bytes at address of an area, kept under the image block key:
// a read (data null) is answered with the eight parameter bytes and the data, and its
// reply-match block holds the reply's code, length and parameter bytes; a write carries
// the data and is answered like a command. Blocks and errors as BuildCommand.
struct MemoryShape {
  uint8_t code;
  uint16_t delayItem;
  int32_t key;
  uint8_t area;
};
bool BuildMemoryTransfer(CRequestBlocks& blocks, const LinkProfile& link, const MemoryShape& shape,
                         uint32_t address, uint16_t count, const uint8_t* data, CConnection* owner);

// Adds flags to the reply, request and reply-match block of a request (those present).
void AddFlags(CRequestBlocks& blocks, uint16_t flags);

// The code and payload of a block that holds a command header (null / 0 otherwise).
uint8_t CodeOf(const CMemBlock& block);
// The last command reply with this code among the blocks, or null.
const CMemBlock* LastReply(const CMemBlockList& blocks, uint8_t code);
// The parameter bytes of a memory transfer block, or null when it holds none.
const uint8_t* ParametersOf(const CMemBlock& block);
uint8_t* ParametersOf(CMemBlock& block);

// ---- the rate the instrument listens at ----
class CFastLink {
 public:
  explicit CFastLink(LinkProfile link) : link_(link) {}

  const LinkProfile& Link() const { return link_; }
  // What the comm-settings reply said: the rates offered (0 when none above the default),
  // the fastest of them, and the largest memory transfer (0 while unknown).
  uint32_t Mask() const { return mask_; }
  uint32_t NegotiatedRate() const { return negotiated_; }
  uint32_t BlockLimit() const { return blockLimit_; }
  // The rate the instrument is taken to listen at.
  uint32_t ListeningRate() const { return listening_; }
  // A saved image brings the negotiation back (the block limit is never saved).
  void RestoreNegotiation(uint32_t mask, uint32_t rate) {
    mask_ = mask;
    negotiated_ = rate;
  }

  // The payload of a comm-settings reply.
  void TakeCommSettings(const uint8_t* payload, uint32_t length);
  // Bytes of one memory transfer's data: the block limit less the parameter bytes, never
  // below kParameterBytes; without a known limit, on a line kParameterBytes, and for a
  // device rebuilt from a file (online false) no limit at all.
  uint32_t ChunkBytes(bool online) const;

  // On every request before it goes out: an identify or comm-settings request forgets the
  // negotiation; a set-rate request gets the code of the negotiated rate when it asks for
  // "the fastest" (0), and is dropped (block key 0) when the instrument offers no fast
  // rate or the request would change nothing; the baud field becomes the rate the request
  // goes out at (see the file comment).
  void StampRequest(CMemBlock& request);
  // On every reply before it is awaited: the rate it comes back at.
  void StampReply(CMemBlock& reply);
  // For a set-rate request: its code lowered to the port's fastest rate, and its reply
  // awaited at the rate it then sets. False for any other request.
  bool LimitBaudRate(CRequestBlocks& blocks, uint32_t fastest);
  // A reply that came over the line, or the block of a request whose reply never came (a
  // set-rate request may go unanswered). Replies served from an image say nothing of the
  // line and must not be passed here.
  void TakeReply(const CMemBlock& reply);

  // A set-rate request to rate (0: the negotiated rate) whose reply may be missing; after
  // it answers, skip requests of the plan are skipped.
  bool BuildSetBaudRate(CRequestBlocks& blocks, uint32_t rate, uint16_t skip,
                        CConnection* owner) const;
  // Adds to the plan: a set-rate request to the fastest rate (skipping the next on
  // success), one back to the default rate that waits kSetBaudRateWaitMs first, and the
  // wrapped request, which on failure steps back to the second set-rate request, at most
  // kWrappedRetries times.
  bool FastWrap(CBlockTransfer& plan, CRequestBlocks& wrapped, CConnection* owner) const;
  // Adds a request to the plan as it is, or inside FastWrap (wrapped);
  // VMAPI_ERR_OUT_OF_MEMORY on owner when the plan cannot take it.
  bool AddToPlan(CBlockTransfer& plan, CRequestBlocks& blocks, bool wrapped,
                 CConnection* owner) const;
  // Makes a request's blocks, has build fill them (it records its own errors) and adds them
  // as AddToPlan does; VMAPI_ERR_OUT_OF_MEMORY on owner when the blocks cannot be made.
  bool AddBuilt(CBlockTransfer& plan, bool wrapped, CConnection* owner,
                const std::function<bool(CRequestBlocks&)>& build) const;
  // While rate is not 0, identify and set-rate requests go out at rate whatever the
  // negotiation says, and an identify's reply comes back there (an instrument left at a
  // fast rate hears only that rate); 0 ends the search.
  void SeekAt(uint32_t rate) { seeking_ = rate; }
  // Adds a set-rate request back to the default rate: a plan leaves the instrument where
  // the next one (and the next handle) finds it. Dropped when it is there already.
  bool EndPlan(CBlockTransfer& plan, CConnection* owner) const;

 private:
  LinkProfile link_;
  uint32_t mask_ = 0;
  uint32_t negotiated_ = 0;
  uint32_t blockLimit_ = 0;
  uint32_t listening_ = kDefaultRate;
  // A rate a set-rate request may have moved the instrument to although its reply never
  // came; 0 for none.
  uint32_t possible_ = 0;
  // The rate a search for the instrument sends its set-rate request at; 0 for none.
  uint32_t seeking_ = 0;
};

// The rates above the default an instrument may listen at, fastest first.
inline constexpr uint32_t kFastRates[] = {115200, 57600, 38400, 19200};

}  // namespace fastlink
