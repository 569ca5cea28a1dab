// What a download task reads of a logger's reading memory: every part of the trip once,
// however many sensors the logger logs with, against simulated loggers over
// pseudo-terminals that count what was asked of them. Every sensor's readings come from
// that one reading of the memory, so what the logger sends grows with its sensors only
// by the trip's own bytes and by the identity exchange each call of the library begins
// with.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "program/tasks/download_task.h"
#include "tests/devicelib/loggers/type10/type10_test_support.h"
#include "tests/devicelib/loggers/type2/type2_test_support.h"
#include "tests/program/tasks/task_test_support.h"
#include "tests/support/byte_text.h"

namespace {

using simdev::LoggedFrame;

constexpr unsigned kCom = 64;
constexpr size_t kReadings = 3000;
// What a download needs unlocked.
constexpr uint16_t kDownloadAccess = 2;

size_t BytesOf(const std::vector<LoggedFrame>& frames) {
  size_t n = 0;
  for (const LoggedFrame& f : frames) n += f.bytes.size();
  return n;
}

// A simulated logger of the table: what it holds and what a download asked of it.
class Subject {
 public:
  virtual ~Subject() = default;
  virtual uint32_t Type() const = 0;
  virtual simdev::SimulatedDevice& Sim() = 0;
  // How often the reads since Mark() asked for each unit of the trip's part of the
  // reading memory (bytes, or bits where the logger's readings are read by bit).
  virtual std::vector<int> ReadsSinceMark() = 0;
  virtual void Mark() = 0;
  // The bytes of the replies among `frames` that carried readings memory.
  virtual size_t ReadingReplyBytes(const std::vector<LoggedFrame>& replies) const = 0;
  // What the logger logged on each sensor, in Celsius for a temperature.
  virtual std::vector<std::vector<double>> Expected() const = 0;
  // Whether a request is the identity exchange every call of the library begins with.
  virtual bool IsIdentityRequest(const std::vector<uint8_t>& request) const = 0;
  // Whether a request reads the trip's part of the reading memory.
  virtual bool IsReadingsRequest(const std::vector<uint8_t>& request) const = 0;
};

// Type 10, sensor code 9 on every channel at 10 bits; each reading is a word of every
// enabled channel, one after the other, in the ring behind the configuration.
class Type10Subject : public Subject {
 public:
  explicit Type10Subject(int channels) : channels_(static_cast<size_t>(channels)), sim_(kCom) {
    EXPECT_EQ(SetStoredProfile(type10test::QuickProfile(10), 10, COMM_KIND_SERIAL), 1);
    simdev::Type10Config c;
    constexpr uint8_t kFitted[] = {0x01, 0x03, 0x07};
    constexpr uint8_t kEnabled[] = {0x04, 0x06, 0x0E};
    c.fitted = kFitted[channels - 1];
    c.enable = kEnabled[channels - 1];
    for (size_t n = 0; n < channels_; ++n) c.sensor[n] = 9;
    c.newestTime = simdev::Type10Logger::Packed(2024, 5, 30, 23, 50, 0);
    chipBytes_ = size_t{256} << c.shift;
    std::vector<uint8_t> memory = simdev::Type10Logger::MakeMemory(c);
    std::vector<uint16_t> words;
    for (size_t i = 0; i < kReadings; ++i)
      for (size_t n = 0; n < channels_; ++n) words.push_back(Word(i, n));
    sim_.SetWrapped(simdev::Type10Logger::LogWords(memory, words));
    sim_.SetMemory(memory);
    sim_.SetLineRate(0);
    sim_.Start();
  }
  uint32_t Type() const override { return 10; }
  simdev::SimulatedDevice& Sim() override { return sim_; }
  void Mark() override { mark_ = Counts(); }
  std::vector<int> ReadsSinceMark() override {
    std::vector<int> now = Counts();
    for (size_t u = 0; u < now.size(); ++u) now[u] -= mark_[u];
    return now;
  }
  size_t ReadingReplyBytes(const std::vector<LoggedFrame>& replies) const override {
    // A read's reply: 82 00 E9, its length, then the request's six bytes (01, the chip's
    // select byte, the address on the chip, the count) before the bytes read.
    size_t n = 0;
    for (const LoggedFrame& f : replies) {
      const std::vector<uint8_t>& b = f.bytes;
      if (b.size() < 11 || b[0] != simdev::Type10Logger::kLead || b[2] != 0xE9) continue;
      const size_t address = static_cast<size_t>((b[6] - 0xA0) >> 1) * chipBytes_ + (b[7] << 8 | b[8]);
      if (address >= simdev::Type10Logger::kRingAddress) n += b.size();
    }
    return n;
  }
  bool IsIdentityRequest(const std::vector<uint8_t>& r) const override {
    // 82 00 A0: the logger's identity and state.
    return r.size() >= 3 && r[0] == simdev::Type10Logger::kLead && r[2] == 0xA0;
  }
  bool IsReadingsRequest(const std::vector<uint8_t>& r) const override {
    // 82 00 E8 00 06 01, the chip's select byte, the address on the chip, the count.
    if (r.size() < 10 || r[0] != simdev::Type10Logger::kLead || r[2] != 0xE8) return false;
    const size_t address = static_cast<size_t>((r[6] - 0xA0) >> 1) * chipBytes_ + (r[7] << 8 | r[8]);
    return address >= simdev::Type10Logger::kRingAddress;
  }
  std::vector<std::vector<double>> Expected() const override {
    std::vector<std::vector<double>> out(channels_);
    for (size_t i = 0; i < kReadings; ++i)
      for (size_t n = 0; n < channels_; ++n) out[n].push_back(type10test::Celsius(Word(i, n), 10));
    return out;
  }

