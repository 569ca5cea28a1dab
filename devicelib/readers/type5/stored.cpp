// The loggers a reader keeps in its data area: the walk that reads the area only as far as
// the wanted record, the check of a record, and the conversion of one record into the
// blocks the logger's own model takes, as if the logger had been read directly.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "devicelib/base/byte_order.h"
#include "devicelib/base/check_sum.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/base/mem_block.h"
#include "devicelib/loggers/family134/model.h"
#include "devicelib/loggers/type1/model.h"
#include "devicelib/loggers/type12/type12.h"
#include "devicelib/loggers/type3/type3.h"
#include "devicelib/loggers/type4/type4.h"
#include "devicelib/memory/mem_block_list.h"
#include "devicelib/memory/request_blocks.h"
#include "devicelib/product/channel_set.h"
#include "devicelib/product/product_factories.h"
#include "devicelib/readers/type5/model.h"

using namespace type5;

namespace {

// A numeric parameter of a logger model, read into a wide zeroed value.
uint32_t Number(CProductModel& model, const CMemBlock& block, uint32_t id, bool* found = nullptr) {
  uint64_t value = 0;
  const bool ok = model.GetParameter(&value, block, id, 0);
  if (found != nullptr) *found = ok;
  return static_cast<uint32_t>(value);
}

// ---- what the conversions need of each logger type that keeps its own blocks ----

// The readings of one moment take this many bytes: a type-1 logger keeps one byte for each
// enabled channel, the others one.
uint32_t OneByteSets(CProductModel&, const CMemBlock&) { return 1; }
uint32_t Type1Sets(CProductModel& model, const CMemBlock& config) {
  auto* m = dynamic_cast<CModelType1*>(&model);
  const bool both = m != nullptr && m->GetStatusFlag(config, type1::kFlagKindChannel, 0) &&
                    m->GetStatusFlag(config, type1::kFlagKindChannel, 1);
  return both ? 2 : 1;
}

// The model keeps its status byte as its own information decoding would.
void TakeA5Status(CProductModel& model, uint8_t status) {
  if (auto* m = dynamic_cast<CModelFamily134*>(&model)) m->SetStatusByte(status);
}

struct LoggerRow {
  uint32_t productType;
  uint32_t identityCode;   // the read request of the identity (version) reply
  uint32_t configCode;     // the read request of the configuration block
  uint32_t statusParam;    // the status byte
  uint32_t countParam;     // the readings stored, in bytes (the stored-readings end)
  uint32_t capacityParam;  // the ring's size in bytes, where the model has it
  uint32_t capacityCap;    // the same as a capability, where it does not
  uint32_t limitParam;     // the readings limit in bytes (0: none)
  uint32_t segmentCode;    // the read request of a block behind the readings (0: none)
  uint32_t (*setBytes)(CProductModel& model, const CMemBlock& config);
  void (*takeStatus)(CProductModel& model, uint8_t status);
};

constexpr LoggerRow kLoggerRows[] = {
    {1, type1::kParamVersionCommand, type1::kParamHeader, type1::kParamStatus,
     type1::kParamBytesUsed, type1::kParamCapacityCode, type1::kCap1ReadingCapacity,
     type1::kParamReadingsLimit, type1::kParamSegment, Type1Sets, TakeA5Status},
    {3, type3::kParamStatusBlock, type3::kParamHeader, type3::kParamStatus,
     type3::kParamBytesStored, type3::kParamNoLocation25, type3::kCap3AreaSize, 0, 0, OneByteSets,
     TakeA5Status},
    {4, type4::kParamStatusBlock, type4::kParamHeader, type4::kParamStatus,
     type4::kParamBytesStored, type4::kParamAreaSize, type4::kCap4AreaSize, 0, 0, OneByteSets,
     TakeA5Status},
};

const LoggerRow* FindLoggerRow(uint32_t productType) {
  for (const LoggerRow& row : kLoggerRows) {
    if (row.productType == productType) return &row;
  }
  return nullptr;
}

// The status bit of a logger whose ring has wrapped (its oldest readings overwritten).
constexpr uint8_t kStatusWrapped = 0x08;

// A reply block of a logger model: a copy of its request block (whose bytes stand for the
// reply's header and prefix) with the payload behind them.
bool MakeReply(CMemBlock& out, const CMemBlock& request, const uint8_t* payload, uint32_t n,
               uint32_t zeros = 0) {
  if (!out.Assign(request)) return false;
  if (n != 0 && !out.Append(payload, n)) return false;
  for (uint32_t i = 0; i < zeros; ++i) {
    if (!out.AppendByte(0)) return false;
  }
  return true;
}

// ---- the packets of a logger of types 12 to 14 ----

// The reply to a read of n bytes starts with this status byte; the packet's check byte is
// the 8-bit sum over the logger's lead byte, the status byte and the payload.
uint8_t Class9Status(uint32_t n) { return static_cast<uint8_t>(type12::kReadReply | (n + 3)); }
constexpr uint16_t kClass9Item = 2;
constexpr uint32_t kClass9Baud = 1200;
constexpr uint32_t kClass9Chunk = 8;

bool MakeClass9Packet(CMemBlock& out, int32_t key, uint32_t address, const uint8_t* payload,
                      uint32_t n) {
  out.Clear();
  const uint8_t status = Class9Status(n);
  bool ok = out.AppendByte(status);
  for (uint32_t i = 0; i < n && ok; ++i) ok = out.AppendByte(payload != nullptr ? payload[i] : 0);
  // The sum of the frame's bytes, its lead byte included.
  ok = ok && out.AppendByte(static_cast<uint8_t>(
                 type12::kFrameFormat.leadByte +
                 CCheckSum::ValueOf(kCheckSumSum8, out.Data(), out.DataLength())));
  out.SetRequest(type12::kProfileType, type12::kChecksumKind, kClass9Baud, kClass9Item, 1);
  out.SetHeaderLength(1);
  out.SetPrefixLength(0);
  out.SetRange(key, address, static_cast<int32_t>(n));
  return ok;
}

}  // namespace

