// The data-file stream: bytes and running checksum through the buffer, exclusive opens,
// fixed-width texts, stored dates, and saves that never leave a half-written file.
#include "tests/devicelib/support/no_records.h"
#include "devicelib/stream/data_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "devicelib/base/connection.h"
#include "devicelib/channels/linear_channel.h"
#include "devicelib/locale/report_texts.h"
#include "platform/clock.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// ---- independent checksum references ----

uint32_t RefSum32(const Bytes& data) {
  // Unsigned addition wraps modulo 2^32, so no length of input can overflow into undefined
  // behaviour.
  uint32_t sum = 0;
  for (uint8_t b : data) sum += b;
  return sum;
}

// Reflected CRC-32, bit by bit, with the given reflected polynomial.
uint32_t RefCrc32(const Bytes& data, uint32_t reflectedPoly) {
  // Starts from all ones, takes each byte low bit first and inverts at the end; empty input
  // therefore gives 0.
  uint32_t crc = 0xFFFFFFFFu;
  for (uint8_t b : data) {
    crc ^= b;
    for (int i = 0; i < 8; ++i) crc = (crc >> 1) ^ ((crc & 1u) ? reflectedPoly : 0u);
  }
  return ~crc;
}

// Keeps the expected sums independent of the stream under test, so a mistake in the stream cannot
// hide in the expectation. An unknown kind gives 0.
uint32_t Reference(int kind, const Bytes& data) {
  switch (kind) {
    case kCheckSumSum32: return RefSum32(data);
    case kCheckSumCrc32: return RefCrc32(data, 0xEDB88320u);   // CRC-32 (ISO-HDLC)
    case kCheckSumCrc32C: return RefCrc32(data, 0x82F63B78u);  // CRC-32C
    default: return 0;
  }
}

// A linear congruential generator: the same length and seed give the same bytes on every run, so a
// failure can be repeated. The top byte is used because the low bits of such a generator repeat
// after short periods.
Bytes Pattern(size_t n, uint32_t seed) {
  Bytes data(n);
  for (auto& b : data) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(seed >> 24);
  }
  return data;
}

// Adds no terminating NUL, so the byte count is the length of the text.
Bytes FromText(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A stream that records which of its open hooks ran and can refuse its header.
class ProbeFile : public CDataFile {
 public:
  // Passes the settings through to the base, so a probe differs from a plain CDataFile just in the
  // hooks overridden below.
  explicit ProbeFile(CConnection* owner, const FILE_SAVE_INFO* settings = nullptr)
      : CDataFile(owner, settings, 0) {}
  bool InitNewFile() override {
    ++initCalls;
    return true;
  }
  bool CheckHeader() override {
    ++checkCalls;
    return headerOk;
  }
  bool CanAppend(uint32_t, uint32_t) override { return canAppend; }
  uint32_t GetTypeCode() const override { return typeCode; }

  int initCalls = 0;
  int checkCalls = 0;
  // Set to false before Open, this makes the header check fail.
  bool headerOk = true;
  // Together with typeCode, this steers what GetAttributes reports; both can be changed while the
  // file is open.
  bool canAppend = false;
  uint32_t typeCode = 0;
};

// Gives each test its own empty folder, a fake clock and a connection that collects the stream's
// errors. As nothing else writes to the folder, a test can compare its whole listing and notice
// any stray working copy.
class DataFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so it needs a writable string, and dir_ can be set after
    // the call has succeeded.
    std::string templ = (fs::temp_directory_path() / "velmora-datafile-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    dir_ = templ;
    plat::SetClockForTesting(&clock_);
  }
  void TearDown() override {
    // The clock is handed over by address, so it is taken out again while clock_ still exists.
    plat::SetClockForTesting(nullptr);
    // With an error code, a failed cleanup does not throw out of TearDown.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  std::string PathOf(const char* name) const { return (dir_ / name).string(); }
  // A file that cannot be opened reads as empty, so a comparison with empty content does not prove
  // that the file exists.
  static Bytes Slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Writes without CDataFile, so tests of reading do not depend on the stream's own writing.
  static void Put(const std::string& p, const Bytes& data) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()),
              static_cast<std::streamsize>(data.size()));
  }
  // Every name in the folder: shows working copies left behind.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) {
      names.push_back(e.path().filename().string());
    }
    // A directory iterator gives names in no set order; sorting lets the listing be compared with
    // a fixed list.
    std::sort(names.begin(), names.end());
    return names;
  }
  // Checks the code and the context together: for a failed file operation the context is the path,
  // for an unsupported one it is empty.
  void ExpectError(int32_t code, const std::string& context) const {
    EXPECT_EQ(connection_.Error().Code(), code);
    EXPECT_STREQ(connection_.Error().Context(), context.c_str());
  }

  fs::path dir_;
  // Both biases are -60 minutes, a fixed value that the construction test expects back from
  // TimeZoneBias on whatever computer it runs.
  plat::FakeClock clock_{0, plat::ZoneInfo{-60, -60, plat::DaylightState::Standard}};
  CConnection connection_{0};
};

// ---- bytes and the running checksum ----

TEST(DataFileChecksumReference, ReferencesGiveThePublishedCheckValues) {
  // Ties the references to the well-known check input before the other tests rely on them. The
  // plain sum is that of the character codes 49 to 57, which is 477.
  const Bytes check = FromText("123456789");
  EXPECT_EQ(Reference(kCheckSumCrc32, check), 0xCBF43926u);
  EXPECT_EQ(Reference(kCheckSumCrc32C, check), 0xE3069283u);
  EXPECT_EQ(Reference(kCheckSumSum32, check), 477u);
}

