// Programming a reader: the caller's records set on a working copy of the configuration
// bytes, and only the bytes that differ from what the reader holds written back.
#include <algorithm>
#include <cstring>

#include "devicelib/base/api_records.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/base/mem_block.h"
#include "devicelib/base/sized_record.h"
#include "devicelib/channels/sensor_channel_settings.h"
#include "devicelib/channels/units.h"
#include "devicelib/device/device.h"
#include "devicelib/memory/block_transfer.h"
#include "devicelib/memory/memory_image.h"
#include "devicelib/readers/type5/channel_set.h"
#include "devicelib/readers/type5/model.h"

using namespace type5;

namespace {

// The asset number's two bytes, written only when the caller asks for them.
constexpr uint32_t kAssetFirst = 20;
constexpr uint32_t kAssetEnd = 22;

// The configuration bytes an image holds, as a block; false when it lacks any of them.
bool CopyConfig(CMemBlock& block, const CMemoryImage& image) {
  block.SetRange(kKeyConfig, 0, kConfigUsed);
  block.SetHeaderLength(0);
  block.SetPrefixLength(0);
  if (!block.SetLength(kConfigUsed)) return false;
  const CSparseImage* part = image.PartForKey(kKeyConfig);
  return part != nullptr && part->Read(block.Data(), 0, kConfigUsed, kImageReadStrict);
}

}  // namespace

