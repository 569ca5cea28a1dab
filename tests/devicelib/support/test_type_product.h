// The library's side of the test-only product type: a family with its own lead byte and
// a CRC-16 checksum, a small model over the memory map of the simulated unit in
// tests/devices/test_type_device.h, a one-channel channel set and the device object.
// The one channel is linear: reading code n (one byte) is the value n.
// RegisterTestType() puts the type into the factories for the length of a test, so that
// identification, block runs, passwords and data-file sections run end to end.
//
// The model's blocks use the comm profile of porttest::kType (a product type with no
// classes of its own), which the tests set to quick timing.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "devicelib/memory/block_transfer.h"
#include "devicelib/base/check_sum.h"
#include "devicelib/base/connection.h"
#include "devicelib/device/device.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/channels/linear_channel.h"
#include "devicelib/base/mem_block.h"
#include "devicelib/memory/mem_block_list.h"
#include "devicelib/memory/param_location.h"
#include "devicelib/memory/request_blocks.h"
#include "devicelib/product/channel_set.h"
#include "devicelib/product/product_factories.h"
#include "devicelib/product/product_family.h"
#include "devicelib/product/product_model.h"
#include "tests/devicelib/support/port_test_support.h"
#include "tests/devices/test_type_device.h"
#include "vmapi.h"

namespace testtype {

using Sim = simdev::TestTypeDevice;

// Two product types of the same design that differ only in their lead byte, so that a
// unit answers as one of them and not the other.
inline constexpr uint32_t kTypeA = 0x7E57;
inline constexpr uint32_t kTypeB = 0x7E58;
inline constexpr uint8_t kLeadA = 0x6C;
inline constexpr uint8_t kLeadB = 0x6D;
inline constexpr uint16_t kChecksumKind = kCheckSumCrc16Kermit;

inline uint8_t LeadOf(uint32_t type) { return type == kTypeB ? kLeadB : kLeadA; }

// Read areas of the model.
enum Area : uint32_t {
  kAreaVersion = 1,  // firmware major, minor, sub code
  kAreaStatus = 2,   // the status byte
  kAreaConfig = 3,   // serial, description, password, reading summary
  kAreaReadings = 4, // the reading memory, in pieces of kReadingPiece bytes
};
inline constexpr uint32_t kReadingPiece = 0x40;
inline constexpr uint32_t kConfigSize = Sim::kFirstTimeAddress + 7 - Sim::kSerialAddress;

// Status byte bit 2: the password is compared case-sensitively.
inline constexpr uint8_t kStatusCaseSensitive = 0x04;

// The unit's one sensor channel: 8-bit codes over 0 .. 255, so that code n reads n.
inline CSensorChannel* MakeTestTypeChannel(CConnection* owner) {
  auto* channel = new CLinearChannel(owner);
  const double high = 255.0;
  const double low = 0.0;
  channel->SetProperty(kPropHighEnd, &high);
  channel->SetProperty(kPropLowEnd, &low);
  return channel;
}

class TestTypeModel : public CProductModel {
 public:
  TestTypeModel(CConnection* owner, uint32_t type)
      : CProductModel(owner, 0, 0, 0, 0, 0), type_(type) {}

  uint32_t GetProductType() const override { return type_; }

  bool GetCapability(uint32_t code, void* out) const override {
    auto u16 = [out](uint16_t v) {
      if (out != nullptr) std::memcpy(out, &v, sizeof v);
      return true;
    };
    auto u32 = [out](uint32_t v) {
      if (out != nullptr) std::memcpy(out, &v, sizeof v);
      return true;
    };
    switch (code) {
      case 20: return u32(Sim::kReadingsAddress);  // the reading area's address
      case 21: return u32(Sim::kReadingsAddress);  // the ring's first byte
      case 26: return u16(Sim::kPasswordSize - 1);
      case 31: return false;
      case 32: return (status_ & kStatusCaseSensitive) != 0;
      case 33: return u16(1);
      case 34: return u16(0x0003);  // the one password has levels 1 and 2
      case 35: return u16(0x0003);
      case 38: return u16(1);  // one channel
      default: return GetCommonCapability(code, out);
    }
  }

  bool CheckFirmwareVersion(uint32_t) override {
    if (MajorVersion() == 0xFF) {
      SetError(Owner(), VMAPI_ERR_DEVICE_UNSUPPORTED, 0, nullptr);
      return false;
    }
    return true;
  }