// ---- the walk ----

void CReaderModel::ResetDataWalk(uint32_t group) {
  wantedGroup_ = group;
  recordAddress_ = DataStart();
  recordsPassed_ = 0;
  recordLength_ = 0;
  // The first record is entered: its length is still to be read.
  stateFlags_ |= kWalkEntered;
}

void CReaderModel::Walk(const CMemBlock& block) {
  const uint64_t a = block.Address();
  uint64_t p = block.PayloadLength();
  if (block.Length() >= 0) p = std::min<uint64_t>(p, static_cast<uint32_t>(block.Length()));
  if (p == 0) return;
  const uint64_t end = a + p;
  const uint8_t* bytes = block.GetDataAt(0);
  for (;;) {
    // Every record that is complete and ends inside this block is passed.
    while ((stateFlags_ & kWalkEntered) == 0 && recordLength_ != 0 &&
           uint64_t{recordAddress_} + recordLength_ < end) {
      ++recordsPassed_;
      recordAddress_ += recordLength_;
      recordLength_ = 0;
      stateFlags_ |= kWalkEntered;
    }
    // The record after the wanted one is complete: no more of the area is read.
    if (recordsPassed_ > wantedGroup_) {
      stateFlags_ &= static_cast<uint8_t>(~kWalkEntered);
      return;
    }
    if ((stateFlags_ & kWalkEntered) == 0) return;
    // The three length bytes, wherever they lie in this block.
    for (uint32_t i = 1; i <= 3; ++i) {
      const uint64_t at = uint64_t{recordAddress_} + i;
      if (at >= a && at < end) recordLength_ |= uint32_t{bytes[at - a]} << (8 * (i - 1));
    }
    const uint64_t third = uint64_t{recordAddress_} + 3;
    if (third < a || third >= end) return;  // the rest comes with the next block
    stateFlags_ &= static_cast<uint8_t>(~kWalkEntered);
    if (recordLength_ == 0 || uint64_t{recordAddress_} + recordLength_ >= end) return;
  }
}

// ---- one record ----

