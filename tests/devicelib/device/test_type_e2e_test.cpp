// The whole device engine over a pseudo-terminal, with the test-only product type: a
// handle on a COM port identifies the unit, reads it through framed, checksummed block
// runs with their retries, confirms its password, and saves it into the device section
// of a data file, from which a device without a port is rebuilt.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "devicelib/base/connection.h"
#include "devicelib/device/device.h"
#include "devicelib/device/device_file_section.h"
#include "devicelib/context/library_context.h"
#include "devicelib/stream/data_file.h"
#include "platform/serial_port.h"
#include "tests/devicelib/support/test_type_product.h"
#include "vmapi.h"

namespace {

using testtype::kTypeA;
using testtype::kTypeB;
using testtype::Sim;

constexpr unsigned kCom = 37;

struct Progress {
  std::vector<std::pair<uint32_t, intptr_t>> seen;
  // Answer nonzero to the n-th notification (1-based) of this code; 0: never.
  uint32_t cancelCode = 0;
  int cancelAt = 0;
  int counted = 0;
};

int32_t VMAPI_CALL Record(uint32_t code, intptr_t value, intptr_t user) {
  auto* p = reinterpret_cast<Progress*>(user);
  p->seen.emplace_back(code, value);
  // A round of attempts that ran out is not retried for ever.
  if (code == VMAPI_NOTIFY_RETRY && value != 0) return 1;
  if (p->cancelAt != 0 && code == p->cancelCode && ++p->counted == p->cancelAt) return 1;
  return 0;
}

class TestTypeEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    sim_.SetMemory(Sim::MakeMemory("TT000123", "Secret", 100));
    sim_.Start();
    handle_ = Velmora_CreateDevice();
    ASSERT_NE(handle_, nullptr);
    ASSERT_EQ(Velmora_InitSerialConnection(handle_, kCom, Record,
                                           reinterpret_cast<intptr_t>(&progress_)),
              1);
    SetOrder({kTypeA});
  }
  void TearDown() override { Velmora_CloseDevice(handle_); }

  void SetOrder(std::vector<uint32_t> order) {
    ASSERT_EQ(Velmora_SetIdentifyOrder(handle_, order.data(), static_cast<uint32_t>(order.size())),
              1);
  }
  void SetStatus(uint8_t status) {
    std::vector<uint8_t> m = sim_.Memory();
    m[Sim::kStatusAddress] = status;
    sim_.SetMemory(m);
  }
  int Steps(uint32_t code) const {
    int n = 0;
    for (auto& [c, v] : progress_.seen) n += c == code ? 1 : 0;
    return n;
  }
  int32_t Error() const { return Velmora_GetLastError(handle_); }

  testtype::RegisterTestTypes types_;
  Sim sim_{testtype::kLeadA, kCom};
  Progress progress_;
  DEVICE_HANDLE* handle_ = nullptr;
};

TEST_F(TestTypeEndToEnd, IdentifiesTheTypeThatAnswersAndReadsItsVersion) {
  SetOrder({kTypeB, kTypeA});
  VERSION_INFO v{};
  v.size = VERSION_INFO_SIZE;
  ASSERT_EQ(Velmora_GetVersionInfo(handle_, &v), 1) << std::hex << Error();
  EXPECT_EQ(v.productType, kTypeA);
  EXPECT_EQ(v.firmwareMajor, 1);
  EXPECT_EQ(v.firmwareMinor, 2);
  EXPECT_EQ(v.subCode, 3);
  EXPECT_EQ(handle_->productType, kTypeA & 0xFFFF);
  // The search announced two types on every pass; type B failed once.
  ASSERT_FALSE(progress_.seen.empty());
  EXPECT_EQ(progress_.seen.front().first, uint32_t{VMAPI_NOTIFY_START});
  EXPECT_EQ(progress_.seen.front().second,
            intptr_t{2} * GetLibraryOptions().api.ProductIdRetryCount);
  EXPECT_EQ(Steps(VMAPI_NOTIFY_STEP), 1);

  ABOUT_INFO about{};
  about.size = ABOUT_INFO_SIZE;
  ASSERT_EQ(Velmora_GetAboutInfo(handle_, &about, 0), 1) << std::hex << Error();
  EXPECT_STREQ(about.serial, "TT000123");
  EXPECT_STREQ(about.description, "Test logger");
}