  bool DecodeInfo(INFO_REQUEST* request, CMemBlockList&, CDevice& device) override {
    const CSparseImage& image = device.WorkingImage().Main();
    auto text = [&](char* out, size_t size, uint32_t address, uint32_t n) {
      std::memset(out, 0, size);
      image.Read(out, address, n < size ? n : static_cast<uint32_t>(size - 1), 0);
      out[size - 1] = '\0';
    };
    uint8_t summary[11] = {};
    image.Read(summary, Sim::kCountAddress, sizeof summary, 0);
    if (ABOUT_INFO* about = request->about) {
      about->productType = type_;
      text(about->serial, sizeof about->serial, Sim::kSerialAddress, Sim::kSerialSize);
      text(about->description, sizeof about->description, Sim::kDescriptionAddress,
           Sim::kDescriptionSize);
    }
    if (GENERAL_INFO* general = request->general) {
      general->productType = type_;
      general->resolution = 8;
      general->channelCount = 1;
      general->channelMask = 1;
      text(general->serial, sizeof general->serial, Sim::kSerialAddress, Sim::kSerialSize);
      text(general->description, sizeof general->description, Sim::kDescriptionAddress,
           Sim::kDescriptionSize);
    }
    if (READINGS_INFO* readings = request->readingsInfo) {
      readings->enabledChannels = 1;
      readings->channelMask = 1;
      readings->readingCount = static_cast<uint32_t>(summary[0] << 8 | summary[1]);
      readings->interval = static_cast<uint32_t>(summary[2] << 8 | summary[3]);
      SYSTEMTIME t{};
      t.wYear = static_cast<uint16_t>(summary[4] << 8 | summary[5]);
      t.wMonth = summary[6];
      t.wDay = summary[7];
      t.wHour = summary[8];
      t.wMinute = summary[9];
      t.wSecond = summary[10];
      readings->firstReadingTime = t;
      readings->startTime = t;
    }
    if (CChannelSet* set = request->channelSet) {
      if (set->GetChannel(0) == nullptr) set->SetChannel(0, MakeTestTypeChannel(Owner()));
      set->SetChannelCount(1);
      set->SetReadingArea(Sim::kReadingsAddress, Sim::kReadingCapacity * 8);
    }
    // One byte per reading of the linear channel, stored from its first reading on.
    if (request->channels != nullptr && request->channelCount > 0 &&
        request->channels->size >= CHANNEL_RECORD_SIZE) {
      CHANNEL_RECORD& r = *request->channels;
      r.kindsSupported = kChannelLinear;
      r.kindSelected = kChannelLinear;
      r.flags = 1;
      r.decimals = 0;
      r.resolution = 8;
      r.firstValidReading = 0;
    }
    return true;
  }

  bool BuildReadRequest(CRequestBlocks& request, uint32_t area, uint32_t piece) override {
    switch (area) {
      case kAreaVersion: return Read(request, Sim::kVersionAddress, 3);
      case kAreaStatus: return Read(request, Sim::kStatusAddress, 1);
      case kAreaConfig: return Read(request, Sim::kSerialAddress, kConfigSize);
      case kAreaReadings:
        return Read(request, Sim::kReadingsAddress + piece * kReadingPiece, kReadingPiece);
      default: SetError(Owner(), VMAPI_ERR_PARAMETER, area, nullptr); return false;
    }
  }

  bool BuildInfoRequest(CBlockTransfer& transfer, INFO_REQUEST* request) override {
    if (!BuildReadRequestList(transfer, kAreaStatus, 0, false, false) ||
        !BuildReadRequestList(transfer, kAreaConfig, 0, false, false)) {
      return false;
    }
    if (request != nullptr && request->readings != nullptr) {
      for (uint32_t piece = 0; piece < Sim::kReadingCapacity / kReadingPiece; ++piece) {
        if (!BuildReadRequestList(transfer, kAreaReadings, piece, false, false)) return false;
      }
    }
    return true;
  }

