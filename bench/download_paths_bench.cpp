// One trip downloaded two ways, side by side, over a pseudo-terminal with the simulated
// device paced at its type's line rate and the library on the type's default comm profile:
//
//   program  the download task the download wizard starts once its search has found the
//            device (for a reader: with the stored loggers its walk found). The search and
//            the walk are done beforehand and not timed.
//   library  the library's own download of the same trip from a fresh handle: the
//            information with every record, read from the device, then the readings of
//            every enabled channel; for a reader, each stored logger opened as a data
//            group read from the reader, then read so.
//
// The subjects: type 2 with three sensors and type 10 with one and with three, 3,000
// readings each; type 14 with its ring full (1,868 readings); a type-11 reader storing 1, 4
// and 8 type-14 loggers of 300 readings each. Besides the counters of every download
// benchmark (download_cost.h; "received" the bytes the device sent), each row reports
// "memory", the bytes of the trip's memory that had to be read, and "received_per_memory".
// The memory is the configuration and the readings the trip fills: type 2's five pages
// and its packed samples, type 10's configuration block and ring words, type 14's whole
// memory (configuration, display table, ring); for a reader its data area. A program row
// run after its library row adds "received_vs_library" and "time_vs_library".
//
// After the run, every subject whose two rows ran gets its breakdown on stdout: both
// paths' time, requests and bytes received; each request (command, address, length) the
// program's path makes more often than the library's download, with the calls that make
// up the difference (the program's calls that made it more often than the library's call
// of the same name and arguments, less those of the library that made it more often);
// and both paths' calls that went on the wire side by side, so that each extra exchange
// can be named with what asks for it. A summary of every subject follows, with how the
// reader's bytes grow from 4 stored loggers to 8. --benchmark_filter=type10_1 runs one
// subject's rows.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QObject>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "bench/bench_form.h"
#include "bench/download_cost.h"
#include "devicelib/context/comm_profile.h"
#include "program/binding/app_settings.h"
#include "program/document/logger.h"
#include "program/tasks/device_list.h"
#include "program/tasks/download_task.h"
#include "program/tasks/held_loggers_task.h"
#include "program/tasks/port_search_task.h"
#include "program/tasks/wizard_threads.h"
#include "tests/devices/reader_device.h"
#include "tests/devices/type10_logger.h"
#include "tests/devices/type13_logger.h"
#include "tests/devices/type2_logger.h"
#include "tests/program/document/bound_library.h"

namespace {

constexpr unsigned kCom = 67;
const size_t kTripReadings = benchform::Pick<size_t>(3000, 200);
const size_t kStoredReadings = benchform::Pick<size_t>(300, 40);
// The levels a fresh handle is opened with: those the search opens on a logger, those
// the walk opens on a reader.
constexpr uint16_t kLoggerLevels = 0x3;
constexpr uint16_t kReaderLevels = 0x1107;

using simdev::Direction;
using simdev::LoggedFrame;

// ---- what the frames asked -------------------------------------------------------------

std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string text;
  char byte[4];
  for (uint8_t b : bytes) {
    std::snprintf(byte, sizeof byte, "%02X ", b);
    text += byte;
  }
  if (!text.empty()) text.pop_back();
  return text;
}

