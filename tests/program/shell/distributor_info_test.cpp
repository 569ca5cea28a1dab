// The distributor file beside the program: files made by the test's own writer (its check
// value from zlib's crc32), read back whole, cut, forged and damaged; the defaults of the
// string table when the file is of no use.
#include "program/shell/distributor_info.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "program/binding/resource_module.h"

namespace {

namespace fs = std::filesystem;

// Writes the low byte first whatever the host's byte order: 780 (0x30C) becomes 0C 03 00 00.
void PutLe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// Each default is shorter than 128 characters, so the zero padding in RecordBody ends it. Tests
// replace single members to make special files.
struct Texts {
  std::string firm = "Cold Chain Supplies Pty Ltd";
  std::string address = "12 Harbour Road, Brisbane QLD 4000";
  std::string telephone = "+61 7 5555 0100";
  std::string fax = "+61 7 5555 0101";
  std::string email = "sales@coldchain.example";
  std::string web = "www.coldchain.example";
};

// The stored record after its size field: six 128-byte texts and 8 zero bytes.
std::vector<uint8_t> RecordBody(const Texts& t) {
  std::vector<uint8_t> body;
  for (const std::string* text : {&t.firm, &t.address, &t.telephone, &t.fax, &t.email, &t.web}) {
    std::vector<uint8_t> field(128, 0);
    // A text of 128 characters or more fills its field to the last byte and leaves no ending zero,
    // which TextsWithoutAnEndAreEndedInsideTheirFields relies on.
    std::memcpy(field.data(), text->data(), std::min<size_t>(text->size(), 128));
    body.insert(body.end(), field.begin(), field.end());
  }
  // Brings the body to 6 * 128 + 8 = 776 bytes; with the 4 bytes of the size field that makes the
  // 780 stored for a full record.
  body.insert(body.end(), 8, 0);
  return body;
}

// A file: header, version, stored size, `body` and the CRC-32 of everything before it.
std::vector<uint8_t> MakeFile(const std::vector<uint8_t>& body, uint32_t storedSize, uint32_t version = 1) {
  std::vector<uint8_t> file(kDistributorHeader, kDistributorHeader + kDistributorHeaderSize);
  PutLe32(file, version);
  PutLe32(file, storedSize);
  file.insert(file.end(), body.begin(), body.end());
  // The CRC is worked out before PutLe32 appends anything, so it covers the header, version, size
  // and body but not itself.
  PutLe32(file, static_cast<uint32_t>(crc32(0L, file.data(), static_cast<uInt>(file.size()))));
  return file;
}

class DistributorInfoTest : public ::testing::Test {
 protected:
  // Replaces what an earlier call or test left at the shared path; an empty vector gives a file of
  // zero length. The path is returned so that the call can stand as the reader's argument.
  std::string Write(const std::vector<uint8_t>& bytes) {
    std::FILE* f = std::fopen(path_.c_str(), "wb");
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path_;
  }
  // Marks the first and the last text as "stale", so a test can tell a record that was emptied
  // from one that was not touched. The size is set because the caller states it before the call; a
  // record of 779 is turned down by LoadDistributorDefaults.
  static DISTRIBUTOR_INFO Filled() {
    DISTRIBUTOR_INFO record;
    record.size = kDistributorInfoSize;
    std::strcpy(record.firm, "stale");
    std::strcpy(record.web, "stale");
    return record;
  }
  const std::string path_ = (fs::temp_directory_path() / "velmora.dci").string();
};

TEST_F(DistributorInfoTest, AFullFileFillsEveryText) {
  const Texts t;
  const std::vector<uint8_t> file = MakeFile(RecordBody(t), 780);
  // 32 bytes of header, 4 of version, 4 of stored size, 776 of body and 4 of CRC.
  ASSERT_EQ(file.size(), 820u);
  DISTRIBUTOR_INFO record = Filled();
  EXPECT_EQ(ReadDistributorInfo(Write(file), &record), 1);
  EXPECT_EQ(record.size, 780);
  EXPECT_STREQ(record.firm, t.firm.c_str());
  EXPECT_STREQ(record.address, t.address.c_str());
  EXPECT_STREQ(record.telephone, t.telephone.c_str());
  EXPECT_STREQ(record.fax, t.fax.c_str());
  EXPECT_STREQ(record.email, t.email.c_str());
  EXPECT_STREQ(record.web, t.web.c_str());
}

// The copy stops at the smallest of three limits: the stored size, the bytes in the file and the
// record. A short or oversized file still counts as read and returns 1, and the texts it does not
// reach come back empty, not "stale".
TEST_F(DistributorInfoTest, StoredSizesCopyOnlyWhatTheFileAndTheRecordHold) {
  const Texts t;
  const std::vector<uint8_t> body = RecordBody(t);
  struct Case {
    const char* what;
    // Counts its own 4 bytes: 260 is 4 + 2 * 128, so the firm and the address are copied and
    // nothing after them.
    uint32_t stored;
    // With 256 + 10 bytes the telephone field is cut after ten characters, which leaves "+61 7
    // 5555".
    size_t bodyBytes;  // of the record's body present in the file
    std::vector<std::string> texts;
  } cases[] = {
      {"firm and address only", 260, body.size(), {t.firm, t.address, "", "", "", ""}},
      {"a size larger than the data present", 780, 256 + 10, {t.firm, t.address, "+61 7 5555", "", "", ""}},
      {"a size far beyond any record", 0x7FFFFFFF, body.size(), {t.firm, t.address, t.telephone, t.fax, t.email, t.web}},
      {"the size field alone", 4, body.size(), {"", "", "", "", "", ""}},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> part(body.begin(), body.begin() + static_cast<long>(c.bodyBytes));
    DISTRIBUTOR_INFO record = Filled();
    EXPECT_EQ(ReadDistributorInfo(Write(MakeFile(part, c.stored)), &record), 1) << c.what;
    const std::vector<std::string> read = {record.firm, record.address, record.telephone,
                                           record.fax, record.email, record.web};
    EXPECT_EQ(read, c.texts) << c.what;
  }
}

// Each refused file returns 0 and clears the texts but keeps the record's size at 780. Apart from
// the one whose check value is spoiled, every case carries a matching CRC, so it is refused for
// the reason it names.
TEST_F(DistributorInfoTest, FilesThatAreNoneAreRefusedAndEmptyTheRecord) {
  const std::vector<uint8_t> good = MakeFile(RecordBody(Texts()), 780);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases = {
      {"44 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 40)},
      {"another version", MakeFile(RecordBody(Texts()), 780, 2)},
      {"a stored size below 4", MakeFile(RecordBody(Texts()), 3)},
      {"a stored size of 0", MakeFile(RecordBody(Texts()), 0)},
      {"a negative stored size", MakeFile(RecordBody(Texts()), 0xFFFFFFF0u)},
      {"a check value that is not the CRC", good},
  };
  // 44 bytes exactly: the 40 bytes and a valid-looking check value of them.
  PutLe32(cases[0].bytes, static_cast<uint32_t>(crc32(0L, cases[0].bytes.data(), 40)));
  // Changes one bit of the stored CRC and leaves the data it covers intact.
  cases.back().bytes.back() ^= 0x01;
  {
    std::vector<uint8_t> foreign = good;
    foreign[0] = 'X';
    // The CRC is made anew over all but the last 4 bytes and stored low byte first, so only the
    // header can be the reason for the refusal.
    const uint32_t crc = static_cast<uint32_t>(crc32(0L, foreign.data(), static_cast<uInt>(foreign.size() - 4)));
    for (int i = 0; i < 4; ++i) foreign[foreign.size() - 4 + static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (8 * i));
    cases.push_back({"a foreign header", foreign});
  }
  for (const Case& c : cases) {
    DISTRIBUTOR_INFO record = Filled();
    EXPECT_EQ(ReadDistributorInfo(Write(c.bytes), &record), 0) << c.what;
    EXPECT_EQ(record.size, 780) << c.what;
    EXPECT_STREQ(record.firm, "") << c.what;
    EXPECT_STREQ(record.web, "") << c.what;
  }
}

TEST_F(DistributorInfoTest, OneChangedByteAnywhereMakesTheFileInvalid) {
  const std::vector<uint8_t> good = MakeFile(RecordBody(Texts()), 780);
  // Goes through bytes 0 to 815 of the 820, all that the CRC covers. Its own 4 bytes are left out.
  for (size_t at = 0; at + 4 < good.size(); ++at) {
    std::vector<uint8_t> damaged = good;
    // The cast wraps 255 to 0, so the byte differs from the good one in every round.
    damaged[at] = static_cast<uint8_t>(damaged[at] + 1);
    DISTRIBUTOR_INFO record = Filled();
    // ASSERT ends the test at the first byte that slips through, instead of reporting hundreds of
    // them.
    ASSERT_EQ(ReadDistributorInfo(Write(damaged), &record), 0) << "byte " << at;
    ASSERT_STREQ(record.firm, "") << "byte " << at;
  }
}

// The reader gives up the 128th character to make room for the ending zero, so 127 remain. The
// intact address shows that the firm before it did not run over into its field.
TEST_F(DistributorInfoTest, TextsWithoutAnEndAreEndedInsideTheirFields) {
  Texts t;
  t.firm = std::string(128, 'F');
  t.web = std::string(128, 'W');
  DISTRIBUTOR_INFO record = Filled();
  ASSERT_EQ(ReadDistributorInfo(Write(MakeFile(RecordBody(t), 780)), &record), 1);
  EXPECT_EQ(std::string(record.firm), std::string(127, 'F'));
  EXPECT_EQ(std::string(record.web), std::string(127, 'W'));
  EXPECT_STREQ(record.address, t.address.c_str());
}

// Unlike a file that is refused for its content, a missing or empty one returns 0 without clearing
// the record.
TEST_F(DistributorInfoTest, AMissingOrEmptyFileLeavesTheRecordAsItWas) {
  // An earlier test may have left its file at this path; removing one that is not there is no
  // error.
  fs::remove(path_);
  DISTRIBUTOR_INFO record = Filled();
  EXPECT_EQ(ReadDistributorInfo(path_, &record), 0);
  EXPECT_STREQ(record.firm, "stale");
  EXPECT_EQ(ReadDistributorInfo(Write({}), &record), 0);
  EXPECT_STREQ(record.firm, "stale");
}

TEST_F(DistributorInfoTest, OurCrcIsTheCommonOne) {
  const char* samples[] = {"", "123456789", "Distributor Information"};
  for (const char* text : samples) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    EXPECT_EQ(DistributorCrc32(bytes, std::strlen(text)),
              static_cast<uint32_t>(crc32(0L, bytes, static_cast<uInt>(std::strlen(text)))))
        << text;
  }
  // The published check value of CRC-32 for these nine digits, a fixed point that does not depend
  // on zlib.
  EXPECT_EQ(DistributorCrc32(reinterpret_cast<const uint8_t*>("123456789"), 9), 0xCBF43926u);
}

// Answers for the firm (160), the telephone (162) and the web address (165). The null for other
// ids stands for a text missing from the table, which leaves its field empty.
const char* DefaultTexts(uint32_t id) {
  switch (id) {
    case 160: return "Ombrelo";
    case 162: return "+61 7 5555 0000";
    case 165: return "https://www.ombrelo.example/";
    default: return nullptr;
  }
}

TEST_F(DistributorInfoTest, DefaultsComeFromTheStringTable) {
  // The lookup is static and outlives the test's objects, so it is set back to null before the
  // test ends; that also serves the last check, where no firm can be found.
  CResourceModule::SetProgramLookup(&DefaultTexts);
  DISTRIBUTOR_INFO record = Filled();
  EXPECT_NE(LoadDistributorDefaults(&record), 0);
  EXPECT_STREQ(record.firm, "Ombrelo");
  EXPECT_STREQ(record.address, "");
  EXPECT_STREQ(record.telephone, "+61 7 5555 0000");
  EXPECT_STREQ(record.web, "https://www.ombrelo.example/");
  // A record too small for the texts is left alone.
  DISTRIBUTOR_INFO small = Filled();
  // One byte less than the 780 of a full record.
  small.size = 779;
  EXPECT_EQ(LoadDistributorDefaults(&small), 0);
  EXPECT_STREQ(small.firm, "stale");
  EXPECT_EQ(LoadDistributorDefaults(nullptr), 0);
  // No firm in the table: no defaults.
  CResourceModule::SetProgramLookup(nullptr);
  EXPECT_EQ(LoadDistributorDefaults(&record), 0);
}

}  // namespace
