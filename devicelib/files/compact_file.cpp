/*
 * Reads and writes a binary container made of a fixed header, a run of length-prefixed device
 * images (log cycles) and an optional block of timed items. InitNewFile or CheckHeader has to run
 * first, since the format revision they set decides the offsets and checksums the other methods
 * use. Cycles are reached by hopping from one length word to the next, the item block through an
 * offset kept in the header. A change to the checked header record has to end in
 * RewriteHeaderCheck. All access shares one file position, so consecutive reads and writes depend
 * on their order.
 */
#include "devicelib/files/compact_file.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>

#include "devicelib/base/byte_order.h"
#include "devicelib/base/check_sum.h"
#include "devicelib/base/connection.h"
#include "devicelib/device/device.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/files/file_types.h"
#include "platform/clock.h"
#include "platform/digest.h"

namespace {

// Option bits the connection carries while a file summary loads its device.
constexpr uint32_t kSummaryLoadOptions = 0x441;


// The last four bytes of a record hold its check value, so the check covers everything before
// them: 166 bytes in the current layout, 136 in the old one.
constexpr size_t kRecordCheckedBytes = kCompactRecordSize - 4;  // 80..245
constexpr size_t kOldRecordCheckedBytes = kCompactOldRecordSize - 4;  // 80..215
// The current record is 30 bytes longer than the old one (170 against 140), so an upgrade has to
// push all that follows the old record down by this much.
constexpr uint32_t kRev2InsertBytes = 30;

// Items and their texts, strictly inside [data, data + length).
bool NextText(const uint8_t* data, size_t length, size_t& pos, std::string_view& text) {
  // A text counts only if its terminator lies inside the range. On failure pos and text stay as
  // they were; on success pos stands just behind the terminator and text points into data without
  // copying it.
  if (pos >= length) return false;
  const void* nul = std::memchr(data + pos, 0, length - pos);
  if (nul == nullptr) return false;
  const size_t end = static_cast<size_t>(static_cast<const uint8_t*>(nul) - data);
  text = std::string_view(reinterpret_cast<const char*>(data + pos), end - pos);
  pos = end + 1;
  return true;
}

}  // namespace

// ---- items ----

bool ParseCompactItems(const uint8_t* data, size_t length, std::vector<CompactItem>& items) {
  // The texts of the parsed items are views into data, so the items may be used only while that
  // buffer lives and stays unchanged. An empty range is a valid list of no items. On failure items
  // keeps those parsed before the bad one, so callers must go by the result.
  items.clear();
  size_t pos = 0;
  while (pos < length) {
    // Makes sure the fixed part can be read below without running past the end; the texts check
    // their own bounds.
    if (length - pos < kCompactMinItemSize) return false;
    CompactItem item;
    const uint8_t* p = data + pos;
    item.bias = static_cast<int32_t>(GetU32(p));
    item.state = GetU16(p + 4);
    for (size_t i = 0; i < item.time.size(); ++i) item.time[i] = GetU16(p + 6 + 2 * i);
    pos += kCompactItemFixedSize;
    if (!NextText(data, length, pos, item.signer)) return false;
    if (!NextText(data, length, pos, item.meaning)) return false;
    // The closing zero must be there even when both texts are empty; without it the next item
    // would be read from the wrong place.
    if (pos >= length || data[pos] != 0) return false;
    ++pos;
    items.push_back(item);
  }
  return true;
}

// Builds the exact layout ParseCompactItems reads. The texts must hold no zero byte of their own,
// because the parser ends a text at the first one.
std::vector<uint8_t> EncodeCompactItem(const CompactItem& item) {
  // The fixed part, the two texts with their terminators, and the zero that ends the item.
  const size_t signerAt = kCompactItemFixedSize;
  const size_t meaningAt = signerAt + item.signer.size() + 1;
  // The 2 is the terminator of the second text plus the closing zero. For the texts "Ann" and "ok"
  // the size is the fixed part + 4 + 2 + 2, that is 8 bytes more than the fixed part. The buffer
  // starts zeroed, so the terminators need no writes of their own.
  std::vector<uint8_t> out(meaningAt + item.meaning.size() + 2, 0);
  PutU32(out.data(), static_cast<uint32_t>(item.bias));
  PutU16(out.data() + 4, item.state);
  for (size_t i = 0; i < item.time.size(); ++i) PutU16(out.data() + 6 + 2 * i, item.time[i]);
  if (!item.signer.empty()) std::memcpy(out.data() + signerAt, item.signer.data(), item.signer.size());
  if (!item.meaning.empty()) {
    std::memcpy(out.data() + meaningAt, item.meaning.data(), item.meaning.size());
  }
  return out;
}

// Used for header records from revision 2 on and for the item block; older header records use the
// plain 32-bit sum instead.
uint32_t CompactCheckValue(const uint8_t* data, size_t length) {
  return CCheckSum::ValueOf(kCheckSumCrc32C, data, length);
}

// ---- construction ----

CCompactFile::CCompactFile(CConnection* owner, const FILE_SAVE_INFO* settings,
                           CCompactDeviceSections* sections)
    : CDataFile(owner, settings, 0),
      sections_(sections != nullptr ? sections : &LibraryDeviceSections()) {}

CCompactFile::~CCompactFile() = default;

std::unique_ptr<CDataFile> MakeCompactFile(CConnection* connection, const FILE_SAVE_INFO* settings,
                                           const FileObjectMaker&) {
  return std::make_unique<CCompactFile>(connection, settings);
}

// ---- positioned access ----