std::string Printf(const char* format, auto... values) {
  char text[160];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

std::string ByteList(const uint8_t* p, size_t n, const char* format) {
  std::string text;
  for (size_t i = 0; i < n; ++i) text += (i == 0 ? "" : ",") + Printf(format, p[i]);
  return text;
}

// Type 2: 02 01 code n <n bytes> x [s]; the version request is 02 01 A8 alone.
std::string DescribeType2(const std::vector<uint8_t>& f) {
  if (f.size() == 3 && f[2] == 0xA8) return "A8 version";
  if (f.size() < 4 || f.size() < 4u + f[3]) return Hex(f);
  const uint8_t* b = f.data() + 4;
  const size_t n = f[3];
  const auto place = [](uint32_t address) -> std::string {
    using L = simdev::Type2Logger;
    if (address == L::kPage0) return " (initialisation page)";
    if (address >= L::kPage1 && address < L::kPage1 + 4 * L::kPageBytes)
      return Printf(" (page %u)", 1 + (address - L::kPage1) / L::kPageBytes);
    if (address == L::kSerial) return " (serial number)";
    if (address == L::kBatteryCounter) return " (battery counter)";
    return "";
  };
  switch (f[2]) {
    case 0xE2:
      if (n == 3) return Printf("E2 read memory %u+%u", b[0] << 8 | b[1], b[2]) + place(b[0] << 8 | b[1]);
      break;
    case 0xE8:
      if (n == 4) return Printf("E8 read control %u+%u", b[1] << 8 | b[2], b[3]);
      break;
    case 0xE1:
      if (n == 4) return Printf("E1 readings bytes %u-%u", b[0] << 8 | b[1], b[2] << 8 | b[3]);
      if (n == 8)
        return Printf("E1 readings bits %u-%u", static_cast<unsigned>(b[0] << 24 | b[1] << 16 | b[2] << 8 | b[3]),
                      static_cast<unsigned>(b[4] << 24 | b[5] << 16 | b[6] << 8 | b[7]));
      break;
    case 0xD1: return "D1 query records " + ByteList(b, n, "%u");
    case 0xD0:
      if (n > 0) return Printf("D0 write record %u", b[0]);
      break;
    case 0xE3:
      if (n >= 3) return Printf("E3 write memory %u+%u", b[0] << 8 | b[1], b[2]) + place(b[0] << 8 | b[1]);
      break;
  }
  return Hex(f);
}

// Type 10: 82 00 command, a 16-bit length, the bytes, two check bytes. A read or write
// carries 01, the chip's select byte, the address's low 16 bits and a 16-bit count; a
// chip holds 256 << 6 bytes with the simulated logger's shift.
std::string DescribeType10(const std::vector<uint8_t>& f) {
  if (f.size() < 7 || f[0] != simdev::Type10Logger::kLead) return Hex(f);
  const size_t n = static_cast<size_t>(f[3] << 8 | f[4]);
  if (f.size() < 7 + n) return Hex(f);
  const uint8_t* b = f.data() + 5;
  constexpr unsigned kChip = 256u << 6;
  const auto address = [b] { return ((b[1] & 0x0Eu) >> 1) * kChip + ((b[2] << 8 | b[3]) & (kChip - 1)); };
  const auto count = [b] { return static_cast<unsigned>(b[4] << 8 | b[5]); };
  switch (f[2]) {
    case 0xA0: return "A0 identity";
    case 0xE8:
      if (n == 6) return Printf("E8 read %u+%u", address(), count());
      break;
    case 0xE4:
      if (n >= 6) return Printf("E4 write %u+%u", address(), count());
      break;
    case 0xD0: return "D0 records " + ByteList(b, n, "%02X");
    case 0xD8: return "D8 set records";
    case 0xEE: return "EE restart";
  }
  return Hex(f);
}

// Types 13 and 14: A3, then 86 and the address and length of a read, or the length of a
// write and its address; bit 7 of the address's high byte selects the registers.
std::string DescribeType12Family(const std::vector<uint8_t>& f) {
  if (f.size() < 6 || f[0] != simdev::Type13Logger::kLead) return Hex(f);
  const unsigned address = (f[3] & 0x7F) << 8 | f[2];
  const char* space = (f[3] & 0x80) != 0 ? "register" : "memory";
  if (f[1] == simdev::Type13Logger::kReadCommand) return Printf("read %s %u+%u", space, address, f[4]);
  return Printf("write %s %u+%u", space, address, f[4]);
}

// Readers: the lead byte, the command, a 24-bit address and the length less one.
std::string DescribeReader(const std::vector<uint8_t>& f) {
  if (f.size() < 2) return Hex(f);
  using R = simdev::SimulatedReader;
  if (f[1] == R::kVersion) return "11 version";
  if (f.size() < 8) return Hex(f);
  const unsigned address = f[2] << 16 | f[3] << 8 | f[4];
  const unsigned n = f[5] + 1u;
  switch (f[1]) {
    case R::kRead: return Printf("22 read %u+%u", address, n);
    case R::kReadData: return Printf("DD data %u+%u", address, n);
    case R::kWrite: return Printf("33 write %u+%u", address, n);
  }
  return Hex(f);
}

// ---- the subjects ----------------------------------------------------------------------

// A simulated device started on a port, and the bytes of the trip's memory it holds.
struct Rig {
  std::unique_ptr<simdev::SimulatedDevice> sim;
  size_t memory = 0;
};

struct Subject {
  const char* name;
  uint32_t productType;  // what the device is identified as
  uint32_t profileType;  // whose comm profile it is read with
  uint32_t loggerType;   // the type of the logger(s) downloaded
  uint32_t extendedSize;  // of the downloaded loggers' extended record
  size_t stored;          // a reader's stored loggers; 0 for a logger
  size_t readings;        // of each logger downloaded
  uint16_t levels;
  std::function<Rig(unsigned com)> start;
  std::function<std::string(const std::vector<uint8_t>&)> describe;
  benchcost::CostRules rules;
};

// Type 2, firmware 3.02: three linear inputs of 12 bits packed into each sample.
Rig StartType2(unsigned com) {
  using L = simdev::Type2Logger;
  auto sim = std::make_unique<L>(com, L::kF302L301);
  sim->SetLineRate(benchform::LineRate(L::kBaudRate));
  std::vector<L::Channel> channels(3);
  const char* names[] = {"Flow", "Level", "Supply"};
  const uint8_t kinds[] = {17, 19, 19};
  for (size_t c = 0; c < channels.size(); ++c) {
    channels[c].kind = kinds[c];
    channels[c].inputMode = 1;
    channels[c].high = 1000;
    channels[c].resolution = 12;
    channels[c].name = names[c];
    channels[c].unit = "u";
  }
  sim->SetChannels(channels);
  sim->SetResolution(12);
  // Codes below the top sixteen, which the logger keeps for its states.
  std::vector<std::vector<uint32_t>> samples(kTripReadings);
  for (size_t i = 0; i < kTripReadings; ++i)
    for (uint32_t c = 0; c < 3; ++c) samples[i].push_back(static_cast<uint32_t>((i * 37 + c * 101 + 5) % 4080));
  sim->LogSamples(samples);
  // The first and the newest reading's times (BCD: second, minute, hour, day, month).
  sim->SetRecord(10, {0x00, 0x00, 0x00, 0x01, 0x01, 0});
  sim->SetRecord(11, {0x00, 0x00, 0x11, 0x01, 0x03, 0});
  Rig rig;
  rig.memory = 5 * L::kPageBytes + (kTripReadings * sim->SampleBits() + 7) / 8;
  sim->Start();
  rig.sim = std::move(sim);
  return rig;
}

// Type 10 with sensor code 9 on `sensors` channels, each reading a word of every one.
Rig StartType10(unsigned com, int sensors) {
  using L = simdev::Type10Logger;
  constexpr uint8_t kFitted[] = {0x01, 0x03, 0x07};
  constexpr uint8_t kEnabled[] = {0x04, 0x06, 0x0E};
  simdev::Type10Config c;
  c.fitted = kFitted[sensors - 1];
  c.enable = kEnabled[sensors - 1];
  for (int n = 0; n < sensors; ++n) c.sensor[n] = 9;
  c.newestTime = L::Packed(2024, 5, 30, 23, 50, 0);
  std::vector<uint8_t> memory = L::MakeMemory(c);
  std::vector<uint16_t> words;
  for (size_t i = 0; i < kTripReadings * static_cast<size_t>(sensors); ++i)
    words.push_back(static_cast<uint16_t>(200 + i % 700));
  L::LogWords(memory, words);
  auto sim = std::make_unique<L>(com);
  sim->SetLineRate(benchform::LineRate(L::kBaudRate));
  sim->SetMemory(memory);
  Rig rig;
  rig.memory = L::kConfigSize + 2 * words.size();
  sim->Start();
  rig.sim = std::move(sim);
  return rig;
}

// Type 14 with its ring full.
Rig StartType14(unsigned com) {
  using L = simdev::Type13Logger;
  simdev::Type13Config config;
  config.variant = 1;
  config.startMinutes = 12'000'000;
  std::vector<uint8_t> memory = L::MakeMemory(config);
  std::vector<uint8_t> codes(L::kReadingCapacity);
  for (size_t i = 0; i < codes.size(); ++i) codes[i] = static_cast<uint8_t>(40 + i % 150);
  L::LogReadings(memory, codes);
  auto sim = std::make_unique<L>(com);
  sim->SetLineRate(benchform::LineRate(L::kBaudRate));
  sim->SetMemory(memory);
  Rig rig;
  rig.memory = L::kMemorySize;
  sim->Start();
  rig.sim = std::move(sim);
  return rig;
}

// A type-11 reader (firmware 4.0) storing `count` type-14 loggers.
Rig StartReader(unsigned com, size_t count) {
  auto sim = std::make_unique<simdev::SimulatedReader>(com, simdev::ReaderLayoutOf(11, 4, 0));
  sim->SetLineRate(benchform::LineRate(simdev::SimulatedReader::kBaudRate));
  const std::vector<uint8_t> area = benchcost::StoredType14Area(std::vector<size_t>(count, kStoredReadings));
  sim->SetDataArea(area);
  Rig rig;
  rig.memory = area.size();
  sim->Start();
  rig.sim = std::move(sim);
  return rig;
}

const std::vector<Subject>& Subjects() {
  static const std::vector<Subject> subjects = [] {
    const benchcost::CostRules plain2{simdev::Type2Logger::kBaudRate, false, true, nullptr};
    const benchcost::CostRules plain10{simdev::Type10Logger::kBaudRate, false, true, nullptr};
    const benchcost::CostRules plainReader{simdev::SimulatedReader::kBaudRate, false, true, nullptr};
    const benchcost::CostRules type14 = benchcost::Type12FamilyRules(simdev::Type13Logger::kBaudRate);
    std::vector<Subject> s;
    s.push_back({"type2_3_sensors", 2, 2, 2, EXTENDED_INFO_TYPE2_SIZE, 0, kTripReadings, kLoggerLevels,
                 StartType2, DescribeType2, plain2});
    s.push_back({"type10_1_sensor", 10, 10, 10, EXTENDED_INFO_TYPE10_SIZE, 0, kTripReadings, kLoggerLevels,
                 [](unsigned com) { return StartType10(com, 1); }, DescribeType10, plain10});
    s.push_back({"type10_3_sensors", 10, 10, 10, EXTENDED_INFO_TYPE10_SIZE, 0, kTripReadings, kLoggerLevels,
                 [](unsigned com) { return StartType10(com, 3); }, DescribeType10, plain10});
    s.push_back({"type14_full_ring", 14, 12, 14, EXTENDED_INFO_TYPE14_SIZE, 0,
                 simdev::Type13Logger::kReadingCapacity, kLoggerLevels, StartType14, DescribeType12Family,
                 type14});
    for (size_t count : {size_t{1}, size_t{4}, size_t{8}}) {
      static const char* const names[] = {"type11_1_logger", "type11_4_loggers", "type11_8_loggers"};
      s.push_back({names[count == 1 ? 0 : count == 4 ? 1 : 2], 11, 11, 14, EXTENDED_INFO_TYPE14_SIZE, count,
                   kStoredReadings, kReaderLevels, [count](unsigned com) { return StartReader(com, count); },
                   DescribeReader, plainReader});
    }
    return s;
  }();
  return subjects;
}

// ---- the library calls that went on the wire -------------------------------------------

// One outermost library call: its label and the frames [first, end) the simulator logged
// while it ran.
struct CallSpan {
  std::string label;
  size_t first = 0;
  size_t end = 0;
};

// One exchange: the request as the subject describes it, the bytes of its reply, and the
// label of the library call that made it (empty when none ran).
struct Exchange {
  std::string request;
  size_t received = 0;
  std::string call;
};

// The exchanges of the frames logged, each put down to the call whose frames hold its
// request. A device answers each request before it takes the next, so a reply belongs to
// the request before it wherever the log placed it.
std::vector<Exchange> Exchanges(const std::vector<LoggedFrame>& frames, const std::vector<CallSpan>& calls,
                                const Subject& subject) {
  std::vector<Exchange> exchanges;
  for (size_t i = 0; i < frames.size(); ++i) {
    const LoggedFrame& f = frames[i];
    if (f.direction == Direction::ToDevice) {
      Exchange e{subject.describe(f.bytes), 0, {}};
      for (const CallSpan& call : calls) {
        if (i >= call.first && i < call.end) {
          e.call = call.label;
          break;
        }
      }
      exchanges.push_back(std::move(e));
    } else if (f.direction == Direction::FromDevice && !exchanges.empty()) {
      exchanges.back().received += f.bytes.size();
    }
  }
  return exchanges;
}

// Every call the program makes into the library goes through its table of entries: each
// is wrapped so that the frames the simulator logged while the outermost call ran are put
// down to that call. The library's own download makes its calls the same way. Only the
// log's length is taken while a call runs, so that the tap adds nothing to the wire time
// it measures.
class CallTap {
 public:
  static void Begin(const simdev::FrameLog& log) {
    std::lock_guard<std::mutex> lock(mutex_);
    log_ = &log;
    calls_.clear();
  }
  static std::vector<CallSpan> End() {
    std::lock_guard<std::mutex> lock(mutex_);
    log_ = nullptr;
    return std::move(calls_);
  }
  // Wraps the entries of the table that reach a device.
  static void Install(VMAPI_TABLE& table);

  // The outermost call on a thread, while a log is watched.
  class Scope {
   public:
    explicit Scope(std::string label) {
      if (depth_++ != 0) return;
      std::lock_guard<std::mutex> lock(mutex_);
      if (log_ == nullptr) return;
      span_.label = std::move(label);
      span_.first = log_->Size();
      open_ = true;
    }
    ~Scope() {
      if (--depth_ != 0 || !open_) return;
      std::lock_guard<std::mutex> lock(mutex_);
      if (log_ == nullptr) return;
      span_.end = log_->Size();
      if (span_.end > span_.first) calls_.push_back(std::move(span_));
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    CallSpan span_;
    bool open_ = false;
  };

 private:
  static inline std::mutex mutex_;
  static inline const simdev::FrameLog* log_ = nullptr;
  static inline std::vector<CallSpan> calls_;
  static inline thread_local int depth_ = 0;
};

// A call's label: the entry's name and its numeric arguments (levels, flags, channels,
// groups); the pointers are left out.
template <typename T>
void AppendArgument(std::string& label, T value) {
  if constexpr (std::is_integral_v<T>) {
    if (label.back() != '(') label += ", ";
    label += std::to_string(value);
  }
}

// Calls entry with args, the requests it makes put down to it.
template <typename R, typename... P, typename... A>
R Traced(const char* name, R (*entry)(P...), A... args) {
  std::string label = std::string(name) + "(";
  (AppendArgument<P>(label, static_cast<P>(args)), ...);
  label += ")";
  CallTap::Scope scope(std::move(label));
  return entry(static_cast<P>(args)...);
}

template <auto Entry, typename Fn = std::remove_reference_t<decltype(std::declval<VMAPI_TABLE&>().*Entry)>>
struct TappedEntry;

template <auto Entry, typename R, typename... A>
struct TappedEntry<Entry, R (*)(A...)> {
  static R Call(A... args) { return Traced(name, original, args...); }
  static void Install(VMAPI_TABLE& table, const char* entryName) {
    name = entryName;
    original = table.*Entry;
    if (original != nullptr) table.*Entry = &Call;
  }
  static inline R (*original)(A...) = nullptr;
  static inline const char* name = "";
};

void CallTap::Install(VMAPI_TABLE& table) {
#define VELMORA_TAP(entry) TappedEntry<&VMAPI_TABLE::entry>::Install(table, #entry)
  VELMORA_TAP(GetAboutInfo);
  VELMORA_TAP(GetCurrentReadings);
  VELMORA_TAP(GetCustomData);
  VELMORA_TAP(GetDataGroup);
  VELMORA_TAP(GetExtendedInfo);
  VELMORA_TAP(GetInfo);
  VELMORA_TAP(GetReadings);
  VELMORA_TAP(GetReadingsEx);
  VELMORA_TAP(GetRecentReadings);
  VELMORA_TAP(GetRecentReadingsEx);
  VELMORA_TAP(GetVersionInfo);
  VELMORA_TAP(SetCustomData);
  VELMORA_TAP(SetExtendedInfo);
  VELMORA_TAP(SetInfo);
  VELMORA_TAP(ConfirmPassword);
  VELMORA_TAP(GetPassword);
  VELMORA_TAP(HasPassword);
  VELMORA_TAP(LogOn);
  VELMORA_TAP(PasswordCount);
  VELMORA_TAP(PasswordProtection);
  VELMORA_TAP(SetPassword);
  VELMORA_TAP(SetPasswordState);
  VELMORA_TAP(CloseDevice);
  VELMORA_TAP(ResetDevice);
  VELMORA_TAP(CloseConnection);
  VELMORA_TAP(InitSerialConnection);
  VELMORA_TAP(SetIdentifyOrder);
#undef VELMORA_TAP
}

// ---- the rows --------------------------------------------------------------------------

// One path's download of a subject: its time and wire cost, the trip's memory, and the
// calls and exchanges it made.
struct Row {
  double ms = 0;
  benchcost::WireCost cost;
  size_t memory = 0;
  std::vector<Exchange> exchanges;
  std::vector<CallSpan> calls;
};

// The rows that ran, by subject; the library's row of a subject runs before its program's.
std::map<std::string, Row>& LibraryRows() {
  static std::map<std::string, Row> rows;
  return rows;
}
std::map<std::string, Row>& ProgramRows() {
  static std::map<std::string, Row> rows;
  return rows;
}

void ReportRow(benchmark::State& state, const Row& row) {
  benchcost::ReportCost(state, row.ms, row.cost);
  state.counters["memory"] = static_cast<double>(row.memory);
  state.counters["received_per_memory"] =
      row.memory != 0 ? static_cast<double>(row.cost.received) / static_cast<double>(row.memory) : 0.0;
}

// The task hands what it read to the logger on the application's thread.
void UseApplication() {
  static int argc = 1;
  static char name[] = "download_paths_bench";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
}

// The information with every record, read from the device, and the readings of every
// enabled channel, as many as the device counts; false unless each channel gave `readings`.
bool ReadTrip(DEVICE_HANDLE* handle, const Subject& subject) {
  GENERAL_INFO general{};
  general.size = GENERAL_INFO_SIZE;
  LOGGING_INFO logging{};
  logging.size = LOGGING_INFO_SIZE;
  READINGS_INFO readings{};
  readings.size = READINGS_INFO_SIZE;
  DISPLAY_INFO display{};
  display.size = DISPLAY_INFO_SIZE;
  std::vector<CHANNEL_RECORD> channels(16);
  for (CHANNEL_RECORD& c : channels) c.size = CHANNEL_RECORD_SIZE;
  std::vector<uint8_t> extended(subject.extendedSize);
  std::memcpy(extended.data(), &subject.extendedSize, 4);
  std::memcpy(extended.data() + 4, &subject.loggerType, 4);
  if (Traced("GetInfo", &Velmora_GetInfo, handle, &general, &logging, &readings,
             static_cast<uint32_t>(channels.size()), channels.data(), &display,
             reinterpret_cast<EXTENDED_INFO*>(extended.data()), VMAPI_READ_FROM_DEVICE) != 1 ||
      readings.readingCount != subject.readings || readings.channelMask == 0) {
    return false;
  }
  std::vector<READING_ENTRY> entries(readings.readingCount);
  for (uint32_t channel = 0; channel < 16; ++channel) {
    if ((readings.channelMask & (1u << channel)) == 0) continue;
    READINGS_REQUEST_KIND2 request{};
    request.size = READINGS_REQUEST_KIND2_SIZE64;
    request.unit = 1;
    request.entries = entries.data();
    if (Traced("GetReadingsEx", &Velmora_GetReadingsEx, handle, READING_KIND_TIMED, &request, channel, 0,
               readings.readingCount, 0) != 1 ||
        request.count != readings.readingCount) {
      return false;
    }
  }
  return true;
}

// The library's own download from a fresh handle.
bool LibraryDownload(const Subject& subject) {
  DEVICE_HANDLE* handle = Velmora_CreateDevice();
  if (handle == nullptr) return false;
  uint32_t order[] = {subject.productType};
  bool ok = Traced("InitSerialConnection", &Velmora_InitSerialConnection, handle, kCom, nullptr, 0) == 1 &&
            Traced("SetIdentifyOrder", &Velmora_SetIdentifyOrder, handle, order, 1) == 1 &&
            Traced("ConfirmPassword", &Velmora_ConfirmPassword, handle, "", 0, subject.levels) == 1;
  if (ok && subject.stored == 0) ok = ReadTrip(handle, subject);
  // The first stored logger opened from the reader itself (b = 1), the others from that
  // one reading of its data area (b = 0), as the download task opens them.
  for (size_t g = 0; ok && g < subject.stored; ++g) {
    DEVICE_HANDLE* group = nullptr;
    const intptr_t fromReader = g == 0 ? 1 : 0;
    ok = Traced("GetDataGroup", &Velmora_GetDataGroup, handle, &group, g, 0, fromReader) == 1 &&
         ReadTrip(group, subject);
    if (group != nullptr) Traced("CloseDevice", &Velmora_CloseDevice, group);
  }
  Traced("CloseDevice", &Velmora_CloseDevice, handle);
  return ok;
}

// The subject's comm profile; false, with the benchmark skipped, when there is none.
bool StoredProfile(benchmark::State& state, const Subject& subject, COMM_PROFILE& profile) {
  profile = COMM_PROFILE{};
  if (benchcost::UseShortProfile(subject.profileType) &&
      GetStoredProfile(profile, static_cast<uint16_t>(subject.profileType), COMM_KIND_SERIAL))
    return true;
  state.SkipWithError("no comm profile");
  return false;
}

// Times download (true: it did what was asked) against the subject's device on rig, the
// library calls it made and what they asked of the device kept in row; false when it
// failed.
bool MeasureRow(benchmark::State& state, const Subject& subject, const COMM_PROFILE& profile, const Rig& rig,
                const std::function<bool()>& download, Row& row) {
  row.memory = rig.memory;
  bool measured = false;
  for (auto _ : state) {
    CallTap::Begin(rig.sim->Log());
    measured = benchcost::MeasureCall(state, rig.sim->Log(), profile, subject.rules, "the download failed",
                                      download, row.ms, row.cost);
    row.calls = CallTap::End();
    if (!measured) break;
  }
  if (!measured) return false;
  row.exchanges = Exchanges(rig.sim->Log().Frames(), row.calls, subject);
  ReportRow(state, row);
  return true;
}

void BM_Library(benchmark::State& state, const Subject& subject) {
  benchcost::UseOwnSettingsFolder();
  COMM_PROFILE profile;
  if (!StoredProfile(state, subject, profile)) return;
  const Rig rig = subject.start(kCom);
  Row row;
  if (MeasureRow(state, subject, profile, rig, [&] { return LibraryDownload(subject); }, row))
    LibraryRows()[subject.name] = std::move(row);
}

// What the download wizard holds once its search (and, for a reader, the walk through
// its stored loggers) is done: the device, the levels granted on it, the stored loggers.
class Found {
 public:
  ~Found() {
    for (auto& [logger, position] : held_) Forget(logger);
    if (device_ != nullptr) Forget(device_);
    CWizardThreads::Instance().JoinAll();
  }
  // The search of the port, as the search page makes it; false when nothing was found.
  bool Search(const Subject& subject) {
    QObject observer;
    auto search = std::make_shared<CPortSearchTask>(&observer, CPortSearchTask::Pace::kDownloadSearch);
    search->m_port = static_cast<uint16_t>(kCom);
    search->m_portKind = CAppSettings::kPortSerial;
    search->m_order = {subject.productType};
    if (!search->Start()) return false;
    CWizardThreads::Instance().JoinAll();
    if (search->Code() != 0 || search->Device() == nullptr) return false;
    device_ = search->Device();
    device_->AddRef();
    if (!device_->IsReaderClass()) {
      // A logger the search page finds without a password is unlocked for a download.
      CTaskCommWizDataItem item(device_, 0);
      const uint16_t mask = BaseAccessMask(device_->ProductType());
      if (item.NeedsAccess(mask) == 0 && item.ConfirmAccess(nullptr, 0, mask)) granted_ = item.m_granted;
      return device_->ReadingCount() == subject.readings;
    }
    auto walk = std::make_shared<CHeldLoggersTask>(&observer);
    walk->SetDevice(device_, true);
    walk->m_onHeld = [this](CLogger* logger, uint16_t position) {
      logger->AddRef();
      held_.emplace_back(logger, position);
    };
    if (!walk->Start()) return false;
    CWizardThreads::Instance().JoinAll();
    stored_ = static_cast<uint32_t>(walk->m_processed);
    return walk->Code() == 0 && held_.size() == subject.stored;
  }
  // The download the progress page starts, run to its end (not timed: the caller times it).
  bool Download(const Subject& subject) {
    QObject observer;
    auto task = std::make_shared<CDownloadTask>(&observer);
    task->SetDevice(device_, false);
    task->m_access = granted_;
    task->m_stored = stored_;
    for (const auto& [logger, position] : held_) task->AddHeld(logger, position);
    if (!task->Start()) return false;
    CWizardThreads::Instance().JoinAll();
    if (task->Code() != 0) return false;
    if (held_.empty()) return Downloaded(*device_, subject);
    for (const auto& [logger, position] : held_) {
      if (!Downloaded(*logger, subject)) return false;
    }
    return true;
  }

 private:
  static bool Downloaded(const CLogger& logger, const Subject& subject) {
    if (logger.ReadingCount() != subject.readings) return false;
    for (int n = 0; n < logger.SensorCount(); ++n) {
      if ((logger.Readings().channelMask & (1u << n)) == 0) continue;
      const CHANNEL_DATA* data = logger.ChannelData(n);
      if (data == nullptr || data->count != subject.readings) return false;
    }
    return true;
  }
  static void Forget(CLogger* logger) {
    logger->CloseWhenUnused();
    logger->Release();
  }

  CLogger* device_ = nullptr;
  uint16_t granted_ = 0;
  uint32_t stored_ = 0;
  std::vector<std::pair<CLogger*, uint16_t>> held_;
};

void BM_Program(benchmark::State& state, const Subject& subject) {
  benchcost::UseOwnSettingsFolder();
  UseApplication();
  doctest::BoundLibrary bound;
  CallTap::Install(*g_pLibraryApi);
  COMM_PROFILE profile;
  if (!StoredProfile(state, subject, profile)) return;
  const Rig rig = subject.start(kCom);
  Row row;
  bool measured = false;
  {
    Found found;
    if (!found.Search(subject))
      state.SkipWithError("the search did not find the device as it is");
    else
      measured = MeasureRow(state, subject, profile, rig, [&] { return found.Download(subject); }, row);
  }
  if (!measured) return;
  const auto library = LibraryRows().find(subject.name);
  if (library != LibraryRows().end() && library->second.ms > 0 && library->second.cost.received > 0) {
    state.counters["received_vs_library"] =
        static_cast<double>(row.cost.received) / static_cast<double>(library->second.cost.received);
    state.counters["time_vs_library"] = row.ms / library->second.ms;
  }
  ProgramRows()[subject.name] = std::move(row);
}

// ---- the breakdown ---------------------------------------------------------------------

// What one call label cost on a path: the calls with it that went on the wire, their
// requests and the bytes received.
struct CallCost {
  size_t calls = 0;
  size_t requests = 0;
  size_t received = 0;
};

// The labels of a row's calls that went on the wire, in the order first made, with what
// they cost; the requests no call made come last, under kNoCall.
constexpr const char* kNoCall = "(no library call)";

std::vector<std::pair<std::string, CallCost>> CallCosts(const Row& row) {
  std::vector<std::pair<std::string, CallCost>> costs;
  const auto find = [&costs](const std::string& label) -> CallCost& {
    for (auto& [l, cost] : costs) {
      if (l == label) return cost;
    }
    return costs.emplace_back(label, CallCost{}).second;
  };
  for (const CallSpan& call : row.calls) {
    bool wire = false;
    for (const Exchange& e : row.exchanges) wire = wire || e.call == call.label;
    if (wire) ++find(call.label).calls;
  }
  for (const Exchange& e : row.exchanges) {
    CallCost& cost = find(e.call.empty() ? kNoCall : e.call);
    ++cost.requests;
    cost.received += e.received;
  }
  return costs;
}

double Ratio(double a, double b) { return b != 0 ? a / b : 0.0; }

void PrintCost(const char* path, const Row& row) {
  std::printf("  %-8s %9.2f s %9zu %10zu %10.2f\n", path, row.ms / 1000, row.exchanges.size(), row.cost.received,
              Ratio(static_cast<double>(row.cost.received), static_cast<double>(row.memory)));
}

void PrintBreakdown(const Subject& subject, const Row& program, const Row& library) {
  std::printf("\n== %s (the trip's memory %zu bytes)\n", subject.name, program.memory);
  std::printf("  %-8s %11s %9s %10s %10s\n", "path", "time", "requests", "received", "per memory");
  PrintCost("library", library);
  PrintCost("program", program);
  std::printf("  program / library: time %.3f, requests %.3f, bytes received %.3f\n", Ratio(program.ms, library.ms),
              Ratio(static_cast<double>(program.exchanges.size()), static_cast<double>(library.exchanges.size())),
              Ratio(static_cast<double>(program.cost.received), static_cast<double>(library.cost.received)));

  // Each request, how often either path made it, and which calls made it how often.
  struct Tally {
    size_t program = 0;
    size_t library = 0;
    size_t programReceived = 0;
    std::vector<std::pair<std::string, long>> byCall;  // program's count less the library's
  };
  std::map<std::string, Tally> tallies;
  std::vector<std::string> order;  // first made, first listed
  const auto note = [&](const Exchange& e, long step) -> Tally& {
    auto [at, added] = tallies.try_emplace(e.request);
    if (added) order.push_back(e.request);
    Tally& t = at->second;
    const std::string call = e.call.empty() ? kNoCall : e.call;
    auto by = std::find_if(t.byCall.begin(), t.byCall.end(), [&](const auto& c) { return c.first == call; });
    if (by == t.byCall.end()) by = t.byCall.insert(t.byCall.end(), {call, 0});
    by->second += step;
    return t;
  };
  for (const Exchange& e : program.exchanges) {
    Tally& t = note(e, 1);
    ++t.program;
    t.programReceived += e.received;
  }
  for (const Exchange& e : library.exchanges) ++note(e, -1).library;

  std::printf("  requests the program's path makes more often than the library's download (program x library,\n"
              "  the extra ones, their bytes received); below each, the calls that make up the difference:\n"
              "  + a program call that made it more often than the library's call of the same name and\n"
              "  arguments, - a library call that made it more often than the program's:\n");
  size_t extraRequests = 0;
  size_t extraReceived = 0;
  for (const std::string& request : order) {
    const Tally& t = tallies[request];
    if (t.program <= t.library) continue;
    const size_t extra = t.program - t.library;
    const size_t received = t.programReceived * extra / t.program;
    extraRequests += extra;
    extraReceived += received;
    std::printf("    %-48s %4zu x %-4zu +%-4zu +%zu bytes\n", request.c_str(), t.program, t.library, extra, received);
    std::string more;
    std::string fewer;
    for (const auto& [call, count] : t.byCall) {
      if (count > 0) more += (more.empty() ? "" : " + ") + call + " x" + std::to_string(count);
      if (count < 0) fewer += " - " + call + " x" + std::to_string(-count);
    }
    std::printf("        = %s%s\n", more.c_str(), fewer.c_str());
  }
  std::printf("    in all: +%zu requests, +%zu bytes received beyond the library's download\n", extraRequests,
              extraReceived);
  bool none = true;
  for (const std::string& request : order) {
    const Tally& t = tallies[request];
    if (t.library <= t.program) continue;
    if (none) std::printf("  requests the library's download makes more often (library x program):\n");
    none = false;
    std::printf("    %-48s %4zu x %zu\n", request.c_str(), t.library, t.program);
  }
  if (none) std::printf("  the library's download makes no request more often than the program's path\n");

  // Both paths' calls side by side: those of the same name and arguments on one line.
  std::printf("  the library calls that went on the wire (calls, requests, bytes received), in the order\n"
              "  the program made them, then those only the library's download made; a call is named by its\n"
              "  entry and its numeric arguments in order:\n");
  std::printf("    %-40s %22s %22s\n", "call", "program", "library");
  auto programCosts = CallCosts(program);
  const auto libraryCosts = CallCosts(library);
  for (const auto& [label, cost] : libraryCosts) {
    const bool listed = std::any_of(programCosts.begin(), programCosts.end(),
                                    [&label = label](const auto& c) { return c.first == label; });
    if (!listed) programCosts.emplace_back(label, CallCost{});
  }
  const auto cell = [](const CallCost& c) {
    return c.requests == 0 ? std::string("-") : Printf("%zux %6zu %8zu", c.calls, c.requests, c.received);
  };
  for (const auto& [label, cost] : programCosts) {
    CallCost theirs;
    for (const auto& [l, c] : libraryCosts) {
      if (l == label) theirs = c;
    }
    std::printf("    %-40s %22s %22s\n", label.c_str(), cell(cost).c_str(), cell(theirs).c_str());
  }
}

// The subjects side by side, and how a reader's bytes grow with its data area.
void PrintSummary() {
  std::printf("\n== every subject: time (s), bytes received, and the program's path over the library's download\n");
  std::printf("  %-18s %9s %9s %7s %9s %9s %7s %8s\n", "subject", "library", "program", "x", "library", "program", "x",
              "memory");
  const Row* reader4[2] = {nullptr, nullptr};
  const Row* reader8[2] = {nullptr, nullptr};
  for (const Subject& subject : Subjects()) {
    const auto program = ProgramRows().find(subject.name);
    const auto library = LibraryRows().find(subject.name);
    if (program == ProgramRows().end() || library == LibraryRows().end()) continue;
    const Row& p = program->second;
    const Row& l = library->second;
    std::printf("  %-18s %9.2f %9.2f %7.3f %9zu %9zu %7.3f %8zu\n", subject.name, l.ms / 1000, p.ms / 1000,
                Ratio(p.ms, l.ms), l.cost.received, p.cost.received,
                Ratio(static_cast<double>(p.cost.received), static_cast<double>(l.cost.received)), p.memory);
    if (subject.stored == 4) reader4[0] = &l, reader4[1] = &p;
    if (subject.stored == 8) reader8[0] = &l, reader8[1] = &p;
  }
  if (reader4[0] != nullptr && reader8[0] != nullptr) {
    std::printf("  reader, 8 stored loggers over 4: data area %.3f; bytes received: library %.3f, program %.3f;"
                " time: library %.3f, program %.3f\n",
                Ratio(static_cast<double>(reader8[0]->memory), static_cast<double>(reader4[0]->memory)),
                Ratio(static_cast<double>(reader8[0]->cost.received), static_cast<double>(reader4[0]->cost.received)),
                Ratio(static_cast<double>(reader8[1]->cost.received), static_cast<double>(reader4[1]->cost.received)),
                Ratio(reader8[0]->ms, reader4[0]->ms), Ratio(reader8[1]->ms, reader4[1]->ms));
  }
}

void PrintBreakdowns() {
  // Nothing ran (the benchmarks were only listed, or none matched): nothing to compare.
  if (ProgramRows().empty() && LibraryRows().empty()) return;
  for (const Subject& subject : Subjects()) {
    const auto program = ProgramRows().find(subject.name);
    const auto library = LibraryRows().find(subject.name);
    if (program != ProgramRows().end() && library != LibraryRows().end())
      PrintBreakdown(subject, program->second, library->second);
  }
  PrintSummary();
}

}  // namespace

int main(int argc, char** argv) {
  for (const Subject& subject : Subjects()) {
    const std::string name = std::string("download/") + subject.name;
    benchmark::RegisterBenchmark((name + "/library").c_str(), BM_Library, subject)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark((name + "/program").c_str(), BM_Program, subject)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintBreakdowns();
  return 0;
}