bool CReaderModel::BuildStoredLoggerBlocks(CMemBlockList& out, uint32_t group,
                                           const uint8_t* data, size_t length) {
  if (data == nullptr || group == 0) {
    SetError(Owner(), VMAPI_ERR_DATA_BLOCK_MISSING, group, nullptr);
    return false;
  }
  // Records 1 to group, stepped over by their lengths: each must end inside the copy.
  size_t at = 0;
  size_t recordLength = 0;
  for (uint32_t k = 1; k <= group; ++k) {
    if (length - at < kRecordHeader) {
      SetError(Owner(), VMAPI_ERR_DATA_BLOCK_MISSING, k, nullptr);
      return false;
    }
    recordLength = GetU24(data + at + 1);
    if (recordLength == 0 || recordLength > length - at) {
      SetError(Owner(), VMAPI_ERR_DATA_BLOCK_MISSING, k, nullptr);
      return false;
    }
    if (k < group) at += recordLength;
  }
  const std::span<const uint8_t> record(data + at, recordLength);
  if (record.size() < kRecordHeader + kRecordCrc) {
    SetError(Owner(), VMAPI_ERR_DATA_BLOCK_MISSING, group, nullptr);
    return false;
  }
  if ((stateFlags_ & kDataGroupRead) != 0) {
    CCheckSum crc(kCheckSumCrc16Kermit);
    if (crc.Verify(record.data(), record.size()) == 0) {
      SetError(Owner(), VMAPI_ERR_DATA_BLOCK_CORRUPT, group, nullptr);
      return false;
    }
  }
  const uint8_t mapped = MapRecordClass(record[0]);
  const uint32_t loggerType = StoredLoggerType(mapped);
  if (loggerType == 0) {
    SetError(Owner(), VMAPI_ERR_DATA_SEGMENT_VERSION, record[0], nullptr);
    return false;
  }
  if (loggerType == 14) return ConvertClass9Record(out, record);
  return ConvertLoggerRecord(out, loggerType, record);
}

