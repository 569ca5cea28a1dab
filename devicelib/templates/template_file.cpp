/*
 * Stores one template device image behind a fixed 134-byte header and reads it back. InitNewFile
 * lays the header down and CheckHeader tests it; the password and guard methods then change bytes
 * 100 to 129 in place and finish with RewriteHeaderCheck, because the header's own check value
 * covers those bytes. SaveDevice and LoadDevice work in sequence from the header's end, handing
 * the image to the library's device sections. They use the running checksum of the base class,
 * which is separate from the header's check value and must be reset before the product type passes
 * through.
 */
#include "devicelib/templates/template_file.h"

#include <array>
#include <cstring>
#include <string_view>

#include "devicelib/base/byte_order.h"
#include "devicelib/base/check_sum.h"
#include "devicelib/device/device.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/files/compact_file_password.h"
#include "devicelib/files/compact_file_sections.h"
#include "devicelib/files/file_types.h"
#include "devicelib/templates/template_device.h"
#include "platform/digest.h"

namespace {

// The version the library writes as the file's creator.
constexpr std::array<uint32_t, 4> kCreatorVersion = {2, 5, 68, 1};
// The header record's bytes covered by its check value (80..129).
constexpr size_t kCheckedBytes = kTemplateRecordSize - 4;
// Flag bits the attributes keep from the caller.
constexpr uint16_t kCallerAttributeBits = 0x1D0;

// In numbers: 102 + 28 = 130, where the check value starts, and 80 + 54 = 134, where the stored
// device starts. A longer password field would overwrite the check value.
static_assert(kTemplatePasswordOffset + kTemplatePasswordFieldSize == kTemplateCheckOffset);
static_assert(kTemplateRecordOffset + kTemplateRecordSize == kTemplateHeaderEnd);
static_assert(kTemplatePasswordFieldSize >= kPasswordDigestMinFieldSize);


// The header record's check value: the 32-bit byte sum, as the checksum object stores it.
uint32_t HeaderCheckValue(const uint8_t* record) {
  return CCheckSum::ValueOf(kCheckSumSum32, record, kCheckedBytes);
}

}  // namespace

CTemplateFile::CTemplateFile(CConnection* owner, const FILE_SAVE_INFO* settings)
    : CDataFile(owner, settings, 0) {}

CTemplateFile::~CTemplateFile() = default;

std::unique_ptr<CDataFile> MakeTemplateFile(CConnection* connection,
                                            const FILE_SAVE_INFO* settings,
                                            const FileObjectMaker&) {
  return std::make_unique<CTemplateFile>(connection, settings);
}

// ---- positioned access ----

bool CTemplateFile::ReadAt(uint64_t offset, void* buffer, size_t n) {
  // Moves the file position and leaves it behind the bytes read, so sequential reads or writes
  // that follow need their own seek.
  return Seek(static_cast<int64_t>(offset), kSeekBegin) && Read(buffer, n);
}

bool CTemplateFile::WriteAt(uint64_t offset, const void* buffer, size_t n) {
  return Seek(static_cast<int64_t>(offset), kSeekBegin) && Write(buffer, n);
}

// ---- header ----

bool CTemplateFile::InitNewFile() {
  SetFormatRevision(kTemplateRevision);
  SetChecksumKind(kCheckSumSum32);
  SetStreamMode(0);
  std::memset(StreamModeParams(), 0, kStreamModeParamsSize);

  // Zero-filled, so the stream mode, the password flags and the password field need no writes of
  // their own: a new file is unguarded. The byte sum of its record is 2 + 5 + 68 + 1 = 76.
  uint8_t head[kTemplateHeaderEnd] = {};
  std::memcpy(head, kTemplateHeaderText.data(), kTemplateHeaderText.size());
  uint8_t* record = head + kTemplateRecordOffset;
  PutU32(record, kTemplateRevision);
  for (size_t i = 0; i < kCreatorVersion.size(); ++i) {
    // The offset within the record is 84 - 80 = 4, so the four words land at file offsets 84, 88,
    // 92 and 96 and end where the password flags begin.
    PutU32(record + (kTemplateCreatorVersionOffset - kTemplateRecordOffset) + 4 * i,
           kCreatorVersion[i]);
  }
  PutU32(record + kCheckedBytes, HeaderCheckValue(record));
  return WriteAt(0, head, sizeof head);
}

bool CTemplateFile::CheckStreamMode() {
  uint8_t mode[2 + kStreamModeParamsSize];
  if (!ReadAt(kTemplateStreamModeOffset, mode, sizeof mode)) return false;
  // The object takes over the mode and parameters before the mode is judged, so it holds them even
  // when the file is refused.
  SetStreamMode(GetU16(mode));
  std::memcpy(StreamModeParams(), mode + 2, kStreamModeParamsSize);
  if (StreamMode() != 0) {
    RecordPathError(VMAPI_ERR_FILE_VERSION);
    return false;
  }
  return true;
}