TEST_F(TestTypeEndToEnd, ASleepingUnitIsFoundOnALaterPass) {
  sim_.IgnoreRequests(2);
  VERSION_INFO v{};
  v.size = VERSION_INFO_SIZE;
  ASSERT_EQ(Velmora_GetVersionInfo(handle_, &v), 1) << std::hex << Error();
  EXPECT_EQ(v.productType, kTypeA);
  // One step for each pass the unit slept through.
  EXPECT_EQ(Steps(VMAPI_NOTIFY_STEP), 2);
}

TEST_F(TestTypeEndToEnd, AUnitThatNeverAnswersEndsTheSearchWithAReason) {
  sim_.IgnoreRequests(1000);
  EXPECT_EQ(Velmora_GetVersionInfo(handle_, nullptr), 0);
  EXPECT_NE(Error(), 0);
  EXPECT_NE(Error(), VMAPI_ERR_DEVICE_UNSUPPORTED);
}

TEST_F(TestTypeEndToEnd, ADamagedUnitStopsTheSearchAtOnce) {
  std::vector<uint8_t> m = sim_.Memory();
  m[Sim::kVersionAddress] = 0xFF;
  sim_.SetMemory(m);
  SetOrder({kTypeA, kTypeB});
  EXPECT_EQ(Velmora_GetVersionInfo(handle_, nullptr), 0);
  EXPECT_EQ(Error(), VMAPI_ERR_DEVICE_UNSUPPORTED);
  // No later pass asked again.
  EXPECT_EQ(sim_.ReadsAt(Sim::kVersionAddress), 1);
}

TEST_F(TestTypeEndToEnd, APortHeldElsewhereEndsTheSearch) {
  plat::SerialPort other;
  ASSERT_EQ(other.Open(sim_.PortPath()), plat::SerialStatus::Ok);
  SetOrder({kTypeB, kTypeA});
  EXPECT_EQ(Velmora_GetVersionInfo(handle_, nullptr), 0);
  EXPECT_EQ(Error(), VMAPI_ERR_PORT_IN_USE);
  EXPECT_EQ(sim_.RequestCount(), 0);
}

// Damaged replies are tried again by the port, then the whole block again, until the
// retry budget is spent.
TEST_F(TestTypeEndToEnd, BadChecksumsAreRetriedThenTheBlockIsRepeated) {
  ASSERT_EQ(Velmora_GetVersionInfo(handle_, nullptr), 1) << std::hex << Error();
  const int retries = porttest::QuickProfile().RetryCount;
  // Attempts the config block gets: the port's attempts, once and then once per repeat.
  const int budget = retries * (retries + 1);
  struct Case {
    int corrupt;
    int32_t result;
  };
  const Case cases[] = {{0, 3}, {1, 3}, {retries, 3}, {budget - 1, 3}, {budget, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.corrupt);
    const int before = sim_.ReadsAt(Sim::kSerialAddress);
    sim_.CorruptReadsAt(Sim::kSerialAddress, c.corrupt);
    SetStatus(0x03);
    const int32_t result = Velmora_HasPassword(handle_);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(sim_.ReadsAt(Sim::kSerialAddress) - before,
              c.corrupt < budget ? c.corrupt + 1 : budget);
    if (c.result == 0) {
      EXPECT_EQ(Error(), VMAPI_ERR_INVALID_RESPONSE);
    }
    sim_.CorruptReadsAt(Sim::kSerialAddress, 0);
  }
}

