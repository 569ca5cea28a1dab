// The base station's parsers over any bytes: the first byte chooses. Even: the bytes are
// its directory (taken in pieces as the station sends them), whose count of stored
// loggers and every entry's record place must stay within the directory and the largest
// record. Odd: the bytes are a stored logger's record, rebuilt as a type-14 logger's
// replies; every rebuilt reply must be a read reply of one 8-byte page of the logger, and
// the logger's own model must decode them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <memory>
#include <vector>

#include "devicelib/base/connection.h"
#include "devicelib/base/mem_block.h"
#include "devicelib/device/device.h"
#include "devicelib/memory/mem_block_list.h"
#include "devicelib/product/channel_set.h"
#include "devicelib/product/product_factories.h"
#include "devicelib/product/product_model.h"
#include "devicelib/readers/type15/model.h"

namespace {

void Directory(CModelType15& model, const uint8_t* data, size_t size) {
  std::vector<uint8_t> directory(type15::kDirectoryBytes, 0);
  std::memcpy(directory.data(), data, std::min(size, directory.size()));
  for (uint32_t at = 0; at < directory.size(); at += 256) {
    std::vector<uint8_t> reply = {0xE3, 8, 1, type15::kAreaDirectory, 0};
    reply.resize(3 + 8, 0);
    reply.insert(reply.end(), directory.begin() + at, directory.begin() + at + 256);
    CMemBlock block;
    block.SetData(reply.data(), reply.size());
    block.SetRange(type15::kKeyDirectory, at, 256);
    block.SetHeaderLength(3);
    block.SetPrefixLength(8);
    model.ParseReplyBlock(block, 1);
  }
  if (!model.DirectoryKnown() || model.StoredCount() > type15::kMostEntries) std::abort();
  for (uint32_t group = 0; group <= model.StoredCount() + 1; ++group) {
    uint32_t address = 0;
    uint32_t length = 0;
    if (model.RecordOf(group, address, length) &&
        (group == 0 || group > model.StoredCount() || length == 0 ||
         length > type15::kFullRecordBytes)) {
      std::abort();
    }
  }
}

void Record(CConnection& connection, CModelType15& model, const uint8_t* data, size_t size) {
  CMemBlockList blocks;
  if (!model.ConvertStoredRecord(data, static_cast<uint32_t>(size), blocks, true)) return;
  for (uint32_t i = 0; i < blocks.GetCount(); ++i) {
    const CMemBlock& b = *blocks.ElementAt(i);
    if (b.Length() < 1 || b.Length() > 8 || b.Address() % 8 + b.Length() > 8 ||
        b.DataLength() != static_cast<uint32_t>(b.Length()) + 2) {
      std::abort();
    }
  }
  const CMemBlock* head = blocks.ElementAt(0);
  std::unique_ptr<CProductModel> logger(CreateProductModel(&connection, head->ProductType()));
  std::unique_ptr<CChannelSet> channels(CreateChannelSet(head->ProductType(), &connection));
  if (logger == nullptr || channels == nullptr) std::abort();
  logger->SetStoredLoggerFlag(1);
  for (uint32_t i = 0; i < blocks.GetCount(); ++i) logger->ParseReplyBlock(*blocks.ElementAt(i), 1);
  GENERAL_INFO general{};
  general.size = GENERAL_INFO_SIZE;
  LOGGING_INFO logging{};
  logging.size = LOGGING_INFO_SIZE;
  READINGS_INFO trip{};
  trip.size = READINGS_INFO_SIZE;
  CHANNEL_RECORD channel{};
  channel.size = CHANNEL_RECORD_SIZE;
  INFO_REQUEST request{};
  request.general = &general;
  request.logging = &logging;
  request.readingsInfo = &trip;
  request.channels = &channel;
  request.channelCount = 1;
  request.channelSet = channels.get();
  std::unique_ptr<CDevice> device(CreateDeviceObject(&connection, logger->GetProductType()));
  if (device == nullptr) std::abort();
  logger->DecodeInfo(&request, blocks, *device);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  CConnection connection(0);
  CModelType15 model(&connection);
  if ((data[0] & 1) == 0) {
    Directory(model, data + 1, size - 1);
  } else {
    Record(connection, model, data + 1, size - 1);
  }
  return 0;
}