// Piece sizes lie just below, at and just above 1024, with 1 and 5000 as extremes, so pieces end
// before, on and past a multiple of 1024. The mixed plans also change the alignment from piece to
// piece.
TEST_F(DataFileTest, RunningChecksumEqualsReferenceAcrossBufferEdges) {
  const Bytes data = Pattern(12000, 7);
  // Each plan cuts the data into pieces of these sizes in turn.
  const std::vector<std::vector<size_t>> plans = {
      {1}, {1023}, {1024}, {1025}, {5000}, {1, 1023, 1024, 1025, 5000}, {5000, 1, 1023, 1025}};
  for (int kind : {kCheckSumSum32, kCheckSumCrc32, kCheckSumCrc32C}) {
    for (const auto& plan : plans) {
      SCOPED_TRACE(::testing::Message() << "kind " << kind << " first piece " << plan[0]
                                        << " pieces " << plan.size());
      const std::string path = PathOf("sum.bin");
      // Without this, the file of the previous round would be opened for editing instead of a new
      // one being made.
      fs::remove(path);
      {
        CDataFile file(&connection_, nullptr, 0);
        ASSERT_TRUE(file.Open(path.c_str(), kDataFileReadWrite));
        ASSERT_TRUE(file.SetChecksumKind(kind));
        size_t at = 0;
        for (size_t i = 0; at < data.size(); ++i) {
          // The last piece is cut to what is left: with pieces of 1023, eleven make 11253 bytes
          // and the twelfth has 747.
          const size_t n = std::min(plan[i % plan.size()], data.size() - at);
          ASSERT_TRUE(file.Write(data.data() + at, n));
          at += n;
        }
        // Asked before Close, so the sum has to include bytes that may still be waiting in the
        // buffer.
        EXPECT_EQ(file.GetCheckSumValue(), Reference(kind, data));
        ASSERT_TRUE(file.Close());
      }
      ASSERT_EQ(Slurp(path), data);

      // The same plan is run in the other direction: reading must add up the same bytes as writing
      // did, however they are cut.
      CDataFile file(&connection_, nullptr, 0);
      ASSERT_TRUE(file.Open(path.c_str(), kDataFileRead));
      ASSERT_TRUE(file.SetChecksumKind(kind));
      Bytes back(data.size());
      size_t at = 0;
      for (size_t i = 0; at < back.size(); ++i) {
        const size_t n = std::min(plan[i % plan.size()], back.size() - at);
        ASSERT_TRUE(file.Read(back.data() + at, n));
        at += n;
      }
      EXPECT_EQ(back, data);
      EXPECT_EQ(file.GetCheckSumValue(), Reference(kind, data));
    }
  }
}

TEST_F(DataFileTest, ChecksumCoversOnlyBytesMovedSinceReset) {
  const Bytes data = Pattern(3000, 3);
  const std::string path = PathOf("part.bin");
  Put(path, data);
  CDataFile file(&connection_, nullptr, 0);
  ASSERT_TRUE(file.Open(path.c_str(), kDataFileRead));
  EXPECT_EQ(file.GetChecksumKind(), kCheckSumSum32);
  // These 100 bytes enter the sum and are then dropped by the reset, so they would show in the
  // result if the reset did nothing.
  Bytes head(100);
  ASSERT_TRUE(file.Read(head.data(), head.size()));
  file.ResetChecksum();
  ASSERT_TRUE(file.Seek(1500, kSeekBegin));  // skipped bytes do not count
  Bytes tail(1500);
  ASSERT_TRUE(file.Read(tail.data(), tail.size()));
  EXPECT_EQ(file.GetCheckSumValue(), RefSum32(Bytes(data.begin() + 1500, data.end())));
  // An unknown kind is refused and the kind in use stays as it was.
  EXPECT_FALSE(file.SetChecksumKind(42));
  EXPECT_EQ(file.GetChecksumKind(), kCheckSumSum32);
}

// Works through one file that is written, read and moved about in turn, where the buffer has to
// stay in step with the position and with the latest bytes.
TEST_F(DataFileTest, ReadsSeeEarlierWritesAndSeeksMoveThePosition) {
  const Bytes data = Pattern(3000, 11);
  const std::string path = PathOf("mix.bin");
  CDataFile file(&connection_, nullptr, 0);
  ASSERT_TRUE(file.Open(path.c_str(), kDataFileReadWrite));
  ASSERT_TRUE(file.Write(data.data(), data.size()));
  uint8_t early[4];
  ASSERT_TRUE(file.Seek(990, kSeekBegin));
  ASSERT_TRUE(file.Read(early, sizeof early));  // what was read ahead must not hide later writes
  EXPECT_EQ(0, std::memcmp(early, data.data() + 990, sizeof early));
  ASSERT_TRUE(file.Seek(1000, kSeekBegin));
  ASSERT_TRUE(file.Write("XYZ", 3));
  // The write ended at 1003, so five back is 998. Seek answers whether the new position equals the
  // offset passed in, hence false here although the move was made; callers must look at Tell or
  // the error instead.
  ASSERT_TRUE(file.Seek(-5, kSeekCurrent) == false);  // 998 is not -5: answered false
  EXPECT_EQ(file.Tell(), 998u);
  uint8_t got[7];
  ASSERT_TRUE(file.Read(got, sizeof got));
  // Seven bytes from 998: two old ones, the three written at 1000 to 1002, then two old ones,
  // which leaves the position at 1005.
  const uint8_t want[7] = {data[998], data[999], 'X', 'Y', 'Z', data[1003], data[1004]};
  EXPECT_EQ(0, std::memcmp(got, want, sizeof got));
  EXPECT_EQ(file.Tell(), 1005u);

  // Again false without a failure: the position becomes 3000, not the 0 passed in.
  EXPECT_FALSE(file.Seek(0, kSeekEnd));
  EXPECT_EQ(file.Tell(), 3000u);
  // This one is a real failure: a target before the start records an error and leaves the position
  // alone.
  EXPECT_FALSE(file.Seek(-1, kSeekBegin));
  EXPECT_EQ(connection_.Error().Code(), kOsErrorNegativeSeek);
  EXPECT_EQ(file.Tell(), 3000u);

  // Cutting the file below the current position also brings the position back to the new end.
  ASSERT_TRUE(file.TruncateTo(40));
  EXPECT_EQ(file.Tell(), 40u);
  ASSERT_TRUE(file.Close());
  Bytes expected(data.begin(), data.begin() + 40);
  EXPECT_EQ(Slurp(path), expected);
}