TEST_F(TestTypeEndToEnd, PasswordLevels) {
  struct Case {
    const char* name;
    uint8_t status;    // bit 0/1: level 1/2 protected; bit 2: compared case-sensitively
    const char* text;
    uint32_t levels;
    int32_t accepted;
  };
  const Case cases[] = {
      {"nothing protected: any text", 0x00, "whatever", 0x1, 1},
      {"right password", 0x03, "Secret", 0x1, 1},
      {"other letter case, case-blind", 0x03, "sECRET", 0x2, 1},
      {"other letter case, case-sensitive", 0x07, "secret", 0x1, 0},
      {"right password, case-sensitive", 0x07, "Secret", 0x3, 1},
      {"too short", 0x03, "Secre", 0x1, 0},
      {"too long", 0x03, "Secrets", 0x1, 0},
      {"empty", 0x03, "", 0x1, 0},
      {"level not protected", 0x01, "wrong", 0x2, 1},
      {"one asked level protected", 0x01, "wrong", 0x3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetStatus(c.status);
    ASSERT_EQ(Velmora_ResetDevice(handle_), 1);
    EXPECT_EQ(Velmora_HasPassword(handle_), c.status & 0x03);
    EXPECT_EQ(Velmora_ConfirmPassword(handle_, c.text, 0xFFFFFFFF, c.levels), c.accepted);
    // The levels confirmed open the logging record; a wrong password opens nothing.
    LOGGING_INFO logging{};
    logging.size = LOGGING_INFO_SIZE;
    const int32_t read = Velmora_GetInfo(handle_, nullptr, &logging, nullptr, 0, nullptr,
                                         nullptr, nullptr, 0);
    // Even an unprotected level is open only once it has been confirmed.
    const bool levelOneOpen = c.accepted != 0 && (c.levels & 1) != 0;
    EXPECT_EQ(read, levelOneOpen ? 1 : 0);
    if (!levelOneOpen) {
      EXPECT_EQ(Error(), VMAPI_ERR_AUTHORITY);
    }
    // Withdraw whatever was confirmed (nothing after a wrong password).
    Velmora_SetPasswordState(handle_, 0xFFFF, 0);
  }
}

// A device that stops answering before its password and serial were read cannot have a
// password confirmed: whatever the text, nothing is opened.
TEST_F(TestTypeEndToEnd, NoPasswordIsConfirmedForADeviceThatCannotBeRead) {
  SetStatus(0x03);
  VERSION_INFO v{};
  v.size = VERSION_INFO_SIZE;
  ASSERT_EQ(Velmora_GetVersionInfo(handle_, &v), 1) << std::hex << Error();
  sim_.IgnoreRequests(1000);
  for (const char* text : {"wrong", "", "Secret"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(handle_->device->ConfirmPassword(text, -1, 0x3), 0);
    EXPECT_NE(Error(), 0);
    EXPECT_FALSE(handle_->connection->Passwords().Check(0x1, "TT000123", kTypeA));
    EXPECT_FALSE(handle_->connection->Passwords().Check(0x1, "", kTypeA));
  }
}

// A model that fills the logging record and then fails its decode: the caller's record,
// guarded by a password level, must not have received any of it.
class FailingLateModel : public testtype::TestTypeModel {
 public:
  using TestTypeModel::TestTypeModel;
  bool DecodeInfo(INFO_REQUEST* request, CMemBlockList& blocks, CDevice& device) override {
    TestTypeModel::DecodeInfo(request, blocks, device);
    if (request->logging == nullptr) return true;
    std::memset(reinterpret_cast<uint8_t*>(request->logging) + 4, 0xAB, request->logging->size - 4);
    SetError(Owner(), VMAPI_ERR_MEMORY_CORRUPT, 0, nullptr);
    return false;
  }
};

TEST_F(TestTypeEndToEnd, AProtectedRecordReachesTheCallerOnlyOnceItsLevelIsGranted) {
  SetStatus(0x03);
  ProductTypeClasses classes = testtype::ClassesOf(kTypeA);
  classes.model = [](CConnection* owner, uint32_t type) -> CProductModel* {
    return new FailingLateModel(owner, type);
  };
  ScopedProductType failing(kTypeA, classes);
  LOGGING_INFO logging{};
  logging.size = LOGGING_INFO_SIZE;
  logging.memoryCapacity = 0x11223344;  // the caller's own value, left alone
  EXPECT_EQ(Velmora_GetInfo(handle_, nullptr, &logging, nullptr, 0, nullptr, nullptr, nullptr, 0),
            0);
  EXPECT_EQ(logging.memoryCapacity, 0x11223344u);
  EXPECT_EQ(logging.size, LOGGING_INFO_SIZE);
}

TEST_F(TestTypeEndToEnd, PasswordDescription) {
  SetStatus(0x05);
  PASSWORD_INFO info{};
  info.size = PASSWORD_INFO_SIZE;
  ASSERT_EQ(Velmora_PasswordCount(handle_), 1);
  ASSERT_EQ(Velmora_PasswordProtection(handle_, &info, 0), 1) << std::hex << Error();
  EXPECT_EQ(info.capability, 0x3);
  EXPECT_EQ(info.levelsSet, 0x1);
  EXPECT_EQ(info.levelsCovered, 0x3);
  EXPECT_EQ(info.flags, 0x2);
  EXPECT_EQ(info.maxLength, Sim::kPasswordSize - 1);
  EXPECT_EQ(info.maxLength2, info.maxLength);
  EXPECT_EQ(Velmora_PasswordProtection(handle_, &info, 1), 0);
}

// ---- the device section of a data file ----

class DeviceSectionTest : public TestTypeEndToEnd {
 protected:
  std::string Path(const char* name) const {
    return std::string(::testing::TempDir()) + "/h18_section_" + name;
  }

  // Saves the identified device into a file of its own; the bytes written.
  std::vector<uint8_t> Save(const char* name) {
    EXPECT_EQ(Velmora_ConfirmPassword(handle_, "", 0, 0x3), 1);
    LOGGING_INFO logging{};
    logging.size = LOGGING_INFO_SIZE;
    EXPECT_EQ(Velmora_GetInfo(handle_, nullptr, &logging, nullptr, 0, nullptr, nullptr, nullptr, 0),
              1);
    const uint8_t custom[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(Velmora_SetCustomData(handle_, custom, sizeof custom), 1);
    const std::string path = Path(name);
    std::remove(path.c_str());
    CDataFile file(handle_->connection, nullptr, 0);
    EXPECT_TRUE(file.Open(path.c_str(), kDataFileWrite));
    EXPECT_EQ(handle_->device->SaveToFile(&file), 1) << std::hex << Error();
    EXPECT_TRUE(file.Close());
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }

  void Write(const char* name, const std::vector<uint8_t>& bytes) {
    std::ofstream out(Path(name), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  // A device rebuilt from a file, on a connection without a port.
  struct Loaded {
    CConnection connection{0};
    std::unique_ptr<CDevice> device;
    int32_t result = 0;
  };
  std::unique_ptr<Loaded> Load(const char* name) {
    auto loaded = std::make_unique<Loaded>();
    loaded->device.reset(CreateDeviceObject(&loaded->connection, kTypeA));
    CDataFile file(&loaded->connection, nullptr, 0);
    EXPECT_TRUE(file.Open(Path(name).c_str(), kDataFileRead));
    loaded->result = loaded->device->LoadFromFile(&file);
    return loaded;
  }
};

TEST_F(DeviceSectionTest, RoundTripRebuildsADeviceThatAnswersFromItsImage) {
  const std::vector<uint8_t> bytes = Save("round");
  ASSERT_GT(bytes.size(), kDeviceSectionHeadSize);
  // The head: version word, then the serial text at offset 18 and the reading count.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[18])), "TT000123");
  EXPECT_EQ(bytes[173] | bytes[174] << 8, 100);

  sim_.Stop();  // the rebuilt device must not need the unit
  auto loaded = Load("round");
  ASSERT_EQ(loaded->result, 1) << std::hex << loaded->connection.Error().Code();
  VERSION_INFO v{};
  v.size = VERSION_INFO_SIZE;
  ASSERT_EQ(loaded->device->GetVersionInfo(&v, 0), 1);
  EXPECT_EQ(v.productType, kTypeA);
  EXPECT_EQ(v.firmwareMinor, 2);
  ABOUT_INFO about{};
  about.size = ABOUT_INFO_SIZE;
  ASSERT_EQ(loaded->device->GetAboutInfo(&about, ReadSource::kImages), 1);
  EXPECT_STREQ(about.serial, "TT000123");
  uint8_t custom[8] = {};
  EXPECT_EQ(loaded->device->GetCustomData(custom, sizeof custom), 6u);
  EXPECT_EQ(custom[5], 6);
  // Reading the password from the image works without the unit too.
  char password[32] = {};
  EXPECT_EQ(loaded->device->GetPassword(password, sizeof password, 0xFFFF, ReadSource::kImages), 1);
}

TEST_F(DeviceSectionTest, ASectionCutShortFailsCleanly) {
  const std::vector<uint8_t> bytes = Save("full");
  const size_t cuts[] = {0,
                         3,
                         kDeviceSectionHeadSize - 1,
                         kDeviceSectionHeadSize + 3,   // inside the model's header
                         kDeviceSectionHeadSize + 40,  // inside the memory image
                         bytes.size() - 10,            // inside the custom data size/bytes
                         bytes.size() - 1};
  for (size_t cut : cuts) {
    SCOPED_TRACE(cut);
    Write("cut", std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(cut)));
    auto loaded = Load("cut");
    EXPECT_EQ(loaded->result, 0);
    EXPECT_NE(loaded->connection.Error().Code(), 0);
  }
}

TEST_F(DeviceSectionTest, AHugeCustomDataSizeIsRefusedBeforeAnythingIsAllocated) {
  std::vector<uint8_t> bytes = Save("huge");
  // The size field sits right before the six custom bytes.
  const size_t at = bytes.size() - 6 - 4;
  ASSERT_EQ(bytes[at], 6);
  for (uint32_t size : {kMaxCustomDataSize + 1, 0xFFFFFFF0u}) {
    SCOPED_TRACE(size);
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(size >> (8 * i));
    Write("huge", bytes);
    auto loaded = Load("huge");
    EXPECT_EQ(loaded->result, 0);
    EXPECT_EQ(loaded->connection.Error().Code(), VMAPI_ERR_FILE_CORRUPT);
  }
}

// Answering "stop" at any notification of an operation ends it as cancelled, never as
// done.
TEST_F(TestTypeEndToEnd, CancelAtEveryStage) {
  struct Case {
    const char* name;
    uint32_t code;
    int at;
  };
  const Case cases[] = {
      {"search announced", VMAPI_NOTIFY_START, 1},
      {"failed type during the search", VMAPI_NOTIFY_STEP, 1},
      {"block run announced", VMAPI_NOTIFY_START, 2},
      {"block run step", VMAPI_NOTIFY_STEP, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Velmora_ResetDevice(handle_), 1);
    SetOrder({kTypeB, kTypeA});
    progress_ = Progress{};
    progress_.cancelCode = c.code;
    progress_.cancelAt = c.at;
    ABOUT_INFO about{};
    about.size = ABOUT_INFO_SIZE;
    EXPECT_EQ(Velmora_GetAboutInfo(handle_, &about, 0), 0);
    EXPECT_EQ(Error(), VMAPI_ERR_CANCELLED);
  }
}

}  // namespace