bool CReaderModel::ConvertLoggerRecord(CMemBlockList& out, uint32_t loggerType,
                                       std::span<const uint8_t> record) {
  const LoggerRow* row = FindLoggerRow(loggerType);
  std::unique_ptr<CProductModel> M(row != nullptr ? CreateProductModel(Owner(), loggerType) : nullptr);
  if (M == nullptr) {
    SetError(Owner(), VMAPI_ERR_NO_DEVICE, loggerType, nullptr);
    return false;
  }
  M->SetStoredLoggerFlag(1);
  const size_t end = record.size() - kRecordCrc;  // the bytes before the record's CRC
  size_t at = kRecordHeader;
  auto missing = [&]() {
    SetError(Owner(), VMAPI_ERR_DATA_BLOCK_MISSING, static_cast<uint32_t>(record.size()), nullptr);
    return false;
  };
  auto list = [&](const CMemBlock& block) {
    if (out.Add(block)) return true;
    SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, block.Capacity(), nullptr);
    return false;
  };
  // The request block of one of the model's reads, prepared as it would go out.
  auto request = [&](CRequestBlocks& blocks, uint32_t code) {
    if (!blocks.IsComplete() || !M->BuildReadRequest(blocks, code, 0)) return false;
    return M->PrepareRequest(*blocks.Request());
  };

  // 1. The identity: the logger's version reply.
  CRequestBlocks identityRead(true, true, true);
  if (!request(identityRead, row->identityCode)) return false;
  if (end - at < kRecordIdentity) return missing();
  CMemBlock identity;
  if (!MakeReply(identity, *identityRead.Request(), record.data() + at, kRecordIdentity)) {
    SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, kRecordIdentity, nullptr);
    return false;
  }
  if (!M->ParseReplyBlock(identity, 0) || !M->ParseVersionReply(identity) || !list(identity)) {
    return false;
  }
  at += kRecordIdentity;
  statusBlock_ = 1;

  // 2. The configuration block, of the length the model reads.
  CRequestBlocks configRead(true, true, true);
  if (!request(configRead, row->configCode)) return false;
  const int32_t L = configRead.Request()->Length();
  if (L <= 0) return missing();
  if (record.size() < static_cast<size_t>(L) + row_.recordReserve || end - at < static_cast<size_t>(L)) {
    return missing();
  }
  CMemBlock config;
  if (!MakeReply(config, *configRead.Request(), record.data() + at, static_cast<uint32_t>(L))) {
    SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, static_cast<uint32_t>(L), nullptr);
    return false;
  }
  if (!M->ParseReplyBlock(config, 0) || !M->ParseStatusReply(config)) return false;
  const uint8_t status = static_cast<uint8_t>(Number(*M, config, row->statusParam));
  row->takeStatus(*M, status);
  at += static_cast<size_t>(L);

  // 3. A wrapped ring is kept in the record oldest reading first: its end moves to the
  // end of the ring, one set short of it.
  const bool wrapped = M->GetCapability(kCapOverwriteWhenFull, nullptr) && (status & kStatusWrapped) != 0;
  const uint32_t set = row->setBytes(*M, config);
  if (wrapped) {
    bool found = false;
    uint32_t ring = Number(*M, config, row->capacityParam, &found);
    if (!found) M->GetCapability(row->capacityCap, &ring);
    M->SetParameter(config, ring > set ? ring - set : 0, row->countParam, 0);
  }
  if (!list(config)) return false;

  // 4. The readings.
  if (!row_.readingsOnGroupRead || (stateFlags_ & kDataGroupRead) != 0) {
    uint32_t n = Number(*M, config, row->countParam);
    if (row->limitParam != 0) n = std::min(n, Number(*M, config, row->limitParam));
    if (wrapped) n += set;
    if (end - at < n) return missing();
    CMemBlock readings;
    if (!readings.Assign(config)) {
      SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, config.Capacity(), nullptr);
      return false;
    }
    readings.SetRange(kMemKeyMain, static_cast<uint32_t>(L), static_cast<int32_t>(n));
    readings.SetLength(readings.PayloadOffset());
    if (!M->PrepareRequest(readings)) return false;
    CMemBlock reply;
    if (!MakeReply(reply, readings, record.data() + at, n, wrapped ? set : 0)) {
      SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, n, nullptr);
      return false;
    }
    if (!M->ParseReplyBlock(reply, 0) || !list(reply)) return false;
    at += n;
  }

  // 5. A block the logger keeps behind its readings (its configuration segment).
  CRequestBlocks segmentRead(true, true, true);
  if (row->segmentCode != 0 && segmentRead.IsComplete() &&
      M->BuildReadRequest(segmentRead, row->segmentCode, 0) &&
      M->PrepareRequest(*segmentRead.Request()) && segmentRead.Request()->Key() != kMemKeyNone) {
    const int32_t n = segmentRead.Request()->Length();
    if (n <= 0 || end - at < static_cast<size_t>(n)) return missing();
    CMemBlock segment;
    if (!MakeReply(segment, *segmentRead.Request(), record.data() + at, static_cast<uint32_t>(n))) {
      SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, static_cast<uint32_t>(n), nullptr);
      return false;
    }
    if (!M->ParseReplyBlock(segment, 0) || !list(segment)) return false;
  }
  return !out.IsEmpty();
}

