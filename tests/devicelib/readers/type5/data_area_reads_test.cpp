// How much of a reader's data area the program's calls read, against the simulated
// reader's own log of its data-area reads: the search's walk through the stored loggers
// (each opened from what the reader's handle read), and a download that opens each of
// them again, the first from the reader itself and the others from that reading, ask for
// every piece of the area once. What the download opens is what a fresh handle opens from
// the reader itself, also after the reader collected, replaced, lost or added loggers
// since the search.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/devicelib/readers/type5/reader_test_support.h"
#include "tests/devicelib/support/device_records.h"
#include "tests/support/byte_text.h"
#include "vmapi.h"

namespace {

using namespace readertest;
using simdev::Direction;
using simdev::LoggedFrame;
using testsupport::Bytes;
using testsupport::HexOf;

constexpr unsigned kReaderCom = 63;
constexpr uint16_t kReaderLevels = 0x1107;
constexpr uint32_t kFromReader = VMAPI_READ_FROM_DEVICE;

struct Closer {
  void operator()(DEVICE_HANDLE* h) const { Velmora_CloseDevice(h); }
};
using Handle = std::unique_ptr<DEVICE_HANDLE, Closer>;

// A stored logger: its record and what the program reads of it.
struct Stored {
  Bytes record;
  uint32_t productType;
  uint16_t channels;
  uint32_t extendedSize;
};

// A type-14 logger that logged `readings` codes from `first`; `serial` is the last byte
// of its serial number. 200 readings make a record of 282 bytes.
Stored Type14(size_t readings, uint8_t first, uint8_t serial) {
  return {Type13Record(1, Type13Codes(readings, first), serial), 14, 1, 34};
}

// A type-1 logger of firmware 1.1 as a type-5 reader keeps it.
Stored Type1(size_t readings, uint8_t first) {
  simdev::A5Logger sim(0, simdev::A5Type1Layout(1, 1));
  sim.SetMemory(Type1SmallMemory(sim, readings, first));
  return {simdev::A5LoggerRecord(1, sim, Type1SmallShape()), 1, 1, 36};
}

std::vector<Stored> Type14s(size_t n) {
  std::vector<Stored> out;
  for (size_t i = 0; i < n; ++i) out.push_back(Type14(200, static_cast<uint8_t>(20 + 3 * i), static_cast<uint8_t>(0x10 + i)));
  return out;
}

// What is read of the logger at position p: past the last one the reader holds (the reader
// lost loggers since the search), the last one's shape serves the read that then fails.
const Stored& ShapeAt(const std::vector<Stored>& loggers, uint32_t p) {
  return loggers[std::min<size_t>(p, loggers.size() - 1)];
}

Bytes AreaOf(const std::vector<Stored>& loggers) {
  std::vector<Bytes> records;
  for (const Stored& s : loggers) records.push_back(s.record);
  return simdev::JoinRecords(records);
}

// Everything a stored logger answers through the C API: its records and the timed
// readings of each channel.
struct View : testsupport::DeviceRecords {
  std::vector<std::vector<READING_ENTRY>> timed;
};

// The program's reading of a stored logger opened from the reader: its records, then every
// channel's readings. 1, or 0 with the error left on the handle.
int32_t Read(DEVICE_HANDLE* h, const Stored& s, View& v) {
  if (testsupport::ReadDeviceRecords(h, s.productType, s.channels, s.extendedSize, v) != 1) return 0;
  v.timed.assign(s.channels, {});
  for (uint16_t c = 0; c < s.channels; ++c) {
    v.timed[c].assign(v.readings.readingCount + 1, READING_ENTRY{});
    READINGS_REQUEST_KIND2 request{};
    request.size = READINGS_REQUEST_KIND2_SIZE64;
    request.unit = 1;
    request.entries = v.timed[c].data();
    if (Velmora_GetReadingsEx(h, READING_KIND_TIMED, &request, c, 0, 0xFFFFFFFFu, 0) != 1) return 0;
    v.timed[c].resize(request.count);
  }
  return 1;
}

void ExpectSame(const View& a, const View& b) {
  EXPECT_EQ(HexOf(a.about), HexOf(b.about));
  ExpectSameGeneral(a.general, b.general);
  EXPECT_EQ(HexOf(a.readings), HexOf(b.readings));
  ASSERT_EQ(a.timed.size(), b.timed.size());
  for (size_t c = 0; c < a.timed.size(); ++c) {
    ASSERT_EQ(a.timed[c].size(), b.timed[c].size()) << "channel " << c;
    for (size_t i = 0; i < a.timed[c].size(); ++i) {
      ASSERT_EQ(HexOf(a.timed[c][i]), HexOf(b.timed[c][i])) << "channel " << c << " reading " << i;
    }
  }
}

class ReaderDataAreaReads : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(UseQuickProfiles()); }

  void StartReader(uint8_t type, uint8_t major, const std::vector<Stored>& loggers) {
    sim_ = std::make_unique<SimulatedReader>(kReaderCom, ReaderLayoutOf(type, major, 0));
    sim_->SetLineRate(0);
    sim_->SetDataArea(AreaOf(loggers));
    sim_->Start();
    type_ = type;
  }
  // A handle on the reader with the levels the program opens while it reads the stored
  // loggers, its configuration read as the search reads it.
  Handle Searched() {
    Handle h(OpenHandle(kReaderCom, {type_}));
    if (h == nullptr) return nullptr;
    Velmora_SetPasswordState(h.get(), kReaderLevels, 1);
    VERSION_INFO version{};
    version.size = VERSION_INFO_SIZE;
    ReaderRecords records;
    if (Velmora_GetVersionInfo(h.get(), &version) != 1) return nullptr;
    ReadReaderRecords(h.get(), records);
    return h;
  }
  // Group `index` of the reader opened through h with the flags; null on failure.
  Handle Open(DEVICE_HANDLE* h, uint32_t index, uint32_t flags) {
    DEVICE_HANDLE* group = nullptr;
    if (Velmora_GetDataGroup(h, &group, index, 0, flags) != 1) return nullptr;
    return Handle(group);
  }
  // The search's walk: every stored logger opened from what the handle read, and read.
  void Walk(DEVICE_HANDLE* h, const std::vector<Stored>& loggers) {
    for (uint32_t i = 0; i < loggers.size(); ++i) {
      Handle group = Open(h, i, 0);
      ASSERT_NE(group.get(), nullptr) << "group " << i << ": " << std::hex << Velmora_GetLastError(h);
      View v;
      ASSERT_EQ(Read(group.get(), loggers[i], v), 1) << "group " << i << ": " << std::hex << Velmora_GetLastError(group.get());
    }
  }
  // The download of the stored loggers at `positions`: the reader checked, then each
  // logger opened again, the first from the reader itself, and read. A logger that does
  // not open gives its error instead of a view.
  std::vector<std::pair<int32_t, View>> Download(DEVICE_HANDLE* h, const std::vector<Stored>& loggers,
                                                 const std::vector<uint32_t>& positions) {
    std::vector<std::pair<int32_t, View>> out;
    ABOUT_INFO about{};
    about.size = ABOUT_INFO_SIZE;
    EXPECT_EQ(Velmora_GetAboutInfo(h, &about, kFromReader), 1) << std::hex << Velmora_GetLastError(h);
    bool fromReader = true;
    for (uint32_t p : positions) {
      Handle group = Open(h, p, fromReader ? kFromReader : 0);
      fromReader = false;
      out.emplace_back(0, View{});
      if (group == nullptr) {
        out.back().first = Velmora_GetLastError(h);
        continue;
      }
      EXPECT_EQ(Read(group.get(), ShapeAt(loggers, p), out.back().second), 1)
          << "group " << p << ": " << std::hex << Velmora_GetLastError(group.get());
    }
    return out;
  }
  // Group `index` as a fresh handle opens it from the reader itself.
  std::pair<int32_t, View> Fresh(uint32_t index, const Stored& s) {
    Handle h = Searched();
    EXPECT_NE(h.get(), nullptr);
    std::pair<int32_t, View> out{0, View{}};
    if (h == nullptr) return out;
    Handle group = Open(h.get(), index, kFromReader);
    if (group == nullptr) {
      out.first = Velmora_GetLastError(h.get());
      return out;
    }
    EXPECT_EQ(Read(group.get(), s, out.second), 1) << std::hex << Velmora_GetLastError(group.get());
    return out;
  }
  // Each logger a download opened at `positions` against the same logger a fresh handle
  // opens from the reader itself: the same error, or the same records and readings.
  void ExpectAsFresh(const std::vector<std::pair<int32_t, View>>& downloaded, const std::vector<Stored>& loggers,
                     const std::vector<uint32_t>& positions) {
    ASSERT_EQ(downloaded.size(), positions.size());
    for (size_t k = 0; k < positions.size(); ++k) {
      SCOPED_TRACE(positions[k]);
      const auto fresh = Fresh(positions[k], ShapeAt(loggers, positions[k]));
      ASSERT_EQ(downloaded[k].first, fresh.first) << std::hex << downloaded[k].first << " " << fresh.first;
      if (fresh.first == 0) ExpectSame(downloaded[k].second, fresh.second);
    }
  }
  // The bytes the reader sent since the log was cleared, but for its data-area replies
  // (command DD, or on older firmware command 22 from the area's start on).
  size_t OtherReplyBytes() const {
    size_t n = 0;
    for (const LoggedFrame& f : sim_->Log().Frames(Direction::FromDevice)) {
      const Bytes& b = f.bytes;
      const bool data = b.size() >= 5 && (b[1] == SimulatedReader::kReadData ||
                                          (b[1] == SimulatedReader::kRead &&
                                           (size_t{b[2]} << 16 | size_t{b[3]} << 8 | b[4]) >= SimulatedReader::kOlderDataStart));
      if (!data) n += b.size();
    }
    return n;
  }

  std::unique_ptr<SimulatedReader> sim_;
  uint8_t type_ = 0;
};