 private:
  static uint16_t Word(size_t i, size_t n) { return static_cast<uint16_t>(200 + (i * 37 + n * 211) % 700); }
  std::vector<int> Counts() const {
    std::vector<int> counts;
    const size_t first = simdev::Type10Logger::kRingAddress;
    for (size_t at = first; at < first + 2 * kReadings * channels_; ++at) counts.push_back(sim_.ReadsOf(at, at + 1));
    return counts;
  }

  size_t channels_;
  size_t chipBytes_ = 0;
  simdev::Type10Logger sim_;
  std::vector<int> mark_;
};

// Type 2, firmware 3.02: a channel of 12 bits and one of 10 packed into each sample from
// the start of the readings memory, which the logger reads out by bit.
class Type2Subject : public Subject {
 public:
  explicit Type2Subject(int channels = 2) : channels_(static_cast<unsigned>(channels)), sim_(kCom) {
    EXPECT_EQ(SetStoredProfile(type2test::QuickProfile(3), 2, COMM_KIND_SERIAL), 1);
    sim_.SetLineRate(0);
    sim_.Reset(simdev::Type2Logger::kF302L301);
    type2test::Channel a = type2test::Linear("Flow", "l/m");
    a.resolution = 12;
    type2test::Channel b = type2test::Linear("Level", "cm", 19);
    b.resolution = 10;
    type2test::Channel c = type2test::Linear("Depth", "cm", 19);
    c.resolution = 10;
    std::vector<type2test::Channel> fitted = {a, b, c};
    fitted.resize(channels_);
    sim_.SetChannels(fitted);
    sim_.SetResolution(12);
    std::vector<std::vector<uint32_t>> samples;
    for (size_t i = 0; i < kReadings; ++i) {
      samples.emplace_back();
      for (unsigned n = 0; n < channels_; ++n) samples.back().push_back(Code(i, n));
    }
    sim_.LogSamples(samples);
    sim_.SetRecord(11, type2test::ClockBytes(2024, 3, 1, 11, 0, 0));
    sim_.SetRecord(10, type2test::ClockBytes(2024, 1, 1, 0, 0, 0));
    sim_.Start();
  }
  uint32_t Type() const override { return 2; }
  simdev::SimulatedDevice& Sim() override { return sim_; }
  void Mark() override { sim_.ClearRequests(); }
  std::vector<int> ReadsSinceMark() override {
    // The readings reads of firmware 3: 02 01 E1 08, the first and the last bit.
    const size_t end = kReadings * sim_.SampleBits();
    std::vector<int> counts(end, 0);
    for (const std::vector<uint8_t>& f : sim_.Requests()) {
      if (f.size() < 12 || f[2] != kReadReadings || f[3] != 8) continue;
      const size_t s = static_cast<size_t>(f[4]) << 24 | f[5] << 16 | f[6] << 8 | f[7];
      const size_t e = static_cast<size_t>(f[8]) << 24 | f[9] << 16 | f[10] << 8 | f[11];
      for (size_t bit = s; bit <= e && bit < end; ++bit) ++counts[bit];
    }
    return counts;
  }
  size_t ReadingReplyBytes(const std::vector<LoggedFrame>& replies) const override {
    size_t n = 0;
    for (const LoggedFrame& f : replies)
      if (f.bytes.size() > 2 && f.bytes[0] == simdev::Type2Logger::kLead && f.bytes[2] == kReadReadings) n += f.bytes.size();
    return n;
  }
  std::vector<std::vector<double>> Expected() const override {
    std::vector<std::vector<double>> out(channels_);
    for (size_t i = 0; i < kReadings; ++i)
      for (unsigned n = 0; n < channels_; ++n) out[n].push_back(type2test::LinearValue(Code(i, n), n == 0 ? 12 : 10));
    return out;
  }
  bool IsIdentityRequest(const std::vector<uint8_t>& r) const override {
    // 02 01 A8: the version request.
    return r.size() >= 3 && r[0] == simdev::Type2Logger::kLead && r[2] == 0xA8;
  }
  bool IsReadingsRequest(const std::vector<uint8_t>& r) const override {
    return r.size() > 2 && r[0] == simdev::Type2Logger::kLead && r[2] == kReadReadings;
  }