bool CCompactFile::ReadAt(uint64_t offset, void* buffer, size_t n) {
  // Seek takes a signed offset, so a larger value would turn negative in the cast. The position is
  // left behind the bytes read, which lets callers carry on with plain Read calls.
  if (offset > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
  return Seek(static_cast<int64_t>(offset), kSeekBegin) && Read(buffer, n);
}

bool CCompactFile::WriteAt(uint64_t offset, const void* buffer, size_t n) {
  if (offset > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
  return Seek(static_cast<int64_t>(offset), kSeekBegin) && Write(buffer, n);
}

bool CCompactFile::ReadU32At(uint64_t offset, uint32_t& value) {
  uint8_t b[4];
  if (!ReadAt(offset, b, sizeof b)) return false;
  value = GetU32(b);
  return true;
}

bool CCompactFile::WriteU32At(uint64_t offset, uint32_t value) {
  uint8_t b[4];
  PutU32(b, value);
  return WriteAt(offset, b, sizeof b);
}

bool CCompactFile::FileSize(uint64_t& size) {
  // Seeking to 0 from the start succeeds exactly when pending writes reached the file;
  // from the end, Seek only answers whether the file is empty, so the position is read.
  if (!Seek(0, kSeekBegin)) return false;
  // The result is ignored on purpose, since an empty file is a valid answer here. The position is
  // left at the end of the file, so callers have to seek before their next read or write.
  Seek(0, kSeekEnd);
  size = Tell();
  return true;
}

uint64_t CCompactFile::CountOffset() const {
  // Revision 0 has no count field, so callers must handle that revision before they use this
  // offset.
  return FormatRevision() >= 2 ? kCompactCountOffset : kCompactOldCountOffset;
}

uint64_t CCompactFile::FirstCycleOffset() const {
  // Revisions 0 and 1 have the first cycle each at their own place.
  constexpr uint64_t kOldFirstCycles[] = {kCompactRev0FirstCycle, kCompactRev1FirstCycle};
  const uint32_t revision = FormatRevision();
  return revision < std::size(kOldFirstCycles) ? kOldFirstCycles[revision] : kCompactFirstCycle;
}

// ---- header ----

bool CCompactFile::InitNewFile() {
  // Revision and checksum kind are set before any write, so the object already matches the file it
  // is about to create.
  SetFormatRevision(kCompactRevisionCurrent);
  SetChecksumKind(kCheckSumCrc32C);

  uint8_t head[kCompactRecordOffset] = {};
  std::memcpy(head, kCompactHeaderText.data(), kCompactHeaderText.size());
  SetStreamMode(0);
  std::memset(StreamModeParams(), 0, kStreamModeParamsSize);

  // Fields not filled in below stay zero, which the other methods read as no password flags and no
  // item block.
  uint8_t record[kCompactRecordSize] = {};
  PutU32(record, kCompactRevisionCurrent);
  for (size_t i = 0; i < 4; ++i) {
    PutU32(record + (kCompactCreatorVersionOffset - kCompactRecordOffset) + 4 * i,
           kCompactLibraryVersion[i]);
    PutU32(record + (kCompactWriterVersionOffset - kCompactRecordOffset) + 4 * i,
           kCompactLibraryVersion[i]);
  }
  const plat::ZoneInfo zone = plat::CurrentZone();
  const plat::SYSTEMTIME now = plat::UtcNow();
  uint8_t* creation = record + (kCompactCreationOffset - kCompactRecordOffset);
  // The creation field holds minutes to add to UTC, the opposite sign of the zone's bias: a bias
  // of -60 is stored as 60. AddItem stores the bias of an item without this change of sign.
  PutU32(creation, static_cast<uint32_t>(-zone.bias));
  PutU16(creation + 4, static_cast<uint16_t>(zone.state));
  const uint16_t fields[6] = {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
  for (size_t i = 0; i < 6; ++i) PutU16(creation + 6 + 2 * i, fields[i]);
  // Has to come after the last change to the record, since it sums the finished bytes.
  PutU32(record + kRecordCheckedBytes, CompactCheckValue(record, kRecordCheckedBytes));

  uint8_t count[4] = {};
  // Only the first write seeks; the other two continue where the one before ended. The cycle count
  // therefore lands directly behind the record and outside its check, so it can change without a
  // new check value.
  return WriteAt(0, head, sizeof head) && Write(record, sizeof record) && Write(count, sizeof count);
}

// The tests run from the general to the particular, so that the error tells the cases apart:
// foreign text is a format error, a stream mode or revision not known here is a version error, and
// bad padding or a bad check value is corruption. Revision and checksum kind are set only once all
// tests have passed.
bool CCompactFile::CheckHeader() {
  uint8_t head[kCompactRecordOffset];
  if (!ReadAt(0, head, sizeof head)) return false;
  if (std::memcmp(head, kCompactHeaderText.data(), kCompactHeaderText.size()) != 0) {
    RecordPathError(VMAPI_ERR_FILE_FORMAT);
    return false;
  }
  // Every revision pads the header text with zeros: anything else there is damage, not a
  // header of a later version, and must not send the user looking for an update.
  for (size_t i = kCompactHeaderText.size(); i < kCompactStreamModeOffset; ++i) {
    if (head[i] != 0) {
      RecordPathError(VMAPI_ERR_FILE_CORRUPT);
      return false;
    }
  }
  SetStreamMode(GetU16(head + kCompactStreamModeOffset));
  std::memcpy(StreamModeParams(), head + kCompactStreamModeOffset + 2, kStreamModeParamsSize);
  if (StreamMode() != 0) {
    RecordPathError(VMAPI_ERR_FILE_VERSION);
    return false;
  }
  uint8_t record[kCompactRecordSize];
  // The revision is read alone first, because it decides how long the record is and which checksum
  // it carries. A newer revision is turned away before its record is summed, as its layout is not
  // known here.
  if (!ReadAt(kCompactRecordOffset, record, 4)) return false;
  const uint32_t revision = GetU32(record);
  if (revision > kCompactRevisionCurrent) {
    RecordPathError(VMAPI_ERR_FILE_VERSION);
    return false;
  }
  const bool old = revision < 2;
  const size_t size = old ? kCompactOldRecordSize : kCompactRecordSize;
  if (!ReadAt(kCompactRecordOffset, record, size)) return false;
  const size_t checked = old ? kOldRecordCheckedBytes : kRecordCheckedBytes;
  const uint32_t expected = old ? CCheckSum::ValueOf(kCheckSumSum32, record, checked)
                                : CompactCheckValue(record, checked);
  if (GetU32(record + checked) != expected) {
    RecordPathError(VMAPI_ERR_FILE_CORRUPT);
    return false;
  }
  SetFormatRevision(revision);
  // This choice differs from that for the record above: the record has CRC-32C from revision 2 on,
  // while the kind set here changes only at the current revision.
  SetChecksumKind(revision == kCompactRevisionCurrent ? kCheckSumCrc32C : kCheckSumSum32);
  return true;
}

// Sums the record as it stands in the file, so changed fields must be written before this call.
// The format revision held in memory must also match the file already, because it selects the
// length, the checksum and the place of the check value.
bool CCompactFile::RewriteHeaderCheck() {
  const bool old = FormatRevision() < 2;
  const size_t checked = old ? kOldRecordCheckedBytes : kRecordCheckedBytes;
  uint8_t record[kCompactRecordSize];
  if (!ReadAt(kCompactRecordOffset, record, checked)) return false;
  const uint32_t value = old ? CCheckSum::ValueOf(kCheckSumSum32, record, checked)
                             : CompactCheckValue(record, checked);
  return WriteU32At(old ? kCompactOldCheckOffset : kCompactCheckOffset, value);
}

bool CCompactFile::StampWriterVersion() {
  uint8_t words[16];
  for (size_t i = 0; i < 4; ++i) PutU32(words + 4 * i, kCompactLibraryVersion[i]);
  // The version words lie inside the checked record, so the check value has to follow them.
  return WriteAt(kCompactWriterVersionOffset, words, sizeof words) && RewriteHeaderCheck();
}

bool CCompactFile::GetLogCycleCount(uint32_t& count) {
  // The answer for revision 0 is fixed, without a look at whether a cycle is there; ListCycles
  // compares the file size for that.
  if (FormatRevision() == 0) {
    count = 1;
    return true;
  }
  return ReadU32At(CountOffset(), count);
}

bool CCompactFile::GetPasswordFlags(uint8_t& flags) {
  if (!ReadAt(kCompactPasswordFlagsOffset, &flags, 1)) {
    RecordPathError(VMAPI_ERR_FILE_ACCESS);
    return false;
  }
  return true;
}

// Turns a revision 0 or 1 file into revision 2 in place by moving everything behind the old record
// down. Revision 1 data moves by 30 bytes. A revision 0 cycle moves by 34, because a count word is
// put in front of it.
bool CCompactFile::UpgradeToRevision2() {
  const uint32_t revision = FormatRevision();
  if (revision >= 2) return true;
  uint64_t size = 0;
  if (!FileSize(size)) return false;
  const uint64_t minimum = revision == 1 ? kCompactRev1FirstCycle : kCompactRev0FirstCycle;
  // Also keeps the subtraction below from wrapping round on a file that ends inside its header.
  if (size < minimum) {
    RecordPathError(VMAPI_ERR_FILE_ACCESS);
    return false;
  }
  const uint64_t tailSize = size - kCompactOldCountOffset;
  std::vector<uint8_t> tail;
  try {
    // The new bytes are zero, so the added header fields start out empty. With 1000 bytes behind
    // the old record, the buffer takes 1030 bytes for revision 1 and 1034 for revision 0.
    tail.resize(static_cast<size_t>(tailSize) + kRev2InsertBytes + (revision == 0 ? 4 : 0));
  } catch (const std::bad_alloc&) {
    SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, static_cast<uint32_t>(std::min<uint64_t>(size, UINT32_MAX)),
             nullptr);
    return false;
  }
  uint8_t* rest = tail.data() + kRev2InsertBytes;
  if (revision == 0) {
    // Revision 0 holds no count: its one cycle (if any) follows the header directly.
    PutU32(rest, tailSize > 0 ? 1 : 0);
    rest += 4;
  }
  // The whole tail must be in memory before the first write, because its new place overlaps the
  // old one.
  if (tailSize > 0 && !ReadAt(kCompactOldCountOffset, rest, static_cast<size_t>(tailSize))) {
    RecordPathError(VMAPI_ERR_FILE_ACCESS);
    return false;
  }
  uint8_t revisionWord[4];
  PutU32(revisionWord, 2);
  if (!WriteAt(kCompactOldCountOffset, tail.data(), tail.size()) ||
      !WriteAt(kCompactRecordOffset, revisionWord, sizeof revisionWord)) {
    return false;
  }
  // Must come before RewriteHeaderCheck, which would otherwise sum the shorter old record and put
  // the value at the old place.
  SetFormatRevision(2);
  // The cycles were moved byte for byte and keep their old check values, so they still need the
  // plain sum.
  SetChecksumKind(kCheckSumSum32);
  return RewriteHeaderCheck();
}

// ---- passwords ----

bool CCompactFile::ReadPasswordField(uint64_t offset, CompactPasswordField& field) {
  if (!ReadAt(offset, field.data(), field.size())) {
    RecordPathError(VMAPI_ERR_FILE_ACCESS);
    return false;
  }
  return true;
}

bool CCompactFile::Authorize(const char* password, uint32_t levels) {
  // A request that names neither level is an error rather than a free pass.
  if ((levels & (kCompactGuardLevel1 | kCompactGuardLevel2)) == 0) {
    RecordError(VMAPI_ERR_PASSWORD_CORRUPT, nullptr);
    return false;
  }
  uint8_t flags = 0;
  if (!GetPasswordFlags(flags)) return false;
  // The field of the most guarded level asked for: opening (A) before changing (B).
  const uint32_t guarded = flags & levels & (kCompactGuardLevel1 | kCompactGuardLevel2);
  // Access is free when none of the requested levels is guarded. If the file has only the level-1
  // flag, asking for level 2 alone ends here, while asking for both goes on to compare field B.
  if (guarded == 0) return true;
  if (password == nullptr || password[0] == '\0') {
    RecordError(VMAPI_ERR_PASSWORD_CORRUPT, nullptr);
    return false;
  }
  CompactPasswordField field{};
  const uint64_t offset =
      (guarded & kCompactGuardLevel2) != 0 ? kCompactFieldAOffset : kCompactFieldBOffset;
  if (!ReadPasswordField(offset, field)) return false;
  return MatchCompactPasswordField(field, password);
}

namespace {
// Spans the flags byte through the end of field C as one run, so flags and password fields are
// saved and restored together and cannot drift apart.
constexpr size_t kCompactGuardsSize =
    kCompactFieldCOffset + kCompactPasswordFieldSize - kCompactPasswordFlagsOffset;
}  // namespace

bool CCompactFile::ReadGuards(std::vector<uint8_t>& guards) {
  uint8_t flags = 0;
  if (!GetPasswordFlags(flags)) return false;
  return ReadStoredGuards(kCompactPasswordFlagsOffset, kCompactGuardsSize,
                          (flags & (kCompactGuardLevel1 | kCompactGuardLevel2)) != 0, guards);
}

bool CCompactFile::WriteGuards(const std::vector<uint8_t>& guards) {
  // An empty buffer means there is nothing to restore, which counts as success and leaves the
  // header untouched.
  if (guards.empty()) return true;
  return WriteStoredGuards(kCompactPasswordFlagsOffset, kCompactGuardsSize, guards) &&
         RewriteHeaderCheck();
}

// A null or empty password removes the guards of the given levels; other bits in levels are
// ignored. Removing level 2 clears both flags, because field B is changed along with A.
bool CCompactFile::SetPassword(const char* password, uint32_t levels) {
  levels &= kCompactGuardLevel1 | kCompactGuardLevel2;
  if (levels == 0) return true;
  uint8_t flags = 0;
  if (!GetPasswordFlags(flags)) return false;
  const bool set = password != nullptr && password[0] != '\0';
  const std::string_view text = set ? std::string_view(password) : std::string_view();

  // A level-2 password guards opening (A) and changing (B). A level-1 password guards
  // changing only (B, and C which is never compared); opening stays as it was, so the
  // new password always opens what it guards.
  struct Change {
    uint64_t offset;
    uint8_t flag;
  };
  // Three entries are enough: level 2 alone gives A and B, level 1 alone gives B and C, and both
  // together give A, B and C.
  Change changes[3];
  size_t n = 0;
  if ((levels & kCompactGuardLevel2) != 0) changes[n++] = {kCompactFieldAOffset, kCompactGuardLevel2};
  changes[n++] = {kCompactFieldBOffset, kCompactGuardLevel1};
  if ((levels & kCompactGuardLevel1) != 0) changes[n++] = {kCompactFieldCOffset, kCompactGuardLevel1};

  for (size_t i = 0; i < n; ++i) {
    CompactPasswordField field{};
    // Each field is made afresh, also when the password is being removed, so that the old
    // password's field does not stay in the file.
    if (!MakeCompactPasswordField(text, field)) {
      RecordPathError(VMAPI_ERR_FILE_ACCESS);
      return false;
    }
    const bool written = WriteAt(changes[i].offset, field.data(), field.size());
    plat::SecureWipe(field.data(), field.size());
    if (!written) return false;
    flags = set ? static_cast<uint8_t>(flags | changes[i].flag)
                : static_cast<uint8_t>(flags & ~changes[i].flag);
  }
  // The flags go out after the fields, so a flag is not set in the file for a field that could not
  // be written.
  if (!WriteAt(kCompactPasswordFlagsOffset, &flags, 1)) return false;
  return RewriteHeaderCheck();
}

// ---- attributes ----

bool CCompactFile::GetAttributes(DATAFILE_ATTRIBUTES* attributes) {
  if (attributes == nullptr) return false;
  uint32_t count = 0;
  uint8_t flags = 0;
  if (!GetLogCycleCount(count) || !GetPasswordFlags(flags)) return false;
  // The caller's structure is input as well: its bits within this mask are kept, and only the
  // open-protected bit is decided anew from the file. The structure must therefore be initialised
  // before the call.
  uint16_t bits = static_cast<uint16_t>(attributes->passwordFlags & 0x1F0 & ~DATAFILE_OPEN_PROTECTED);
  if ((flags & kCompactGuardLevel2) != 0) bits |= DATAFILE_OPEN_PROTECTED;
  attributes->passwordFlags = bits;
  // This is the size of a stored field, not the length of the password.
  attributes->passwordLength = kCompactPasswordFieldSize;
  attributes->fileType = kFileTypeCompact;
  attributes->logCycles = count;
  return true;
}

uint32_t CCompactFile::GetTypeCode() const { return kFileTypeCompact; }

bool CCompactFile::CanAppend(uint32_t, uint32_t) { return false; }

// ---- log cycles ----

bool CCompactFile::ListCycles(std::vector<std::pair<uint64_t, uint32_t>>& cycles) {
  // Collects the offset and full length of each cycle. On failure the list may hold the cycles
  // found before the bad one, so it must not be used then.
  cycles.clear();
  uint64_t size = 0;
  if (!FileSize(size)) return false;
  uint64_t pos = FirstCycleOffset();
  uint32_t count = 0;
  if (FormatRevision() == 0) {
    count = size > pos ? 1 : 0;
  } else if (!ReadU32At(CountOffset(), count)) {
    return false;
  }
  // Every cycle takes at least its frame, so a count the file cannot hold is damage.
  if (pos > size || count > (size - pos) / kCompactMinCycleLength) {
    RecordPathError(VMAPI_ERR_FILE_CORRUPT);
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t length = 0;
    if (!ReadU32At(pos, length)) return false;
    // The length includes its own word, and the bound keeps pos from passing size, so the next
    // subtraction cannot wrap round. A zero length is damage here, whereas LocateCycle reports it
    // as a missing cycle.
    if (length < kCompactMinCycleLength || length > size - pos) {
      RecordPathError(VMAPI_ERR_FILE_CORRUPT);
      return false;
    }
    cycles.emplace_back(pos, length);
    pos += length;
  }
  return true;
}

// Walks the length words only as far as the requested cycle, so damage behind it goes unnoticed.
// offset is set only on success, but length may have changed on failure too.
bool CCompactFile::LocateCycle(uint32_t cycle, uint64_t& offset, uint32_t& length) {
  uint64_t size = 0;
  if (!FileSize(size)) return false;
  uint64_t pos = FirstCycleOffset();
  uint32_t count = 1;
  if (FormatRevision() == 0) {
    cycle = 0;  // the one cycle, whatever was asked
  } else if (!ReadU32At(CountOffset(), count)) {
    return false;
  }
  // Every cycle takes at least its frame, so a count the file cannot hold is damage.
  if (pos <= size && count > (size - pos) / kCompactMinCycleLength && FormatRevision() != 0) {
    RecordPathError(VMAPI_ERR_FILE_CORRUPT);
    return false;
  }
  if (cycle >= count || pos >= size) {
    SetError(Owner(), VMAPI_ERR_NO_LOG_CYCLE, cycle, Path().c_str());
    return false;
  }
  for (uint32_t i = 0;; ++i) {
    if (pos >= size) {
      SetError(Owner(), VMAPI_ERR_NO_LOG_CYCLE, cycle, Path().c_str());
      return false;
    }
    if (!ReadU32At(pos, length)) return false;
    // SaveDevice puts a zero here until a cycle is complete, so zero means no cycle. This test
    // must come before the minimum length test, which would call it damage.
    if (length == 0) {
      SetError(Owner(), VMAPI_ERR_NO_LOG_CYCLE, cycle, Path().c_str());
      return false;
    }
    if (length < kCompactMinCycleLength || length > size - pos) {
      RecordPathError(VMAPI_ERR_FILE_CORRUPT);
      return false;
    }
    // Leaves the loop only after the requested cycle's own length has been checked, so LoadDevice
    // can rely on it.
    if (i == cycle) break;
    pos += length;
  }
  offset = pos;
  return true;
}

bool CCompactFile::LoadDevice(CDevice** device, uint32_t cycle) {
  // The caller owns the device handed out on success. On failure the pointer it gets is null, and
  // a device made halfway is freed here.
  if (device == nullptr) return false;
  *device = nullptr;
  RecordError(0, nullptr);
  uint64_t offset = 0;
  uint32_t length = 0;
  if (!LocateCycle(cycle, offset, length)) return false;

  // The running checksum covers the product type and the image.
  uint32_t productType = 0;
  // Skips the length word, which is not part of the checksum. The reset follows the seek so that
  // the sum starts at the product type, as it does in SaveDevice.
  if (!Seek(static_cast<int64_t>(offset + 4), kSeekBegin)) return false;
  ResetChecksum();
  if (!ReadDWord(productType)) return false;

  std::unique_ptr<CDevice> made = sections_->MakeDevice(Owner(), productType);
  if (!made) {
    RecordPathError(VMAPI_ERR_FILE_FORMAT);
    return false;
  }
  if (!sections_->LoadImage(*made, *this)) return false;

  // The check value is the last word of the cycle. For a cycle at 254 with length 100 the product
  // type is at 258, the image fills 262 to 349 and the check value is at 350.
  const uint64_t checkAt = offset + length - 4;
  const uint32_t running = GetCheckSumValue();
  // Has to be asked before the stored value is read, since that read moves the position. An image
  // that took more or fewer bytes than the cycle holds shows up here.
  const bool exact = Tell() == checkAt;
  uint32_t stored = 0;
  if (!ReadU32At(checkAt, stored)) return false;
  // With verification off, neither a wrong sum nor a wrong image length stops the load, though the
  // stored value must still be readable.
  if (StoredChecksumsVerified() && (!exact || stored != running)) {
    RecordPathError(VMAPI_ERR_FILE_CORRUPT);
    return false;
  }
  *device = made.release();
  return true;
}

// Appends one cycle at the end of the file. From the product type on, a failure before the final
// version stamp cuts the file back to its old size.
bool CCompactFile::SaveDevice(CDevice* device, const DEVICE_RECORDS& records) {
  if (device == nullptr) return false;
  if (FormatRevision() != kCompactRevisionCurrent) {
    RecordPathError(VMAPI_ERR_FILE_VERSION);
    return false;
  }
  // Cycles go in front of the item block; a file that has one is only ever written
  // whole, never appended to.
  uint32_t blockOffset = 0;
  if (!ReadU32At(kCompactItemBlockField, blockOffset)) return false;
  if (blockOffset > kCompactNoItemBlockMax) {
    RecordPathError(VMAPI_ERR_UNSUPPORTED);
    return false;
  }
  uint64_t start = 0;
  if (!FileSize(start)) return false;
  // The zero holds the place of the length, which is known only at the end. It also brings the end
  // of the file to start + 4, where the product type goes next.
  if (!WriteU32At(start, 0)) return false;

  uint32_t productType = 0;
  if (!sections_->GetProductType(*device, productType)) {
    TruncateTo(start);
    return false;
  }
  ResetChecksum();
  if (!WriteU32At(start + 4, productType) || !sections_->SaveImage(*device, *this, records)) {
    TruncateTo(start);
    return false;
  }
  const uint32_t running = GetCheckSumValue();
  // Goes directly behind the image, at the current position. The length word is filled in later
  // and stays outside the sum.
  if (!WriteDWord(running)) {
    TruncateTo(start);
    return false;
  }
  // Counts the length word, the product type and the check value too: an image of 88 bytes gives
  // 100.
  const uint64_t length = Tell() - start;
  if (length > UINT32_MAX) {
    TruncateTo(start);
    RecordPathError(VMAPI_ERR_FILE_ACCESS);
    return false;
  }
  uint32_t count = 0;
  // The count is raised after the cycle and its length are complete, so a reader is not sent to an
  // unfinished cycle.
  if (!WriteU32At(start, static_cast<uint32_t>(length)) || !ReadU32At(CountOffset(), count) ||
      !WriteU32At(CountOffset(), count + 1)) {
    TruncateTo(start);
    return false;
  }
  return StampWriterVersion();
}

bool CCompactFile::DeleteLogCycles(uint32_t cycle) {
  std::vector<std::pair<uint64_t, uint32_t>> cycles;
  if (!ListCycles(cycles)) return false;
  // A revision 0 file has at most one cycle, so the number asked for does not matter.
  if (FormatRevision() == 0) cycle = 0;
  // Also catches a file without cycles, so cycles.back() below has an element to return.
  if (cycle >= cycles.size()) {
    SetError(Owner(), VMAPI_ERR_NO_LOG_CYCLE, cycle, Path().c_str());
    return false;
  }
  // The item block (revision 2 and later) is kept: it moves down behind the remaining
  // cycles and its offset follows it.
  ItemBlock block;
  if (FormatRevision() >= 2) {
    // The block is read into memory before anything moves, because the shifted cycles or the
    // block's own new copy may overwrite its old place.
    const BlockRead read = ReadItemBlock(block, true);
    if (read == BlockRead::kFailed) return false;
    // A block too short to hold a check value holds nothing: it is dropped.
    if (read != BlockRead::kOk) block.present = false;
  }
  // With cycles of 100, 50 and 60 bytes starting at 254, deleting cycle 1 gives a gap at 354, a
  // move of 60 bytes from 404 and a new end at 414. An item block with 40 bytes of data then goes
  // to 414 and ends at 462.
  const uint64_t gapStart = cycles[cycle].first;
  const uint64_t moveStart = gapStart + cycles[cycle].second;
  const uint64_t cyclesEnd = cycles.back().first + cycles.back().second;
  const uint64_t moveSize = cyclesEnd - moveStart;
  std::vector<uint8_t> moved;
  try {
    moved.resize(static_cast<size_t>(moveSize));
  } catch (const std::bad_alloc&) {
    SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, static_cast<uint32_t>(std::min<uint64_t>(moveSize, UINT32_MAX)),
             nullptr);
    return false;
  }
  if (moveSize > 0 && !ReadAt(moveStart, moved.data(), moved.size())) return false;
  if (moveSize > 0 && !WriteAt(gapStart, moved.data(), moved.size())) return false;
  uint64_t end = gapStart + moveSize;
  if (FormatRevision() >= 2) {
    uint32_t newOffset = 0;
    if (block.present) {
      // The header keeps the block's offset in 32 bits.
      if (end > UINT32_MAX - 8) {
        RecordPathError(VMAPI_ERR_FILE_ACCESS);
        return false;
      }
      newOffset = static_cast<uint32_t>(end);
      uint8_t words[8];
      PutU32(words, 0);
      PutU32(words + 4, block.length);
      if (!WriteAt(end, words, sizeof words) || !Write(block.data.data(), block.data.size())) {
        return false;
      }
      end += 8 + block.data.size();
    }
    // Without a block this writes 0, which ReadItemBlock takes as none.
    if (!WriteU32At(kCompactItemBlockField, newOffset)) return false;
  }
  if (FormatRevision() >= 1 &&
      !WriteU32At(CountOffset(), static_cast<uint32_t>(cycles.size() - 1))) {
    return false;
  }
  // Cutting comes last, when everything to be kept lies below end.
  if (!TruncateTo(end)) return false;
  // Only the item block offset lies in the checked record, and only revision 2 and later have it;
  // the count needs no new check value.
  return FormatRevision() >= 2 ? RewriteHeaderCheck() : true;
}

// ---- the item block ----

CCompactFile::BlockRead CCompactFile::ReadItemBlock(ItemBlock& block, bool withData) {
  // Answers kNone without a block, kShort for one of at most 3 bytes, kOk for a usable one and
  // kFailed otherwise. A failure may still leave block.present set, so callers must test the
  // result first. The length takes in the four check bytes at the end.
  block = ItemBlock{};
  uint32_t offset = 0;
  if (!ReadU32At(kCompactItemBlockField, offset)) return BlockRead::kFailed;
  if (offset <= kCompactNoItemBlockMax) return BlockRead::kNone;
  uint64_t size = 0;
  if (!FileSize(size)) return BlockRead::kFailed;
  uint32_t words[2] = {};
  uint8_t raw[8];
  // The sum is made in 64 bits so that an offset near the 32-bit limit cannot wrap round. Passing
  // this test also makes the subtraction for the length below valid.
  if (static_cast<uint64_t>(offset) + 8 > size) {
    RecordPathError(VMAPI_ERR_FILE_CORRUPT);
    return BlockRead::kFailed;
  }
  if (!ReadAt(offset, raw, sizeof raw)) return BlockRead::kFailed;
  words[0] = GetU32(raw);
  words[1] = GetU32(raw + 4);
  if (words[0] != 0) {
    RecordPathError(VMAPI_ERR_FILE_VERSION);
    return BlockRead::kFailed;
  }
  block.present = true;
  block.offset = offset;
  block.length = words[1];
  // The length comes from the file: it must lie inside it before anything is allocated.
  if (block.length > size - offset - 8) {
    RecordPathError(VMAPI_ERR_FILE_CORRUPT);
    return BlockRead::kFailed;
  }
  if (block.length <= 3) return BlockRead::kShort;
  // Without data the check value is not tested, so WriteCustomData can replace a block whose
  // contents are damaged.
  if (!withData) return BlockRead::kOk;
  try {
    block.data.resize(block.length);
  } catch (const std::bad_alloc&) {
    SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, block.length, nullptr);
    return BlockRead::kFailed;
  }
  // Continues straight behind the two words read above, so no seek may come between them.
  if (!Read(block.data.data(), block.data.size())) return BlockRead::kFailed;
  const size_t items = block.length - 4;
  if (GetU32(block.data.data() + items) != CompactCheckValue(block.data.data(), items)) {
    RecordPathError(VMAPI_ERR_INVALID_RESPONSE);
    return BlockRead::kFailed;
  }
  return BlockRead::kOk;
}