TEST_F(DataFileTest, WordsAreLittleEndian) {
  const std::string path = PathOf("words.bin");
  {
    CDataFile file(&connection_, nullptr, 0);
    ASSERT_TRUE(file.Open(path.c_str(), kDataFileReadWrite));
    ASSERT_TRUE(file.WriteWord(0x1234));
    ASSERT_TRUE(file.WriteDWord(0x89ABCDEFu));
    ASSERT_TRUE(file.WriteByte(0x7F));
    ASSERT_TRUE(file.Close());
  }
  // The low byte comes first in both the word and the double word, and nothing is padded between
  // them: 2 + 4 + 1 bytes.
  EXPECT_EQ(Slurp(path), (Bytes{0x34, 0x12, 0xEF, 0xCD, 0xAB, 0x89, 0x7F}));
  CDataFile file(&connection_, nullptr, 0);
  ASSERT_TRUE(file.Open(path.c_str(), kDataFileRead));
  uint16_t w = 0;
  int32_t l = 0;
  ASSERT_TRUE(file.ReadWord(w));
  ASSERT_TRUE(file.ReadLong(l));
  EXPECT_EQ(w, 0x1234);
  // The top bit is set, so the same four bytes read as a signed value are negative.
  EXPECT_EQ(l, static_cast<int32_t>(0x89ABCDEFu));
  EXPECT_FALSE(file.ReadWord(w));  // one byte left
}

TEST_F(DataFileTest, ReadPastTheEndRecordsTheShortFileCodeWithThePath) {
  struct Case {
    size_t fileSize;
    int64_t at;
    size_t n;
  };
  // Reads that start inside the file and run over its end, one that starts exactly at the end, and
  // one in an empty file. The 3000-byte cases repeat this at larger offsets: at 2000 there are
  // 1000 bytes left of the 1500 asked for.
  const Case cases[] = {{10, 8, 4}, {10, 10, 1}, {0, 0, 1}, {3000, 2000, 1500}, {3000, 2990, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.fileSize << " bytes, read " << c.n << " at " << c.at);
    const std::string path = PathOf("short.bin");
    Put(path, Pattern(c.fileSize, 5));
    CDataFile file(&connection_, nullptr, 0);
    ASSERT_TRUE(file.Open(path.c_str(), kDataFileRead));
    ASSERT_TRUE(file.Seek(c.at, kSeekBegin));
    const uint32_t before = file.GetCheckSumValue();
    Bytes buffer(c.n);
    EXPECT_FALSE(file.Read(buffer.data(), c.n));
    ExpectError(kDataFileShortReadError, path);
    // A short read counts nothing, not even the bytes that were there: in the first case two of
    // the four exist and still stay out of the sum.
    EXPECT_EQ(file.GetCheckSumValue(), before);
  }
}

// ---- opening ----

TEST_F(DataFileTest, SecondOpenOfAnOpenFileIsRefused) {
  const std::string path = PathOf("held.bin");
  const Bytes content = FromText("held content");
  // Every pairing of modes is refused, two readers included: an open file belongs to one stream
  // alone.
  for (uint32_t firstMode : {kDataFileRead, kDataFileReadWrite}) {
    for (uint32_t secondMode : {kDataFileRead, kDataFileReadWrite}) {
      SCOPED_TRACE(::testing::Message() << "modes " << firstMode << " then " << secondMode);
      Put(path, content);
      CDataFile first(&connection_, nullptr, 0);
      ASSERT_TRUE(first.Open(path.c_str(), firstMode));
      // The second stream reports to its own connection, so its error cannot be confused with the
      // state of the first.
      CConnection other(0);
      CDataFile second(&other, nullptr, 0);
      // Asked twice, because a refused open must neither release the first stream's hold nor
      // change the answer to the next attempt.
      for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_FALSE(second.Open(path.c_str(), secondMode));
        EXPECT_EQ(other.Error().Code(), kOsErrorSharingViolation);
        EXPECT_STREQ(other.Error().Context(), path.c_str());
      }
      ASSERT_TRUE(first.Close());
      // The very stream that was refused can open the file once the first is closed.
      EXPECT_TRUE(second.Open(path.c_str(), secondMode));
      EXPECT_TRUE(second.Close());
      EXPECT_EQ(Slurp(path), content);
      EXPECT_EQ(Entries(), std::vector<std::string>{"held.bin"});
    }
  }
}

