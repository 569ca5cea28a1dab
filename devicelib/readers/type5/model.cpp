// Identity, versions, capabilities, the parameter table and the request blocks of the
// reader model.
#include "devicelib/readers/type5/model.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "devicelib/base/byte_order.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/base/mem_block.h"
#include "devicelib/channels/units.h"
#include "devicelib/memory/block_transfer.h"
#include "devicelib/memory/mem_block_list.h"
#include "devicelib/memory/param_location.h"
#include "devicelib/memory/request_blocks.h"

using namespace type5;

namespace {

// A hexadecimal digit of the serial text; any other character counts as 0xF.
uint8_t HexDigit(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
  // Only upper-case letters are digits here: 'B' gives 11, but 'b' falls through to 0x0F.
  if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
  return 0x0F;
}

}  // namespace

CReaderModel::CReaderModel(CConnection* owner, const TypeRow& row)
    : CProductModel(owner, ProductTables{row.productType, kCapabilities, kParams}), row_(row) {
  // Group 0 stands for the reader itself, so a new model starts out with no stored logger to look
  // for.
  ResetDataWalk(0);
}

CReaderModel::~CReaderModel() = default;

// Sub code 0 gives 'a' and sub code 2 gives 'c'.
char CReaderModel::GetRevisionLetter() const { return static_cast<char>('a' + GetSubCode()); }

// ---- generations ----

bool CReaderModel::NewerFirmware() const {
  // The minor version counts whatever the major is: were generationMajor 3, versions 1.2 and 3.0
  // would both be newer and 2.1 would not. The data start, the extension length and the choice of
  // read command all hang on this answer, so the version must be set before addresses are planned.
  return MajorVersion() >= row_.generationMajor || MinorVersion() >= 2;
}

bool CReaderModel::LargeExtension() const { return MajorVersion() >= row_.generationMajor; }

bool CReaderModel::OptionFirmware() const {
  return MajorVersion() >= row_.generationMajor || MinorVersion() >= 1;
}

uint32_t CReaderModel::DataStart() const {
  return NewerFirmware() ? kDataStartNewer : kDataStartOlder;
}

uint32_t CReaderModel::ExtensionLength() const {
  // Firmware with the large extension also passes NewerFirmware, so this test has to come first or
  // the shorter length would be given for it.
  if (LargeExtension()) return kExtensionLarge;
  return NewerFirmware() ? kExtensionNewer : 0;
}

int32_t CReaderModel::KeyOfTransfer(uint32_t address, uint32_t count) const {
  // The sum is taken in 64 bits because an address near the top of the 32-bit range would wrap and
  // compare as a low one.
  const uint64_t end = uint64_t{address} + count;
  // The start alone decides here: a transfer that begins in the configuration keeps its key even
  // if it runs past the end.
  if (address < kConfigBytes) return kKeyConfig;
  // One shared byte is enough for the extension key; the test is for overlap, not for lying wholly
  // inside.
  if (end > kExtensionAddress && address < uint64_t{kExtensionAddress} + ExtensionLength()) {
    return kKeyExtension;
  }
  return kKeyData;
}

// ---- capabilities ----

bool CReaderModel::GetCapability(uint32_t code, void* out) const {
  // Plain yes or no capabilities are answered by the return value and leave out untouched, so
  // BuildInfoRequest can ask for them with a null pointer. Those with a value hand out to
  // PutCapability or AnswerOnePassword.
  const uint16_t M = MajorVersion();
  const uint16_t m = MinorVersion();
  switch (code) {
    case kCapPasswordProtectable:
      // The one password (index 0) covers the reader's levels.
      return AnswerOnePassword(out, kPasswordLevels);
    case kCapPasswordCaseSensitive:
      if (row_.caseSensitive) return true;
      return CProductModel::GetCapability(code, out);
    case kCapDataStart: return PutCapability(out, DataStart());
    case kCapDataCommand:
    case kCapMemoryOption: return NewerFirmware();
    case kCapOptionFirmware: return OptionFirmware();
    case kCapListOutOfSpec:
      // Type 5 draws a finer line than OptionFirmware: version 1.1 has this capability only with a
      // nonzero sub code, while 1.2 and 3.0 have it with any.
      if (row_.productType == kType5Row.productType) {
        return M >= 3 || m >= 2 || (m == 1 && GetSubCode() != 0);
      }
      return OptionFirmware();
    case kCapReader53: return row_.productType == kType5Row.productType || M < 3;
    case kCapSensorTypes: return PutCapability(out, row_.sensorTypes);
    default: return CProductModel::GetCapability(code, out);
  }
}

