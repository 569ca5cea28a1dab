// The device object of the base station (product type 15): the fast link's addressed
// frames with the station's lead byte, its identity and information, its password, and
// the radio loggers it holds, each opened as a device of the logger's own product type.
// The station holds no readings of its own.
#pragma once

#include <cstdint>
#include <optional>

#include "devicelib/product/password_rule.h"
#include "devicelib/readers/fast_link/addressed_device.h"
#include "devicelib/readers/type15/type15.h"
#include "vmapi_errors.h"

class CChannelSetType15;
class CModelType15;

namespace type15 {

// With protection on: the empty text (the station then keeps four '0') or four characters
// of a description; any level asked for turns protection on. A refused text's length goes
// with the error. With protection off the station is sent its open password, whatever
// the text.
inline constexpr PasswordRule kPasswordRule{.longest = kPasswordLength,
                                            .shortest = kPasswordLength,
                                            .chars = PasswordChars::kDescription,
                                            .levels = {0xFFFF, 0},
                                            .refusal = VMAPI_ERR_PARAMETER,
                                            .refusalGivesLength = true,
                                            .openTakesAnyText = true};

}  // namespace type15

class CDeviceType15 : public CAddressedDevice {
 public:
  // Makes its CChannelSetType15 (none when memory runs out). The password:
  // type15::kPasswordRule.
  explicit CDeviceType15(CConnection* connection);

  // A device for stored logger `group` (1 to the count the directory gives), made on
  // `connection` (which it keeps) and filled from the logger's record; null when it cannot
  // be made, with the reason on the station's connection. The station's password level
  // 0x1107 must have been given (VMAPI_ERR_AUTHORITY, and nothing of the record is read).
  // With readInfo the logger's information record is read, else its about record. With
  // argument nonzero the station's own records are read from the device. Either way the
  // directory is read when none is known, else its header and the logger's entry again,
  // and the record is the one the station holds: a record that changed or moved while it
  // was read is read again, and after type15::kRecordReadAttempts reads, or when the
  // station no longer lists the logger, refused (VMAPI_ERR_CHANGED_WHILE_READ with
  // type15::kStationChanged). No stored logger stays selected. Opened, the logger is what
  // the handle read (type15.h: the clear).
  CDevice* OpenDataGroup(CConnection* connection, uint32_t group, uint32_t readInfo,
                         intptr_t argument) override;
  // ReadStation; a read of the station's information record is what the handle read.
  int32_t GetInfo(INFO_REQUEST* request, ReadSource source) override;
  // The station holds no readings of its own: 0, the error record as it was.
  int32_t GetReadings(uint32_t kind, void* request, uint16_t channel, int32_t first, int32_t last,
                      int32_t recentCount, ReadSource source) override;
  // The levels the password covers while protection is on (0 off; 0xFFFF without a channel
  // set); 0 when the password cannot be read.
  uint16_t HasPassword() override;
  // 0 clears the selection; 1 to the stored count selects; above it VMAPI_ERR_UNSUPPORTED.
  int32_t SelectDataGroup(uint32_t group) override;
  // The station has no status block: out emptied, 1.
  int32_t ReadStatus(CMemBlock* out, ReadSource source) override;
  // Its programming writes the settings whole from what the station holds: those come
  // from the station in the call; who it is from the images. Its directory and clock,
  // which the programming neither writes nor compares with, are not read.
  int32_t ReadWhatIsProgrammed(const INFO_REQUEST& request, GENERAL_INFO& current) override;
  // A clear of the stored loggers asked on a live line first (ClearWhatWasRead; refused or
  // failed, nothing more is sent), then the base programming.
  int32_t SetInfo(INFO_REQUEST* request, ReadSource source) override;
  // One attempt for a read of the records (its plan goes back to the logger's directory
  // entry when it fails, type15.h); the base exchange otherwise.
  int32_t Transact(CRequestBlocks* blocks, ReadSource source) override;
  // A clear after a bad reply: taken when the directory lists no logger, not taken when it
  // still lists what the handle read, unknown otherwise (and for every other request).
  CommandOutcome CheckCommand(const CMemBlock& request) override;
  // The base handling; a directory keeps the selection within its stored loggers.
  int32_t HandleReply(CMemBlock* block, const SYSTEMTIME* time) override;

  CModelType15* Model15() const;
  CChannelSetType15* Passwords() const;

 private:
  // On a live line, the station's block limit asked first when a read of the request
  // transfers memory and the limit is still unknown.
  bool KnowTransferSize(const INFO_REQUEST* request);
  // The block limit first (on a live line, once), then the base read: the plans never
  // read more than the station takes at once.
  int32_t ReadStation(INFO_REQUEST* request, ReadSource source);
  // The clear as one sequence (type15.h): the directory's area opened, ListedNow, and the
  // clear (sent once) only while it lists what was read. 1 when the station took it or
  // lists none; 0 when the line failed, or refused (RefuseClear: the error, and nothing
  // counts as read until the caller reads the station again).
  int32_t ClearWhatWasRead();
  int32_t RefuseClear();
  // The directory read again (its area open) over what was read, and while it lists
  // that, the heads of the records read (CModelType15::HeadsToCheck); nothing when a read
  // failed.
  std::optional<type15::Listing> ListedNow();
  // One request to the station now, never answered from the images; true when answered.
  bool AskStation(CRequestBlocks& blocks, uint16_t flags = 0);
  bool UpdateArea(const fastlink::CommandShape& shape, uint8_t area);
  // Forgets the directory, in the model and in the images: the next read of it asks the
  // station.
  void ForgetDirectory();
};
