// A stored logger's record rebuilt as the replies a logger of product type 14 sends when
// it is read directly, and the information of a stored logger decoded from them by a
// model of its own product type.
//
// A rebuilt reply is what the logger's read of up to eight bytes answers: its status byte
// (0x90 with the byte count plus 3), the bytes, and the 8-bit sum of the frame's lead byte
// and every byte before it; the family's model takes it as it takes a reply off the line.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "devicelib/base/byte_order.h"
#include "devicelib/base/check_sum.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/base/mem_block.h"
#include "devicelib/loggers/type12/type12.h"
#include "devicelib/memory/mem_block_list.h"
#include "devicelib/memory/param_location.h"
#include "devicelib/product/channel_set.h"
#include "devicelib/product/product_factories.h"
#include "devicelib/readers/type15/model.h"

using namespace type15;

namespace {

// The product type whose model and comm profile a rebuilt reply names, and the one the
// record's logger is parsed as.
constexpr uint16_t kRebuiltType = type12::kProfileType;
constexpr uint32_t kLoggerType = 14;
constexpr uint32_t kLoggerBaud = 1200;
constexpr uint16_t kLoggerDelayItem = 2;
constexpr uint32_t kPieceMost = type12::kReadAlignment;
static_assert(kRecordConfigBytes == type12::kConfigSize);

// One rebuilt read reply of n (1 to 8) bytes at (key, address).
bool MakeReply(CMemBlock& block, int32_t key, uint32_t address, const uint8_t* bytes, uint32_t n) {
  uint8_t data[1 + kPieceMost + 1] = {static_cast<uint8_t>(type12::kReadReply | (n + 3))};
  std::memcpy(data + 1, bytes, n);
  data[n + 1] = static_cast<uint8_t>(type12::kFrameFormat.leadByte +
                                     CCheckSum::ValueOf(kCheckSumSum8, data, n + 1));
  block.Clear();
  if (!block.SetData(data, n + 2)) return false;
  block.SetRequest(kRebuiltType, type12::kChecksumKind, kLoggerBaud, kLoggerDelayItem, 1);
  block.SetHeaderLength(1);
  block.SetRange(key, address, static_cast<int32_t>(n));
  return true;
}

// The logger's reading memory as the record rebuilds it: the bytes and which of them it
// gives.
struct Ring {
  uint8_t bytes[type12::kMemorySize] = {};
  bool known[type12::kMemorySize] = {};
  void Put(uint32_t address, const uint8_t* from, uint32_t n) {
    std::memcpy(bytes + address, from, n);
    std::fill(known + address, known + address + n, true);
  }
  // Zeros where nothing is known yet.
  void Zero(uint32_t address, uint32_t end) {
    for (uint32_t a = address; a < end; ++a) {
      if (!known[a]) bytes[a] = 0;
      known[a] = true;
    }
  }
};

// Copies the pieces under `key` into `into` by their offsets (a piece that does not fit is
// left out) and returns how many bytes they brought.
uint32_t JoinPieces(const CMemBlockList& blocks, int32_t key, std::vector<uint8_t>& into) {
  uint32_t joined = 0;
  for (uint32_t i = 0; i < blocks.GetCount(); ++i) {
    const CMemBlock* block = blocks.ElementAt(i);
    if (block == nullptr || block->Key() != key || block->Length() <= 0) continue;
    const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(block->Length()), block->PayloadLength());
    if (n == 0 || block->Address() >= into.size() || n > into.size() - block->Address()) continue;
    std::memcpy(into.data() + block->Address(), block->GetDataAt(0), n);
    joined += n;
  }
  return joined;
}

}  // namespace