bool CReaderModel::ConvertClass9Record(CMemBlockList& out, std::span<const uint8_t> record) {
  using namespace type12;
  if (record.size() < kClass9Config) {
    SetError(Owner(), VMAPI_ERR_DATA_BLOCK_MISSING, static_cast<uint32_t>(record.size()), nullptr);
    return false;
  }
  std::unique_ptr<CProductModel> M(CreateProductModel(Owner(), 12));
  if (M == nullptr) {
    SetError(Owner(), VMAPI_ERR_NO_DEVICE, 12, nullptr);
    return false;
  }
  M->SetStoredLoggerFlag(1);
  const size_t end = record.size() - kRecordCrc;
  const uint8_t* r = record.data();
  auto corrupt = [&]() {
    SetError(Owner(), VMAPI_ERR_DATA_BLOCK_CORRUPT, static_cast<uint32_t>(record.size()), nullptr);
    return false;
  };
  if (end < kClass9Readings) return corrupt();
  CMemBlock packet;
  auto emit = [&](int32_t key, uint32_t address, const uint8_t* payload, uint32_t n) {
    if (!MakeClass9Packet(packet, key, address, payload, n)) {
      SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, n + 2, nullptr);
      return false;
    }
    if (!M->ParseReplyBlock(packet, 0)) return false;
    if (!out.Add(packet)) {
      SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, packet.Capacity(), nullptr);
      return false;
    }
    return true;
  };

  // 1. The identity registers, 2. the clock registers (the status bytes).
  uint8_t block[kClass9Chunk] = {};
  std::memcpy(block, r + kRecordHeader, kClass9Identity);
  if (!MakeClass9Packet(packet, kKeyRegisters, kIdentityAddress, block, kClass9Chunk) ||
      !M->ParseReplyBlock(packet, 0) || !M->ParseVersionReply(packet) || !out.Add(packet)) {
    return false;
  }
  std::memset(block, 0, sizeof block);
  std::memcpy(block, r + kRecordHeader + kClass9Identity, kClass9Status);
  if (!emit(kKeyRegisters, kClockAddress, block, kClass9Chunk) ||
      !emit(kKeyRegisters, kClockAddress, block, kClass9Chunk)) {
    return false;
  }

  // 3. Where the ring stands, through the model's own parameters.
  const uint8_t* config = r + kRecordHeader + kClass9Identity + kClass9Status;
  CMemBlock C;
  C.SetRange(type12::kKeyConfig, 0, kClass9Config);
  if (!C.SetData(config, kClass9Config)) {
    SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, kClass9Config, nullptr);
    return false;
  }
  const uint32_t S = Number(*M, C, kParamWritePosition);
  const uint32_t E = std::max(Number(*M, C, kParamOldestReading), kFirstReadingAddress);
  const bool W = (Number(*M, C, kParamStatusByte) & type12::kStatusWrapped) != 0;

  // 4. The configuration.
  statusBlock_ = out.GetCount() + kOptionBlockAddress / kClass9Chunk;
  for (uint32_t address = 0; address < kClass9Config; address += kClass9Chunk) {
    if (!emit(type12::kKeyConfig, address, config + address, kClass9Chunk)) return false;
  }
  if (row_.readingsOnGroupRead && (stateFlags_ & kDataGroupRead) == 0) return true;

  // 6. The readings, put back where the logger kept them: the record holds them oldest
  // first from offset 80.
  const uint8_t* readings = r + kClass9Readings;
  const size_t held = end - kClass9Readings;
  if (S < kFirstReadingAddress || S > kMemorySize || E > kMemorySize) return corrupt();
  const uint32_t inRecord = E < S ? S - E : kReadingCapacity - (E - S);
  if (held < inRecord) {
    SetError(Owner(), VMAPI_ERR_DATA_BLOCK_MISSING, static_cast<uint32_t>(record.size()), nullptr);
    return false;
  }
  // A run of packets over [from, to): record bytes, or zeros when bytes is null; the first
  // chunk may be shorter (or lead in with zeros), every following one is 8 bytes, and a
  // chunk is cut where the run ends.
  auto run = [&](uint32_t from, uint32_t to, const uint8_t* bytes, uint32_t first) {
    uint32_t address = from;
    uint32_t chunk = first;
    while (address < to) {
      const uint32_t n = std::min(chunk, to - address);
      if (!emit(kKeyReadings, address, bytes != nullptr ? bytes + (address - from) : nullptr, n)) {
        return false;
      }
      address += n;
      chunk = kClass9Chunk;
    }
    return true;
  };
  // A wrapped ring whose oldest reading is the first of the memory starts with a packet
  // from 4 bytes below it, its first 4 bytes zeros.
  if (W && E == kFirstReadingAddress && (E < S || S == E)) {
    std::memset(block, 0, sizeof block);
    const uint32_t first = std::min<uint32_t>(4, E < S ? S - E : kReadingCapacity);
    std::memcpy(block + 4, readings, first);
    if (!emit(kKeyReadings, kFirstReadingAddress - 4, block, 4 + first)) return false;
    readings += first;
    const uint32_t from = E + first;
    if (E < S) {
      if (!run(from, S, readings, kClass9Chunk)) return false;
    } else if (!run(from, kMemorySize, readings, kClass9Chunk)) {
      return false;
    }
  } else if (E < S) {
    if (!run(kFirstReadingAddress, E, nullptr, kClass9Chunk) ||
        !run(E, S, readings, kClass9Chunk)) {
      return false;
    }
  } else if (!run(E, kMemorySize, readings, kClass9Chunk) ||
             !run(kFirstReadingAddress, S, readings + (kMemorySize - E), kClass9Chunk)) {
    return false;
  }
  const uint32_t toBoundary = kClass9Chunk - S % kClass9Chunk;
  if (W && E < S) return run(S, kMemorySize, nullptr, toBoundary);
  if (!W && S < kMemorySize) return emit(kKeyReadings, S, nullptr, toBoundary);
  return true;
}