// ---- each piece once ----

struct ReadsCase {
  const char* name;
  uint8_t type;
  uint8_t major;
  std::function<std::vector<Stored>()> loggers;
};

class EachPieceOnce : public ReaderDataAreaReads, public ::testing::WithParamInterface<ReadsCase> {};

TEST_P(EachPieceOnce, InTheSearchAndInTheDownload) {
  const ReadsCase& c = GetParam();
  const std::vector<Stored> loggers = c.loggers();
  const size_t area = AreaOf(loggers).size();
  StartReader(c.type, c.major, loggers);
  Handle h = Searched();
  ASSERT_NE(h.get(), nullptr);

  sim_->ClearDataReads();
  Walk(h.get(), loggers);
  if (HasFatalFailure()) return;
  EXPECT_EQ(NotReadOnce(sim_->DataReads(), area), "") << "the search";

  std::vector<uint32_t> all(loggers.size());
  for (uint32_t i = 0; i < all.size(); ++i) all[i] = i;
  sim_->ClearDataReads();
  sim_->Log().Clear();
  const auto downloaded = Download(h.get(), loggers, all);
  EXPECT_EQ(NotReadOnce(sim_->DataReads(), area), "") << "the download";
  // Beyond the data area each further logger costs the download the identity exchange
  // that opens every call on the reader (a call that asks the reader nothing new shows
  // it), and nothing more: the reader's own records are not read again for each logger.
  const size_t others = OtherReplyBytes();
  sim_->Log().Clear();
  Download(h.get(), loggers, {0});
  const size_t firstAlone = OtherReplyBytes();
  sim_->Log().Clear();
  ABOUT_INFO about{};
  about.size = ABOUT_INFO_SIZE;
  ASSERT_EQ(Velmora_GetAboutInfo(h.get(), &about, 0), 1) << std::hex << Velmora_GetLastError(h.get());
  const size_t opening = OtherReplyBytes();
  EXPECT_GT(opening, 0u);
  EXPECT_EQ(others, firstAlone + (loggers.size() - 1) * opening);

  for (const auto& [error, view] : downloaded) EXPECT_EQ(error, 0) << std::hex << error;
  ExpectAsFresh(downloaded, loggers, all);
}