// ---- versions ----

bool CReaderModel::CheckFirmwareVersion(uint32_t) {
  const bool fromImage = (stateFlags_ & kVersionFromImage) != 0;
  const bool codeKnown = hardwareCode_ >= 1 && hardwareCode_ <= row_.hardwareCodeMost;
  // Hardware code 0 means "not read yet" and passes only while kVersionFromImage is clear, as it
  // is after a version reply. Once a configuration block has set the flag, the same 0 is refused
  // like any code above hardwareCodeMost.
  if (!codeKnown && !(hardwareCode_ == 0 && !fromImage)) {
    SetError(Owner(), VMAPI_ERR_NO_DEVICE, hardwareCode_, nullptr);
    return false;
  }
  const uint16_t major = Secondary().MajorVersion();
  const uint16_t minor = Secondary().MinorVersion();
  // Hardware versions 0.0 and 0.1 are accepted. ParseVersionReply sets 0.0, so this check cannot
  // fail before the configuration has told the real version.
  if (major != 0 || minor > 1) {
    char text[16];
    std::snprintf(text, sizeof text, "%hu.%hu", major, minor);
    SetError(Owner(), VMAPI_ERR_INIT_VERSION, 0, text);
    return false;
  }
  // Success also resets the error record, so an error set earlier does not outlive this call.
  SetError(Owner(), 0, 0, nullptr);
  return true;
}

