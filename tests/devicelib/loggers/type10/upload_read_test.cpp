// What an upload reads of a type-10 logger before it writes: the configuration bytes its
// writes are compared with, asked of the logger in the call, and not the rest of the
// configuration or the humidity calibration block, which no programming changes. Counted
// in the simulated logger's frame log, on the loggers of the unchanged-upload rows.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/devicelib/api/upload_rows.h"
#include "vmapi.h"

namespace {

using namespace uploadrows;

// Programming writes configuration bytes 16 to 207 and makes its alarm codes by the
// resolution code at 208: an upload has no need of more than bytes 0 to 208.
constexpr size_t kProgrammedBytes = 209;

// A channel's label: eight bytes at 200 less eight a channel.
constexpr size_t kLabel0 = 200;
constexpr size_t kLabelBytes = 8;

struct MemoryRead {
  uint32_t address;  // across the chips: select bits and the address within the chip
  uint32_t count;
};

// The memory reads the frames asked for: 82 00 E8 00 06 01, the device select, the address
// and the count (both high byte first).
std::vector<MemoryRead> MemoryReads(const std::vector<simdev::LoggedFrame>& frames) {
  std::vector<MemoryRead> reads;
  for (const simdev::LoggedFrame& f : frames) {
    const std::vector<uint8_t>& b = f.bytes;
    if (f.direction != simdev::Direction::ToDevice || b.size() < 11 || b[2] != 0xE8) continue;
    reads.push_back({static_cast<uint32_t>((b[6] & 0x0E) << 16 | b[7] << 8 | b[8]),
                     static_cast<uint32_t>(b[9] << 8 | b[10])});
  }
  return reads;
}

class Type10UploadRead : public RowTest {
};

TEST_P(Type10UploadRead, AsksForTheProgrammedBytesAlone) {
  const Row& row = GetParam();
  DEVICE_HANDLE* h = Open();
  ASSERT_NE(h, nullptr);
  testsupport::DeviceRecords records;
  ASSERT_EQ(ReadAll(h, row, records), 1) << std::hex << Velmora_GetLastError(h);
  sim_->Log().Clear();
  ASSERT_EQ(WriteAll(h, row, records), 1) << std::hex << Velmora_GetLastError(h);
  size_t asked = 0;
  for (const MemoryRead& r : MemoryReads(sim_->Log().Frames())) {
    asked += r.count;
    EXPECT_LE(r.address + r.count, kProgrammedBytes)
        << "a read of " << r.count << " bytes at " << r.address << ", past the bytes programming writes";
  }
  EXPECT_LE(asked, kProgrammedBytes);
}

// Another program changes channel 0's label, past the configuration's first block, between
// the search and the upload: the upload of the records the search read compares with what
// the logger holds, and writes the label it was given.
TEST_P(Type10UploadRead, ComparesWithALabelAnotherProgramWrote) {
  const Row& row = GetParam();
  DEVICE_HANDLE* user = Open();
  ASSERT_NE(user, nullptr);
  testsupport::DeviceRecords seen;
  ASSERT_EQ(ReadAll(user, row, seen), 1) << std::hex << Velmora_GetLastError(user);
  const std::vector<uint8_t> before = sim_->Memory();
  {
    DEVICE_HANDLE* other = Open();
    ASSERT_NE(other, nullptr);
    testsupport::DeviceRecords theirs;
    ASSERT_EQ(ReadAll(other, row, theirs), 1) << std::hex << Velmora_GetLastError(other);
    std::memset(theirs.channels[0].textA, 0, sizeof theirs.channels[0].textA);
    std::memcpy(theirs.channels[0].textA, "Other", 5);
    ASSERT_EQ(WriteAll(other, row, theirs), 1) << std::hex << Velmora_GetLastError(other);
    EXPECT_EQ(Velmora_CloseConnection(other), 1);
  }
  const auto label = [](const std::vector<uint8_t>& m) {
    return std::vector<uint8_t>(m.begin() + kLabel0, m.begin() + kLabel0 + kLabelBytes);
  };
  ASSERT_NE(label(sim_->Memory()), label(before)) << "the other program left the label";
  ASSERT_EQ(WriteAll(user, row, seen), 1) << std::hex << Velmora_GetLastError(user);
  // The label the logger holds now is the one uploaded, as a new handle reads it.
  DEVICE_HANDLE* fresh = Open();
  ASSERT_NE(fresh, nullptr);
  testsupport::DeviceRecords now;
  ASSERT_EQ(ReadAll(fresh, row, now), 1) << std::hex << Velmora_GetLastError(fresh);
  EXPECT_STREQ(std::string(now.channels[0].textA, sizeof now.channels[0].textA).c_str(),
               std::string(seen.channels[0].textA, sizeof seen.channels[0].textA).c_str());
}

INSTANTIATE_TEST_SUITE_P(Rows, Type10UploadRead, ::testing::ValuesIn(RowsOfType(10)),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