INSTANTIATE_TEST_SUITE_P(
    Readers, EachPieceOnce,
    ::testing::Values(ReadsCase{"Type11WithOneLogger", 11, 4, [] { return Type14s(1); }},
                      ReadsCase{"Type11WithFourLoggers", 11, 4, [] { return Type14s(4); }},
                      ReadsCase{"Type11WithEightLoggers", 11, 4, [] { return Type14s(8); }},
                      // Older firmware reads its area with command 22 from 8,736.
                      ReadsCase{"OlderType5", 5, 2,
                                [] { return std::vector<Stored>{Type1(300, 40), Type1(90, 60), Type1(700, 45)}; }}),
    [](const auto& info) { return std::string(info.param.name); });

// A download of some of the loggers, the first of them not the reader's first: the walk
// still starts at the area's beginning, once, and the later logger goes on from there.
TEST_F(ReaderDataAreaReads, ADownloadOfLaterLoggersReadsTheAreaOnceFromItsStart) {
  const std::vector<Stored> loggers = Type14s(4);
  StartReader(11, 4, loggers);
  Handle h = Searched();
  ASSERT_NE(h.get(), nullptr);
  Walk(h.get(), loggers);
  if (HasFatalFailure()) return;

  sim_->ClearDataReads();
  const std::vector<uint32_t> some = {1, 3};
  const auto downloaded = Download(h.get(), loggers, some);
  EXPECT_EQ(NotReadOnce(sim_->DataReads(), AreaOf(loggers).size()), "");
  for (const auto& [error, view] : downloaded) EXPECT_EQ(error, 0) << std::hex << error;
  ExpectAsFresh(downloaded, loggers, some);
}