TEST_F(DataFileTest, OpenRunsInitNewFileOrCheckHeaderAndReportsFailures) {
  const std::string path = PathOf("hooks.bin");
  // A recognisable error is planted so that the checks below can tell an error left alone from one
  // that was cleared.
  connection_.Error().Set(0x12345, 0, "before");
  {
    ProbeFile file(&connection_);
    EXPECT_FALSE(file.Open("", kDataFileReadWrite));
    EXPECT_FALSE(file.Open(nullptr, kDataFileReadWrite));
    ExpectError(0x12345, "before");  // untouched

    ASSERT_TRUE(file.Open(path.c_str(), kDataFileReadWrite));
    // An open that succeeds clears the earlier error.
    ExpectError(0, "");
    // A file that does not exist yet gets its header from InitNewFile; there is nothing for
    // CheckHeader to look at.
    EXPECT_EQ(file.initCalls, 1);
    EXPECT_EQ(file.checkCalls, 0);
    ASSERT_TRUE(file.Write("data", 4));
    ASSERT_TRUE(file.Close());
  }
  {
    ProbeFile file(&connection_);
    ASSERT_TRUE(file.Open(path.c_str(), kDataFileRead));
    EXPECT_EQ(file.initCalls, 0);
    // For an existing file it is the other way round: its header is checked and never initialised
    // again.
    EXPECT_EQ(file.checkCalls, 1);
    EXPECT_FALSE(file.Write("x", 1));
    EXPECT_EQ(connection_.Error().Code(), kOsErrorAccessDenied);
    // Truncating changes the file just as writing does, so read mode refuses it as well.
    EXPECT_FALSE(file.TruncateTo(0));
  }
  {
    ProbeFile file(&connection_);
    file.headerOk = false;
    EXPECT_FALSE(file.Open(path.c_str(), kDataFileRead));
    // A refused header makes Open answer false but leaves the stream open, so a false answer alone
    // does not mean that the file has been let go.
    EXPECT_TRUE(file.IsOpen());
  }
  {
    ProbeFile file(&connection_);
    const std::string missing = PathOf("missing.bin");
    // Read mode does not create a file that is missing.
    EXPECT_FALSE(file.Open(missing.c_str(), kDataFileRead));
    ExpectError(kOsErrorFileNotFound, missing);
  }
  // None of the refused operations has touched the content written in the first block.
  EXPECT_EQ(Slurp(path), FromText("data"));
}

// ---- atomic saves ----

TEST_F(DataFileTest, NewFileAppearsOnlyWhenClosed) {
  const std::string path = PathOf("new.bin");
  const Bytes data = Pattern(5000, 1);
  {
    CDataFile file(&connection_, nullptr, 0);
    ASSERT_TRUE(file.Open(path.c_str(), kDataFileReadWrite));
    ASSERT_TRUE(file.Write(data.data(), data.size()));
    EXPECT_FALSE(fs::exists(path));  // nothing half-written is ever visible
  }  // destroyed without Close: the save did not happen
  // The working copy is gone too, not just the final name.
  EXPECT_TRUE(Entries().empty());

  CDataFile file(&connection_, nullptr, 0);
  ASSERT_TRUE(file.Open(path.c_str(), kDataFileReadWrite));
  ASSERT_TRUE(file.Write(data.data(), data.size()));
  ASSERT_TRUE(file.Close());
  EXPECT_EQ(Slurp(path), data);
  EXPECT_EQ(Entries(), std::vector<std::string>{"new.bin"});
}

// Edits the same file twice: first without Close, where the old content must survive whole, then
// with Close, where all the edits must arrive together.
TEST_F(DataFileTest, ChangesToAnExistingFileLandWhole) {
  const std::string path = PathOf("old.bin");
  const Bytes old = Pattern(2500, 9);
  Put(path, old);
  {
    CDataFile file(&connection_, nullptr, 0);
    ASSERT_TRUE(file.Open(path.c_str(), kDataFileReadWrite));
    Bytes start(10);
    ASSERT_TRUE(file.Read(start.data(), start.size()));  // the old content is there to edit
    EXPECT_EQ(start, Bytes(old.begin(), old.begin() + 10));
    // Follows the ten bytes just read, so it lands at offset 10, as the second round does by
    // seeking.
    ASSERT_TRUE(file.Write("new", 3));
    ASSERT_TRUE(file.TruncateTo(100));
  }
  EXPECT_EQ(Slurp(path), old);
  EXPECT_EQ(Entries(), std::vector<std::string>{"old.bin"});

  CDataFile file(&connection_, nullptr, 0);
  ASSERT_TRUE(file.Open(path.c_str(), kDataFileReadWrite));
  ASSERT_TRUE(file.Seek(10, kSeekBegin));
  ASSERT_TRUE(file.Write("new", 3));
  ASSERT_TRUE(file.TruncateTo(100));
  ASSERT_TRUE(file.Close());
  // The first 100 old bytes with bytes 10 to 12 replaced: the write and the cut both count, and
  // bytes past 100 are gone.
  Bytes expected(old.begin(), old.begin() + 100);
  std::memcpy(expected.data() + 10, "new", 3);
  EXPECT_EQ(Slurp(path), expected);
  EXPECT_EQ(Entries(), std::vector<std::string>{"old.bin"});
}

TEST_F(DataFileTest, SaveThroughALinkReplacesTheTargetAndKeepsTheLink) {
  const std::string target = PathOf("target.bin");
  const std::string link = PathOf("link.bin");
  Put(target, FromText("old"));
  // A relative target is resolved from the link's own folder, which is the test folder here.
  fs::create_symlink("target.bin", link);
  CDataFile file(&connection_, nullptr, 0);
  ASSERT_TRUE(file.Open(link.c_str(), kDataFileReadWrite));
  // Four bytes cover all three old ones, so no old tail is left to account for.
  ASSERT_TRUE(file.Write("new!", 4));
  ASSERT_TRUE(file.Close());
  // Renaming a working copy onto the link's own name would have turned the link into a plain file
  // and left the target old.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Slurp(target), FromText("new!"));
  EXPECT_EQ(Entries(), (std::vector<std::string>{"link.bin", "target.bin"}));
}