 private:
  static constexpr uint8_t kReadReadings = 0xE1;
  // Codes below the ones the logger keeps for its states.
  static uint32_t Code(size_t i, unsigned c) {
    const unsigned bits = c == 0 ? 12 : 10;
    return static_cast<uint32_t>((i * 37 + c * 101 + 5) % ((1u << bits) - (1u << (bits - 8))));
  }
  unsigned channels_;
  simdev::Type2Logger sim_;
};

// A logger type and the numbers of sensors to download it with.
struct ReadsCase {
  const char* name;
  std::vector<int> sensors;
  std::function<std::unique_ptr<Subject>(int sensors)> make;
};
void PrintTo(const ReadsCase& c, std::ostream* os) { *os << c.name; }

class DownloadReads : public tasktest::TaskFixture, public ::testing::WithParamInterface<ReadsCase> {
 protected:
  // What one download of the logger on the port gave.
  struct Received {
    size_t besidesReadings = 0;  // bytes the logger sent besides the readings memory
    size_t identity = 0;         // bytes of the identity exchange a call begins with
    std::vector<std::vector<uint8_t>> requests;  // what the download task asked, in order
    std::vector<std::vector<uint8_t>> closing;   // what the same-device check asks
  };

  // The download task of the logger the search finds on the port: every sensor's
  // readings as the logger logged them, every unit of the trip read once.
  void DownloadOnce(Subject& subject, Received& received) {
    settings_->m_identifyOrder = {subject.Type()};
    Held logger = Find(kCom, kDownloadAccess);
    ASSERT_NE(logger, nullptr);
    subject.Mark();
    subject.Sim().Log().Clear();
    QObject observer;
    auto task = std::make_shared<CDownloadTask>(&observer);
    task->SetDevice(logger.get(), false);
    task->m_access = kDownloadAccess;
    ASSERT_TRUE(RunToEnd(task));
    ASSERT_EQ(task->Code(), 0) << std::hex << task->Code();

    const std::vector<std::vector<double>> expected = subject.Expected();
    ASSERT_EQ(logger->ReadingCount(), kReadings);
    for (size_t n = 0; n < expected.size(); ++n) {
      const CHANNEL_DATA* data = logger->ChannelData(static_cast<int>(n));
      ASSERT_NE(data, nullptr) << "sensor " << n;
      ASSERT_EQ(data->count, kReadings) << "sensor " << n;
      const auto* readings = static_cast<const READING_RECORD*>(data->entries);
      for (size_t i = 0; i < kReadings; ++i) {
        const double value = readings[i].value;  // packed: read by value
        ASSERT_EQ(value, expected[n][i]) << "sensor " << n << " reading " << i;
      }
    }

    const std::vector<int> reads = subject.ReadsSinceMark();
    ASSERT_FALSE(reads.empty());
    const auto [fewest, most] = std::minmax_element(reads.begin(), reads.end());
    EXPECT_EQ(*fewest, 1) << "a unit of the trip at " << (fewest - reads.begin()) << " was read " << *fewest << " times";
    EXPECT_EQ(*most, 1) << "a unit of the trip at " << (most - reads.begin()) << " was read " << *most << " times";

    for (const LoggedFrame& f : subject.Sim().Log().Frames(simdev::Direction::ToDevice)) received.requests.push_back(f.bytes);
    const std::vector<LoggedFrame> replies = subject.Sim().Log().Frames(simdev::Direction::FromDevice);
    received.besidesReadings = BytesOf(replies) - subject.ReadingReplyBytes(replies);
    // One call of the library that asks the device nothing of its own.
    subject.Sim().Log().Clear();
    VERSION_INFO version{};
    version.size = VERSION_INFO_SIZE;
    ASSERT_EQ(logger->GetVersionInfo(&version), 1);
    received.identity = BytesOf(subject.Sim().Log().Frames(simdev::Direction::FromDevice));
    // The check a download closes with, once more: the logger's about record.
    subject.Sim().Log().Clear();
    ASSERT_EQ(logger->VerifySameDevice(), 1);
    for (const LoggedFrame& f : subject.Sim().Log().Frames(simdev::Direction::ToDevice)) received.closing.push_back(f.bytes);
  }
};

TEST_P(DownloadReads, EveryPartOfTheTripOnceWhateverTheSensors) {
  std::vector<Received> received;
  for (int sensors : GetParam().sensors) {
    SCOPED_TRACE(std::to_string(sensors) + " sensors");
    std::unique_ptr<Subject> subject = GetParam().make(sensors);
    if (HasFatalFailure()) return;
    received.emplace_back();
    DownloadOnce(*subject, received.back());
    if (HasFatalFailure()) return;
  }
  // Each further sensor's readings come from the reading already made: they cost the
  // identity exchange of their call and nothing else.
  for (size_t k = 1; k < received.size(); ++k) {
    const int more = GetParam().sensors[k] - GetParam().sensors[0];
    EXPECT_EQ(received[k].besidesReadings, received[0].besidesReadings + more * received[k].identity)
        << GetParam().sensors[k] << " sensors against " << GetParam().sensors[0];
  }
}

INSTANTIATE_TEST_SUITE_P(
    Loggers, DownloadReads,
    ::testing::Values(ReadsCase{"Type10", {1, 2, 3}, [](int n) { return std::make_unique<Type10Subject>(n); }},
                      ReadsCase{"Type2", {2}, [](int) { return std::make_unique<Type2Subject>(); }}),
    [](const auto& info) { return std::string(info.param.name); });

// The program's download of a logger asks for nothing twice (the configuration, the
// version, a channel's record), besides the identity exchange each call of the library
// begins with, the look at the trip after its ring was read from the logger, and the
// same-device check it closes with, however many sensors it reads.
class DownloadRequests : public DownloadReads {};

TEST_P(DownloadRequests, NothingTwiceButTheIdentityAndTheClosingCheck) {
  for (int sensors : GetParam().sensors) {
    SCOPED_TRACE(std::to_string(sensors) + " sensors");
    std::unique_ptr<Subject> subject = GetParam().make(sensors);
    if (HasFatalFailure()) return;
    Received received;
    DownloadOnce(*subject, received);
    if (HasFatalFailure()) return;
    std::map<std::vector<uint8_t>, int> asked;
    for (const std::vector<uint8_t>& r : received.requests)
      if (!subject->IsIdentityRequest(r)) ++asked[r];
    // The look after the ring: past the identity exchange that opens it, what holds the
    // places of the trip, until the next call's identity exchange. Once.
    const std::vector<std::vector<uint8_t>>& all = received.requests;
    size_t at = all.size();
    for (size_t i = 0; i < all.size(); ++i)
      if (subject->IsReadingsRequest(all[i])) at = i + 1;
    ASSERT_LT(at, all.size()) << "the ring was never read, or nothing went after it";
    while (at < all.size() && subject->IsIdentityRequest(all[at])) ++at;
    size_t looked = 0;
    for (; at < all.size() && !subject->IsIdentityRequest(all[at]); ++at, ++looked) --asked[all[at]];
    EXPECT_GT(looked, 0u) << "no look at the trip after its ring was read";
    // The closing check is the download's last exchange: what it asks is allowed once more.
    for (const std::vector<uint8_t>& r : received.closing) {
      if (subject->IsIdentityRequest(r)) continue;
      EXPECT_GT(asked[r], 0) << "the closing check asked " << testsupport::Hex(r)
                             << ", which the download did not";
      --asked[r];
    }
    for (const auto& [request, times] : asked)
      EXPECT_LE(times, 1) << testsupport::Hex(request) << " asked " << times << " times";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Loggers, DownloadRequests,
    ::testing::Values(ReadsCase{"Type10", {1, 3}, [](int n) { return std::make_unique<Type10Subject>(n); }},
                      ReadsCase{"Type2", {3}, [](int n) { return std::make_unique<Type2Subject>(n); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