// ---- the reader changed since the search ----

struct ChangeCase {
  const char* name;
  // What the reader holds after the search, from the four loggers it held then.
  std::function<std::vector<Stored>(const std::vector<Stored>&)> change;
};

class AfterTheSearch : public ReaderDataAreaReads, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(AfterTheSearch, TheDownloadOpensWhatTheReaderHoldsNow) {
  const std::vector<Stored> before = Type14s(4);
  StartReader(11, 4, before);
  Handle h = Searched();
  ASSERT_NE(h.get(), nullptr);
  Walk(h.get(), before);
  if (HasFatalFailure()) return;

  const std::vector<Stored> now = GetParam().change(before);
  sim_->SetDataArea(AreaOf(now));
  sim_->ClearDataReads();
  // The loggers the search found, at their places in the reader.
  const std::vector<uint32_t> found = {0, 1, 2, 3};
  const auto downloaded = Download(h.get(), now, found);
  EXPECT_EQ(NotReadOnce(sim_->DataReads(), AreaOf(now).size()), "");
  ExpectAsFresh(downloaded, now, found);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, AfterTheSearch,
    ::testing::Values(ChangeCase{"SecondCollectedAgainWithMoreReadings",
                                 [](const std::vector<Stored>& s) {
                                   return std::vector<Stored>{s[0], Type14(260, 23, 0x11), s[2], s[3]};
                                 }},
                      ChangeCase{"ThirdReplacedByAnother",
                                 [](const std::vector<Stored>& s) {
                                   return std::vector<Stored>{s[0], s[1], Type14(120, 90, 0x42), s[3]};
                                 }},
                      ChangeCase{"LastRemoved",
                                 [](const std::vector<Stored>& s) { return std::vector<Stored>{s[0], s[1], s[2]}; }},
                      ChangeCase{"OneAddedInFront",
                                 [](const std::vector<Stored>& s) {
                                   return std::vector<Stored>{Type14(150, 70, 0x43), s[0], s[1], s[2], s[3]};
                                 }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