TEST_F(DataFileTest, FailedWriteLeavesTheOldFileAsItWas) {
  const std::string path = PathOf("keep.bin");
  const Bytes old = FromText("old content");
  Put(path, old);
  // The write fails half-way: a file-size limit, in a child process.
  const pid_t pid = ::fork();
  if (pid == 0) {
    // By default this signal ends the process; when it is ignored, the write returns an error that
    // the stream can report.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit lim{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &lim);
    CConnection connection(0);
    CDataFile file(&connection, nullptr, 0);
    // One bit for each expectation, since the child's test failures would not reach the parent: 1
    // for the refused Write, 2 for the error code, 4 for the refused Close. If Open fails the
    // result stays 0.
    int result = 0;
    if (file.Open(path.c_str(), kDataFileReadWrite)) {
      const Bytes big(100000, 'n');
      if (!file.Write(big.data(), big.size())) result |= 1;
      if (connection.Error().Code() == kOsErrorFileTooLarge) result |= 2;
      if (!file.Close()) result |= 4;
    }
    ::_exit(result);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  // 7 is 1 + 2 + 4: all three held. Close has to fail after a failed Write, or the cut content
  // would replace the old file.
  EXPECT_EQ(WEXITSTATUS(status), 7);
  EXPECT_EQ(Slurp(path), old);
  // The child leaves through _exit, which runs no destructors, so a working copy still waiting for
  // one to remove it would be listed here.
  EXPECT_EQ(Entries(), std::vector<std::string>{"keep.bin"});
}

// ---- fixed-width texts ----

TEST_F(DataFileTest, WriteTextFillsItsField) {
  const std::string forty = "0123456789012345678901234567890123456789";
  struct Case {
    const char* text;
    // A field width in bytes, or -1 for a text of its own length followed by a NUL.
    int32_t width;
    bool result;
    Bytes expected;
  };
  // Width 0 writes nothing. A positive width is always filled exactly: "abc" in 6 is padded with
  // three NULs, "abcdef" in 4 is cut to "abcd" and has no NUL. A null text counts as an empty one,
  // and -2 is refused without writing.
  const Case cases[] = {
      {"abc", 0, true, {}},
      {"abc", -1, true, {'a', 'b', 'c', 0}},
      {nullptr, -1, true, {0}},
      {"abc", 6, true, {'a', 'b', 'c', 0, 0, 0}},
      {"abcdef", 4, true, {'a', 'b', 'c', 'd'}},
      {nullptr, 32, true, Bytes(32, 0)},
      {forty.c_str(), 32, true, Bytes(forty.begin(), forty.begin() + 32)},
      {"abc", -2, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.text ? c.text : "(null)") << " in " << c.width);
    const std::string path = PathOf("text.bin");
    fs::remove(path);
    CDataFile file(&connection_, nullptr, 0);
    ASSERT_TRUE(file.Open(path.c_str(), kDataFileReadWrite));
    EXPECT_EQ(file.WriteText(c.text, c.width), c.result);
    // The padding is part of the sum, as it is part of the file.
    EXPECT_EQ(file.GetCheckSumValue(), RefSum32(c.expected));
    ASSERT_TRUE(file.Close());
    EXPECT_EQ(Slurp(path), c.expected);
  }
}

// Lays out fields of different kinds one after another, then reads them back with sizes that must
// use up each field exactly; a read that took too few or too many bytes would spoil the ones after
// it.
TEST_F(DataFileTest, ReadTextStopsAtTheFirstNulOrTheFieldsLastByte) {
  const std::string forty = "0123456789012345678901234567890123456789";
  const std::string path = PathOf("fields.bin");
  {
    CDataFile file(&connection_, nullptr, 0);
    ASSERT_TRUE(file.Open(path.c_str(), kDataFileReadWrite));
    ASSERT_TRUE(file.WriteText(forty.c_str(), 32));  // no NUL in the field
    ASSERT_TRUE(file.WriteText("Z", 1));
    // The count is given, so the NUL in the middle and the letters behind it are written too.
    ASSERT_TRUE(file.Write("abc\0def", 7));
    ASSERT_TRUE(file.WriteText(std::string(300, 'w').c_str(), 600));
    ASSERT_TRUE(file.WriteText("skip", 8));
    ASSERT_TRUE(file.WriteText("end", -1));
    ASSERT_TRUE(file.Close());
  }
  CDataFile file(&connection_, nullptr, 0);
  ASSERT_TRUE(file.Open(path.c_str(), kDataFileRead));
  char text[700];
  // Takes 33 bytes, the 32 digits and the Z. The last byte gives way to the terminating NUL, so
  // the Z is used up but not returned.
  ASSERT_TRUE(file.ReadText(text, 33));
  EXPECT_EQ(std::string(text), forty.substr(0, 32));
  // The text ends at the NUL, yet all seven bytes are consumed; otherwise "def" would turn up in
  // the next field.
  ASSERT_TRUE(file.ReadText(text, 7));
  EXPECT_STREQ(text, "abc");
  ASSERT_TRUE(file.ReadText(text, 600));
  EXPECT_EQ(std::string(text), std::string(300, 'w'));
  ASSERT_TRUE(file.ReadText(nullptr, 8));  // skips the field
  // Even a size of 0 writes the terminating NUL, so the buffer needs room for one byte.
  ASSERT_TRUE(file.ReadText(text, 0));
  EXPECT_STREQ(text, "");
  // A refused size moves nothing: the next read still finds "end".
  EXPECT_FALSE(file.ReadText(text, 0xFFFFFFFFu));
  ASSERT_TRUE(file.ReadText(text, 4));
  EXPECT_STREQ(text, "end");
  // The four bytes of "end" and its NUL were the last in the file.
  EXPECT_FALSE(file.ReadText(text, 4));
  EXPECT_EQ(connection_.Error().Code(), kDataFileShortReadError);
}