bool CModelType15::ConvertStoredRecord(const uint8_t* record, uint32_t count, CMemBlockList& out,
                                       bool readings) const {
  if (record == nullptr || count < kRecordLength + 3) {
    SetError(Owner(), VMAPI_ERR_DATA_BLOCK_MISSING, 0, nullptr);
    return false;
  }
  const uint32_t length = GetU24(record + kRecordLength);
  if (length == 0 || length > count) {
    SetError(Owner(), VMAPI_ERR_DATA_BLOCK_MISSING, length, nullptr);
    return false;
  }
  std::unique_ptr<CProductModel> logger(CreateProductModel(Owner(), kLoggerType));
  if (logger == nullptr) {
    SetError(Owner(), VMAPI_ERR_NO_DEVICE, kLoggerType, nullptr);
    return false;
  }
  logger->SetStoredLoggerFlag(1);
  if (length < kShortestRecord) {
    SetError(Owner(), VMAPI_ERR_DATA_BLOCK_MISSING, length, nullptr);
    return false;
  }
  auto add = [&](int32_t key, uint32_t address, const uint8_t* bytes, uint32_t n) {
    CMemBlock block;
    if (!MakeReply(block, key, address, bytes, n) || !out.Add(block)) {
      SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, n + 2, nullptr);
      return false;
    }
    return true;
  };
  auto corrupt = [&](uint32_t needed) {
    SetError(Owner(), VMAPI_ERR_DATA_BLOCK_CORRUPT, needed, nullptr);
    return false;
  };

  // The identity and clock registers, each an 8-byte block.
  uint8_t registers[kPieceMost] = {};
  std::memcpy(registers, record + kRecordIdentity, kRecordIdentityBytes);
  CMemBlock identity;
  if (!MakeReply(identity, type12::kKeyRegisters, type12::kIdentityAddress, registers, kPieceMost)) {
    SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, kPieceMost + 2, nullptr);
    return false;
  }
  if (!logger->ParseReplyBlock(identity, 1) || !logger->ParseVersionReply(identity) ||
      !out.Add(identity)) {
    return false;
  }
  std::memset(registers, 0, sizeof registers);
  std::memcpy(registers, record + kRecordClock, kRecordClockBytes);
  CMemBlock clock;
  if (!MakeReply(clock, type12::kKeyRegisters, type12::kClockAddress, registers, kPieceMost)) {
    SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, kPieceMost + 2, nullptr);
    return false;
  }
  if (!logger->ParseReplyBlock(clock, 1) || !out.Add(clock)) return false;

  // The configuration, and in it where the ring stands.
  if (length < kRecordConfig + type12::kConfigSize) return corrupt(kRecordConfig + type12::kConfigSize);
  const uint8_t* config = record + kRecordConfig;
  for (uint32_t at = 0; at < type12::kConfigSize; at += kPieceMost) {
    if (!add(type12::kKeyConfig, at, config + at, kPieceMost)) return false;
  }
  if (!readings) return true;
  auto value = [&](uint32_t parameter) {
    CParamLocation where;
    logger->GetParameterLocation(where, parameter, 0);
    uint32_t v = 0;
    for (int32_t i = 0; i < where.length && where.address + i < type12::kConfigSize && i < 4; ++i) {
      v |= uint32_t{config[where.address + i]} << (8 * i);
    }
    return v;
  };
  const bool wrapped = (value(type12::kParamStatusByte) & type12::kStatusWrapped) != 0;
  const uint32_t oldest = value(type12::kParamOldestReading);
  const uint32_t next = value(type12::kParamWritePosition);
  const uint32_t first = type12::kFirstReadingAddress;
  const uint32_t end = type12::kMemorySize;
  if (oldest < first || oldest >= end || next < first || next >= end) return corrupt(oldest);

  // The ring's bytes from the oldest reading on, up to the next one to be written.
  auto ring = std::make_unique<Ring>();
  const uint8_t* bytes = record + kRecordRing;
  if (oldest < next) {
    const uint32_t n = next - oldest;
    if (uint64_t{kRecordRing} + n > length) {
      SetError(Owner(), VMAPI_ERR_DATA_BLOCK_MISSING, kRecordRing + n, nullptr);
      return false;
    }
    ring->Zero(wrapped && oldest <= first ? kWrappedRingPage : first, oldest);
    ring->Put(oldest, bytes, n);
  } else {
    const uint32_t tail = end - oldest;
    const uint32_t head = next - first;
    if (uint64_t{kRecordRing} + tail + head > length) {
      SetError(Owner(), VMAPI_ERR_DATA_BLOCK_MISSING, kRecordRing + tail + head, nullptr);
      return false;
    }
    ring->Put(oldest, bytes, tail);
    ring->Put(first, bytes + tail, head);
  }
  // The page the next reading goes to is read whole; a wrapped ring is held to its end.
  if (!wrapped) {
    ring->Zero(next, std::min(end, next + kPieceMost - next % kPieceMost));
  } else if (oldest < next) {
    ring->Zero(next, end);
  }

  // Pieces within the logger's 8-byte pages, in rising addresses.
  for (uint32_t a = kWrappedRingPage; a < end;) {
    if (!ring->known[a]) {
      ++a;
      continue;
    }
    uint32_t b = a;
    while (b < end && ring->known[b] && (b == a || b % kPieceMost != 0)) ++b;
    if (!add(type12::kKeyReadings, a, ring->bytes + a, b - a)) return false;
    a = b;
  }
  return true;
}