bool CTemplateFile::CheckHeader() {
  uint8_t text[kTemplateHeaderText.size()];
  if (!ReadAt(0, text, sizeof text)) return false;
  if (std::memcmp(text, kTemplateHeaderText.data(), sizeof text) != 0) {
    RecordPathError(VMAPI_ERR_FILE_FORMAT);
    return false;
  }
  if (!CheckStreamMode()) return false;
  uint8_t record[kTemplateRecordSize];
  // Only the revision is read at first: a file of another revision is reported as a version error,
  // before its check value is looked at.
  if (!ReadAt(kTemplateRecordOffset, record, 4)) return false;
  const uint32_t revision = GetU32(record);
  if (revision != kTemplateRevision) {
    RecordPathError(VMAPI_ERR_FILE_VERSION);
    return false;
  }
  SetFormatRevision(revision);
  SetChecksumKind(kCheckSumSum32);
  if (!ReadAt(kTemplateRecordOffset, record, sizeof record)) return false;
  if (GetU32(record + kCheckedBytes) != HeaderCheckValue(record)) {
    RecordPathError(VMAPI_ERR_FILE_CORRUPT);
    return false;
  }
  return true;
}

// Sums the bytes as the file holds them now, so it must run after the flags and the field are
// written. Without it CheckHeader would report the changed file as corrupt.
bool CTemplateFile::RewriteHeaderCheck() {
  uint8_t record[kTemplateRecordSize];
  if (!ReadAt(kTemplateRecordOffset, record, kCheckedBytes)) return false;
  uint8_t check[4];
  PutU32(check, HeaderCheckValue(record));
  return WriteAt(kTemplateCheckOffset, check, sizeof check);
}

// ---- passwords ----

bool CTemplateFile::ReadPasswordFlags(uint16_t& flags) {
  uint8_t word[2];
  if (!ReadAt(kTemplatePasswordFlagsOffset, word, sizeof word)) {
    RecordPathError(VMAPI_ERR_FILE_ACCESS);
    return false;
  }
  flags = GetU16(word);
  return true;
}

bool CTemplateFile::Authorize(const char* password, uint32_t levels) {
  uint16_t flags = 0;
  if (!ReadPasswordFlags(flags)) return false;
  // Only levels that are both asked for and flagged count: with flags 0 and levels 2 the result is
  // true and the password is not looked at.
  if ((flags & levels) == 0) return true;
  if (password == nullptr || password[0] == '\0') {
    RecordError(VMAPI_ERR_PASSWORD_CORRUPT, nullptr);
    return false;
  }
  uint8_t field[kTemplatePasswordFieldSize];
  if (!ReadAt(kTemplatePasswordOffset, field, sizeof field)) {
    RecordPathError(VMAPI_ERR_FILE_ACCESS);
    return false;
  }
  // An older field may hold the password's text.
  const bool match = MatchPasswordField(field, password);
  // The comparison result is held in a variable so that the stack copy of the field is wiped on a
  // match and on a mismatch alike.
  plat::SecureWipe(field, sizeof field);
  return match;
}

bool CTemplateFile::SetPassword(const char* password, uint32_t levels) {
  if (levels == 0) return true;
  uint16_t flags = 0;
  if (!ReadPasswordFlags(flags)) return false;
  if ((levels & kTemplateGuardOpen) == 0) {
    // Only opening the file can be guarded.
    RecordPathError(VMAPI_ERR_FILE_NO_PASSWORD);
    return false;
  }
  const bool set = password != nullptr && password[0] != '\0';
  uint8_t field[kTemplatePasswordFieldSize];
  if (!MakePasswordField(set ? std::string_view(password) : std::string_view(), field)) {
    RecordPathError(VMAPI_ERR_FILE_ACCESS);
    return false;
  }
  // Only bit 1 changes and the other flag bits are kept. Levels of 6 also end up setting just this
  // bit.
  flags = set ? static_cast<uint16_t>(flags | kTemplateGuardOpen)
              : static_cast<uint16_t>(flags & ~kTemplateGuardOpen);
  uint8_t word[2];
  PutU16(word, flags);
  const bool written = WriteAt(kTemplatePasswordOffset, field, sizeof field) &&
                       WriteAt(kTemplatePasswordFlagsOffset, word, sizeof word);
  plat::SecureWipe(field, sizeof field);
  return written && RewriteHeaderCheck();
}

namespace {
// 102 + 28 - 100 = 30 bytes: the flags word and the password field, without the check value, which
// WriteGuards computes anew.
constexpr size_t kTemplateGuardsSize =
    kTemplatePasswordOffset + kTemplatePasswordFieldSize - kTemplatePasswordFlagsOffset;
}  // namespace