// ---- stored dates ----

Bytes StoredDate(std::initializer_list<uint16_t> fields) {
  // Builds the stored form by hand, low byte first: 2024 is 0x07E8 and becomes 0xE8, 0x07.
  Bytes raw;
  for (uint16_t f : fields) {
    raw.push_back(static_cast<uint8_t>(f));
    raw.push_back(static_cast<uint8_t>(f >> 8));
  }
  return raw;
}

TEST_F(DataFileTest, StoredDatesRoundTripAndBadOnesAreRefused) {
  // The third value is the day of the week, the fourth the day. The list has a leap day, two years
  // far apart and the all-zero date, which is accepted although a month of 0 is refused in any
  // other date below.
  const plat::SYSTEMTIME dates[] = {
      {2024, 2, 4, 29, 23, 59, 59, 999},
      {1601, 1, 1, 1, 0, 0, 0, 0},
      {2100, 12, 6, 31, 12, 30, 15, 500},
      {0, 0, 0, 0, 0, 0, 0, 0},  // a date never set
  };
  const std::string path = PathOf("dates.bin");
  {
    CDataFile file(&connection_, nullptr, 0);
    ASSERT_TRUE(file.Open(path.c_str(), kDataFileReadWrite));
    for (const auto& d : dates) ASSERT_TRUE(WriteSystemTime(d, file));
    ASSERT_TRUE(file.Close());
  }
  const Bytes raw = Slurp(path);
  // Seven words of two bytes for each date, the day of the week being left out.
  ASSERT_EQ(raw.size(), 14u * std::size(dates));
  EXPECT_EQ(Bytes(raw.begin(), raw.begin() + 14),
            StoredDate({2024, 2, 29, 23, 59, 59, 999}));  // no day of week
  {
    CDataFile file(&connection_, nullptr, 0);
    ASSERT_TRUE(file.Open(path.c_str(), kDataFileRead));
    for (const auto& d : dates) {
      // Filled with ones first, so a field that the read forgets to set would show.
      plat::SYSTEMTIME back{1, 1, 3, 1, 1, 1, 1, 1};
      ASSERT_TRUE(ReadSystemTime(back, file));
      plat::SYSTEMTIME want = d;
      // It is not stored and comes back as 0, even where the date went in with another value.
      want.wDayOfWeek = 0;
      EXPECT_EQ(back, want);
    }
  }

  // Each entry breaks one field, by one step where that is possible: month 13 or 0, 29 February
  // outside a leap year, 31 April, hour 24, minute or second 60, 1000 milliseconds, day 0.
  const Bytes bad[] = {
      StoredDate({2024, 13, 1, 0, 0, 0, 0}),  StoredDate({2024, 0, 1, 0, 0, 0, 0}),
      StoredDate({2023, 2, 29, 0, 0, 0, 0}),  StoredDate({2024, 4, 31, 0, 0, 0, 0}),
      StoredDate({2024, 1, 1, 24, 0, 0, 0}),  StoredDate({2024, 1, 1, 0, 60, 0, 0}),
      StoredDate({2024, 1, 1, 0, 0, 60, 0}),  StoredDate({2024, 1, 1, 0, 0, 0, 1000}),
      StoredDate({2024, 1, 0, 0, 0, 0, 0}),
  };
  for (const Bytes& b : bad) {
    SCOPED_TRACE(::testing::Message() << "month " << int{b[2]} << " day " << int{b[4]});
    const std::string badPath = PathOf("bad.bin");
    Put(badPath, b);
    CDataFile file(&connection_, nullptr, 0);
    ASSERT_TRUE(file.Open(badPath.c_str(), kDataFileRead));
    const plat::SYSTEMTIME keep{1999, 9, 3, 9, 9, 9, 9, 9};
    plat::SYSTEMTIME out = keep;
    EXPECT_FALSE(ReadSystemTime(out, file));
    ExpectError(kDataFileBadDateError, badPath);
    // A refused date leaves the caller's value untouched.
    EXPECT_EQ(out, keep);
  }

  const std::string cut = PathOf("cut.bin");
  // Ten of the 14 bytes hold the year to the minute. This must be reported as a short file, not as
  // a bad date.
  Put(cut, Bytes(raw.begin(), raw.begin() + 10));
  CDataFile file(&connection_, nullptr, 0);
  ASSERT_TRUE(file.Open(cut.c_str(), kDataFileRead));
  plat::SYSTEMTIME out{};
  EXPECT_FALSE(ReadSystemTime(out, file));
  ExpectError(kDataFileShortReadError, cut);
}

// ---- fields and base operations ----