// ---- a data group's information ----

bool CReaderModel::FeedStoredLogger(CProductModel& model, CMemBlockList& blocks) const {
  for (uint32_t i = 0; i < blocks.GetCount(); ++i) {
    if (!model.ParseReplyBlock(*blocks.ElementAt(i), 0)) return false;
  }
  CMemBlock* identity = blocks.ElementAt(0);
  CMemBlock* status = blocks.ElementAt(statusBlock_);
  return identity != nullptr && status != nullptr && model.ParseVersionReply(*identity) &&
         model.ParseStatusReply(*status);
}

bool CReaderModel::DecodeStoredLoggerInfo(INFO_REQUEST* request, CMemBlockList& blocks,
                                          CDevice& device) {
  // The data area as far as it was read, every block at its place in a zeroed copy.
  const uint32_t start = DataStart();
  uint64_t last = 0;
  auto payloadOf = [](const CMemBlock& block) {
    uint32_t n = block.PayloadLength();
    if (block.Length() >= 0) n = std::min(n, static_cast<uint32_t>(block.Length()));
    return n;
  };
  for (uint32_t i = 0; i < blocks.GetCount(); ++i) {
    const CMemBlock* block = blocks.ElementAt(i);
    if (block == nullptr || block->Key() != kKeyData || block->Address() < start) continue;
    const uint32_t n = payloadOf(*block);
    if (n != 0) last = std::max(last, uint64_t{block->Address()} + n);
  }
  if (last == 0) {
    SetError(Owner(), VMAPI_ERR_DATA_BLOCK_MISSING, request->dataGroup, nullptr);
    return false;
  }
  const size_t size = static_cast<size_t>(last - start);
  std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[size]());
  if (copy == nullptr) {
    SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, static_cast<uint32_t>(size), nullptr);
    return false;
  }
  for (uint32_t i = 0; i < blocks.GetCount(); ++i) {
    const CMemBlock* block = blocks.ElementAt(i);
    if (block == nullptr || block->Key() != kKeyData || block->Address() < start) continue;
    const uint32_t n = payloadOf(*block);
    if (n != 0) std::memcpy(copy.get() + (block->Address() - start), block->GetDataAt(0), n);
  }

  CMemBlockList built;
  if (!BuildStoredLoggerBlocks(built, request->dataGroup, copy.get(), size)) return false;
  const uint32_t loggerType = built.ElementAt(0)->ProductType();
  std::unique_ptr<CProductModel> model(CreateProductModel(Owner(), loggerType));
  if (model == nullptr) {
    SetError(Owner(), VMAPI_ERR_NO_DEVICE, loggerType, nullptr);
    return false;
  }
  model->SetStoredLoggerFlag(1);
  if (!FeedStoredLogger(*model, built)) return false;
  CChannelSet* set = CreateChannelSet(loggerType, Owner());
  if (set == nullptr) {
    SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, 0, nullptr);
    return false;
  }
  // The caller of the information read frees the set it finds in place of its own.
  request->channelSet = set;
  return model->DecodeInfo(request, built, device);
}
