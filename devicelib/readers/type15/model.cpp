// Identity, capabilities, the command builders, the requests and replies, and the
// directory of the type-15 model.
#include "devicelib/readers/type15/model.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "devicelib/base/bcd.h"
#include "devicelib/base/byte_order.h"
#include "devicelib/base/connection.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/base/mem_block.h"
#include "devicelib/context/lib_reg_key.h"
#include "devicelib/memory/block_transfer.h"
#include "devicelib/memory/request_blocks.h"
#include "platform/clock.h"

using namespace type15;
using fastlink::CodeOf;
using fastlink::ParametersOf;
using fastlink::ReplyCode;

namespace {

// The library setting that holds the station's open password.
constexpr char kOptionsKey[] = "Options";
constexpr char kOpenPasswordValue[] = "StationOpenPassword";
constexpr char kOpenPasswordDefault[] = "6284";

// Where a directory entry in use places its record; false for one not in use, or of a
// length of 0 or past kFullRecordBytes.
bool PlaceOf(const uint8_t* entry, uint32_t& address, uint32_t& length) {
  if (entry[kEntryState] != 0) return false;
  // A full-size byte of 1 stands for a record of kFullRecordBytes, and the entry's own length
  // field is then not looked at.
  length = entry[kEntryFullSize] == 1 ? kFullRecordBytes : GetU24(entry + kEntryLength);
  // The start in the entry counts from kRecordBase. Both outputs are already written when the
  // length is refused below, so a caller may use them only after true.
  address = GetU24(entry + kEntryStart) + kRecordBase;
  return length != 0 && length <= kFullRecordBytes;
}

bool IsStationPassword(const std::string& text) {
  return text.size() == kPasswordLength &&
         std::all_of(text.begin(), text.end(), [](char c) {
           return IsDescriptionChar(static_cast<unsigned char>(c));
         });
}

}  // namespace

CModelType15::CModelType15(CConnection* owner)
    : CProductModel(owner, ProductTables{kProductType, kCapabilities, {}}), link_(kLink) {}

CModelType15::~CModelType15() = default;

bool CModelType15::Online() const {
  return !IsBadConnection(Owner()) && Owner()->Descriptor().IsDeviceConnection();
}

bool CModelType15::GetCapability(uint32_t code, void* out) const {
  if (code == kCapPasswordProtectable) {
    // The one password (index 0) covers the station's levels; no other index exists.
    return AnswerOnePassword(out, kPasswordLevels);
  }
  return CProductModel::GetCapability(code, out);
}

bool CModelType15::CheckPortSpeed(CRequestBlocks& request, uint32_t fastest) {
  return link_.LimitBaudRate(request, fastest);
}

// The setting is read again at each call. A text of the wrong length or with a character outside
// the description set gives way to the default as a whole, so the password command gets a payload
// of the length it needs. The bytes carry no terminator.
std::vector<uint8_t> CModelType15::OpenPassword() {
  CLibRegKey key;
  key.Open(kOptionsKey, CLibRegKey::Access::kRead);
  std::string text = key.ReadString(kOpenPasswordValue, kOpenPasswordDefault);
  if (!IsStationPassword(text)) text = kOpenPasswordDefault;
  return std::vector<uint8_t>(text.begin(), text.end());
}

// ---- requests ----

bool CModelType15::BuildCommand(CRequestBlocks& blocks, const fastlink::CommandShape& shape,
                                const uint8_t* payload, uint32_t length) const {
  return fastlink::BuildCommand(blocks, kLink, shape, payload, length, Owner());
}

bool CModelType15::BuildMemoryRead(CRequestBlocks& blocks, uint8_t area, uint32_t address,
                                   uint16_t count, int32_t key, uint32_t imageAddress) const {
  if (!fastlink::BuildMemoryTransfer(blocks, kLink, {kReadMemory, kReadMemoryDelay, key, area},
                                     address, count, nullptr, Owner())) {
    return false;
  }
  // The station's address goes out in the parameter bytes; the image keeps the bytes
  // where they belong to the caller (a record from its first byte on).
  for (int i = kRequestReply; i <= kRequestExpected; ++i) {
    if (CMemBlock* block = blocks.Block(i)) block->SetRange(key, imageAddress, count);
  }
  return true;
}

