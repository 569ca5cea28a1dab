// The template data file (file type code 0x200001): one device image, that of the
// template device, behind a fixed header. A template file is always written whole: the
// save of a template handle makes a new file (CanAppend is false).
//
// Layout (little-endian, absolute offsets):
//   0    64  header text kTemplateHeaderText, zero-padded
//   64    2  stream mode 0, then 14 zero parameter bytes
//   80   54  header record: revision u32 (0), creator version (4 x u32: 2, 5, 68, 1),
//            password flags u16 (100; bit 1: a password guards opening), password field
//            (102, kTemplatePasswordFieldSize bytes) and the 32-bit byte sum of 80..129
//            (130)
//   134   4  product type of the stored device (0xF000 for the template device)
//   138   n  the device image, written by the device
//   138+n 4  running checksum (32-bit byte sum) of the product type and the image
//
// The password field takes the digest form of the library's password fields (see
// compact_file_password.h) in 28 bytes, so that it ends where the header's check value
// begins; every change of the flags or the field is followed by a new check value.
// Fields that older files hold as text are compared as text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "devicelib/stream/data_file.h"

inline constexpr uint64_t kTemplateStreamModeOffset = 64;
inline constexpr uint64_t kTemplateRecordOffset = 80;
inline constexpr size_t kTemplateRecordSize = 54;  // 80..133, the check value included
inline constexpr uint64_t kTemplateCreatorVersionOffset = 84;
inline constexpr uint64_t kTemplatePasswordFlagsOffset = 100;
inline constexpr uint64_t kTemplatePasswordOffset = 102;
inline constexpr size_t kTemplatePasswordFieldSize = 28;
inline constexpr uint64_t kTemplateCheckOffset = 130;
// The size of a file with a header and no device; the stored device starts here.
inline constexpr uint64_t kTemplateHeaderEnd = 134;

// The only revision there is.
inline constexpr uint32_t kTemplateRevision = 0;
// Password flag bit 1 (u16 at 100): a password guards opening the file.
inline constexpr uint16_t kTemplateGuardOpen = 0x0002;
// What the attributes report as the password field's length.
inline constexpr uint16_t kTemplateAttributesPasswordLength = 32;

class CTemplateFile : public CDataFile {
 public:
  CTemplateFile(CConnection* owner, const FILE_SAVE_INFO* settings);
  ~CTemplateFile() override;

  // True when no level asked for is guarded, else when password opens the field. A
  // missing or empty password for a guarded level records VMAPI_ERR_PASSWORD_CORRUPT; a
  // wrong one gives false with no code of its own.
  bool Authorize(const char* password, uint32_t levels) override;
  // Flags 0x04 (template), 0x20 when opening is guarded, and the caller's bits 0x1D0;
  // password length 32; type code 0x200001; the log-cycle count as the caller left it.
  bool GetAttributes(DATAFILE_ATTRIBUTES* attributes) override;
  uint32_t GetTypeCode() const override;  // 0x200001
  // The stored device; cycle is not looked at. A file with no device (kTemplateHeaderEnd
  // bytes or fewer) gives false with no code of its own. A product type other than the
  // template device's records VMAPI_ERR_FILE_FORMAT with the path (a template file holds
  // nothing else); a stored checksum that differs
  // (compared only while the library verifies stored checksums) VMAPI_ERR_FILE_CORRUPT
  // with the path.
  bool LoadDevice(CDevice** device, uint32_t cycle) override;
  // Levels 0: true, nothing changed. Levels without bit 1: false with
  // VMAPI_ERR_FILE_NO_PASSWORD and the path (only opening can be guarded), nothing
  // changed. Otherwise the field gets the password's digest (zeros for a missing or empty
  // one), flag bit 1 is set (cleared) and the header check value is recomputed.
  bool SetPassword(const char* password, uint32_t levels) override;
  // The flags word and the password field (bytes 100 to 129) when a password guards
  // opening.
  bool ReadGuards(std::vector<uint8_t>& guards) override;
  bool WriteGuards(const std::vector<uint8_t>& guards) override;
  // Replaces the stored device. False when the device does not answer its version or
  // fails to write its image; the file is then back to its header. A device that is not
  // the template device records VMAPI_ERR_FILE_FORMAT with the path and writes nothing.
  bool SaveDevice(CDevice* device, const DEVICE_RECORDS& records) override;
  bool CanAppend(uint32_t first, uint32_t second) override;  // false
  // Writes the header of a new file (kTemplateHeaderEnd bytes).
  bool InitNewFile() override;
  // CheckStreamMode, then the revision (VMAPI_ERR_FILE_VERSION with the path when not 0)
  // and the header record's check value (VMAPI_ERR_FILE_CORRUPT with the path when
  // wrong). A file that does not start with the template header text records
  // VMAPI_ERR_FILE_FORMAT with the path.
  bool CheckHeader() override;

  // Reads the stream mode and its parameters at 64 into the object; a mode other than 0
  // records VMAPI_ERR_FILE_VERSION with the path.
  bool CheckStreamMode();

 private:
  bool ReadAt(uint64_t offset, void* buffer, size_t n);
  bool WriteAt(uint64_t offset, const void* buffer, size_t n);
  // The password flags; VMAPI_ERR_FILE_ACCESS with the path when they cannot be read.
  bool ReadPasswordFlags(uint16_t& flags);
  // Recomputes the header record's check value from the bytes in the file.
  bool RewriteHeaderCheck();
};

// The factory's maker of the format (file type code 0x200001).
struct FileObjectMaker;
std::unique_ptr<CDataFile> MakeTemplateFile(CConnection* connection,
                                            const FILE_SAVE_INFO* settings,
                                            const FileObjectMaker& row);
