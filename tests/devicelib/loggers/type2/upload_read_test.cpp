// What an upload reads of a type-2 logger before it writes: the records and the pages in
// which its records set a field, asked of the logger in the call, and not the humidity
// calibration pages, the serial number, the control bytes or the records of channels it
// does not program, which it leaves as the logger holds them. Counted in the simulated
// logger's frame log, on the loggers of the unchanged-upload rows.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/devicelib/api/upload_rows.h"
#include "vmapi.h"

namespace {

using namespace uploadrows;

constexpr size_t kPage = 128;
constexpr uint8_t kFirstChannelRecord = 81;
constexpr uint8_t kLastChannelRecord = 89;

// The pages whose fields the rows' records set: from initialisation 3.00 on the
// initialisation page (description, password, battery) and the two label pages; before
// it the initialisation page (the channels) and page 2 (description, password, labels and
// the check byte over both).
size_t PagesProgrammed(const Row& row) {
  return std::string(row.name).find("2_04") != std::string::npos ? 2 : 3;
}

struct Asked {
  size_t memoryBytes = 0;        // pages, serial number, control bytes
  std::set<uint8_t> records;     // the record codes queried
};

// 02 01 E2 03, address, count: a memory read; 02 01 E8 04 00, address, count: a control
// read; 02 01 D1 n, n codes: a query of records.
Asked AskedIn(const std::vector<simdev::LoggedFrame>& frames) {
  Asked a;
  for (const simdev::LoggedFrame& f : frames) {
    const std::vector<uint8_t>& b = f.bytes;
    if (f.direction != simdev::Direction::ToDevice || b.size() < 4) continue;
    if (b[2] == 0xE2 && b.size() > 6) a.memoryBytes += b[6];
    if (b[2] == 0xE8 && b.size() > 7) a.memoryBytes += b[7];
    if (b[2] == 0xD1) {
      for (size_t i = 0; i < b[3] && 4 + i < b.size(); ++i) a.records.insert(b[4 + i]);
    }
  }
  return a;
}

std::string FirstLabel(testsupport::DeviceRecords& r) {
  const char* text = reinterpret_cast<const char*>(r.extended.data()) + EXTENDED_INFO_TYPE2_LABELS_OFFSET +
                     EXTENDED_INFO_TYPE2_LABEL_TEXT_OFFSET;
  return std::string(text, strnlen(text, EXTENDED_INFO_TYPE2_LABEL_TEXT_LENGTH));
}

class Type2UploadRead : public RowTest {
 protected:
  Type2Logger& Logger() { return static_cast<Type2Logger&>(*sim_); }
};

TEST_P(Type2UploadRead, AsksForWhatItsRecordsSet) {
  const Row& row = GetParam();
  DEVICE_HANDLE* h = Open();
  ASSERT_NE(h, nullptr);
  testsupport::DeviceRecords records;
  ASSERT_EQ(ReadAll(h, row, records), 1) << std::hex << Velmora_GetLastError(h);
  sim_->Log().Clear();
  ASSERT_EQ(WriteAll(h, row, records), 1) << std::hex << Velmora_GetLastError(h);
  const Asked asked = AskedIn(sim_->Log().Frames());
  EXPECT_LE(asked.memoryBytes, PagesProgrammed(row) * kPage);
  for (const uint8_t code : asked.records) {
    EXPECT_FALSE(code >= kFirstChannelRecord + row.channels && code <= kLastChannelRecord)
        << "record " << int{code} << " of a channel the upload does not program";
  }
}

// Another program changes the first label between the search and the upload: the upload
// of the records the search read compares with what the logger holds, and writes the
// label it was given.
TEST_P(Type2UploadRead, ComparesWithALabelAnotherProgramWrote) {
  const Row& row = GetParam();
  DEVICE_HANDLE* user = Open();
  ASSERT_NE(user, nullptr);
  testsupport::DeviceRecords seen;
  ASSERT_EQ(ReadAll(user, row, seen), 1) << std::hex << Velmora_GetLastError(user);
  std::vector<std::vector<uint8_t>> before;
  for (unsigned n = 0; n < 5; ++n) before.push_back(Logger().Page(n));
  {
    DEVICE_HANDLE* other = Open();
    ASSERT_NE(other, nullptr);
    testsupport::DeviceRecords theirs;
    ASSERT_EQ(ReadAll(other, row, theirs), 1) << std::hex << Velmora_GetLastError(other);
    char* text = reinterpret_cast<char*>(theirs.extended.data()) + EXTENDED_INFO_TYPE2_LABELS_OFFSET +
                 EXTENDED_INFO_TYPE2_LABEL_TEXT_OFFSET;
    std::memset(text, 0, EXTENDED_INFO_TYPE2_LABEL_TEXT_LENGTH);
    std::memcpy(text, "Other", 5);
    ASSERT_EQ(WriteAll(other, row, theirs), 1) << std::hex << Velmora_GetLastError(other);
    EXPECT_EQ(Velmora_CloseConnection(other), 1);
  }
  bool changed = false;
  for (unsigned n = 0; n < 5; ++n) changed = changed || Logger().Page(n) != before[n];
  ASSERT_TRUE(changed) << "the other program left the pages";
  ASSERT_EQ(WriteAll(user, row, seen), 1) << std::hex << Velmora_GetLastError(user);
  // The label the logger holds now is the one uploaded, as a new handle reads it.
  DEVICE_HANDLE* fresh = Open();
  ASSERT_NE(fresh, nullptr);
  testsupport::DeviceRecords now;
  ASSERT_EQ(ReadAll(fresh, row, now), 1) << std::hex << Velmora_GetLastError(fresh);
  EXPECT_STREQ(FirstLabel(now).c_str(), FirstLabel(seen).c_str());
}

INSTANTIATE_TEST_SUITE_P(Rows, Type2UploadRead, ::testing::ValuesIn(RowsOfType(2)),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