bool CModelType15::AddCommand(CBlockTransfer& plan, const fastlink::CommandShape& shape,
                              bool wrapped, const uint8_t* payload, uint32_t length,
                              uint16_t flags) const {
  return link_.AddBuilt(plan, wrapped, Owner(), [&](CRequestBlocks& blocks) {
    if (!BuildCommand(blocks, shape, payload, length)) return false;
    fastlink::AddFlags(blocks, flags);
    return true;
  });
}

bool CModelType15::BuildReadRequest(CRequestBlocks& request, uint32_t flag, uint32_t) {
  if (request.Reply() == nullptr || request.Request() == nullptr) {
    SetError(Owner(), VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return false;
  }
  // A nonzero flag is declined without an error being set, unlike the missing blocks above.
  if (flag != 0) return false;
  return BuildCommand(request, kIdentifyShape);
}

bool CModelType15::BuildReadRequestList(CBlockTransfer& transfer, uint32_t flag, uint32_t,
                                        bool notFromImage, bool flagB) {
  if (flag != 0) return false;
  // Where this call's requests begin: the flags below go only to blocks added here. With two
  // requests already in the transfer the loop starts at index 2, which relies on the reply and
  // expected lists growing in step with the requests.
  const uint32_t first = transfer.Requests() != nullptr ? transfer.Requests()->GetCount() : 0;
  // The return to the default rate goes into the plan ahead of the identify request, so the
  // station is asked who it is only after that step.
  CRequestBlocks back(true, true, true);
  if (!back.IsComplete() || !link_.BuildSetBaudRate(back, fastlink::kDefaultRate, 0, Owner()) ||
      !transfer.AddRequest(back) || !AddCommand(transfer, kIdentifyShape, false)) {
    return false;
  }
  const uint16_t flags = static_cast<uint16_t>((notFromImage ? kMemBlockReadFromDevice : 0) |
                                               (flagB ? 0x1000 : 0));
  for (int list = kTransferReplies; flags != 0 && list <= kTransferExpected; ++list) {
    CMemBlockList* blocks = transfer.List(list);
    for (uint32_t i = first; blocks != nullptr && i < blocks->GetCount(); ++i) {
      if (CMemBlock* block = blocks->ElementAt(i)) block->SetFlags(block->Flags() | flags);
    }
  }
  return true;
}

// Directory and record reads share the code kReadMemory; only the area parameter tells them apart.
// Without parameter bytes a request does not count as a record read.
bool CModelType15::ReadsRecords(const CMemBlock& request) {
  const uint8_t* parameters = ParametersOf(request);
  return CodeOf(request) == kReadMemory && parameters != nullptr &&
         parameters[fastlink::kParamArea] == kAreaRecords;
}

bool CModelType15::PrepareRequest(CMemBlock& request) {
  // A record the directory no longer places where the plan reads it: the rest of it would
  // be bytes of another record, or past the records.
  if (recordChanged_ && ReadsRecords(request)) {
    // The request loses its key and gets no link stamp, yet the result is true: the change is
    // reported through recordChanged_, not as a failure of this step.
    request.SetKey(kMemKeyNone);
    return true;
  }
  // EncodeInfo plans the clock as zeros; the time goes in here, so it is the time of sending and
  // not of planning. It must come before the link stamps the request, which then sees the final
  // payload.
  if (CodeOf(request) == kSetClock && request.PayloadLength() >= kClockBytes) {
    StampClock(request.GetDataAt(0));
  }
  link_.StampRequest(request);
  return true;
}

bool CModelType15::PrepareReply(CMemBlock& reply) {
  link_.StampReply(reply);
  return true;
}

bool CModelType15::PrepareResend(CMemBlock&) { return true; }

// ---- replies ----

bool CModelType15::ParseReplyBlock(CMemBlock& reply, uint32_t argument) {
  if (argument != 0) link_.TakeReply(reply);
  if (reply.Key() == kKeyDirectory) {
    // A piece of the directory, from the line (with its parameter bytes) or the image.
    const uint8_t* parameters = ParametersOf(reply);
    // A piece that names another area is passed over without an error. One without parameter bytes
    // is taken on its key alone.
    if (parameters != nullptr && parameters[fastlink::kParamArea] != kAreaDirectory) return true;
    const uint32_t address = reply.Address();
    const uint32_t length = reply.Length() > 0 ? static_cast<uint32_t>(reply.Length()) : 0;
    // The address is tested first so that the subtraction cannot wrap. A piece at kDirectoryBytes
    // - 8 may be 8 bytes long; with 9 it is dropped whole, as is one whose payload is shorter than
    // its stated length.
    if (address < kDirectoryBytes && length <= kDirectoryBytes - address &&
        reply.PayloadLength() >= length && length != 0) {
      directory_.Write(reply.GetDataAt(0), address, length);
      // The count comes first: CheckRecordPlace looks the record up through FindRecord, which
      // refuses groups above storedCount_.
      CountStoredLoggers();
      CheckRecordPlace();
    }
    return true;
  }
  if (reply.Key() != kMemKeyTagged) return true;
  const uint8_t code = CodeOf(reply);
  if (code == ReplyCode(kIdentify) && reply.PayloadLength() >= kIdWord + 4) {
    identity_ = GetU32(reply.GetDataAt(kIdWord));
  } else if (code == ReplyCode(kReadClock)) {
    // With argument 0 a time already held, such as the one LoadImage restored, stays; only an
    // empty one (year 0) is filled with the present time.
    if (argument != 0 || clockRead_.wYear == 0) clockRead_ = plat::GetClock().UtcNow();
  } else if (code == ReplyCode(kReadCommSettings)) {
    link_.TakeCommSettings(reply.GetDataAt(0), reply.PayloadLength());
  }
  return true;
}

bool CModelType15::ParseVersionReply(CMemBlock& reply) {
  // Both lengths are tested before anything is stored, so a short or foreign reply leaves version,
  // identity and band as they were.
  if (CodeOf(reply) != ReplyCode(kIdentify) || reply.DataLength() <= kIdentifyBytes ||
      reply.PayloadLength() < kIdentifyBytes) {
    SetError(Owner(), VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return false;
  }
  const uint8_t* p = reply.GetDataAt(0);
  // The version bytes are binary-coded decimal: 0x12 is version part 12, not 18.
  SetVersion(FromBcd(p[kIdMajor]), FromBcd(p[kIdMinor]));
  SetSubCode(0);
  identity_ = GetU32(p + kIdWord);
  band_ = BandOf(p[kIdBand]);
  // The check judges the version just set. When it fails, version, identity and band have already
  // been replaced.
  return CheckFirmwareVersion(0);
}

bool CModelType15::GetParameterLocation(CParamLocation&, uint32_t, uint32_t) { return true; }

bool CModelType15::BuildModelName(char* buffer, uint32_t size, const CChannelSet*) {
  if (buffer == nullptr || size == 0) {
    SetError(Owner(), VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return false;
  }
  if (band_ != 0) {
    // Whole hundreds only: a band_ of 950 gives the suffix 9. A buffer too small gets a shortened,
    // terminated name, and the result is still true.
    std::snprintf(buffer, size, "%s-%hu", kModelCode, static_cast<uint16_t>(band_ / 100));
  } else {
    std::snprintf(buffer, size, "%s", kModelCode);
  }
  return true;
}

// ---- the directory ----

bool CModelType15::DirectoryKnown() const { return directory_.IsCovered(0, kDirectoryBytes); }

// With the count at 0, FindRecord refuses every group until the directory has been read whole
// again. The copies in read_ and readRecords_ stay, as the clear compares against them.
void CModelType15::ForgetDirectory() {
  directory_.Clear();
  storedCount_ = 0;
}

void CModelType15::CountStoredLoggers() {
  // While pieces are still outstanding the earlier count stands.
  if (!DirectoryKnown()) return;
  uint8_t used[2] = {};
  directory_.Read(used, kDirectoryUsed, sizeof used, kImageReadStrict);
  // The bytes in use count the header too; fewer than it hold no entry, and no more
  // entries than the directory has room for are taken.
  const uint32_t bytes = GetU16(used);
  // The header test guards the unsigned subtraction, which would otherwise wrap to a huge count. A
  // remainder is dropped: the header plus two entries and three bytes gives 2.
  storedCount_ = bytes < kDirectoryHeader ? 0 : std::min((bytes - kDirectoryHeader) / kEntryBytes,
                                                         kMostEntries);
}

// The quiet lookup: it sets no error of its own, so CheckRecordPlace can use it to test for a
// change. RecordOf is the form that reports.
bool CModelType15::FindRecord(uint32_t group, uint32_t& address, uint32_t& length) const {
  uint8_t entry[kEntryBytes] = {};
  return group != 0 && group <= storedCount_ &&
         directory_.Read(entry, EntryAt(group), kEntryBytes, kImageReadStrict) &&
         PlaceOf(entry, address, length);
}

bool CModelType15::RecordOf(uint32_t group, uint32_t& address, uint32_t& length) const {
  if (FindRecord(group, address, length)) return true;
  SetError(Owner(), VMAPI_ERR_DATA_BLOCK_MISSING, group, nullptr);
  return false;
}

// Compares the directory's present entry with the place the record is being read from. An entry
// gone, out of use, moved or of another length counts as a change: 300 bytes becoming 340 at the
// same address is enough. Once set, the mark is not taken back here, and PrepareRequest withdraws
// the record reads that remain.
void CModelType15::CheckRecordPlace() {
  if (recordGroup_ == 0 || !directoryChecked_ || recordChanged_) return;
  uint32_t address = 0;
  uint32_t length = 0;
  if (!FindRecord(recordGroup_, address, length) || address != recordAddress_ || length != recordLength_) {
    recordChanged_ = true;
  }
}

bool CModelType15::RefuseChanged(uint32_t group) const {
  SetError(Owner(), VMAPI_ERR_CHANGED_WHILE_READ, group, kStationChanged);
  return false;
}

// ---- the clear ----

void CModelType15::TakeWhatWasRead() {
  if (!DirectoryKnown()) {
    read_.clear();
    return;
  }
  // The offset of the entry after the last one is the size of header and entries together: with
  // three loggers stored, EntryAt(4) ends the copy behind entry 3.
  read_.resize(EntryAt(storedCount_ + 1));
  directory_.Read(read_.data(), 0, static_cast<uint32_t>(read_.size()), kImageReadStrict);
}

uint32_t CModelType15::BytesToReadAgain() const {
  // At least the header, because ListedNow needs the count of bytes in use even when nothing was
  // read before.
  return std::max(static_cast<uint32_t>(read_.size()), kDirectoryHeader);
}

Listing CModelType15::ListedNow() const {
  uint8_t used[2] = {};
  if (!directory_.Read(used, kDirectoryUsed, sizeof used, kImageReadStrict)) return Listing::kOther;
  // Decided before the comparison, so a station without a single whole entry gives kNone whatever
  // was read earlier.
  if (GetU16(used) < kDirectoryHeader + kEntryBytes) return Listing::kNone;
  // The header's count of bytes in use and every entry read.
  if (read_.size() <= kDirectoryUsed) return Listing::kOther;
  // Bytes ahead of kDirectoryUsed are left out, so a difference there does not matter. A logger
  // added since lies behind the compared entries but still shows, because it raises the count of
  // bytes in use.
  std::vector<uint8_t> now(read_.size() - kDirectoryUsed);
  return directory_.Read(now.data(), kDirectoryUsed, static_cast<uint32_t>(now.size()), kImageReadStrict) &&
                 std::equal(now.begin(), now.end(), read_.begin() + kDirectoryUsed)
             ? Listing::kAsRead
             : Listing::kOther;
}

void CModelType15::RememberRecord(uint32_t group, const uint8_t* record, uint32_t length) {
  ReadRecord read;
  read.entry.resize(kEntryBytes);
  if (group == 0 || group > kMostEntries || record == nullptr ||
      !directory_.Read(read.entry.data(), EntryAt(group), kEntryBytes, kImageReadStrict)) {
    // An earlier head for this group is dropped too, so that it cannot be checked in place of the
    // record that could not be remembered.
    readRecords_.erase(group);
    return;
  }
  // A record shorter than kRecordHeadBytes is kept whole; one of length 0 leaves an empty head,
  // which HeadsToCheck skips.
  read.head.assign(record, record + std::min(length, kRecordHeadBytes));
  readRecords_[group] = std::move(read);
}

// Addresses come from the remembered entries and are matched against read_, not the present
// directory. They hold for the station only once ListedNow has answered kAsRead.
std::vector<CModelType15::ReadHead> CModelType15::HeadsToCheck() const {
  std::vector<ReadHead> heads;
  for (const auto& [group, read] : readRecords_) {
    const uint32_t at = EntryAt(group);
    uint32_t address = 0;
    uint32_t length = 0;
    // The size test must precede the comparison, which would otherwise run past the end of read_.
    // Records whose entry differs from the one in read_ are left out.
    if (read.head.empty() || at + kEntryBytes > read_.size() ||
        !std::equal(read.entry.begin(), read.entry.end(), read_.begin() + at) ||
        !PlaceOf(read.entry.data(), address, length)) {
      continue;
    }
    heads.push_back({address, read.head});
  }
  return heads;
}