bool CReaderModel::ParseVersionReply(CMemBlock& reply) {
  if (reply.DataLength() < kVersionReplyBytes || reply.Data()[0] != kVersionCommand) {
    SetError(Owner(), VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return false;
  }
  // Byte 0 is the echoed command; the version offsets count from the byte after it.
  const uint8_t* p = reply.Data() + 1;
  SetVersion(p[kVersionMajor], p[kVersionMinor]);
  SetSubCode(p[kVersionSubCode]);
  // What the configuration block told belongs to the earlier reading, so the hardware version, its
  // flag and the used length go back to unknown. Until a configuration block is parsed again,
  // BuildInfoRequest refuses a data group. The hardware code is kept.
  Secondary().SetVersion(0, 0);
  Secondary().SetSubCode(0);
  stateFlags_ &= static_cast<uint8_t>(~kVersionFromImage);
  usedLength_ = kUnknownLength;
  return CheckFirmwareVersion(0);
}

bool CReaderModel::ParseStatusReply(CMemBlock& reply) {
  uint16_t code = 0;
  uint16_t major = 0;
  uint16_t minor = 0;
  // All three values are read into locals first, so a reply that lacks one of them leaves the
  // model as it was.
  if (!GetParameter(&code, reply, kParamHardwareCode, 0) ||
      !GetParameter(&major, reply, kParamHardwareMajor, 0) ||
      !GetParameter(&minor, reply, kParamHardwareMinor, 0)) {
    SetError(Owner(), VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return false;
  }
  hardwareCode_ = code;
  Secondary().SetVersion(major, minor);
  // The flag must be set before the check: from here on a hardware code of 0 is an error.
  stateFlags_ |= kVersionFromImage;
  return CheckFirmwareVersion(0);
}

bool CReaderModel::ParseReplyBlock(CMemBlock& reply, uint32_t) {
  // Data blocks move the walk over the stored records forward; a configuration block renews the
  // used length that the next data group request is planned with. If the length cannot be read
  // from the block, the old one stays, and the reply is still accepted.
  if (reply.Key() == kKeyData) {
    Walk(reply);
  } else if (reply.Key() == kKeyConfig) {
    uint32_t used = 0;
    if (GetParameter(&used, reply, kParamUsedLength, 0)) usedLength_ = used;
  }
  return true;
}

// ---- parameters ----

bool CReaderModel::PlaceParam(uint32_t parameterId, uint32_t argument, ParamRow& row) const {
  // Fits a table row to this reader's firmware and to the argument. False means that this reader
  // has no such parameter.
  switch (parameterId) {
    case kParamMemoryOption:
      if (!NewerFirmware()) return false;
      if (MajorVersion() <= 1) row.address = kMemoryOptionAddressEarly;
      return true;
    case kParamExtension:
      // Older firmware has no extension block: the key without an address or length.
      row.length = static_cast<int32_t>(ExtensionLength());
      if (row.length == 0) row.address = 0;
      return true;
    case kParamTextOrientation:
    case kParamCompressionMode: return OptionFirmware();
    case kParamMessageLine:
      if (argument >= kMessageLines) return false;
      row.address += kMessageLineStride * argument;
      return true;
    default: return true;
  }
}

bool CReaderModel::GetOwnParam(void* out, const CMemBlock&, const ParamRow& row,
                               std::span<const uint8_t> bytes, uint32_t) {
  const uint8_t* p = bytes.data();
  // The first byte is read before the form is known, so bytes must not be empty for any form.
  const bool set = (p[0] & row.mask) != 0;
  switch (row.form) {
    case kFormDateFormat: StoreNative<uint16_t>(out, set ? uint16_t{2} : uint16_t{1}); return true;
    case kFormRounding:
      // The step is stored as signed 16-bit tenths: 5 reads as 0.5 and 0xFFFB as -0.5.
      StoreNative<double>(out, static_cast<int16_t>(GetU16(p)) * 0.1);
      return true;
    case kFormSerial: {
      char text[16];
      // Bytes 12 34 05 67 (hexadecimal) give "1234-567", so out needs room for nine characters
      // with the terminator. The high half of the third byte is masked off and does not show in
      // the text.
      std::snprintf(text, sizeof text, "%.2X%.2X-%.1X%.2X", p[0], p[1], p[2] & 0x0Fu, p[3]);
      std::memcpy(out, text, std::strlen(text) + 1);
      return true;
    }
    // The byte is a bit number: 2 gives the mode 4. Masking with 31 keeps the shift within the
    // 32-bit value.
    case kFormRangeMode: StoreNative<uint32_t>(out, 1u << (p[0] & 31)); return true;
    case kFormUnit:
      StoreNative<uint16_t>(out, set ? uint16_t{kUnitCelsius} : uint16_t{kUnitFahrenheit});
      return true;
    default: return false;
  }
}

bool CReaderModel::SetOwnParam(CMemBlock&, const ParamRow& row, std::span<uint8_t> bytes,
                               const void* in, uint32_t) {
  uint8_t* p = bytes.data();
  const uint8_t mask = row.mask;
  // The counterpart of GetOwnParam, but not with the same widths: the date format and the unit are
  // read out as 16-bit values and taken in as 32-bit ones, so the caller must pass four bytes.
  switch (row.form) {
    case kFormDateFormat:
      p[0] = static_cast<uint8_t>((LoadNative<uint32_t>(in) & 2) != 0 ? (p[0] | mask)
                                                                      : (p[0] & ~mask));
      return true;
    case kFormRounding: {
      double tenths = RoundToStep(LoadNative<double>(in) * 10.0, 0);
      // Written as a negated comparison so that a NaN, which fails every comparison, also ends up
      // at the least step. The upper limit keeps the cast to a signed 16-bit value in range.
      if (!(tenths >= kRoundingStepLeast)) tenths = kRoundingStepLeast;
      if (tenths > 32767) tenths = 32767;
      PutU16(p, static_cast<uint16_t>(static_cast<int16_t>(tenths)));
      return true;
    }
    case kFormSerial: {
      const char* text = static_cast<const char*>(in);
      uint8_t c[8] = {};
      const size_t n = strnlen(text, 8);
      // Places past the end of the text are filled with F: "12" is stored as 12 FF 0F FF and reads
      // back as "12FF-FFF".
      for (size_t i = 0; i < 8; ++i) c[i] = i < n ? HexDigit(text[i]) : 0x0F;
      // Place 4 is normally the dash, which HexDigit would turn into F. Only a decimal digit there
      // is kept, in the half byte that the read masks off; anything else becomes 0.
      const uint8_t c4 = n > 4 && text[4] >= '0' && text[4] <= '9' ? c[4] : 0;
      p[0] = static_cast<uint8_t>(c[0] << 4 | c[1]);
      p[1] = static_cast<uint8_t>(c[2] << 4 | c[3]);
      p[2] = static_cast<uint8_t>(c4 << 4 | c[5]);
      p[3] = static_cast<uint8_t>(c[6] << 4 | c[7]);
      return true;
    }
    // Modes 1, 2 and 4 become the bit numbers 0, 1 and 2 that the read shifts by.
    case kFormRangeMode: p[0] = static_cast<uint8_t>(LoadNative<uint32_t>(in) >> 1); return true;
    // Any unit other than Fahrenheit is stored as Celsius, and the whole byte is replaced, not
    // just the masked bit.
    case kFormUnit: p[0] = LoadNative<uint32_t>(in) != kUnitFahrenheit ? 1 : 0; return true;
    default: return false;
  }
}

// ---- requests ----

bool CReaderModel::FillTransfer(CRequestBlocks& blocks, uint8_t command, uint32_t address,
                                uint32_t count, const uint8_t* data) const {
  CMemBlock* reply = blocks.Reply();
  CMemBlock* request = blocks.Request();
  // The header carries count - 1 in one byte, so a count of 0 would go out as 255; it is refused
  // here along with counts that are too long.
  if (reply == nullptr || request == nullptr || count == 0 || count > kLongestTransfer) {
    SetError(Owner(), VMAPI_ERR_INCOMPLETE_OBJECT, count, nullptr);
    return false;
  }
  const uint16_t item = command == kWriteCommand      ? kItemWrite
                        : command == kReadDataCommand ? kItemReadData
                                                      : kItemRead;
  // The data command reads the data area by definition, so its key does not depend on the address;
  // for the other commands the address decides.
  const int32_t key = command == kReadDataCommand ? kKeyData : KeyOfTransfer(address, count);
  // The address goes out as 24 bits, high byte first: 0x012345 as 01 23 45. A count of 16 is sent
  // as 0x0F.
  const uint8_t head[kTransferHeader] = {command, static_cast<uint8_t>(address >> 16),
                                         static_cast<uint8_t>(address >> 8),
                                         static_cast<uint8_t>(address),
                                         static_cast<uint8_t>(count - 1)};
  // The flags are taken from the reply before any block is changed, and all the blocks then carry
  // them.
  const uint16_t flags = reply->Flags();
  // Request, expected echo and reply get the same range and header split, so that the payload
  // behind the header stands for the bytes from address on in each of them.
  auto shape = [&](CMemBlock& block) {
    block.SetRange(key, address, static_cast<int32_t>(count));
    block.SetHeaderLength(1);
    block.SetPrefixLength(kTransferHeader - 1);
    block.SetRequest(static_cast<uint16_t>(GetProductType()), kChecksumKind, 0, item, 1);
    block.SetFlags(flags);
  };
  bool ok = request->SetData(head, sizeof head) && (data == nullptr || request->Append(data, count));
  shape(*request);
  if (CMemBlock* expected = blocks.Expected()) {
    ok = ok && expected->SetData(head, sizeof head);
    shape(*expected);
  }
  // A read's reply holds the echo and the data; a write's only the echo.
  const uint32_t replyLength = command == kWriteCommand ? kTransferHeader : kTransferHeader + count;
  // The reply is prepared at its full length with the header in place and the payload zeroed.
  ok = ok && reply->SetData(head, sizeof head) && reply->SetLength(replyLength) &&
       reply->Fill(0, replyLength - kTransferHeader, kTransferHeader);
  shape(*reply);
  if (!ok) SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, replyLength, nullptr);
  return ok;
}

bool CReaderModel::FillVersionRequest(CRequestBlocks& blocks) const {
  CMemBlock* reply = blocks.Reply();
  CMemBlock* request = blocks.Request();
  if (reply == nullptr || request == nullptr) {
    SetError(Owner(), VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return false;
  }
  const uint8_t command = kVersionCommand;
  const uint16_t flags = reply->Flags();
  auto shape = [&](CMemBlock& block) {
    // The version has a key of its own, so its bytes are kept apart from configuration and data.
    // The header is the command byte alone, hence no prefix.
    block.SetRange(kKeyVersion, kVersionAddress, kVersionPayload);
    block.SetHeaderLength(1);
    block.SetPrefixLength(0);
    block.SetRequest(static_cast<uint16_t>(GetProductType()), kChecksumKind, 0, kItemVersion, 1);
    block.SetFlags(flags);
  };
  bool ok = request->SetData(&command, 1);
  shape(*request);
  if (CMemBlock* expected = blocks.Expected()) {
    ok = ok && expected->SetData(&command, 1);
    shape(*expected);
  }
  ok = ok && reply->SetData(&command, 1) && reply->SetLength(kVersionReplyBytes) &&
       reply->Fill(0, kVersionPayload, 1);
  shape(*reply);
  if (!ok) SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, kVersionReplyBytes, nullptr);
  return ok;
}

bool CReaderModel::AddTransfer(CBlockTransfer& transfer, uint8_t command, uint32_t address,
                               uint32_t count, const uint8_t* data) const {
  CRequestBlocks blocks(true, true, true);
  if (!blocks.IsComplete()) {
    SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, 336, nullptr);
    return false;
  }
  // FillTransfer has already recorded its error, so none is set here.
  if (!FillTransfer(blocks, command, address, count, data)) return false;
  if (!transfer.AddRequest(blocks)) {
    SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, 336, nullptr);
    return false;
  }
  return true;
}