  // Programming writes the description.
  bool EncodeInfo(CBlockTransfer& transfer, INFO_REQUEST* request, CDevice&) override {
    if (request == nullptr || request->general == nullptr) return true;
    CRequestBlocks blocks(false, true, false);
    CMemBlock* write = blocks.Request();
    if (write == nullptr) return false;
    uint8_t bytes[4 + Sim::kDescriptionSize] = {'W', 0, Sim::kDescriptionAddress,
                                                Sim::kDescriptionSize};
    const char* description = request->general->description;
    std::memcpy(bytes + 4, description,
                strnlen(description, Sim::kDescriptionSize - 1));
    write->SetRequest(porttest::kType, kChecksumKind, 0, kMemBlockNoItem, 0);
    write->SetRange(kMemKeyMain, Sim::kDescriptionAddress, Sim::kDescriptionSize);
    write->SetData(bytes, sizeof bytes);
    write->SetPrefixLength(4);
    return transfer.AddRequest(blocks);
  }

  bool ParseReplyBlock(CMemBlock& reply, uint32_t) override {
    // The status byte travels in every status read; keep it for the capability answers.
    if (reply.Key() == kMemKeyMain && reply.Address() <= Sim::kStatusAddress &&
        reply.Address() + static_cast<uint32_t>(reply.Length()) > Sim::kStatusAddress) {
      const uint8_t* p = reply.GetDataAt(Sim::kStatusAddress - reply.Address());
      if (p != nullptr && reply.PayloadLength() > Sim::kStatusAddress - reply.Address()) {
        status_ = *p;
      }
    }
    return true;
  }

  bool PrepareRequest(CMemBlock&) override { return true; }

  bool ParseVersionReply(CMemBlock& reply) override {
    if (reply.PayloadLength() < 3) {
      SetError(Owner(), VMAPI_ERR_UNEXPECTED_RESPONSE, 0, nullptr);
      return false;
    }
    const uint8_t* p = reply.GetDataAt(0);
    SetVersion(p[0], p[1]);
    SetSubCode(p[2]);
    return CheckFirmwareVersion(0);
  }

  bool ParseStatusReply(CMemBlock& reply) override {
    ParseReplyBlock(reply, 0);
    return CheckFirmwareVersion(0);
  }

  bool GetParameterLocation(CParamLocation&, uint32_t, uint32_t) override {
    SetError(Owner(), VMAPI_ERR_UNSUPPORTED, 0, nullptr);
    return false;
  }
  bool GetParameter(void*, const CMemBlock&, uint32_t, uint32_t) override {
    SetError(Owner(), VMAPI_ERR_UNSUPPORTED, 0, nullptr);
    return false;
  }
  bool SetParameter(CMemBlock&, uint32_t, uint32_t, uint32_t) override {
    SetError(Owner(), VMAPI_ERR_UNSUPPORTED, 0, nullptr);
    return false;
  }
  bool BuildModelName(char* buffer, uint32_t size, const CChannelSet*) override {
    if (buffer == nullptr || size == 0) return false;
    std::strncpy(buffer, "TT-1", size - 1);
    buffer[size - 1] = '\0';
    return true;
  }

  uint8_t Status() const { return status_; }

 private:
  // One read of n bytes at address: reply, request and expected block.
  bool Read(CRequestBlocks& request, uint32_t address, uint32_t n) {
    const uint8_t payload[4] = {Sim::kRead, static_cast<uint8_t>(address >> 8),
                                static_cast<uint8_t>(address), static_cast<uint8_t>(n)};
    CMemBlock* reply = request.Reply();
    CMemBlock* send = request.Request();
    CMemBlock* expected = request.Expected();
    if (reply == nullptr || send == nullptr) return false;
    send->SetRequest(porttest::kType, kChecksumKind, 0, kMemBlockNoItem, 0);
    send->SetRange(kMemKeyMain, address, static_cast<int32_t>(n));
    send->SetData(payload, sizeof payload);
    // The reply repeats the request before the memory bytes.
    reply->SetRequest(porttest::kType, kChecksumKind, 0, 0, 1);
    reply->SetRange(kMemKeyMain, address, static_cast<int32_t>(n));
    reply->SetLength(sizeof payload + n);
    reply->SetPrefixLength(sizeof payload);
    if (expected != nullptr) {
      expected->SetRange(kMemKeyMain, address, static_cast<int32_t>(n));
      expected->SetData(payload, sizeof payload);
    }
    return true;
  }

