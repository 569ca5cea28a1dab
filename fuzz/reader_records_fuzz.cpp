// A reader's data area over any bytes: the walk that reads it as far as the wanted record,
// the record checks and the conversion of the record into the blocks of the stored
// logger's own model, the information of that data group decoded by the logger's model,
// and a device of the logger's type filled from the blocks answering its information and
// readings. The first byte chooses the reader: bits 0-1 the type (5, 9, 11, 11), bit 2 a
// data-group read (the record CRC checked, the readings converted), bits 3-4 the firmware
// major (2, 3, 4, 1), bits 5-7 the wanted group - 1. The rest is the data area.
#include <algorithm>
#include <cstdlib>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "devicelib/base/byte_order.h"
#include "devicelib/base/connection.h"
#include "devicelib/base/mem_block.h"
#include "devicelib/device/device.h"
#include "devicelib/memory/block_transfer.h"
#include "devicelib/memory/mem_block_list.h"
#include "devicelib/product/channel_set.h"
#include "devicelib/product/product_factories.h"
#include "devicelib/readers/type5/channel_set.h"
#include "devicelib/readers/type5/device.h"
#include "devicelib/readers/type5/model.h"
#include "fuzz/fuzz_workspace.h"
#include "vmapi.h"

namespace {

using namespace type5;

// A reply block of the reader: header byte, prefix, payload.
CMemBlock ReaderBlock(int32_t key, uint32_t address, const uint8_t* payload, uint32_t n) {
  CMemBlock block;
  const uint8_t head[kTransferHeader] = {kReadCommand, static_cast<uint8_t>(address >> 16),
                                         static_cast<uint8_t>(address >> 8),
                                         static_cast<uint8_t>(address),
                                         static_cast<uint8_t>(n - 1)};
  block.SetData(head, sizeof head);
  if (n != 0) block.Append(payload, n);
  block.SetRange(key, address, static_cast<int32_t>(n));
  block.SetHeaderLength(1);
  block.SetPrefixLength(kTransferHeader - 1);
  return block;
}

// Reads the opened logger as a caller would: its information and a bounded part of its
// readings.
void ReadLogger(CDevice& device) {
  VERSION_INFO version{};
  version.size = VERSION_INFO_SIZE;
  if (!device.GetVersionInfo(&version, 0)) return;
  GENERAL_INFO general{};
  general.size = GENERAL_INFO_SIZE;
  READINGS_INFO readings{};
  readings.size = READINGS_INFO_SIZE;
  std::vector<CHANNEL_RECORD> channels(2);
  for (CHANNEL_RECORD& c : channels) c.size = CHANNEL_RECORD_SIZE;
  INFO_REQUEST request{};
  request.general = &general;
  request.readingsInfo = &readings;
  request.channels = channels.data();
  request.channelCount = 2;
  if (!device.GetInfo(&request, ReadSource::kImages)) return;
  std::vector<READING_ENTRY> entries(64);
  READINGS_REQUEST_KIND2 asked{};
  asked.size = READINGS_REQUEST_KIND2_SIZE64;
  asked.unit = 1;
  asked.entries = entries.data();
  const uint32_t last = std::min<uint32_t>(readings.readingCount, static_cast<uint32_t>(entries.size()));
  device.GetReadings(READING_KIND_TIMED, &asked, 0, 0, static_cast<int32_t>(last), -1, ReadSource::kImages);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  static const bool ready = (fuzzsupport::Workspace("reader-fuzz"), true);
  (void)ready;
  const uint8_t select = data[0];
  const uint32_t types[4] = {5, 9, 11, 11};
  const uint8_t majors[4] = {2, 3, 4, 1};
  const uint32_t type = types[select & 3];
  const bool groupRead = (select & 4) != 0;
  const uint8_t major = majors[(select >> 3) & 3];
  const uint32_t group = 1u + (select >> 5);
  const uint8_t* area = data + 1;
  const auto length = static_cast<uint32_t>(size - 1);

  CConnection connection(0);
  std::unique_ptr<CReaderModel> model(
      dynamic_cast<CReaderModel*>(CreateProductModel(&connection, type)));
  if (model == nullptr) std::abort();
  CMemBlock version;
  const uint8_t reply[kVersionReplyBytes] = {kVersionCommand, major, 0, 0, 0, 80, 0, 0, 0, 1};
  version.SetData(reply, sizeof reply);
  version.SetRange(kKeyVersion, kVersionAddress, kVersionPayload);
  version.SetHeaderLength(1);
  model->ParseVersionReply(version);
  std::vector<uint8_t> config(kConfigUsed, 0);
  config[14] = 1;  // hardware code
  PutU32(config.data() + 198, length);
  CMemBlock configBlock = ReaderBlock(kKeyConfig, 0, config.data(), kConfigUsed);
  model->ParseReplyBlock(configBlock, 1);

  // The walk over the planned reads, each answered from the area.
  CChannelSetType5 set(&connection);
  const uint32_t start = model->DataStart();
  if (groupRead && length != 0) {
    INFO_REQUEST request{};
    request.channelSet = &set;
    request.dataGroup = group;
    CBlockTransfer plan(true, true, true);
    if (model->BuildInfoRequest(plan, &request)) {
      for (uint32_t i = 0; i < plan.Requests()->GetCount(); ++i) {
        CMemBlock read = *plan.Requests()->ElementAt(i);
        model->PrepareRequest(read);
        if (read.Key() != kKeyData || read.Length() <= 0) continue;
        const uint32_t at = read.Address() - start;
        const uint32_t n = std::min(static_cast<uint32_t>(read.Length()), length - std::min(at, length));
        if (n == 0) continue;
        CMemBlock piece = ReaderBlock(kKeyData, read.Address(), area + at, n);
        model->ParseReplyBlock(piece, 1);
      }
    }
  }

  CMemBlockList blocks;
  if (!model->BuildStoredLoggerBlocks(blocks, group, area, length)) return 0;

  // The data group's information, decoded by a model of the logger's type from the area.
  {
    CDeviceType5 reader(&connection);
    CMemBlockList replies;
    replies.Add(ReaderBlock(kKeyData, start, area, length));
    ABOUT_INFO about{};
    about.size = ABOUT_INFO_SIZE;
    GENERAL_INFO general{};
    general.size = GENERAL_INFO_SIZE;
    INFO_REQUEST request{};
    request.about = &about;
    request.general = &general;
    request.channelSet = &set;
    request.dataGroup = group;
    model->DecodeInfo(&request, replies, reader);
    if (request.channelSet != &set) delete request.channelSet;
  }

  // A device of the logger's type filled from the blocks, read as a data group is.
  CConnection opened(0);
  const uint32_t loggerType = blocks.ElementAt(0)->ProductType() == 12 ? 14 : blocks.ElementAt(0)->ProductType();
  std::unique_ptr<CDevice> device(CreateDeviceObject(&opened, loggerType));
  if (device == nullptr) return 0;
  for (uint32_t i = 0; i < blocks.GetCount(); ++i) device->StoreImageBlock(blocks.ElementAt(i), 1);
  if (device->CreateProductFamily() && device->CreateProductModel()) {
    device->Model()->SetStoredLoggerFlag(1);
    for (uint32_t i = 0; i < blocks.GetCount(); ++i) device->HandleReply(blocks.ElementAt(i), nullptr);
  }
  ReadLogger(*device);
  return 0;
}