bool CReaderModel::BuildReadRequest(CRequestBlocks& request, uint32_t parameterId, uint32_t) {
  if (parameterId == kParamVersion) return FillVersionRequest(request);
  if (parameterId == kParamConfigBlock || parameterId == kParamMemoryOption ||
      parameterId == kParamExtension || parameterId > kParamVersion) {
    return false;
  }
  // Every other parameter is served by one read of the whole used configuration, whichever one was
  // asked for. The refusals above return false without recording an error.
  return FillTransfer(request, kReadCommand, 0, kConfigUsed, nullptr);
}

bool CReaderModel::BuildInfoRequest(CBlockTransfer& transfer, INFO_REQUEST* request) {
  if (request == nullptr || request->channelSet == nullptr) {
    SetError(Owner(), VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return false;
  }
  // The used data length the data area is planned for is the one known before this read.
  const uint32_t used = usedLength_;
  const uint32_t group = request->dataGroup;
  if (group != 0) {
    // A damaged length would plan reads far past the data area: a length the area's
    // 24-bit addresses cannot reach is refused before anything is planned.
    if (used == kUnknownLength) {
      SetError(Owner(), VMAPI_ERR_INCOMPLETE_OBJECT, 0, "the used data length is not known");
      return false;
    }
    // The sum is taken in 64 bits: a used length near 0xFFFFFFFF would wrap in 32 bits and pass as
    // a small one.
    if (uint64_t{DataStart()} + used > kAddressSpace) {
      SetError(Owner(), VMAPI_ERR_MEMORY_CORRUPT, used,
               "the used data length reaches past the data area");
      return false;
    }
  }
  {
    CRequestBlocks version(true, true, true);
    if (!version.IsComplete() || !FillVersionRequest(version) || !transfer.AddRequest(version)) {
      if (!version.IsComplete()) SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, 336, nullptr);
      return false;
    }
  }
  // The configuration follows the version because ParseVersionReply makes the used length unknown
  // and the configuration block brings it back.
  if (!AddTransfer(transfer, kReadCommand, 0, kConfigUsed, nullptr)) return false;
  CParamLocation option;
  // Firmware without the memory option skips this read and goes on; only a failure to add the read
  // ends the planning.
  if (GetCapability(kCapMemoryOption, nullptr) &&
      GetParameterLocation(option, kParamMemoryOption, 0) &&
      !AddTransfer(transfer, kReadCommand, option.address, 1, nullptr)) {
    return false;
  }
  if (group == 0) return true;
  // The walk is reset only after the checks and the reader's own requests have succeeded, so a
  // refused group leaves the earlier walk untouched.
  ResetDataWalk(group);
  stateFlags_ |= kDataGroupRead;
  const bool byData = GetCapability(kCapDataCommand, nullptr);
  const uint32_t start = DataStart();
  // The whole used area is planned in pieces, the last one shorter: were the longest transfer 256,
  // a used length of 600 would give 256, 256 and 88. A used length of 0 plans no data reads.
  for (uint32_t done = 0; done < used;) {
    const uint32_t count = used - done < kLongestTransfer ? used - done : kLongestTransfer;
    // A piece the image holds is served from it (the reader forgets its area whenever a
    // group is asked of the reader itself): loggers opened one after the other from one
    // reading of the reader go through its area once.
    if (!AddTransfer(transfer, byData ? kReadDataCommand : kReadCommand, start + done, count,
                     nullptr)) {
      return false;
    }
    done += count;
  }
  return true;
}