TEST_F(DataFileTest, ConstructionCopiesSettingsAndTakesTheComputersBias) {
  struct Case {
    uint32_t size;
    uint16_t language;
    size_t copied;
    uint16_t reportLanguage;
  };
  // The size in the record limits the copy, and 148 limits the size. A record of 100 bytes ends
  // before its language at offset 146, so the language stays 0; one of 500 is cut to 148.
  // Languages 24 and 0x0407 are not taken over as report languages and give 0.
  const Case cases[] = {
      {100, 7, 100, 0}, {148, 7, 148, 7}, {500, 9, 148, 9}, {148, 24, 148, 0},
      {148, 0x0407, 148, 0}, {0, 7, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "size " << c.size << " language " << c.language);
    // Longer than the largest size claimed in the cases, 500, so the constructor may trust that
    // size without leaving the array.
    uint8_t record[600];
    // Neighbouring bytes differ, so a copy that is shifted by some bytes would be noticed.
    for (size_t i = 0; i < sizeof record; ++i) record[i] = static_cast<uint8_t>(i * 7 + 1);
    std::memcpy(record, &c.size, 4);
    std::memcpy(record + 146, &c.language, 2);
    const auto* settings = reinterpret_cast<const FILE_SAVE_INFO*>(record);
    CDataFile file(&connection_, settings, 0);
    const auto* copy = reinterpret_cast<const uint8_t*>(&file.SaveInfo());
    // The copy carries its own full size, whatever the caller's record said.
    EXPECT_EQ(file.SaveInfo().size, 148u);
    // Starts behind the size field, which was checked above; bytes past the copied part must be
    // zero.
    for (size_t i = 4; i < 148; ++i) {
      ASSERT_EQ(copy[i], i < c.copied ? record[i] : 0) << "byte " << i;
    }
    EXPECT_EQ(file.ReportLanguage(), c.reportLanguage);
  }
  CDataFile plain(&connection_, nullptr, 0);
  EXPECT_EQ(plain.SaveInfo().size, 148u);
  EXPECT_EQ(plain.TimeZoneBias(), -60);
  EXPECT_EQ(plain.ColumnOptions(), 0xFFFF);
  EXPECT_EQ(plain.FormatRevision(), 0u);
  EXPECT_EQ(plain.SectionVersion(), 0u);
  // The options are the complement of the number passed in: 13 is 0x000D, which leaves 0xFFF2, and
  // 0 leaves 0xFFFF.
  EXPECT_EQ(CDataFile(&connection_, nullptr, 13).ColumnOptions(), 0xFFF2);
}

TEST_F(DataFileTest, BaseOperationsAnswerAsAFileWithoutFormat) {
  const std::string path = PathOf("base.bin");
  Put(path, FromText("x"));
  // A probe is used because the end of the test switches its append answer and its type code.
  ProbeFile file(&connection_);
  ASSERT_TRUE(file.Open(path.c_str(), kDataFileRead));

  EXPECT_TRUE(file.Authorize("pw", 3));
  EXPECT_FALSE(file.AddItem("a", "b"));
  // Set to 9 so that the zeros below prove that a refused GetItems still clears its results.
  uint32_t count = 9, size = 9;
  EXPECT_FALSE(file.GetItems(nullptr, &count, &size));
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(size, 0u);

  EXPECT_FALSE(file.DeleteLogCycles(1));
  ExpectError(VMAPI_ERR_UNSUPPORTED, "");
  // Cleared between the calls, so each check sees the error of its own operation and not the one
  // before.
  connection_.Error().Set(0, 0, nullptr);
  // Never dereferenced; it just has to be non-null to show that LoadDevice clears it when
  // refusing.
  CDevice* device = reinterpret_cast<CDevice*>(&count);  // any non-null value
  EXPECT_FALSE(file.LoadDevice(&device, 0));
  EXPECT_EQ(device, nullptr);
  ExpectError(VMAPI_ERR_UNSUPPORTED, "");
  connection_.Error().Set(0, 0, nullptr);
  EXPECT_FALSE(file.SaveDevice(nullptr, NoRecords()));
  ExpectError(VMAPI_ERR_UNSUPPORTED, "");
  EXPECT_FALSE(file.SetPassword("pw", 1));
  ExpectError(VMAPI_ERR_FILE_NO_PASSWORD, path);

  DATAFILE_ATTRIBUTES attributes{16, 0xFFFF, 7, 7, 7};
  EXPECT_TRUE(file.GetAttributes(&attributes));
  // Of the flags passed in, the bits in 0x1F0 are kept and the others cleared; bit 0 stays off as
  // long as the file cannot be appended to.
  EXPECT_EQ(attributes.passwordFlags, 0x1F0);
  EXPECT_EQ(attributes.passwordLength, 0);
  EXPECT_EQ(attributes.fileType, 0u);
  EXPECT_EQ(attributes.logCycles, 1u);
  file.canAppend = true;
  file.typeCode = 0x200001;
  attributes.passwordFlags = 0x0006;
  EXPECT_TRUE(file.GetAttributes(&attributes));
  // 0x0006 has no bit within 0x1F0, so nothing of it remains, and the 1 comes from CanAppend now
  // answering true.
  EXPECT_EQ(attributes.passwordFlags, 0x0001);
  EXPECT_EQ(attributes.fileType, 0x200001u);
}

TEST_F(DataFileTest, ReportTextsComeInTheFilesLanguage) {
  FILE_SAVE_INFO german{};
  german.size = FILE_SAVE_INFO_SIZE;
  german.language = kReportLanguageGerman;
  CDataFile file(&connection_, &german, 0);
  char text[64];
  // The result is the length of the text without its NUL, and 7 is the number for German.
  EXPECT_EQ(file.CopyReportText(54, text, sizeof text), std::strlen(GetReportText(54, 7)));
  EXPECT_STREQ(text, GetReportText(54, 7));

  // The default language is shared by the whole process, so it is saved here and put back for the
  // tests that follow.
  const uint32_t saved = GetDefaultReportLanguage();
  SetDefaultReportLanguage(kReportLanguageFrench);
  // Without settings the file has no language of its own and falls back on the default.
  CDataFile plain(&connection_, nullptr, 0);
  plain.CopyReportText(54, text, sizeof text);
  SetDefaultReportLanguage(saved);
  EXPECT_STREQ(text, GetReportText(54, kReportLanguageFrench));
}