  uint32_t type_;
  uint8_t status_ = 0;
};

class TestTypeChannelSet : public CFixedChannelSet<1> {
 public:
  using CFixedChannelSet<1>::CFixedChannelSet;
};

class TestTypeDevice : public CDevice {
 public:
  TestTypeDevice(CConnection* connection, uint32_t type) : CDevice(connection), type_(type) {
    channelSet_ = new TestTypeChannelSet(connection);
  }

  int32_t CreateProductFamily() override {
    SetFamily(::CreateProductFamily(connection_, type_));
    if (family_ != nullptr) return 1;
    SetError(connection_, VMAPI_ERR_NO_DEVICE, 0, nullptr);
    return 0;
  }

  uint16_t GetChecksumKind() override { return kChecksumKind; }

  int32_t ReadIdentity(CMemBlock* reply, ReadSource source) override {
    return ReadArea(kAreaVersion, reply, source);
  }
  int32_t ReadStatus(CMemBlock* out, ReadSource source) override {
    return ReadArea(kAreaStatus, out, source);
  }

  // The unit keeps one password for levels 1 and 2. It is always read from the unit (a
  // device rebuilt from a file answers from its image); reading it also refreshes the
  // protection state of the channel set.
  int32_t GetPassword(char* buffer, uint16_t size, uint16_t, ReadSource source) override {
    if (model_ == nullptr) {
      SetError(connection_, VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
      return 0;
    }
    CBlockTransfer transfer(true, true, true);
    if (!model_->BuildReadRequestList(transfer, kAreaStatus, 0, true, false) ||
        !model_->BuildReadRequestList(transfer, kAreaConfig, 0, true, false) ||
        !ReadMemoryBlocks(&transfer, source)) {
      return 0;
    }
    uint8_t status = 0;
    char password[Sim::kPasswordSize + 1] = {};
    const CSparseImage& image = workingImage_.Main();
    if (!image.Read(&status, Sim::kStatusAddress, 1, 0) ||
        !image.Read(password, Sim::kPasswordAddress, Sim::kPasswordSize, 0)) {
      SetError(connection_, VMAPI_ERR_DATA_BLOCK_MISSING, 0, nullptr);
      return 0;
    }
    channelSet_->SetStatusFlag(0x20000, (status & 0x01) != 0);
    channelSet_->SetStatusFlag(0x10000, (status & 0x02) != 0);
    if (buffer != nullptr && size != 0) {
      const size_t n = std::min<size_t>(std::strlen(password), size - 1u);
      std::memcpy(buffer, password, n);
      buffer[n] = '\0';
    }
    std::memset(password, 0, sizeof password);
    return 1;
  }

 private:
  int32_t ReadArea(uint32_t area, CMemBlock* out, ReadSource source) {
    if (model_ == nullptr) {
      SetError(connection_, VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
      return 0;
    }
    CRequestBlocks blocks(true, true, true);
    if (!blocks.IsComplete() || !model_->BuildReadRequest(blocks, area, 0)) return 0;
    if (!Transact(&blocks, source)) return 0;
    if (out != nullptr) out->Assign(*blocks.Reply());
    return 1;
  }

  uint32_t type_;
};

// The four factories of one test type.
inline ProductTypeClasses ClassesOf(uint32_t) {
  ProductTypeClasses c;
  c.family = [](CConnection* owner, uint32_t type) -> CProductFamily* {
    return new CFramedFamily(owner, type, 1, LeadOf(type));
  };
  c.model = [](CConnection* owner, uint32_t type) -> CProductModel* {
    return new TestTypeModel(owner, type);
  };
  c.device = [](CConnection* owner, uint32_t type) -> CDevice* {
    return new TestTypeDevice(owner, type);
  };
  c.channelSet = [](CConnection* owner, uint32_t) -> CChannelSet* {
    return new TestTypeChannelSet(owner);
  };
  return c;
}

// Both test types in the factories, and quick timing on their comm profile, for the
// lifetime of the object. The reply window is wide (40 ms a byte): a simulator starved by
// a busy machine still answers in time, so that only the unit that does not answer at all
// fails an attempt.
class RegisterTestTypes {
 public:
  RegisterTestTypes() : a_(kTypeA, ClassesOf(kTypeA)), b_(kTypeB, ClassesOf(kTypeB)) {
    COMM_PROFILE profile = porttest::QuickProfile();
    profile.RxMultiplier = 40;
    porttest::StoreProfile(profile);
  }

 private:
  ScopedProductType a_;
  ScopedProductType b_;
};

}  // namespace testtype