// The data must already end in its check value. When the block is new or moves, its offset in the
// header changes, and the caller then has to call RewriteHeaderCheck.
bool CCompactFile::WriteItemBlock(ItemBlock& block, const uint8_t* data, uint32_t length) {
  uint64_t size = 0;
  if (!FileSize(size)) return false;
  uint64_t offset = block.present ? block.offset : size;
  if (block.present) {
    const uint64_t oldEnd = static_cast<uint64_t>(block.offset) + 8 + block.length;
    // A longer block must not run over what follows it: it goes to the end instead.
    if (length > block.length && oldEnd < size) offset = size;
  }
  // A small offset would be read back as no block at all, and a large one would not fit the 32-bit
  // field.
  if (offset > UINT32_MAX - 8 || offset <= kCompactNoItemBlockMax) {
    RecordPathError(VMAPI_ERR_FILE_ACCESS);
    return false;
  }
  uint8_t words[8];
  PutU32(words, 0);
  PutU32(words + 4, length);
  if (!WriteAt(offset, words, sizeof words) || !Write(data, length)) return false;
  const uint64_t end = offset + 8 + length;
  // A block at the end that shrank leaves nothing of its old bytes behind.
  if (block.present && offset == block.offset && end < size &&
      static_cast<uint64_t>(block.offset) + 8 + block.length >= size && !TruncateTo(end)) {
    return false;
  }
  if (!block.present || offset != block.offset) {
    if (!WriteU32At(kCompactItemBlockField, static_cast<uint32_t>(offset))) return false;
  }
  block.present = true;
  block.offset = static_cast<uint32_t>(offset);
  block.length = length;
  return true;
}