// ---- range lines ----

TEST_F(DataFileTest, RangeLinesShowNameLimitsAndUnit) {
  CLinearChannel channel(&connection_);
  const uint16_t nameId = 2;  // "Air Temp"
  ASSERT_TRUE(channel.SetProperty(kPropNameTextId, &nameId));
  // The unit shown when the record brings none of its own.
  channel.SetUnitText("mV");
  CDataFile file(&connection_, nullptr, 0);

  struct Case {
    uint16_t kindSelected;
    int16_t decimals;
    double low, high;     // the active range; the specification range is each + 1
    const char* ownUnit;  // up to 8 bytes, no NUL needed
    // Given to the active line alone; the specification line always gets the whole 160-byte
    // buffer.
    size_t size;
    const char* active;
    const char* spec;     // with room for the whole line
  };
  // The last two cases cut the line: 13 bytes hold the twelve characters of "Air Temp -20" and a
  // NUL, and 1 byte holds just the NUL.
  const Case cases[] = {
      {0x0002, 1, -20.0, 60.0, "", 128, "Air Temp -20.0 to 60.0 mV", "Air Temp -19.0 to 61.0 mV"},
      {0x0002, 0, -20.0, 60.0, "", 128, "Air Temp -20 to 60 mV", "Air Temp -19 to 61 mV"},
      {0x0002, 3, -20.0, 60.0, "V", 128, "Air Temp -20.000 to 60.000 V",
       "Air Temp -19.000 to 61.000 V"},
      {0x0002, 1, -20.0, 60.0, "ABCDEFGH", 128, "Air Temp -20.0 to 60.0 ABCDEFGH",
       "Air Temp -19.0 to 61.0 ABCDEFGH"},
      {0x0000, 1, 1.5, 2.5, "", 128, "Air Temp 1.5 to 2.5 mV", "Air Temp 2.5 to 3.5 mV"},
      // Decimals from a record are held to 0..6.
      {0x0002, -3, -20.0, 60.0, "", 128, "Air Temp -20 to 60 mV", "Air Temp -19 to 61 mV"},
      {0x0002, 32767, -20.0, 60.0, "", 128, "Air Temp -20.000000 to 60.000000 mV",
       "Air Temp -19.000000 to 61.000000 mV"},
      {0x0002, 1, -20.0, 60.0, "", 13, "Air Temp -20", "Air Temp -19.0 to 61.0 mV"},
      {0x0002, 1, -20.0, 60.0, "", 1, "", "Air Temp -19.0 to 61.0 mV"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.active);
    // The record starts out all zeros, so fields a case does not set, and the rest of a short
    // unit, are zero.
    auto record = std::make_unique<CHANNEL_RECORD>();
    record->size = CHANNEL_RECORD_SIZE;
    record->kindSelected = c.kindSelected;
    // The record's field is unsigned, so -3 is stored as 0xFFFD and has to be read back as signed
    // to be held at 0.
    record->decimals = static_cast<uint16_t>(c.decimals);
    // The selected kind decides which block the range comes from: 0x0002 uses the second block, 0
    // the first. The other block stays zero, so a wrong choice would show zeros in the line.
    const size_t block = c.kindSelected == 0x0002 ? 1 : 0;
    record->blocks[block].rangeDLow = c.low;
    record->blocks[block].rangeDHigh = c.high;
    // One higher than the active range, so a line built from the wrong pair of fields cannot
    // match.
    record->blocks[block].lowLimit = c.low + 1;
    record->blocks[block].highLimit = c.high + 1;
    // Copied without a NUL: a unit of eight characters fills the field, and reading it has to stop
    // at the field's end.
    std::memcpy(record->textC, c.ownUnit, std::strlen(c.ownUnit));
    std::memset(record->calibration, 'Q', sizeof record->calibration);  // not part of the unit

    char text[160];
    // Filled with x so that the byte just past the given size can show that nothing was written
    // there.
    std::memset(text, 'x', sizeof text);
    // Returns the length of what fitted, not of the whole line: 12 for the buffer of 13.
    EXPECT_EQ(file.FormatActiveRange(text, c.size, &channel, record.get()), std::strlen(c.active));
    EXPECT_STREQ(text, c.active);
    EXPECT_EQ(text[c.size], 'x');
    char spec[160];
    file.FormatSpecRange(spec, sizeof spec, &channel, record.get());
    EXPECT_STREQ(spec, c.spec);
  }

  // The largest doubles with the most decimals still fit the line's bounds.
  auto record = std::make_unique<CHANNEL_RECORD>();
  // The kind is left at zero, so the first block is used, and the decimals are held to six.
  record->decimals = 0x7FFF;
  record->blocks[0].rangeDLow = -1.7e308;
  record->blocks[0].rangeDHigh = 1.7e308;
  char text[64];
  // Such a number has 309 digits before its point, so the line is cut to 63 characters and a NUL.
  EXPECT_EQ(file.FormatActiveRange(text, sizeof text, &channel, record.get()), sizeof text - 1);
  // The double nearest to 1.7e308 lies slightly below it, so its digits begin with 16999999 and
  // not 17.
  EXPECT_EQ(std::string(text).rfind("Air Temp -16999999", 0), 0u) << text;
}

}  // namespace