bool CReaderModel::PrepareRequest(CMemBlock& request) {
  // The reads were planned for the whole used area, but the wanted record is complete once the
  // walk has passed the one after it. With group 2 wanted, a third record passed makes the
  // remaining data requests lose their key. Requests with other keys are left alone.
  if (request.Key() == kKeyData && recordsPassed_ > wantedGroup_) request.SetKey(kMemKeyNone);
  return true;
}

bool CReaderModel::BuildModelName(char* buffer, uint32_t size, const CChannelSet* channels) {
  if (channels == nullptr) {
    SetError(Owner(), VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return false;
  }
  // Without a buffer there is nothing to write, and that counts as success; a missing channel set
  // has already been refused above.
  if (buffer == nullptr || size == 0) return true;
  // Memory options 0 and 2 both give the name without the memory suffix.
  const bool memory = memoryOption_ != 0 && memoryOption_ != 2;
  std::snprintf(buffer, size, "%s%s%s", ModelCode(), kReaderSuffix, memory ? kMemorySuffix : "");
  return true;
}

int32_t CReaderModel::MapSensorTypeCode(uint32_t index) const {
  // The codes have gaps: 0 to 3 stay as they are, 4 becomes 6, 5 becomes 8, and 6 to 11 become 9
  // to 14. An index above 11 gives -1, which callers must not use as a code.
  if (index <= 3) return static_cast<int32_t>(index);
  if (index == 4) return 6;
  if (index == 5) return 8;
  if (index <= 11) return static_cast<int32_t>(index + 3);
  return -1;
}