bool CCompactFile::AddItem(const char* signer, const char* meaning) {
  // The upgrade is written at once and remains even if adding the item fails later.
  if (FormatRevision() < 2 && !UpgradeToRevision2()) return false;
  CompactItem item;
  const plat::ZoneInfo zone = plat::CurrentZone();
  const plat::SYSTEMTIME now = plat::UtcNow();
  item.bias = zone.bias;
  item.state = static_cast<uint16_t>(zone.state);
  item.time = {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
  // The item only borrows the caller's strings, which is enough because it is encoded before this
  // call returns.
  item.signer = signer != nullptr ? std::string_view(signer) : std::string_view();
  item.meaning = meaning != nullptr ? std::string_view(meaning) : std::string_view();

  uint32_t reserved = 0;
  if (!ReadU32At(kCompactReservedOffset, reserved)) return false;
  if (reserved != 0) {
    RecordPathError(VMAPI_ERR_FILE_VERSION);
    return false;
  }
  ItemBlock block;
  const BlockRead read = ReadItemBlock(block, true);
  if (read == BlockRead::kFailed) return false;
  std::vector<uint8_t> data;
  try {
    if (read == BlockRead::kOk) {
      std::vector<CompactItem> items;
      // The old items are parsed only to make sure that the list is whole; their bytes are then
      // copied unchanged. After kNone or kShort the list starts empty.
      if (!ParseCompactItems(block.data.data(), block.data.size() - 4, items)) {
        RecordPathError(VMAPI_ERR_FILE_CORRUPT);
        return false;
      }
      data.assign(block.data.begin(), block.data.end() - 4);
    }
    const std::vector<uint8_t> encoded = EncodeCompactItem(item);
    if (data.size() + encoded.size() + 4 > UINT32_MAX) {
      RecordPathError(VMAPI_ERR_FILE_ACCESS);
      return false;
    }
    data.insert(data.end(), encoded.begin(), encoded.end());
    // Makes room for the new check value, which has to cover old and new items together.
    data.resize(data.size() + 4);
  } catch (const std::bad_alloc&) {
    SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, static_cast<uint32_t>(data.size()), nullptr);
    return false;
  }
  const size_t items = data.size() - 4;
  PutU32(data.data() + items, CompactCheckValue(data.data(), items));
  const bool hadBlock = block.present;
  const uint32_t oldOffset = block.offset;
  if (!WriteItemBlock(block, data.data(), static_cast<uint32_t>(data.size()))) return false;
  // Only a new or moved block changes the checked header record; a block rewritten in its old
  // place leaves it as it was.
  if (!hadBlock || block.offset != oldOffset) return RewriteHeaderCheck();
  return true;
}