bool CModelType15::RecordHeld(const std::vector<uint8_t>& record, const CMemBlockList& blocks) {
  uint32_t address = 0;
  uint32_t length = 0;
  bool held = !directoryChecked_ || (FindRecord(recordGroup_, address, length) &&
                                     address == recordAddress_ && length == recordLength_);
  if (held && headChecked_ != 0) {
    std::vector<uint8_t> head(headChecked_, 0);
    held = JoinPieces(blocks, kKeyRecordHead, head) == head.size() && record.size() >= head.size() &&
           std::equal(head.begin(), head.end(), record.begin());
  }
  if (!held) {
    recordChanged_ = true;
    RefuseChanged(recordGroup_);
  }
  return held;
}

bool CModelType15::DecodeStoredLogger(INFO_REQUEST* request, CMemBlockList& blocks, CDevice& device) {
  // The record's pieces joined by their offsets. Bytes of two states of the record, or of
  // none once it moved (the station collected meanwhile), make no logger.
  std::vector<uint8_t> record(recordLength_, 0);
  const uint32_t joined = JoinPieces(blocks, kKeyRecord, record);
  if (!RecordHeld(record, blocks)) return false;
  if (joined == 0) {
    SetError(Owner(), VMAPI_ERR_DATA_BLOCK_MISSING, 0, nullptr);
    return false;
  }
  CMemBlockList rebuilt;
  if (!ConvertStoredRecord(record.data(), static_cast<uint32_t>(record.size()), rebuilt, true)) {
    return false;
  }
  const CMemBlock* head = rebuilt.ElementAt(0);
  std::unique_ptr<CProductModel> logger(CreateProductModel(Owner(), head->ProductType()));
  std::unique_ptr<CChannelSet> channels(CreateChannelSet(head->ProductType(), Owner()));
  if (logger == nullptr || channels == nullptr) {
    SetError(Owner(), VMAPI_ERR_NO_DEVICE, head->ProductType(), nullptr);
    return false;
  }
  logger->SetStoredLoggerFlag(1);
  for (uint32_t i = 0; i < rebuilt.GetCount(); ++i) {
    if (!logger->ParseReplyBlock(*rebuilt.ElementAt(i), 1)) return false;
  }
  // The logger's own channel set while its model decodes; the station keeps its own.
  CChannelSet* station = request->channelSet;
  request->channelSet = channels.get();
  const bool decoded = logger->DecodeInfo(request, rebuilt, device);
  request->channelSet = station;
  return decoded;
}