bool CTemplateFile::ReadGuards(std::vector<uint8_t>& guards) {
  uint16_t flags = 0;
  if (!ReadPasswordFlags(flags)) return false;
  return ReadStoredGuards(kTemplatePasswordFlagsOffset, kTemplateGuardsSize,
                          (flags & kTemplateGuardOpen) != 0, guards);
}

bool CTemplateFile::WriteGuards(const std::vector<uint8_t>& guards) {
  if (guards.empty()) return true;
  return WriteStoredGuards(kTemplatePasswordFlagsOffset, kTemplateGuardsSize, guards) &&
         RewriteHeaderCheck();
}

// ---- attributes ----

bool CTemplateFile::GetAttributes(DATAFILE_ATTRIBUTES* attributes) {
  if (attributes == nullptr) return false;
  uint16_t flags = 0;
  if (!ReadPasswordFlags(flags)) return false;
  // The caller's passwordFlags is input as well as output, so it must be set before the call. An
  // input of 0xFFFF comes back as 0x1D4, or as 0x1F4 when opening is guarded.
  uint16_t bits = static_cast<uint16_t>((attributes->passwordFlags & kCallerAttributeBits) |
                                        DATAFILE_IS_TEMPLATE);
  if ((flags & kTemplateGuardOpen) != 0) bits |= DATAFILE_OPEN_PROTECTED;
  attributes->passwordFlags = bits;
  // This is not the size of the stored field, which is 28 bytes; 32 bytes from offset 102 would
  // run over the check value up to 134.
  attributes->passwordLength = kTemplateAttributesPasswordLength;
  attributes->fileType = kFileTypeTemplate;
  return true;
}

uint32_t CTemplateFile::GetTypeCode() const { return kFileTypeTemplate; }

bool CTemplateFile::CanAppend(uint32_t, uint32_t) { return false; }

// ---- the stored device ----

bool CTemplateFile::LoadDevice(CDevice** device, uint32_t) {
  if (device == nullptr) return false;
  *device = nullptr;
  // Seeking to 0 from the start succeeds exactly when pending writes reached the file;
  // from the end, Seek only answers whether the file is empty, so the position is read.
  if (!Seek(0, kSeekBegin)) return false;
  Seek(0, kSeekEnd);
  if (Tell() <= kTemplateHeaderEnd) return false;

  // Clears an earlier error only once a stored device is known to be there; a file without one
  // returns above with the recorded error untouched.
  RecordError(0, nullptr);
  if (!Seek(static_cast<int64_t>(kTemplateHeaderEnd), kSeekBegin)) return false;
  ResetChecksum();
  uint32_t productType = 0;
  if (!ReadDWord(productType)) return false;
  CCompactDeviceSections& sections = LibraryDeviceSections();
  // Owns the device until the checksum has been compared, so each early return frees it and leaves
  // the caller's pointer null. A foreign product type and a device that could not be made both end
  // in the format error below.
  std::unique_ptr<CDevice> made;
  if (productType == kTemplateProductType) made = sections.MakeDevice(Owner(), productType);
  if (!made) {
    RecordPathError(VMAPI_ERR_FILE_FORMAT);
    return false;
  }
  if (!sections.LoadImage(*made, *this)) return false;
  // Taken before the stored value is read, since that read goes through the same checksum. The
  // stored word is read even when it is not compared, so a file that ends before it fails either
  // way.
  const uint32_t running = GetCheckSumValue();
  uint32_t stored = 0;
  if (!ReadDWord(stored)) return false;
  if (StoredChecksumsVerified() && stored != running) {
    RecordPathError(VMAPI_ERR_FILE_CORRUPT);
    return false;
  }
  *device = made.release();
  return true;
}

bool CTemplateFile::SaveDevice(CDevice* device, const DEVICE_RECORDS& records) {
  if (device == nullptr) return false;
  CCompactDeviceSections& sections = LibraryDeviceSections();
  uint32_t productType = 0;
  if (!sections.GetProductType(*device, productType)) return false;
  // Tested before the truncation, so a refused device leaves the image already in the file as it
  // was.
  if (productType != kTemplateProductType) {
    RecordPathError(VMAPI_ERR_FILE_FORMAT);
    return false;
  }
  ResetChecksum();
  if (!TruncateTo(kTemplateHeaderEnd)) return false;
  // The order is the file's layout, and the && chain keeps it: the checksum is taken after the
  // product type and the image have been written and before its own four bytes are.
  if (!WriteDWord(productType) || !sections.SaveImage(*device, *this, records) ||
      !WriteDWord(GetCheckSumValue())) {
    // Cuts off a partly written image. LoadDevice then finds 134 bytes, not more than the header,
    // and treats the file as having no device.
    TruncateTo(kTemplateHeaderEnd);
    return false;
  }
  return true;
}