// Meant to be called twice: first without a buffer to learn the size, then with one. A missing or
// short buffer also gives true, with the count at 0 and the needed size in size, so callers must
// look at both.
bool CCompactFile::GetItems(FILE_ITEM* buffer, uint32_t* count, uint32_t* size) {
  uint32_t ignoredCount = 0;
  uint32_t ignoredSize = 0;
  if (count == nullptr) count = &ignoredCount;
  if (size == nullptr) size = &ignoredSize;
  *count = 0;
  if (FormatRevision() < 2) {
    *size = 0;
    return true;
  }
  ItemBlock block;
  const BlockRead read = ReadItemBlock(block, true);
  // From revision 2 on, a file without an item block answers false, whereas older revisions answer
  // true with no items.
  if (read != BlockRead::kOk) {
    *size = 0;
    return false;
  }
  std::vector<CompactItem> items;
  if (!ParseCompactItems(block.data.data(), block.data.size() - 4, items)) {
    *size = 0;
    RecordPathError(VMAPI_ERR_FILE_CORRUPT);
    return false;
  }
  uint64_t needed = static_cast<uint64_t>(items.size()) * sizeof(FILE_ITEM);
  // Each text is counted with its terminator. The pairs "Ann", "ok" and "", "x" add 4 + 3 + 1 + 2
  // = 10 bytes to two structures. An empty text is counted but takes no room, so this may be
  // slightly more than is used.
  for (const CompactItem& item : items) needed += item.signer.size() + 1 + item.meaning.size() + 1;
  if (needed > UINT32_MAX) {
    *size = 0;
    RecordPathError(VMAPI_ERR_FILE_CORRUPT);
    return false;
  }
  if (buffer == nullptr || *size < needed) {
    *size = static_cast<uint32_t>(needed);
    return true;
  }
  // The texts follow the last structure in the same buffer, and the pointers handed out lead into
  // it, so moving or freeing the buffer makes them invalid.
  char* texts = reinterpret_cast<char*>(buffer + items.size());
  auto place = [&texts](std::string_view text) -> char* {
    // An empty text comes back as a null pointer, which callers must expect.
    if (text.empty()) return nullptr;
    char* at = texts;
    std::memcpy(at, text.data(), text.size());
    at[text.size()] = '\0';
    texts += text.size() + 1;
    return at;
  };
  for (size_t i = 0; i < items.size(); ++i) {
    FILE_ITEM& out = buffer[i];
    std::memset(&out, 0, sizeof out);
    out.size = sizeof(FILE_ITEM);
    out.timeZoneBias = items[i].bias;
    out.daylight = items[i].state;
    out.time.wYear = items[i].time[0];
    out.time.wMonth = items[i].time[1];
    out.time.wDay = items[i].time[2];
    out.time.wHour = items[i].time[3];
    out.time.wMinute = items[i].time[4];
    out.time.wSecond = items[i].time[5];
    out.firstText = place(items[i].signer);
    out.secondText = place(items[i].meaning);
  }
  *count = static_cast<uint32_t>(items.size());
  return true;
}

