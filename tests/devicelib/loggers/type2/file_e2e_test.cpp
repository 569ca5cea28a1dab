// Type-2 loggers downloaded through the C API, saved as a compact data file and loaded back
// into a handle without a port.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/devicelib/loggers/type2/type2_test_support.h"
#include "tests/support/byte_text.h"
#include "vmapi_files.h"

namespace {

namespace fs = std::filesystem;
using namespace type2test;
using testsupport::HexOf;

// Everything the tests compare, read the same way from the logger and from the file.
struct View {
  GENERAL_INFO general{};
  LOGGING_INFO logging{};
  READINGS_INFO readings{};
  // Parentheses are not allowed in a member initialiser, so the size is given through a
  // constructed vector: one record per channel.
  std::vector<CHANNEL_RECORD> channels = std::vector<CHANNEL_RECORD>(2);
  std::vector<READING_ENTRY> timed[2];
};

// The ASSERT macros need a void function, and a failure leaves only this one; callers must test
// HasFatalFailure() before they use v.
void ReadView(DEVICE_HANDLE* h, View& v) {
  // A lambda, so the error code is fetched only when an assertion has failed, after the call it
  // belongs to.
  auto error = [h] { return testing::Message() << std::hex << Velmora_GetLastError(h); };
  v.general.size = GENERAL_INFO_SIZE;
  v.logging.size = LOGGING_INFO_SIZE;
  v.readings.size = READINGS_INFO_SIZE;
  for (CHANNEL_RECORD& c : v.channels) c.size = CHANNEL_RECORD_SIZE;
  ASSERT_EQ(Velmora_GetInfo(h, &v.general, &v.logging, &v.readings, 2, v.channels.data(), nullptr,
                            nullptr, 0),
            1)
      << error();
  for (uint32_t c = 0; c < 2; ++c) {
    const uint32_t n = v.readings.readingCount;
    // The request is given a pointer but no room, so the buffer is sized from the count just read.
    // The extra entry keeps data() pointing at real storage when n is 0.
    v.timed[c].assign(n + 1, READING_ENTRY{});
    READINGS_REQUEST_KIND2 r{};
    r.size = sizeof r;
    r.entries = v.timed[c].data();
    ASSERT_EQ(Velmora_GetReadingsEx(h, 2, &r, c, 0, 0xFFFFFFFFu, 0), 1) << error();
    ASSERT_EQ(r.count, n);
    // Drops the spare entry, so that the sizes of two views can be compared.
    v.timed[c].resize(n);
  }
}

class Type2File : public Type2Fixture {
 protected:
  void SetUp() override {
    Type2Fixture::SetUp();
    // mkdtemp writes the final name over the X's, so this must be a writable array.
    char folder[] = "/tmp/velmora-t2file-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    dir_ = folder;
  }
  void TearDown() override {
    if (loaded_ != nullptr) Velmora_CloseDevice(loaded_);
    Type2Fixture::TearDown();
    // With an error_code, a folder that cannot be removed does not throw out of the teardown.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // A logger of this variant with two linear channels and `n` samples, opened.
  void Prepare(Type2Logger::Variant v, size_t n) {
    sim_.Reset(v);
    const bool three = v.fMajor >= 3;
    Channel a = Linear("Flow", "l/m");
    Channel b = Linear("Level", "cm", 19);
    a.resolution = b.resolution = three ? 10 : 8;
    sim_.SetChannels({a, b});
    if (three) sim_.SetResolution(10);
    // Must be set before the loop below, because Code() wraps at this width.
    bits_ = three ? 10 : 8;
    std::vector<std::vector<uint32_t>> s(n);
    for (size_t i = 0; i < n; ++i) s[i] = {Code(i, 0), Code(i, 1)};
    sim_.LogSamples(s);
    sim_.SetRecord(11, ClockBytes(2024, 2, 29, 23, 45, 0));
    Open();
    Confirm();
  }
  // The code logged for sample i of channel c. With 8 bits, sample 0 gives 7 and 307 % 256 = 51;
  // with 10 bits, 7 and 307. As 13 is odd, a channel's codes repeat only after 2^bits_ samples.
  uint32_t Code(size_t i, unsigned c) const {
    return static_cast<uint32_t>((i * 13 + c * 300 + 7) % (1u << bits_));
  }
  std::string Save(const char* name, uint32_t type, FILE_SAVE_INFO settings = {}) {
    settings.size = FILE_SAVE_INFO_SIZE;
    settings.fileType = type;
    const std::string path = (fs::path(dir_) / name).string();
    // EXPECT, since ASSERT cannot be used in a function that returns a value; the path is returned
    // even if saving failed.
    EXPECT_EQ(Velmora_SaveFileEx(handle_, path.c_str(), nullptr, &settings), 1)
        << std::hex << Error();
    return path;
  }

  std::string dir_;
  unsigned bits_ = 8;
  // Owned by the fixture, so that TearDown closes it even when a test returns early.
  DEVICE_HANDLE* loaded_ = nullptr;
};

TEST_F(Type2File, SavedAndLoadedBackEveryRecordAndReadingIsTheSame) {
  for (const Type2Logger::Variant v : {Type2Logger::kF204L252, Type2Logger::kF206L300,
                                       Type2Logger::kF302L301}) {
    SCOPED_TRACE(int{v.fMajor} * 100 + v.fMinor);
    if (v.fMinor == 4) continue;  // analog inputs of the old layout are thermistors only
    Prepare(v, 700);
    View live;
    ReadView(handle_, live);
    if (HasFatalFailure()) return;
    ASSERT_EQ(live.readings.readingCount, 700u);
    // Ties the download to the logged codes, so two equally wrong views cannot pass. Sample 37 of
    // channel 1 is 481 + 307 = 788 with 10 bits.
    for (size_t i = 0; i < 700; i += 37) {
      ASSERT_NEAR(V(live.timed[1][i].value), LinearValue(Code(i, 1), bits_), 1e-9);
    }
    const std::string path = Save("trip.lcf", VMAPI_FILE_COMPACT);
    // Read again after the save; the file is compared with this view, not with live.
    View reference;
    ReadView(handle_, reference);
    if (HasFatalFailure()) return;

    // Closes the previous round's handle before the pointer is overwritten.
    if (loaded_ != nullptr) Velmora_CloseDevice(loaded_);
    loaded_ = Velmora_CreateDevice();
    ASSERT_NE(loaded_, nullptr);
    ASSERT_EQ(Velmora_LoadFile(loaded_, path.c_str(), nullptr, 0), 1)
        << std::hex << Velmora_GetLastError(loaded_);
    View back;
    ReadView(loaded_, back);
    if (HasFatalFailure()) return;
    // The general block is compared by chosen fields, unlike the logging block, so its clock plays
    // no part.
    EXPECT_STREQ(back.general.description, reference.general.description);
    EXPECT_STREQ(back.general.serial, reference.general.serial);
    EXPECT_EQ(back.general.channelCount, reference.general.channelCount);
    EXPECT_EQ(HexOf(back.logging), HexOf(reference.logging));
    EXPECT_EQ(back.readings.readingCount, reference.readings.readingCount);
    EXPECT_EQ(Seconds(back.readings.firstReadingTime), Seconds(reference.readings.firstReadingTime));
    for (int c = 0; c < 2; ++c) {
      EXPECT_EQ(HexOf(back.channels[c]), HexOf(reference.channels[c])) << "channel " << c;
      // Fatal, because the loop indexes both vectors by the size of one.
      ASSERT_EQ(back.timed[c].size(), reference.timed[c].size());
      for (size_t i = 0; i < back.timed[c].size(); ++i) {
        // Exact equality, without the tolerance used against the computed values above.
        ASSERT_EQ(V(back.timed[c][i].value), V(reference.timed[c][i].value)) << i;
        ASSERT_EQ(Seconds(back.timed[c][i].time), Seconds(reference.timed[c][i].time)) << i;
      }
    }
  }
}

}  // namespace
