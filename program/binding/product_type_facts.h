// What the program knows of each product type, in one table: the kind of device, the
// extended record the library fills for it and where the program finds its fields, the
// name and picture of its family, and the rules by which its texts and file names are
// made. The record sizes and places come from the library's public header, so the program
// and the library cannot disagree on them (nor on the names of the channels, which
// vmapi_channel_name.h gives both). Code asks the table instead of
// naming product types; what only one view decides stays with that view.
#pragma once

#include <cstdint>

enum class DeviceKind : uint8_t {
  kOther,
  kLogger,  // the program reads its trips and may program it
  kReader,  // it holds loggers' trips for download (readers and the base station)
};

// What the battery text says, and from which fields.
enum class BatteryText : uint8_t {
  kStatus,              // good or low, from the status flags
  kStatusAndVolts,      // good or low, then the voltage of the extended record and the level
  kLevelAndVolts,       // a word for the level (0 to 100), the extended record's voltage and the level
  kStatusAndDigitVolts, // good or low, then the voltage as four decimal digits in the level word
  kRatedHoursLeft,      // the share left of the rated hours, when the firmware keeps them
  kRemoteStartUse,      // remote-start loggers: the share left of 60,000 units of use in the level word
};

// Which devices of the type start remotely.
enum class RemoteStart : uint8_t {
  kNever,
  kAlways,
  kUnlessModelR,  // unless the product code holds an 'R'
};

// How the name a new data file is proposed under is made.
enum class FileNaming : uint8_t {
  kSerial,           // serial number
  kSerialAndTrip,    // serial number, "-", trip number in four digits
  kIdentityAndDate,  // instrument id (else the serial number), " ", date of the last reading
};

// Whether the type's extended record holds an instrument id and when it is shown.
enum class InstrumentId : uint8_t {
  kNone,
  kWhenKept,  // shown when the record says the device keeps one
  kAlways,
};

// How many progress notices a download of the type gives: `fixed` plus what `count` names
// divided by `per`. The notices of a type that counts nothing are not spread over the
// bar: each adds the smallest step.
struct DownloadNotices {
  enum Count : uint8_t {
    kNothing,
    kReadings,         // the readings of one channel
    kChannelReadings,  // the readings of every enabled channel
    kStoredLoggers,    // readers: the loggers stored
  };
  Count count = kNothing;
  uint16_t per = 1;
  uint16_t fixed = 0;
};

struct ProductTypeFacts {
  uint32_t productType = 0;
  DeviceKind kind = DeviceKind::kOther;
  // The library's extended record: its size (0: the type has none) and whether the program
  // reads it.
  uint32_t extendedSize = 0;
  bool readsExtended = false;
  // Where the extended record keeps the trip number (u16); 0: the type counts no trips.
  uint16_t tripNumberAt = 0;
  InstrumentId instrumentId = InstrumentId::kNone;
  // The serial number is called the internal reference.
  bool internalReference = false;
  // The extended record holds type 2's label lines ("programmed by", "consigned to").
  bool labelLines = false;
  // The extended record holds type 1's highest electronics temperatures.
  bool electronicsTemperatures = false;
  // The family's name (a string id) and its picture in the product image list (1 to 9
  // after the list's base; 0: the general picture). A firmware generation sold as a family
  // of its own names its major version and that family's name (0: none).
  uint32_t familyNameId = 14200;
  int familyImage = 0;
  uint16_t variantMajor = 0;
  uint32_t variantNameId = 0;
  // The program shows the firmware version (vmapi_version_text.h writes it).
  bool showsFirmware = false;
  BatteryText battery = BatteryText::kStatus;
  RemoteStart remoteStart = RemoteStart::kNever;
  // The device records its time-zone bias against the computer's current UTC offset
  // (daylight time included) rather than against the standard bias of its zone.
  bool zoneAgainstCurrentOffset = false;
  FileNaming fileNaming = FileNaming::kSerial;
  // The extension of the type's own data files, without the dot; null: none of its own.
  const char* fileExtension = nullptr;
  // Loggers: the live scan shows their current readings.
  bool showsCurrentReadings = false;
  // A temperature channel's record names the curve of its sensor by the product value at
  // 50, its word 10 holding the display unit; the other types keep the code in word 10.
  bool curveInValue50 = false;
  // The device keeps its own users: one logs on with a name and a password, and that
  // user's rights are what the device then allows. No device password stands in for it.
  bool logsUsersOn = false;
  // Readers: the information record's limit field counts the loggers stored. The others
  // keep their asset number there and tell their count only by refusing the first data
  // group beyond it.
  bool reportsStoredCount = false;
  // Readers: writing the information record with the delete flag and a limit of 0 deletes
  // the stored loggers. The others take that as an order to write their asset number.
  bool deletesStoredLoggers = false;
  // The step one progress notice of a port search adds once the device is known, when the
  // port has the bar to itself and when it shares it with the other ports searched.
  uint16_t searchStep = 1;
  uint16_t sharedSearchStep = 1;
  DownloadNotices downloadNotices{};

  // The row of a product type; a type the table does not name gets the defaults above.
  static const ProductTypeFacts& Of(uint32_t productType);
};