// ---- custom data ----

bool CCompactFile::ReadCustomData(DEVICE_HANDLE* handle) {
  if (handle == nullptr) return false;
  // Older revisions have no item block to carry, so the handle stays unchanged and this counts as
  // success.
  if (FormatRevision() < 2) return true;
  ItemBlock block;
  const BlockRead read = ReadItemBlock(block, true);
  if (read != BlockRead::kOk) return false;
  // The handle carries the block into the next file it is saved to: only a whole one.
  std::vector<CompactItem> items;
  if (!ParseCompactItems(block.data.data(), block.data.size() - 4, items)) {
    RecordPathError(VMAPI_ERR_FILE_CORRUPT);
    return false;
  }

  // The handle owns this copy, and it is released with std::free, so it has to come from malloc.
  // The handle's old block is freed only once the new copy exists.
  uint8_t* copy = static_cast<uint8_t*>(std::malloc(block.length));
  if (copy == nullptr) {
    SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, block.length, nullptr);
    return false;
  }
  std::memcpy(copy, block.data.data(), block.length);
  std::free(handle->itemBlock);
  handle->itemBlock = copy;
  handle->itemBlockLength = block.length;

  uint8_t creation[kCompactCreationSize];
  // A time already in the handle is kept. If the creation field cannot be read, the time is simply
  // left out and the call still succeeds.
  if (handle->itemTime == nullptr && ReadAt(kCompactCreationOffset, creation, sizeof creation)) {
    auto* time = static_cast<plat::SYSTEMTIME*>(std::calloc(1, sizeof(plat::SYSTEMTIME)));
    if (time == nullptr) {
      SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, sizeof(plat::SYSTEMTIME), nullptr);
      return false;
    }
    time->wYear = GetU16(creation + 6);
    time->wMonth = GetU16(creation + 8);
    time->wDay = GetU16(creation + 10);
    time->wHour = GetU16(creation + 12);
    time->wMinute = GetU16(creation + 14);
    time->wSecond = GetU16(creation + 16);
    handle->itemTime = time;
    // The file's own value: minutes to add to UTC; written back as it is.
    handle->itemTimeBias = static_cast<int32_t>(GetU32(creation));
    handle->itemTimeDaylight = static_cast<int16_t>(GetU16(creation + 4));
  }
  return true;
}