bool CReaderModel::EncodeInfo(CBlockTransfer& transfer, INFO_REQUEST* request, CDevice& device) {
  if (request == nullptr || request->channelSet == nullptr) {
    SetError(Owner(), VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return false;
  }
  // A logger held in the reader is not programmed through it.
  if (request->dataGroup != 0) {
    SetError(Owner(), VMAPI_ERR_UNSUPPORTED, 0, nullptr);
    return false;
  }
  CMemBlock W;
  const bool held = CopyConfig(W, device.WorkingImage());
  if (!held) {
    if (!W.SetLength(kConfigUsed)) {
      SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, kConfigUsed, nullptr);
      return false;
    }
    std::memset(W.Data(), 0, kConfigUsed);
  }
  // What the reader holds; without it the working copy stands for it.
  CMemBlock D;
  if (!held || !CopyConfig(D, device.DeviceImage())) {
    if (!D.Assign(W)) {
      SetError(Owner(), VMAPI_ERR_OUT_OF_MEMORY, kConfigUsed, nullptr);
      return false;
    }
  }

  auto set = [&](uint32_t id, uint32_t value, uint32_t argument = 0) {
    SetParameter(W, value, id, argument);
  };
  auto setData = [&](uint32_t id, const void* value, uint32_t argument = 0) {
    SetParameterData(W, value, id, argument);
  };

  if (const DISPLAY_INFO* d = request->display) {
    set(kParamOption19, (GetField(d, &DISPLAY_INFO::flags) & kDisplayOption19) != 0 ? 1 : 0);
  }
  bool writeAsset = false;
  if (const GENERAL_INFO* g = request->general) {
    const uint32_t size = g->size;
    char serial[sizeof g->serial + 1] = {};
    GetBytesClipped(serial, g, size, MemberOffset(&GENERAL_INFO::serial), sizeof g->serial);
    setData(kParamSerial, serial);
    char description[kDescriptionLength + 1] = {};
    GetBytesClipped(description, g, size, MemberOffset(&GENERAL_INFO::description),
                    kDescriptionLength);
    setData(kParamDescription, description);
    writeAsset = (GetField(g, &GENERAL_INFO::flags) & kGeneralWriteAsset) != 0;
    if (writeAsset) {
      const size_t at = size >= GENERAL_INFO_SIZE ? MemberOffset(&GENERAL_INFO::limit)
                                                  : GENERAL_INFO_OLD_LIMIT_OFFSET;
      set(kParamAssetNumber, GetFieldAt<uint32_t>(g, size, at));
    }
  }
  if (const LOGGING_INFO* l = request->logging) {
    set(kParamBeeperOff, GetField(l, &LOGGING_INFO::optionsSelected) & 1);
  }
  if (request->extended != nullptr) {
    ExtendedInfo x{};
    GetBytesClipped(&x, request->extended, request->extended->size, 0, sizeof x);
    set(kParamOption38, (x.options & kOption38) != 0);
    set(kParamCanRearm, (x.options & kOptionCanRearm) != 0);
    set(kParamBeeperOff, (x.options & kOptionBeeperOn) == 0);
    set(kParamMultipleDownloads, (x.options & kOptionMultipleDownloads) != 0);
    set(kParamOption33, (x.options & kOption33) != 0);
    uint32_t minutes = std::min<uint32_t>(x.minutesOff, kMinutesOffMost);
    set(kParamMinutesOff, minutes == 0 ? 1 : minutes);
    set(kParamDateFormat, (x.formats & kFormatDateMask) >> kFormatDateShift);
    set(kParamListSummary, (x.list & kListSummary) != 0);
    set(kParamListOutOfSpec, (x.list & kListOutOfSpec) != 0);
    set(kParamGraphZeroLine, (x.print & kPrintZeroLine) != 0);
    set(kParamTextOrientation, (x.print & kPrintTextOrientation) != 0);
    set(kParamYAxisEach, (x.print & kPrintYAxisEach) != 0);
    set(kParamGraphSummary, (x.print & kPrintSummary) != 0);
    set(kParamLabelsEach, (x.print & kPrintLabelsEach) != 0);
    set(kParamSpecLines, (x.print & kPrintSpecLines) != 0);
    const bool length = (x.print & kPrintLengthMode) != 0;
    set(kParamCompressionMode, length ? kCompressionModeLength : 0);
    uint32_t range = x.rangeMode & kRangeModes;
    if (range == 0) range = kRangeModeFull;
    set(kParamRangeMode, range);
    double step = x.roundingStep;
    if ((range & kRangeModeFull) != 0) step = kFullRangeStep;
    setData(kParamRoundingStep, &step);
    set(kParamIncrements, std::min<uint32_t>(x.increments, kIncrementsMost));
    set(kParamPrintUnit, IsValidTemperatureUnit(x.printUnit) ? x.printUnit : ChannelDefaultTempScale());
    uint32_t compression = x.compression == 0 ? 1 : x.compression;
    if (length) {
      const double raw = RoundToStep(compression * kLengthFactorIn, 0);
      compression = raw >= kRawCompressionMost ? kRawCompressionMost : static_cast<uint32_t>(raw);
    } else if (compression > kRatioMost - 1) {
      compression = kRatioMost;
    }
    set(kParamCompression, compression);
    char text[kText16Length + 1] = {};
    std::memcpy(text, x.text16, kText16Length);
    setData(kParamText16, text);
    const uint32_t lines = std::min<uint32_t>(x.lineCount, kExtendedMessageLines);
    for (uint32_t n = 0; n < lines && n < kMessageLines; ++n) {
      char line[kMessageLineLength + 1] = {};
      std::memcpy(line, x.lines[n].text, kMessageLineLength);
      setData(kParamMessageLine, line, n);
    }
  }
  // The password is written only when the caller changed it: a set that never read the
  // reader's password would otherwise wipe it.
  CChannelSet* channels = request->channelSet;
  if ((channels->StatusFlags() & CChannelSetType5::kPasswordChanged) != 0) {
    if (auto* own = dynamic_cast<CChannelSetType5*>(channels)) {
      char password[kPasswordLength + 1] = {};
      const char* text = own->Password().Text();
      std::memcpy(password, text, strnlen(text, kPasswordLength));
      setData(kParamPassword, password);
    }
    set(kParamProtected, (channels->StatusFlags() & CChannelSetType5::kProtected) != 0);
    channels->SetStatusFlag(CChannelSetType5::kPasswordChanged, false);
  }

  // The span to write: everything when the image lacked the block, else from the first
  // to the last byte that differs.
  uint32_t i = 0;
  uint32_t j = kConfigUsed;
  if (held) {
    const uint8_t* w = W.Data();
    const uint8_t* r = D.Data();
    while (i < kConfigUsed && w[i] == r[i]) ++i;
    if (i == kConfigUsed) return true;
    while (j > i && w[j - 1] == r[j - 1]) --j;
  }
  auto write = [&](uint32_t from, uint32_t to) {
    return AddTransfer(transfer, kWriteCommand, from, to - from, W.Data() + from);
  };
  if (writeAsset && i <= kAssetEnd && i + j >= kAssetFirst) return write(i, j);
  // The asset number's bytes stay as the reader has them: the bytes before them are
  // written up to them, the bytes after them from right behind them.
  if (i < kAssetFirst && !write(i, kAssetFirst)) return false;
  if (j > kAssetEnd && !write(kAssetEnd, j)) return false;
  return true;
}

bool CReaderModel::EncodeExtendedInfo(CBlockTransfer&, EXTENDED_REQUEST* request, CDevice&) {
  SetError(Owner(),
           request != nullptr && request->channelSet != nullptr ? VMAPI_ERR_UNSUPPORTED
                                                                : VMAPI_ERR_INCOMPLETE_OBJECT,
           0, nullptr);
  return false;
}
