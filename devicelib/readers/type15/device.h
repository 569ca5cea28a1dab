// The device object of the base station (product type 15): the fast link's addressed
// frames with the station's lead byte, its identity and information, its password, and
// the radio loggers it holds, each opened as a device of the logger's own product type.
// The station holds no readings of its own.
#pragma once

#include <cstdint>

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
  // type15::kStationChanged). No stored logger stays selected.
  CDevice* OpenDataGroup(CConnection* connection, uint32_t group, uint32_t readInfo,
                         intptr_t argument) override;
  // The block limit first (on a live line, once), then the base read: the plans never
  // read more than the station takes at once.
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
  // from the station in the call; its information record (directory and clock, which the
  // programming does not compare with) from the images.
  int32_t ReadWhatIsProgrammed(const INFO_REQUEST& request, GENERAL_INFO& current) override;
  // The base programming; a clear the station's directory refused fails the call with
  // VMAPI_ERR_COLLECTED_SINCE_READ (type15::kStationCollected).
  int32_t SetInfo(INFO_REQUEST* request, ReadSource source) override;
  // One attempt for a read of the records (its plan goes back to the logger's directory
  // entry when it fails, type15.h); before a clear, the directory read again and the
  // clear refused unless it lists what the handle read; the base exchange otherwise.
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
  // The directory's count and the entries a planned clear compares, read from the station
  // (its directory's area open) into the model's directory.
  bool ReadDirectoryAgain();
  // The heads of the records the handle read that the directory read again still places
  // as then (CModelType15::HeadsToCheck), read from the station: 1 when each is the head
  // read, 0 when one differs (the station wrote the record anew), -1 when a read failed.
  int32_t HeadsAsRead();
  // Forgets the directory, in the model and in the images: the next read of it asks the
  // station.
  void ForgetDirectory();
};