bool CCompactFile::WriteCustomData(DEVICE_HANDLE* handle) {
  if (handle == nullptr) return false;
  const bool hasData = handle->itemBlock != nullptr && handle->itemBlockLength > 0;
  const bool hasTime = handle->itemTime != nullptr;
  // False here also means that the handle had nothing to write, and the file is then left as it
  // was.
  if (!hasData && !hasTime) return false;
  if (FormatRevision() < 2 && !UpgradeToRevision2()) return false;
  if (hasData) {
    ItemBlock block;
    const BlockRead read = ReadItemBlock(block, false);
    if (read == BlockRead::kFailed) return false;
    // The handle's block is written with the check value it came with; nothing is summed again
    // here.
    if (!WriteItemBlock(block, handle->itemBlock, handle->itemBlockLength)) return false;
  }
  if (hasTime) {
    uint8_t creation[kCompactCreationSize];
    const plat::SYSTEMTIME& t = *handle->itemTime;
    PutU32(creation, static_cast<uint32_t>(handle->itemTimeBias));
    PutU16(creation + 4, static_cast<uint16_t>(handle->itemTimeDaylight));
    const uint16_t fields[6] = {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
    for (size_t i = 0; i < 6; ++i) PutU16(creation + 6 + 2 * i, fields[i]);
    if (!WriteAt(kCompactCreationOffset, creation, sizeof creation)) return false;
  }
  // Needed for both parts, as the block offset and the creation time lie in the checked record.
  return RewriteHeaderCheck();
}

// ---- summary ----

bool CCompactFile::GetSummary(FILE_SUMMARY* summary) {
  // Describes cycle 0 only, and has to load the whole device to do so. The summary is cleared
  // first, so fields that Describe does not set stay zero.
  if (summary == nullptr) return false;
  std::memset(summary, 0, sizeof *summary);
  CDevice* loaded = nullptr;
  {
    // The summary's load runs with the options a summary read asks of the device code.
    CConnectionOptionScope options(Owner(), kSummaryLoadOptions);
    if (!LoadDevice(&loaded, 0)) return false;
  }
  // Takes over the loaded device so that it is freed on each way out below.
  std::unique_ptr<CDevice> device(loaded);
  if (!sections_->Describe(*device, *summary)) return false;
  if (summary->productType != 7) {
    // The start is the fallback: it stays as the finish with fewer than two readings, or when the
    // time cannot be converted.
    summary->finish = summary->start;
    int64_t ms = 0;
    // Readings times interval may pass any date a SYSTEMTIME holds (about 9.2e11 s).
    const uint64_t seconds =
        summary->readingCount > 1
            ? static_cast<uint64_t>(summary->readingCount - 1) * summary->interval
            : 0;
    // Below 2^40 seconds, the product with 1000 stays far inside the signed 64-bit range.
    if (seconds > 0 && seconds < (uint64_t{1} << 40) &&
        plat::SystemTimeToMs(summary->start, ms)) {
      plat::SYSTEMTIME finish{};
      if (plat::MsToSystemTime(ms + static_cast<int64_t>(seconds) * 1000, finish)) {
        finish.wDayOfWeek = 0;
        finish.wMilliseconds = 0;
        summary->finish = finish;
      }
    }
  }
  return true;
}
